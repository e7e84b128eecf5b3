// The importer on real personal books: what a statement file becomes in DnlBanks, what a
// second import of it changes, how allocations are proposed (file, rule, saved split, bank
// default), and that a save is all or nothing.
#include "import/uimporter.h"

#include "import/sheetexport.h"
#include "import/spreadsheet.h"

#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/booksprobe.h"
#include "support/personalbooks.h"
#include "support/testenv.h"

#include "core/errors.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// The program's own statement layout: account, then date, description, amount, balance and,
// when given, allocation type, account, tax, reference, discount, discount tax, cost code.
QString OwnStatement(const QString &account, const QStringList &lines, bool allocations = false)
{
    // Load sets LayoutCode 41 for text in this form, so the header rows here and that code have to
    // change together.
    QString text = QStringLiteral("Tillora Statement\nDate format,\"yyyy-mm-dd\"\n");
    // With no account the row is left out entirely, not written empty.
    // AFileWithoutAccountAsksForOne needs this to make LoadFile turn to OnMissingAccount.
    if (!account.isEmpty())
        text += QStringLiteral("Bank Account Number,\"%1\"\n").arg(account);
    // With allocations every line needs all twelve fields, blanks included, or the later ones
    // slide into the wrong column: "S,INSURE,0,,0,,,ID-3" keeps its empty reference, discount tax
    // and cost code. The twelfth field, the transaction number, ends up in STransID.
    text += allocations ? QStringLiteral("Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax,Reference,"
                                         "Discount,Disc Tax,Cost Code,Transaction Number\n")
                        : QStringLiteral("Date,Description,Amount,Balance\n");
    // Lines go in as given, without quoting. A caller whose description holds a comma or a double
    // quote has to quote it, as DescriptionsAreStoredVerbatim does.
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

// GoogleTest builds a new fixture object for each test, so a test starts with books of its own:
// its first saved batch is 100 and its first file is statement-1.csv. Tests feed statement text
// through Load or Import and then check two things, the counters left on the importer and the rows
// read back by SQL over FDb.
class Importer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The SQL in this fixture and its tests names tables and columns directly, so it is tied
        // to this schema version. A change of version stops here instead of surfacing as odd row
        // differences further down.
        ASSERT_EQ(C->DbVersion, 150);
        // A small chart: ledger, customer and supplier accounts, a VAT account, a tax rate.
        Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES "
                            "('4000','Bank charges',0),('5200','Fuel',0),('SMITH01','Smith and Co',1),"
                            "('INSURE','Insure Ltd',2),('1','VAT 15%',4)"));
        // The rate is in hundredths of a percent, 1500 for 15%, and the code '1' is the same as
        // that of the VAT account above. The expected tax amounts rest on it: 5750.00 with tax
        // included holds 5750 x 15 / 115 = 750.
        Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate) VALUES ('1','VAT 15%',1500)"));
    }
    void TearDown() override {}

    // Returns void because ASSERT_TRUE needs a function without a result. A failed assertion
    // leaves only this function: the test is marked as failed, but its next statement still runs.
    void Exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.prepare(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        // Values are bound by position, so params must follow the order of the question marks in
        // sql.
        for (const QVariant &p : params)
            q.addBindValue(p);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // A failed query and a query without rows both give an invalid QVariant, and toInt() turns
    // that into 0. A count expected to be above 0 therefore also shows that the query ran.
    QVariant Scalar(const QString &sql)
    {
        QSqlQuery q(FDb);
        if (!q.exec(sql) || !q.next())
            return {};
        return q.value(0);
    }
    // Rows of a query, each as its columns joined by "|".
    QStringList Rows(const QString &sql) { return SqlRows(FDb, sql); }
    // Everything a save may touch, to compare before and after.
    QStringList Books()
    {
        // The fixed order lets two snapshots be compared as plain lists, and SELECT * makes a
        // change in any column count as a difference. A table added to what Save writes has to be
        // added here too, or the all-or-nothing tests will not notice it.
        return Rows(QStringLiteral("SELECT * FROM DnlBanks ORDER BY WRecordNo"))
            + Rows(QStringLiteral("SELECT * FROM ObkParams ORDER BY rowid"))
            + Rows(QStringLiteral("SELECT * FROM Balances ORDER BY WRecordID"));
    }

    QString WriteFile(const QString &content)
    {
        // The counter gives each statement its own name, so a later file does not overwrite one
        // that an importer loaded earlier in the same test was given.
        const QString path = FDir.path() + QStringLiteral("/statement-%1.csv").arg(++FFiles);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The QFile closes when the function returns, which flushes the text to disk before
        // LoadFile opens the path.
        f.write(content.toUtf8());
        return path;
    }
    // Reads the file without saving, so a test can change the books, or save another import,
    // between the two steps. EXPECT_TRUE is used because the ASSERT macros do not compile in a
    // function that returns a value.
    std::unique_ptr<TTilloraImporter> Load(const QString &content)
    {
        auto importer = std::make_unique<TTilloraImporter>(*C);
        importer->FileName = WriteFile(content);
        importer->LayoutCode = 41;
        EXPECT_TRUE(importer->LoadFile());
        return importer;
    }
    // Loads and saves; the importer is returned for its results.
    std::unique_ptr<TTilloraImporter> Import(const QString &content)
    {
        // A failed load is recorded by Load but does not stop here: Save is still called, so the
        // first failure reported is the one to look at.
        auto importer = Load(content);
        EXPECT_TRUE(importer->Save()) << importer->LastError.toStdString();
        return importer;
    }
    // The condition is pasted into the SQL as it stands, so text values need their own quotes.
    // Without a condition all lines of all bank accounts are counted.
    int Count(const QString &where = QString())
    {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")
                      + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .toInt();
    }
    // Reads one named setting from the books themselves and not through the connector, so it shows
    // what was really stored. "(none)" tells an absent row from a row with an empty value.
    QString Setting(const QString &name)
    {
        QSqlQuery q(FDb);
        q.prepare(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE WValue=19 AND SSEARCH=?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("(none)");
    }

    // Has to stay above the three references below: members are set up in the order of
    // declaration, and these bind to parts of this object. They own nothing; the folder, the
    // database and the connector live as long as Personal.
    TPersonalBooks Personal;
    QTemporaryDir &FDir = Personal.Dir;
    QSqlDatabase &FDb = Personal.Db;
    std::unique_ptr<TdmSQL3> &C = Personal.Connector;
    int FFiles = 0;
};

// The figures hang together: 4754.10 + 245.90 gives an opening balance of 5000.00, and the four
// amounts add up to 850.60, which leads to the closing 5850.60. The last two lines differ only in
// their balance, to show that equal lines are not merged. Changing a line here changes the
// expected values of several tests.
const QStringList kMarch = {
    QStringLiteral("2021-03-01,CARD PURCHASE PICK N PAY,-245.90,4754.10"),
    QStringLiteral("2021-03-02,CLIENT PAYMENT INV 2041,1234.50,5988.60"),
    QStringLiteral("2021-03-02,MONTHLY ACCOUNT FEE,-69.00,5919.60"),
    QStringLiteral("2021-03-02,MONTHLY ACCOUNT FEE,-69.00,5850.60"),
};

} // namespace

