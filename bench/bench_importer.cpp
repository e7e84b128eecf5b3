// The whole import of a generated 100,000-line statement into personal books that already hold
// 200,000 lines of earlier statements, with 1,000 auto-allocation rules of which a line
// matches at most one: reading, recognising stored lines, matching rules, and the save (with its
// look, inside the save, for lines another run stored since the load).
// Prints lines per second for each stage and for the whole import; "Reimport" imports the
// same file a second time (every line already stored). "Continuity" checks the 300,000 stored
// lines and 25 statements of those books, and a new statement against them.
#include "core/globals.h"
#include "import/uimporter.h"
#include "store/fsql3database.h"
#include "workspace/continuity.h"

#include <QDate>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace tillora;

namespace {

// At 300 lines a day the new statement runs from 2023-01-01 to 2023-11-30, after the last stored
// line of 2022-10-29, so the two share no date.
constexpr int kLines = 100000;
constexpr int kStoredLines = 200000;
// Rule r names vendor r * 5, so 1,000 rules reach vendors 0 to 4995 in steps of five. The count is
// tied to the 5000 in Statement().
constexpr int kRules = 1000;
const QString kAccount = QStringLiteral("62512345678");

// The program's own statement layout: 300 lines a day through 2023, vendors 0..4999, so one
// line in five names a vendor that has a rule.
QByteArray Statement()
{
    QByteArray text = "Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"" + kAccount.toLatin1()
        + "\"\nDate,Description,Amount,Balance\n";
    const QDate first(2023, 1, 1);
    long long balance = 100000000;
    for (int i = 0; i < kLines; ++i) {
        // Lines run oldest first, so each amount is added before its balance is written: i = 0 is
        // 2500.00 and shows 1002500.00.
        const long long cents = (i % 7 == 0) ? 250000 + i : -(1000 + (i * 37) % 90000);
        balance += cents;
        // 7919 shares no factor with 5000, so any 5,000 lines in a row name every vendor once, in
        // scattered order. i = 5 gives 39595 % 5000 = 4595, the vendor of rule 919. The product is
        // an int and stays in range up to i = 271,181, which limits how far kLines can grow.
        text += first.addDays(i / 300).toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + ",POS PURCHASE VENDOR"
            + QByteArray::number((i * 7919) % 5000) + " CARD " + QByteArray::number(i % 9973) + ","
            + QByteArray::number(cents / 100.0, 'f', 2) + "," + QByteArray::number(balance / 100.0, 'f', 2) + "\n";
    }
    return text;
}

// Throws with the statement and the database's message, so callers need no check of their own.
void Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// The personal books' connector on an open connection, brought to the current shape.
void OpenConnector(TdmSQL3 &connector, const QSqlDatabase &db)
{
    // The order matters to whoever edits this: the module type is set before DataModuleCreate, and
    // the connection is handed over before OpenDatabase uses it.
    connector.ModuleType = mtnone;
    connector.DataModuleCreate();
    connector.SetConnection(db);
    connector.OpenDatabase();
}

// Books with the rules and 200,000 stored lines of this account from 2021 and 2022.
void PrepareBooks(const QString &file)
{
    const QString name = QStringLiteral("bench-prepare");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open())
            throw std::runtime_error("cannot open the books");
        {
            // Needed only to create the tables; it is gone before the rows are inserted over the
            // plain connection.
            TdmSQL3 connector;
            OpenConnector(connector, db);
        }
        db.transaction();
        // The two arg() calls take %1 and %2, the lowest markers. A third call would go on to %08d
        // or i%300 and spoil the SQL. Batches are 1 and 2, with 100,000 lines each.
        Exec(db,
             QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1) "
                 "INSERT INTO DnlBanks (STransID,WTransTypeID,SAccountCode,DTransDate,DPostedDate,FAmount,SMemo,"
                 "SReference,SDescription,WLineID,WBatchID,WAmtSgn,BDeposits,SACC,FOriginAmt,FUnlinkedAmt,WDaylineID) "
                 "SELECT printf('OLD%08d',i), i, '%2', date('2021-01-01', '+' || (i/300) || ' days'), "
                 "date('2021-01-01', '+' || (i/300) || ' days'), 12.5, 'OLD LINE ' || i, 'W', 'OLD LINE', i, "
                 "1 + i/100000, -1, 0, 'G', -12.5, -12.5, 1 + i%300 FROM n")
                 .arg(kStoredLines - 1)
                 .arg(kAccount));
        // The space after the number keeps VENDOR5 from also matching VENDOR50, since the
        // statement puts a space after each vendor. Rule 3 searches for "VENDOR15 " and gets
        // account 4003; the accounts repeat after 50 rules.
        for (int r = 0; r < kRules; ++r) {
            // Most rules name one vendor; some join two terms.
            const QString text = r % 10 == 0 ? QStringLiteral("VENDOR%1 AND()CARD").arg(r * 5)
                : r % 10 == 1                ? QStringLiteral("FUEL STATION %1 OR()VENDOR%2 ").arg(r).arg(r * 5)
                                             : QStringLiteral("VENDOR%1 ").arg(r * 5);
            Exec(db,
                 QStringLiteral("INSERT INTO ObkParams (WTypeID,WValue,SSEARCH,SACC,SAccount,SAPPLY) "
                                "VALUES (2,0,'%1','G','%2','')")
                     .arg(text)
                     .arg(4000 + r % 50));
        }
        db.commit();
        db.close();
    }
    // Qt wants no handle left on a connection when it is removed, which is why db lives in the
    // inner block. It is closed there too, so the file is complete when Import copies it.
    QSqlDatabase::removeDatabase(name);
}

