// The lists behind the lookup window and the abbreviation list, on personal books: each kind's
// rows, the shared sort order, typed filtering, picking, and abbreviation editing.
#include "workspace/lookups.h"

#include "core/globals.h"
#include "store/fsql3database.h"
#include "support/personalbooks.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test gets new books with a few rows per table and reads results two ways: Keys() gives what
// a list shows, in its order, and Scalars() what the database holds.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The accounts are inserted out of code order, so a sorted list proves the sort. The third
        // account value separates ledger accounts (0), customers (1) and suppliers (2); 8400 is
        // the only account with WFinCat 960 and the only one the bank lookup lists. Budget B2 has
        // BActive 0 and must stay out of the budget lookup.
        for (const char *sql : {
                 "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,WFinCat) VALUES "
                 "('4000','Bank charges',0,0),('5200','Fuel',0,0),('1000','Abc sales',0,0),('8400','Cheque "
                 "account',0,960),"
                 "('SMITH01','Smith and Co',1,0),('ABCO','Abacus Traders',1,0),('INSURE','Insure Ltd',2,0)",
                 "INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                 "('1','VAT 15%',1500,'2018-04-01','2099-12-31'),('0','Zero rated',0,'2010-01-01','2030-12-31')",
                 "INSERT INTO Projects (SCode,SDescription) VALUES ('P1','Project one')",
                 "INSERT INTO Budgets (SCode,SDescription,BActive) VALUES ('B1','Budget one',1),('B2','Old budget',0)",
                 "INSERT INTO Abreviation VALUES ('p','Payment thank you.')",
             }) {
            QSqlQuery q(FDb);
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql << ": " << q.lastError().text().toStdString();
        }
        // The sort order lives in the connector, not in a list, so each test has to start from a
        // known one: code ascending.
        C->SortColumn = 0;
        C->SortAscending = true;
    }
    void TearDown() override {}
    QStringList Keys(const TLookupList &list)
    {
        QStringList keys;
        for (int r = 0; r < list.RowCount(); ++r)
            keys << list.Key(r);
        return keys;
    }
    // The query must yield two columns, which are joined as "key=text".
    QStringList Scalars(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(sql));
        while (q.next())
            out << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return out;
    }

    // Books has to stay first: the references below bind to its members, and members are
    // initialised in the order they are declared.
    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
};

} // namespace

TEST_F(Lookups, EachKindListsItsRows)
{
    const struct {
        int Kind;
        const char *Caption;
        QStringList Keys;
    } cases[] = {
        {akLedgerAccounts, "Select Gl Account ", {"1000", "4000", "5200", "8400"}},
        {akCustomer, "Select Customer", {"ABCO", "SMITH01"}},
        {akSupplier, "Select Supplier", {"INSURE"}},
        {akBankTransfer, "Select Bank Account", {"8400"}},
        {akVatPayRefund, "Select GL Account Tax Type", {"0", "1"}},
        {akTaxAccount, "Select GL Account Tax Type", {"0", "1"}},
        {akBudget, "Select Budget Code", {"B1"}},
        {akAbbreviation, "Select Abbreviation", {"p"}},
        {akProject, "Select Projects/Cost Code", {"P1"}},
    };
    for (const auto &c : cases) {
        TLookupList list(*C, c.Kind);
        list.Open();
        EXPECT_EQ(list.Info().Caption, QString::fromLatin1(c.Caption)) << c.Kind;
        EXPECT_EQ(Keys(list), c.Keys) << c.Kind;
    }
    TLookupList tax(*C, akVatPayRefund);
    tax.Open();
    ASSERT_EQ(tax.Info().Columns.size(), 5u);
    EXPECT_EQ(tax.Info().WindowWidth, 600);
    // Sorted by code, the zero rate is row 0 and VAT 15% is row 1. Its stored 1500 is in
    // hundredths of a percent and shows as 15.00.
    EXPECT_EQ(tax.Text(1, 2), QStringLiteral("15.00")) << "the rate column";
    EXPECT_EQ(tax.Text(1, 1), QStringLiteral("VAT 15%"));
}