TEST_F(Importer, SecondImportAddsNothingKeepsTheBatchAndFillsMissingAllocations)
{
    const QString file = OwnStatement(QStringLiteral("62512345678"), kMarch);
    auto first = Import(file);
    EXPECT_EQ(first->NewLines, 4);
    EXPECT_EQ(first->StoredLines, 0);
    EXPECT_TRUE(first->RowsAdded);
    // Fresh books hand out 100 first, and the GEN_NextBat_NBR setting checked below then holds the
    // number for the next batch.
    EXPECT_EQ(first->BatchId, 100);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Count(QStringLiteral("WBatchID=100 AND SAccountCode='62512345678'")), 4);
    EXPECT_EQ(Setting(QStringLiteral("GEN_NextBat_NBR")), QStringLiteral("101"));
    // The period runs from the earliest to the latest line date of the statement and is kept per
    // bank account, with the account number as part of the setting's name.
    EXPECT_EQ(Setting(QStringLiteral("saveAsFROM_62512345678")), QStringLiteral("2021-03-01"));
    EXPECT_EQ(Setting(QStringLiteral("saveAsTo_62512345678")), QStringLiteral("2021-03-02"));
    EXPECT_EQ(Setting(QStringLiteral("date_oldest")), QStringLiteral("2021-03-01"));
    // The columns after the batch are opening balance, closing balance and movement: 5000 is the
    // first balance less its amount (4754.10 + 245.90), 5850.6 is the last balance, and 850.6 is
    // the difference.
    EXPECT_EQ(Rows(QStringLiteral("SELECT SBankAccount,WBatch,FOpen,FClose,FBalance FROM Balances")),
              QStringList{QStringLiteral("62512345678|100|5000|5850.6|850.6")});
    // Two identical fees of one day are two lines; each keeps its own day line number.
    EXPECT_EQ(Rows(QStringLiteral("SELECT WDaylineID,SReference,FOriginAmt,WAmtSgn,BDeposits,SACC FROM DnlBanks "
                                  "WHERE DTransDate='2021-03-02' ORDER BY WDaylineID")),
              (QStringList{QStringLiteral("1|D0302001|1234.5|1|1|G"), QStringLiteral("2|W0302002|-69|-1|0|G"),
                           QStringLiteral("3|W0302003|-69|-1|0|G")}));

    // A rule learned since then allocates the stored fees that had no account.
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("ACCOUNT FEE"), QString(),
                QStringLiteral("1"), QString(), RuleKindRule, 0);
    // These columns identify a stored line and must survive a second import unchanged, while the
    // allocation columns may be filled in. That is why the whole row is not compared.
    const QStringList before =
        Rows(QStringLiteral("SELECT WRecordNo,STransID,WBatchID FROM DnlBanks ORDER BY WRecordNo"));
    auto second = Import(file);
    EXPECT_EQ(second->NewLines, 0);
    EXPECT_EQ(second->StoredLines, 4);
    // Only the two fees contain "ACCOUNT FEE"; the purchase and the client payment do not.
    EXPECT_EQ(second->RuleLines, 2);
    EXPECT_FALSE(second->RowsAdded);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Rows(QStringLiteral("SELECT WRecordNo,STransID,WBatchID FROM DnlBanks ORDER BY WRecordNo")), before);
    // An import that adds no line uses up no batch number, and as the next check shows it adds no
    // balance row either.
    EXPECT_EQ(Setting(QStringLiteral("GEN_NextBat_NBR")), QStringLiteral("101"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Balances")).toInt(), 1);
    // 69.00 with 15% VAT included carries 9.00 tax.
    EXPECT_EQ(Rows(QStringLiteral("SELECT SACC,SAllocate,STaxAccount,FTaxAmount,SAccountDesc FROM DnlBanks WHERE "
                                  "SMemo='MONTHLY ACCOUNT FEE'")),
              (QStringList{QStringLiteral("G|4000|1|-9|Bank charges"), QStringLiteral("G|4000|1|-9|Bank charges")}));
    EXPECT_EQ(Count(QStringLiteral("SAllocate='4000'")), 2) << "lines no rule matches stay as they were";
}

// Two imports loaded before either saved, as two runs at once load them: the second finds in its
// save the lines the first stored meanwhile, stores only its own, numbers a new line of a date
// after the first's lines of that date (its made-up reference with it) and takes the next batch.
TEST_F(Importer, ASaveFindsTheLinesAnotherImportStoredSinceTheLoad)
{
    const QString account = QStringLiteral("62512345678");
    // Only loaded at this point. Both loads have to come before either save, or the second would
    // find the stored lines while loading and its Save would have nothing left to discover.
    auto first = Load(OwnStatement(account,
                                   {QStringLiteral("2021-03-02,MONTHLY ACCOUNT FEE,-69.00,4931.00"),
                                    QStringLiteral("2021-03-02,CASH DEPOSIT,100.00,5031.00")}));
    // The shared fee comes second here and carries another balance (4881.00 against 4931.00), so
    // neither position nor balance may decide whether a line is already stored.
    auto second = Load(OwnStatement(account,
                                    {QStringLiteral("2021-03-02,DEBIT ORDER INSURE,-50.00,4950.00"),
                                     QStringLiteral("2021-03-02,MONTHLY ACCOUNT FEE,-69.00,4881.00"),
                                     QStringLiteral("2021-03-03,CARD PURCHASE PICK N PAY,-245.90,4635.10")}));
    EXPECT_EQ(second->NewLines, 3) << "nothing was stored when it loaded";
    ASSERT_TRUE(first->Save()) << first->LastError.toStdString();
    ASSERT_TRUE(second->Save()) << second->LastError.toStdString();
    // Save works the counts out again: of the three lines that were new at load time the fee is
    // now stored, which leaves two.
    EXPECT_EQ(second->NewLines, 2);
    EXPECT_EQ(second->StoredLines, 1);
    EXPECT_EQ(first->BatchId, 100);
    EXPECT_EQ(second->BatchId, 101);
    EXPECT_EQ(Rows(QStringLiteral("SELECT DTransDate,WDaylineID,SReference,SMemo,WBatchID FROM DnlBanks "
                                  "ORDER BY DTransDate,WDaylineID")),
              (QStringList{QStringLiteral("2021-03-02|1|W0302001|MONTHLY ACCOUNT FEE|100"),
                           QStringLiteral("2021-03-02|2|D0302002|CASH DEPOSIT|100"),
                           QStringLiteral("2021-03-02|3|W0302003|DEBIT ORDER INSURE|101"),
                           QStringLiteral("2021-03-03|1|W0303001|CARD PURCHASE PICK N PAY|101")}));
    EXPECT_EQ(Setting(QStringLiteral("GEN_NextBat_NBR")), QStringLiteral("102"));
}

TEST_F(Importer, SplitAndSubTransactionRowsAreLeftAlone)
{
    const QString file = OwnStatement(QStringLiteral("62512345678"), kMarch);
    Import(file);
    // The fees were split by hand meanwhile; the day line of the purchase was lost.
    Exec(QStringLiteral("UPDATE DnlBanks SET WSplited=1 WHERE SMemo='MONTHLY ACCOUNT FEE' AND WDaylineID=2"));
    // The two fees get different marks, one as a split line and the other as a part of a split, so
    // each mark is tested on its own.
    Exec(QStringLiteral("UPDATE DnlBanks SET BSubTransact=1 WHERE SMemo='MONTHLY ACCOUNT FEE' AND WDaylineID=3"));
    // A day line of 0 stands for one that was lost. The import has to recognise the purchase
    // without it before it can give it back.
    Exec(QStringLiteral("UPDATE DnlBanks SET WDaylineID=0 WHERE SMemo LIKE 'CARD PURCHASE%'"));
    // The rule matches either text, so it would suit the fees as well as the purchase. Without
    // that, unchanged fees would prove nothing about the split marks.
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("FEE OR()PICK N PAY"), QString(), QString(),
                QString(), RuleKindRule, 0);
    // Whole rows are compared, so not even a tax amount or an account description may change on a
    // split line.
    const QStringList fees =
        Rows(QStringLiteral("SELECT * FROM DnlBanks WHERE SMemo='MONTHLY ACCOUNT FEE' ORDER BY WRecordNo"));
    auto again = Import(file);
    EXPECT_EQ(again->NewLines, 0);
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM DnlBanks WHERE SMemo='MONTHLY ACCOUNT FEE' ORDER BY WRecordNo")),
              fees);
    // The purchase got its day line back and with it the rule's account.
    EXPECT_EQ(Rows(QStringLiteral("SELECT WDaylineID,SAllocate FROM DnlBanks WHERE SMemo LIKE 'CARD PURCHASE%'")),
              QStringList{QStringLiteral("1|4000")});
}

