// Two runs of the program on the same books at once: a run that finds the books taken by
// another either waits for them or says so in plain words.
#include "support/booksprobe.h"
#include "support/cliprocess.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

const QString kBusyText = QStringLiteral("These books are open in another Tillora (desktop or command line): close it "
                                         "there, or try again when it has finished.");

QString Statement() { return TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv")); }

// Books made and opened once by the program before the test, named as the commands take them,
// and a connection of the test's own to read them.
QStringList MakePersonalBooks(const QString &dataDir)
{
    const QString folder = QDir(dataDir).filePath(QStringLiteral("books"));
    QDir().mkpath(folder);
    const QStringList books{QStringLiteral("--books"), folder};
    const TCliRun made = RunCli(QStringList{QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("0")}
                                    + books,
                                dataDir);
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
                        StandAloneFolder(dataDir) + QStringLiteral("/Company/tilloradata.fdb"), QStringLiteral("SYSDBA"),
                        QString());
}

} // namespace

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
