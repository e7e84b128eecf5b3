/*
 * Reads OFX and OFC statements into records and writes the opening and closing parts of an OFC
 * file. A forgiving scanner steps through the decoded text tag by tag and can gather the leaves of
 * one transaction into a list of names and values. Loading takes two passes: the scan files
 * periods, balances and transactions under their accounts, then the accounts are numbered, one is
 * chosen and its lines alone become records. The scanner has one position and one current set of
 * values, which the next step clears, so whatever must last is copied out first. The opening
 * balance is worked back from the ledger balance and the lines that were kept.
 */
#include "import/ofcstream.h"

#include "core/errors.h"
#include "core/globals.h"
#include "import/csvfields.h"
#include "import/strhelpers.h"
#include "import/textdecode.h"

#include <algorithm>

namespace tillora {

namespace {

// Compared in exact case, like the tag names in ScanTo. Next lowers the names unless MachCase is
// set, so none of these match without it.
const QString kOfx = QStringLiteral("OFX");
const QString kOfc = QStringLiteral("OFC");

// Brings "2021-03-15" or "2021/03/15" to "20210315", the form TQvXmlTag::Date reads when no other
// date format is set.
QString WithoutDateSeparators(QString text) { return text.remove(QLatin1Char('-')).remove(QLatin1Char('/')).trimmed(); }

// Takes line breaks off the two ends only. Those inside the text stay, and the DTEFF variant in
// ScanTo needs them to part an amount from its id.
QString StripLineBreaks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto isBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    while (begin < end && isBreak(text.at(begin)))
        ++begin;
    while (end > begin && isBreak(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Reads day, month, year in that order, so "15/03/2021" is 15 March 2021 at midnight UTC. *ok is
// set on every path, and the caller decides what stands in for a date that does not read.
QDateTime DayMonthYear(const QString &text, bool *ok)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('/'));
    *ok = false;
    if (parts.size() != 3)
        return QDateTime();
    bool dOk = false, mOk = false, yOk = false;
    const QDate date(parts.at(2).toInt(&yOk), parts.at(1).toInt(&mOk), parts.at(0).toInt(&dOk));
    *ok = dOk && mOk && yOk && date.isValid();
    return *ok ? QDateTime(date, QTime(0, 0), Qt::UTC) : QDateTime();
}

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The numeric reference "&#...;" at the start of `text` as a character; false when it names none
// (no digits, no ";", zero, a surrogate half, past the last code point).
bool ReadNumericReference(QStringView text, QString *out, qsizetype *length)
{
    // The caller has already matched "&#", so the digits start at index 2, or at 3 after an "x".
    const bool hex = text.size() > 2 && (text.at(2) == u'x' || text.at(2) == u'X');
    const qsizetype digitsFrom = hex ? 3 : 2;
    char32_t code = 0;
    qsizetype i = digitsFrom;
    // At most eight digits are read: eight hexadecimal ones just fill 32 bits, so the code cannot
    // wrap round into a valid character. For "&#x20AC;" the loop stops at index 7 with 0x20AC, and
    // the length is 8.
    for (; i < text.size() && i < digitsFrom + 8; ++i) {
        const QChar c = text.at(i);
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            break;
        code = code * (hex ? 16 : 10) + char32_t(digit);
    }
    // The loop may have stopped at the end of the text, at a character that is no digit or after
    // the eighth digit; only a ";" at that place makes it a reference, so a ninth digit fails
    // here.
    if (i == digitsFrom || i >= text.size() || text.at(i) != u';')
        return false;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    // A code above 0xFFFF takes two UTF-16 units, which is why the result is appended to a string
    // and not returned as a QChar. Nothing is appended on failure, so the caller can still write
    // the "&" as it stands.
    out->append(QString::fromUcs4(&code, 1));
    *length = i + 1;
    return true;
}

// The pairs of a tag's attributes (`A="x" B='y' C=z`), their values read as text.
void AppendAttributes(TTagValues &values, const QString &attributes)
{
    qsizetype i = 0;
    const qsizetype n = attributes.size();
    while (i < n) {
        while (i < n && IsBlank(attributes.at(i)))
            ++i;
        const qsizetype nameFrom = i;
        while (i < n && attributes.at(i) != u'=' && !IsBlank(attributes.at(i)))
            ++i;
        const QString name = attributes.mid(nameFrom, i - nameFrom);
        while (i < n && IsBlank(attributes.at(i)))
            ++i;
        if (name.isEmpty() || i >= n || attributes.at(i) != u'=') {
            ++i;
            continue;
        }
        ++i;
        while (i < n && IsBlank(attributes.at(i)))
            ++i;
        qsizetype valueFrom = i;
        qsizetype valueTo = i;
        // A quoted value may hold blanks and "=" and ends at the same kind of quote, or at the end
        // of the tag when that quote is missing. An unquoted one ends at the next blank.
        if (i < n && (attributes.at(i) == u'"' || attributes.at(i) == u'\'')) {
            const QChar quote = attributes.at(i);
            valueFrom = i + 1;
            const qsizetype close = attributes.indexOf(quote, valueFrom);
            valueTo = close < 0 ? n : close;
            i = close < 0 ? n : close + 1;
        } else {
            while (i < n && !IsBlank(attributes.at(i)))
                ++i;
            valueTo = i;
        }
        values.Append(name, DecodeCharacterReferences(QStringView(attributes).mid(valueFrom, valueTo - valueFrom)));
    }
}

} // namespace

// Goes through the text once and does not read its own output again, so "&amp;lt;" becomes "&lt;"
// and not "<". What is no known reference stays as written: "A&B" comes out unchanged.
QString DecodeCharacterReferences(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    // The five names XML itself defines, matched in exact case and with their ";". Others, such as
    // "&nbsp;", are kept as text.
    static const std::pair<QLatin1StringView, QChar> named[] = {
        {QLatin1StringView("&amp;"), u'&'},  {QLatin1StringView("&lt;"), u'<'},    {QLatin1StringView("&gt;"), u'>'},
        {QLatin1StringView("&quot;"), u'"'}, {QLatin1StringView("&apos;"), u'\''},
    };
    QString out;
    // A reference is longer than what it stands for, so the result fits in the size of the input.
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out.append(text.mid(from, amp - from));
        const QStringView rest = text.mid(amp);
        qsizetype length = 0;
        if (rest.startsWith(QLatin1StringView("&#"))) {
            if (!ReadNumericReference(rest, &out, &length))
                length = 0;
        } else {
            for (const auto &[reference, character] : named)
                if (rest.startsWith(reference)) {
                    out.append(character);
                    length = reference.size();
                    break;
                }
        }
        // Neither form matched: the "&" is kept and the search goes on one character later, which
        // also keeps the loop moving.
        if (length == 0) {
            out.append(u'&');
            length = 1;
        }
        from = amp + length;
        amp = text.indexOf(u'&', from);
    }
    out.append(text.mid(from));
    return out;
}

