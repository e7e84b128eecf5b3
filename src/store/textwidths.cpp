#include "store/textwidths.h"

#include "store/schema.h"

#include <QHash>
#include <QRegularExpression>

namespace tillora {

namespace {

QHash<QString, int> ReadWidths()
{
    QHash<QString, int> widths;
    // "SMEMO VarCHAR(80)" in the creation text; later steps add or widen columns with
    // "ALTER TABLE DNLBANKS ADD SPayee Varchar(50)" or "... ALTER SMEMO TYPE char(80)".
    static const QRegularExpression column(
        QStringLiteral("(?:^|[(,])\\s*\\[?(\\w+)\\]?\\s+(?:var)?char\\s*\\((\\d+)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alter(
        QStringLiteral(
            "^\\s*ALTER\\s+TABLE\\s+DNLBANKS\\s+(?:ADD|ALTER)\\s+(\\w+)\\s+(?:TYPE\\s+)?(?:var)?char\\s*\\((\\d+)\\)"),
        QRegularExpression::CaseInsensitiveOption);
    auto matchAll = [&](const QString &text) {
        for (auto it = column.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            widths.insert(m.captured(1).toLower(), m.captured(2).toInt());
        }
    };
    matchAll(schema::DnlBanksCreate(schema::TDialect::Firebird));
    for (int version = 0; version <= schema::FirebirdChainEnd + 10; ++version)
        for (const schema::TUpgradeStep *step : {schema::FirebirdEarlyStep(version), schema::FirebirdStep(version)}) {
            if (!step)
                continue;
            for (const QString &statement : step->Statements) {
                const QRegularExpressionMatch m = alter.match(statement);
                if (m.hasMatch())
                    widths.insert(m.captured(1).toLower(), m.captured(2).toInt());
            }
        }
    return widths;
}

} // namespace

int DnlBanksTextWidth(const QString &column)
{
    static const QHash<QString, int> widths = ReadWidths();
    return widths.value(column.toLower(), 0);
}

QString TextTooLongMessage(const QString &caption, int width)
{
    return QStringLiteral("\"%1\" holds at most %2 characters.<br>Please shorten the text.").arg(caption).arg(width);
}

QString CheckTextWidth(const QString &column, const QString &caption, const QString &text)
{
    // Width 0 means no known limit, so such a column accepts every text. At width 50, a text of 50
    // passes and 51 is refused; size() counts UTF-16 units, so an emoji takes at least two.
    const int width = DnlBanksTextWidth(column);
    return width > 0 && text.size() > width ? TextTooLongMessage(caption, width) : QString();
}

} // namespace tillora
