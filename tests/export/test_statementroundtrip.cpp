// The statement CSV the export writes is a statement the importer reads: exported from one
// set of books and imported into empty books, it gives the same lines, amounts and balances.
// (The reader drops commas inside a description by its own rule, so the lines here have none.)
#include "export/exportbooks.h"

#include "core/globals.h"
#include "export/exportflow.h"
#include "import/detect.h"
#include "import/uimporter.h"
#include "support/fakebroker.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

TEST(StatementCsv, ReimportsIntoEmptyBooksUnchanged)
{
    TScopedFakeBroker broker;
    SetNowProvider([] { return QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)); });
    TExportBooks from;
    from.AddBalance(QStringLiteral("62001234"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-31"),
                    QStringLiteral("1000.00"));
    const char *const lines[][3] = {{"2024-03-01", "-8500.00", "RENT MARCH"},
                                    {"2024-03-01", "3200.10", "DEPOSIT \"J NKOSI\" INV0042"},
                                    {"2024-03-05", "-85.55", "BANK CHARGES"},
                                    {"2024-03-07", "12.35", "INTEREST RECEIVED"},
                                    {"2024-03-07", "5000.00", "TRANSFER IN"}};
    qint64 no = 0;
    for (const auto &l : lines) {
        TLine line;
        line.RecordNo = ++no;
        line.Account = QStringLiteral("62001234");
        line.Date = QString::fromLatin1(l[0]);
        line.Amount = QString::fromLatin1(l[1]);
        line.Description = QString::fromLatin1(l[2]);
        from.Add(line);
    }
    from.SelectAccount(QStringLiteral("62001234"), QStringLiteral("1000"));
    TExportFlow flow(*from.Connector);
    flow.TypeKey = 15;
    flow.Folder = from.Out.path();
    flow.FileName = QStringLiteral("statement");
    const TExportResult r = flow.Run();
    SetNowProvider(nullptr);
    ASSERT_EQ(r.Status, TExportResult::Done) << r.Message.toStdString();
    ASSERT_EQ(r.Files.size(), 1);

    TPersonalBooks to;
    TTilloraImporter importer(*to.Connector);
    importer.FileName = r.Files.first();
    importer.LayoutCode = DetectFileFormat(importer.FileName);
    ASSERT_TRUE(importer.LoadFile()) << "the file names its account";
    EXPECT_EQ(importer.Account, QStringLiteral("62001234"));
    ASSERT_TRUE(importer.Save()) << importer.LastError.toStdString();

    const QString lineSql =
        QStringLiteral("SELECT substr(DPostedDate,1,10), SMemo, printf('%.2f', FOriginAmt), SAccountCode "
                       "FROM DnlBanks ORDER BY DPostedDate, WDaylineID");
    const QStringList exported = from.Books.Rows(lineSql);
    EXPECT_EQ(to.Rows(lineSql), exported);
    EXPECT_EQ(exported.size(), 5);
    const QString balanceSql =
        QStringLiteral("SELECT SBankAccount, substr(DStartDate,1,10), substr(DEndDate,1,10), printf('%.2f', FOpen), "
                       "printf('%.2f', FClose) FROM Balances");
    EXPECT_EQ(to.Rows(balanceSql), QStringList{QStringLiteral("62001234|2024-03-01|2024-03-07|1000.00|626.90")});
}
