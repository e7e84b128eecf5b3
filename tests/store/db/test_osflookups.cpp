// Lookups, abbreviations and open-item matching on Firebird books of the OSF package: picks
// carry the package's account ids, and documents are linked to bank rows with their
// outstanding amounts kept per customer or supplier.
#include "osffixture.h"

#include "workspace/lookups.h"
#include "workspace/openitems.h"

#include "support/booksprobe.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test starts with the package's accounts and a few open documents, adds bank rows through
// BankRow and matches them. Results are read from the tables as well as from the objects, since
// links and outstanding amounts have to be stored. Amounts in the code are cents.
class OsfLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(TFbRoute::Embedded);
        Books->AddPackageTables();
        // Account 10 is CUST02, with documents of 60.00, 70.00 and 500.00 in date order. INV-1001
        // exists a second time under account 9 for 300.00, so a document number alone does not
        // tell which document is meant.
        Books->ExecAll({
            QStringLiteral("INSERT INTO Account VALUES (10, 'CUST02', 'Second Customer', 1, 0, NULL, NULL)"),
            QStringLiteral("INSERT INTO OITransact VALUES (10, 'D60', '2024-03-01', 60.00, 11)"),
            QStringLiteral("INSERT INTO OITransact VALUES (10, 'D70', '2024-03-02', 70.00, 12)"),
            QStringLiteral("INSERT INTO OITransact VALUES (10, 'INV-1001', '2024-03-03', 500.00, 13)"),
            QStringLiteral("INSERT INTO OITransact VALUES (9, 'INV-1001', '2024-03-04', 300.00, 14)"),
        });
        C = Books->Connector();
        C->UpgradeDatabase();
        // The lookup tests compare whole lists of keys in order, so the sorting is fixed here.
        C->SortColumn = 0;
        C->SortAscending = true;
    }
    void TearDown() override
    {
        C.reset();
        Books.reset();
    }
    // A bank row of `cents`; answers its record number.
    int64_t BankRow(TCents cents)
    {
        // The unlinked amount starts as the full signed amount, since nothing is matched yet. A
        // braced list is evaluated from left to right, so ++FRows has run before the last FRows,
        // and the identifier and WDaylineID share one number: the first row gets ID1 and 1.
        C->ExecSQL(QStringLiteral(
                       "INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,WAMTSGN,"
                       "FOriginAmt,FUnlinkedAmt,SMEMO,WLINEID,WBatchID,WDaylineID) VALUES (?,?,?,?,?,?,?,?,?,0,1,?)"),
                   {QStringLiteral("ID%1").arg(++FRows), QStringLiteral("62500012345"), QStringLiteral("2024-03-10"),
                    QStringLiteral("2024-03-10"), CentsToSqlText(std::abs(cents)), cents < 0 ? -1 : 1,
                    CentsToSqlText(cents), CentsToSqlText(cents), QStringLiteral("PAYMENT"), FRows});
        // The generator hands out rising numbers and nothing else inserts here, so the highest one
        // belongs to the row just added.
        return C->QueryInteger(QStringLiteral("SELECT MAX(WRecordNo) FROM DnlBanks"));
    }
    QStringList Rows(const QString &sql) { return SqlRows(Books->Db(), sql, {}, TPadding::Trim); }
    // Answers the row index, or -1 when the document is not offered; tests that go on to index
    // Rows() check for that first.
    int FindDoc(const TDocumentMatch &match, const QString &docNo)
    {
        for (size_t i = 0; i < match.Rows().size(); ++i)
            if (match.Rows()[i].DocNo == docNo)
                return int(i);
        return -1;
    }

    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
    int FRows = 0;
};

} // namespace

TEST_F(OsfLookups, EachKindListsItsRows)
{
    // Keys are expected in ascending order. The transfer kind narrows the ledger to the bank
    // account and the two tax kinds narrow it to the tax accounts, while the budget kind lists the
    // same accounts as the ledger.
    const struct {
        int Kind;
        QStringList Keys;
    } cases[] = {
        {akLedgerAccounts, {"1000010", "1000020", "2000000", "8400000", "9500000", "9600000"}},
        {akCustomer, {"CUST01", "CUST02"}},
        {akSupplier, {"SUPP01"}},
        {akBankTransfer, {"8400000"}},
        {akVatPayRefund, {"9500000", "9600000"}},
        {akTaxAccount, {"9500000", "9600000"}},
        {akBudget, {"1000010", "1000020", "2000000", "8400000", "9500000", "9600000"}},
        {akAbbreviation, {"p"}},
        {akProject, {}},
    };
    for (const auto &c : cases) {
        TLookupList list(*C, c.Kind);
        list.Open();
        QStringList keys;
        for (int r = 0; r < list.RowCount(); ++r)
            keys << list.Key(r);
        // The kind is added to the message because the loop gives the same line number for each
        // case.
        EXPECT_EQ(keys, c.Keys) << c.Kind;
    }
}

