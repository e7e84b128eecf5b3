/*
 * Splits CSV lines into fields, tells header lines from body lines, and turns field texts into
 * amounts and dates. A parser tests a line with the Header functions, splits it with TCsvFields
 * and hands single fields to the value readers. Unreadable text does not stop the import: an
 * amount becomes 0 and a date 1 January 1990, so a caller that must tell a bad amount from a true
 * zero has to ask IsPlainNumber or ReadPlainNumber. The dates are built in DateAt as midnight UTC.
 * TFnbStatementDates carries its year from one call to the next, so its dates must be read in
 * statement order.
 */
#include "import/csvfields.h"

#include "core/globals.h"
#include "import/strhelpers.h"

#include <QRegularExpression>

#include <array>
#include <charconv>
#include <string>

namespace tillora {

namespace {

// The position gives the month number less one, so both lists must keep calendar order.
constexpr std::array<const char *, 12> ShortMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char *, 12> LongMonths = {"january",   "february", "march",    "april",
                                                     "may",       "june",     "july",     "august",
                                                     "september", "october",  "november", "december"};

// Reads an ASCII decimal number (optional sign, digits, optional fraction, optional exponent).
bool ReadDecimal(const std::string &kept, long double *value)
{
    const char *begin = kept.data();
    const char *end = begin + kept.size();
    // from_chars accepts a minus but no plus, so the plus is skipped here. The second test refuses
    // "+-5", which would otherwise pass as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+'))
            return false;
    }
    if (begin == end)
        return false;
    // from_chars ignores the process locale, which Qt sets from the user's.
    const auto [ptr, ec] = std::from_chars(begin, end, *value);
    // The whole text must be used up: "12abc" is refused, not read as 12.
    return ec == std::errc() && ptr == end;
}

// "1,234.50", "1 234.50", "-12,345,678": digits grouped in threes by one separator (comma,
// blank or no-break space), with a full stop for the decimals.
bool ReadGrouped(const QString &trimmed, long double *value)
{
    // The back-reference demands the same separator throughout, so "1,234 567" fails, as do "1,23"
    // and "1234,567". At least one separator is needed; other numbers are left to ReadDecimal.
    static const QRegularExpression grouped(
        QStringLiteral("^[+-]?[0-9]{1,3}([, \\x{00A0}])[0-9]{3}(?:\\1[0-9]{3})*(?:\\.[0-9]+)?$"));
    const QRegularExpressionMatch match = grouped.match(trimmed);
    if (!match.hasMatch())
        return false;
    std::string kept;
    // Only the matched separator is removed. What is left is ASCII by the pattern, so the cast to
    // char loses nothing.
    for (const QChar c : trimmed)
        if (c != match.capturedView(1).front())
            kept.push_back(static_cast<char>(c.unicode()));
    return ReadDecimal(kept, value);
}

bool ReadPlain(const QString &text, long double *value)
{
    const QString trimmed = text.trimmed();
    std::string kept;
    kept.reserve(static_cast<size_t>(trimmed.size()));
    for (const QChar c : trimmed) {
        // A character beyond ASCII would be mangled by the cast below. Only the no-break space can
        // still make a valid number, and ReadGrouped decides that.
        if (c.unicode() > 127)
            return ReadGrouped(trimmed, value);
        kept.push_back(static_cast<char>(c.unicode()));
    }
    // A quoted amount with thousands separators is still its value, never 0.
    return ReadDecimal(kept, value) || ReadGrouped(trimmed, value);
}

// A whole number made of ASCII digits only; -1 when it is not one.
int Digits(const QString &text)
{
    // Nine digits are the most that fit an int whatever they are. A sign or a blank also gives -1,
    // since only digits pass.
    if (text.isEmpty() || text.size() > 9)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The date of the three parts, or 1 January 1990 when they do not form one.
QDateTime PartsDate(int year, int month, int day)
{
    // Digits() reports failure as -1, and QDate accepts negative years, so a bad year must be
    // stopped here. Months and days that are too large are left to DateAt.
    if (year < 1 || year > 9999 || month < 1 || day < 1)
        return UnreadableDate();
    return DateAt(year, month, day);
}

// Positions count from 0. Text that is too short gives empty parts and so the unreadable date;
// characters outside the positions are ignored.
QDateTime ByPositions(const QString &s, int yearAt, int monthAt, int dayAt, int yearLength = 4)
{
    return PartsDate(Digits(s.mid(yearAt, yearLength)), Digits(s.mid(monthAt, 2)), Digits(s.mid(dayAt, 2)));
}

bool IsValidYmd(const QString &s, int yearAt, int monthAt, int dayAt)
{
    const int year = Digits(s.mid(yearAt, 4)), month = Digits(s.mid(monthAt, 2)), day = Digits(s.mid(dayAt, 2));
    return year >= 1 && QDate(year, month, day).isValid();
}

QDateTime Ymd8Parts(const QString &s)
{
    // Compact digits are tried first. "2024-03-15" fails there, because "-0" is no month, and is
    // then read with separators at positions 4 and 7.
    if (IsValidYmd(s, 0, 4, 6))
        return ByPositions(s, 0, 4, 6);
    if (IsValidYmd(s, 0, 5, 8))
        return ByPositions(s, 0, 5, 8);
    return UnreadableDate();
}

// Month 1 to 12 of a month text: the first short name that starts with it, else the month whose
// long name the text equals (or, with `namePrefix`, starts with); 0 when none.
int MonthOfName(const QString &monthText, bool namePrefix)
{
    // The text may be shorter than the name and the first match wins, so "ma" is March and "j" is
    // January. An empty text matches "jan" and gives 1.
    const QString lower = monthText.toLower();
    for (int m = 0; m < 12; ++m)
        if (QLatin1StringView(ShortMonths[m]).startsWith(lower))
            return m + 1;
    for (int m = 0; m < 12; ++m) {
        const QLatin1StringView name(LongMonths[m]);
        // With namePrefix the text has only to begin with the short name, which accepts "sept".
        if (lower == name || (namePrefix && lower.startsWith(QLatin1StringView(ShortMonths[m]))))
            return m + 1;
    }
    return 0;
}

} // namespace

// ---- fields ---------------------------------------------------------------------------------

TCsvFields::TCsvFields(const QString &line, QChar separator)
{
    QString field;
    bool quoted = false;
    // Takes off one outer pair of quotes. It needs a quote at both ends, so a blank outside the
    // quotes keeps them in the field.
    const auto finish = [&] {
        if (field.size() >= 2 && field.front() == u'"' && field.back() == u'"')
            FFields.append(field.mid(1, field.size() - 2));
        else
            FFields.append(field);
        field.clear();
    };
    for (const QChar c : line) {
        // Quotes switch the state but stay in the field until finish() looks at it. A doubled
        // quote switches twice and so leaves the state as it was: a,"b,c" gives the two fields a
        // and b,c.
        if (c == u'"')
            quoted = !quoted;
        if (c == separator && !quoted)
            finish();
        else
            field.append(c);
    }
    // The last field has no separator after it. For the same reason an empty line gives one empty
    // field.
    finish();
}

// Counts from 1. A number outside the line gives an empty string, so parsers can ask for columns
// that a short line lacks.
QString TCsvFields::operator()(int n) const { return n >= 1 && n <= FFields.size() ? FFields.at(n - 1) : QString(); }

// Joins with commas whatever the line's own separator was, and without the outer quotes that were
// removed.
QString TCsvFields::Joined(int n) const { return QStringList(FFields.mid(0, n)).join(QLatin1Char(',')); }

// ---- header tests ---------------------------------------------------------------------------

namespace {

// The first character CleanCsvLine(text) starts with, found without cleaning the whole line:
// control and non-ASCII characters go, leading blanks are trimmed, and one leading quote is
// dropped. Null when the cleaned text is empty. False when only the whole cleaning can tell:
// after a dropped quote, a blank or quote may still vanish next to a comma.
template <typename TText>
bool FirstCleanChar(const TText &text, QChar &first)
{
    bool started = false;
    for (const auto ch : text) {
        const QChar c(ch);
        const char16_t u = c.unicode();
        if (!((u >= 32 && u <= 126) || u == u'\t'))
            continue;
        const bool blank = u == u' ' || u == u'\t';
        const bool quote = u == u'"' || u == u'\'';
        if (!started) {
            if (blank)
                continue;
            started = true;
            if (quote)
                continue;
        } else if (blank || quote) {
            return false;
        }
        first = c;
        return true;
    }
    first = QChar();
    return true;
}

} // namespace

bool HeaderStarts(const QString &line, QLatin1StringView prefix)
{
    // The raw text is compared first because it is cheap; the cleaning at the end runs only for
    // lines that the quick tests leave open.
    if (StartsText(line, prefix))
        return true;
    // Most lines are body lines: their first character already tells them apart.
    QChar first, prefixFirst;
    if (FirstCleanChar(QStringView(line), first) && FirstCleanChar(prefix, prefixFirst)) {
        // A prefix that is empty once cleaned is the start of any line.
        if (prefixFirst.isNull())
            return true;
        if (first.isNull() || first.toLower() != prefixFirst.toLower())
            return false;
    }
    return CleanCsvLine(line).startsWith(CleanCsvLine(prefix), Qt::CaseInsensitive);
}

bool HeaderContains(const QString &line, QLatin1StringView part)
{
    // The part may stand anywhere in the line, so the first-character shortcut of HeaderStarts
    // cannot be used here.
    return ContainsText(line, part) || CleanCsvLine(line).contains(CleanCsvLine(part), Qt::CaseInsensitive);
}

bool HeaderEquals(const QString &line, QLatin1StringView text)
{
    return SameText(line, text) || CleanCsvLine(line).compare(CleanCsvLine(text), Qt::CaseInsensitive) == 0;
}

QString TypeText(const QString &field)
{
    QString s = field.trimmed();
    // Removes any number of quotes at each end, double ones before single ones. The last trim
    // takes the blanks that stood inside them.
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        while (s.startsWith(quote))
            s.remove(0, 1);
        while (s.endsWith(quote))
            s.chop(1);
    }
    return s.trimmed();
}

