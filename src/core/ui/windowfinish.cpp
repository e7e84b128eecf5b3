/*
 * Widens dialogs as they appear so that their titles are not cut. An event filter on the
 * application sees the Show event of each widget, picks out the top-level dialogs and compares
 * their width with an estimate from TitleWidth.
 */
#include "core/ui/windowfinish.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

namespace tillora {

int TitleWidth(const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    // Title bars commonly draw a little larger than the widgets' text.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.15);
    else if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 115 / 100);
    constexpr int kDecoration = 170; // icon, three buttons and the frame's margins
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kDecoration;
}

bool TWindowFinish::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow()) {
            // The dialog's maximum width wins over the title, so a fixed-width dialog keeps its
            // size.
            const int needed = qMin(TitleWidth(dialog), dialog->maximumWidth());
            if (dialog->width() < needed)
                dialog->resize(needed, dialog->height());
        }
    }
    return QObject::eventFilter(watched, event);
}

void InstallWindowFinish()
{
    static TWindowFinish *finish = nullptr;
    if (!finish) {
        finish = new TWindowFinish(qApp);
        qApp->installEventFilter(finish);
    }
}

} // namespace tillora
