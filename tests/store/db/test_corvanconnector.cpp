// Corvan books on the test PostgreSQL server: a scratch database holding a small Corvan
// company (tests/data/store/corvan/company.sql), reached through the ledger library's
// connection. Values round-trip whatever the database's DateStyle; transactions take pooled
// native connections; a refused statement costs nothing done before it; the connector creates
// its tables, reads the company's accounts and keeps one balance per statement.
#include "store/corvanpq.h"
#include "store/dmmaindb.h"
#include "store/fcorvandatabase.h"

#include "core/config.h"
#include "core/globals.h"
#include "core/logins.h"
#include "corvanfixture.h"
#include "support/fakebroker.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test gets a new fixture object and with it a scratch database of its own, so tables made in
// one test do not show up in another.
class CorvanBooks : public TCorvanBooksTest {};

} // namespace

// Writes one row through bound parameters and reads it back by its date and its text, so
// parameters are checked in VALUES and in WHERE alike.
TEST_F(CorvanBooks, ValuesRoundTripWhateverTheDateStyle)
{
    TConnectionGuard guard(OpenBooks());
    QSqlDatabase &db = guard.Db();
    QSqlQuery(db).exec(
        QStringLiteral("CREATE TABLE rt (d date, ts timestamp, n numeric(16,2), i integer, s varchar(20))"));
    const QDate day(2026, 3, 5);
    const QDateTime stamp(day, QTime(14, 30, 15, 250));
    // The amount goes in as text to keep a floating-point value out of the way, the typed null
    // stands for a missing integer, and the quote in the name would end a string literal that was
    // not escaped.
    TDbQuery insert(
        db, QStringLiteral("INSERT INTO rt VALUES (?,?,?,?,?)"),
        {day, stamp, QStringLiteral("-1234567.89"), QVariant(QMetaType(QMetaType::Int)), QStringLiteral("O'Neil")});
    insert.Exec();
    EXPECT_EQ(insert.NumRowsAffected(), 1);

    // With to_char the server itself spells out the stored date. Without it, a day and month
    // swapped on writing and swapped back on reading would go unnoticed.
    TDbQuery read(db, QStringLiteral("SELECT d, ts, n, i, s, to_char(d, 'YYYY-MM-DD') FROM rt WHERE d = ? AND s = ?"),
                  {day, QStringLiteral("O'Neil")});
    read.Open();
    ASSERT_TRUE(read.First());
    EXPECT_EQ(read.Value(0).toDate(), day);
    EXPECT_EQ(read.Value(1).toDateTime(), stamp);
    EXPECT_EQ(read.Value(2).toString(), QStringLiteral("-1234567.89"));
    // The amount in cents is exact: -1234567.89 becomes -123456789.
    EXPECT_EQ(AmountToCents(read.Value(2)), TCents(-123456789));
    EXPECT_TRUE(read.Value(3).isNull());
    EXPECT_EQ(read.Value(4).toString(), QStringLiteral("O'Neil"));
    EXPECT_EQ(read.Value(5).toString(), QStringLiteral("2026-03-05")); // stored as 5 March, not 3 May
    EXPECT_FALSE(read.Next());
}

TEST_F(CorvanBooks, TransactionsTakePooledNativeConnections)
{
    auto con = NewConnection();
    ASSERT_TRUE(con->Connect());
    // Connecting alone already puts one native connection in the pool; the second transaction
    // below makes it two.
    ASSERT_EQ(con->Pool().size(), 1);
    const int first = con->StartTransaction();
    const int second = con->StartTransaction();
    const int32_t h1 = con->TransactionHandle(first), h2 = con->TransactionHandle(second);
    ASSERT_NE(h1, 0);
    ASSERT_NE(h2, 0);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(con->LinkList().size(), 2);
    // Each is its own session: what the first wrote is not seen by the second before it commits.
    con->ExecCommand(h1, "CREATE TABLE pooled (x integer)", QStringLiteral("t"));
    con->ExecCommand(h1, "INSERT INTO pooled VALUES (1)", QStringLiteral("t"));
    // The table exists just inside the first transaction, so the second session is told there is
    // no such table. PostgreSQL then refuses further work in that transaction, which is why it is
    // rolled back and not committed.
    EXPECT_THROW(con->ExecCommand(h2, "SELECT * FROM pooled", QStringLiteral("t")), TCorvanPQError);
    con->Rollback(second);
    con->Commit(first);

    const int third = con->StartTransaction();
    // A finished transaction gives its place back: the third gets the number and the native handle
    // of the first, and the pool stays at two.
    EXPECT_EQ(third, first);
    EXPECT_EQ(con->TransactionHandle(third), h1);
    EXPECT_EQ(con->Pool().size(), 2);
    con->Commit(third);
    con->Disconnect();
    // Disconnecting empties both lists, the idle pooled connections included.
    EXPECT_TRUE(con->LinkList().isEmpty());
    EXPECT_TRUE(con->Pool().isEmpty());
}