// ---- TTagValues -----------------------------------------------------------------------------

QString TTagValues::Value(const QString &name) const
{
    // The first entry of a name wins where an element repeats a leaf. A name that is not there
    // reads the same as an empty value.
    for (const auto &[key, value] : FItems)
        if (key == name)
            return value;
    return QString();
}

// Changes the first entry of the name, the one Value finds, or adds one. ScanTo uses it to give
// transactions of the DTEFF variants the leaf names an ordinary transaction has.
void TTagValues::Set(const QString &name, const QString &value)
{
    for (auto &[key, current] : FItems)
        if (key == name) {
            current = value;
            return;
        }
    FItems.emplace_back(name, value);
}

// ---- TQvXmlTag ------------------------------------------------------------------------------

QString TQvXmlTag::AmountFault(long double *value) const
{
    // What a line of the books holds (an amount column of 12 digits, 2 of them decimals).
    constexpr long double largest = 9999999999.99L;
    // Returns the reason the amount does not read, or an empty string when it does. *value is
    // written only on success, so a caller's preset survives a fault.
    QString text = FValue.trimmed();
    if (text.isEmpty())
        return QStringLiteral("no amount is given");
    // With a full stop present the commas are left to ReadPlainNumber. Without one, a last comma
    // followed by one or two digits is the decimal sign: "530,86" has 2 characters after it and
    // becomes "530.86", while "1,234" has 3 and is passed on as it is.
    if (!text.contains(QLatin1Char('.'))) {
        const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
        const qsizetype decimals = text.size() - comma - 1;
        bool digits = comma >= 0 && (decimals == 1 || decimals == 2);
        for (qsizetype i = comma + 1; digits && i < text.size(); ++i)
            digits = text.at(i) >= u'0' && text.at(i) <= u'9';
        // The comma becomes the full stop itself, so "-530,86" is exactly "-530.86".
        if (digits)
            text[comma] = QLatin1Char('.');
    }
    // An exponent, "inf" or "nan" is no amount a bank writes.
    const bool letters = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
    long double read = 0;
    if (letters || !ReadPlainNumber(text, &read))
        return QStringLiteral("the amount \"%1\" is not a number").arg(FValue.trimmed());
    // Both comparisons are false for a NaN, so the test for letters has to come before this one.
    if (read > largest || read < -largest)
        return QStringLiteral("the amount \"%1\" is larger than the books hold").arg(FValue.trimmed());
    *value = read;
    return QString();
}

// For callers that can do with 0 in place of a fault, such as the fee in ScanTo. LoadFromFile
// calls AmountFault itself, because there an unread amount must not pass for zero.
long double TQvXmlTag::Amount() const
{
    long double value = 0;
    return AmountFault(&value).isEmpty() ? value : 0;
}

QDateTime TQvXmlTag::Date() const
{
    // The two routes fail differently: with a converter or the D/M/Y format an unread date becomes
    // today, while the OFX form below gives ZeroDateTime. A comparison with ZeroDateTime therefore
    // finds only failures of the second kind.
    if (FStrToDate || FStdDateFormat) {
        bool ok = false;
        const QDateTime value = DayMonthYear(FStrToDate ? FStrToDate(FValue) : FValue, &ok);
        return ok ? value : QDateTime(Today(), QTime(0, 0), Qt::UTC);
    }
    // OFX date-time: YYYYMMDD, then time and zone, which a statement line does not need.
    const QString s = FValue.left(8);
    // Eight plain digits are required because toInt accepts a sign: "2021+3+1" would otherwise
    // read as 1 March 2021.
    bool ok = s.size() == 8;
    for (const QChar c : s)
        ok = ok && c >= u'0' && c <= u'9';
    const QDate date = ok ? QDate(s.left(4).toInt(), s.mid(4, 2).toInt(), s.mid(6, 2).toInt()) : QDate();
    return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::UTC) : ZeroDateTime();
}

// ---- TQvSaxParser ---------------------------------------------------------------------------

void TQvSaxParser::SetSource(QString text)
{
    // Nothing is scanned yet. Clearing FActive matters when a second text is set: SetActive
    // returns at once if the state does not change, and the new text would never be started.
    FSource = std::move(text);
    FActive = false;
    FPos = 0;
    FEof = true;
}

