/*
 * Keeps the whole title and help and rebuilds the shown text from them on each new hint and each
 * resize, so a widened window gets its cut words back.
 */
#include "workspace/ui/hintline.h"

#include "core/broker.h"

#include <QFontMetrics>
#include <QResizeEvent>

namespace tillora {

THintLine::THintLine(QWidget *parent) : QLabel(parent)
{
    setWordWrap(false);
    setTextFormat(Qt::RichText);
    setFixedHeight(fontMetrics().height() + 4);
    // Ignoring the width hint keeps a long text from forcing the window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void THintLine::SetHint(const QString &title, const QString &help)
{
    FTitle = title;
    FHelp = help;
    setToolTip(QStringLiteral("<p><b>\"") + HtmlEscape(title) + QStringLiteral("\"</b> ") + HtmlEscape(help)
               + QStringLiteral("</p>"));
    Layout();
}

void THintLine::ClearHint()
{
    FTitle.clear();
    FHelp.clear();
    setToolTip(QString());
    clear();
}

void THintLine::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    Layout();
}

void THintLine::Layout()
{
    // A resize after ClearHint comes here too; without this it would draw an empty pair of quotes.
    if (FTitle.isEmpty() && FHelp.isEmpty())
        return;
    QFont bold = font();
    bold.setBold(true);
    const QString head = QStringLiteral("\"") + FTitle + QStringLiteral("\" ");
    const int room = contentsRect().width() - QFontMetrics(bold).horizontalAdvance(head) - 4;
    // Cut before escaping, so an ellipsis can't split an entity.
    const QString shown = fontMetrics().elidedText(FHelp, Qt::ElideRight, qMax(room, 0));
    setText(QStringLiteral("<b>") + HtmlEscape(head) + QStringLiteral("</b>") + HtmlEscape(shown));
}

} // namespace tillora
