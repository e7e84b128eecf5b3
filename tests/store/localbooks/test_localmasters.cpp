/*
 * Checks how ledger, customer and supplier files are read into the books. A test writes a CSV file
 * with PutMasterFile, which also names it in the setting, then calls ClearMasterList for the kind
 * of list and reads the tables back. How a row finds its account depends on the books: Sage One
 * files have no codes and match by description, while Xero ledger rows match by code. A file that
 * cannot be used raises TImportError and must leave the tables as they were, so several tests
 * compare the contents before and after.
 */
#include "localfixture.h"

#include "core/errors.h"
#include "support/testenv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Longer than the 40 characters that are kept of a description, and with a comma in it, so the
// field has to be quoted in the file.
const QString kLongName = QStringLiteral("Motor Vehicle Expenses - Fuel, Oil and Tolls!");

// A Sage One ledger file with one difficulty in most rows: a name that is too long, a balance that
// is no number, "NO DEFAULT" in capitals, a comma inside quotes and an empty line. The last row
// repeats "Sales" in capitals with another balance and tax type.
QByteArray SageLedger()
{
    return "Name,Category,Active,Opening Balance,Type,Reporting Group,Default Tax Type\r\n"
           "Sales,Sales,Yes,100.50,Income,Sales,Zero Rate\r\n"
           "Accounting Fees,Expenses,Yes,12.5,Expense,Admin,No Default\r\n"
           "\""
        + kLongName.toUtf8()
        + "\",Expenses,Yes,n/a,Expense,Admin,NO DEFAULT\r\n"
          "\"Rent, Office\",Expenses,Yes,-3.25,Expense,Admin,Standard Rate\r\n"
          "\r\n"
          "SALES,Sales,Yes,7,Income,Sales,Standard Rate\r\n";
}

// One row of the Account table as the tests compare it. Opening is in cents, and TaxAccount is the
// number of the tax type, with 0 for none.
struct TAccountRow {
    QString Code, Description, Category, TaxDesc;
    int TaxAccount;
    TCents Opening;
};

// Reads the chart sorted by description, so that two readings can be compared row by row.
QList<TAccountRow> Accounts(TLocalBooks &books)
{
    QList<TAccountRow> rows;
    TQueryPtr q = books.C().OpenQuery(
        QStringLiteral("SELECT SAccountCode,SDescription,SCategory,STaxDesc,WTaxAccount,FOpeningBal,WAccountTypeID "
                       "FROM Account ORDER BY "
                       "SDescription"));
    while (q->Next())
        rows.append({q->Value(0).toString(), q->Value(1).toString(), q->Value(2).toString(), q->Value(3).toString(),
                     q->Value(4).toInt(), AmountToCents(q->Value(5))});
    return rows;
}

// Compares the case as well, so "Sales" does not find "SALES". The result points into rows and is
// good only as long as that list lives and is not changed; it is null when nothing matches.
const TAccountRow *Find(const QList<TAccountRow> &rows, const QString &description)
{
    for (const TAccountRow &r : rows)
        if (r.Description == description)
            return &r;
    return nullptr;
}

} // namespace