// ---- values ---------------------------------------------------------------------------------

long double PlainNumber(const QString &text)
{
    long double value = 0;
    return ReadPlain(text, &value) ? value : 0;
}

bool IsPlainNumber(const QString &text)
{
    long double value = 0;
    return ReadPlain(text, &value);
}

bool ReadPlainNumber(const QString &text, long double *value)
{
    // Reads into a local first, so the caller's value stays untouched when the text is no number.
    long double read = 0;
    if (!ReadPlain(text, &read))
        return false;
    *value = read;
    return true;
}

long double LocaleAmount(const QString &text)
{
    // The last comma or dot is taken as the decimal mark and the earlier ones are dropped: "R
    // 1.234,56" gives 1234.56, and "1,234" gives 1.234. With neither present the index stays -1
    // and no dot is written.
    int separatorAt = -1;
    for (int i = text.size() - 1; i >= 0; --i)
        if (text.at(i) == u',' || text.at(i) == u'.') {
            separatorAt = i;
            break;
        }
    std::string kept;
    kept.reserve(static_cast<size_t>(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == separatorAt)
            kept.push_back('.');
        else if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
            kept.push_back(static_cast<char>(c.unicode()));
    }
    long double value = 0;
    return ReadDecimal(kept, &value) ? value : 0;
}