TEST_F(Importer, SameFeeOnSameDayInTwoBankAccountsIsImportedForBoth)
{
    // Date, text, amount and balance are the same for both accounts and no transaction number is
    // given, so only the bank account can tell the two lines apart.
    const QStringList fee = {QStringLiteral("2021-03-31,MONTHLY ACCOUNT FEE,-75.00,925.00")};
    auto cheque = Import(OwnStatement(QStringLiteral("1111"), fee));
    auto savings = Import(OwnStatement(QStringLiteral("2222"), fee));
    EXPECT_EQ(cheque->NewLines, 1);
    EXPECT_EQ(savings->NewLines, 1) << "a line of another bank account is not this account's line";
    EXPECT_EQ(savings->BatchId, 101);
    EXPECT_EQ(Rows(QStringLiteral("SELECT SAccountCode,WBatchID FROM DnlBanks ORDER BY SAccountCode")),
              (QStringList{QStringLiteral("1111|100"), QStringLiteral("2222|101")}));
    // Within its own account the line is still recognised, so telling the accounts apart does not
    // cost the check for repeats.
    EXPECT_EQ(Import(OwnStatement(QStringLiteral("2222"), fee))->NewLines, 0);
}

TEST_F(Importer, ZeroAmountsAndBankDefaults)
{
    // Deposits of this account default to customers; the withdrawal default is blank (G).
    Exec(QStringLiteral("INSERT INTO ObkParams (WTypeID,WValue,SSEARCH,SAccount,SAPPLY,SDefDCGS,SDefWCGS) VALUES "
                        "(3,19,'62512345678','','',' C ','')"));
    // The stored default ' C ' has blanks around it and must be read as C, while an empty default
    // falls back to G.
    auto importer = Import(OwnStatement(
        QStringLiteral("62512345678"),
        {QStringLiteral("2021-01-31,INTEREST,0.00,100.00"), QStringLiteral("2021-01-31,DEPOSIT ONE,10.00,110.00"),
         QStringLiteral("2021-01-31,DEPOSIT TWO,20.00,130.00"), QStringLiteral("2021-01-31,CHEQUE 101,-5.00,125.00")}));
    TGrigInterface &deposits = importer->Deposits();
    TGrigInterface &withdrawals = importer->Withdrawals();
    ASSERT_EQ(deposits.RowCount(), 2);
    ASSERT_EQ(withdrawals.RowCount(), 2);
    EXPECT_EQ(withdrawals.GetText(itDescription, 0), QStringLiteral("INTEREST")) << "zero goes with the withdrawals";
    // The zero line is split in its treatment: it is listed with the withdrawals but takes its
    // type from the deposit default. The cheque in the next row shows the withdrawal default.
    EXPECT_EQ(withdrawals.GetText(itGcs, 0), QStringLiteral("C")) << "...with the deposit default";
    EXPECT_EQ(withdrawals.GetText(itGcs, 1), QStringLiteral("G"));
    EXPECT_EQ(deposits.GetText(itGcs, 0), QStringLiteral("C"));
    // Day lines count through the file and not per grid: the second deposit is the third line of
    // 31 January, so its number ends in 003.
    EXPECT_EQ(deposits.GetText(itReference, 1), QStringLiteral("D0131003"));
    EXPECT_EQ(deposits.GetText(itRunningTotal, 1), QStringLiteral("130.00"))
        << "the statement's balance after the line, as its balance column has it";
    // Totals are whole cents: 10.00 + 20.00 gives 3000. The zero line adds nothing to the
    // withdrawals, which leaves -500 for the cheque.
    EXPECT_EQ(importer->DepositTotal, 3000);
    EXPECT_EQ(importer->WithdrawalTotal, -500);
    // The zero line is stored with sign 1 although BDeposits is 0 and its reference starts with W,
    // and it is the only one with BCanExport 0. Code that reads these rows cannot take the sign
    // and the deposit flag for the same thing.
    EXPECT_EQ(
        Rows(QStringLiteral(
            "SELECT SMemo,BCanExport,WAmtSgn,BDeposits,SACC,SReference FROM DnlBanks ORDER BY WDaylineID")),
        (QStringList{QStringLiteral("INTEREST|0|1|0|C|W0131001"), QStringLiteral("DEPOSIT ONE|1|1|1|C|D0131002"),
                     QStringLiteral("DEPOSIT TWO|1|1|1|C|D0131003"), QStringLiteral("CHEQUE 101|1|-1|0|G|W0131004")}));
}