// Besides the rows of the file, a Sage One import adds three bank accounts and "VAT Payable". A
// second import must find all of them again and not number them anew.
TEST(LocalMasters, SageLedgerImportMatchesByDescriptionAndAddsTheDefaultAccounts)
{
    // The cut at 40 characters is only tested while the name is longer than that.
    ASSERT_EQ(kLongName.size(), 45);
    TLocalBooks books(mtSageOne);
    books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("Accounts.csv"), SageLedger());
    // Despite its name, this call also reads the ledger file in; the accounts checked below come
    // from it.
    books.C().ClearMasterList(0);
    const QList<TAccountRow> first = Accounts(books);

    QStringList names;
    for (const TAccountRow &r : first)
        names << r.Description;
    // Six rows of data and an empty line give four accounts, since "SALES" falls together with
    // "Sales"... the other four are the added defaults.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Accounting Fees"), QStringLiteral("BANK ACCOUNT 1"),
                           QStringLiteral("BANK ACCOUNT 2"), QStringLiteral("BANK ACCOUNT 3"), kLongName.left(40),
                           QStringLiteral("Rent, Office"), QStringLiteral("SALES"), QStringLiteral("VAT Payable")}));
    // Codes are numbered from 101 in the order of the file; the case-only duplicate updated
    // the first row and kept its code.
    const TAccountRow *sales = Find(first, QStringLiteral("SALES"));
    ASSERT_NE(sales, nullptr);
    EXPECT_EQ(sales->Code, QStringLiteral("101"));
    // The later row won: its 7 became 700 cents, where the first row would have given 10050.
    EXPECT_EQ(sales->Opening, 700);
    EXPECT_EQ(sales->TaxDesc, QStringLiteral("Standard Rate"));
    EXPECT_EQ(sales->TaxAccount, 1);
    const TAccountRow *fees = Find(first, QStringLiteral("Accounting Fees"));
    ASSERT_NE(fees, nullptr);
    EXPECT_EQ(fees->Code, QStringLiteral("102"));
    EXPECT_EQ(fees->Opening, 1250);
    // "No Default" is not stored as text: it leaves the description empty and the number 0,
    // however it is capitalised.
    EXPECT_EQ(fees->TaxDesc, QString());
    EXPECT_EQ(fees->TaxAccount, 0);
    const TAccountRow *longOne = Find(first, kLongName.left(40));
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(longOne->Opening, 0) << "a balance that is not a number reads as 0";
    EXPECT_EQ(longOne->TaxDesc, QString());
    // The comma inside the quotes did not split the name, and the sign of -3.25 was kept.
    EXPECT_EQ(Find(first, QStringLiteral("Rent, Office"))->Opening, -325);
    EXPECT_EQ(Find(first, QStringLiteral("BANK ACCOUNT 1"))->Category, QStringLiteral("Bank Account"));
    EXPECT_TRUE(books.C().IsBankAccount(Find(first, QStringLiteral("BANK ACCOUNT 2"))->Code));
    EXPECT_EQ(Find(first, QStringLiteral("VAT Payable"))->Category, QStringLiteral("Current Liabilities"));
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), 16);

    // The same file again: the same accounts under the same codes.
    books.C().ClearMasterList(2);
    const QList<TAccountRow> second = Accounts(books);
    ASSERT_EQ(second.size(), first.size());
    // Both lists are sorted by description, so equal positions mean the same account. A changed
    // code here would cut the account off from whatever refers to it by code.
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].Code, first[i].Code) << first[i].Description.toStdString();
        EXPECT_EQ(second[i].Description, first[i].Description);
    }
}

// An import is all or nothing: the good row before the bad line must not stay, and neither may the
// tax types that were rewritten at the start.
TEST(LocalMasters, AMalformedLineIsReportedWithItsNumberAndNothingOfTheFileIsKept)
{
    const struct {
        const char *Content;
        int Line;
    } cases[] = {
        {"Name,Category,Active,Opening Balance,Type,Reporting Group,Default Tax Type\n"
         "New One,Sales,Yes,1,Income,Sales,Zero Rate\n"
         "Short,Sales\n"
         "Another,Sales,Yes,1,Income,Sales,Zero Rate\n",
         3},
        {"Name,Category,Active,Opening Balance,Type,Reporting Group,Default Tax Type\n"
         "New One,Sales,Yes,1,Income,Sales,Zero Rate\n"
         "\"Two\nlines\",Sales,Yes,1,Income,Sales,Zero Rate\n"
         "\"Open,Sales,Yes,1,Income,Sales,Zero Rate\n"
         "Another,Sales,Yes,1,Income,Sales,Zero Rate\n",
         5},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.Line);
        TLocalBooks books(mtSageOne);
        books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("Accounts.csv"), SageLedger());
        // A good import first, so that there are accounts which the failed one could damage.
        books.C().ImportGLMasterFile();
        const int before = books.Count(QStringLiteral("SELECT COUNT(*) FROM Account"));
        // The default rate is 1500, so 1600 is still there afterwards only if the rewriting of the
        // tax types was undone.
        books.C().ExecSQL(QStringLiteral("UPDATE TaxAccount SET WTaxRate=1600 WHERE SAccountCode='01'"));

        books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("Broken.csv"), QByteArray(t.Content));
        // Caught by hand because the line number and the text of the exception are examined, not
        // just its type.
        try {
            books.C().ClearMasterList(0);
            ADD_FAILURE() << "the broken file was taken";
        } catch (const TImportError &e) {
            EXPECT_EQ(e.LineNo(), t.Line);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Line %1").arg(t.Line))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Broken.csv")));
        }
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), before);
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account WHERE SDescription='New One'")), 0);
        EXPECT_EQ(books.Count(QStringLiteral("SELECT WTaxRate FROM TaxAccount WHERE SAccountCode='01'")), 1600)
            << "the tax types written before the bad line went back too";
    }
}

