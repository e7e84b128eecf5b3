// What the standard-format readers share: how the statements of a file become one account's
// records, the text of the file in the encoding it was written in, exact decimal amounts, and
// the look at a file's head that tells the formats apart.
#include "core/errors.h"
#include "import/ofcstream.h"
#include "import/strhelpers.h"
#include "import/stdstreams.h"
#include "import/textdecode.h"

#include <QHash>
#include <QStringDecoder>

namespace tillora {

namespace {

// DecodeText compares its fallback with this name: a match is decoded as Latin-1, any other
// fallback as Windows-1252.
constexpr QLatin1StringView EncodingLatin1("ISO-8859-1");

// Two account numbers are one when they differ only in blanks: banks print IBANs in groups of
// four. An account name (QIF's) keeps its blanks.
QString AccountKey(const QString &account, bool number)
{
    QString key = account;
    if (number)
        key.remove(QLatin1Char(' '));
    return CleanAccountNumber(key);
}

// Gives a whole day as midnight UTC. The result is valid even for an invalid date, so code that
// needs to know whether the date was read must test the original QDate, as Publish does before it
// widens the date range.
QDateTime Midnight(const QDate &date)
{
    // The date a reader gives for one that did not read, so the line check names the line.
    return QDateTime(date.isValid() ? date : QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

QString DecodeNamedEncoding(const QByteArray &bytes, const QString &name)
{
    const QString wanted = name.trimmed();
    // Both spellings of Windows-1252 go to the program's own decoder, ahead of the lookup by name
    // that raises TImportError for a name Qt does not know.
    if (wanted.compare(QLatin1String("Windows-1252"), Qt::CaseInsensitive) == 0
        || wanted.compare(QLatin1String("CP1252"), Qt::CaseInsensitive) == 0)
        return Windows1252ToString(bytes);
    QStringDecoder decoder(wanted.toLatin1().constData());
    if (!decoder.isValid())
        throw TImportError(QStringLiteral("The encoding %1 is not one this program can read; name another, such as "
                                          "UTF-8, ISO-8859-1, Windows-1252 or CP852")
                               .arg(wanted));
    QString text = decoder.decode(bytes);
    // A byte order mark that came through as the first character would stick to the first tag or
    // field and keep it from matching.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Turns unsigned decimal text into whole cents without floating point: "1234,5" with a comma as
// the mark gives 123450. Signs and grouping characters are refused, so a caller has to take them
// off first. `cents` is written only on success and `fault` only on failure.
bool DecimalTextCents(QStringView text, QChar decimalMark, int64_t *cents, QString *fault)
{
    text = text.trimmed();
    int64_t whole = 0, fraction = 0;
    int wholeDigits = 0, fractionDigits = 0;
    bool inFraction = false, sawDigit = false;
    for (const QChar c : text) {
        // Only the first mark starts the fraction; a second one falls through to the digit test
        // and is refused, as in "1.234.5".
        if (c == decimalMark && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            *fault = QStringLiteral("\"%1\" is not an amount").arg(text);
            return false;
        }
        const int digit = c.unicode() - '0';
        // Leading zeros do not count towards the fifteen: "000123" uses three. The largest result
        // is below 10^17 cents, well inside int64_t.
        if (!inFraction) {
            // Fifteen digits hold any amount a statement carries, and stay far from overflow.
            if ((whole != 0 || digit != 0) && ++wholeDigits > 15) {
                *fault = QStringLiteral("the amount \"%1\" is too large").arg(text);
                return false;
            }
            sawDigit = true;
            whole = whole * 10 + digit;
        } else if (sawDigit = true; ++fractionDigits <= 2) {
            // Two decimals are kept and further ones pass only when they are zero: "1.500" gives
            // 150 cents, while "1.505" is refused.
            fraction = fraction * 10 + digit;
        } else if (digit != 0) {
            *fault = QStringLiteral("the amount \"%1\" has more decimals than cents").arg(text);
            return false;
        }
    }
    // Catches text without digits, such as a lone decimal mark, which the loop lets through.
    if (!sawDigit) {
        *fault = text.isEmpty() ? QStringLiteral("the amount is missing")
                                : QStringLiteral("\"%1\" is not an amount").arg(text);
        return false;
    }
    // A single decimal means tenths: "7.5" leaves 5 here, which must become 50 to give 750.
    if (fractionDigits == 1)
        fraction *= 10;
    *cents = whole * 100 + fraction;
    return true;
}

// Tries the encodings from the most certain to the least: the one the user named, UTF-16 by its
// byte order mark, strict UTF-8, then the caller's fallback. Encoding is left naming the choice.
QString TStandardStream::DecodeText(const QByteArray &bytes, QLatin1StringView fallback)
{
    if (!WantedEncoding.trimmed().isEmpty()) {
        Encoding = WantedEncoding.trimmed();
        return DecodeNamedEncoding(bytes, Encoding);
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return DecodeStatementBytes(bytes, &Encoding);
    const QByteArrayView view = bytes.startsWith("\xEF\xBB\xBF") ? QByteArrayView(bytes).sliced(3) : bytes;
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    // decode() converts lazily, so the error flag means something only because the result has
    // already been stored in a QString. Pure ASCII passes too and is reported as UTF-8.
    if (!utf8.hasError()) {
        Encoding = EncodingUtf8;
        return text;
    }
    Encoding = fallback;
    return fallback == EncodingLatin1 ? QString::fromLatin1(view) : Windows1252ToString(view.toByteArray());
}

// Works in two passes: the first collects the distinct accounts in file order and picks one, the
// second turns that account's statements into spans and records.
void TStandardStream::Publish(const std::vector<TStdStatement> &statements, bool accountNumbers)
{
    const auto AccountKey = [accountNumbers](const QString &account) {
        return tillora::AccountKey(account, accountNumbers);
    };
    Valid = true;
    Records.Clear();
    StatementAccounts.clear();
    StatementSpans.clear();
    QStringList keys;
    for (const TStdStatement &statement : statements) {
        const QString key = AccountKey(statement.Account);
        if (!keys.contains(key)) {
            keys.append(key);
            StatementAccounts.append(key);
        }
    }
    if (statements.empty())
        return;

    QString chosen = keys.first();
    const QString wanted = WantedAccount.trimmed();
    if (!wanted.isEmpty()) {
        // The wanted account goes through the same key as the file's own, so an IBAN typed with
        // blanks finds one written without.
        chosen = AccountKey(wanted);
        if (!keys.contains(chosen))
            throw TImportError(QStringLiteral("The file holds no statement of account %1; it holds %2")
                                   .arg(wanted, StatementAccounts.join(QStringLiteral(", "))),
                               FileName);
    }
    SetAccountNumber(chosen);
    // The other accounts are named as the file writes them, so that the user can find them.
    QStringList others;
    size_t otherLines = 0;
    for (const TStdStatement &statement : statements)
        if (AccountKey(statement.Account) != chosen) {
            if (!others.contains(statement.Account))
                others.append(statement.Account);
            otherLines += statement.Lines.size();
        }
    if (!others.isEmpty())
        Warnings.append(OtherAccountsWarning(others, otherLines, chosen));

    // One sequence serves all the account's statements, so a day split over two of them keeps
    // counting instead of starting again.
    TDaySequence sequence;
    bool dated = false;
    for (size_t k = 0; k < statements.size(); ++k) {
        const TStdStatement &statement = statements[k];
        if (AccountKey(statement.Account) != chosen)
            continue;
        // Taken before the push, so it is this statement's own index in StatementSpans. Ordinal
        // counts all statements of the file: with accounts A, B, A and A chosen, spans 0 and 1
        // have ordinals 0 and 2.
        const int32_t spanIndex = int32_t(StatementSpans.size());
        TStatementSpan span;
        span.Ordinal = int(k);
        span.Name = statement.Name;
        span.Account = statement.Account;
        span.Currency = statement.Currency;
        span.HasOpening = statement.HasOpening;
        span.HasClosing = statement.HasClosing;
        span.Opening = static_cast<long double>(statement.Opening) / 100.0L;
        span.Closing = static_cast<long double>(statement.Closing) / 100.0L;
        if (spanIndex == 0) {
            Currency = statement.Currency;
            HasOpeningBalance = statement.HasOpening;
            OpeningBalance = span.Opening;
        }
        // Overwritten on each pass, so the closing balance is that of the account's last
        // statement, while the opening one stays with the first.
        HasClosingBalance = statement.HasClosing;
        ClosingBalance = span.Closing;
        StatementSpans.push_back(span);
        if (HeaderOnly)
            continue;
        for (const TStdLine &line : statement.Lines) {
            const QDateTime date = Midnight(line.Date);
            const long double amount = static_cast<long double>(line.Cents) / 100.0L;
            // The line keeps its number within its date whether or not the bank gave it an id.
            const int32_t number = sequence.Next(date.date());
            TBnkStrRecord &record = Records.NewRecord();
            record.DupOrdinal = 0;
            record.TransDate = date;
            record.EffectiveDate = line.EffectiveDate.isValid() ? Midnight(line.EffectiveDate) : date;
            record.Description = line.Description;
            record.Amount = amount;
            record.TransType = 700;
            if (!line.BankId.isEmpty()) {
                record.TransId = TOfcStream::FoldedBankId(line.BankId);
                record.BankId = true;
            } else {
                // The number within the day tells apart two lines with the same date, text and
                // amount. Description must be set before this, as its stored text goes into the
                // id.
                record.TransId =
                    MakeTransId(record.Description.Text(), number, static_cast<double>(amount), date.date());
            }
            record.SourceLine = line.SourceLine;
            record.SourceText = line.SourceText;
            record.Problem = line.Problem;
            record.Statement = spanIndex;
            Records.RegisterRecord(record);
            if (!line.Date.isValid())
                continue;
            if (!dated || date < StartDate)
                StartDate = date;
            if (!dated || date > EndDate)
                EndDate = date;
            dated = true;
        }
    }
}

int32_t StandardContentScan(const QByteArray &bytes)
{
    // The formats announce themselves in their first lines or elements.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 64 * 1024));
    // Matches an opening tag with or without a namespace prefix, "<name>" or "<ns:name ". A
    // closing tag has '/' before the name, and a longer name fails the test of the character after
    // it.
    const auto element = [&](QByteArrayView name) {
        for (qsizetype at = head.indexOf(name); at > 0; at = head.indexOf(name, at + 1)) {
            const char before = head.at(at - 1);
            const qsizetype end = at + name.size();
            if ((before == '<' || before == ':') && end < head.size()
                && (head.at(end) == '>' || head.at(end) == ' ' || head.at(end) == '\n' || head.at(end) == '\r'))
                return true;
        }
        return false;
    };
    if (head.contains('<')) {
        if (element("BkToCstmrStmt"))
            return LayoutCamt053;
        if (element("BkToCstmrAcctRpt"))
            return LayoutCamt052;
        if (element("BkToCstmrDbtCdtNtfctn"))
            return LayoutCamt054;
    }

    bool firstLine = true, tag20 = false, tag25 = false, balance60 = false, floor34 = false, mt942Header = false;
    qsizetype start = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < head.size()) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(start, end - start).trimmed();
        start = end + 1;
        // SOH and the SWIFT blocks before block 4 stand in front of the first tag.
        while (!line.isEmpty() && (line.front() == '\x01' || line.front() == '\x03'))
            line = line.sliced(1);
        // Blank lines are passed over before firstLine is used up, so a QIF header may follow
        // them.
        if (line.isEmpty())
            continue;
        if (firstLine) {
            firstLine = false;
            const QByteArray lower = line.toByteArray().toLower();
            if (lower.startsWith("!type:") || lower.startsWith("!account") || lower.startsWith("!option")
                || lower.startsWith("!clear"))
                return LayoutQif;
        }
        if (line.contains("{2:I942") || line.contains("{2:O942") || line == "942")
            mt942Header = true;
        // Cuts the line after the block 4 opening, so "{4::20:X" is tested as ":20:X". The header
        // test has to come first, since block 2 may be in the part cut off. The brace may arrive
        // as "ä", in UTF-8 or Latin-1, because the German 7-bit character set has that letter in
        // its place.
        const qsizetype block4 = line.indexOf("4:");
        if (block4 > 0 && (line.at(block4 - 1) == '{' || line.startsWith("\xC3\xA4") || line.startsWith("\xE4")))
            line = line.sliced(block4 + 2);
        if (line.startsWith(":20:"))
            tag20 = true;
        else if (line.startsWith(":25:"))
            tag25 = true;
        else if (line.startsWith(":60F:") || line.startsWith(":60M:"))
            balance60 = true;
        else if (line.startsWith(":34F:"))
            floor34 = true;
    }
    if (!tag20 || !tag25)
        return LayoutUnknown;
    // A header naming 942 decides alone. Without one, :34F: means MT942 only if no :60F: or :60M:
    // balance was seen.
    return mt942Header || (floor34 && !balance60) ? LayoutMt942 : LayoutMt940;
}

} // namespace tillora
