// Bidvest's TAB-separated card statement. Its first line names the seven columns; the account
// number is in the file's name ("... ACCOUNT 1234567 FROM ..."), else the card number is used.
#include "import/csvstreams.h"

#include <QFileInfo>

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;

QString AccountFromFileName(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName().trimmed().toUpper();
    const int from = name.indexOf(QLatin1String("FROM"));
    if (from >= 0)
        name.truncate(from);
    const int account = name.indexOf(QLatin1String("ACCOUNT"));
    return account < 0 ? QString() : name.mid(account + 7).trimmed();
}

} // namespace

QDateTime TBidVestStream::ParseDate(const QString &text) { return DateYmdSeparated(text); }

bool TBidVestStream::Parse(int32_t code, const QStringList &lines)
{
    if (code != 7)
        return false;
    if (!Begin())
        return true;
    const TCsvFields captions(lines.value(0), QLatin1Char('\t'));
    bool recognised = captions.Count() == ColumnCaptions.size();
    for (int i = 0; recognised && i < captions.Count(); ++i)
        recognised = captions(i + 1).compare(ColumnCaptions.at(i), Qt::CaseInsensitive) == 0;
    if (!recognised) {
        Valid = false;
        return true;
    }

    SetAccountNumber(AccountFromFileName(FileName));
    TCsvParse p(*this, lines);
    p.Body = true;
    bool haveCard = false;
    p.Walk(nullptr, [&](const QString &line) {
        const TCsvFields f(line, QLatin1Char('\t'));
        if (p.LineIndex == 0 || f.Count() < 6)
            return TStep::Next;
        if (!haveCard && AccountNumber().isEmpty())
            SetAccountNumber(f(4));
        haveCard = true;
        if (auto *r = p.Emit(ParseDate(f(1)), f(3), PlainNumber(f(5)), PlainNumber(f(6)), PlainNumber(f(7)))) {
            r->TransDate = ParseDate(f(2));
            r->ExtraText = f(4);
            p.KeepBalance(r, f(7));
            p.RegisterOpeningClosing(r, r->Balance);
        }
        return TStep::Next;
    });
    return true;
}

} // namespace tillora