long double SignedAmount(const QString &text)
{
    QString s = text.trimmed();
    // The search starts at 1 so that a leading sign stays where it is. A sign further on drops
    // what stands before it: "ZAR-25.00" becomes "-25.00". A plus is looked for only when there is
    // no such minus.
    int signAt = s.indexOf(QLatin1Char('-'), 1);
    if (signAt < 0)
        signAt = s.indexOf(QLatin1Char('+'), 1);
    if (signAt > 0)
        s.remove(0, signAt);
    return PlainNumber(s);
}

// A text of zeros only becomes empty, not "0".
QString TrimLeadingZeros(const QString &text)
{
    const QString s = text.trimmed();
    int i = 0;
    while (i < s.size() && s.at(i) == u'0')
        ++i;
    return s.mid(i);
}

QString CollapseBlanks(const QString &text)
{
    const QString s = text.trimmed();
    // Most descriptions have no run of blanks: they are kept as they are, without a copy.
    if (!s.contains(QLatin1String("  ")))
        return s;
    QString out;
    out.reserve(s.size());
    // A blank is kept only when the last character kept is not one, so a run shrinks to its first
    // blank. Tabs are left alone.
    for (const QChar c : s)
        if (c != u' ' || out.isEmpty() || out.back() != u' ')
            out.append(c);
    return out;
}

QString Unquoted(const QString &text)
{
    const QString s = text.trimmed();
    // Removes a single pair, and blanks inside the quotes stay, unlike in TypeText.
    if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"')
        return s.mid(1, s.size() - 2);
    return s;
}

// ---- dates ----------------------------------------------------------------------------------

QDateTime UnreadableDate() { return DateAt(1990, 1, 1); }

