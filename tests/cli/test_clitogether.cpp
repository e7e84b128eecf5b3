// Two runs of the program on the same books at once: two imports of overlapping statements
// store each line once with a batch number each, and a run that finds the books taken by
// another either waits for them or says so in plain words.
#include "support/booksprobe.h"
#include "support/cliprocess.h"
#include "support/concurrentimport.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace tillora;
using namespace tillora::test;

namespace {

const QString kBusyText = QStringLiteral("These books are open in another Tillora (desktop or command line): close it "
                                         "there, or try again when it has finished.");

QString Statement() { return TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv")); }

// Books made and opened once by the program before the test, named as the commands take them,
// with a connection of the test's own to read them afterwards.
struct TBooksKind {
    const char *Name;
    std::function<QStringList(const QString &dataDir)> Make; // the options that name them
    std::function<QSqlDatabase(const QString &dataDir)> Open;
};

QStringList MakePersonalBooks(const QString &dataDir)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("books"));
    QDir().mkpath(folder);
    const QStringList books{QStringLiteral("--books"), folder};
    const TCliRun made = RunCli(
        QStringList{QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("0")} + books, dataDir);
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    return books;
}

QSqlDatabase OpenPersonalBooks(const QString &dataDir)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), UniqueConnectionName(QStringLiteral("p")));
    db.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("books/obbnkdnl.dat")));
    EXPECT_TRUE(db.open());
    return db;
}

QString StandAloneFolder(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("Standalone/Acme")); }

QStringList MakeStandAloneBooks(const QString &dataDir)
{
    const TCliRun added = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"),
                                  QStringLiteral("15"), QStringLiteral("--name"), QStringLiteral("Acme")},
                                 dataDir);
    EXPECT_EQ(added.ExitCode, 0) << added.Err.toStdString();
    const QStringList books{QStringLiteral("--module"), QStringLiteral("15"), QStringLiteral("--books"),
                            StandAloneFolder(dataDir)};
    const TCliRun made = RunCli(QStringList{QStringLiteral("upgrade")} + books, dataDir);
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    return books;
}

QSqlDatabase OpenStandAloneBooks(const QString &dataDir)
{
    return OpenFirebird(UniqueConnectionName(QStringLiteral("s")), QString(), 0,
                        StandAloneFolder(dataDir) + QStringLiteral("/Company/tilloradata.fdb"),
                        QStringLiteral("SYSDBA"), QString());
}

const TBooksKind kBooksKinds[] = {
    {"Personal", MakePersonalBooks, OpenPersonalBooks},
    {"StandAlone", MakeStandAloneBooks, OpenStandAloneBooks},
};

void PrintTo(const TBooksKind &kind, std::ostream *out) { *out << kind.Name; }

class ImportsTogether : public ::testing::TestWithParam<TBooksKind> {};

} // namespace

TEST_P(ImportsTogether, StoreEachLineOnceWithABatchEach)
{
    QTemporaryDir dir;
    const QStringList books = GetParam().Make(dir.path());
    const TOverlappingStatements statements = WriteOverlappingStatements(dir.path());
    const TTogether runs = ImportTogether(books, statements, dir.path());
    TConnectionGuard db(GetParam().Open(dir.path()));
    ExpectEachLineOnce(db.Db(), statements, runs);
}

INSTANTIATE_TEST_SUITE_P(Books, ImportsTogether, ::testing::ValuesIn(kBooksKinds),
                         [](const auto &info) { return std::string(info.param.Name); });

// Another writer keeps the personal books past the wait: the import says why it stored nothing.
TEST(BusyBooks, PersonalBooksHeldByAnotherWriterAreNamedAsSuchAfterTheWait)
{
    QTemporaryDir dir;
    const QStringList books = MakePersonalBooks(dir.path());
    TConnectionGuard db(OpenPersonalBooks(dir.path()));
    {
        QSqlQuery hold(db.Db());
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    const TCliRun run = RunCli(QStringList{QStringLiteral("import")} + books + QStringList{Statement()}, dir.path());
    SqlExec(db.Db(), QStringLiteral("ROLLBACK"));
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(kBusyText)) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("database is locked"))) << run.Err.toStdString();
    EXPECT_EQ(SqlValue(db.Db(), QStringLiteral("SELECT COUNT(*) FROM DnlBanks")).toInt(), 0);
}

// Opening books writes nothing when they are at their version already: a list runs while
// another program is half-way through a write (the desktop storing a statement), and books
// opened by two programs at once are not refused as busy to one of them.
TEST(BusyBooks, OpeningBooksAtTheirVersionWaitsForNoWriter)
{
    QTemporaryDir dir;
    const QStringList books = MakePersonalBooks(dir.path());
    // The books are brought to their version once, before the writer holds them.
    ASSERT_EQ(RunCli(QStringList{QStringLiteral("list")} + books, dir.path()).ExitCode, 0);
    TConnectionGuard db(OpenPersonalBooks(dir.path()));
    {
        QSqlQuery hold(db.Db());
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN IMMEDIATE")));
    }
    const TCliRun run = RunCli(QStringList{QStringLiteral("list")} + books, dir.path());
    SqlExec(db.Db(), QStringLiteral("ROLLBACK"));
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(kBusyText)) << run.Err.toStdString();
}

// Local books held by a Firebird engine that will not share its files with another process.
TEST(BusyBooks, LocalBooksHeldByAnEngineThatWillNotShareThemAreNamedAsSuch)
{
    QTemporaryDir dir;
    const QStringList books = MakeStandAloneBooks(dir.path());
    TConnectionGuard db(OpenStandAloneBooks(dir.path()));
    const TCliRun run = RunCli(QStringList{QStringLiteral("import")} + books + QStringList{Statement()}, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(kBusyText)) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("engine instance"))) << run.Err.toStdString();
    EXPECT_EQ(SqlValue(db.Db(), QStringLiteral("SELECT COUNT(*) FROM DnlBanks")).toInt(), 0);
}
