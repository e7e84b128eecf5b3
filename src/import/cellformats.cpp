// Number formats of workbook cells: a number or a date shown as the cell's format code shows it.
#include "import/spreadsheetparts.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tillora {

namespace {

using sheetparts::GeneralNumber;
using sheetparts::KSerialEpoch;

// Splits a format code at ';' outside quotes, escapes and brackets.
QStringList FormatSections(const QString &code)
{
    // Quotes, brackets and backslashes stay in the sections, since the later scans of a section
    // need them. The list has at least one entry, even for an empty code, so callers take
    // constFirst() without a test.
    QStringList sections;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        // An escaped character is copied together with its backslash, so "\;" does not split and
        // an escaped quote does not open a quoted run.
        if (ch == u'\\' && !quoted && i + 1 < code.size()) {
            current += ch;
            current += code.at(++i);
            continue;
        }
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && ch == u'[')
            bracket = true;
        else if (!quoted && ch == u']')
            bracket = false;
        if (ch == u';' && !quoted && !bracket) {
            sections.append(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    sections.append(current);
    return sections;
}

// True for one unit letter, alone or repeated, such as "h" or "MM". "Red" and "hm" fail because
// their letters differ.
bool IsElapsedBracket(const QString &inner)
{
    static const QStringList elapsed = {QStringLiteral("h"), QStringLiteral("m"), QStringLiteral("s")};
    const QString lower = inner.toLower();
    return !lower.isEmpty() && elapsed.contains(QString(lower.at(0))) && lower.count(lower.at(0)) == lower.size();
}

// Looks for a date or time letter that is not literal text. Quoted runs, the character after a
// backslash, "_" or "*", and brackets other than elapsed ones are stepped over, so the "d" in
// "[Red]0.00" does not make it a date.
bool SectionIsDate(const QString &section)
{
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            // An unclosed quote runs to the end of the section and so ends the scan; an unclosed
            // bracket below does the same.
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            if (end > i && IsElapsedBracket(section.mid(i + 1, end - i - 1)))
                return true;
            i = end < 0 ? section.size() : end;
        } else {
            const char16_t c = ch.toLower().unicode();
            if (c == u'y' || c == u'd' || c == u'h' || c == u's' || c == u'm')
                return true;
        }
    }
    return false;
}

} // namespace

QString sheetparts::GeneralNumber(double value)
{
    // Catches negative zero too, which would otherwise show as "-0".
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide the binary noise of a double: 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 15);
}

