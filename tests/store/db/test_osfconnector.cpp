/*
 * Runs the TdmOSf connector against Firebird books, once through the embedded engine and once
 * through a server, with the same expectations for both. SetUp builds the books for the route and
 * upgrades them, so each test body starts from the finished table layout. The tests write through
 * the connector's methods or direct SQL and then read back through its other methods, row counts
 * and sums. Amounts are whole cents on the program's side. ObkParams holds several kinds of row
 * told apart by WTypeID, which is why the counts on it filter by that column.
 */
#include "osffixture.h"

#include "store/schema.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Books owns the database of the chosen route and C is a connector made from it, so C must not
// outlive Books.
class OsfConnector : public ::testing::TestWithParam<TFbRoute> {
protected:
    void SetUp() override
    {
        Books = std::make_unique<TFirebirdBooks>(GetParam());
        C = Books->Connector();
        // New books get their tables and columns from this call, so nothing may be written before
        // it.
        C->UpgradeDatabase();
    }
    void TearDown() override
    {
        // The connector is released first, while the books it was made from still exist.
        C.reset();
        Books.reset();
    }
    // Adds a statement line the way the importer does, with bound values.
    void AddLine(const QString &id, const QString &account, const QDate &date, TCents signedAmount, int batch,
                 const QString &memo)
    {
        // The amount is stored in two forms: FAMOUNT without a sign next to WAMTSGN, and
        // FOriginAmt with its sign. A line of -30 cents gets 30 cents, sign -1, original -30 cents
        // and BDeposits 0. Zero counts as a deposit with sign 1.
        C->ExecSQL(
            QStringLiteral("INSERT INTO DnlBanks (STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,WAMTSGN,"
                           "FOriginAmt,SMEMO,WLINEID,WBatchID,WDaylineID,BDeposits) VALUES (?,?,?,?,?,?,?,?,0,?,0,?)"),
            {id, account, C->DateToSql(date), C->DateToSql(date), CentsToSqlText(std::abs(signedAmount)),
             signedAmount < 0 ? -1 : 1, CentsToSqlText(signedAmount), memo, batch, signedAmount < 0 ? 0 : 1});
    }
    int CountShown()
    {
        // RefreshTransactions comes first on every call so that the statement in TransactionSql
        // reflects the filter, account and saved dates as they are now.
        C->RefreshTransactions(QString(), 0, false);
        TQueryPtr q = C->OpenQuery(C->TransactionSql.Text, C->TransactionSql.Params);
        int n = 0;
        while (q->Next())
            ++n;
        return n;
    }
    std::unique_ptr<TFirebirdBooks> Books;
    std::unique_ptr<TdmOSf> C;
};

} // namespace

