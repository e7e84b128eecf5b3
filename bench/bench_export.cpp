// Exporting 100,000 allocated lines of personal books with each file writer, the marking of
// the exported lines included: prints the milliseconds per run. Between runs the lines are
// ticked for export again (not timed). Pastel books are stood in for by a connector that
// answers every date with period 1.
#include "core/broker.h"
#include "core/globals.h"
#include "export/exportflow.h"
#include "store/fsql3database.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

// The seed counts i from 0 to kLines - 1 and puts 100 lines on each day, so the books cover 1,000
// days, from 2020-01-01 to 2022-09-26.
constexpr int kLines = 100000;

class TYearConnector : public TdmSQL3 {
public:
    int GetPeriodOfDate(TPeriodInfo &info, const QDate &) override { return info.Period = 1; }
};

// Members are destroyed in reverse order, so the connector goes before the database handle, and
// both go before the two temporary folders are deleted.
struct TBooks {
    QTemporaryDir Dir;
    QTemporaryDir Out;
    QSqlDatabase Db;
    std::unique_ptr<TYearConnector> Connector;
    TBooks()
    {
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-export"));
        Db.setDatabaseName(Dir.filePath(QStringLiteral("obbnkdnl.dat")));
        if (!Db.open())
            throw std::runtime_error("cannot open the books");
        Connector = std::make_unique<TYearConnector>();
        Connector->ModuleType = mtnone;
        Connector->DataModuleCreate();
        Connector->SetConnection(Db);
        Connector->OpenDatabase();
        Db.transaction();
        QSqlQuery q(Db);
        if (!q.exec(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                    "INSERT INTO DnlBanks "
                    "(WRecordNo,STransID,WTransTypeID,SAccountCode,DTransDate,DPostedDate,FAmount,SMemo,"
                    "SReference,SDescription,WLineID,WBatchID,WAmtSgn,BDeposits,SACC,SAllocate,STaxAccount,FTaxAmount,"
                    "FOriginAmt,"
                    "FUnlinkedAmt,WDaylineID,BClosed,WLineTypeID,BCanExport) "
                    "SELECT i+1, printf('ID%08d',i), i, '62512345678', date('2020-01-01', '+' || (i/100) || ' days'), "
                    "date('2020-01-01', '+' || (i/100) || ' days'), 12.5, 'POS PURCHASE SHOP ' || (i%500), 'W' || i, "
                    "'POS PURCHASE SHOP ' || (i%500), i, 100, CASE WHEN i%3=0 THEN 1 ELSE -1 END, "
                    "CASE WHEN i%3=0 THEN 1 ELSE 0 END, 'G', '4000', '1', 1.63, CASE WHEN i%3=0 THEN 12.5 ELSE -12.5 "
                    "END, "
                    "-12.5, 1 + i%100, 0, 0, 1 FROM n")
                    .arg(kLines - 1)))
            throw std::runtime_error(q.lastError().text().toStdString());
        Db.commit();
        Connector->BankAccount = QStringLiteral("62512345678");
        // The condition and the value for its question mark travel together. Every seeded line has
        // this account code, so the filter leaves none of them out.
        Connector->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("62512345678")}};
        Connector->RefreshTransactions(QStringLiteral("DPostedDate"), 0, true);
        GlobalVars.CurrentBank.StatementAccount = QStringLiteral("62512345678");
        GlobalVars.CurrentBank.Account.Code = QStringLiteral("1000");
    }
    // Puts back what an export changes: the tick and exported marks of all lines, and the files in
    // the output folder. Without it a second run would start from lines already marked and a
    // folder holding the earlier file.
    void TickAgain()
    {
        QSqlQuery q(Db);
        if (!q.exec(QStringLiteral("UPDATE DnlBanks SET BCanExport=1, BExported=0, BUSEFORBATCH=0")))
            throw std::runtime_error(q.lastError().text().toStdString());
        QDir out(Out.path());
        for (const QString &file : out.entryList(QDir::Files))
            out.remove(file);
    }
};

TBooks &Books()
{
    // Built on the first call and shared by all six export types. BM_Export calls this before its
    // loop, so the seeding is not timed.
    static TBooks books;
    return books;
}

void BM_Export(benchmark::State &state)
{
    TBooks &books = Books();
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        books.TickAgain();
        state.ResumeTiming();
        TExportFlow flow(*books.Connector);
        flow.TypeKey = int(state.range(0));
        flow.Folder = books.Out.path();
        flow.FileName = QStringLiteral("bench");
        // Answers yes at once, so the run never waits for a user here.
        flow.OnLongDescriptions = [] { return true; };
        const TExportResult result = flow.Run();
        if (result.Status != TExportResult::Done) {
            state.SkipWithError(result.Message.toUtf8().constData());
            break;
        }
        lines = result.Lines;
    }
    state.counters["lines"] = lines;
    // The library multiplies this by the iterations and divides by the time of all of them:
    // 100,000 lines in 3 runs taking 1.5 s together give 200,000 per second.
    state.counters["lines_per_s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Keys: 1 Pastel, 2 QuickBooks, 10 Sage One, 11 MS Excel, 14 Xero, 15 statement CSV.
BENCHMARK(BM_Export)
    ->ArgName("type")
    ->Arg(1)
    ->Arg(2)
    ->Arg(10)
    ->Arg(11)
    ->Arg(14)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    // Exists before the first benchmark opens the books and outlives the runs. Initialize then
    // takes the benchmark flags out of argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