namespace {

// Works in three passes: cut the section into tokens, decide which "m" means minutes, then print.
// The tokens must be complete before printing, because an AM/PM at the end changes how an hour
// before it is shown.
QString FormatDate(double serial, const QString &section)
{
    static const char *const monthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
    static const char *const dayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    enum TKind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, Elapsed };
    // Width is the length of the letter run, or the number of digits for a Fraction. Text is
    // filled for literals and, with the lower-case unit letter, for Elapsed.
    struct TToken {
        TKind Kind;
        int Width;
        QString Text;
    };
    std::vector<TToken> tokens;
    bool twelveHour = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        const char16_t lower = ch.toLower().unicode();
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            tokens.push_back({Literal, 0, section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1)});
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            tokens.push_back({Literal, 0, QString(section.at(++i))});
        } else if (ch == u'_' && i + 1 < section.size()) {
            // "_x" asks for a gap as wide as x; plain text can only give one blank, and x itself
            // is skipped.
            tokens.push_back({Literal, 0, QStringLiteral(" ")});
            ++i;
        } else if (ch == u'*') {
            // "*x" fills the cell with x. A string has no cell width to fill, so both characters
            // are dropped.
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            const QString inner = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            // Other brackets, such as colours, leave no token and so print nothing.
            if (IsElapsedBracket(inner))
                tokens.push_back({Elapsed, int(inner.size()), inner.left(1).toLower()});
            i = end < 0 ? section.size() : end;
        } else if (section.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            // This test has to stand before the one for date letters. Otherwise the "A" would
            // become a literal and the "M" characters would be taken for months. The loop's own
            // ++i adds the fifth character to the four skipped here.
            tokens.push_back({AmPm, 5, {}});
            twelveHour = true;
            i += 4;
        } else if (section.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            tokens.push_back({AmPm, 3, {}});
            twelveHour = true;
            i += 2;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') {
            // A run of one letter in either case is one token, so "yyyy" becomes a Year of width
            // 4. Stepping back to j - 1 lets the loop's ++i land on the first character after the
            // run.
            qsizetype j = i;
            while (j < section.size() && section.at(j).toLower() == ch.toLower())
                ++j;
            const int width = int(j - i);
            const TKind kind = lower == u'y' ? Year
                : lower == u'm'              ? Month
                : lower == u'd'              ? Day
                : lower == u'h'              ? Hour
                                             : Second;
            tokens.push_back({kind, width, {}});
            i = j - 1;
        } else if (ch == u'.' && !tokens.empty() && tokens.back().Kind == Second && i + 1 < section.size()
                   && section.at(i + 1) == u'0') {
            // Only a dot directly after seconds and before a zero starts a fraction; other dots,
            // as in "dd.mm.yyyy", stay literals. The token swallows the dot, which printing puts
            // back. The width stops at 3 because QTime holds milliseconds.
            qsizetype j = i + 1;
            while (j < section.size() && section.at(j) == u'0')
                ++j;
            tokens.push_back({Fraction, int(std::min<qsizetype>(j - i - 1, 3)), {}});
            i = j - 1;
        } else {
            tokens.push_back({Literal, 0, QString(ch)});
        }
    }
    // "m" is the minute right after an hour or right before a second.
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Three or more letters ask for a month name, so they cannot be minutes.
        if (tokens[i].Kind != Month || tokens[i].Width > 2)
            continue;
        // Steps over literals to the nearest real token, so the colon in "h:mm" does not hide the
        // hour. Literal as the result means there is none on that side. In "dd/mm/yyyy" the
        // neighbours are Day and Year, and the "mm" stays a month.
        auto neighbour = [&](int step) -> TKind {
            for (auto k = std::int64_t(i) + step; k >= 0 && k < std::int64_t(tokens.size()); k += step)
                if (tokens[size_t(k)].Kind != Literal)
                    return tokens[size_t(k)].Kind;
            return Literal;
        };
        const TKind before = neighbour(-1);
        if (before == Hour || (before == Elapsed) || neighbour(1) == Second)
            tokens[i].Kind = Minute;
    }

    bool fraction = false;
    for (const TToken &t : tokens)
        fraction |= t.Kind == Fraction;
    // Shown seconds round to the nearest whole second unless the format shows fractions.
    const double rounded = fraction ? serial : std::round(serial * 86400.0) / 86400.0;
    // Rounding comes before the split into parts so that a carry reaches the minute, hour and day
    // together. A serial of 0.49999999 is 43199.999136 seconds, which rounds to 43200, so 0.5 is
    // passed on and noon is shown.
    const QDateTime when = TSpreadsheet::SerialToDateTime(rounded);
    // A serial that gives no valid date is shown as the plain, unrounded number.
    if (!when.isValid())
        return GeneralNumber(serial);
    const QDate d = when.date();
    const QTime t = when.time();

    // The width is a minimum and does not cut: day 5 is "5" for "d" and "05" for "dd", while day
    // 12 is "12" for both.
    auto pad = [](qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QChar(u'0')); };
    QString result;
    for (const TToken &tok : tokens) {
        switch (tok.Kind) {
        case Literal:
            result += tok.Text;
            break;
        case Year:
            // One or two letters give two digits, so 2005 shows as "05"; three or more give the
            // full year.
            result += tok.Width <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
            break;
        case Month:
            // For March the widths 1 to 4 give "3", "03", "Mar" and "March"; five or more give the
            // initial "M".
            if (tok.Width <= 2)
                result += pad(d.month(), tok.Width);
            else if (tok.Width == 3)
                result += QString::fromLatin1(monthNames[d.month() - 1]).left(3);
            else if (tok.Width == 4)
                result += QString::fromLatin1(monthNames[d.month() - 1]);
            else
                result += QString::fromLatin1(monthNames[d.month() - 1]).left(1);
            break;
        case Day:
            if (tok.Width <= 2)
                result += pad(d.day(), tok.Width);
            else if (tok.Width == 3)
                result += QString::fromLatin1(dayNames[d.dayOfWeek() - 1]).left(3);
            else
                result += QString::fromLatin1(dayNames[d.dayOfWeek() - 1]);
            break;
        case Hour: {
            int h = t.hour();
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            result += pad(h, std::min(tok.Width, 2));
            break;
        }
        case Minute:
            result += pad(t.minute(), std::min(tok.Width, 2));
            break;
        case Second:
            result += pad(t.second(), std::min(tok.Width, 2));
            break;
        case Fraction:
            // The milliseconds are padded to three digits before the cut, so 45 ms is "045" and
            // two places show ".04". The digits are cut, not rounded.
            result += u'.' + pad(t.msec(), 3).left(tok.Width);
            break;
        case AmPm: {
            const bool pm = t.hour() >= 12;
            result += tok.Width == 5 ? (pm ? QStringLiteral("PM") : QStringLiteral("AM"))
                                     : (pm ? QStringLiteral("P") : QStringLiteral("A"));
            break;
        }
        case Elapsed: {
            // Elapsed units count the whole serial, not the time of day: 1.5 is 129600 seconds, so
            // "[h]" gives 36 and "[m]" gives 2160. The small addition keeps floor() from losing a
            // second when the product falls just below a whole number.
            const double seconds = std::floor(rounded * 86400.0 + 1e-6);
            const double unit = tok.Text == u"h" ? 3600 : tok.Text == u"m" ? 60 : 1;
            result += pad(qint64(std::floor(seconds / unit)), tok.Width);
            break;
        }
        }
    }
    return result;
}