QDateTime DateAt(int year, int month, int day)
{
    // QDate checks the month length and leap years, so 30 February also ends as 1 January 1990.
    const QDate date(year, month, day);
    if (!date.isValid())
        return QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// Reads only the compact layout; "2024-03-15" is unreadable here.
QDateTime DateYmd8Exact(const QString &text) { return ByPositions(text.trimmed(), 0, 4, 6); }

QDateTime DateYmd8(const QString &text)
{
    QString s = text.trimmed();
    // Drops one zero in front of a full date: "020240315" becomes "20240315".
    if (s.size() > 8 && s.startsWith(QLatin1Char('0')))
        s = s.mid(1, 8);
    return Ymd8Parts(s);
}

QDateTime DateYmd8z(const QString &text)
{
    QString s = text.trimmed();
    // Restores leading zeros that were lost, so that the positions below hold.
    if (s.size() < 8)
        s = QString(8 - s.size(), QLatin1Char('0')) + s;
    if (s.size() > 8 && s.startsWith(QLatin1Char('0')))
        s = s.mid(1, 8);
    // In the case without a year these positions hold day and month the other way round: 00001503
    // gives month 15 and day 3, and the swapped arguments make it 15 March of the current year.
    const int year = Digits(s.mid(0, 4)), month = Digits(s.mid(4, 2)), day = Digits(s.mid(6, 2));
    // "1503": a day and month without a year, padded to 00001503.
    if (year == 0 && month > 0 && day > 0)
        return PartsDate(Today().year(), day, month);
    return Ymd8Parts(s);
}

QDateTime DateDmy10(const QString &text)
{
    const QString s = text.trimmed();
    // The characters at positions 2 and 5 are not looked at, so "15/03/2024" and "15-03-2024" read
    // alike.
    return PartsDate(Digits(s.mid(6, 4)), Digits(s.mid(3, 2)), Digits(s.mid(0, 2)));
}

QDateTime DateYmd6(const QString &text)
{
    const QString s = text.trimmed();
    const int year = Digits(s.mid(0, 2));
    // The failure mark must not be added to 2000: -1 would become 1999 and pass as a year.
    return PartsDate(year < 0 ? -1 : 2000 + year, Digits(s.mid(2, 2)), Digits(s.mid(4, 2)));
}

QDateTime DateYmdSeparated(const QString &text) { return ByPositions(text.trimmed(), 0, 5, 8); }

QDateTime DateDayMonthNameYear(const QString &text, bool monthNumbers)
{
    const QString s = text.trimmed();
    // A dash wins over a slash and a slash over a blank, so blanks around the parts do no harm;
    // each part is trimmed.
    QChar separator = QLatin1Char(' ');
    if (s.contains(QLatin1Char('-')))
        separator = QLatin1Char('-');
    else if (s.contains(QLatin1Char('/')))
        separator = QLatin1Char('/');

    const int first = s.indexOf(separator);
    const QString dayText = first < 0 ? QString() : s.left(first).trimmed();
    const QString rest = s.mid(first + 1);
    const int second = rest.indexOf(separator);
    const QString monthText = (second < 0 ? rest : rest.left(second)).trimmed();
    const QString yearText = second < 0 ? QString() : rest.mid(second + 1).trimmed();

    // Missing parts have defaults: "Mar" alone becomes 1 March 1990, and "15-Mar" becomes 15 March
    // 1990. A day that is present but not a number makes the date unreadable.
    const int day = dayText.isEmpty() ? 1 : Digits(dayText);
    int year = yearText.isEmpty() ? 1990 : Digits(yearText);
    // Two-digit years belong to this century: 24 becomes 2024. A failed year stays at -1 for
    // PartsDate to refuse.
    if (year >= 0 && year < 100)
        year += 2000;
    int month = MonthOfName(monthText, true);
    if (month == 0) {
        const int number = monthNumbers ? Digits(monthText) : -1;
        // A month that is neither a name nor an allowed number from 1 to 12 falls back to January
        // and does not spoil the date.
        month = number >= 1 && number <= 12 ? number : 1;
    }
    return PartsDate(year, month, day);
}

QDateTime TFnbStatementDates::Read(const QString &text)
{
    // The places are fixed, so the text is not trimmed as a whole: the day fills the first two
    // characters and the month starts at the fourth, as in "05 Mar" or " 5 Mar".
    const int day = Digits(text.left(2).trimmed());
    const QString rest = text.mid(3);
    const int blank = rest.indexOf(QLatin1Char(' '));
    const QString monthText = blank < 0 ? rest : rest.left(blank);
    const QString yearText = blank < 0 ? QString() : rest.mid(blank + 1).trimmed();

    int month = MonthOfName(monthText, false);
    if (month == 0)
        month = 1;
    // January after March or later means a new year: with FYear 2023, December followed by January
    // gives 2024. January after February is taken as lines slightly out of order and leaves the
    // year alone.
    if (month == 1 && FPreviousMonth >= 3)
        ++FYear;
    FPreviousMonth = month;
    // A year in the text wins for this date only; FYear is not set from it.
    const int year = yearText.isEmpty() ? FYear : Digits(yearText);
    return PartsDate(year, month, day);
}

} // namespace tillora
