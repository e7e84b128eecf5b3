/*
 * Fills the test books with bank lines, a year's budget and account descriptions through plain
 * INSERTs. Amounts arrive as signed cents. A bank line stores them as an unsigned amount, a sign
 * and a signed original, while a budget row stores them as fractions of the main unit.
 */
#include "reportbooks.h"

#include <cstdlib>

namespace tillora::test {

void TReportBooks::Add(const TReportLine &l)
{
    // Counted even when the caller gives a TransId, so WLineID stays unique within one object; an
    // id is made only for a line without one, such as T1.
    ++FCount;
    const QString id = l.TransId ? QString::fromLatin1(l.TransId) : QStringLiteral("T%1").arg(FCount);
    const TCents a = l.Amount;
    // Amounts are bound as decimal text, so the books hold exactly the cents given.
    const QString magnitude =
        QStringLiteral("%1.%2").arg(std::llabs(a) / 100).arg(std::llabs(a) % 100, 2, 10, QLatin1Char('0'));
    // -33 is bound as 0.33 with sign -1 and original -0.33; the minus is put on as text because
    // -33 / 100 is 0 and would lose it.
    Exec(QStringLiteral(
             "INSERT INTO DnlBanks (STransID,SAccountCode,DTransDate,DPostedDate,FAmount,WAmtSgn,FOriginAmt,SMemo,"
             "SDescription,SAllocate,SAccountDesc,SACC,WLineID,WBatchID,WDaylineID,BDeposits,WSplited,BSubTransact,"
             "WLineTypeID) VALUES (?,?,?,?,CAST(? AS NUMERIC),?,CAST(? AS NUMERIC),?,?,?,?,'G',?,1,?,?,?,?,0)"),
         {id, QString::fromLatin1(l.BankAccount), QString::fromLatin1(l.Date), QString::fromLatin1(l.Date), magnitude,
          a < 0 ? -1 : 1, (a < 0 ? QStringLiteral("-") : QString()) + magnitude, QString::fromLatin1(l.Memo),
          QString::fromLatin1(l.Ledger), QString::fromLatin1(l.Allocate), QString::fromLatin1(l.AccountDesc), FCount,
          FCount, a > 0 ? 1 : 0, l.Splited, l.SubTransact});
}

void TReportBooks::AddBudget(const QString &account, int year, const TCents (&months)[12])
{
    QString columns, marks;
    QVariantList values{account, year};
    for (int m = 0; m < 12; ++m) {
        columns += QStringLiteral(",FBudget%1").arg(m + 1);
        marks += QStringLiteral(",?");
        values << double(months[m]) / 100.0;
    }
    Exec(QStringLiteral("INSERT INTO BudgetBal (SAccountCode,WYear") + columns + QStringLiteral(") VALUES (?,?") + marks
             + QLatin1Char(')'),
         values);
}

void TReportBooks::AddAccount(const QString &code, const QString &description)
{
    Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription) VALUES (?,?)"), {code, description});
}

} // namespace tillora::test
