#include "import/strhelpers.h"

#include "core/globals.h"
#include "import/textdecode.h"

#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tillora {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

// `digits` upper-case hexadecimal digits of `value`, appended to `out` (more when it needs more).
void AppendHex(QString &out, uint32_t value, int digits)
{
    char buf[16];
    int n = 0;
    do {
        buf[n++] = "0123456789ABCDEF"[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < digits; ++i)
        out += QLatin1Char('0');
    while (n > 0)
        out += QLatin1Char(buf[--n]);
}

// The CRC register after the Windows-1252 bytes of `text`.
uint32_t CrcUpdate(uint32_t crc, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        const auto byte = static_cast<unsigned char>(u < 0x80 ? u : StringToWindows1252(QString(ch)).at(0));
        crc = CrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

uint32_t CrcUpdate(uint32_t crc, const char *begin, const char *end)
{
    for (; begin != end; ++begin)
        crc = CrcTable[(crc ^ static_cast<unsigned char>(*begin)) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// The integer part of an extended product as decimal text. Amounts beyond 64 bits do not occur
// on a statement; they and a NaN still give a stable text rather than undefined behaviour.
// The same into `buf` (64 characters), returning its end.
char *TruncatedChars(long double product, char *buf)
{
    if (std::isnan(product)) {
        *buf = '0';
        return buf + 1;
    }
    const long double whole = std::trunc(product);
    if (whole >= -9.2e18L && whole <= 9.2e18L)
        return std::to_chars(buf, buf + 64, static_cast<qint64>(whole)).ptr;
    const int n = std::snprintf(buf, 64, "%.0Lf", whole);
    return buf + std::clamp(n, 0, 63);
}

QString TruncatedText(long double product)
{
    char buf[64];
    const char *end = TruncatedChars(product, buf);
    return QString::fromLatin1(buf, end - buf);
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

QString LeadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && IsAsciiDigit(text.at(n)))
        ++n;
    return text.left(n);
}

QString SkipNonDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && !IsAsciiDigit(text.at(n)))
        ++n;
    return text.mid(n);
}

QDateTime Midnight(const QDate &date) { return QDateTime(date, QTime(0, 0), Qt::UTC); }

QDateTime FallbackDate() { return Midnight(QDate(1990, 1, 1)); }

constexpr std::array<const char *, 12> ShortMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char *, 12> LongMonths = {"january",   "february", "march",    "april",
                                                     "may",       "june",     "july",     "august",
                                                     "september", "october",  "november", "december"};

// Day, month and year as read, before the shared checks.
struct TDateParts {
    QString Day;
    QString Month;
    QString Year;
};

bool SplitMonthName(const QString &s, int defaultYear, TDateParts *parts)
{
    // Most statements write dates in digits: without a letter there is no month name to look
    // for, and the 24 searches below are most of the time a date takes.
    if (std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
        return false;
    for (int m = 0; m < 12; ++m) {
        qsizetype nameLength = 3;
        qsizetype pos = s.indexOf(QLatin1String(ShortMonths[m]));
        if (pos < 0) {
            nameLength = qstrlen(LongMonths[m]);
            pos = s.indexOf(QLatin1String(LongMonths[m]));
        }
        if (pos < 0)
            continue;
        const QString first = LeadingDigits(s.left(pos));
        const QString after = SkipNonDigits(TrimControl(s.mid(pos + nameLength)));
        const QString third = LeadingDigits(after);
        parts->Month = QString::number(m + 1);
        if (pos == 0) {
            parts->Day = third;
            // "Mar 15 2021" and "Mar 15, 10:30": only a number that looks like a year is one.
            const QString next = LeadingDigits(SkipNonDigits(after.mid(third.size())));
            parts->Year = next.toInt() > 1000 ? next : QString::number(defaultYear);
        } else {
            parts->Day = first;
            // Statements that print "15 Mar" leave the year to the statement period; the
            // caller passes it as the default year.
            parts->Year = third.isEmpty() ? QString::number(defaultYear) : third;
        }
        return true;
    }
    return false;
}

// Returns false for a shape no statement uses.
bool SplitNumeric(const QString &s, TDateParts *parts, bool *eightDigits)
{
    QString t = s;
    t.remove(QLatin1Char(' '));
    const QString lead = LeadingDigits(t);
    if (lead.size() == 8 && t.size() == 8) {
        *eightDigits = true;
        parts->Year = t.left(4);
        parts->Month = t.mid(4, 2);
        parts->Day = t.mid(6, 2);
        return true;
    }
    std::array<QString, 3> groups;
    int index = 0;
    for (const QChar c : t) {
        if (IsAsciiDigit(c)) {
            groups[index].append(c);
        } else if (!groups[index].isEmpty()) {
            if (++index == 3)
                break;
        }
    }
    if (lead.size() == 4) {
        parts->Year = groups[0];
        parts->Month = groups[1];
        parts->Day = groups[2];
        return true;
    }
    if (lead.size() == 1 || lead.size() == 2) {
        parts->Day = groups[0];
        parts->Month = groups[1];
        parts->Year = groups[2];
        return true;
    }
    return false;
}

} // namespace

QString TrimControl(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

uint32_t StringCrc32(const QString &text) { return ~CrcUpdate(0xFFFFFFFFu, text); }

QString MakeTransId(const QString &description, int32_t sequence, double amount, const QDate &date)
{
    const long double tenths = static_cast<long double>(amount) * 10.0L;
    // Built without temporaries: every statement line makes one.
    char number[16];
    const auto sequenceEnd = std::to_chars(number, number + sizeof number, sequence).ptr;
    const uint32_t descriptionCrc = ~CrcUpdate(CrcUpdate(0xFFFFFFFFu, description), number, sequenceEnd);
    QString id;
    id.reserve(32);
    AppendHex(id, static_cast<uint32_t>(date.day()), 2);
    AppendHex(id, static_cast<uint32_t>(date.year()), 4);
    AppendHex(id, static_cast<uint32_t>(date.month()), 2);
    AppendHex(id, descriptionCrc, 9);
    AppendHex(id, StringCrc32(TruncatedText(tenths)), 10);
    AppendHex(id, static_cast<uint32_t>(sequence), 5);
    return id;
}

int32_t MakeLineKey(const QDate &transDate, const QString &description, const QString &accountNo, long double amount)
{
    // The checksum of "serial|description|account|cents", taken piece by piece: every line of
    // an import makes one, and the text itself is never needed.
    const long double cents = amount * 100.0L;
    char buf[64];
    const char bar = '|';
    uint32_t crc = CrcUpdate(0xFFFFFFFFu, buf, std::to_chars(buf, buf + sizeof buf, DateToSerial(transDate)).ptr);
    crc = CrcUpdate(crc, &bar, &bar + 1);
    crc = CrcUpdate(crc, description);
    crc = CrcUpdate(crc, &bar, &bar + 1);
    QStringView account(accountNo);
    while (!account.isEmpty() && account.front().unicode() <= 32)
        account = account.mid(1);
    while (!account.isEmpty() && account.back().unicode() <= 32)
        account.chop(1);
    crc = CrcUpdate(crc, account);
    crc = CrcUpdate(crc, &bar, &bar + 1);
    crc = CrcUpdate(crc, buf, TruncatedChars(cents, buf));
    return static_cast<int32_t>(~crc);
}

namespace {

// The shapes nearly every statement writes: "YYYY-MM-DD" and "DD/MM/YYYY" (with '-', '/' or
// '.'), and "YYYYMMDD". They are read here as the general splitting below reads them (year,
// month and day in the same places, the same eight-digit case), without its strings.
bool PlainNumericDate(const QString &s, int *day, int *month, int *year, bool *eightDigits)
{
    const auto digits = [&s](qsizetype from, qsizetype count, int *value) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *value = v;
        return true;
    };
    const auto separator = [&s](qsizetype at) {
        const char16_t c = s.at(at).unicode();
        return c == u'-' || c == u'/' || c == u'.';
    };
    if (s.size() == 8) {
        *eightDigits = true;
        return digits(0, 4, year) && digits(4, 2, month) && digits(6, 2, day);
    }
    if (s.size() != 10)
        return false;
    *eightDigits = false;
    if (separator(4) && separator(7))
        return digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day);
    if (separator(2) && separator(5))
        return digits(0, 2, day) && digits(3, 2, month) && digits(6, 4, year);
    return false;
}

} // namespace

