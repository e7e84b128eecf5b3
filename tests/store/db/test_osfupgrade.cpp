// Old Firebird books brought up to the current shape: every stored line stays visible with
// its amount, and rules and settings survive.
#include "osffixture.h"

#include "store/schema.h"
#include "support/fakebroker.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// DnlBanks as books of version 13 have it; later versions add their columns in order.
const char *const kDnl13 =
    "CREATE TABLE DnlBanks (STRANSID VarCHAR(32) NOT NULL,WLINETYPEID INTEGER DEFAULT 0 ,WSOURCEID INTEGER,WBANKID "
    "INTEGER DEFAULT 0 ,WTRANSTYPEID INTEGER,SACCOUNTCODE VarCHAR(20),DTRANSDATE TIMESTAMP NOT NULL,DPOSTEDDATE "
    "TIMESTAMP,FAMOUNT NUMERIC(12, 2),SMEMO VarCHAR(80) NOT NULL,SREFERENCE VarCHAR(15),BRECONCILED SMALLINT  ,"
    "SDESCRIPTION VarCHAR(80),WCURRENCYID INTEGER,WACCOUNTID INTEGER,WLINEID INTEGER DEFAULT 0 NOT NULL,WTCTRANSID "
    "INTEGER,WPROFILEID INTEGER,WAUTOMATCHID INTEGER,BUSEFORBATCH INTEGER,DSYSDATE TIMESTAMP,WAMTSGN INTEGER,"
    "SEXTRADESCRIPTION CHAR(255),SACC Varchar(1) DEFAULT 'G' ,SAllocate Varchar(10),BExported Integer DEFAULT 0 ,"
    "STaxAccount varchar(10),WTaxType INTEGER%1,PRIMARY KEY (STRANSID,DTRANSDATE,SMEMO,WLINEID))";
// What versions 14 to 30 added.
const char *const kDnlTo30 =
    ",WBatchID Integer DEFAULT 0 ,WSplited Integer DEFAULT 0 ,WOriginBal Integer DEFAULT 0 ,FOriginAmt NUMERIC(12, 2) "
    "DEFAULT 0 ,BSubTransact Integer DEFAULT 0 ,SCostCode VarCHAR(5),SProjectCode VarCHAR(15),DCashFLow TIMESTAMP,"
    "SAccountDesc Varchar(40),BCanExport Integer DEFAULT 1 ,BClosed Integer DEFAULT 0 ,BDeposits Integer DEFAULT 1 ,"
    "FTaxAmount NUMERIC(12, 2) DEFAULT 0";

// The rule table without BMultiBanks, WDCApply and SBankAccount, which the version 50 shape adds
// with ALTER TABLE. The key is type and search text, so one type cannot hold the same text twice.
// WVALUE falls back to 10 when a row leaves it out.
const char *const kParams13 =
    "CREATE TABLE ObkParams(WTypeID  Integer default 0,SNAME   VARCHAR(15),WVALUE   Integer Default 10,SSEARCH "
    "VARCHAR(50) Default '',SWORDS VARCHAR(254),SSEARCHON VARCHAR(1) Default 'M',SAPPLY  VARCHAR(50),SAccount  "
    "VARCHAR(10),STaxAccount varchar(10),SACC Varchar(1) DEFAULT 'G',Primary  Key(WTypeID,SSEARCH))";

// Version is the number written into the books' dbversion row, and Shape holds the statements that
// create their tables. The two must fit together, since StoreContent picks its columns by the
// version.
struct TOldBooks {
    int Version;
    QStringList Shape;
};

// GoogleTest finds this by its name and uses it to print the parameter, so a failure names the
// version and not the raw bytes of the struct.
void PrintTo(const TOldBooks &b, std::ostream *os) { *os << "version " << b.Version; }

class OsfUpgrade : public ::testing::TestWithParam<TOldBooks> {};