TEST_F(Importer, SavedSplitOfThirdsAddsUpToTheBankAmount)
{
    Exec(QStringLiteral(
        "INSERT INTO ObkParams (WTypeID,WValue,SSEARCH,SAccount,SAPPLY) VALUES (5,7,'SHARED RENT','','')"));
    // The template's rows are tied to the entry above by the number 7, its WValue and their
    // WSplitID. Each row takes 3333 hundredths of a percent, 33.33%, so together they cover only
    // 99.99% and a cent of 100.00 is left to place.
    for (int row = 1; row <= 3; ++row)
        Exec(
            QStringLiteral(
                "INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc,SGCS,SAccount,SLDesc,STaxAccount,WFixedAmount) "
                "VALUES (7,?,0,3333,'G',?,?,'',0)"),
            {row, row == 1 ? QStringLiteral("4000") : QStringLiteral("5200"), QStringLiteral("Rent part %1").arg(row)});
    // A rule that would also match comes after every split template.
    C->SaveRule(QStringLiteral("S"), QStringLiteral("INSURE"), QStringLiteral("RENT"), QString(), QString(), QString(),
                RuleKindRule, 0);
    auto importer =
        Import(OwnStatement(QStringLiteral("62512345678"), {QStringLiteral("2021-02-01,SHARED RENT FEB,-100.00,0")}));
    // One bank line was allocated, so the count is 1 although the split turns it into three rows.
    EXPECT_EQ(importer->RuleLines, 1);
    TGrigInterface &grid = importer->Withdrawals();
    ASSERT_EQ(grid.RowCount(), 3);
    // Three shares of 33.33 make 99.99; the first part takes the remaining cent, so that the parts
    // add up to exactly -100.00.
    EXPECT_EQ(grid.GetText(itAmount, 0), QStringLiteral("-33.34"));
    EXPECT_EQ(grid.GetText(itAmount, 1), QStringLiteral("-33.33"));
    EXPECT_EQ(grid.GetText(itAmount, 2), QStringLiteral("-33.33"));
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT FOriginAmt,WSplited,BSubTransact,WDaylineID,SAllocate,SDescription,SAccountDesc "
                            "FROM DnlBanks ORDER BY WLineID")),
        (QStringList{QStringLiteral("-33.34|1|0|1|4000|Rent part 1|Bank charges"),
                     QStringLiteral("-33.33|0|1|100001|5200|Rent part 2|Fuel"),
                     QStringLiteral("-33.33|0|1|100002|5200|Rent part 3|Fuel")}));
    // The split lines are the bank line's: a second import adds and changes nothing.
    const QStringList stored = Books();
    // The file still says -100.00, an amount that no stored row has any more. Matching on the
    // amount of single rows would store the line a second time.
    auto again =
        Import(OwnStatement(QStringLiteral("62512345678"), {QStringLiteral("2021-02-01,SHARED RENT FEB,-100.00,0")}));
    EXPECT_EQ(again->NewLines, 0);
    EXPECT_EQ(Books(), stored);
}

