// The small text, date and amount helpers every statement reader shares: the transaction id and
// line key that tell a new statement line from one already in the books, the forgiving date
// parser, the line cleaning that makes bank CSV exports comparable, and amount parsing.
// The ids are stored in the books for good, so these must give the same result for ever.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>

namespace tillora {

// Ids and keys multiply amounts in the x87 80-bit format: 0.30 * 10 must stay below 3, which a
// 64-bit double product would round up. A build without that format would change stored ids.
static_assert(std::numeric_limits<long double>::digits == 64,
              "statement ids need the 80-bit extended long double of x86");

// CRC-32 (IEEE 802.3) of the text's bytes in Windows-1252; see StringToWindows1252.
uint32_t StringCrc32(const QString &text);

// The 32-character id of a statement line: day (2 hex digits), year (4), month (2), CRC of the
// description followed by the sequence (9), CRC of the amount in tenths truncated toward zero
// (10), sequence (5). `sequence` is the line's running number within its date in file order,
// starting at 1, so identical lines of one day get different ids.
QString MakeTransId(const QString &description, int32_t sequence, double amount, const QDate &date);

// The line key of a statement record, read as a signed 32-bit number. A record calls it with
// its own fields: MakeLineKey(rec.TransDate.date(), rec.Description, rec.AccountNo, rec.Amount).
// Only the whole day of the transaction date takes part; `accountNo` is trimmed here.
int32_t MakeLineKey(const QDate &transDate, const QString &description, const QString &accountNo, long double amount);

// Reads the many date forms of bank statements ("15 Mar 2021", "Mar 15 2021", "2021/03/15",
// "15/03/21", "20210315"). A date with a month name and no year takes `defaultYear`; two-digit
// years get the current century; `swap` exchanges day and month (not for the 8-digit form).
// What cannot be read is 1 January 1990. The result is midnight, UTC: statement dates have no
// zone, and UTC has no daylight-saving gap that could lose a midnight.
QDateTime ParseStatementDate(const QString &text, int defaultYear, bool swap);

// Keeps printable ASCII and TAB, removes blanks around commas, drops one pair of enclosing
// quotes and the quotes that sit next to a comma.
QString CleanCsvLine(const QString &text);

// Trims the text, then turns every blank + `separator` and then every `separator` + blank into
// a comma, repeating until none is left.
QString SqueezeSeparators(const QString &text, QChar separator);

// The number formed by the signs, full stops and digits of the text; 0 when they do not form
// one. Thousands separators, currency signs and a decimal comma vanish.
long double DigitsToAmount(const QString &text);

// Semicolons and TABs become commas, then CleanCsvLine.
QString NormaliseLine(const QString &text);

// Removes the control characters and blanks (codes up to 32) at both ends, and nothing else:
// a no-break space in a bank's text is data.
QString TrimControl(const QString &text);

} // namespace tillora