TEST_F(CorvanBooks, ARefusedStatementNamesTheServerFieldsAndLeavesTheConnectionUsable)
{
    auto con = NewConnection();
    ASSERT_TRUE(con->Connect());
    const int32_t handle = con->IdleHandle();
    try {
        con->ExecCommand(handle, "SELECT nosuchcolumn FROM pg_class", QStringLiteral("Execution of query failed"));
        FAIL() << "the statement ran";
    } catch (const TCorvanPQError &e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("TCorvanPQConnection : Execution of query failed  (PostgreSQL: ")))
            << e.Message().toStdString();
        // The whole tail is compared, so empty fields keep their labels. Character counts from 1:
        // "SELECT " takes seven places and the unknown column starts at the eighth. The primary
        // error is the server's own wording, so the server has to write its messages in English.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\nSeverity: ERROR\nSQL State: 42703\nPrimary Error: column "
                                                        "\"nosuchcolumn\" does not exist\nError Detail: \nHint: \n"
                                                        "Character: 8)")))
            << e.Message().toStdString();
        EXPECT_EQ(e.SqlState, QStringLiteral("42703"));
    }
    // The same handle is still the idle one and runs a statement, so the error did not cost the
    // connection or put another in its place.
    EXPECT_EQ(con->IdleHandle(), handle);
    EXPECT_NO_THROW(con->ExecCommand(handle, "SELECT 1", QStringLiteral("t")));
}