TEST_F(Importer, AllocationsOfTheFileAreProposedOnlyWhenTheBooksKnowThem)
{
    auto importer = Import(OwnStatement(
        QStringLiteral("62512345678"),
        {QStringLiteral(
             "2021-05-03,PAYMENT FROM SMITH,5750.00,15750.00,C,SMITH01,1,INV-2021-0517-LONG-REF,57.50,1,PROJ-A,ID-1"),
         QStringLiteral("2021-05-04,FUEL ENGEN,-820.40,14929.60,G,9999,7,CARD 4411,0.00,,VEH-01,ID-2"),
         QStringLiteral("2021-05-05,DEBIT ORDER INSURANCE,-1450.00,13479.60,S,INSURE,0,,0,,,ID-3")},
        true));
    EXPECT_TRUE(importer->FileCarriesAllocations);
    // Long values are cut to what the columns take: the reference to 15 characters
    // (INV-2021-0517-L) and the cost code to 5 (PROJ-, VEH-0). ID-2 keeps its type G though its
    // account is dropped. ID-3 has no reference in the file and gets the made-up W0505001, and its
    // tax code 0 is stored as blank.
    EXPECT_EQ(Rows(QStringLiteral("SELECT STransID,SACC,SAllocate,STaxAccount,SAccountDesc,SReference,FDiscountAmount,"
                                  "SCostCode,SDiscTaxCode,FTaxAmount,SDescription FROM DnlBanks ORDER BY STransID")),
              (QStringList{
                  QStringLiteral("ID-1|C|SMITH01|1|Smith and Co|INV-2021-0517-L|57.5|PROJ-|1|750|PAYMENT FROM SMITH"),
                  // 9999 is no account of the books and 7 no tax code: neither is proposed.
                  QStringLiteral("ID-2|G||||CARD 4411|0|VEH-0||0|FUEL ENGEN"),
                  QStringLiteral("ID-3|S|INSURE||Insure Ltd|W0505001|0|||0|DEBIT ORDER INSURANCE")}));
}

TEST_F(Importer, DescriptionsAreStoredVerbatim)
{
    // The apostrophe would end the text early if the description were pasted into an SQL
    // statement, so this passes only when the value reaches the database as data.
    const QString nasty = QStringLiteral("O'BRIEN'; DROP TABLE DnlBanks; --");
    Import(OwnStatement(QStringLiteral("62512345678"),
                        {QStringLiteral("2021-03-01,\"%1\",-1.00,0")
                             .arg(QString(nasty).replace(QLatin1Char('"'), QLatin1String("\"\"")))}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT SMemo FROM DnlBanks")), QStringList{nasty});
}

TEST_F(Importer, AFailedSaveLeavesTheBooksExactlyAsTheyWere)
{
    // Gives the books a line, settings and a balance row beforehand, so that a half-finished save
    // would have something to alter and not just something to add.
    Import(OwnStatement(QStringLiteral("62512345678"), {QStringLiteral("2021-02-27,EARLIER LINE,-1.00,0")}));
    const QStringList before = Books();
    // The database refuses the third line, after two were written.
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DnlBanks WHEN NEW.SMemo='BOOM' "
                        "BEGIN SELECT RAISE(ABORT,'refused by test'); END"));
    auto importer =
        Load(OwnStatement(QStringLiteral("62512345678"),
                          {QStringLiteral("2021-03-01,ONE,-1.00,0"), QStringLiteral("2021-03-02,TWO,-2.00,0"),
                           QStringLiteral("2021-03-03,BOOM,-3.00,0"), QStringLiteral("2021-03-04,FOUR,-4.00,0")}));
    // Lines ONE and TWO are already written when BOOM is refused, so the unchanged books below
    // show that they were taken back.
    EXPECT_FALSE(importer->Save());
    EXPECT_TRUE(importer->LastError.contains(QLatin1String("refused by test"))) << importer->LastError.toStdString();
    EXPECT_EQ(Books(), before);

    // A failure at the very end (the balance row, written by a helper that reports errors
    // only to the connector) takes the lines with it too.
    Exec(QStringLiteral("DROP TRIGGER refuse"));
    Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Balances BEGIN SELECT RAISE(ABORT,'no balance'); END"));
    // The same importer is saved again without a new load: a failed Save has to leave its lines
    // ready for another try.
    EXPECT_FALSE(importer->Save());
    EXPECT_TRUE(importer->LastError.contains(QLatin1String("no balance"))) << importer->LastError.toStdString();
    EXPECT_EQ(Books(), before);

    Exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_TRUE(importer->Save()) << importer->LastError.toStdString();
    // One earlier line and the four of this statement. Anything left over from the two failed
    // tries would make it more.
    EXPECT_EQ(Count(), 5);
}

TEST_F(Importer, AFileWithoutAccountAsksForOne)
{
    auto importer = std::make_unique<TTilloraImporter>(*C);
    importer->FileName = WriteFile(OwnStatement(QString(), kMarch));
    importer->LayoutCode = 41;
    // Without an account LoadFile returns false and does not throw, so the caller can set
    // OnMissingAccount and load again with the same importer.
    EXPECT_FALSE(importer->LoadFile()) << "no account and no one to ask";
    int asked = 0;
    importer->OnMissingAccount = [&] {
        ++asked;
        return QStringLiteral(" 777 ");
    };
    ASSERT_TRUE(importer->LoadFile());
    EXPECT_EQ(asked, 1);
    // The blanks around the answer are removed. Kept, they would make " 777 " and "777" two
    // different accounts in the books.
    EXPECT_EQ(importer->Account, QStringLiteral("777"));
    ASSERT_TRUE(importer->Save()) << importer->LastError.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SAccountCode='777'")), 4);
    EXPECT_EQ(C->BankAccount, QStringLiteral("777"));

    importer->FileName = WriteFile(QStringLiteral("nothing any bank writes\n"));
    importer->LayoutCode = LayoutUnknown;
    // Text that fits no known layout is an error and is thrown, unlike the absent account above,
    // which is only a false result.
    EXPECT_THROW(importer->LoadFile(), TImportError);
}

