/*
 * Renders the Markdown guide embedded as a Qt resource in a window that does not block its caller,
 * with a short built-in text when the resource cannot be opened.
 */
#include "core/ui/fhelp.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tillora {

QString UserGuideText()
{
    QFile file(QStringLiteral(":/help/user-guide.md"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("# Tillora\n\nThe user guide is missing from this build.");
    return QString::fromUtf8(file.readAll());
}

TfmHelp::TfmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmHelp"));
    setWindowTitle(QStringLiteral("Tillora Help"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(760, 640);
    txtGuide = new QTextBrowser(this);
    txtGuide->setOpenExternalLinks(true);
    txtGuide->setMarkdown(UserGuideText());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(txtGuide);
}

TfmHelp *ShowUserGuide(QWidget *owner)
{
    TfmHelp *help = owner ? owner->findChild<TfmHelp *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!help) {
        help = new TfmHelp(owner);
        // Without an owner nothing else would free the window, so closing deletes it. With an
        // owner, closing only hides it.
        if (!owner)
            help->setAttribute(Qt::WA_DeleteOnClose);
    }
    help->show();
    // show() does nothing for a window that is already visible, so it is brought forward
    // separately.
    help->raise();
    help->activateWindow();
    return help;
}

} // namespace tillora