// Reads the section once, character by character, to collect the layout, then formats the absolute
// value and puts prefix, sign, digits and suffix together.
QString FormatPlainNumber(double value, const QString &section, bool withSign)
{
    QString prefix;
    QString suffix;
    int intZeros = 0;
    int decZeros = 0;
    int decPlaces = 0;
    int scaleCommas = 0;
    bool grouping = false;
    bool percent = false;
    bool scientific = false;
    int expDigits = 0;
    // The state only moves forward. Text met in Before joins the prefix; text met later ends the
    // number by moving to After and joins the suffix.
    enum { Before, Integer, Decimals, Exponent, After } state = Before;
    // A comma's meaning is known only from what follows. An integer placeholder after it makes it
    // a grouping comma and clears the count; commas still pending at the end each divide by 1000.
    // "#,##0," does both: 1234567 becomes 1234.567 and shows as "1,235".
    int pendingCommas = 0;

    auto literal = [&](const QString &text) {
        if (state == Before)
            prefix += text;
        else
            suffix += text;
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        const bool placeholder = ch == u'0' || ch == u'#' || ch == u'?';
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            if (state != Before && state != After)
                state = After;
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            if (state != Before && state != After)
                state = After;
            literal(QString(section.at(++i)));
        } else if (ch == u'_' && i + 1 < section.size()) {
            ++i;
            if (state != Before && state != After)
                state = After;
            literal(QStringLiteral(" "));
        } else if (ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            i = end < 0 ? section.size() : end;
        } else if (ch == u'%') {
            // The sign keeps its place in the text, while the value is multiplied by 100 below:
            // 0.256 under "0.0%" gives "25.6%".
            percent = true;
            if (state != Before && state != After)
                state = After;
            literal(QStringLiteral("%"));
        } else if (placeholder && (state == Before || state == Integer)) {
            state = Integer;
            if (pendingCommas > 0)
                grouping = true;
            pendingCommas = 0;
            intZeros += ch == u'0';
        } else if (ch == u'.' && (state == Before || state == Integer)) {
            state = Decimals;
        } else if (placeholder && state == Decimals) {
            // Decimal places of any kind set the rounding, but only those written as "0" must be
            // shown; decZeros counts these for the trimming below.
            ++decPlaces;
            decZeros += ch == u'0';
        } else if (ch == u',' && (state == Integer || state == Decimals)) {
            ++pendingCommas;
        } else if ((ch == u'E' || ch == u'e') && (state == Integer || state == Decimals) && i + 1 < section.size()
                   && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            // An "E" counts as an exponent only with a sign right after it, and that sign is
            // skipped here. Without one it is plain text.
            scientific = true;
            state = Exponent;
            ++i;
        } else if (placeholder && state == Exponent) {
            ++expDigits;
        } else {
            if (state == Integer || state == Decimals || state == Exponent)
                state = After;
            literal(QString(ch));
        }
    }
    scaleCommas = pendingCommas;
    if (state == Before) // no digits shown at all, only text
        return prefix;

    // The sign is left out of all the arithmetic and decided at the end, when the shown digits are
    // known.
    double v = std::fabs(value);
    if (percent)
        v *= 100;
    for (int i = 0; i < scaleCommas; ++i)
        v /= 1000;

    QString digits;
    if (scientific) {
        // Qt writes at least two exponent digits, so the exponent is taken off and padded anew:
        // 12345 is "1.23E+04" under "0.00E+00" and "1.23E+4" under "0.00E+0".
        QString s = QString::number(v, 'E', decPlaces);
        const qsizetype e = s.indexOf(u'E');
        const int exponent = s.mid(e + 1).toInt();
        digits = s.left(e) + u'E' + (exponent < 0 ? u'-' : u'+')
            + QStringLiteral("%1").arg(std::abs(exponent), std::max(expDigits, 1), 10, QChar(u'0'));
    } else {
        digits = QString::number(v, 'f', decPlaces);
        qsizetype dot = digits.indexOf(u'.');
        QString intPart = dot < 0 ? digits : digits.left(dot);
        QString decPart = dot < 0 ? QString() : digits.mid(dot + 1);
        // Drops the zeros that only "#" or "?" places produced: 2.5 under "0.0##" is first "2.500"
        // and ends as "2.5".
        while (decPart.size() > decZeros && decPart.endsWith(u'0'))
            decPart.chop(1);
        // Without a "0" before the dot the lone zero goes, so 0.5 under "#.##" shows as ".5".
        if (intPart == u"0" && intZeros == 0)
            intPart.clear();
        while (intPart.size() < intZeros)
            intPart.prepend(u'0');
        // Grouping follows the zero padding so that padded zeros are grouped too: 42 under "0,000"
        // is "0042", then "0,042". Working from the right keeps the positions still to come valid
        // after each insert.
        if (grouping)
            for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
                intPart.insert(pos, u',');
        digits = intPart;
        if (!decPart.isEmpty())
            digits += u'.' + decPart;
        if (digits.isEmpty())
            digits = QStringLiteral("0");
    }
    // A value that rounds to zero shows no minus sign.
    const bool allZero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return !c.isDigit() || c == u'0'; });
    // The test is on the digits as shown, so -0.004 under "0.00" gives "0.00".
    const QString sign = withSign && value < 0 && !allZero ? QStringLiteral("-") : QString();
    return prefix + sign + digits + suffix;
}

} // namespace

