// SWIFT MT940 (statement) and MT942 (interim report) as banks deliver them: with or without the
// SWIFT blocks around the text, a bank's header lines in front, several days' statements and
// several accounts in one file. A field starts only at a known tag; anything else continues the
// field before it, so a description line that happens to start with ":" stays description.
#include "core/errors.h"
#include "import/stdstreams.h"
#include "import/textdecode.h"

#include <QSet>

#include <array>
#include <optional>
#include <cstdlib>

namespace tillora {

namespace {

constexpr QLatin1StringView EncodingLatin1("ISO-8859-1");

// Lines holds at least one entry, since ReadFields appends the text after the tag when it makes
// the field, and the readers below call Lines.first() without a check. Line counts from 1 and is
// what error messages and TStdLine::SourceLine show.
struct TField {
    QString Tag;
    QStringList Lines; // the first is the text after the tag
    int Line = 0;
};

bool IsKnownTag(QStringView tag)
{
    // Tags that TMtReader::Read does nothing with, such as 64, 65, 90C or NS, belong here too: an
    // unlisted tag would be taken as a continuation line and end up in the text of the field
    // before it, often a :86: description.
    static const char *const tags[] = {"20", "21",  "25",  "28", "28C", "34F", "13",  "13D", "60F", "60M",
                                       "61", "62F", "62M", "64", "65",  "86",  "90C", "90D", "NS"};
    for (const char *known : tags)
        if (tag == QLatin1String(known))
            return true;
    return false;
}

// The tag a line opens with (":61:" gives "61"); empty when the line continues a field.
QStringView LineTag(QStringView line)
{
    // The result is a view into `line`, so it must not outlive the text behind it.
    if (line.size() < 4 || line.front() != QLatin1Char(':'))
        return {};
    const qsizetype close = line.indexOf(QLatin1Char(':'), 1);
    // The second colon at index 2 to 4 means a tag of one to three characters: ":60F:C21..." has
    // it at 4 and gives "60F", while "::" has it at 1 and is no tag.
    if (close < 2 || close > 4)
        return {};
    const QStringView tag = line.sliced(1, close - 1);
    return IsKnownTag(tag) ? tag : QStringView();
}

// The two character codes count as braces as well, so the framing is found in files that carry
// them in place of "{" and "}".
bool IsBlockStart(QChar c) { return c == QLatin1Char('{') || c == QChar(0xE4); }
bool IsBlockEnd(QChar c) { return c == QLatin1Char('}') || c == QChar(0xE5); }

// The fields of block 4 of every message, in file order. Framing (the SWIFT blocks, SOH, ETX and
// DOS end-of-file bytes) and whatever stands outside the fields (a bank's header lines, a
// preamble, the trailer block) are left behind.
std::vector<TField> ReadFields(const QString &text)
{
    std::vector<TField> fields;
    bool open = false; // the last field may still take continuation lines
    const QStringList lines = StatementLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines.at(n);
        // Framing bytes go first, at both ends, because the block, end-of-message and tag tests
        // below look at the first characters of the line.
        while (!line.isEmpty()
               && (line.front() == QChar(0x01) || line.front() == QChar(0x03) || line.front() == QChar(0x1A)))
            line = line.sliced(1);
        while (!line.isEmpty()
               && (line.back() == QChar(0x01) || line.back() == QChar(0x03) || line.back() == QChar(0x1A)))
            line.chop(1);
        if (!line.isEmpty() && IsBlockStart(line.front()) && line.size() > 2 && line.at(2) == QLatin1Char(':')) {
            // "{1:...}{2:...}{4:" opens a message; the text after "{4:" is its first field line.
            open = false;
            // The scan runs on after a match, so the last "{4:" of the line wins. A line of blocks
            // without one, such as a lone "{1:...}", is dropped whole and leaves the field closed.
            qsizetype at = -1;
            for (qsizetype i = 0; i + 2 < line.size(); ++i)
                if (IsBlockStart(line.at(i)) && line.at(i + 1) == QLatin1Char('4')
                    && line.at(i + 2) == QLatin1Char(':'))
                    at = i + 3;
            if (at < 0)
                continue;
            line = line.sliced(at);
            if (line.trimmed().isEmpty())
                continue;
        }
        const QStringView trimmed = line.trimmed();
        // Either "-" alone or "-}" with anything behind it ends the message. Closing the field
        // here keeps trailer lines and the next message's header lines out of the last :86: text.
        if (trimmed == QLatin1String("-")
            || (trimmed.size() >= 2 && trimmed.front() == QLatin1Char('-') && IsBlockEnd(trimmed.at(1)))) {
            open = false;
            continue;
        }
        const QStringView tag = LineTag(line);
        if (!tag.isEmpty()) {
            TField field;
            field.Tag = tag.toString();
            // The tag's length plus its two colons is skipped: for ":61:2103..." that is 4
            // characters.
            field.Lines.append(line.sliced(tag.size() + 2).toString());
            field.Line = int(n + 1);
            fields.push_back(std::move(field));
            open = true;
        } else if (open) {
            // Continuation lines are kept untrimmed, because Description joins the lines of
            // structured text without a separator and a blank at a line's end may part two words.
            fields.back().Lines.append(line.toString());
        }
    }
    return fields;
}

// A month outside 1 to 12 or a day outside 1 to 31 gives an invalid date; a day too large for its
// month is pulled back to the month's end, so 31 April becomes 30 April.
QDate ValidDay(int year, int month, int day)
{
    // A bank's 30 February is the last day of February.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

// Checks neither length nor content: callers must have passed the characters through AllDigits
// first.
int TwoDigits(QStringView text, qsizetype at)
{
    return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

// ASCII digits only, and an empty text is not a number.
bool AllDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

// YYMMDD: SWIFT's two-digit years run from 1980 to 2079.
QDate SwiftDate(QStringView text)
{
    // With 80 as the first year of the 1900s, "79" is 2079 and "80" is 1980. The text must be at
    // least six characters, already checked as digits.
    const int yy = TwoDigits(text, 0);
    return ValidDay(yy < 80 ? 2000 + yy : 1900 + yy, TwoDigits(text, 2), TwoDigits(text, 4));
}

// Turns the fields of one file into statements; Read dispatches them and is meant to be called
// once, as it moves the result out. The statement being filled is FStatements.back(), and FPending
// runs parallel to its Lines, entry i for line i. Descriptions wait until FinishStatement, because
// the :86: fields that supply them come after their :61:.
class TMtReader {
public:
    TMtReader(const QString &fileName, bool interim) : FFileName(fileName), FInterim(interim) {}
    std::vector<TStdStatement> Read(const std::vector<TField> &fields);

private:
    // What a :61: leaves for its description until its :86: fields are known.
    struct TPending {
        QStringList Info; // the lines of its :86: fields
        // Kept apart from Info so that a :61: with no :86: can fall back on its own references in
        // Description.
        bool HasInfo = false;
        QString Supplementary;
        QString CustomerRef;
    };

    [[noreturn]] void Fail(const TField &field, const QString &why) const
    {
        // The last three values go into one arg call, which fills their places in a single pass; a
        // "%4" inside the bank's own text is therefore not mistaken for a placeholder.
        throw TImportError(QStringLiteral("Line %1: the :%2: field \"%3\" does not read: %4. Nothing was read from "
                                          "the file.")
                               .arg(field.Line)
                               .arg(field.Tag, field.Lines.first().trimmed().left(60), why),
                           FFileName, field.Line);
    }
    void StartStatement();
    void FinishStatement();
    void ReadBalance(const TField &field, bool opening);
    void ReadLine(const TField &field);

    QString FFileName;
    bool FInterim;
    std::vector<TStdStatement> FStatements;
    std::vector<TPending> FPending; // of the current statement's lines
    bool FOpen = false;
    bool FClosed = false; // the current statement's closing balance was read
    bool FInLine = false; // a :86: now belongs to the last :61:
    QString FReference, FNumber, FCurrency60, FCurrency62, FCurrency34;
};

void TMtReader::StartStatement()
{
    // The old statement must be finished before anything is reset: its currency comes from the
    // three fields cleared below, and FStatements.back() must still be that statement. FReference
    // and FNumber are left alone, so a following page keeps the name of the first.
    FinishStatement();
    FStatements.emplace_back();
    FOpen = true;
    FClosed = FInLine = false;
    FCurrency60.clear();
    FCurrency62.clear();
    FCurrency34.clear();
}

QString Joined(const QString &a, const QString &b)
{
    const QString x = a.trimmed(), y = b.trimmed();
    return x.isEmpty() ? y : y.isEmpty() ? x : x + QLatin1Char(' ') + y;
}

// German GVC subfields: "166?00GUTSCHRIFT?20SVWZ+Rechnung 1?32Name".
QString GvcDescription(const QString &text, QChar mark)
{
    // Indexed by subfield number. For the example above, entry 0 becomes "GUTSCHRIFT", 20
    // "SVWZ+Rechnung 1" and 32 "Name", and the result is "Name Rechnung 1". The "166" before the
    // first mark is not used.
    std::array<QString, 100> values;
    const qsizetype size = text.size();
    qsizetype i = text.indexOf(mark);
    while (i >= 0 && i + 2 < size) {
        // A mark without two digits behind it opens no subfield, so the search moves on to the
        // next one.
        if (!text.at(i + 1).isDigit() || !text.at(i + 2).isDigit()) {
            i = text.indexOf(mark, i + 1);
            continue;
        }
        const int number = (text.at(i + 1).unicode() - '0') * 10 + (text.at(i + 2).unicode() - '0');
        // The value runs up to the next mark that does have two digits behind it, so a question
        // mark in the text survives: "?20Wer?Was?21X" gives "Wer?Was" for 20.
        qsizetype next = i + 3;
        while ((next = text.indexOf(mark, next)) >= 0
               && !(next + 2 < size && text.at(next + 1).isDigit() && text.at(next + 2).isDigit()))
            ++next;
        const qsizetype end = next < 0 ? size : next;
        // Appended rather than assigned, so a subfield number that occurs twice keeps both texts
        // in file order.
        values[size_t(number)] += text.mid(i + 3, end - i - 3);
        i = next;
    }
    // Subfields 20 to 29 and then 60 to 63 are run together without a blank, so a word cut at a
    // subfield's end is whole again: "Rech" and "nung" give "Rechnung".
    QString purpose;
    for (int n = 20; n <= 29; ++n)
        purpose += values[size_t(n)];
    for (int n = 60; n <= 63; ++n)
        purpose += values[size_t(n)];
    const qsizetype svwz = purpose.indexOf(QLatin1String("SVWZ+"));
    if (svwz >= 0) {
        static const char *const keywords[] = {"EREF+", "KREF+", "MREF+", "CRED+", "DEBT+", "COAM+",
                                               "OAMT+", "ABWA+", "ABWE+", "IBAN+", "BIC+"};
        // Searching only behind "SVWZ+" ignores keywords in front of it, and the nearest one after
        // it ends the text, whatever the order of the list: "EREF+123SVWZ+Miete MaiIBAN+DE" leaves
        // "Miete Mai". A purpose without "SVWZ+" stays whole.
        QString rest = purpose.mid(svwz + 5);
        qsizetype end = rest.size();
        for (const char *keyword : keywords) {
            const qsizetype at = rest.indexOf(QLatin1String(keyword));
            if (at >= 0 && at < end)
                end = at;
        }
        purpose = rest.left(end);
    }
    const QString description = Joined(values[32] + values[33], purpose);
    // With neither a name nor a purpose, the booking text of subfield 00 is better than nothing.
    return description.isEmpty() ? values[0].trimmed() : description;
}

const QStringList &DutchTags()
{
    static const QStringList tags = {
        QStringLiteral("ADDR"), QStringLiteral("BENM"), QStringLiteral("BIC"),  QStringLiteral("CHGS"),
        QStringLiteral("CNTP"), QStringLiteral("CSID"), QStringLiteral("EREF"), QStringLiteral("EXCH"),
        QStringLiteral("FX"),   QStringLiteral("IBAN"), QStringLiteral("ID"),   QStringLiteral("ISDT"),
        QStringLiteral("MARF"), QStringLiteral("NAME"), QStringLiteral("ORDP"), QStringLiteral("ORIG"),
        QStringLiteral("PREF"), QStringLiteral("PURP"), QStringLiteral("REMI"), QStringLiteral("RTRN"),
        QStringLiteral("SWOC"), QStringLiteral("TRTP"), QStringLiteral("ULTB"), QStringLiteral("ULTC"),
        QStringLiteral("ULTD")};
    return tags;
}

// The known tag "/TAG/" that starts at `at`; empty when none does.
QString DutchTagAt(const QString &text, qsizetype at)
{
    // `at` must be inside the text. The closing slash is part of the match, so "/NAMES/" is not
    // taken for NAME and the order of the tags does not matter.
    if (text.at(at) != QLatin1Char('/'))
        return {};
    for (const QString &tag : DutchTags())
        if (text.size() > at + tag.size() + 1 && QStringView(text).sliced(at + 1).startsWith(tag)
            && text.at(at + tag.size() + 1) == QLatin1Char('/'))
            return tag;
    return {};
}

// Dutch and SEPA "/TAG/value" text: "/TRTP/SEPA OVERBOEKING/NAME/J JANSEN/REMI/USTD//Factuur 1/".
// Empty when the text is not of that form.
std::optional<QString> DutchDescription(const QString &text)
{
    if (text.isEmpty() || DutchTagAt(text, 0).isEmpty())
        return std::nullopt;
    QHash<QString, QString> values;
    QString tag;
    qsizetype valueStart = 0;
    // Runs one step past the text on purpose: there the stand-alone word "end" acts as a next tag,
    // which stores the last value like the others and then ends the loop.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QString next = i < text.size() ? DutchTagAt(text, i) : QStringLiteral("end");
        if (next.isEmpty())
            continue;
        // The first value of a repeated tag is kept; later ones are skipped.
        if (!tag.isEmpty() && !values.contains(tag)) {
            QString value = text.mid(valueStart, i - valueStart);
            while (value.endsWith(QLatin1Char('/')))
                value.chop(1);
            values.insert(tag, value);
        }
        tag = next;
        // The tag's length plus its two slashes: "/NAME/" at 0 puts the value at 6. Stepping back
        // by one makes the loop's own increment land on that position, so a tag that follows an
        // empty value at once, as in "/NAME//REMI/", is still seen.
        valueStart = i + next.size() + 2;
        i = valueStart - 1;
    }
    // Opening with a known tag is not enough: without at least one of these the text is handed
    // back to Description, which treats it as plain lines.
    static const char *const markers[] = {"NAME", "REMI", "CNTP", "ORDP", "BENM", "EREF", "TRTP"};
    bool any = false;
    for (const char *marker : markers)
        any = any || values.contains(QLatin1String(marker));
    if (!any)
        return std::nullopt;
    QString name = values.value(QStringLiteral("NAME"));
    // Without a NAME the third slash-separated part of CNTP serves: "A/B/C/D" gives "C".
    if (name.isEmpty() && values.contains(QStringLiteral("CNTP")))
        name = values.value(QStringLiteral("CNTP")).section(QLatin1Char('/'), 2, 2);
    QString remittance = values.value(QStringLiteral("REMI"));
    // The type prefix is not part of the message: "USTD//Factuur 1" becomes "Factuur 1". For
    // "STRD/" the first two parts go, so "STRD/CUR/123" becomes "123".
    if (remittance.startsWith(QLatin1String("USTD//")))
        remittance = remittance.mid(6);
    else if (remittance.startsWith(QLatin1String("STRD/")))
        remittance = remittance.section(QLatin1Char('/'), 2);
    return Joined(name, remittance);
}

QString Description(const std::optional<QStringList> &info, const QString &supplementary, const QString &customerRef)
{
    // Without a :86: the supplementary details of the :61: come first, then the customer
    // reference; NONREF is the standard's word for no reference and gives an empty description.
    if (!info) {
        if (!supplementary.trimmed().isEmpty())
            return supplementary.trimmed();
        return customerRef.compare(QLatin1String("NONREF"), Qt::CaseInsensitive) == 0 ? QString() : customerRef;
    }
    // Structured text is tested with its lines run together, since a line break may fall inside a
    // subfield or a tag. Plain text is joined with blanks further down instead.
    const QString joined = info->join(QString());
    const QString lead = joined.trimmed();
    // Three digits, a mark and two digits, as in "166?00", select the subfield form. The mark
    // found here, "?" or ">", is the one GvcDescription splits at.
    if (lead.size() >= 6 && AllDigits(QStringView(lead).first(3))
        && (lead.at(3) == QLatin1Char('?') || lead.at(3) == QLatin1Char('>')) && lead.at(4).isDigit()
        && lead.at(5).isDigit())
        return GvcDescription(lead, lead.at(3));
    if (const std::optional<QString> dutch = DutchDescription(lead))
        return *dutch;
    QStringList parts;
    for (const QString &line : *info)
        if (!line.trimmed().isEmpty())
            parts.append(line.trimmed());
    return parts.join(QLatin1Char(' '));
}

void TMtReader::FinishStatement()
{
    // Makes a second call harmless: StartStatement calls this before the first statement exists.
    if (!FOpen)
        return;
    TStdStatement &statement = FStatements.back();
    // The opening balance's currency is preferred, then the closing one's, then that of :34F:. In
    // an interim report ReadBalance stores neither of the first two, so :34F: decides.
    statement.Currency = !FCurrency60.isEmpty() ? FCurrency60 : !FCurrency62.isEmpty() ? FCurrency62 : FCurrency34;
    QStringList name;
    if (!FNumber.isEmpty())
        name.append(FNumber);
    if (!FReference.isEmpty())
        name.append(QStringLiteral("reference ") + FReference);
    statement.Name = name.join(QStringLiteral(", "));
    for (size_t i = 0; i < statement.Lines.size(); ++i) {
        // Relies on ReadLine having pushed one entry here for each statement line.
        const TPending &p = FPending[i];
        statement.Lines[i].Description =
            Description(p.HasInfo ? std::optional<QStringList>(p.Info) : std::nullopt, p.Supplementary, p.CustomerRef);
    }
    FPending.clear();
    FOpen = false;
}

void TMtReader::ReadBalance(const TField &field, bool opening)
{
    // "C210315EUR1234,56": mark, date, currency, amount.
    const QString text = field.Lines.first().trimmed();
    // Eleven characters are the mark, six digits, three letters of currency and at least one of
    // amount, which lets the fixed positions below be read without further checks.
    if (text.size() < 11 || (text.at(0) != QLatin1Char('C') && text.at(0) != QLatin1Char('D'))
        || !AllDigits(QStringView(text).sliced(1, 6)))
        Fail(field, QStringLiteral("a balance is D or C, a date YYMMDD, a currency and an amount"));
    int64_t cents = 0;
    QString fault;
    if (!DecimalTextCents(QStringView(text).sliced(10), QLatin1Char(','), &cents, &fault))
        Fail(field, fault);
    // A debit balance is stored as a negative number: "D210315EUR1234,56" gives -123456.
    if (text.at(0) == QLatin1Char('D'))
        cents = -cents;
    const QString currency = text.mid(7, 3);
    // An interim report's balance fields must still read, but their values are not kept.
    if (FInterim)
        return;
    TStdStatement &statement = FStatements.back();
    if (opening) {
        if (FCurrency60.isEmpty())
            FCurrency60 = currency;
        // The first opening balance stays and the last closing balance wins, so a statement with
        // several of either spans from its start to its end.
        if (!statement.HasOpening) {
            statement.HasOpening = true;
            statement.Opening = cents;
        }
    } else {
        if (FCurrency62.isEmpty())
            FCurrency62 = currency;
        statement.HasClosing = true;
        statement.Closing = cents;
    }
}

// "2103150316DR12,50NTRFREF1//B42" reads as value date 15 March 2021, entry date 16 March, debit,
// funds code R and 12,50, so Cents is -1250. NTRF is skipped, REF1 is the customer reference and
// B42 the BankId. `pos` moves through these parts strictly from left to right.
void TMtReader::ReadLine(const TField &field)
{
    // 6!n[4!n]2a[1!a]15d1!a3!c16x[//16x] on the first line, [34x] on the second.
    const QString &first = field.Lines.first();
    const QStringView s(first);
    if (s.size() < 6 || !AllDigits(s.first(6)))
        Fail(field, QStringLiteral("it does not start with a value date YYMMDD"));
    TStdLine line;
    line.SourceLine = field.Line;
    line.SourceText = QStringLiteral(":61:") + first;
    const QDate value = SwiftDate(s);
    qsizetype pos = 6;
    QDate entry;
    if (s.size() >= 10 && AllDigits(s.sliced(6, 4))) {
        // The entry date's year is the one that puts it nearest the value date: a booking on 29
        // December for a value date of 1 January belongs to the year before.
        const int month = TwoDigits(s, 6), day = TwoDigits(s, 8);
        if (value.isValid())
            for (const int year : {value.year() - 1, value.year(), value.year() + 1}) {
                // For value date 210101 and entry 1229 the candidates lie 3, 362 and 727 days
                // away, so 29 December 2020 is taken.
                const QDate candidate = ValidDay(year, month, day);
                if (candidate.isValid()
                    && (!entry.isValid() || std::llabs(candidate.daysTo(value)) < std::llabs(entry.daysTo(value))))
                    entry = candidate;
            }
        pos = 10;
    } else if (s.size() >= 10 && s.sliced(6, 4) == QLatin1String("    ")) {
        // Four blanks stand for a missing entry date; they are skipped and the value date is used.
        pos = 10;
    }
    // A date that does not read is named by the line check, with the :61: line.
    const bool entryUnread = pos == 10 && !entry.isValid() && AllDigits(s.sliced(6, 4));
    // Three cases: an entry date that is there but does not read leaves Date invalid rather than
    // quietly replaced, one that reads is used, and without one the value date counts.
    line.Date = entryUnread ? QDate() : entry.isValid() ? entry : value;
    line.EffectiveDate = value;

    int sign = 0;
    if (s.sliced(pos).startsWith(QLatin1String("RC"))) {
        sign = -1; // a reversed credit takes the money back
        pos += 2;
    } else if (s.sliced(pos).startsWith(QLatin1String("RD"))) {
        sign = 1;
        pos += 2;
    } else if (pos < s.size() && (s[pos] == QLatin1Char('C') || s[pos] == QLatin1Char('D'))) {
        // Money in is positive, money out negative; the amount itself carries no sign and is
        // multiplied by this below.
        sign = s[pos] == QLatin1Char('C') ? 1 : -1;
        pos += 1;
    } else {
        Fail(field, QStringLiteral("the debit/credit mark (C, D, RC or RD) is missing after the date"));
    }
    if (pos < s.size() && s[pos].isLetter())
        ++pos; // the funds code
    const qsizetype amountStart = pos;
    while (pos < s.size() && (s[pos].isDigit() || s[pos] == QLatin1Char(',')))
        ++pos;
    QString fault;
    if (!DecimalTextCents(s.sliced(amountStart, pos - amountStart), QLatin1Char(','), &line.Cents, &fault))
        Fail(field, fault);
    line.Cents *= sign;
    while (pos < s.size() && s[pos] == QLatin1Char(' '))
        ++pos;
    // Limited to the end of the line, because slicing past it is not allowed and a line may stop
    // right after its amount.
    pos = std::min(pos + 4, s.size()); // the transaction type code
    const QStringView references = s.sliced(pos);
    // The first "//" parts the customer's reference from the bank's; without it BankId stays
    // empty.
    const qsizetype slashes = references.indexOf(QLatin1String("//"));
    TPending pending;
    if (slashes >= 0) {
        pending.CustomerRef = references.first(slashes).trimmed().toString();
        line.BankId = references.sliced(slashes + 2).trimmed().toString();
    } else {
        pending.CustomerRef = references.trimmed().toString();
    }
    // The lines after the first are the supplementary details. Description uses them only when no
    // :86: follows.
    QStringList rest = field.Lines.mid(1);
    for (QString &part : rest)
        part = part.trimmed();
    rest.removeAll(QString());
    pending.Supplementary = rest.join(QLatin1Char(' '));
    // Both lists grow together here, which keeps FPending[i] matched to Lines[i]. An error thrown
    // above leaves both untouched.
    FStatements.back().Lines.push_back(std::move(line));
    FPending.push_back(std::move(pending));
    FInLine = true;
}

std::vector<TStdStatement> TMtReader::Read(const std::vector<TField> &fields)
{
    for (const TField &field : fields) {
        const QString &tag = field.Tag;
        if (tag == QLatin1String("20")) {
            StartStatement();
            // Set after StartStatement, which names the previous statement from the old reference
            // and number.
            FReference = field.Lines.first().trimmed();
            FNumber.clear();
            continue;
        }
        const bool openingTag = tag == QLatin1String("60F") || tag == QLatin1String("60M");
        // A new opening balance after a closing one starts the next page of the statement.
        if (!FOpen || (openingTag && FClosed)) {
            // Copied before StartStatement adds a statement, since a following page need not
            // repeat its :25:. Fields in front of any :20: also open a statement this way, with an
            // empty account.
            const QString account = FOpen ? FStatements.back().Account : QString();
            StartStatement();
            FStatements.back().Account = account;
        }
        TStdStatement &statement = FStatements.back();
        if (tag == QLatin1String("25")) {
            statement.Account = field.Lines.first().trimmed();
        } else if (tag == QLatin1String("28C") || tag == QLatin1String("28")) {
            FNumber = field.Lines.first().trimmed();
        } else if (openingTag) {
            ReadBalance(field, true);
        } else if (tag == QLatin1String("62F") || tag == QLatin1String("62M")) {
            ReadBalance(field, false);
            FClosed = true;
            // Without this a :86: after the closing balance would be added to the last line's
            // description.
            FInLine = false; // what follows is information about the statement
        } else if (tag == QLatin1String("34F")) {
            const QString text = field.Lines.first().trimmed();
            // The first three characters are the currency, and the first :34F: of the statement
            // decides.
            if (FCurrency34.isEmpty() && text.size() >= 3)
                FCurrency34 = text.left(3);
        } else if (tag == QLatin1String("61")) {
            ReadLine(field);
        } else if (tag == QLatin1String("86") && FInLine) {
            // FInLine is set only once ReadLine has pushed an entry, so back() exists. Several
            // :86: fields after one :61: add up; one before any :61: is ignored.
            TPending &pending = FPending.back();
            pending.HasInfo = true;
            pending.Info += field.Lines;
        }
    }
    FinishStatement();
    // A member is not moved from on return by itself, so the move is written out to spare a copy
    // of all statements.
    return std::move(FStatements);
}

} // namespace

bool TSwiftMtStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    FileName = fileName;
    Warnings.clear();
    const QString text = DecodeText(ReadStatementBytes(fileName, stream), EncodingLatin1);
    const std::vector<TField> fields = ReadFields(text);
    // One :25: anywhere in the file is enough to go on; without any, the error names the format
    // that LayoutCode calls for.
    bool account = false;
    for (const TField &field : fields)
        account = account || field.Tag == QLatin1String("25");
    if (!account)
        throw TImportError(
            QStringLiteral("This file holds no %1 statement: it has no :25: account field. Nothing was read from it.")
                .arg(LayoutCode == LayoutMt942 ? QStringLiteral("MT942") : QStringLiteral("MT940")),
            fileName);
    TMtReader reader(fileName, LayoutCode == LayoutMt942);
    // Read goes through the whole file before Publish starts, so a field that fails throws before
    // any record is handed out.
    Publish(reader.Read(fields));
    return true;
}

} // namespace tillora