TEST_F(Lookups, SortOrderIsSharedAndKeptWithinEachKind)
{
    // The user sorted the customers by description...
    TLookupList customers(*C, akCustomer);
    customers.Open();
    // The order so far is column 0 ascending, so this click changes the column and "Smith and Co"
    // comes before "Abacus Traders". The next click finds the column unchanged and just reverses
    // the direction.
    customers.HeaderClicked(1);
    EXPECT_EQ(C->SortColumn, 1);
    EXPECT_FALSE(C->SortAscending) << "a first click on another column sorts it descending";
    EXPECT_EQ(Keys(customers), (QStringList{QStringLiteral("SMITH01"), QStringLiteral("ABCO")}));
    customers.HeaderClicked(1);
    EXPECT_TRUE(C->SortAscending);
    EXPECT_EQ(Keys(customers), (QStringList{QStringLiteral("ABCO"), QStringLiteral("SMITH01")}));

    // ...so the tax lookup opens sorted by description too.
    TLookupList tax(*C, akVatPayRefund);
    tax.Open();
    EXPECT_EQ(C->SortColumn, 1);
    tax.HeaderClicked(4); // "Date End"
    EXPECT_EQ(C->SortColumn, 4);
    // The next tax lookup keeps the column within its range: "Date Start".
    TLookupList again(*C, akTaxAccount);
    // This kind stops at column 3, so Open() lowers the shared 4 to 3 and writes it back to the
    // connector.
    again.Open();
    EXPECT_EQ(C->SortColumn, 3);
    // A freshly opened lookup: the current column first goes ascending, then descending.
    TLookupList fresh(*C, akVatPayRefund);
    fresh.Open();
    // Column 3 is current here, so the first click moves to column 2 and sorts it descending; the
    // second turns it ascending and the third descending again.
    fresh.HeaderClicked(2);
    fresh.HeaderClicked(2);
    EXPECT_TRUE(C->SortAscending);
    fresh.HeaderClicked(2);
    EXPECT_FALSE(C->SortAscending);
}

TEST_F(Lookups, TypingFiltersOnTheSortColumnAndPickingFillsTheRecord)
{
    TLookupList list(*C, akLedgerAccounts);
    list.Open();
    C->SortColumn = 1; // the description
    // A search matches anywhere in the text: "ab" is found in "Abc sales" alone, while "a" is also
    // in "Bank charges" and "Cheque account" but not in "Fuel".
    list.SetSearchText(QStringLiteral("ab"));
    EXPECT_EQ(Keys(list), QStringList{QStringLiteral("1000")});
    list.SetSearchText(QStringLiteral("a"));
    EXPECT_EQ(Keys(list), (QStringList{QStringLiteral("1000"), QStringLiteral("4000"), QStringLiteral("8400")}));
    // A blank search while filtering shows everything again; before, blanks change nothing.
    list.SetSearchText(QStringLiteral("  "));
    EXPECT_FALSE(list.Filtering());
    EXPECT_EQ(list.RowCount(), 4);
    // Typed text is data: "%" and "_" match themselves.
    list.SetSearchText(QStringLiteral("%"));
    EXPECT_EQ(list.RowCount(), 0);
    list.SetSearchText(QStringLiteral("_"));
    EXPECT_EQ(list.RowCount(), 0);

    // The filter has to go first, since the "_" search left no rows for FindCode() to look
    // through.
    list.SetSearchText(QString());
    TBankRecord bank;
    // Both fields are filled beforehand to show that Pick() replaces the account code and leaves
    // BankName alone.
    bank.Account.Code = QStringLiteral("old");
    bank.BankName = QStringLiteral("kept");
    const int row = list.FindCode(QStringLiteral("5200"));
    ASSERT_GE(row, 0);
    ASSERT_TRUE(list.Pick(row, bank));
    EXPECT_EQ(bank.Account.Code, QStringLiteral("5200"));
    EXPECT_EQ(bank.Account.Description, QStringLiteral("Fuel"));
    EXPECT_EQ(bank.Account.AccountId, QStringLiteral("0")) << "personal books have no account ids";
    EXPECT_EQ(bank.BankName, QStringLiteral("kept"));
    EXPECT_FALSE(list.Pick(99, bank));
    EXPECT_EQ(list.FindCode(QStringLiteral("none")), -1);
}