// Columns are found by their heading, with blanks and the leading star ignored, and not by
// position.
TEST(LocalMasters, XeroChartColumnsFollowTheHeaderWhereverTheyStand)
{
    // All three files describe the same three accounts, so one expected list serves them all.
    // "*Account Type" with its "x" and "AccountNumber" with its 999 are there to be mistaken for
    // "Type" and "Code".
    const struct {
        const char *Header;
        const char *Rows;
    } files[] = {
        // the package's own order
        {"*Code,*Account Type,*Name,Description,*Type,*Tax Code,Dashboard\n",
         "200,x,Sales,,Revenue,Standard Rate Sales,Yes\n090,x,Business Bank,,bank,No Default,No\n"
         "310,x,Cost of Goods,,Direct Costs,Standard Rate Purchases,Yes\n"},
        // shuffled, starred, with "Code" after "AccountNumber"
        {" *Name ,Description,*Tax Code,*Type,AccountNumber,*Code\n",
         "Sales,,Standard Rate Sales,Revenue,999,200\nBusiness Bank,,No Default,BANK,998,090\n"
         "Cost of Goods,,Standard Rate Purchases,Direct Costs,997,310\n"},
        // "Code" before "AccountNumber" still wins
        {"Code,AccountNumber,Type,Name,Tax Code\n",
         "200,999,Revenue,Sales,Standard Rate Sales\n090,998,Bank,Business Bank,\n"
         "310,997,Direct Costs,Cost of Goods,Standard Rate Purchases\n"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.Header);
        TLocalBooks books(mtXero);
        books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("ChartOfAccounts.csv"),
                            QByteArray(f.Header) + QByteArray(f.Rows));
        books.C().ClearMasterList(0);
        TQueryPtr q =
            books.C().OpenQuery(QStringLiteral("SELECT SAccountCode,SDescription,SCategory,WTaxAccount,WAccountTypeID "
                                               "FROM Account ORDER BY SAccountCode"));
        // The category is put in small letters before comparing, because the files write "bank",
        // "BANK" and "Bank".
        QStringList got;
        while (q->Next())
            got << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(q->Value(0).toString(), q->Value(1).toString(), q->Value(2).toString().trimmed().toLower())
                       .arg(q->Value(3).toInt())
                       .arg(q->Value(4).toInt());
        // Each entry reads code, name, category, tax type and account type. "Standard Rate Sales"
        // is tax type 15 and "Standard Rate Purchases" 13, while "No Default" and an empty field
        // both give 0. Account type 3 marks the bank account.
        EXPECT_EQ(got,
                  (QStringList{QStringLiteral("090|Business Bank|bank|0|3"), QStringLiteral("200|Sales|revenue|15|0"),
                               QStringLiteral("310|Cost of Goods|direct costs|13|0")}));
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account WHERE SDescription LIKE 'BANK ACCOUNT%'")),
                  0)
            << "no Sage One default accounts in Xero books";
    }
}

