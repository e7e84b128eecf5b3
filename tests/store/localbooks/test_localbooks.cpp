/*
 * Exercises the local connector on real Firebird files: tax types, accounts, contacts, projects,
 * code completion and first-time set-up, and then the making and deleting of company folders. Most
 * tests build a TLocalBooks of one kind, act through its connector and read the tables back with
 * plain SQL through Count and Column, so that a result is checked apart from the method that wrote
 * it. Within a test a step often starts from the rows the step before it left, so the steps cannot
 * be reordered freely. The company tests work on a scoped data folder instead and need no
 * connector.
 */
#include "localfixture.h"

#include "store/fxerodatabase.h"
#include "core/config.h"
#include "store/localcompany.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// One kind of books, the size of its default tax table and one tax type that is looked at closely.
// The rate is a whole number, so 1500 stands for 15 %.
struct TTaxCase {
    TModuleType Module;
    int Rows;
    // Codes that the kind's default numbering leaves out.
    QStringList Missing;
    // a code, its description and rate in hundredths of a percent
    const char *Code;
    const char *Description;
    int Rate;
    // what the tax rate list ("15") shows
    const char *RateType;
};

// Lists the codes by way of OpenTaxCodes, which also carries out a pending reload, so calling this
// is what sets off the rebuild. The rates, if wanted, are appended in the same order as the codes,
// and one index serves both lists.
QStringList TaxList(TdmSage1 &c, QList<int> *rates = nullptr)
{
    QStringList codes;
    TQueryPtr q = c.OpenTaxCodes();
    while (q->Next()) {
        codes << q->Value(0).toString().trimmed();
        // The third column is in percent with decimals, and reading it as an amount gives
        // hundredths: 15.00 becomes 1500, the unit used in TTaxCase.
        if (rates)
            rates->append(int(AmountToCents(q->Value(2))));
    }
    return codes;
}

} // namespace

// With MustReloadTaxTable at 1, the next reading of a tax list puts back the defaults of the
// books' kind and sets the request to 0. The kinds number their types differently: code "15" is
// "VAT Payment / Refund" in Sage One books and "Standard Rate Sales" in the other two.
TEST(LocalBooks, TaxReloadRebuildsTheKindsDefaultTaxTypes)
{
    const TTaxCase cases[] = {
        {mtSageOne, 16, {}, "01", "Standard Rate", 1500, "VAT Payment / Refund"},
        {mtXero,
         17,
         {QStringLiteral("04"), QStringLiteral("07")},
         "15",
         "Standard Rate Sales",
         1500,
         "Standard Rate Sales"},
        {mtTillora,
         17,
         {QStringLiteral("04"), QStringLiteral("07")},
         "09",
         "Old 14% Change in use and Export of 2nd-hand Goods",
         1400,
         "Standard Rate Sales"},
    };
    for (const TTaxCase &t : cases) {
        SCOPED_TRACE(int(t.Module));
        TLocalBooks books(t.Module);
        TdmSage1 &c = books.C();
        // A user's own type and a changed rate go when the table is rebuilt.
        c.ExecSQL(QStringLiteral("INSERT INTO TaxAccount(SAccountCode,SDescription,WTaxRate) VALUES('99','Mine',700)"));
        // A rate of 1 is far from the expected 1500 or 1400, so a row that was kept instead of
        // rebuilt shows up in the rate check.
        c.ExecSQL(QStringLiteral("UPDATE TaxAccount SET WTaxRate=1 WHERE SAccountCode=?"),
                  {QString::fromLatin1(t.Code)});
        c.WriteSetting(0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("1"), QString());

        QList<int> rates;
        const QStringList codes = TaxList(c, &rates);
        ASSERT_EQ(codes.size(), t.Rows) << codes.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(codes.first(), QStringLiteral("00"));
        for (const QString &m : t.Missing)
            EXPECT_FALSE(codes.contains(m)) << m.toStdString();
        EXPECT_FALSE(codes.contains(QStringLiteral("99")));
        const int at = int(codes.indexOf(QString::fromLatin1(t.Code)));
        // indexOf gives -1 for a code that is not there, and rates.at must not be called with
        // that, so the test stops here.
        ASSERT_GE(at, 0);
        EXPECT_EQ(rates.at(at), t.Rate) << "the list shows the rate in percent with its decimals";
        QString description;
        EXPECT_TRUE(
            c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QString::fromLatin1(t.Code), description));
        EXPECT_EQ(description, QString::fromUtf8(t.Description));
        EXPECT_EQ(c.ReadSetting(0, QStringLiteral("MustReloadTaxTable")), QStringLiteral("0"));
        // Without the request the list is read as it is.
        c.ExecSQL(QStringLiteral("DELETE FROM TaxAccount WHERE SAccountCode='00'"));
        // One row fewer is the proof that nothing was rebuilt: a reload on each reading would have
        // brought "00" back and the size to t.Rows.
        EXPECT_EQ(TaxList(c).size(), t.Rows - 1);

        // The tax rate list answers the same request the same way, and lists type "15".
        c.ExecSQL(QStringLiteral("INSERT INTO TaxAccount(SAccountCode,SDescription,WTaxRate) VALUES('99','Mine',700)"));
        c.WriteSetting(0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("1"), QString());
        QStringList rateRows;
        {
            // The inner block ends the query before the counts below are taken.
            TQueryPtr q = c.OpenTaxRates();
            while (q->Next())
                rateRows << q->Value(0).toString().trimmed() + QLatin1Char('|') + q->Value(1).toString().trimmed();
        }
        EXPECT_EQ(rateRows, QStringList{QStringLiteral("15|") + QString::fromUtf8(t.RateType)});
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), t.Rows);
        // One row of the two is left: "00", deleted above, is back, and "99" is gone.
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount WHERE SAccountCode IN ('00','99')")), 1);
        EXPECT_EQ(c.ReadSetting(0, QStringLiteral("MustReloadTaxTable")), QStringLiteral("0"));
    }
}

