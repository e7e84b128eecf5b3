// Opening a bank account of 100,000 transaction lines in the grid: the view's keys and the
// first screen of rows (40), as the window shows them. Prints the milliseconds per opening.
#include "core/globals.h"
#include "store/fsql3database.h"
#include "workspace/bankgrid.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

constexpr int kLines = 100000;

// The constructor fills one account through the connector's own tables, and a failure throws
// before anything is timed. The connector is declared last, so it is destroyed before the database
// handle and the folder.
struct TBooks {
    QTemporaryDir Dir;
    QSqlDatabase Db;
    std::unique_ptr<TdmSQL3> Connector;
    TBooks()
    {
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-grid"));
        Db.setDatabaseName(Dir.filePath(QStringLiteral("obbnkdnl.dat")));
        if (!Db.open())
            throw std::runtime_error("cannot open the books");
        Connector = std::make_unique<TdmSQL3>();
        Connector->ModuleType = mtnone;
        Connector->DataModuleCreate();
        Connector->SetConnection(Db);
        Connector->OpenDatabase();
        Db.transaction();
        QSqlQuery q(Db);
        if (!q.exec(QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                        "INSERT INTO DnlBanks "
                        "(STransID,WTransTypeID,SAccountCode,DTransDate,DPostedDate,FAmount,SMemo,SReference,"
                        "SDescription,WLineID,WBatchID,WAmtSgn,BDeposits,SACC,FOriginAmt,FUnlinkedAmt,WDaylineID,"
                        "BClosed,WLineTypeID) "
                        "SELECT printf('ID%08d',i), i, '62512345678', date('2020-01-01', '+' || (i/100) || ' days'), "
                        "date('2020-01-01', '+' || (i/100) || ' days'), 12.5, 'POS PURCHASE SHOP ' || (i%500), 'W', "
                        "'LINE', i, 100, "
                        "-1, 0, 'G', -12.5, -12.5, 1 + i%100, 0, 0 FROM n")
                        .arg(kLines - 1)))
            throw std::runtime_error(q.lastError().text().toStdString());
        Db.commit();
        Connector->BankAccount = QStringLiteral("62512345678");
        Connector->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("62512345678")}};
    }
};

void BM_OpenAccountView(benchmark::State &state)
{
    // Built when the benchmark first runs, ahead of the timed loop, and kept for later calls.
    static TBooks books;
    int shown = 0;
    for (auto _ : state) {
        // A new model for each opening, so no rows held by an earlier model shorten the next run;
        // only the connector is shared.
        TBankGridModel model(*books.Connector, DefaultGridColumns(mtnone));
        model.Refresh();
        // Asks for the text of every column, as painting would. DoNotOptimize keeps the compiler
        // from dropping calls whose results go unused.
        for (int row = 0; row < 40; ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                benchmark::DoNotOptimize(model.DisplayText(row, column));
        shown = model.rowCount();
    }
    state.counters["rows_in_view"] = shown;
}

} // namespace

BENCHMARK(BM_OpenAccountView)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