// The code is what identifies a Xero account. Code 200 comes again with a new name and is renamed;
// "Cost of Goods" comes again under 320 and counts as a new account. Code 310 is no longer in the
// file but stays, since an import does not remove accounts.
TEST(LocalMasters, XeroReimportUpdatesByCodeAndAddsAChangedCode)
{
    TLocalBooks books(mtXero);
    const QByteArray header = "*Code,*Account Type,*Name,Description,*Type,*Tax Code\n";
    books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("Chart.csv"),
                        header + "200,x,Sales,,Revenue,Standard Rate Sales\n310,x,Cost of Goods,,Direct Costs,\n");
    books.C().ClearMasterList(0);
    books.PutMasterFile(QStringLiteral("MasterGlFile"), QStringLiteral("Chart.csv"),
                        header
                            + "200,x,Sales Income,,Revenue,Standard Rate Sales\n320,x,Cost of Goods,,Direct Costs,\n");
    books.C().ClearMasterList(0);
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SAccountCode||':'||SDescription FROM Account ORDER BY 1")),
              (QStringList{QStringLiteral("200:Sales Income"), QStringLiteral("310:Cost of Goods"),
                           QStringLiteral("320:Cost of Goods")}));
}

TEST(LocalMasters, ContactFilesAddOnceAndUpdateAfterwards)
{
    // In the Sage One file "Paper Co" and "paper co" are one supplier: it keeps number 1 and takes
    // the later spelling, and "O'Brien" becomes 2. The expected lists are in the order of the
    // codes, which is why "OB" comes before "P1".
    const struct {
        TModuleType Module;
        const char *Content;
        QStringList Expected; // code:description
    } cases[] = {
        // Sage One contacts carry no code: matched by name, numbered by the books.
        {mtSageOne,
         "Name,Category\nPaper Co,Stationery\npaper co,Office\nO'Brien,Trade\n",
         {QStringLiteral("1:paper co"), QStringLiteral("2:O'Brien")}},
        // Xero contacts keep the package's account number.
        {mtXero,
         "*ContactName,AccountNumber,EmailAddress\nPaper Co,S-01,a@b\nO'Brien,S-02,\n",
         {QStringLiteral("S-01:Paper Co"), QStringLiteral("S-02:O'Brien")}},
        // Stand-alone: name and code.
        {mtTillora,
         "Name,Code\nPaper Co,P1\nO'Brien,OB\n",
         {QStringLiteral("OB:O'Brien"), QStringLiteral("P1:Paper Co")}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(int(t.Module));
        TLocalBooks books(t.Module);
        // Stand-alone books start with a supplier of their own, which would otherwise turn up
        // among the expected rows.
        books.C().DeleteAllAccounts(akSupplier);
        books.PutMasterFile(QStringLiteral("MasterSupp"), QStringLiteral("Suppliers.csv"), QByteArray(t.Content));
        // The first run adds the rows and the second must update the same ones, with no duplicates
        // and no new numbers.
        for (int run = 0; run < 2; ++run) {
            books.C().ClearMasterList(akSupplier);
            EXPECT_EQ(books.Column(QStringLiteral("SELECT SAccountCode||':'||SDescription FROM suppliers ORDER BY 1")),
                      t.Expected)
                << "run " << run;
        }
    }
}

// Two ways of having no file: the ledger setting names one that does not exist, and the supplier
// setting is empty. Neither counts as an error.
TEST(LocalMasters, AMissingOrUnnamedFileImportsNothing)
{
    TLocalBooks books(mtSageOne);
    books.C().WriteSetting(0, QStringLiteral("MasterGlFile"), QStringLiteral("gone.csv"), QString());
    books.C().WriteSetting(0, QStringLiteral("MasterSupp"), QString(), QString());
    EXPECT_NO_THROW(books.C().ClearMasterList(0));
    EXPECT_NO_THROW(books.C().ClearMasterList(akSupplier));
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), 0);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), 16)
        << "the tax types are written all the same";
}