// Activating rewinds and steps to the first tag at once, so that tag is already current, and its
// callbacks have run, before the caller's first Next.
void TQvSaxParser::SetActive(bool active)
{
    if (active == FActive)
        return;
    FActive = active;
    if (active) {
        First();
        Next();
    } else {
        FEof = true;
    }
}

// Rewinds only a parser that was inactive; an active one keeps its position and its current tag,
// and just drops the collected values.
void TQvSaxParser::StartDocument()
{
    SetActive(true);
    FValues.Clear();
    FValuesMade = false;
}

void TQvSaxParser::Close() { SetActive(false); }

// Moves the position only. The current tag's name and text stay as they were until Next is called.
void TQvSaxParser::First()
{
    FPos = 0;
    FEof = false;
}

void TQvSaxParser::Last()
{
    FPos = FSource.size();
    FEof = true;
}

// Runs through the whole source from the start for the sake of the callbacks Next makes, and
// leaves the parser at the end.
void TQvSaxParser::ExcuteScripts()
{
    First();
    while (Next()) {
    }
}

// Shares FPos with Next, so characters taken here are no longer seen by the tag search. At the end
// *c is left as it was.
bool TQvSaxParser::ReadChar(QChar *c)
{
    if (FPos >= FSource.size())
        return false;
    *c = FSource.at(FPos++);
    return true;
}

// Takes the index of a "<!" and returns the place where scanning goes on. That place is always
// past `at`, which is what lets the loops in Next end. In "<!-- a > b -->" the closing "--" is
// found at 11, the ">" follows at 13, and 14 is returned; the ">" at 7 is passed over.
qsizetype TQvSaxParser::DeclarationEnd(qsizetype at) const
{
    const QStringView source(FSource);
    const qsizetype size = source.size();
    qsizetype p = at + 2;
    if (source.mid(p).startsWith(QLatin1StringView("[CDATA["))) {
        const qsizetype end = source.indexOf(QLatin1StringView("]]>"), p);
        return end < 0 ? size : end + 3;
    }
    // The first ">" ends anything the comment rules below cannot place, or the next tag where
    // it comes first: a comment that is never closed costs no tag and not the rest of the file.
    const auto plainEnd = [&] {
        const qsizetype end = source.indexOf(u'>', at + 2);
        const qsizetype nextTag = source.indexOf(u'<', at + 2);
        if (nextTag >= 0 && (end < 0 || nextTag < end))
            return nextTag;
        return end < 0 ? size : end + 1;
    };
    if (!source.mid(p).startsWith(QLatin1StringView("--")))
        return plainEnd(); // "<!>", "<!DOCTYPE ...>"
    // An SGML comment declaration: comments "-- ... --" (which may hold ">"), blanks between
    // them, then ">".
    for (;;) {
        // The search starts behind the opening "--", so that the opening is not taken for the
        // close as well.
        const qsizetype close = source.indexOf(QLatin1StringView("--"), p + 2);
        if (close < 0)
            return plainEnd();
        p = close + 2;
        while (p < size && IsBlank(source.at(p)))
            ++p;
        if (p < size && source.at(p) == u'>')
            return p + 1;
        if (!source.mid(p).startsWith(QLatin1StringView("--"))) {
            // "--" inside an XML comment: the comment ends at "-->".
            const qsizetype end = source.indexOf(QLatin1StringView("-->"), p);
            return end < 0 ? plainEnd() : end + 3;
        }
    }
}