// Lookups accept "1" for "01", and the tax is the part already inside an amount, not something
// added on top of it. The defaults are written first so that the figures below rest on known
// rates.
TEST(LocalBooks, TaxLookupsPadOneDigitCodesAndComputeFromTheStoredRate)
{
    TLocalBooks books(mtSageOne);
    TdmSage1 &c = books.C();
    c.CreateDefaultTaxAccounts();
    QString description;
    EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("1"), description));
    EXPECT_EQ(description, QStringLiteral("Standard Rate"));
    EXPECT_FALSE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("77"), description));
    // The code "01" exists, so it is the first argument, something other than "ACCOUNT", that
    // makes this fail.
    EXPECT_FALSE(c.ValidateAccount(QStringLiteral("OTHER"), akVatPayRefund, QStringLiteral("01"), description));

    // The tax is amount * rate / (10000 + rate), with the rate in hundredths of a percent. For
    // "01" that is 11500 * 1500 / 11500 = 1500, and the sign of the amount carries over. For "02",
    // at 14 %, 1000 * 1400 / 11400 is 122.8 and rounds to 123. The unknown code "88" gives 0
    // rather than an error.
    const struct {
        const char *Code;
        TCents Amount;
        TCents Tax;
    } amounts[] = {{"1", 11500, 1500}, {"01", -11500, -1500}, {"00", 11500, 0},
                   {"02", 1000, 123},  {"12", 1000, 500},     {"88", 1000, 0}};
    for (const auto &a : amounts)
        EXPECT_EQ(c.GetTaxAmount(QString::fromLatin1(a.Code), a.Amount), a.Tax) << a.Code;

    // The day asked about stands between two results: start and end are filled in with the period
    // of the tax type, and the return value tells whether the day lies inside it.
    QDate start, end;
    EXPECT_TRUE(c.GetTaxPeriod(QStringLiteral("01"), start, QDate(2024, 6, 1), end));
    EXPECT_EQ(start, QDate(2018, 4, 1)) << "15 % from 1 April 2018";
    EXPECT_EQ(end, QDate(2060, 12, 31));
    // The one-digit code is understood here too; the answer is false because the day comes before
    // the start in 2018.
    EXPECT_FALSE(c.GetTaxPeriod(QStringLiteral("1"), start, QDate(2009, 12, 31), end));
    EXPECT_FALSE(c.GetTaxPeriod(QStringLiteral("77"), start, QDate(2024, 6, 1), end));
    // The rate of the day: 14 % up to 31 March 2018, 15 % from the next day, 0 % throughout.
    const struct {
        const char *Code;
        QDate Day;
        bool Valid;
    } periods[] = {{"02", QDate(2018, 3, 31), true}, {"02", QDate(2021, 6, 1), false}, {"01", QDate(2017, 6, 1), false},
                   {"01", QDate(2018, 4, 1), true},  {"05", QDate(2012, 1, 1), true},  {"05", QDate(2024, 1, 1), true}};
    // Both ends of a period count as inside it: 31 March 2018 is still valid for "02", and 1 April
    // 2018 is already valid for "01".
    for (const auto &p : periods)
        EXPECT_EQ(c.GetTaxPeriod(QString::fromLatin1(p.Code), start, p.Day, end), p.Valid)
            << p.Code << " on " << p.Day.toString(Qt::ISODate).toStdString();
}