TEST_P(OsfConnector, NewBooksGetTheWholeShapeAndReopenUnchanged)
{
    EXPECT_EQ(C->DbVersion, 160);
    QStringList tables;
    // Firebird stores unquoted names in capitals, so the tables and the columns below are looked
    // up in upper case.
    C->GetTableNames(tables);
    for (const char *t : {"DNLBANKS", "OBKPARAMS", "OBKSPLIT", "BALANCES", "OBKOPENITEM"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
    // Columns that later code reads must exist in new books too.
    for (const auto &[table, column] : {std::pair{"DNLBANKS", "SPAYEE"},
                                        {"DNLBANKS", "WRECORDNO"},
                                        {"DNLBANKS", "FUNLINKEDAMT"},
                                        {"OBKPARAMS", "BMULTIBANKS"},
                                        {"OBKPARAMS", "WDCAPPLY"},
                                        {"OBKPARAMS", "SBANKACCOUNT"},
                                        {"OBKPARAMS", "SDEFWCGS"},
                                        {"OBKSPLIT", "WFIXEDAMOUNT"},
                                        {"OBKOPENITEM", "WTRANSTYPE"}})
        EXPECT_EQ(C->QueryInteger(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME=? "
                                                 "and RDB$FIELD_NAME=?"),
                                  {QString::fromLatin1(table), QString::fromLatin1(column)}),
                  1)
            << table << "." << column;

    const int rows = C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams"));
    // A second connector upgrades the same books again. An unchanged row count shows that
    // repeating the upgrade adds no second set of rows to ObkParams.
    auto again = Books->Connector();
    again->UpgradeDatabase();
    EXPECT_EQ(again->DbVersion, 160);
    EXPECT_EQ(again->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams")), rows);
}

TEST_P(OsfConnector, SettingsRulesAndBankRegister)
{
    // The quote and the semicolon would break a statement built by joining text, so the value only
    // comes back intact if it is handled as data.
    const QString hostile = QStringLiteral("O'Brien; DROP TABLE x");
    C->WriteSetting(0, hostile, hostile, hostile);
    EXPECT_EQ(C->ReadSetting(0, hostile), hostile);
    EXPECT_EQ(C->LastWords, hostile);
    C->WriteSetting(0, hostile, QStringLiteral("second"), QString());
    // The second write replaces the first under the same key, and the key is found whatever its
    // case.
    EXPECT_EQ(C->ReadSetting(0, hostile.toUpper()), QStringLiteral("second"));

    // A statement account linked to another cashbook account keeps one link, the new one.
    C->WriteBankLedger(QStringLiteral("62012345678"), QStringLiteral("8400000"), QStringLiteral("FNB Cheque"));
    C->WriteBankLedger(QStringLiteral("62012345678"), QStringLiteral("8410000"), QStringLiteral("FNB Savings"));
    TBankRecord bank;
    bank.StatementAccount = QStringLiteral("62012345678");
    ASSERT_TRUE(C->LookupBankLedger(bank));
    EXPECT_EQ(bank.Account.Code, QStringLiteral("8410000"));
    // Links between statement accounts and the cashbook are the rows of type 3. One row after two
    // writes shows that the second replaced the first.
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=3")), 1);

    C->SaveRule(QStringLiteral("S"), QStringLiteral("SUPP01"), QStringLiteral("PAPER*"), QStringLiteral("Paper"),
                QStringLiteral("9500000"), QString(), 2, 0);
    int asked = 0;
    // The handler is asked when a rule with the same search text exists, ignoring case. It
    // receives the text of the new call, paper*, and the rule type 2. Returning false keeps the
    // stored rule, so SAPPLY is still Paper afterwards.
    C->OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &rule, int kind) {
        ++asked;
        EXPECT_EQ(rule, QStringLiteral("paper*"));
        EXPECT_EQ(kind, 2);
        return false;
    };
    C->SaveRule(QStringLiteral("G"), QStringLiteral("2000000"), QStringLiteral("paper*"), QStringLiteral("Changed"),
                QString(), QString(), 2, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(C->QueryString(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE WTypeID=2")), QStringLiteral("Paper"));
    C->OnCheckConfirmEditRule = [](TfdmdbBase *, const QString &, int) { return true; };
    C->SaveRule(QStringLiteral("G"), QStringLiteral("2000000"), QStringLiteral("paper*"), QStringLiteral("Changed"),
                QString(), QString(), 2, 0);
    EXPECT_EQ(C->QueryString(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE WTypeID=2")),
              QStringLiteral("Changed"));
    // A confirmed change overwrites the rule in place, so there is still one row of type 2.
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=2")), 1);
    // The books' LOWER folds capitals beyond ASCII as the program does: the same text in
    // another case is found and asked about.
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("ÉCOLE ÜBER"), QStringLiteral("School"), QString(),
                QString(), 2, 0);
    asked = 0;
    C->OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &, int) {
        ++asked;
        return true;
    };
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("école über"), QStringLiteral("Fees"), QString(),
                QString(), 2, 0);
    EXPECT_EQ(asked, 1);
    // One paper rule and one school rule: the second spelling of the school text updated its row
    // and added none.
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=2")), 2);

    // Bank accounts are numbered from 0 in the order they are added, and the new number is
    // returned.
    EXPECT_EQ(C->AddBankAccount(QStringLiteral("Cheque")), 0);
    EXPECT_EQ(C->AddBankAccount(QStringLiteral("Savings")), 1);
    C->UpdateBankAccount(QStringLiteral("Savings plus"), QStringLiteral("8410000"), 1);
    // A name of blanks only is no valid name, so account 0 keeps Cheque, as the register below
    // confirms.
    C->UpdateBankAccount(QStringLiteral("  "), QStringLiteral("ignored"), 0);
    QList<TNamedId> register_;
    C->LoadBankAccounts(register_);
    EXPECT_EQ(register_, (QList<TNamedId>{{QStringLiteral("Cheque"), 0}, {QStringLiteral("Savings plus"), 1}}));
    EXPECT_EQ(C->GetBankAccountLedger(1), QStringLiteral("8410000"));
}

TEST_P(OsfConnector, LinesFiltersBalancesAndSplits)
{
    const QString acc = QStringLiteral("62012345678");
    AddLine(QStringLiteral("A1"), acc, QDate(2024, 3, 1), 10010, 4, QStringLiteral("DEPOSIT"));
    AddLine(QStringLiteral("A2"), acc, QDate(2024, 3, 2), -30, 4, QStringLiteral("FEE"));
    AddLine(QStringLiteral("A3"), acc, QDate(2024, 3, 5), -5000, 5, QStringLiteral("RENT"));
    AddLine(QStringLiteral("B1"), QStringLiteral("999"), QDate(2024, 3, 5), 700, 5, QStringLiteral("OTHER"));
    // 10010 - 30 - 5000 = 4980; the 700 of account 999 is not part of it.
    EXPECT_EQ(C->QueryAmount(QStringLiteral("SELECT SUM(FOriginAmt) FROM DnlBanks WHERE SACCOUNTCODE=?"), {acc}), 4980);
    // With -1 the result consists of the two withdrawals, -30 - 5000 = -5030; the deposit of 10010
    // on the start day is not in it.
    EXPECT_EQ(C->GetAccountMovement(acc, -1, QDate(2024, 3, 1), QDate(2024, 3, 31)), -5030);
    // Only A2 falls between 2 and 4 March, since A1 is a day too early and A3 a day too late.
    EXPECT_EQ(C->GetAccountMovement(acc, 0, QDate(2024, 3, 2), QDate(2024, 3, 4)), -30);

    C->UserFilter = {QStringLiteral("SACCOUNTCODE=?"), {acc}};
    EXPECT_EQ(CountShown(), 3);
    C->BankAccount = acc;
    // The dates are saved under keys that end in the account number. They narrow the list on top
    // of UserFilter: of the three lines of the account only A2, dated 2 March, is left.
    C->WriteDateSetting(1, QStringLiteral("saveAsFROM_") + acc, QDate(2024, 3, 2));
    C->WriteDateSetting(1, QStringLiteral("saveAsTo_") + acc, QDate(2024, 3, 4));
    EXPECT_EQ(CountShown(), 1);
    // A2 was the last line shown, so closing it empties the list: closed lines are hidden.
    C->ExecSQL(QStringLiteral("UPDATE DnlBanks SET BClosed=1 WHERE STRANSID='A2'"));
    EXPECT_EQ(CountShown(), 0);

    C->DeleteBankTransactions(acc, true);
    // One of the account's three lines is deleted and two stay. With B1 of the other account
    // untouched, the table holds 2 + 1 = 3.
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE SACCOUNTCODE=?"), {acc}), 2);
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), 3);

    C->SaveBalance(acc, 4, QDate(2024, 3, 1), QDate(2024, 3, 2), 100000, 109980, 109980);
    C->SaveBalance(acc, 4, QDate(2024, 3, 1), QDate(2024, 3, 2), 1, 2, 3); // already there
    EXPECT_EQ(C->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Balances")), 1);
    // The first balance saved for the batch and dates wins: the opening is still 100000 and not
    // the 1 of the repeated call.
    EXPECT_EQ(C->GetOpeningBalance(acc, QDate(2024, 3, 1)), 100000);
    // The day after the start: the opening plus what moved on the first day.
    EXPECT_EQ(C->GetOpeningBalance(acc, QDate(2024, 3, 2)), 110010);

    // Numbering starts at 1 while the table is empty and moves on to 2 once a line of split 1 is
    // saved. Asking for a number does not reserve it.
    EXPECT_EQ(C->NextSplitID(), 1);
    TSplitLine line;
    line.WSplitID = 1;
    line.WRowID = 1;
    line.FAmount = 12345;
    line.SGCS = QStringLiteral("G");
    line.SLDesc = QStringLiteral("O'Brien's share");
    line.FTotal = 24690;
    C->SaveSplitLine(line);
    EXPECT_EQ(C->NextSplitID(), 2);
    EXPECT_EQ(C->QueryAmount(QStringLiteral("SELECT FAmount FROM ObkSplit")), 12345);
    EXPECT_EQ(C->QueryString(QStringLiteral("SELECT SLDesc FROM ObkSplit")), QStringLiteral("O'Brien's share"));
    // A saved split is a row of type 5 that ties a search text to a split number in WValue;
    // FindSavedSplit hands that number back in id.
    C->ExecSQL(QStringLiteral(
        "INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,WValue,SAccount) VALUES (5,'Office Rent','',1,'')"));
    int id = 0;
    EXPECT_TRUE(C->FindSavedSplit(QStringLiteral("Office Rent"), id));
    EXPECT_EQ(id, 1);
    // A longer description still matches, because it starts with the saved text Office Rent.
    EXPECT_TRUE(C->SavedSplitExists(QStringLiteral("Office Rent March")));
    EXPECT_FALSE(C->SavedSplitExists(QStringLiteral("Salaries")));
}

TEST_P(OsfConnector, PackageAccountsAndTax)
{
    Books->AddPackageTables();
    // This comes after the package's tables are added and before the account lengths are checked,
    // as those describe the package's own accounts.
    C->PrepareTransactionQuery();
    EXPECT_EQ(C->MainAccLen, 3);
    EXPECT_EQ(C->SubAccLen, 4);
    // The main part takes 3 characters and the sub-account the other 4, so 1000010 is shown as
    // 100-0010.
    EXPECT_EQ(C->FormatAccountCode(QStringLiteral("1000010"), 0), QStringLiteral("100-0010"));

    QString desc, code;
    C->CompleteAccountCode(QStringLiteral("2"), desc, code);
    EXPECT_EQ(code, QStringLiteral("2000000"));
    EXPECT_EQ(desc, QStringLiteral("Rent"));
    C->CompleteAccountCode(QStringLiteral("1"), desc, code);
    // The result is 1000010 and not 1000000: the latter has sub-accounts and is refused as a
    // ledger account further down.
    EXPECT_EQ(code, QStringLiteral("1000010"));

    QString d;
    // The code is matched without regard to case, and the description comes back in d.
    EXPECT_TRUE(C->ValidateAccount(QStringLiteral("ACCOUNT"), akCustomer, QStringLiteral("cust01"), d));
    EXPECT_EQ(d, QStringLiteral("O'Brien Traders"));
    EXPECT_FALSE(C->ValidateAccount(QStringLiteral("ACCOUNT"), akCustomer, QStringLiteral("SUPP01"), d));
    EXPECT_FALSE(C->ValidateAccount(QStringLiteral("ACCOUNT"), akLedger, QStringLiteral("1000000"), d)); // has subs
    // This kind accepts the tax account 9500000 but not an ordinary ledger account such as
    // 2000000.
    EXPECT_TRUE(C->ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("9500000"), d));
    EXPECT_FALSE(C->ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, QStringLiteral("2000000"), d));
    EXPECT_FALSE(C->ValidateAccount(QStringLiteral("OTHER"), akLedger, QStringLiteral("2000000"), d));

    // The amount passed in includes the tax: 11500 is 10000 plus 15 per cent, so 1500 is tax. The
    // sign follows the amount, and 9600000 yields none.
    EXPECT_EQ(C->GetTaxAmount(QStringLiteral("9500000"), 11500), 1500);
    EXPECT_EQ(C->GetTaxAmount(QStringLiteral("9500000"), -11500), -1500);
    EXPECT_EQ(C->GetTaxAmount(QStringLiteral("9600000"), 11500), 0);
    QDate from, to;
    // The date asked about sits between the two results in the argument list: from and to are
    // filled in, and 1 January 2024 falls in a period that began on 1 April 2018.
    EXPECT_TRUE(C->GetTaxPeriod(QStringLiteral("9500000"), from, QDate(2024, 1, 1), to));
    EXPECT_EQ(from, QDate(2018, 4, 1));
    EXPECT_EQ(C->GetAccountBalance(QStringLiteral("2000000"), QDate()), 15075);
    EXPECT_EQ(C->GetAccountID(QStringLiteral("8400000"), 0), 5); // a bank account as ledger
    EXPECT_TRUE(C->IsBankAccount(QStringLiteral("8400000")));
    EXPECT_EQ(C->GetAccountDescription(QStringLiteral("s"), QStringLiteral("SUPP01")),
              QStringLiteral("Paper Supplies"));
    EXPECT_EQ(C->LookupAbbreviation(QLatin1Char('p')), QStringLiteral("Payment thank you."));

    QList<TNamedId> users;
    C->LoadUsers(users);
    EXPECT_EQ(users, (QList<TNamedId>{{QStringLiteral("DEFAULT User"), 0}, {QStringLiteral("Thandi"), 3}}));

    // Open items of a customer: only documents with something outstanding.
    TQueryPtr items = C->OpenOpenItems(QStringLiteral("C"), QStringLiteral("cust01"), QString());
    // A null query would crash the Open below, so the test stops here if there is none.
    ASSERT_NE(items, nullptr);
    items->Open();
    QSet<QString> docs;
    while (items->Next()) {
        // Trimming removes any blanks that pad the column. The set ignores order and repeats, so
        // only the document numbers count.
        docs.insert(items->Value(QStringLiteral("SDocNo")).toString().trimmed());
        EXPECT_EQ(AmountToCents(items->Value(QStringLiteral("FOutStanding"))), 6000);
    }
    EXPECT_EQ(docs, QSet<QString>{QStringLiteral("INV1")});

    // The list is opened with 8400000 as the current bank, and that account is not among the
    // expected codes. Neither is 1000000, which has sub-accounts.
    GlobalVars.CurrentBank.Account.Code = QStringLiteral("8400000");
    TQueryPtr gl = C->OpenGLAccounts(QString());
    gl->Open();
    QStringList codes;
    while (gl->Next())
        codes << gl->Value(0).toString();
    // Cleared before the comparison so that later tests do not inherit this bank.
    GlobalVars.CurrentBank = {};
    EXPECT_EQ(codes,
              (QStringList{QStringLiteral("1000010"), QStringLiteral("1000020"), QStringLiteral("2000000"),
                           QStringLiteral("9500000"), QStringLiteral("9600000")}));
}

INSTANTIATE_TEST_SUITE_P(Routes, OsfConnector, ::testing::Values(TFbRoute::Embedded, TFbRoute::Server),
                         [](const auto &info) {
                             // The suffix names the route in the test output. gtest needs unique
                             // names, so a third route would need its own text here, as anything
                             // but Embedded is called Server.
                             return info.param == TFbRoute::Embedded ? std::string("Embedded") : std::string("Server");
                         });