// Fills old books with three bank lines, a rule, a setting, a bank account and the version row. It
// uses just the columns that the given version has, so it must run after the shape is created and
// before a connector upgrades it.
void StoreContent(TFirebirdBooks &books, int version)
{
    // Versions below 30 are given the unsigned FAMOUNT and its sign in WAMTSGN; the signed
    // FOriginAmt has to come from the upgrade.
    const bool has30 = version >= 30;
    const QString cols = QStringLiteral("STRANSID,SACCOUNTCODE,DTRANSDATE,DPOSTEDDATE,FAMOUNT,WAMTSGN,SMEMO,WLINEID")
        + (has30 ? QStringLiteral(",FOriginAmt,BDeposits,BCanExport,BClosed") : QString());
    // Both dates come from the one '%2'. The memo goes between quotes as it stands, so the caller
    // doubles a quote inside it, as T3 does. The three-string arg fills %1 to %3 in one pass, and
    // the later calls fill %4 and %5.
    const auto line = [&](const char *id, const char *date, const char *amount, int sign, const char *memo) {
        QString values = QStringLiteral("'%1','62012345678','%2','%2',%3,%4,'%5',0")
                             .arg(QString::fromLatin1(id), QString::fromLatin1(date), QString::fromLatin1(amount))
                             .arg(sign)
                             .arg(QString::fromLatin1(memo));
        // These values must keep the order in which cols was extended. For T2 they are
        // ",-0.30,0,0,0": the signed amount, not a deposit, and two zeros for BCanExport and
        // BClosed.
        if (has30)
            values += QStringLiteral(",%1,%2,0,0")
                          .arg(sign < 0 ? QLatin1String("-") + QLatin1String(amount) : QString::fromLatin1(amount))
                          .arg(sign < 0 ? 0 : 1);
        books.Exec(QStringLiteral("INSERT INTO DnlBanks (") + cols + QStringLiteral(") VALUES (") + values
                   + QLatin1Char(')'));
    };
    line("T1", "2023-06-01", "100.10", 1, "DEPOSIT ACME");
    line("T2", "2023-06-02", "0.30", -1, "SERVICE FEE");
    // A large amount with odd cents, which would show a loss of precision on the way.
    line("T3", "2023-06-03", "1234567.89", -1, "O''BRIEN TRANSFER");
    // The type tells the rows apart: 2 is the rule, 0 a setting, 3 the link from a bank account to
    // its ledger account, and 1 the version. The rule's value is 10 for version 13 and 0 for the
    // later ones, and it has to survive in both forms.
    books.ExecAll({
        // Rules of books before version 19 kept the column default 10 as their value; 0 marked
        // dead rows that the clean-up of version 19 removes.
        QStringLiteral("INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,WVALUE,SACC,SAccount,STaxAccount) VALUES "
                       "(2,'SERVICE FEE*','Bank charges',%1,'G','2000000','9500000')")
            .arg(version < 19 ? 10 : 0),
        QStringLiteral("INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,WVALUE,SWORDS) VALUES (0,'Date_Fmt','1',19,'')"),
        QStringLiteral("INSERT INTO ObkParams (WTypeID,SSEARCH,SAPPLY,WVALUE,SWORDS) VALUES (3,'62012345678',"
                       "'8400000',19,'FNB Cheque')"),
        QStringLiteral("INSERT INTO ObkParams (WTypeID,WVALUE,SNAME,SAPPLY,SSEARCH,SSEARCHON,SAccount) VALUES "
                       "(1,%1,'dbversion','','dbversion','','')")
            .arg(version),
    });
}

} // namespace

