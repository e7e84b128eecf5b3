// Bidvest's TAB-separated card statement. Its first line names the seven columns; the account
// number is in the file's name ("... ACCOUNT 1234567 FROM ..."), else the card number is used.
#include "import/csvstreams.h"
#include "import/textdecode.h"

#include <QFileInfo>

namespace tillora {

namespace {

using TStep = TCsvParse::TStep;

// Cuts the name at FROM first, then takes what follows ACCOUNT: "Card account 1234567 from
// May.csv" gives "1234567". The result is empty when ACCOUNT is not found before FROM.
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
    // The bank writes TABs; the same statement saved as a spreadsheet's Unicode text comes in
    // UTF-16 with commas (ReadStatementLines). The caption line tells which.
    const auto captionsMatch = [&](QChar separator) {
        const TCsvFields captions(lines.value(0), separator);
        bool same = captions.Count() == ColumnCaptions.size();
        for (int i = 0; same && i < captions.Count(); ++i)
            same = captions(i + 1).compare(ColumnCaptions.at(i), Qt::CaseInsensitive) == 0;
        return same;
    };
    QChar separator = QLatin1Char('\t');
    if (!captionsMatch(separator) && IsUtf16Encoding(Encoding))
        separator = QLatin1Char(',');
    if (!captionsMatch(separator)) {
        Valid = false;
        return true;
    }

    SetAccountNumber(AccountFromFileName(FileName));
    TCsvParse p(*this, lines);
    p.Body = true;
    bool haveCard = false;
    p.Walk(nullptr, [&](const QString &line) {
        const TCsvFields f(line, separator);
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
