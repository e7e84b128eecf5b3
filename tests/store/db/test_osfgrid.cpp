// The transaction grid's edits on Firebird books of the OSF package: accounts and tax codes are
// checked against the package's tables, and each edit writes its row once.
#include "osffixture.h"

#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// The fixture holds one bank row and a grid model filtered to its account, so row 0 is the row
// under test. Edits go in through the model, and Stored reads the result back with its own query.
class OsfGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        Books->AddPackageTables();
        C = Books->Connector();
        C->UpgradeDatabase();
        // The amount stands here twice: FAMOUNT is unsigned with WAMTSGN as its sign, and
        // FOriginAmt is the signed -115.
        C->ExecSQL(QStringLiteral(
            "INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,WAMTSGN,FOriginAmt,"
            "SMEMO,WLINEID,WBatchID,WDaylineID,BDeposits,SACC) VALUES "
            "('A1','62500012345','2024-03-01','2024-03-01',115,-1,-115,'RENT',1,100,1,0,'G')"));
        C->BankAccount = QStringLiteral("62500012345");
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("62500012345")}};
        Model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtosf));
        Model->Refresh();
    }
    void TearDown() override
    {
        // The model was built on the connector and the connector came from the books, so they go
        // in the reverse order.
        Model.reset();
        C.reset();
        Books.reset();
    }
    QString Stored(const QString &columns)
    {
        // A failed query and an empty table both give "(none)", which then shows up as a mismatch
        // in the calling expectation.
        QSqlQuery q(Books->Db());
        if (!q.exec(QStringLiteral("SELECT %1 FROM DnlBanks").arg(columns)) || !q.next())
            return QStringLiteral("(none)");
        QStringList out;
        for (int i = 0; i < q.record().count(); ++i)
            out << q.value(i).toString().trimmed();
        return out.join(QLatin1Char('|'));
    }
    void Edit(const char *field, const QString &text)
    {
        // The answer of setData is dropped here; a refusal shows in the broker's messages and in
        // the unchanged row.
        Model->setData(Model->index(0, Model->ColumnOf(QString::fromLatin1(field))), text, Qt::EditRole);
    }

    TScopedFakeBroker Broker;
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
    std::unique_ptr<TBankGridModel> Model;
};

} // namespace

TEST_F(OsfGrid, EditsAreCheckedAgainstThePackageAndWrittenOnce)
{
    ASSERT_EQ(Model->rowCount(), 1);
    Edit("SALLOCATE", QStringLiteral("2000000"));
    EXPECT_EQ(Model->Editor().RowWrites(), 1);
    EXPECT_EQ(Stored(QStringLiteral("SALLOCATE, SACCOUNTDESC")), QStringLiteral("2000000|Rent"));
    // The package's VAT account, valid on the posting date: the tax amount follows.
    Edit("STaxAccount", QStringLiteral("9500000"));
    // The 115.00 includes 15% tax: 115 * 15 / 115 = 15.00, negative like the row, so -1500 cents.
    EXPECT_EQ(Stored(QStringLiteral("STAXACCOUNT, CAST(FTAXAMOUNT*100 AS INTEGER)")), QStringLiteral("9500000|-1500"));
    EXPECT_EQ(Model->Editor().RowWrites(), 2);

    // A refused account gives one message, and both the write count and the stored code stay at
    // their earlier values.
    Edit("SALLOCATE", QStringLiteral("7777777"));
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages[0].Text, TBankGridEditor::InvalidAccountText());
    EXPECT_EQ(Model->Editor().RowWrites(), 2);
    EXPECT_EQ(Stored(QStringLiteral("SALLOCATE")), QStringLiteral("2000000"));

    Edit("SReference", QStringLiteral("O'Brien"));
    EXPECT_EQ(Stored(QStringLiteral("SREFERENCE")), QStringLiteral("O'Brien"));
    // A tax code keeps its spelling on OSF books.
    Edit("STaxAccount", QStringLiteral("009500000"));
    // The list still holds the earlier account message, so the newest is taken. 9500000 was
    // accepted above, so dropping the leading zeros would let this code through.
    EXPECT_EQ(Broker->Messages.back().Text, TBankGridEditor::InvalidTaxText());
}