// Two accounts of one OFX file whose ids end in the same check digit, each charged the same fee
// on the same day: each account's lines go to that account, and neither's are taken for the
// other's.
TEST_F(Importer, TheAccountsOfOneOfxFileAreImportedApart)
{
    // Fills one statement block per account. The amounts use a decimal comma, so -12,50 has to be
    // read as -12.5, and each block gets its own transaction ids, A-1 and A-2 or B-1 and B-2.
    const auto statement = [](const char *acctId, const char *fitId) {
        return QStringLiteral("<STMTTRNRS><STMTRS><BANKACCTFROM><BANKID>237<ACCTID>%1</BANKACCTFROM><BANKTRANLIST>"
                              "<DTSTART>20210301<DTEND>20210331\n"
                              "<STMTTRN><TRNTYPE>FEE<DTPOSTED>20210331<TRNAMT>-12,50<FITID>%2-1<NAME>TARIFA\n"
                              "<MEMO>TARIFA MENSAL</STMTTRN>\n"
                              "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20210310<TRNAMT>100,00<FITID>%2-2<NAME>PIX\n"
                              "<MEMO>PIX RECEBIDO</STMTTRN>\n"
                              "</BANKTRANLIST><LEDGERBAL><BALAMT>500,00<DTASOF>20210331</LEDGERBAL></STMTRS>"
                              "</STMTTRNRS>\n")
            .arg(QLatin1String(acctId), QLatin1String(fitId));
    };
    const QString path = WriteFile(QStringLiteral("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1>")
                                   + statement("455000-5", "A") + statement("123456-5", "B")
                                   + QStringLiteral("</BANKMSGSRSV1></OFX>\n"));
    // Each call uses a new importer on the same file, so what one run knows about the other can
    // only come from the books.
    const auto import = [&](const QString &wanted) {
        TTilloraImporter importer(*C);
        importer.FileName = path;
        importer.LayoutCode = 1;
        importer.WantedAccount = wanted;
        EXPECT_TRUE(importer.LoadFile());
        EXPECT_TRUE(importer.Save()) << importer.LastError.toStdString();
        return std::make_pair(importer.Account, importer.NewLines);
    };
    // With no account asked for, the first one in the file is taken. The later calls name the
    // second account, which is new once and fully recognised the next time.
    EXPECT_EQ(import(QString()), std::make_pair(QStringLiteral("455000-5"), 2));
    EXPECT_EQ(import(QStringLiteral("123456-5")), std::make_pair(QStringLiteral("123456-5"), 2));
    EXPECT_EQ(import(QStringLiteral("123456-5")), std::make_pair(QStringLiteral("123456-5"), 0));
    EXPECT_EQ(Rows(QStringLiteral("SELECT SAccountCode || '|' || STransID || '|' || FOriginAmt FROM DnlBanks "
                                  "ORDER BY SAccountCode, STransID")),
              QStringList({QStringLiteral("123456-5|B-1|-12.5"), QStringLiteral("123456-5|B-2|100"),
                           QStringLiteral("455000-5|A-1|-12.5"), QStringLiteral("455000-5|A-2|100")}));
}

TEST_F(Importer, LongTransactionNumbersOfTheFileAreFoldedAndRecognised)
{
    // Two numbers that differ only after the 32 characters the books keep.
    const QString file = OwnStatement(
        QStringLiteral("62512345678"),
        {QStringLiteral("2021-05-02,DEBIT ORDER ONE,-10.00,0,G,,,,0,,,20210502-DO-0000000000000000000000000000000001"),
         QStringLiteral("2021-05-02,DEBIT ORDER TWO,-20.00,0,G,,,,0,,,20210502-DO-0000000000000000000000000000000002")},
        true);
    // A plain cut at 32 characters would give both lines the same id, and the second could be
    // taken for the first.
    EXPECT_EQ(Import(file)->NewLines, 2);
    const QStringList ids = Rows(QStringLiteral("SELECT STransID FROM DnlBanks ORDER BY SMemo"));
    ASSERT_EQ(ids.size(), 2);
    // The ids have to differ although the first 32 characters agree, so the tail must play a part
    // in the folded id, which the loop below still holds to 32 characters.
    EXPECT_NE(ids.at(0), ids.at(1));
    for (const QString &id : ids)
        EXPECT_EQ(id.size(), 32) << id.toStdString();
    // The folding must give the same id for the same number on every import; otherwise both lines
    // would look new again.
    EXPECT_EQ(Import(file)->NewLines, 0);
    EXPECT_EQ(Count(), 2);
}