// Dir comes first because the constructor builds both paths in it, and it is destroyed last,
// taking the files along.
struct TFixture {
    QTemporaryDir Dir;
    QString Prepared;
    QString Statement;
    TFixture()
    {
        Prepared = Dir.filePath(QStringLiteral("prepared.dat"));
        PrepareBooks(Prepared);
        Statement = Dir.filePath(QStringLiteral("statement.csv"));
        QFile f(Statement);
        // The member Statement hides the function of the same name, so the call needs the leading
        // colons.
        const QByteArray content = ::Statement();
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw std::runtime_error("cannot write the statement");
    }
};

TFixture &Fixture()
{
    // The 200,000 lines are stored once, on first use, and all three benchmarks work on copies of
    // that file.
    static TFixture fixture;
    return fixture;
}

// Each iteration imports into a new copy of the prepared books, so lines saved by one run are not
// found as stored by the next. The stage rates come from the importer's own timings, added up over
// the iterations; the library's clock covers only the run between ResumeTiming and PauseTiming.
void Import(benchmark::State &state, bool twice)
{
    TFixture &fixture = Fixture();
    double read = 0, recognition = 0, rules = 0, lines = 0, save = 0, stage = 0, recheck = 0, write = 0, total = 0;
    int matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = fixture.Dir.filePath(QStringLiteral("books.dat"));
        // QFile::copy does not overwrite an existing file, so the books of the previous iteration
        // must go first.
        QFile::remove(file);
        QFile::copy(fixture.Prepared, file);
        const QString name = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            TdmSQL3 connector;
            OpenConnector(connector, db);
            // Imports with a fresh importer and returns copies of its figures, as the importer
            // ends with the call. Save is not tried when LoadFile fails; either failure throws.
            auto run = [&] {
                TTilloraImporter importer(connector);
                importer.FileName = fixture.Statement;
                importer.LayoutCode = 41;
                if (!importer.LoadFile() || !importer.Save())
                    throw std::runtime_error(importer.LastError.toStdString());
                return std::make_pair(importer.Timings, importer.RuleLines);
            };
            // The untimed first import stores every line, so the timed one meets only lines
            // already there.
            if (twice)
                run();
            state.ResumeTiming();
            const auto [timings, ruleLines] = run();
            state.PauseTiming();
            read += double(timings.Read);
            recognition += double(timings.Recognition);
            rules += double(timings.Rules);
            lines += double(timings.Lines);
            save += double(timings.Save);
            stage += double(timings.Stage);
            recheck += double(timings.Recheck);
            write += double(timings.Write);
            // Only these four stages make up the import; Rules, Stage, Recheck and Write are
            // reported separately and not added.
            total += double(timings.Read + timings.Recognition + timings.Lines + timings.Save);
            matched = ruleLines;
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // The timer has to run again when an iteration ends, because the next one begins by
        // pausing it.
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    // Turns summed nanoseconds into lines per second: 3 runs of 100,000 lines in 1.5e9 ns give
    // 200,000. A stage with no time gives 0 instead of a division by zero.
    auto rate = [&](double ns) { return ns > 0 ? double(kLines) * n / (ns / 1e9) : 0.0; };
    state.counters["lines_per_s_read"] = rate(read);
    state.counters["lines_per_s_recognition"] = rate(recognition);
    state.counters["lines_per_s_rules"] = rate(rules);
    state.counters["lines_per_s_line_loop"] = rate(lines);
    state.counters["lines_per_s_save"] = rate(save);
    state.counters["lines_per_s_save_stage"] = rate(stage);
    state.counters["lines_per_s_save_recheck"] = rate(recheck);
    state.counters["lines_per_s_save_write"] = rate(write);
    state.counters["lines_per_s_import"] = rate(total);
    state.counters["rule_lines"] = matched;
    state.SetItemsProcessed(int64_t(kLines) * state.iterations());
}