TEST_F(OsfLookups, PicksCarryThePackagesAccountIds)
{
    TLookupList ledger(*C, akLedgerAccounts);
    ledger.Open();
    QStringList keys;
    for (int r = 0; r < ledger.RowCount(); ++r)
        keys << ledger.Key(r);
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("1000010"), QStringLiteral("1000020"), QStringLiteral("2000000"),
                           QStringLiteral("8400000"), QStringLiteral("9500000"), QStringLiteral("9600000")}));
    TBankRecord bank;
    // The test stops here if the pick fails, because the next lines read what Pick wrote into the
    // record.
    ASSERT_TRUE(ledger.Pick(ledger.FindCode(QStringLiteral("2000000")), bank));
    EXPECT_EQ(bank.Account.Description, QStringLiteral("Rent"));
    // The id is the package's own key for the account, which is not its code 2000000.
    EXPECT_EQ(bank.Account.AccountId, QStringLiteral("4"));

    TLookupList customers(*C, akCustomer);
    customers.Open();
    ASSERT_TRUE(customers.Pick(customers.FindCode(QStringLiteral("CUST01")), bank));
    EXPECT_EQ(bank.Account.Description, QStringLiteral("O'Brien Traders"));

    TLookupList tax(*C, akVatPayRefund);
    tax.Open();
    ASSERT_GE(tax.FindCode(QStringLiteral("9500000")), 0);
    // Column 2 holds the tax rate as text with two decimals.
    EXPECT_EQ(tax.Text(tax.FindCode(QStringLiteral("9500000")), 2), QStringLiteral("15.00"));

    TAbbreviationList abbreviations(*C);
    abbreviations.Open();
    // Firebird folds unquoted names to upper case, so the comparison does the same.
    EXPECT_EQ(abbreviations.KeyField().toUpper(), QStringLiteral("CKEY"));
    // Add answers the new row's index; true addresses the key cell and false the text cell. The
    // list already holds "p" in row 0, so the new entry is row 1. No separate save follows, yet
    // the connector must find the text at once.
    abbreviations.SetCell(abbreviations.Add(), true, QStringLiteral("x"));
    abbreviations.SetCell(1, false, QStringLiteral("Transfer"));
    EXPECT_EQ(C->LookupAbbreviation(QLatin1Char('x')), QStringLiteral("Transfer"));
}

TEST_F(OsfLookups, AutoMatchPaysTheFirstDocumentsUntilNothingIsLeft)
{
    const int64_t row = BankRow(10000);
    // With no links yet, the whole 100.00 is still to match, and that amount is handed on to the
    // match.
    TPaidDocuments paid(*C, QStringLiteral("CUST02"), QStringLiteral("C"), row, 10000);
    paid.Load();
    EXPECT_EQ(paid.StillToMatch(), 10000);
    TDocumentMatch match(*C, QStringLiteral("CUST02"), QStringLiteral("C"), row, 10000, paid.StillToMatch());
    match.Load();
    ASSERT_GE(FindDoc(match, QStringLiteral("D60")), 0);
    // D60 takes its 60.00 first, which leaves 40.00. D70 takes those and still owes 30.00, and
    // INV-1001 is not reached. The links are read back through paid.Load(), so they have to be
    // stored by now.
    match.AutoMatch();
    paid.Load();
    QStringList links;
    for (const TOpenItemLink &link : paid.Links())
        links << QStringLiteral("%1=%2/%3").arg(link.DocNo).arg(link.Linked).arg(link.Outstanding);
    // Sorted so that the test does not depend on the order in which the links are loaded.
    links.sort();
    EXPECT_EQ(links, (QStringList{QStringLiteral("D60=6000/0"), QStringLiteral("D70=4000/3000")}));
    EXPECT_EQ(paid.StillToMatch(), 0);
    EXPECT_FALSE(paid.CanAddDocument());
    EXPECT_EQ(paid.Apply(), 0);
    // The row started with 100.00 unlinked; 60.00 and 40.00 have used it up.
    EXPECT_EQ(
        Rows(QStringLiteral("SELECT CAST(FUnlinkedAmt*100 AS INTEGER) FROM DnlBanks WHERE WRecordNo=%1").arg(row)),
        QStringList{QStringLiteral("0")});

    // Removing D70's link gives it back its 40.00; the row's links now fall short.
    const int d70 = paid.Links()[0].DocNo == QLatin1String("D70") ? 0 : 1;
    // The removal reaches the table without another Apply. D60's 60.00 stays linked, so 40.00 of
    // the 100.00 is open again.
    paid.RemoveDocument(d70);
    EXPECT_TRUE(paid.Changed);
    EXPECT_EQ(paid.StillToMatch(), 4000);
    EXPECT_EQ(Rows(QStringLiteral("SELECT SDocNo FROM ObkOpenItem")), QStringList{QStringLiteral("D60")});
}

