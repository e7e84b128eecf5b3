// Statement continuity: each statement the books keep (its period, opening and closing balance)
// held against the one before it and the lines stored between them, so that a statement never
// imported, or one whose balances disagree with the books, is named when it happens rather than
// found when the bank's balance and the books' part months later.
#pragma once

#include "core/records.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace tillora {

class TfdmdbBase;

// One statement as the books keep it (a row of the balance table).
struct TStoredStatement {
    int32_t Batch = 0;
    QDate From;
    QDate To;
    TCents Opening = 0;
    TCents Closing = 0;
    int Lines = 0;   // bank lines stored with its batch (split lines count once)
    QString Warning; // what the import said of it, when it said something
};

// Where two statements in a row do not meet.
struct TContinuityBreak {
    enum TKind { Balance, Gap };
    TKind Kind = Balance;
    QDate After;  // the last day the books know before the break
    QDate Before; // the first day of the statement after it
    TCents BooksBalance = 0;
    TCents StatementOpening = 0;
    QString Text;
};

struct TAccountContinuity {
    QString Account;
    std::vector<TStoredStatement> Statements; // by period
    std::vector<TContinuityBreak> Breaks;     // in date order
};

// The daily movement of a bank account's stored lines (every row, so a split counts with all
// its lines), to work the books' balance at any day out of a statement's.
class TDailyMovements {
public:
    void Add(const QDate &day, TCents amount) { FByDay[day.toJulianDay()] += amount; }
    // The lines of the days after `from` up to and including `to`; negative when `to` is before.
    TCents Between(const QDate &from, const QDate &to) const;

private:
    std::map<qint64, TCents> FByDay;
};

// The balance the books hold at the end of `day`, worked from statement `s` and the lines
// between: its closing less the lines after the day, or its opening less the lines from the
// day after `day` to its start.
TCents BooksBalanceAt(const TStoredStatement &s, const TDailyMovements &lines, const QDate &day);

// A run of days without a statement or a line that long (a weekend and a holiday are not) is a
// statement missing.
constexpr int MissingStatementDays = 5;

// Every statement of `account` (all accounts with statements when empty) with its breaks.
std::vector<TAccountContinuity> ReadContinuity(TfdmdbBase &connector, const QString &account = QString());

// What the books say of a statement about to be stored: its opening against the books'
// balance the day before it starts, its closing against a statement stored after it, and a run
// of days before it with no line. Plain sentences for the preview and the command line.
QStringList CheckNewStatement(TfdmdbBase &connector, const QString &account, const QDate &from, const QDate &to,
                              TCents opening, TCents closing);

// The setting under which the warnings of an import are kept with its batch: their count as
// its value, their text (as much as the setting holds) as its words.
QString ContinuityWarningSetting(int32_t batch);
void KeepContinuityWarnings(TfdmdbBase &connector, int32_t batch, const QStringList &warnings);

// "12 470.00" and "28/02/2021", as the warnings write them.
QString ContinuityAmount(TCents cents);
QString ContinuityDate(const QDate &date);

} // namespace tillora