TEST_F(CorvanBooks, ConnectorCreatesItsTablesOnceAndReadsTheCompany)
{
    // Both connectors below share this connection. The inner block destroys the first of them, so
    // the second has to learn the state of the books from the database.
    TConnectionGuard guard(OpenBooks());
    {
        auto c = OpenConnector(guard.Db());
        EXPECT_EQ(c->DbVersion, 160);
        for (const char *table :
             {"OBKPARAMS", "OBKDNLBANKS", "OBKBALANCES", "OBKSPLIT", "OBKABREVIATION", "OBKOPENITEM"})
            EXPECT_TRUE(c->TableExists(QString::fromLatin1(table))) << table;
        EXPECT_EQ(c->DnlTable, QStringLiteral("ObkDnlBanks"));
    }
    // The next session finds the books current and runs no step again.
    auto c = OpenConnector(guard.Db());
    EXPECT_EQ(c->DbVersion, 160);
    EXPECT_EQ(c->ReadIntSetting(0, QStringLiteral("nothing"), 3), 3);

    EXPECT_EQ(c->MainAccLen, 4); // the library has no WMainAccSize: the default
    EXPECT_EQ(c->SubAccLen, 5);
    EXPECT_EQ(c->LedgerDateFormat(), QStringLiteral("DD/MM/YYYY"));
    EXPECT_EQ(c->GetBranchCode(), QStringLiteral("JHB"));

    // Opens the query and gathers its first column in the order the rows come, so the comparisons
    // below check the sorting as well as the contents.
    auto codes = [](TQueryPtr q) {
        q->Open();
        QStringList list;
        while (q->Next())
            list << q->Value(0).toString();
        return list;
    };
    EXPECT_EQ(codes(c->OpenGLAccounts(QString())), (QStringList{"1000000", "2000000", "2000010"}));
    EXPECT_EQ(codes(c->OpenBankLedgerAccounts()), (QStringList{"8400000"}));
    EXPECT_EQ(codes(c->OpenCustomers()), (QStringList{"CUS001"}));
    EXPECT_EQ(codes(c->OpenSuppliers()), (QStringList{"SUP001"}));
    EXPECT_EQ(codes(c->OpenTaxCodes()), (QStringList{"00", "05"}));
    EXPECT_EQ(codes(c->OpenOpenItems(QStringLiteral("C"), QStringLiteral("CUS001"), QString())),
              (QStringList{"INV0002", "INV0001"})); // by amount outstanding

    struct Row {
        int Kind;
        const char *Code;
        const char *Description; // empty: refused
    };
    // The kinds follow from the codes used: 3 takes a customer, 4 a supplier, 7 a tax code and 1 a
    // ledger account. CUS001 passes as a customer and is refused as a supplier, so a code counts
    // just within its kind. Tax code 5 finds the entry listed as 05.
    for (const Row &row :
         {Row{3, "CUS001", "Cash customer"}, Row{4, "SUP001", "Landlord"}, Row{4, "CUS001", ""},
          Row{7, "5", "Standard rate"}, Row{7, "x", ""}, Row{1, "8400000", "Current account"}, Row{1, "9999", ""}}) {
        QString description;
        const bool ok =
            c->ValidateAccount(QStringLiteral("ACCOUNT"), row.Kind, QString::fromLatin1(row.Code), description);
        // An empty expected description stands for a refusal, and the next check then also
        // requires that a refused code leaves the description empty.
        EXPECT_EQ(ok, *row.Description != 0) << row.Kind << " " << row.Code;
        EXPECT_EQ(description, QString::fromLatin1(row.Description)) << row.Kind << " " << row.Code;
    }
    EXPECT_TRUE(c->IsBankAccount(QStringLiteral("8400000")));
    EXPECT_FALSE(c->IsBankAccount(QStringLiteral("1000000")));
    EXPECT_EQ(c->GetAccountDescription(QStringLiteral("S"), QStringLiteral("SUP001")), QStringLiteral("Landlord"));

    // 15 % of an amount that includes the tax, divided once.
    EXPECT_EQ(c->GetTaxAmount(QStringLiteral("05"), 11500), 1500);
    // A code without its leading zero finds the same rate, and the tax takes the sign of the
    // amount.
    EXPECT_EQ(c->GetTaxAmount(QStringLiteral("5"), -11500), -1500);
    EXPECT_EQ(c->GetTaxAmount(QStringLiteral("00"), 11500), 0);
    EXPECT_EQ(c->GetAccountBalance(QStringLiteral("8400000"), QDate()), 130015);
    QDate start, end;
    // The date asked about stands between the two results: the start of the period before it, the
    // end after it.
    EXPECT_TRUE(c->GetTaxPeriod(QStringLiteral("5"), start, QDate(2026, 3, 5), end));
    EXPECT_EQ(start, QDate(2018, 4, 1));

    QList<TNamedId> users;
    c->LoadUsers(users);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(users.at(0).Name, QStringLiteral("DEFAULT User"));
    EXPECT_EQ(users.at(0).Id, 0);
    EXPECT_EQ(users.at(1).Name, QStringLiteral("Thandi"));
    EXPECT_EQ(users.at(1).Id, 3);

    // Another branch made current is read when the connection is set again.
    c->ExecSQL(QStringLiteral("UPDATE branchvars SET bCurrent = 1 - bCurrent"));
    // The connector still answers with the branch it read earlier; a change in the table does not
    // reach it until SetConnection runs.
    EXPECT_EQ(c->GetBranchCode(), QStringLiteral("JHB"));
    c->SetConnection(guard.Db());
    EXPECT_EQ(c->GetBranchCode(), QStringLiteral("0001"));
}