TEST_F(Importer, ExportedSpreadsheetsReadBackWithTheSameRows)
{
    // Loaded but not saved: the export works from the importer's lines and needs nothing in the
    // books.
    auto importer = Load(OwnStatement(QStringLiteral("62512345678"),
                                      {QStringLiteral("2021-03-01,\"O'BRIEN & SONS <PTY>\",-245.90,4754.10"),
                                       QStringLiteral("2021-03-02,CLIENT PAYMENT,1234.50,5988.60")}));
    for (const char *name : {"lines.xlsx", "lines.ods"}) {
        const QString path = FDir.filePath(QString::fromLatin1(name));
        ExportImportedLines(*importer, path);
        const auto sheet = TSpreadsheet::Open(path);
        EXPECT_EQ(sheet->Format(),
                  QString::fromLatin1(name).endsWith(QLatin1String("ods")) ? TWorkbookFormat::Ods
                                                                           : TWorkbookFormat::Xlsx);
        // Rows count from 0: the headings are row 0 and the two lines are rows 1 and 2.
        ASSERT_EQ(sheet->LastRow(), 2) << name;
        EXPECT_EQ(sheet->CellText(0, 0), QStringLiteral("Date"));
        EXPECT_EQ(sheet->CellText(0, 9), QStringLiteral("Account Description"));
        // Deposits first, then withdrawals, as the preview lists them.
        EXPECT_EQ(sheet->CellText(1, 1), QStringLiteral("CLIENT PAYMENT")) << name;
        // A cell that does not read as a number gives 0 here, which fails the comparison instead
        // of reading an empty optional.
        EXPECT_EQ(sheet->CellNumber(1, 2).value_or(0), 1234.5) << name;
        EXPECT_EQ(sheet->CellText(2, 0), QStringLiteral("01/03/2021")) << name;
        // The apostrophe, ampersand and angle brackets have meaning in the XML inside both
        // formats, so this fails if they are not escaped on writing and restored on reading.
        EXPECT_EQ(sheet->CellText(2, 1), QStringLiteral("O'BRIEN & SONS <PTY>")) << name;
        EXPECT_EQ(sheet->CellNumber(2, 2).value_or(0), -245.9) << name;
        EXPECT_EQ(sheet->CellText(2, 6), QStringLiteral("W0301001")) << name;
    }
    // The file name's ending decides the format, and one that is not supported is refused with an
    // exception.
    EXPECT_THROW(ExportImportedLines(*importer, FDir.filePath(QStringLiteral("lines.csv"))), TTilloraError);
}

TEST_F(Importer, AStatementWithoutLinesLeavesThePeriodAlone)
{
    Import(OwnStatement(QStringLiteral("62512345678"), kMarch));
    // A statement with headings and no lines still loads and saves successfully; Import checks
    // both steps.
    auto empty = Import(OwnStatement(QStringLiteral("62512345678"), {}));
    EXPECT_EQ(empty->NewLines, 0);
    EXPECT_FALSE(empty->RowsAdded);
    EXPECT_EQ(Setting(QStringLiteral("saveAsFROM_62512345678")), QStringLiteral("2021-03-01"));
    EXPECT_EQ(Setting(QStringLiteral("saveAsTo_62512345678")), QStringLiteral("2021-03-02"));
}

TEST_F(Importer, ThePeriodInViewStaysWhenItHoldsTheStatement)
{
    // The user looks at the whole quarter: March's statement falls inside it and the period stays.
    C->WriteDateSetting(1, QStringLiteral("saveAsFROM_62512345678"), QDate(2021, 1, 1));
    C->WriteDateSetting(1, QStringLiteral("saveAsTo_62512345678"), QDate(2021, 3, 31));
    // The statement covers 1 to 2 March, inside 1 January to 31 March. Narrowing the view to it
    // would hide the rest of the quarter.
    Import(OwnStatement(QStringLiteral("62512345678"), kMarch));
    EXPECT_EQ(Setting(QStringLiteral("saveAsFROM_62512345678")), QStringLiteral("2021-01-01"));
    EXPECT_EQ(Setting(QStringLiteral("saveAsTo_62512345678")), QStringLiteral("2021-03-31"));

    // April's lies outside: the view moves to it, so its lines are seen.
    Import(OwnStatement(QStringLiteral("62512345678"),
                        {QStringLiteral("2021-04-01,RENT,-1000.00,4850.60"),
                         QStringLiteral("2021-04-03,CLIENT PAYMENT,200.00,5050.60")}));
    // The period is replaced and not stretched: it starts on 1 April, not on 1 January as it would
    // if the old range were extended.
    EXPECT_EQ(Setting(QStringLiteral("saveAsFROM_62512345678")), QStringLiteral("2021-04-01"));
    EXPECT_EQ(Setting(QStringLiteral("saveAsTo_62512345678")), QStringLiteral("2021-04-03"));
}

TEST_F(Importer, BooksWithoutTheirRecordKeyTakeNoLinesUntilTheKeyIsBuilt)
{
    Import(OwnStatement(QStringLiteral("62512345678"), kMarch.mid(0, 2)));
    // What an earlier release could leave: the key elsewhere, WRecordNo a plain column, and a
    // table in the way of the rebuild that would move the key back.
    ASSERT_TRUE(C->RebuildWithPrimaryKey(QStringLiteral("DNLBANKS"), QStringLiteral("STRANSID,WLINEID")));
    // The name is the one the rebuild needs for itself, so as long as this table exists the next
    // OpenDatabase cannot put the key back.
    Exec(QStringLiteral("CREATE TABLE old_DNLBANKS (x INTEGER)"));
    C->OpenDatabase();
    ASSERT_TRUE(C->RecordKeyMissing());
    const QStringList before = Books();

    // Loading still works without the key; it is Save that refuses, before it changes anything in
    // the books.
    auto refused = Load(OwnStatement(QStringLiteral("62512345678"), kMarch));
    EXPECT_FALSE(refused->Save());
    EXPECT_EQ(refused->LastError, TdmSQL3::LinesRefusedText());
    EXPECT_EQ(Books(), before);

    // The next opening with nothing in the way builds the key; the statement then goes in
    // and every line has a number of its own.
    Exec(QStringLiteral("DROP TABLE old_DNLBANKS"));
    C->OpenDatabase();
    ASSERT_FALSE(C->RecordKeyMissing());
    auto accepted = Import(OwnStatement(QStringLiteral("62512345678"), kMarch));
    // Two of March's four lines were stored before the key was lost, and they are still recognised
    // after the rebuild, so only the other two are new.
    EXPECT_EQ(accepted->NewLines, 2);
    EXPECT_EQ(Count(), 4);
    // Counting distinct values above 0 rules out empty, zero and repeated record numbers in one
    // check.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(DISTINCT WRecordNo) FROM DnlBanks WHERE WRecordNo>0")).toInt(), 4);
}