TEST_F(OsfLookups, PaidAmountsAreLimitedAndTakeTheSignOfTheBankRow)
{
    // A payment of 1000.00 against a supplier's invoice of 300.00, so the document sets the limit
    // and not the bank row.
    const int64_t row = BankRow(-100000);
    TDocumentMatch match(*C, QStringLiteral("SUPP01"), QStringLiteral("S"), row, -100000, -100000);
    match.Load();
    const int doc = FindDoc(match, QStringLiteral("INV-1001"));
    ASSERT_GE(doc, 0);
    // The typed 500.00 is accepted but cut to the document's 300.00, and it takes the minus sign
    // of the bank row: -30000. Entering an amount also selects the document.
    EXPECT_TRUE(match.SetPaidText(doc, QStringLiteral("500.00")));
    EXPECT_TRUE(match.Rows()[size_t(doc)].Selected);
    EXPECT_EQ(match.Rows()[size_t(doc)].Paid, -30000);
    // Text that is not an amount is refused as a whole; the leading 300 is not picked out of it.
    EXPECT_FALSE(match.SetPaidText(doc, QStringLiteral("300; DELETE FROM ObkOpenItem")));
    EXPECT_EQ(match.Rows()[size_t(doc)].Paid, -30000) << "refused text changes nothing";
    // Clearing the selection sets the paid amount to 0, and selecting again fills in the largest
    // amount possible, here the full 300.00. That leaves -100000 + 30000 = -70000 to match.
    match.SetSelected(doc, false);
    EXPECT_EQ(match.Rows()[size_t(doc)].Paid, 0);
    match.SetSelected(doc, true);
    EXPECT_EQ(match.Rows()[size_t(doc)].Paid, -30000);
    EXPECT_EQ(match.StillToMatch(), -70000);
}

TEST_F(OsfLookups, OneDocumentNumberUnderTwoAccountsKeepsTwoOutstandingAmounts)
{
    const int64_t receipt = BankRow(20000);
    TDocumentMatch customer(*C, QStringLiteral("CUST02"), QStringLiteral("C"), receipt, 20000, 20000);
    customer.Load();
    // The receipt of 200.00 is less than the invoice's 500.00, so it is used up and the customer's
    // invoice still owes 300.00.
    customer.SetSelected(FindDoc(customer, QStringLiteral("INV-1001")), true);
    customer.Apply();

    const int64_t payment = BankRow(-5000);
    TDocumentMatch supplier(*C, QStringLiteral("SUPP01"), QStringLiteral("S"), payment, -5000, -5000);
    supplier.Load();
    supplier.SetSelected(FindDoc(supplier, QStringLiteral("INV-1001")), true);
    supplier.Apply();

    // Account code and type are read along with the amounts, since both links carry the same
    // document number.
    const QString links = QStringLiteral("SELECT SCustCode, SAcc, CAST(FLinkedAmt*100 AS INTEGER), "
                                         "CAST(FOutStanding*100 AS INTEGER) FROM ObkOpenItem ORDER BY SCustCode");
    EXPECT_EQ(Rows(links),
              (QStringList{QStringLiteral("CUST02|C|20000|30000"), QStringLiteral("SUPP01|S|-5000|35000")}));

    // Unlinking the customer's receipt gives only the customer's invoice its amount back.
    UnlinkOpenItems(*C, receipt);
    EXPECT_EQ(Rows(links), QStringList{QStringLiteral("SUPP01|S|-5000|35000")});
    UnlinkOpenItems(*C, payment);
    EXPECT_TRUE(Rows(links).isEmpty());
}

TEST_F(OsfLookups, ALargeDocumentPaidInPartsKeepsItsOutstandingAmountExact)
{
    Books->ExecAll({QStringLiteral("INSERT INTO OITransact VALUES (10, 'INV-9', '2024-03-05', 100100.00, 15)")});
    // DISTINCT gives one row as long as the document's links agree on what is outstanding. If an
    // earlier link kept its old amount, a second row would appear and the comparison would fail.
    const QString outstanding = QStringLiteral("SELECT DISTINCT CAST(FOutStanding*100 AS BIGINT) FROM ObkOpenItem "
                                               "WHERE SDocNo='INV-9'");
    // Three receipts pay it in turn; after each the document owes what is left.
    const std::pair<TCents, const char *> receipts[] = {{6000050, "4009950"}, {3999950, "10000"}, {10000, "0"}};
    std::vector<int64_t> rows;
    for (const auto &[cents, left] : receipts) {
        rows.push_back(BankRow(cents));
        // In cents: 10010000 - 6000050 = 4009950, then - 3999950 = 10000, then - 10000 = 0. Each
        // match is built anew, so it has to find what the earlier receipts left.
        TDocumentMatch match(*C, QStringLiteral("CUST02"), QStringLiteral("C"), rows.back(), cents, cents);
        match.Load();
        const int doc = FindDoc(match, QStringLiteral("INV-9"));
        ASSERT_GE(doc, 0);
        match.SetSelected(doc, true);
        match.Apply();
        EXPECT_EQ(Rows(outstanding), QStringList{QString::fromLatin1(left)}) << cents;
    }
    // The last receipt gives back its 100.00, and the two links that remain must both show it.
    UnlinkOpenItems(*C, rows.back());
    EXPECT_EQ(Rows(outstanding), QStringList{QStringLiteral("10000")}) << "what the 100.00 receipt had paid";
}