// A new type is numbered after the highest default, and gaps are not filled. Sage One has 16
// defaults from "00" to "15", so "16" comes next. Xero has 17 defaults but leaves out "04" and
// "07", so they run to "18" and "19" comes next.
TEST(LocalBooks, NewTaxTypeTakesTheNextFreeTwoDigitCodeAndValidatesToItself)
{
    for (TModuleType module : {mtSageOne, mtXero}) {
        TLocalBooks books(module);
        TdmSage1 &c = books.C();
        c.CreateDefaultTaxAccounts();
        const QString expected = module == mtSageOne ? QStringLiteral("16") : QStringLiteral("19");
        TAccRecord r;
        r.Description = QStringLiteral("Tourism levy");
        // This is 1 %, so 10100 with the tax included holds 10100 * 100 / 10100 = 100, the amount
        // checked below.
        r.TaxRate = 100;
        c.AddAccount(akVatPayRefund, r);
        EXPECT_EQ(books.Column(QStringLiteral("SELECT SAccountCode FROM TaxAccount WHERE SDescription='Tourism levy'")),
                  QStringList{expected});
        QString description;
        EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, expected, description));
        EXPECT_EQ(description, r.Description);
        EXPECT_EQ(c.GetTaxAmount(expected, 10100), 100);
        // "01" still names the type it named before.
        EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("1"), description));
        EXPECT_NE(description, r.Description);
    }
}