// A line whose date or amount did not read is named, then stored as read or left out as the
// user chose; a second import of the file brings the lines left out, and a third adds nothing.
TEST_F(Importer, LinesThatDidNotReadAreLeftOutOrStoredAsTheUserChose)
{
    QFile source(TestDataPath(QStringLiteral("import/checks/malformed-lines-34.csv")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString statement = QString::fromLatin1(source.readAll());
    // Runs the same statement with either choice. ProblemLines is 2 both times, since it counts
    // the lines that did not read and not what is done with them.
    const auto load = [&](bool leaveOut) {
        auto importer = std::make_unique<TTilloraImporter>(*C);
        importer->FileName = WriteFile(statement);
        importer->LayoutCode = 34;
        importer->OnMissingAccount = [] { return QStringLiteral("4012345678"); };
        importer->LeaveOutProblemLines = leaveOut;
        EXPECT_TRUE(importer->LoadFile());
        EXPECT_EQ(importer->ProblemLines, 2);
        EXPECT_TRUE(importer->Save()) << importer->LastError.toStdString();
        return importer;
    };

    auto first = load(true);
    EXPECT_EQ(first->LeftOutLines, 2);
    EXPECT_EQ(Rows(QStringLiteral("SELECT DTransDate,SMemo,FOriginAmt FROM DnlBanks ORDER BY DTransDate")),
              (QStringList{QStringLiteral("2012-02-28|DEPOSIT|1000"), QStringLiteral("2012-03-02|ATM WITHDRAWAL|-50"),
                           QStringLiteral("2012-03-03|SERVICE FEE|-5")}));
    EXPECT_EQ(Setting(QStringLiteral("saveAsFROM_4012345678")), QStringLiteral("2012-02-28"))
        << "the period is that of the lines kept";
    // The closing balance is the statement's and not the sum of the lines kept. Those add up to
    // 1000 - 50 - 5 = 945; the purchase of 100 that was left out brings it to 845.
    EXPECT_EQ(Rows(QStringLiteral("SELECT FOpen,FClose FROM Balances")), QStringList{QStringLiteral("0|845")});

    auto second = load(false);
    // The file has five lines: three were stored by the first import, and the two left out then
    // are new now.
    EXPECT_EQ(second->NewLines, 2);
    EXPECT_EQ(second->StoredLines, 3);
    EXPECT_EQ(second->LeftOutLines, 0);
    // What did not read is stored with a stand-by value: 1990-01-01 for the purchase's date and 0
    // for the debit order's amount. The batch filter shows just what this second import added.
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT DTransDate,SMemo,FOriginAmt FROM DnlBanks WHERE WBatchID=101 ORDER BY "
                            "DTransDate")),
        (QStringList{QStringLiteral("1990-01-01|CARD PURCHASE|-100"), QStringLiteral("2012-03-01|DEBIT ORDER|0")}))
        << "stored as read, each named in a warning: "
        << second->Reader()->Warnings.join(QLatin1Char('\n')).toStdString();

    // The stand-by date and amount come out the same on each reading, so the lines stored with
    // them are recognised as well.
    EXPECT_EQ(load(false)->NewLines, 0);
    EXPECT_EQ(Count(), 5);
}

// A file taken for a layout it is not of is refused before anything is looked up or stored.
TEST_F(Importer, AFileOfAnotherLayoutStoresNothing)
{
    const QStringList before = Books();
    TTilloraImporter importer(*C);
    importer.FileName = TestDataPath(QStringLiteral("import/checks/foreign-dates-34.csv"));
    importer.LayoutCode = 34;
    // An account is on offer, so the load cannot stop for want of one; what is tested is the
    // refusal of the file's contents.
    importer.OnMissingAccount = [] { return QStringLiteral("4012345678"); };
    EXPECT_THROW(importer.LoadFile(), TImportError);
    EXPECT_EQ(Books(), before);
}

// Lines stored by an earlier reading of the bank's text (character references kept as written,
// a value cut at a double quote) are the same lines once the text reads right: a new import of
// the statement stores none of them again.
TEST_F(Importer, LinesStoredUnderAnEarlierReadingOfTheirTextAreRecognised)
{
    Import(OwnStatement(QStringLiteral("62512345678"),
                        {QStringLiteral("2021-03-01,AT&amp;T MOBILE,-45.00,955.00"),
                         QStringLiteral("2021-03-02,IOF de,-3.20,951.80")}));
    // Both IOF lines have the date, the amount and the opening words of the stored "IOF de", so
    // either could be taken for it. The doubled quotes are the CSV form of one double quote inside
    // a quoted field.
    auto again = Import(OwnStatement(QStringLiteral("62512345678"),
                                     {QStringLiteral("2021-03-01,AT&T MOBILE,-45.00,955.00"),
                                      QStringLiteral("2021-03-02,\"IOF de \"\"Leupay.Eu\"\"\",-3.20,951.80"),
                                      QStringLiteral("2021-03-02,\"IOF de \"\"Other\"\"\",-3.20,948.60")}));
    // AT&T MOBILE answers to the stored AT&amp;T MOBILE, and one of the IOF lines to "IOF de". A
    // stored line is used up once matched, so the other IOF line counts as new and two stored
    // lines become three.
    EXPECT_EQ(again->StoredLines, 2);
    EXPECT_EQ(again->NewLines, 1) << "one stored line answers for one line of the file";
    EXPECT_EQ(Count(), 3);
}

// A bank's fee mark goes from the ledger description without leaving a blank in its place.
TEST_F(Importer, TheFeeMarkLeavesNoBlankInTheLedgerDescription)
{
    Import(OwnStatement(QStringLiteral("62512345678"), {QStringLiteral("2021-03-31,#SERVICE FEES,-45.00,955.00")}));
    // Only the ledger description loses the mark; SMemo keeps the bank's text as it came.
    EXPECT_EQ(Rows(QStringLiteral("SELECT SMemo || '|' || SDescription FROM DnlBanks")),
              QStringList{QStringLiteral("#SERVICE FEES|SERVICE FEES")});
}