// Imports the statement and adds the balances once, untimed; the loop then only reads, so every
// iteration sees the same books.
void BM_Continuity(benchmark::State &state)
{
    TFixture &fixture = Fixture();
    const QString file = fixture.Dir.filePath(QStringLiteral("continuity.dat"));
    QFile::remove(file);
    QFile::copy(fixture.Prepared, file);
    const QString name = QStringLiteral("bench-continuity");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        TdmSQL3 connector;
        OpenConnector(connector, db);
        TTilloraImporter importer(connector);
        importer.FileName = fixture.Statement;
        importer.LayoutCode = 41;
        if (!importer.LoadFile() || !importer.Save())
            throw std::runtime_error(importer.LastError.toStdString());
        // The stored lines of 2021 and 2022 as monthly statements.
        for (int m = 0; m < 24; ++m) {
            const QDate from = QDate(2021, 1, 1).addMonths(m);
            // Each month opens where the one before closed: m = 0 goes from 1000 to 900, m = 1
            // from 900 to 800. Batches from 1000 up stay clear of the stored batches 1 and 2.
            Exec(db,
                 QStringLiteral("INSERT INTO Balances (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,FClose,FBalance) "
                                "VALUES ('%1',%2,'%3','%4',%5,%6,0)")
                     .arg(kAccount)
                     .arg(1000 + m)
                     .arg(from.toString(Qt::ISODate), from.addMonths(1).addDays(-1).toString(Qt::ISODate))
                     .arg(1000 - m * 100)
                     .arg(900 - m * 100));
        }
        size_t breaks = 0, warnings = 0;
        for (auto _ : state) {
            // Both checks are timed together. The new statement is for January 2024, while the
            // imported lines end on 2023-11-30. With no account returned, breaks stays 0 instead
            // of reading front() of an empty vector.
            const std::vector<TAccountContinuity> books = ReadContinuity(connector, kAccount);
            breaks = books.empty() ? 0 : books.front().Breaks.size();
            warnings = size_t(
                CheckNewStatement(connector, kAccount, QDate(2024, 1, 1), QDate(2024, 1, 31), 100000, 120000).size());
        }
        state.counters["breaks"] = double(breaks);
        state.counters["warnings"] = double(warnings);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BM_Import(benchmark::State &state) { Import(state, false); }
void BM_Reimport(benchmark::State &state) { Import(state, true); }

} // namespace

// Real time counts waiting for the disk, which processor time would leave out. The iterations are
// fixed because each one copies the whole books.
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Reimport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Continuity)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