// Takes each kind of account through adding, looking up, renaming and deleting, then changes a tax
// type and clears whole lists. The books are stand-alone ones, so the tables already hold starter
// rows, and the counts are compared with what was there before and not with fixed numbers.
TEST(LocalBooks, AccountMaintenanceByKind)
{
    TLocalBooks books(mtTillora);
    TdmSage1 &c = books.C();
    const int before = books.Count(QStringLiteral("SELECT COUNT(*) FROM Account"));
    ASSERT_GT(before, 0) << "the starter chart is in place";

    // A typed ledger account never takes the code of an imported one.
    c.ExecSQL(QStringLiteral("INSERT INTO Account(SAccountCode,SDescription) VALUES('1','Taken')"));
    TAccRecord r;
    r.Description = QStringLiteral("Staff Welfare");
    r.Category = QStringLiteral("Expense");
    c.AddAccount(akLedger, r);
    // The record went in without a code, so the description is the way to find out which code it
    // was given.
    const QStringList codes =
        books.Column(QStringLiteral("SELECT SAccountCode FROM Account WHERE SDescription=?"), {r.Description});
    ASSERT_EQ(codes.size(), 1);
    EXPECT_NE(codes.first(), QStringLiteral("1"));
    QString description;
    EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akLedger, codes.first(), description));
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SCategory FROM Account WHERE SAccountCode=?"), {codes.first()}),
              QStringList{QStringLiteral("Expense")});

    // Customers, suppliers and projects each in their own table.
    const struct {
        int Kind;
        const char *Table;
        const char *Key;
    } kinds[] = {{akCustomer, "customers", "SAccountCode"},
                 {akSupplier, "suppliers", "SAccountCode"},
                 {akProject, "projects", "SCode"}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Table);
        const QString table = QString::fromLatin1(k.Table);
        const QString key = QString::fromLatin1(k.Key);
        // The starter set may already have rows here, so the delete further down is checked by the
        // count coming back to n.
        const int n = books.Count(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        TAccRecord a;
        a.Description = QStringLiteral("New one");
        c.AddAccount(k.Kind, a);
        const QStringList added = books.Column(QStringLiteral("SELECT ") + key + QStringLiteral(" FROM ") + table
                                               + QStringLiteral(" WHERE SDescription='New one'"));
        ASSERT_EQ(added.size(), 1);
        EXPECT_FALSE(added.first().isEmpty());
        // A project is checked by the prefix of its generated code; customers and suppliers are
        // looked up through ValidateAccount.
        if (k.Kind == akProject)
            EXPECT_TRUE(added.first().startsWith(QStringLiteral("CTR_"))) << added.first().toStdString();
        else
            EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), k.Kind, added.first(), description));

        TAccRecord u;
        // The update gets the code in upper case and the delete gets it with blanks around it.
        // Both must still reach the row, which is read back under its code exactly as stored.
        u.Code = added.first().toUpper();
        u.Description = QStringLiteral("Renamed");
        c.UpdateAccount(k.Kind, u);
        EXPECT_EQ(books.Column(QStringLiteral("SELECT SDescription FROM ") + table + QStringLiteral(" WHERE ") + key
                                   + QStringLiteral("=?"),
                               {added.first()}),
                  QStringList{QStringLiteral("Renamed")});
        c.DeleteAccount(k.Kind, QStringLiteral("  ") + added.first() + QStringLiteral(" "));
        EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM ") + table), n);
    }

    // A tax type's rate and dates are written with its description.
    c.CreateDefaultTaxAccounts();
    TAccRecord t;
    // By default "02" is a 14 % type that ends on 31 March 2018, so both the new rate and the new
    // dates can be told from the old ones.
    t.Code = QStringLiteral("02");
    t.Description = QStringLiteral("Change in Use (new)");
    t.TaxRate = 1550;
    t.StartDate = QDate(2020, 1, 1);
    t.EndDate = QDate(2030, 1, 1);
    c.UpdateAccount(akVatPayRefund, t);
    // At the new rate this is 11550 * 1550 / 11550 = 1550; the old 14 % would have given 1418.
    EXPECT_EQ(c.GetTaxAmount(QStringLiteral("2"), 11550), 1550);
    QDate s, e;
    // The day is one before the new start and is refused, yet the end date is still filled in for
    // the caller.
    EXPECT_FALSE(c.GetTaxPeriod(QStringLiteral("02"), s, QDate(2019, 12, 31), e));
    EXPECT_EQ(e, QDate(2030, 1, 1));

    c.DeleteAllAccounts(akSupplier);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);
    c.DeleteAllAccounts(akBankTransfer); // bank accounts are not cleared from here
    EXPECT_GT(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), 0);
}

// CompleteAccountCode takes an account only when exactly one matches the typed text, in its code
// or in its description and without regard to case. With none or several, the code comes back as
// typed and the description empty.
TEST(LocalBooks, CompletionCountsAndTakesTheSameRowsAndTypedWildcardsAreLiteral)
{
    TLocalBooks books(mtSageOne);
    TdmSage1 &c = books.C();
    // New Sage One books have no accounts, so these six are the whole chart. The last four form
    // two pairs that a wildcard could not tell apart: "10%" read as a pattern would also match
    // "Discount 100 kept", and "s_c" would also match "WagesXCasual". Two matches would mean that
    // nothing is taken.
    for (const char *sql : {"INSERT INTO Account(SAccountCode,SDescription) VALUES('200','Rent Paid')",
                            "INSERT INTO Account(SAccountCode,SDescription) VALUES('210','Rental income')",
                            "INSERT INTO Account(SAccountCode,SDescription) VALUES('300','Discount 10% given')",
                            "INSERT INTO Account(SAccountCode,SDescription) VALUES('310','Discount 100 kept')",
                            "INSERT INTO Account(SAccountCode,SDescription) VALUES('400','Wages_Casual')",
                            "INSERT INTO Account(SAccountCode,SDescription) VALUES('410','WagesXCasual')"})
        c.ExecSQL(QString::fromLatin1(sql));
    const struct {
        const char *Typed;
        const char *Code;
        const char *Description;
    } cases[] = {
        {"rent p", "200", "Rent Paid"},       // one description holds it
        {"Rent", "Rent", ""},                 // two do: nothing is taken
        {"10%", "300", "Discount 10% given"}, // "%" is itself, not "anything"
        {"s_c", "400", "Wages_Casual"},       // "_" is itself, not "any one character"
        {"21", "210", "Rental income"},       // a code holds it
        {"zzz", "zzz", ""},
    };
    for (const auto &t : cases) {
        QString description, code;
        c.CompleteAccountCode(QString::fromLatin1(t.Typed), description, code);
        EXPECT_EQ(code, QString::fromLatin1(t.Code)) << t.Typed;
        EXPECT_EQ(description, QString::fromLatin1(t.Description)) << t.Typed;
    }
}