QDateTime ParseStatementDate(const QString &text, int defaultYear, bool swap)
{
    const QString trimmed = TrimControl(text);
    int day = 0;
    int month = 0;
    int year = 0;
    bool eightDigits = false;
    bool yearOk = true;
    if (!PlainNumericDate(trimmed, &day, &month, &year, &eightDigits)) {
        const QString s = trimmed.toLower();
        TDateParts parts;
        eightDigits = false;
        if (!SplitMonthName(s, defaultYear, &parts) && !SplitNumeric(s, &parts, &eightDigits))
            return FallbackDate();
        day = parts.Day.left(2).toInt();
        month = parts.Month.left(2).toInt();
        year = parts.Year.toInt(&yearOk);
    }
    if (!yearOk)
        year = 1990;
    else if (year < 100)
        year += Today().year() / 100 * 100;
    if (swap && !eightDigits)
        std::swap(day, month);
    // The year range of the program's date type; Qt would accept more.
    const QDate date(year, month, day);
    if (year < 1 || year > 9999 || !date.isValid())
        return FallbackDate();
    return Midnight(date);
}

QString SqueezeSeparators(const QString &text, QChar separator)
{
    QString s = TrimControl(text);
    if (separator == QLatin1Char(',')) {
        // Replacing " ," and then ", " until none is left removes every run of blanks before
        // and after a comma; done in one pass each, since replacing pair by pair takes as many
        // passes over the line as the longest run is long.
        QString before;
        before.reserve(s.size());
        for (const QChar c : s) {
            if (c == QLatin1Char(',')) {
                while (!before.isEmpty() && before.back() == QLatin1Char(' '))
                    before.chop(1);
            }
            before.append(c);
        }
        QString after;
        after.reserve(before.size());
        bool afterComma = false;
        for (const QChar c : before) {
            if (c == QLatin1Char(' ') && afterComma)
                continue;
            after.append(c);
            afterComma = c == QLatin1Char(',');
        }
        return after;
    }
    // With another separator a replaced pair becomes a comma, which forms no new pair, so one
    // pass each is all the loop would do.
    s.replace(QString(QLatin1Char(' ')) + separator, QStringLiteral(","));
    s.replace(QString(separator) + QLatin1Char(' '), QStringLiteral(","));
    return s;
}