TEST_F(Lookups, AbbreviationsAreInsertedOnceTheyHaveTextAndUpdatedUnderTheirCurrentKey)
{
    TAbbreviationList list(*C);
    list.Open();
    EXPECT_EQ(list.KeyField(), QStringLiteral("SCode"));
    ASSERT_EQ(list.Rows().size(), 1u);
    const QString table = QStringLiteral("SELECT SCode, SText FROM Abreviation ORDER BY SCode");

    const int row = list.Add();
    // The second argument chooses the cell: true for the key, false for the text. The new row
    // stays in the list alone until its text arrives, and is then inserted with the key given
    // earlier.
    list.SetCell(row, true, QStringLiteral("r"));
    EXPECT_EQ(Scalars(table), QStringList{QStringLiteral("p=Payment thank you.")}) << "a key alone writes nothing";
    list.SetCell(row, false, QStringLiteral("Rent to O'Brien"));
    EXPECT_EQ(Scalars(table),
              (QStringList{QStringLiteral("p=Payment thank you."), QStringLiteral("r=Rent to O'Brien")}));

    // The key of a stored row changes, and its text is edited again afterwards.
    list.SetCell(0, true, QStringLiteral("q"));
    // The row must now be found under "q". An update still using "p" would hit no row, and the new
    // text would be lost.
    list.SetCell(0, false, QStringLiteral("Payment, thank you"));
    EXPECT_EQ(Scalars(table),
              (QStringList{QStringLiteral("q=Payment, thank you"), QStringLiteral("r=Rent to O'Brien")}));
    EXPECT_EQ(C->LookupAbbreviation(QLatin1Char('q')), QStringLiteral("Payment, thank you"));

    list.Delete(0);
    EXPECT_EQ(Scalars(table), QStringList{QStringLiteral("r=Rent to O'Brien")});
    ASSERT_EQ(list.Rows().size(), 1u);
    EXPECT_EQ(list.Rows()[0].StoredKey, QStringLiteral("r"));
}

TEST(TypedAmounts, ReadInTheDisplayFormat)
{
    // The display format is shared by the whole process, so it is saved here and put back before
    // the last check.
    const TProcessFormat saved = ProcessFormat();
    // The same text can be valid in one format and not in another: "12,50" is refused while the
    // decimal sign is a point and is 1250 cents once it is a comma. "-1 234.5" drops the blank and
    // gets its second decimal filled to give -123450, and "0.005" rounds up to one cent.
    const struct {
        QChar Thousands;
        QChar Decimal;
        const char *Text;
        bool Ok;
        TCents Cents;
    } cases[] = {
        {' ', '.', "500.00", true, 50000}, {' ', '.', "-1 234.5", true, -123450}, {' ', '.', "0.005", true, 1},
        {' ', '.', "12,50", false, 0},     {'.', ',', "12,50", true, 1250},       {'.', ',', "1.234,56", true, 123456},
        {'.', ',', "-0,01", true, -1},     {' ', '.', "abc", false, 0},           {' ', '.', "", false, 0},
        {' ', '.', "1e5", false, 0},       {' ', '.', "5; DROP", false, 0},
    };
    for (const auto &c : cases) {
        ProcessFormat().ThousandSeparator = c.Thousands;
        ProcessFormat().DecimalSeparator = c.Decimal;
        TCents cents = 0;
        EXPECT_EQ(ParseTypedAmount(QString::fromLatin1(c.Text), cents), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(cents, c.Cents) << c.Text;
        }
    }
    ProcessFormat().ThousandSeparator = QLatin1Char('.');
    ProcessFormat().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(DisplayAmount(-123456789), QStringLiteral("-1.234.567,89"));
    ProcessFormat() = saved;
    // The decimal point comes from the restored format; with the comma still set this would read
    // "0,05".
    EXPECT_EQ(DisplayAmount(5), QStringLiteral("0.05"));
}

// What is typed is looked for in the code and the name alike, whichever column the list is
// sorted on: "fue" finds Fuel in a list sorted by code, "52" finds it sorted by name.
TEST_F(Lookups, TypingFindsCodesAndNamesWhateverTheSortColumn)
{
    TLookupList list(*C, akLedgerAccounts);
    list.Open();
    // No ledger code contains "fue" and no name contains "52", so each hit must come from the
    // column the list is not sorted on.
    C->SortColumn = 0;
    list.SetSearchText(QStringLiteral("fue"));
    EXPECT_EQ(Keys(list), QStringList{QStringLiteral("5200")});
    C->SortColumn = 1;
    list.SetSearchText(QStringLiteral("52"));
    EXPECT_EQ(Keys(list), QStringList{QStringLiteral("5200")});
}
