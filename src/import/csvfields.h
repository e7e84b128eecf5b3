// Field splitting, number reading and the date forms of the banks' CSV and text statements.
// Every function here is total: a value that does not read gives 0 or 1 January 1990, because
// a statement line is never rejected for one bad value.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace tillora {

// The fields of one line: split at every `separator`; a field in double quotes may hold the
// separator, and the enclosing quotes are removed.
class TCsvFields {
public:
    TCsvFields() = default;
    explicit TCsvFields(const QString &line, QChar separator = QLatin1Char(','));
    explicit TCsvFields(QStringList fields) : FFields(std::move(fields)) {}
    int Count() const { return static_cast<int>(FFields.size()); }
    // Field `n` counting from 1; empty text for a field the line does not have.
    QString operator()(int n) const;
    // Fields 1 to `n` joined with commas (fewer when the line has fewer).
    QString Joined(int n) const;

private:
    QStringList FFields;
};

// Case-insensitive tests of the header lines.
inline bool StartsText(const QString &text, QLatin1StringView prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}
inline bool ContainsText(const QString &text, QLatin1StringView part)
{
    return text.contains(part, Qt::CaseInsensitive);
}
inline bool SameText(const QString &text, QLatin1StringView other)
{
    return text.compare(other, Qt::CaseInsensitive) == 0;
}

// Header line tests. Detection compares a line after CleanCsvLine (no blanks around commas, no
// quotes next to them); a reader must accept every line detection accepted, so these try the
// raw line first and then the cleaned line against the cleaned text.
bool HeaderStarts(const QString &line, QLatin1StringView prefix);
bool HeaderContains(const QString &line, QLatin1StringView part);
bool HeaderEquals(const QString &line, QLatin1StringView text);

// The type column of a typed line as detection reads it: trimmed, without its double and then
// single quotes.
QString TypeText(const QString &field);

// Trimmed text read as a decimal number with a full stop, also with its digits grouped in
// threes by commas or blanks ("1,234.50"); 0 when it is not one.
long double PlainNumber(const QString &text);
// True when the trimmed text reads as a decimal number.
bool IsPlainNumber(const QString &text);
// PlainNumber and IsPlainNumber in one: false (and `value` untouched) when it is not one.
bool ReadPlainNumber(const QString &text, long double *value);
// Keeps signs, digits and the last comma or full stop, which is taken as the decimal separator:
// "1 234,56" and "1,234.56" both give 1234.56; 0 when the kept text is not a number.
long double LocaleAmount(const QString &text);
// A minus (else a plus) after the first character drops what stands before it ("R-12.50").
long double SignedAmount(const QString &text);
// Trimmed, without leading "0" characters.
QString TrimLeadingZeros(const QString &text);
// Trimmed, every run of blanks made one blank.
QString CollapseBlanks(const QString &text);
// Trimmed, and without enclosing double quotes.
QString Unquoted(const QString &text);

// 1 January 1990: what a date that does not read becomes.
QDateTime UnreadableDate();
QDateTime DateAt(int year, int month, int day);

// "20210315" by position, nothing else.
QDateTime DateYmd8Exact(const QString &text);
// "20210315" (characters 1-4 year, 5-6 month, 7-8 day), else "2021-03-15" by position; a text
// longer than 8 characters that starts with "0" is first cut to its characters 2 to 9.
QDateTime DateYmd8(const QString &text);
// As DateYmd8, but a short text is padded with leading zeros first, and a year 0 with month and
// day set means this year with day and month exchanged.
QDateTime DateYmd8z(const QString &text);
// "15/03/2021" by position.
QDateTime DateDmy10(const QString &text);
// "210315": two-digit year of this century, month, day.
QDateTime DateYmd6(const QString &text);
// "2021-03-15" or "2021/03/15" by position (characters 1-4, 6-7, 9-10).
QDateTime DateYmdSeparated(const QString &text);
// "15-Mar-2021", "15/Mar/21", "15 Mar 2021": day, English month name (or, with
// `monthNumbers`, a month number) and year, which gets 2000 added below 100. The month is the
// first short name that starts with the month text; a full name ("March") is also understood.
QDateTime DateDayMonthNameYear(const QString &text, bool monthNumbers);

// The year-less dates of FNB's numbered statements ("15 Mar", "15 Mar 2021", "03 January").
// A January after a month from March to December moves the statement year on by one.
class TFnbStatementDates {
public:
    explicit TFnbStatementDates(int year) : FYear(year) {}
    QDateTime Read(const QString &text);
    int Year() const { return FYear; }
    void SetYear(int year) { FYear = year; }

private:
    int FYear;
    int FPreviousMonth = 0;
};

} // namespace tillora