// Which account is a bank account, and which is the default for customers or suppliers, is read
// from the category text of the chart, so the rows inserted here decide the answers below.
TEST(LocalBooks, ListsAndLookupsReadTheMasterTables)
{
    TLocalBooks books(mtXero);
    TdmSage1 &c = books.C();
    for (const char *sql :
         {"INSERT INTO Account(SAccountCode,SDescription,SCategory) VALUES('090','Cheque','Bank')",
          "INSERT INTO Account(SAccountCode,SDescription,SCategory) VALUES('200','Sales','Revenue')",
          "INSERT INTO Account(SAccountCode,SDescription,SCategory,FCurrentBal) VALUES('310','Cost','Direct "
          "Costs',12.5)",
          "INSERT INTO Account(SAccountCode,SDescription,SCategory) VALUES('300','Cost B','Direct Costs')",
          "INSERT INTO customers(SAccountCode,SDescription) VALUES('C1','O''Brien')",
          "INSERT INTO suppliers(SAccountCode,SDescription) VALUES('S1','Paper Co')"})
        c.ExecSQL(QString::fromLatin1(sql));
    EXPECT_TRUE(c.IsBankAccount(QStringLiteral("090")));
    EXPECT_FALSE(c.IsBankAccount(QStringLiteral("200")));
    TQueryPtr banks = c.OpenBankLedgerAccounts();
    banks->Open();
    ASSERT_TRUE(banks->First());
    EXPECT_EQ(banks->Value(0).toString(), QStringLiteral("090"));
    // Only one of the four accounts has the category "Bank", so there must be no second row.
    EXPECT_FALSE(banks->Next());

    // The first argument picks the table: "C" for customers, "S" for suppliers and "G" for the
    // ledger. The name is stored with a single quote mark, since the doubled one is only SQL's way
    // of writing it.
    EXPECT_EQ(c.GetAccountDescription(QStringLiteral("C"), QStringLiteral("C1")), QStringLiteral("O'Brien"));
    EXPECT_EQ(c.GetAccountDescription(QStringLiteral("S"), QStringLiteral("S1")), QStringLiteral("Paper Co"));
    EXPECT_EQ(c.GetAccountDescription(QStringLiteral("G"), QStringLiteral("200")), QStringLiteral("Sales"));
    // The stored balance is 12.5 and the result is in cents, hence 1250.
    EXPECT_EQ(c.GetAccountBalance(QStringLiteral("310"), QDate()), 1250);
    // Suppliers default to a "Direct Costs" account. There are two, and 300 wins although 310 was
    // inserted first and has the description that sorts first, so the choice follows the code.
    EXPECT_EQ(c.GetDefaultAccount(akSupplier), QStringLiteral("300"));
    EXPECT_EQ(c.GetDefaultAccount(akCustomer), QStringLiteral("200"));
    c.ExecSQL(QStringLiteral("DELETE FROM Account WHERE SCategory='Revenue'"));
    // Customers default to a "Revenue" account; once the last one is deleted the result is an
    // empty code, not some other account.
    EXPECT_EQ(c.GetDefaultAccount(akCustomer), QString());

    QString description;
    EXPECT_TRUE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akCustomer, QStringLiteral("C1"), description));
    // "C1" exists, but as a customer: a code is looked up only in the table of the kind asked for.
    EXPECT_FALSE(c.ValidateAccount(QStringLiteral("ACCOUNT"), akSupplier, QStringLiteral("C1"), description));
    TQueryPtr customers = c.OpenCustomers();
    customers->Open();
    ASSERT_TRUE(customers->First());
    EXPECT_EQ(customers->Value(1).toString(), QStringLiteral("O'Brien"));
}