// Steps to the next tag and reads its name, its attributes and the text up to the tag after it.
// All that belonged to the tag before is cleared first, collected values included, so callers copy
// what they want to keep. False means that no complete tag is left, and the tag fields are then
// empty.
bool TQvSaxParser::Next()
{
    FTagName.clear();
    FTagText.clear();
    FTagAttributes.clear();
    FValues.Clear();
    FValuesMade = false;

    // Text before the tag (the OFX 1 header, blanks between tags) is skipped, and so is a
    // comment or declaration ("<!-- -->", "<!DOCTYPE>") where a tag would start.
    qsizetype open = FSource.indexOf(QLatin1Char('<'), FPos);
    while (open >= 0 && open + 1 < FSource.size() && FSource.at(open + 1) == u'!') {
        FPos = DeclarationEnd(open);
        open = FSource.indexOf(QLatin1Char('<'), FPos);
    }
    // The ">" is looked for without regard to quotes, so the first one after the "<" ends the tag.
    const qsizetype close = open < 0 ? -1 : FSource.indexOf(QLatin1Char('>'), open + 1);
    if (close < 0) {
        // No tag left, or one the source cuts off.
        FPos = FSource.size();
        FEof = true;
        return false;
    }
    QString tag = FSource.mid(open + 1, close - open - 1);
    FPos = close + 1;

    if (tag.endsWith(QLatin1Char('?')))
        tag.chop(1);
    QString name = tag;
    // Attributes are split off only where there is a "=". A tag with a blank but no "=" keeps all
    // its text as the name.
    if (tag.contains(QLatin1Char('='))) {
        const qsizetype blank = tag.indexOf(QLatin1Char(' '));
        if (blank >= 0) {
            name = tag.left(blank);
            FTagAttributes = tag.mid(blank + 1);
        }
    }
    if (!MachCase)
        name = name.toLower();
    // "<MEMO/>" thus reads as "<MEMO>" with no closing tag to come. A closing tag keeps its
    // leading "/", by which ScanTo and CollectElement know it.
    if (name.endsWith(QLatin1Char('/')))
        name.chop(1);
    if (FTagAttributes.endsWith(QLatin1Char('/')))
        FTagAttributes.chop(1);

    bool instruction = false;
    if (name.startsWith(QLatin1Char('?'))) {
        instruction = true;
        const QString rest = name.mid(1);
        // The name has been lowered by now unless MachCase is set, so ScriptTag has to be in the
        // same case to match.
        if (rest.startsWith(ScriptTag)) {
            name = ScriptTag;
            if (OnScript)
                OnScript(rest);
        } else if (OnProcInstr) {
            OnProcInstr(rest);
        }
    }
    // An instruction that is no script keeps its "?": "<?OFX ...?>" is named "?OFX" and is not
    // taken for the OFX element. Its callback has run before this line, when the tag name and text
    // were still empty.
    FTagName = name;

    // The text after the tag runs to the next tag. Its character references are read; a CDATA
    // section joins it as written; a comment or other declaration is no part of it.
    QString text;
    // Each piece is decoded by itself before it is joined, which keeps references inside a CDATA
    // section as written: "A &amp; B<![CDATA[<C>]]> D" gives "A & B<C> D".
    for (;;) {
        const qsizetype next = FSource.indexOf(QLatin1Char('<'), FPos);
        // A length of -1 takes everything up to the end of the source.
        text += DecodeCharacterReferences(QStringView(FSource).mid(FPos, next < 0 ? -1 : next - FPos));
        if (next < 0) {
            FPos = FSource.size();
            break;
        }
        if (QStringView(FSource).mid(next + 1).startsWith(QLatin1StringView("![CDATA["))) {
            // A CDATA section may hold "<", ">" and "&" as text; it ends at "]]>".
            const qsizetype from = next + 9;
            // A section that is never closed takes the rest of the source as its text.
            const qsizetype end = FSource.indexOf(QLatin1String("]]>"), from);
            text += QStringView(FSource).mid(from, (end < 0 ? FSource.size() : end) - from);
            FPos = end < 0 ? FSource.size() : end + 3;
            continue;
        }
        if (next + 1 < FSource.size() && FSource.at(next + 1) == u'!') {
            FPos = DeclarationEnd(next);
            continue;
        }
        // The position stays on the "<", where the next call starts its search.
        FPos = next;
        break;
    }
    if (ClearLfCr)
        text = StripLineBreaks(text);
    FTagText = text;
    // Called last, so that a handler finds the name, attributes and text of the tag complete.
    // Instructions have had their own callback above.
    if (!instruction && OnStartTag)
        OnStartTag(FTagName);
    return true;
}

// Gathers what follows the current tag, up to its closing tag, into one flat list; leaves of
// nested elements land in it beside the others. `name` counts only while IncompleteTag is set.
// False means that the source ended first, though what was found is still kept in FValues.
bool TQvSaxParser::CollectElement(const QString &name)
{
    // Taken before the loop, since each Next replaces FTagName.
    const QString closing = QLatin1Char('/') + FTagName;
    // A local list, because Next clears FValues at every step; it is handed over after the loop.
    TTagValues values;
    bool ended = false;
    while (Next()) {
        if (FTagName == closing) {
            ended = true;
            break;
        }
        // A tag with text adds its name and text, and its attributes are passed over; a tag
        // without text adds only its attributes.
        if (FTagText.isEmpty())
            AppendAttributes(values, FTagAttributes);
        else
            values.Append(FTagName, FTagText.trimmed());
        // For elements that have no closing tag: the leaf called `name` is the last one. Its value
        // is already in the list, and it stays the current tag, which ScanTo checks for "AMT".
        if (IncompleteTag && FTagName.compare(name, Qt::CaseInsensitive) == 0) {
            ended = true;
            break;
        }
    }
    FValues = std::move(values);
    FValuesMade = true;
    return ended;
}

// Made on demand from the current tag alone, unless CollectElement has filled the list. Next drops
// the flag, so the list never outlives its tag.
const TTagValues &TQvSaxParser::Values() const
{
    if (!FValuesMade) {
        FValues.Clear();
        FValues.Append(FTagName, FTagText);
        FValuesMade = true;
    }
    return FValues;
}

// An empty name means the current tag. After CollectElement that is the tag which ended the
// element, so its leaves have to be asked for by name.
TQvXmlTag TQvSaxParser::Tag(const QString &name) const
{
    const QString &key = name.isEmpty() ? FTagName : name;
    // Between collections only the current tag has a value, and most look-ups are of it.
    const QString value = FValuesMade ? FValues.Value(key) : (key == FTagName ? FTagText : QString());
    return TQvXmlTag(value.trimmed(), StdDateFomat, OnStrToDate);
}

void TQvSaxParser::SetTagValue(const QString &name, const QString &value)
{
    // Fills the list and sets its flag first; without that the next Values call would clear the
    // value set here.
    Values();
    FValues.Set(name, value);
}

// ---- TOfcStream -----------------------------------------------------------------------------

TOfcStream::TOfcStream()
{
    ColumnCaptions = {QStringLiteral("Date"),   QStringLiteral("Posted"),   QStringLiteral("Memo"),
                      QStringLiteral("Type"),   QStringLiteral("Reserved"), QStringLiteral("Amount"),
                      QStringLiteral("Balance")};
    SetAccountNumber(QString());
}