// Only the first section decides; an empty code and "General" are not dates.
bool IsDateFormatCode(const QString &formatCode)
{
    if (formatCode.isEmpty())
        return false;
    const QString first = FormatSections(formatCode).constFirst();
    if (first.trimmed().compare(u"General", Qt::CaseInsensitive) == 0)
        return false;
    return SectionIsDate(first);
}

QString FormatSpreadsheetNumber(double value, const QString &formatCode)
{
    const QStringList sections = FormatSections(formatCode);
    QString section = sections.constFirst();
    bool withSign = true;
    // The second section brings its own mark for negatives, so no minus is added: -5 under
    // "0.00;(0.00)" shows as "(5.00)". Date formats keep their first section.
    if (value < 0 && sections.size() >= 2 && !SectionIsDate(sections.constFirst())) {
        section = sections.at(1);
        withSign = false;
    } else if (value == 0 && sections.size() >= 3) {
        // Zero has a section of its own only when there are three or more; with fewer it uses the
        // first.
        section = sections.at(2);
    }
    // An empty section means a plain number only when it is the whole code. As one of several it
    // prints nothing: -5 under "0;;" gives an empty text.
    if (section.trimmed() == u"@" || (sections.size() == 1 && section.trimmed().isEmpty()))
        return GeneralNumber(value); // a text format shows a number plainly
    if (section.contains(u"General", Qt::CaseInsensitive)) {
        // The number takes the place of the word and the quotes go, so 5 under General" kg" shows
        // as "5 kg".
        QString general = GeneralNumber(withSign ? value : std::fabs(value));
        return QString(section).replace(QStringLiteral("General"), general, Qt::CaseInsensitive).remove(u'"');
    }
    // Needs both characters, so "# ?/?" ends here while the date "d/m/yyyy" goes on.
    if (section.contains(u'/') && section.contains(u'?')) // fractions are not shown as such
        return GeneralNumber(value);
    if (SectionIsDate(section))
        return FormatDate(value, section);
    return FormatPlainNumber(value, section, withSign);
}

} // namespace tillora
