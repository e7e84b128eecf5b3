// The record of a file export run through the ODBC route that stands in for SQL Server (the
// Palladium package's books), on the test PostgreSQL server: the table is made by the same
// statement as in every other kind of books, a run whose marks were kept has its file put in
// place by the next export, and a run that never got its marks has its temporary file removed.
#include "export/exportoutput.h"
#include "export/exportrun.h"
#include "store/fdatabase.h"
#include "store/fpalladdatabase.h"
#include "support/booksprobe.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

TEST(ExportRecordOverOdbc, AKeptRunIsPutInPlaceAndAnUnkeptOneCleared)
{
    TScratchPostgresDatabase scratch;
    TConnectionGuard guard(OpenOdbcToPostgres(UniqueConnectionName(QStringLiteral("odbc-export")),
                                              QStringLiteral("PostgreSQL Unicode"), scratch.Name()));
    TdmPallad connector;
    connector.ModuleType = mtpallad;
    connector.DataModuleCreate();
    connector.SetConnection(guard.Db());
    QTemporaryDir out;
    const QString kept = out.filePath(QStringLiteral("kept .csv"));
    const QString dropped = out.filePath(QStringLiteral("dropped .csv"));
    {
        // Stopped after its marks were kept: the unit committed, no file took its name.
        TExportRunLog log(connector);
        TExportOutput files(log);
        files.CreateFile(kept).WriteLine(QStringLiteral("kept line"));
        files.FinishFiles();
        TfdmdbBase::TWork work(connector, TfdmdbBase::TWork::Strict);
        log.Keep(1, 1);
        work.Commit();
    }
    {
        // Stopped before: its file written under the temporary name, nothing kept.
        TExportRunLog log(connector);
        TExportOutput files(log);
        files.CreateFile(dropped).WriteLine(QStringLiteral("dropped line"));
        files.FinishFiles();
    }
    EXPECT_EQ(SqlRows(guard.Db(), QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles")), QStringList{"2"});

    const TInterruptedExports found = FinishInterruptedExports(connector);
    EXPECT_EQ(found.Placed, QStringList{kept});
    EXPECT_EQ(found.Cleared, 1);
    EXPECT_EQ(found.Problems, QStringList());
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept line\r\n"));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept .csv")});
    EXPECT_EQ(SqlRows(guard.Db(), QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles")), QStringList{"0"});
    EXPECT_TRUE(FinishInterruptedExports(connector).IsEmpty()) << "the next start finds nothing";
}