// Cuts the id to 50 characters and folds what is still longer than 32: 16 from the front, 8 from
// the end and 8 hexadecimal digits of the CRC make exactly 32. Characters past the fiftieth play
// no part, in the CRC either.
QString TOfcStream::FoldedBankId(const QString &fitId)
{
    const QString id = fitId.trimmed().left(50);
    if (id.size() <= 32)
        return id;
    // The books keep 32 characters. Banks that send longer ids vary them at both ends (a date
    // or account prefix, a running number at the end), so both ends are kept and the CRC of
    // the whole id tells apart those that differ only in the middle.
    QString folded = id.left(16) + id.right(8);
    folded += QStringLiteral("%1").arg(StringCrc32(id), 8, 16, QLatin1Char('0')).toUpper();
    return folded;
}

namespace {

// The account number an ACCTID stands for: its trailing digits, which is how the books have
// always known OFX accounts ("CHQ-1234567890" is 1234567890); empty where those are no account
// number (none, or one or two: "455000-5", "815-30219-12345-EOP").
QString DerivedAccountNumber(const QString &acctId)
{
    // For "CHQ-1234567890" this stops at index 4, behind the hyphen. The test for a doubled number
    // applies to more than ten digits, so "123456123456" becomes "123456" while a short "1212"
    // stays whole.
    qsizetype start = acctId.size();
    while (start > 0 && acctId.at(start - 1) >= u'0' && acctId.at(start - 1) <= u'9')
        --start;
    QString digits = acctId.mid(start);
    // Some banks write the account number twice in a row.
    if (digits.size() > 10 && digits.size() % 2 == 0 && digits.left(digits.size() / 2) == digits.mid(digits.size() / 2))
        digits.truncate(digits.size() / 2);
    // An account number has 3 to 20 digits here; of a longer run the last 20 are kept.
    digits = digits.right(20);
    return digits.size() >= 3 ? digits : QString();
}

// An ACCTID in a warning, as the user finds it in the file.
QString ShownAcctId(const QString &acctId) { return acctId.isEmpty() ? QStringLiteral("(no number)") : acctId; }

} // namespace

TOfcStream::TStatement &TOfcStream::CurrentStatement()
{
    // A period, balance or transaction may come before any ACCTID. It then goes to a statement
    // with an empty id, which AdoptAccount can name later.
    if (FCurrent < 0)
        SelectStatement(QString());
    return FStatements[size_t(FCurrent)];
}

// Makes the statement of this id current, adding it if it is new, and the tags that follow are
// filed there. Ids are compared exactly as the file writes them: accounts A, B, A in turn give two
// statements, not three.
void TOfcStream::SelectStatement(const QString &acctId)
{
    // Statements of one account read as one, wherever they stand in the file.
    for (size_t i = 0; i < FStatements.size(); ++i)
        if (FStatements[i].AcctId == acctId) {
            FCurrent = int(i);
            return;
        }
    FStatements.emplace_back();
    FStatements.back().AcctId = acctId;
    FCurrent = int(FStatements.size() - 1);
}

void TOfcStream::NumberAccounts()
{
    // Two accounts whose ids end alike keep their whole ids: one number for both would put
    // the lines of each among the other's in the books.
    std::vector<QString> derived;
    // Counts how many accounts come to the same number before any gets one. "CHQ-1234567890" and
    // "SAV-1234567890" both derive 1234567890, so the count is 2 and each gets the cleaned form of
    // its whole id.
    QHash<QString, int> uses;
    for (const TStatement &statement : FStatements) {
        derived.push_back(DerivedAccountNumber(statement.AcctId));
        if (!derived.back().isEmpty())
            ++uses[derived.back()];
    }
    StatementAccounts.clear();
    for (size_t i = 0; i < FStatements.size(); ++i) {
        TStatement &statement = FStatements[i];
        statement.Number =
            !derived[i].isEmpty() && uses.value(derived[i]) == 1 ? derived[i] : CleanAccountNumber(statement.AcctId);
        // Kept in the order of FStatements, one entry for each.
        StatementAccounts.append(statement.Number);
    }
}

// Gives the index of the statement to load: the first in the file when no account is asked for, or
// -1 if there is none. An account that was asked for and is not there raises an error naming those
// that are. NumberAccounts must have run, since the second search goes by number.
int TOfcStream::ChosenStatement() const
{
    const QString wanted = WantedAccount.trimmed();
    if (wanted.isEmpty())
        return FStatements.empty() ? -1 : 0;
    // The id as written is tried on all statements before any number is, so an exact match wins
    // over an account whose number merely agrees.
    for (size_t i = 0; i < FStatements.size(); ++i)
        if (FStatements[i].AcctId == wanted)
            return int(i);
    const QString number = CleanAccountNumber(wanted);
    for (size_t i = 0; i < FStatements.size(); ++i)
        if (FStatements[i].Number == number)
            return int(i);
    QStringList held;
    for (const TStatement &statement : FStatements)
        held.append(ShownAcctId(statement.AcctId));
    throw TImportError(held.isEmpty() ? QStringLiteral("The file holds no statement of account %1").arg(wanted)
                                      : QStringLiteral("The file holds no statement of account %1; it holds %2")
                                            .arg(wanted, held.join(QStringLiteral(", "))),
                       FileName);
}

// The counterpart of the parser's Tag for a stored line. It passes the same date settings, so a
// date reads as it would have during the scan.
TQvXmlTag TOfcStream::LineTag(const TLine &line, const QString &name) const
{
    return TQvXmlTag(line.Values.Value(name).trimmed(), FParser.StdDateFomat, FParser.OnStrToDate);
}