TEST_F(CorvanBooks, RuleTextsFoldCapitalsBeyondAscii)
{
    TConnectionGuard guard(OpenBooks());
    auto c = OpenConnector(guard.Db());
    // This first save happens before the confirm handler is set, so the counter below covers the
    // second save alone.
    c->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("ÉCOLE ÜBER"), QStringLiteral("School"), QString(),
                QString(), 2, 0);
    int asked = 0;
    // Returning true agrees to the change of an existing rule, which lets the second save replace
    // the first.
    c->OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &, int) {
        ++asked;
        return true;
    };
    c->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("école über"), QStringLiteral("Fees"), QString(),
                QString(), 2, 0);
    // One question means the lower-case text was recognised as the stored rule. Folding that knew
    // just A to Z would leave É and Ü apart from é and ü and add a second rule without asking.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c->QueryString(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE WTypeID=2")), QStringLiteral("Fees"));
    EXPECT_EQ(c->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID=2")), 1);
}

TEST_F(CorvanBooks, ABalanceSavedTwiceIsKeptOnce)
{
    TConnectionGuard guard(OpenBooks());
    auto c = OpenConnector(guard.Db());
    const QDate from(2026, 3, 1), to(2026, 3, 5);
    // Amounts are in cents, so this statement opens at 100.00 and closes at 250.50. The identical
    // call after it must not add a row.
    c->SaveBalance(QStringLiteral("62001234567"), 4, from, to, 10000, 25050, 25050);
    c->SaveBalance(QStringLiteral("62001234567"), 4, from, to, 10000, 25050, 25050);
    // The next statement starts the day after the first one ends, on 6 March, and opens with its
    // closing amount. With the repeated save that makes two rows and not three.
    c->SaveBalance(QStringLiteral("62001234567"), 5, to.addDays(1), to.addDays(9), 25050, 30000, 30000);
    EXPECT_EQ(c->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM obkBalances")), 2);
    TQueryPtr q = c->OpenQuery(QStringLiteral("SELECT DStartDate, DEndDate, FClose FROM obkBalances WHERE WBatch=4"));
    ASSERT_TRUE(q->First());
    EXPECT_EQ(q->Value(0).toDate(), from);
    EXPECT_EQ(q->Value(1).toDate(), to);
    EXPECT_EQ(AmountToCents(q->Value(2)), 25050);
    EXPECT_EQ(c->GetOpeningBalance(QStringLiteral("62001234567"), from), 10000);
}

TEST_F(CorvanBooks, AnInsertSurvivesALaterRefusedHelperStatement)
{
    TConnectionGuard guard(OpenBooks());
    auto c = OpenConnector(guard.Db());
    {
        // The statements up to Commit form one unit on one transaction. PostgreSQL by itself
        // refuses everything after an error until a rollback, so the connector has to confine each
        // refused statement for its neighbours to survive.
        TfdmdbBase::TWork work(*c);
        c->ExecSQL(QStringLiteral("INSERT INTO obkAbreviation (SCode,SText) VALUES (?,?)"),
                   {QStringLiteral("RNT"), QStringLiteral("Rent")});
        // The refused query gives an empty string and raises nothing, so a caller cannot tell it
        // from an empty value by the result.
        EXPECT_EQ(c->QueryString(QStringLiteral("SELECT nosuchcolumn FROM obkAbreviation")), QString());
        // The code RNT is already taken, so this insert is refused too; the final list still shows
        // Rent and not Again.
        c->ExecSQL(QStringLiteral("INSERT INTO obkAbreviation (SCode,SText) VALUES (?,?)"),
                   {QStringLiteral("RNT"), QStringLiteral("Again")});
        c->ExecSQL(QStringLiteral("INSERT INTO obkAbreviation (SCode,SText) VALUES (?,?)"),
                   {QStringLiteral("WAT"), QStringLiteral("Water")});
        work.Commit();
    }
    // Outside a unit each helper commits on its own; a refused one in between changes nothing.
    c->ExecSQL(QStringLiteral("INSERT INTO obkAbreviation (SCode,SText) VALUES (?,?)"),
               {QStringLiteral("ELC"), QStringLiteral("Power")});
    // ExecSQL does not raise for the missing table either, and the inserts on both sides of it
    // must be kept.
    c->ExecSQL(QStringLiteral("INSERT INTO nosuchtable VALUES (1)"));
    c->ExecSQL(QStringLiteral("INSERT INTO obkAbreviation (SCode,SText) VALUES (?,?)"),
               {QStringLiteral("TEL"), QStringLiteral("Phone")});

    // A new connector reads the rows back, so nothing the first one holds in memory can answer in
    // place of the tables.
    auto fresh = OpenConnector(guard.Db());
    TQueryPtr q = fresh->OpenQuery(QStringLiteral("SELECT SCode, SText FROM obkAbreviation ORDER BY SCode"));
    QStringList rows;
    while (q->Next())
        rows << q->Value(0).toString() + QLatin1Char('=') + q->Value(1).toString();
    EXPECT_EQ(rows, (QStringList{"ELC=Power", "RNT=Rent", "TEL=Phone", "WAT=Water"}));
}

TEST_F(CorvanBooks, TheLedgerLibraryKeepsOneOpenBatchPerUserAndEntryType)
{
    TConnectionGuard guard(OpenBooks());
    auto c = OpenConnector(guard.Db());
    // The arguments are the user and the entry type. Asking again for the same pair gives the same
    // batch, while another entry type for that user gets its own.
    const int32_t payments = c->GetUserBatch(3, 11);
    EXPECT_GT(payments, 0);
    EXPECT_EQ(c->GetUserBatch(3, 11), payments);
    const int32_t receipts = c->GetUserBatch(3, 12);
    EXPECT_NE(receipts, payments);
    EXPECT_EQ(c->QueryString(QStringLiteral("SELECT SBranch FROM batchheaders WHERE WBatch=?"), {receipts}),
              QStringLiteral("JHB"));
    // Marking the batch as posted directly in the table is enough: the library looks at the stored
    // flag on the next request and picks a different batch.
    c->ExecSQL(QStringLiteral("UPDATE batchheaders SET BPosted=1 WHERE WBatch=?"), {payments});
    EXPECT_NE(c->GetUserBatch(3, 11), payments); // a posted batch is not reused
}

TEST_F(CorvanBooks, AListedCompanyOpensThroughTheMainDataModule)
{
    const TPostgresServer pg = PostgresServer();
    // This is the login for the PostgreSQL server. The one given to AddCorvanCompany below is the
    // package's own, and the two are kept apart all the way to the driver.
    SetPostgresLogin({pg.User, pg.Password});
    TdmMaindb dm;
    SetMainDataModule(&dm);
    GetBooksNode(mtCorvan).setAttribute(QStringLiteral("dir"), FFolder.Path());
    TCorvanLedger::SetDefaultFolder(QString()); // the package's folder is what counts now
    TCorvanLedger::Load(CorvanLibraryFolder());
    const QList<TCorvanCompany> companies = TCorvanLedger::CompanyList();
    ASSERT_EQ(companies.size(), 1);
    AddCorvanCompany(companies.at(0), QStringLiteral("thandi"), QStringLiteral("s3cret"));
    // The library was loaded here to list the companies. Releasing it means the connection below
    // cannot lean on this load and has to work from the saved settings.
    TCorvanLedger::Release();
    GetBooksNode(mtCorvan).setAttribute(QStringLiteral("selected"), QStringLiteral("0"));
    GlobalVars.ModuleType = mtCorvan;
    SaveConfig();

    dm.ConnectBooks(GlobalVars);
    ASSERT_TRUE(dm.MainCon.isOpen());
    // The main connection is the PostgreSQL one under the same name, not a second connection to
    // the same books.
    EXPECT_EQ(dm.MainCon.connectionName(), dm.PgCon.connectionName());
    auto *driver = qobject_cast<TCorvanPQDriver *>(dm.PgCon.driver());
    ASSERT_NE(driver, nullptr);
    // The user and password stored with the company in the books list have arrived at the driver,
    // and from there at its native connection.
    EXPECT_EQ(driver->CorvanUser, QStringLiteral("thandi"));
    EXPECT_EQ(driver->Connection()->CorvanPass, QStringLiteral("s3cret"));
    EXPECT_EQ(driver->DataRepo, 1);

    SwitchConnector(dm.MainCon, QStringLiteral("bo_intf_main=9"), QString());
    auto *c = dynamic_cast<TdmCorvan *>(CurrentConnector());
    ASSERT_NE(c, nullptr) << LastConnectorError().toStdString();
    c->OpenDatabase();
    EXPECT_EQ(c->DbVersion, 160);
    TQueryPtr q = c->OpenBankLedgerAccounts();
    q->Open();
    ASSERT_TRUE(q->First());
    EXPECT_EQ(q->Value(0).toString(), QStringLiteral("8400000"));
    // The order matters: the query goes before the connector that made it, and both globals are
    // cleared while dm, a local variable, still exists.
    q.reset();
    SetCurrentConnector(nullptr);
    SetMainDataModule(nullptr);
}

// The package's application login is checked by the ledger library when its settings list
// logins: a declined one opens nothing and raises nothing, and whoever opens the books
// through the driver learns why.
TEST_F(CorvanBooks, ADeclinedApplicationLoginOpensNothing)
{
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(QByteArrayLiteral("s3cret"), QCryptographicHash::Sha256).toHex());
    // The entry holds the SHA-256 of the password as hex digits. SetUp made its connection while
    // the settings listed no logins, so the list concerns the connections made from here on.
    FFolder.WriteServerIni(FDb.Name(), QStringLiteral("[Logins]\nThandi = sha256:%1\n").arg(hash));
    // The user name matches in any case, the password must match exactly. An unknown user and a
    // wrong password give the same status, while an empty login has one of its own.
    const struct {
        const char *User, *Password;
        int32_t Declined; // 0: connects
    } cases[] = {
        {"thandi", "s3cret", 0},
        {"THANDI", "s3cret", 0},
        {"thandi", "S3cret", CLR_SELECT_DECLINED},
        {"nobody", "s3cret", CLR_SELECT_DECLINED},
        {"", "", CLR_SELECT_NOLOGIN},
    };
    for (const auto &c : cases) {
        auto con = NewConnection();
        con->CorvanUser = QString::fromLatin1(c.User);
        con->CorvanPass = QString::fromLatin1(c.Password);
        bool connected = false;
        // A declined login is a plain false from Connect, with the reason left in DeclinedStatus;
        // exceptions are not used for it.
        ASSERT_NO_THROW(connected = con->Connect()) << c.User << "/" << c.Password;
        EXPECT_EQ(connected, c.Declined == 0) << c.User << "/" << c.Password;
        EXPECT_EQ(con->DeclinedStatus(), c.Declined) << c.User << "/" << c.Password;
        if (c.Declined) {
            EXPECT_TRUE(con->LinkList().isEmpty());
            EXPECT_TRUE(con->Pool().isEmpty());
        } else {
            EXPECT_NO_THROW(con->ExecCommand(con->IdleHandle(), "SELECT 1", QStringLiteral("t")));
        }
    }

    const TPostgresServer pg = PostgresServer();
    QSqlDatabase db = QSqlDatabase::addDatabase(CorvanPQDriverName(), UniqueConnectionName(QStringLiteral("corvan")));
    TConnectionGuard guard(db);
    auto *driver = qobject_cast<TCorvanPQDriver *>(db.driver());
    ASSERT_NE(driver, nullptr);
    // The application login is set on the driver because the user and password of QSqlDatabase are
    // already taken by the server login.
    driver->CorvanUser = QStringLiteral("thandi");
    driver->CorvanPass = QStringLiteral("guess");
    db.setHostName(pg.Host);
    db.setUserName(pg.User);
    db.setPassword(pg.Password);
    db.setDatabaseName(FDb.Name());
    EXPECT_FALSE(db.open());
    // QSqlError joins the driver's and the database's text with a space, which trimmed removes
    // when one of them is empty.
    EXPECT_EQ(db.lastError().text().trimmed(),
              QStringLiteral("Corvan Accounting declined the login of \"thandi\": check the user and password of the "
                             "company in the books list."));
    // The same database object opens once the password is right, so a declined attempt leaves
    // nothing behind that blocks the next.
    driver->CorvanPass = QStringLiteral("s3cret");
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

TEST_F(CorvanBooks, RetainingKeepsTheTransactionAndItsConnection)
{
    auto con = NewConnection();
    ASSERT_TRUE(con->Connect());
    auto other = NewConnection();
    ASSERT_TRUE(other->Connect());
    con->ExecCommand(con->IdleHandle(), "CREATE TABLE kept (x integer)", QStringLiteral("t"));
    // Counts from a second session, which sees committed rows alone. The library's result has to
    // be cleared by hand, after the value has been copied out of it.
    const auto count = [&] {
        TCorvanLedgerApi const &a = other->Api();
        const int32_t r = a.CorvanPQexec(other->IdleHandle(), "SELECT COUNT(*) FROM kept");
        other->CheckResult(r, other->IdleHandle(), QStringLiteral("count"));
        const int n = QByteArray(a.CorvanPQgetvalue(r, 0, 0)).toInt();
        a.CorvanPQclear(r);
        return n;
    };

    const int t = con->StartTransaction();
    const int32_t handle = con->TransactionHandle(t);
    con->ExecCommand(handle, "INSERT INTO kept VALUES (1)", QStringLiteral("t"));
    // Commits the row but keeps the transaction number, the pool place and the native handle, so
    // the caller can go on without a new StartTransaction.
    con->CommitRetaining(t);
    EXPECT_EQ(count(), 1) << "committed work is seen by others";
    EXPECT_EQ(con->TransactionHandle(t), handle);
    EXPECT_TRUE(con->Pool().at(t).InUse);
    EXPECT_EQ(con->Api().CorvanPQtransactionStatus(handle), 2) << "a new transaction is open on the same connection";

    con->ExecCommand(handle, "INSERT INTO kept VALUES (2)", QStringLiteral("t"));
    // Undoes the second row alone, since the first was committed before it, and again leaves a
    // transaction open for the third.
    con->RollbackRetaining(t);
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(con->Pool().at(t).InUse);
    con->ExecCommand(handle, "INSERT INTO kept VALUES (3)", QStringLiteral("t"));
    con->Commit(t);
    // Rows 1 and 3 remain. The plain Commit also ends the hold on the connection, which the
    // retaining calls kept in use.
    EXPECT_EQ(count(), 2);
    EXPECT_FALSE(con->Pool().at(t).InUse);
}

TEST_F(CorvanBooks, DatabasesAreMadeAndDroppedOnTheServerAndItsVersionIsSixDigits)
{
    auto probe = NewConnection();
    ASSERT_TRUE(probe->Connect());
    const QString version = probe->ServerVersion();
    // From PostgreSQL 10 on the number is the major version times 10000 plus the minor one, so
    // 16.4 reads 160004.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(version).hasMatch()) << version.toStdString();
    const TCorvanLedgerApi &a = probe->Api();
    const int32_t r = a.CorvanPQexec(probe->IdleHandle(), "SHOW server_version_num");
    probe->CheckResult(r, probe->IdleHandle(), QStringLiteral("version"));
    // Both sides are compared as integers, so a leading zero in the six digits would make no
    // difference.
    EXPECT_EQ(version.toInt(), QByteArray(a.CorvanPQgetvalue(r, 0, 0)).toInt());
    a.CorvanPQclear(r);

    auto con = NewConnection();
    // Built on the scratch database's name, which keeps it apart from the databases of other tests
    // on the same server.
    con->DatabaseName = FDb.Name() + QStringLiteral("_made");
    // The database is created before Connect is called, since there is nothing of that name to
    // connect to yet.
    con->CreateDB();
    EXPECT_THROW(con->CreateDB(), TDatabaseError) << "a second database of that name";
    ASSERT_TRUE(con->Connect());
    EXPECT_NO_THROW(con->ExecCommand(con->IdleHandle(), "SELECT 1", QStringLiteral("t")));
    // PostgreSQL will not drop a database that still has sessions in it, so this connection has to
    // let go first.
    con->Disconnect();
    con->DropDB();
    // A missing database raises, unlike a declined application login, which makes Connect return
    // false; either way no link is left in the list.
    EXPECT_THROW(con->Connect(), TDatabaseError) << "the database is gone";
    EXPECT_TRUE(con->LinkList().isEmpty());
}