QString CleanCsvLine(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        if ((c.unicode() >= 32 && c.unicode() <= 126) || c == u'\t')
            s.append(c);
    }
    s = SqueezeSeparators(s, QLatin1Char(','));
    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    if (!s.isEmpty() && isQuote(s.front())) {
        s.remove(0, 1);
        if (!s.isEmpty() && isQuote(s.back()))
            s.chop(1);
    }
    // Banks quote some fields and not others; the detection compares the bare text.
    s.replace(QStringLiteral(",\""), QStringLiteral(","));
    s.replace(QStringLiteral(",'"), QStringLiteral(","));
    s.replace(QStringLiteral("\","), QStringLiteral(","));
    s.replace(QStringLiteral("',"), QStringLiteral(","));
    return s;
}

long double DigitsToAmount(const QString &text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (IsAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.')
            kept.push_back(static_cast<char>(c.unicode()));
    }
    // from_chars ignores the process locale (Qt sets it from the user's) and refuses a plus.
    const char *begin = kept.data();
    const char *end = begin + kept.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && (*begin == '-' || *begin == '+'))
            return 0;
    }
    long double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return 0;
    return value;
}

QString NormaliseLine(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char(';'), QLatin1Char(','));
    s.replace(QLatin1Char('\t'), QLatin1Char(','));
    return CleanCsvLine(s);
}

} // namespace tillora