// A file that is no master file of its kind changes nothing and says why: noise, a workbook or
// an archive, a statement (its columns read as rows all the same), a file larger than any
// master file, a header without a line; CheckMasterFile says the same before anything is
// copied.
TEST(LocalMasters, AFileThatIsNoMasterFileIsRefusedAndChangesNothing)
{
    QTemporaryDir dir;
    QFile xls(TestDataPath(QStringLiteral("import/detect/sheet-date-header-33.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    QFile statement(TestDataPath(QStringLiteral("import/statements/absa-header-34.csv")));
    ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
    const QByteArray statementText = statement.readAll();
    // Reason is the part of the message that must appear. The same statement is turned down at
    // column 1, 3 or 2 depending on the kind of books, because each kind expects other columns in
    // a ledger file.
    const struct {
        TModuleType Module;
        int Kind;
        const char *Name;
        QByteArray Content;
        const char *Reason;
    } cases[] = {
        {mtSageOne, 0, "a truncated workbook", xls.read(4096), "is not text"},
        {mtXero, akSupplier, "noise", QByteArray("Name,Code\n\x01\x02\x03,\xff\n"), "is not text"},
        {mtSageOne, 0, "a statement", statementText, "is not a list of ledger accounts: column 1"},
        {mtXero, 0, "a statement", statementText, "is not a list of ledger accounts: column 3"},
        {mtTillora, 0, "a statement", statementText, "is not a list of ledger accounts: column 2"},
        {mtTillora, akCustomer, "a statement", statementText, "is not a list of customers"},
        {mtTillora, 0, "a header alone", "Code,Name,Type\r\n", "holds no line of ledger accounts"},
        {mtTillora, 0, "rows without a code", "Code,Name,Type\r\n,Sales,Revenue\r\n",
         "holds no line of ledger accounts"},
        {mtSageOne, akSupplier, "nothing at all", QByteArray(), "holds no line of suppliers"},
        {mtXero, 0, "a sparse file of 2 GB", QByteArray(), "it holds more than 64 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " in package " + std::to_string(int(c.Module)));
        TLocalBooks books(c.Module);
        // The setting has to belong to the kind, or ClearMasterList would look for a different
        // file than the one written here.
        const QString setting = c.Kind == akCustomer ? QStringLiteral("MasterCust")
            : c.Kind == akSupplier                   ? QStringLiteral("MasterSupp")
                                                     : QStringLiteral("MasterGlFile");
        books.PutMasterFile(setting, QStringLiteral("List.csv"), c.Content);
        const QString file = books.MasterFolder() + QStringLiteral("/List.csv");
        // PutMasterFile has written an empty file, which is now stretched to 2 GB without writing
        // any data. The qint64 matters, as 2 << 30 does not fit in a 32-bit int.
        if (QByteArray(c.Name).startsWith("a sparse")) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.resize(qint64(2) << 30));
        }
        // Puts the three counts into one text such as "0|0|0", so a single comparison covers all
        // the tables. RDB$DATABASE is Firebird's system table with exactly one row, which makes
        // the SELECT return one line.
        const QString counts =
            QStringLiteral("SELECT (SELECT COUNT(*) FROM Account) || '|' || (SELECT COUNT(*) FROM "
                           "customers) || '|' || (SELECT COUNT(*) FROM suppliers) FROM RDB$DATABASE");
        const QStringList before = books.Column(counts);
        // First the check alone, on the file's path, then the real import through the setting.
        // Both must refuse the file with the same reason.
        for (const bool check : {true, false}) {
            try {
                if (check)
                    books.C().CheckMasterFile(file, c.Kind);
                else
                    books.C().ClearMasterList(c.Kind);
                ADD_FAILURE() << (check ? "passed the check" : "imported");
            } catch (const TImportError &e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("List.csv"))) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Reason))) << e.Message().toStdString();
            }
        }
        // Compared after both attempts, and with the counts from before, since stand-alone books
        // already have starter rows.
        EXPECT_EQ(books.Column(counts), before);
    }
}
