/*
 * Builds two bank statements that share a stretch of lines, imports them in two processes whose
 * order is forced, and checks the books afterwards. Each line is worked out from its index, apart
 * from the running balance, so both files carry identical text for the shared indexes. The line
 * counts noted when the files are written travel with them and become the numbers that the run
 * summaries and the bank table are compared with. The statements have to be written first, then
 * imported, and checked last.
 */
#include "support/concurrentimport.h"

#include "support/booksprobe.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tillora::test {

namespace {

constexpr int kLinesPerDay = 4;

// Line i of the account: its own description, so a line stored twice shows by its text.
QByteArray StatementLine(int i, long long &balance)
{
    const long long cents = i % 3 == 0 ? 100000 + i : -(500 + 7 * i);
    balance += cents;
    const QDate date = QDate(2024, 1, 1).addDays(i / kLinesPerDay);
    return date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ",TRANSFER REF " + QByteArray::number(1000 + i)
        + "," + QByteArray::number(double(cents) / 100.0, 'f', 2) + ","
        + QByteArray::number(double(balance) / 100.0, 'f', 2) + "\n";
}

QString WriteStatement(const QString &path, const QString &account, int from, int to)
{
    long long balance = 5000000;
    for (int i = 0; i < from; ++i)
        StatementLine(i, balance);
    QByteArray text = "Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"" + account.toLatin1()
        + "\"\nDate,Description,Amount,Balance\n";
    for (int i = from; i < to; ++i)
        text += StatementLine(i, balance);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size()) << path.toStdString();
    return path;
}

// "batch N" of a run's summary line; -1 when it named none.
int BatchOf(const TCliRun &run)
{
    static const QRegularExpression batch(QStringLiteral(", batch (\\d+)\\n"));
    const QRegularExpressionMatch m = batch.match(run.Out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

TOverlappingStatements WriteOverlappingStatements(const QString &folder)
{
    TOverlappingStatements s;
    // 0..241 and 158..399: the overlap opens on the third line of a day and ends on the second.
    const int firstEnd = 242, secondStart = 158, secondEnd = 400;
    s.First = WriteStatement(QDir(folder).filePath(QStringLiteral("first.csv")), s.Account, 0, firstEnd);
    s.Second = WriteStatement(QDir(folder).filePath(QStringLiteral("second.csv")), s.Account, secondStart, secondEnd);
    s.FirstLines = firstEnd;
    s.SecondLines = secondEnd - secondStart;
    // 84 lines, indexes 158 to 241. The two files of 242 lines each then hold 242 + 242 - 84 = 400
    // distinct lines.
    s.Shared = firstEnd - secondStart;
    s.Distinct = secondEnd;
    return s;
}

TTogether ImportTogether(const QStringList &books, const TOverlappingStatements &statements, const QString &dataDir,
                         const QStringList &extraEnv)
{
    const QStringList import = QStringList{QStringLiteral("import")} + books;
    TPausedCli first(import + QStringList{statements.First}, dataDir, extraEnv);
    TPausedCli second(import + QStringList{statements.Second}, dataDir, extraEnv);
    // Both have read their file and the books before either stores anything.
    EXPECT_TRUE(first.WaitUntilAt(QStringLiteral("import-save")));
    EXPECT_TRUE(second.WaitUntilAt(QStringLiteral("import-save")));
    first.Release(QStringLiteral("import-save"));
    // Waiting here makes sure the first is inside its save before the second is let into its own.
    // Without it the second could get the books first and report all its lines as new.
    EXPECT_TRUE(first.WaitUntilAt(QStringLiteral("import-locked")));
    // The second saves while the first holds the books; once it has them, it goes on.
    second.Release(QStringLiteral("import-locked"));
    second.Release(QStringLiteral("import-save"));
    first.Release(QStringLiteral("import-locked"));
    TTogether runs;
    runs.First = first.Finish();
    runs.Second = second.Finish();
    return runs;
}

void ExpectEachLineOnce(const QSqlDatabase &db, const TOverlappingStatements &s, const TTogether &runs,
                        const QString &table)
{
    EXPECT_EQ(runs.First.ExitCode, 0) << runs.First.Err.toStdString();
    EXPECT_EQ(runs.Second.ExitCode, 0) << runs.Second.Err.toStdString();
    const QString account = QStringLiteral("account ") + s.Account;
    EXPECT_TRUE(runs.First.Out.contains(QStringLiteral("%1, %2 new, 0 already stored").arg(account).arg(s.FirstLines)))
        << runs.First.Out.toStdString();
    EXPECT_TRUE(runs.Second.Out.contains(
        QStringLiteral("%1, %2 new, %3 already stored").arg(account).arg(s.SecondLines - s.Shared).arg(s.Shared)))
        << runs.Second.Out.toStdString();

    EXPECT_EQ(
        SqlValue(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SAccountCode=?").arg(table), {s.Account}).toInt(),
        s.Distinct);
    // Descriptions differ from line to line, so a group of two or more is a line stored twice. The
    // total above would miss it if another line had been lost.
    EXPECT_EQ(SqlRows(db,
                      QStringLiteral("SELECT SMemo, COUNT(*) FROM %1 WHERE SAccountCode=? GROUP BY SMemo "
                                     "HAVING COUNT(*) > 1")
                          .arg(table),
                      {s.Account}, TPadding::Trim)
                  .join(QStringLiteral("; "))
                  .toStdString(),
              "")
        << "lines stored twice";

    const int firstBatch = BatchOf(runs.First), secondBatch = BatchOf(runs.Second);
    EXPECT_NE(firstBatch, -1) << runs.First.Out.toStdString();
    EXPECT_NE(secondBatch, -1) << runs.Second.Out.toStdString();
    EXPECT_NE(firstBatch, secondBatch);
    // Rows come in batch order, so the text matches only if the first run got the lower number:
    // batches 1 and 2 would give "1|242; 2|158".
    EXPECT_EQ(SqlRows(db,
                      QStringLiteral("SELECT WBatchID, COUNT(*) FROM %1 WHERE SAccountCode=? GROUP BY WBatchID "
                                     "ORDER BY WBatchID")
                          .arg(table),
                      {s.Account})
                  .join(QStringLiteral("; "))
                  .toStdString(),
              QStringLiteral("%1|%2; %3|%4")
                  .arg(firstBatch)
                  .arg(s.FirstLines)
                  .arg(secondBatch)
                  .arg(s.SecondLines - s.Shared)
                  .toStdString());
}

} // namespace tillora::test