TEST_P(OsfUpgrade, EveryLineStaysVisibleWithItsAmount)
{
    const TOldBooks &old = GetParam();
    TFirebirdBooks books(TFbRoute::Embedded);
    // The order matters: tables first, then content, and the connector last, so that the upgrade
    // meets books that are already filled.
    books.ExecAll(old.Shape);
    StoreContent(books, old.Version);

    auto c = books.Connector();
    c->UpgradeDatabase();
    // Whatever the starting version, the books end at the same number.
    EXPECT_EQ(c->DbVersion, 160);

    c->UserFilter = {QStringLiteral("SACCOUNTCODE=?"), {QStringLiteral("62012345678")}};
    // The lines are read with the statement the connector builds for its filter, not with a query
    // of the test. A line whose upgraded columns kept it out of that statement would be missing
    // here, even though it is in the table.
    c->RefreshTransactions(QString(), 0, false);
    TQueryPtr q = c->OpenQuery(c->TransactionSql.Text + QString(), c->TransactionSql.Params);
    QMap<QString, TCents> shown;
    QSet<qlonglong> recordNos;
    while (q->Next()) {
        shown.insert(q->Value(QStringLiteral("STRANSID")).toString(),
                     AmountToCents(q->Value(QStringLiteral("FOriginAmt"))));
        // In the shape of version 30 the column defaults to 1, so an upgrade that merely added it
        // would mark the payments T2 and T3 as deposits.
        EXPECT_EQ(q->Value(QStringLiteral("BDeposits")).toInt(),
                  q->Value(QStringLiteral("WAMTSGN")).toInt() > 0 ? 1 : 0);
        recordNos.insert(q->Value(QStringLiteral("WRecordNo")).toLongLong());
    }
    // The sign comes from WAMTSGN: T2 was stored as 0.30 with -1 and must be shown as -30 cents.
    const QMap<QString, TCents> expected{
        {QStringLiteral("T1"), 10010}, {QStringLiteral("T2"), -30}, {QStringLiteral("T3"), -123456789}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(recordNos.size(), 3) << "every line needs its own record number";
    // Three equal numbers would shrink the set to one, and a line left without a number would show
    // as 0.
    EXPECT_FALSE(recordNos.contains(0));
    // Nothing is linked in old books, so the unlinked amounts must add up to the signed amounts of
    // the three lines, -123446809 cents.
    EXPECT_EQ(c->QueryAmount(QStringLiteral("SELECT SUM(FUnlinkedAmt) FROM DnlBanks")), 10010 - 30 - 123456789);

    // The setting was stored as Date_Fmt and is asked for in lower case, so it must be found in
    // spite of the spelling.
    EXPECT_EQ(c->ReadSetting(0, QStringLiteral("date_fmt")), QStringLiteral("1"));
    TBankRecord bank;
    bank.StatementAccount = QStringLiteral("62012345678");
    // Answered from the type 3 row, which ties the statement account 62012345678 to ledger account
    // 8400000.
    ASSERT_TRUE(c->LookupBankLedger(bank));
    EXPECT_EQ(bank.Account.Code, QStringLiteral("8400000"));
    EXPECT_EQ(c->QueryString(QStringLiteral("SELECT SAccount FROM ObkParams WHERE WTypeID=2")),
              QStringLiteral("2000000"));
    EXPECT_EQ(c->QueryString(QStringLiteral("SELECT STaxAccount FROM ObkParams WHERE WTypeID=2")),
              QStringLiteral("9500000"));

    // A second opening changes nothing.
    auto again = books.Connector();
    again->UpgradeDatabase();
    EXPECT_EQ(again->DbVersion, 160);
    // The count would rise if the second opening copied the lines again.
    EXPECT_EQ(again->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), 3);
}

// The %1 in kDnl13 stands just before its primary key: empty for 13, the later columns for 30, and
// two more for 50. It must be filled even with an empty string, or the mark would stay in the SQL.
// Version 95 takes its tables from the schema code.
INSTANTIATE_TEST_SUITE_P(
    Versions, OsfUpgrade,
    ::testing::Values(
        TOldBooks{13, {QString::fromLatin1(kDnl13).arg(QString()), QString::fromLatin1(kParams13)}},
        TOldBooks{30, {QString::fromLatin1(kDnl13).arg(QString::fromLatin1(kDnlTo30)), QString::fromLatin1(kParams13)}},
        TOldBooks{50,
                  {QString::fromLatin1(kDnl13).arg(QString::fromLatin1(kDnlTo30)
                                                   + QStringLiteral(",WDaylineID Integer default 0,"
                                                                    "BDisabled Integer default 0")),
                   QString::fromLatin1(kParams13),
                   QStringLiteral("ALTER TABLE ObkParams ADD BMultiBanks Integer default 0, ADD "
                                  "WDCApply Integer default 0, ADD SBankAccount VarChar(20)")}},
        TOldBooks{95, {schema::DnlBanksCreate(schema::TDialect::Firebird), schema::ObkParamsCreateOld()}}),
    [](const auto &info) { return "Version" + std::to_string(info.param.Version); });

// An upgrade that took an unreadable version for a very old one could rebuild the tables, so the
// opening has to end with an error and leave the rule in place.
TEST(OsfUpgradeSafety, UnreadableVersionStopsTheOpening)
{
    TFirebirdBooks books(TFbRoute::Embedded);
    // A rule table whose version column cannot be read as a number.
    books.ExecAll({QString::fromLatin1(kDnl13).arg(QString()),
                   QStringLiteral("CREATE TABLE ObkParams(WTypeID Integer, SNAME VARCHAR(15), SSEARCH VARCHAR(50))"),
                   QStringLiteral("INSERT INTO ObkParams VALUES (2, 'x', 'RULE KEPT')")});
    auto c = books.Connector();
    // Set up before the upgrade, so that a message shown along the way would be caught and
    // counted.
    test::TScopedFakeBroker broker;
    // The error is caught by hand because its text is checked too. If nothing is thrown,
    // ADD_FAILURE marks the test as failed and the checks below still run.
    try {
        c->UpgradeDatabase();
        ADD_FAILURE() << "the opening went on";
    } catch (const TDatabaseError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // The caller says the error it gets; said here as well, the user would read it twice.
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();
    // Read through the same connector, which must still answer queries after the failed opening.
    EXPECT_EQ(c->QueryString(QStringLiteral("SELECT SSEARCH FROM ObkParams")), QStringLiteral("RULE KEPT"));
}