// Opening brings a new database to version 170, and opening it again must leave version, rows and
// numbering as they are.
TEST(LocalBooks, NewBooksReachVersion170AndReopenUnchanged)
{
    TLocalBooks books(mtSageOne);
    EXPECT_EQ(books.C().DbVersion, 170);
    QStringList tables;
    books.C().GetTableNames(tables);
    // The names are compared in upper case, as Firebird stores names that were created without
    // quotes.
    for (const char *t : {"ACCOUNT", "TAXACCOUNT", "CUSTOMERS", "SUPPLIERS", "PROJECTS", "BUDGETBAL", "DNLBANKS",
                          "OBKPARAMS", "OBKSPLIT", "ABREVIATION"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    // The insert gives no SCode, so the code comes from the database itself. "Site A" gets CTR_1
    // before the reopening and "Site B" gets CTR_2 after it, which shows that the numbering goes
    // on and does not start over.
    books.C().ExecSQL(QStringLiteral("INSERT INTO Projects(SDescription) VALUES('Site A')"));
    books.Reopen();
    EXPECT_EQ(books.C().DbVersion, 170);
    books.C().ExecSQL(QStringLiteral("INSERT INTO Projects(SDescription) VALUES('Site B')"));
    EXPECT_EQ(books.Column(QStringLiteral("SELECT SCode FROM Projects ORDER BY SDescription")),
              (QStringList{QStringLiteral("CTR_1"), QStringLiteral("CTR_2")}));
}

// The first opening of stand-alone books fills in a starter chart, the tax types, one customer and
// one supplier, and leaves First_Time_DB at "1". Later openings must not do this again, even when
// the user has emptied a table in the meantime.
TEST(LocalBooks, StandAloneFirstTimeSetUpRunsOnce)
{
    TLocalBooks books(mtTillora);
    TdmSage1 &c = books.C();
    EXPECT_EQ(c.ReadSetting(0, QStringLiteral("First_Time_DB")), QStringLiteral("1"));
    EXPECT_GT(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), 10);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")), 17);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 1);
    {
        TQueryPtr banks = c.OpenBankLedgerAccounts();
        banks->Open();
        ASSERT_TRUE(banks->First()) << "the starter chart has a bank account";
        EXPECT_TRUE(c.IsBankAccount(banks->Value(0).toString()));
        // Bank accounts carry account type 3 next to their category, so both marks are checked on
        // the same row.
        EXPECT_EQ(
            books.Count(QStringLiteral("SELECT WAccountTypeID FROM Account WHERE SAccountCode=?"), {banks->Value(0)}),
            3);
    }
    // The set-up also leaves its lists as files in the master-files folder, where the user can
    // find them.
    for (const char *f : {"Chart of Accounts01.csv", "Customers.csv", "Suppliers.csv"})
        EXPECT_TRUE(QFile::exists(books.MasterFolder() + QLatin1Char('/') + QString::fromLatin1(f))) << f;

    // The user clears the chart: opening again does not bring the starter back.
    c.DeleteAllAccounts(akLedger);
    books.Reopen();
    // An empty chart and still a single customer: the second opening neither restored what was
    // deleted nor added the starter customer twice.
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM Account")), 0);
    EXPECT_EQ(books.Count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
}

TEST(LocalBooks, StandAloneSetUpKeepsTheUsersOwnMasterFiles)
{
    // A chart placed in the master-files folder before the books first open is the one used.
    TScopedDataDir data;
    // TLocalBooks cannot serve here, because its constructor opens the books at once and the chart
    // has to be in the folder before that. The folders, the file and the connection are therefore
    // made by hand, in the same order as the fixture makes them.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Company"));
    QDir(dir.path()).mkpath(QStringLiteral("Master Files"));
    QFile chart(dir.path() + QStringLiteral("/Master Files/Chart of Accounts01.csv"));
    ASSERT_TRUE(chart.open(QIODevice::WriteOnly));
    // The middle row has no code and must be left out. The type "bank" in small letters must still
    // be recognised as a bank account.
    chart.write("Code,Name,Type\n700,Own Bank,bank\n,No code here,Expense\n710,Own Sales,Revenue\n");
    chart.close();
    const QString path = dir.path() + QStringLiteral("/Company/tilloradata.fdb");
    CreateEmbeddedFirebirdFile(path);
    TConnectionGuard guard(OpenFirebird(UniqueConnectionName(QStringLiteral("own")), QString(), 0, path,
                                        QStringLiteral("SYSDBA"), QString()));
    // The connector is declared after the guard and so is destroyed before it, while the
    // connection is still open.
    TdmStandAlone c;
    c.DataModuleCreate();
    c.ModuleType = mtTillora;
    c.SetConnection(guard.Db());
    c.OpenDatabase();
    QStringList codes;
    TQueryPtr q = c.OpenQuery(QStringLiteral("SELECT SAccountCode, WAccountTypeID FROM Account ORDER BY 1"));
    QList<int> types;
    while (q->Next()) {
        codes << q->Value(0).toString();
        types << q->Value(1).toInt();
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("700"), QStringLiteral("710")}));
    // Type 3 is the bank account and 0 the revenue account, in the order of the codes.
    EXPECT_EQ(types, (QList<int>{3, 0}));
}