// Builds, for instance, "Transaction 3 (FITID 778, 2021-03-15, Fuel)". Parts that are missing are
// left out, and MEMO stands in for an empty NAME.
QString TOfcStream::TransactionName(const TLine &line) const
{
    // What the user can find the transaction by in the file or in the bank's own view of it.
    QStringList parts;
    const QString fitId = LineTag(line, QStringLiteral("FITID")).Text();
    // A made id does not occur in the file, so the user could not search for it.
    if (!fitId.isEmpty() && !line.IdMade)
        parts.append(QStringLiteral("FITID ") + fitId);
    const TQvXmlTag posted = LineTag(line, QStringLiteral("DTPOSTED"));
    const QDateTime date = posted.Date();
    if (date != ZeroDateTime())
        parts.append(date.date().toString(QStringLiteral("yyyy-MM-dd")));
    else if (!posted.Text().isEmpty())
        parts.append(posted.Text());
    QString name = LineTag(line, QStringLiteral("NAME")).Text();
    if (name.isEmpty())
        name = LineTag(line, QStringLiteral("MEMO")).Text();
    if (!name.isEmpty())
        parts.append(name);
    const QString number = QStringLiteral("Transaction %1").arg(line.Ordinal);
    return parts.isEmpty() ? number : number + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

// Steps to the next `target`, filing the account, period and balance tags it passes under the
// current statement. On Target with FTransactionTag the parser holds the values of one
// transaction, and FIdMade tells whether its id was made here.
TOfcStream::TScanEnd TOfcStream::ScanTo(const QString &target, bool *complete)
{
    *complete = true;
    FIdMade = false;
    while (!FParser.Eof()) {
        // Looked at before stepping on, because activation has already made the first tag current
        // and that is usually the marker.
        if (FParser.TagName() == kOfx)
            OfxMarkerSeen = true;
        else if (FParser.TagName() == kOfc)
            OfcMarkerSeen = true;
        if (!FParser.Next())
            break;
        const QString &tag = FParser.TagName();
        // Decided now, because collecting a transaction moves the parser on to another tag.
        const bool reached = tag == target;
        if (tag == QLatin1String("/OFX") || tag == QLatin1String("/OFC"))
            FClosingTagSeen = true;

        if (tag == QLatin1String("BANKID")) {
            BankId = FParser.Tag().Text();
        } else if (tag == QLatin1String("ACCTID")) {
            // An ACCTID inside a transaction does not come this way, as CollectElement has taken
            // it in; the other side of a transfer cannot switch the statement.
            SelectStatement(FParser.Tag().Text());
            FAccountSeen = true;
        } else if (tag == QLatin1String("DTSTART")) {
            // Several statements of an account cover the period of all of them.
            TStatement &statement = CurrentStatement();
            const QDateTime start = FParser.Tag().Date();
            if (!statement.StartSeen || start < statement.Start)
                statement.Start = start;
            statement.StartSeen = true;
        } else if (tag == QLatin1String("DTEND")) {
            TStatement &statement = CurrentStatement();
            const QDateTime end = FParser.Tag().Date();
            if (!statement.EndSeen || end > statement.End)
                statement.End = end;
            statement.EndSeen = true;
        } else if (tag == QLatin1String("AVAILBAL")) {
            // BALAMT occurs under both balances, and this flag tells them apart. LEDGERBAL clears
            // it as well as "/AVAILBAL", so a missing closing tag does no harm.
            FInAvailableBalance = true;
        } else if (tag == QLatin1String("LEDGERBAL") || tag == QLatin1String("/AVAILBAL")) {
            FInAvailableBalance = false;
        } else if (tag == QLatin1String("LEDGER") || tag == QLatin1String("BALAMT")) {
            // The statement's balance is the ledger balance (the available balance is not).
            if (!FInAvailableBalance) {
                TStatement &statement = CurrentStatement();
                long double balance = 0;
                const QString fault = FParser.Tag().AmountFault(&balance);
                if (fault.isEmpty()) {
                    // The last balance that reads is the one kept. One that does not read is only
                    // noted and leaves an earlier one in place.
                    statement.Balance = balance;
                    statement.BalanceSeen = true;
                } else {
                    statement.BalanceFaults.append(fault);
                }
            }
        } else if (tag == QLatin1String("DTEFF") && (OfxMarkerSeen || OfcMarkerSeen)) {
            // Read before collecting, which replaces the current tag and its text.
            const QString effective = WithoutDateSeparators(FParser.TagText());
            const bool ofx = OfxMarkerSeen;
            // These elements have no closing tag, so the collection ends at MEMO or AMT. The flag
            // is dropped straight after, since ordinary transactions must run to their closing
            // tag.
            FParser.IncompleteTag = true;
            *complete = FParser.CollectElement(ofx ? QStringLiteral("MEMO") : QStringLiteral("AMT"));
            FParser.IncompleteTag = false;
            if (ofx) {
                // A variant without transaction elements: the amount leaf also carries the id.
                AdoptAccount(FParser.Tag(QStringLiteral("ACCTID")).Text());
                const QString amount = FParser.Tag(QStringLiteral("TRNAMT")).Text();
                const qsizetype lineFeed = amount.indexOf(QLatin1Char('\n'));
                // The leaf holds the amount, a line feed and the id: "-12.50", a break and "778"
                // give TRNAMT "-12.50" and FITID "778". Without a line feed the whole text is the
                // id and the amount stays empty, so LoadFromFile leaves the line out and names it.
                FParser.SetTagValue(QStringLiteral("FITID"), lineFeed < 0 ? amount : amount.mid(lineFeed + 1));
                FParser.SetTagValue(QStringLiteral("TRNAMT"), lineFeed < 0 ? QString() : amount.left(lineFeed));
                FParser.SetTagValue(QStringLiteral("DTPOSTED"), effective);
                if (target == FTransactionTag)
                    return TScanEnd::Target;
            } else if (FParser.TagName() == QLatin1String("AMT")) {
                AdoptAccount(FParser.Tag(QStringLiteral("ACCTID")).Text());
                const TQvXmlTag amount = FParser.Tag(QStringLiteral("AMT"));
                FParser.SetTagValue(QStringLiteral("TRNAMT"), amount.Text());
                FParser.SetTagValue(QStringLiteral("DTPOSTED"), effective);
                QDateTime posted = FParser.Tag(QStringLiteral("DTPOSTED")).Date();
                if (posted == ZeroDateTime())
                    posted = QDateTime(Today(), QTime(0, 0), Qt::UTC);
                // A missing or unreadable FEE counts as 0 in the id.
                const long double fee = FParser.Tag(QStringLiteral("FEE")).Amount();
                FParser.SetTagValue(QStringLiteral("FITID"),
                                    MakeTransId(FParser.Tag(QStringLiteral("MEMO")).Text(), 0,
                                                static_cast<double>(amount.Amount() + fee), posted.date()));
                // Tells LoadFromFile that this FITID is not the bank's own.
                FIdMade = true;
                if (target == FTransactionTag)
                    return TScanEnd::Target;
            }
        } else if (tag == FTransactionTag) {
            *complete = FParser.CollectElement(tag);
        }
        // Also reached with *complete false, when the source ended inside the transaction; the
        // caller has to test that before it uses the values.
        if (reached)
            return TScanEnd::Target;
    }
    return TScanEnd::EndOfSource;
}

void TOfcStream::AdoptAccount(const QString &acctId)
{
    // The transaction names the account only where the file named none before it.
    if (FAccountSeen || acctId.isEmpty())
        return;
    // Names the current statement instead of selecting another, so a period or balance already
    // read stays with the account.
    TStatement &statement = CurrentStatement();
    statement.AcctId = acctId;
    FAccountSeen = true;
}

// Clears what an earlier load left, scans the whole file, then turns the chosen account's lines
// into records. Faults in single lines and balances become warnings; a file that is not
// recognised, or that lacks the account asked for, raises an error.
bool TOfcStream::LoadFromFile(const QString &fileName, QIODevice *stream)
{
    Records.Clear();
    Warnings.clear();
    StatementAccounts.clear();
    OpeningBalance = 0;
    ClosingBalance = 0;
    StartDate = EndDate = ZeroDateTime();
    SetAccountNumber(QString());
    FileName = fileName;
    // Kept for WriteOfcHeader and WriteOfcFooter, which write to the same device.
    FStream = stream;
    FStatements.clear();
    FCurrent = -1;
    FAccountSeen = false;
    FInAvailableBalance = false;
    FClosingTagSeen = false;

    FParser.SetSource(DecodeStatementBytes(ReadStatementBytes(fileName, stream), &Encoding));
    FParser.SetActive(true);

    // The whole file is read first: which account's lines are wanted, and the number each
    // account goes by, are known only once every account of the file is.
    int ordinal = 0; // of the transaction in the file, as the user may count them
    bool truncated = false;
    for (;;) {
        bool complete = true;
        if (ScanTo(FTransactionTag, &complete) == TScanEnd::EndOfSource)
            break;
        if (!complete) {
            Warnings.append(QStringLiteral("The file ends inside a transaction, which was left out; "
                                           "the statement may be incomplete."));
            truncated = true;
            break;
        }
        // Asked for after ScanTo, which may have moved on to another account. The values, the id
        // flag and the bank are copied into the line, because the next scan overwrites them.
        TStatement &statement = CurrentStatement();
        statement.Lines.push_back(TLine{++ordinal, FParser.Values(), FIdMade, BankId});
    }
    if (!IsRecognised())
        throw TImportError(QStringLiteral("This file is not an OFX or OFC statement"), fileName);
    // Must come before ChosenStatement, which compares the wanted account with these numbers.
    NumberAccounts();
    const int chosen = ChosenStatement();
    // A recognised file without any account or transaction loads as an empty statement.
    if (chosen < 0) {
        if (!truncated && !FClosingTagSeen)
            Warnings.append(QStringLiteral("The file ends before its closing %1 tag; the statement may be incomplete.")
                                .arg(OfxMarkerSeen ? QStringLiteral("</OFX>") : QStringLiteral("</OFC>")));
        return true;
    }
    const TStatement &statement = FStatements[size_t(chosen)];
    SetAccountNumber(statement.Number);
    if (statement.StartSeen)
        StartDate = statement.Start;
    if (statement.EndSeen)
        EndDate = statement.End;
    if (statement.BalanceSeen)
        ClosingBalance = statement.Balance;

    TDaySequence sequence;
    long double movement = 0;
    QStringList lineFaults;
    for (const TLine &line : statement.Lines) {
        const bool byName = line.BankId == QLatin1String("NEDBANK") || line.BankId == QLatin1String("NETBANK");
        const QString name = LineTag(line, QStringLiteral("NAME")).Text();
        // For this bank such entries state a balance and move no money; counted as lines they
        // would put the opening balance out.
        if (byName
            && (name.compare(QLatin1String("BROUGHT FORWARD"), Qt::CaseInsensitive) == 0
                || name.compare(QLatin1String("CARRIED FORWARD"), Qt::CaseInsensitive) == 0))
            continue;

        // A line whose amount does not read is left out and named: stored as 0 it would pass
        // for a line of the statement and put its balance out by the real amount.
        long double amount = 0;
        const QString fault = LineTag(line, QStringLiteral("TRNAMT")).AmountFault(&amount);
        if (!fault.isEmpty()) {
            lineFaults.append(QStringLiteral("%1: %2; the line was left out.").arg(TransactionName(line), fault));
            continue;
        }
        // Made only once the amount has read, so that a line left out leaves no empty record
        // behind.
        TBnkStrRecord &record = Records.NewRecord();
        record.DupOrdinal = 0;
        record.Amount = amount;
        record.TransDate = LineTag(line, QStringLiteral("DTPOSTED")).Date();
        // With these bank ids NAME alone is the description; for others it is MEMO, with NAME
        // standing in when MEMO is empty.
        QString description = byName ? name : LineTag(line, QStringLiteral("MEMO")).Text();
        if (description.isEmpty() && !byName)
            description = name;
        record.Description = description;
        bool typeOk = false;
        // Only a numeric type is kept; a word such as "DEBIT" gives 0.
        const int32_t typeCode = LineTag(line, QStringLiteral("TRNTYPE")).Text().toInt(&typeOk);
        record.TypeCode = typeOk ? typeCode : 0;
        record.TransType = 700;

        // Advanced for every record, with or without a bank id, and used below only where an id
        // has to be made.
        const int32_t dayLine = sequence.Next(record.TransDate.date());
        // The bank's own id is the line's id, however short; a longer one is folded to what the
        // books keep.
        const QString bankId = FoldedBankId(LineTag(line, QStringLiteral("FITID")).Text());
        record.TransId = bankId.isEmpty()
            ? MakeTransId(record.Description, dayLine, static_cast<double>(record.Amount), record.TransDate.date())
            : bankId;
        // True only for an id that stood in the file, not for one made here or in ScanTo.
        record.BankId = !bankId.isEmpty() && !line.IdMade;
        // Adds up the kept lines for the opening balance: a closing 150.00 with lines of 80.00 and
        // -30.00 moves 50.00 and so opened at 100.00.
        movement += record.Amount;
        Records.RegisterRecord(record);
        // A line dated before DTSTART widens the period: a start of 5 March and a line of 3 March
        // give 3 March.
        if (StartDate > record.TransDate)
            StartDate = record.TransDate;
    }

    Warnings.append(lineFaults);
    for (const QString &fault : statement.BalanceFaults)
        Warnings.append(QStringLiteral("The ledger balance of account %1 was left unread: %2.")
                            .arg(ShownAcctId(AccountNumber()), fault));
    // A file cut off inside a transaction has had its warning already.
    if (!truncated && !FClosingTagSeen)
        Warnings.append(QStringLiteral("The file ends before its closing %1 tag; the statement may be incomplete.")
                            .arg(OfxMarkerSeen ? QStringLiteral("</OFX>") : QStringLiteral("</OFC>")));
    // The other accounts are named as the file writes them, so that the user can find them.
    QStringList others;
    size_t otherLines = 0;
    for (const TStatement &other : FStatements)
        if (&other != &statement && !other.Lines.empty()) {
            others.append(ShownAcctId(other.AcctId));
            otherLines += other.Lines.size();
        }
    if (!others.isEmpty())
        Warnings.append(OtherAccountsWarning(others, otherLines, ShownAcctId(AccountNumber())));
    // The ledger balance is the balance after the file's lines.
    OpeningBalance = ClosingBalance - movement;
    return true;
}

// Writes the part of an OFC file that comes before the transactions, from the account, period and
// closing balance now held. ACCTSTMT and STMTRS are left open for WriteOfcFooter to close.
void TOfcStream::WriteOfcHeader()
{
    if (!FStream || !FStream->isWritable())
        throw TImportError(QStringLiteral("The OFC header needs a writable stream"), FileName);
    const auto ymd = [](const QDateTime &d) { return d.date().toString(QStringLiteral("yyyyMMdd")); };
    const QStringList lines = {QStringLiteral("<OFC>"),
                               QStringLiteral("<DTD>2"),
                               QStringLiteral("<CPAGE>1252"),
                               QStringLiteral("<ACCTSTMT>"),
                               QStringLiteral("<ACCTFROM>"),
                               QStringLiteral("<BANKID>1"),
                               QStringLiteral("<ACCTID>") + AccountNumber(),
                               QStringLiteral("<ACCTTYPE>0"),
                               QStringLiteral("</ACCTFROM>"),
                               QStringLiteral("<STMTRS>"),
                               QStringLiteral("<DTSTART>") + ymd(StartDate),
                               QStringLiteral("<DTEND>") + ymd(EndDate),
                               QStringLiteral("<LEDGER>") + QString::number(static_cast<double>(ClosingBalance))};
    // Writing starts at the beginning of the device, so the header has to go out before any
    // transaction.
    FStream->seek(0);
    // The bytes have to be in the code page that the CPAGE line declares.
    FStream->write(StringToWindows1252(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
}

// Writes at the device's current position, so it comes after the last transaction, and closes the
// header's open elements from the inside out.
void TOfcStream::WriteOfcFooter()
{
    if (!FStream || !FStream->isWritable())
        throw TImportError(QStringLiteral("The OFC footer needs a writable stream"), FileName);
    FStream->write("</STMTRS>\n</ACCTSTMT>\n</OFC>");
}

} // namespace tillora