// A company name becomes a folder name, so names with separators, a colon, ".." or nothing but
// blanks are refused, both when creating and when deleting. Creating must also give a reason.
TEST(LocalCompanies, NamesThatLeaveTheDataFolderAreRefused)
{
    TScopedDataDir data;
    for (const char *bad : {"../x", "..", "a/b", "a\\b", "c:x", "", "   "}) {
        TLocalCompany company;
        QString error;
        EXPECT_FALSE(CreateLocalCompany(mtTillora, QString::fromLatin1(bad), company, error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
        EXPECT_FALSE(DeleteLocalCompanyFolder(mtTillora, QString::fromLatin1(bad), error)) << bad;
    }
    // This is where "../x" would have ended up if it had simply been joined to a folder one level
    // below the data folder.
    EXPECT_FALSE(QFileInfo::exists(data.Path() + QStringLiteral("x")));
    EXPECT_TRUE(ListLocalCompanies(mtTillora).isEmpty());
}

// Follows one Xero company from creation to deletion: its folders, its database, its entry in the
// configuration and its place in the list.
TEST(LocalCompanies, CreateListRefuseTwiceAndDelete)
{
    TScopedDataDir data;
    LoadConfig();
    TLocalCompany company;
    QString error;
    ASSERT_TRUE(CreateLocalCompany(mtXero, QStringLiteral(" Acme Trading "), company, error)) << error.toStdString();
    // The blanks around the typed name are gone, and the folder below uses the trimmed name as
    // well.
    EXPECT_EQ(company.Name, QStringLiteral("Acme Trading"));
    EXPECT_EQ(company.Database, data.Path() + QStringLiteral("Xero/Acme Trading/Company/tilloradata.fdb"));
    for (const char *sub : {"Master Files", "To Import", "downloaded"})
        EXPECT_TRUE(QFileInfo(company.Folder + QLatin1Char('/') + QString::fromLatin1(sub)).isDir()) << sub;
    EXPECT_TRUE(QFile::exists(company.Database));
    const QDomElement entry = GetBooksNode(mtXero).firstChildElement(QStringLiteral("company"));
    EXPECT_EQ(entry.attribute(QStringLiteral("database")), company.Database);
    // The entry of a local company has the path of the database and no server.
    EXPECT_TRUE(entry.attribute(QStringLiteral("server")).isEmpty());

    // A separate variable for the refused attempt, so that company keeps the values that the
    // checks below still need.
    TLocalCompany again;
    EXPECT_FALSE(CreateLocalCompany(mtXero, QStringLiteral("Acme Trading"), again, error));
    EXPECT_EQ(
        error,
        QStringLiteral("<font color=\"red\"><b>Xero Company Exists</b></font><br>Please Select a different Name"));
    ASSERT_EQ(ListLocalCompanies(mtXero).size(), 1);
    EXPECT_EQ(ListLocalCompanies(mtXero).first().Database, company.Database);

    // A link inside the data folder that leads elsewhere is not deleted through.
    QTemporaryDir outside;
    // This file is the witness: if the delete followed the link, it would be gone.
    QFile(outside.path() + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside.path(), data.Path() + QStringLiteral("Xero/Elsewhere")));
    // The name itself is harmless and the link does lie in the data folder, so the refusal has to
    // come from where the link leads.
    EXPECT_FALSE(DeleteLocalCompanyFolder(mtXero, QStringLiteral("Elsewhere"), error));
    EXPECT_TRUE(QFile::exists(outside.path() + QStringLiteral("/keep.txt")));

    ASSERT_TRUE(DeleteLocalCompanyFolder(mtXero, QStringLiteral("Acme Trading"), error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(company.Folder));
}
