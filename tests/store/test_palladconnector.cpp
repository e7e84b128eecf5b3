// The Palladium connector without a SQL Server: its statements are recorded and compared with
// golden lists. The upgrade chain from new and from every older version, a version that cannot
// be read (nothing is dropped), a step that fails half-way and its rerun, the document counter,
// and the answers computed from Palladium's tables.
#include "sqlrecorder.h"

#include "store/fpalladdatabase.h"
#include "support/fakebroker.h"

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// C owns the recorder; R is a plain pointer taken before the move, usable as long as C keeps that
// executor. The module type is set before DataModuleCreate. A new recorder starts without a
// version row or parameter table, which is how new books look.
class Pallad : public ::testing::Test {
protected:
    void SetUp() override
    {
        C.ModuleType = mtpallad;
        C.DataModuleCreate();
        auto recorder = std::make_unique<TSqlRecorder>();
        R = recorder.get();
        C.SetExecutor(std::move(recorder));
    }
    TScopedFakeBroker Broker;
    TdmPallad C;
    TSqlRecorder *R = nullptr;
};

// Case is ignored because the statements spell the same table in different ways, such as
// ObkDnlBanks and obkDnlBanks.
bool AnyContains(const QStringList &lines, const char *text)
{
    for (const QString &l : lines)
        if (l.contains(QLatin1String(text), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

// The recorder keeps each version as it is written, so the second UpgradeDatabase finds 160 and
// has no step left to run.
TEST_F(Pallad, NewBooksGetEveryTableAndEveryStep)
{
    C.UpgradeDatabase();
    EXPECT_EQ(C.DbVersion, 160);
    EXPECT_EQ(R->StoredVersions, (QList<int>{90, 100, 120, 130, 140, 160}));
    ExpectGoldenLines(R->Log, QStringLiteral("store/pallad/upgrade-new.sql"));
    // The payee column goes to our bank line table, the one these books have.
    const QStringList writes = R->Writes();
    // Asserted first because the next check indexes the last but one statement.
    ASSERT_GE(writes.size(), 2);
    EXPECT_TRUE(
        writes.at(writes.size() - 2).endsWith(QLatin1String("ALTER TABLE dbo.ObkDnlBanks ADD SPayee Varchar(50)")));
    EXPECT_TRUE(writes.last().startsWith(QLatin1String("UPDATE ObkParams SET WVALUE=?")))
        << "the version follows its step";

    // Opened again, the books are current and nothing is run.
    R->Log.clear();
    C.UpgradeDatabase();
    EXPECT_TRUE(R->Writes().isEmpty()) << R->Writes().join(QLatin1Char('\n')).toStdString();
}

// The steps above the stored version run, in order. 110 is not a version that this chain stores,
// yet such books go on with 120 just as those at 100 do.
TEST_F(Pallad, OlderBooksRunOnlyTheirMissingSteps)
{
    const struct {
        int From;
        QList<int> Stored;
    } cases[] = {{90, {100, 120, 130, 140, 160}},
                 {100, {120, 130, 140, 160}},
                 {110, {120, 130, 140, 160}},
                 {130, {140, 160}},
                 {140, {160}},
                 {160, {}}};
    for (const auto &c : cases) {
        // One connector serves all the cases, so the log and the stored versions are cleared
        // before each older version is set.
        R->Log.clear();
        R->StoredVersions.clear();
        R->Version = c.From;
        C.UpgradeDatabase();
        // As std::vector: Qt 6.4 compares two empty lists with memcmp on null data, which the
        // sanitizers refuse.
        EXPECT_EQ(std::vector<int>(R->StoredVersions.begin(), R->StoredVersions.end()),
                  std::vector<int>(c.Stored.begin(), c.Stored.end()))
            << c.From;
        EXPECT_EQ(C.DbVersion, 160) << c.From;
        // Books that already have a version hold data, so their tables must be neither dropped nor
        // created again.
        EXPECT_FALSE(AnyContains(R->Log, "DROP TABLE")) << c.From;
        EXPECT_FALSE(AnyContains(R->Log, "CREATE TABLE obkDnlBanks")) << c.From;
    }
    // From 140 only one step is left, which keeps this golden list to the statements of that step.
    R->Log.clear();
    R->Version = 140;
    C.UpgradeDatabase();
    ExpectGoldenLines(R->Log, QStringLiteral("store/pallad/upgrade-140.sql"));
}

// Taking an unreadable version for a new set of books would drop tables that hold bank lines. Each
// case therefore has to throw before the first write: a refused read, a version that is not a
// number, a missing row while 12 bank lines exist, and a refused check for the table itself.
TEST_F(Pallad, VersionThatCannotBeReadDropsNothing)
{
    const struct {
        const char *Name;
        QList<QPair<QString, QVariant>> Answers;
        QStringList FailOn;
    } cases[] = {
        {"read refused", {}, {QStringLiteral("Select WVALUE from ObkParams")}},
        {"not a number", {{QStringLiteral("Select WVALUE from ObkParams"), QStringLiteral("x9")}}, {}},
        {"no row but bank lines",
         {{QStringLiteral("Select WVALUE"), QVariant()},
          {QStringLiteral("OBJECT_ID('dbo.ObkDnlBanks'"), 77},
          {QStringLiteral("COUNT(*) FROM dbo.ObkDnlBanks"), 12}},
         {}},
        {"catalogue refused", {}, {QStringLiteral("OBJECT_ID('dbo.ObkParams'")}},
    };
    for (const auto &c : cases) {
        R->Log.clear();
        R->Answers = c.Answers;
        R->FailOn = c.FailOn;
        // The parameter table exists but the recorder holds no version row, so the outcome depends
        // on the answers and refusals of the case.
        R->ParamsTable = true;
        R->Version = -1;
        EXPECT_THROW(C.UpgradeDatabase(), TDatabaseError) << c.Name;
        EXPECT_TRUE(R->Writes().isEmpty()) << c.Name << ": " << R->Writes().join(QLatin1Char('\n')).toStdString();
    }
    // Tables left by a first opening that stopped early, still without a bank line, are made again.
    R->Log.clear();
    // The table still exists without a version, as the loop left it. The bank line table is there
    // too (id 77) but counts 0 lines, so it may be dropped and the chain runs through to 160.
    R->FailOn.clear();
    R->Answers = {{QStringLiteral("OBJECT_ID('dbo.ObkDnlBanks'"), 77},
                  {QStringLiteral("COUNT(*) FROM dbo.ObkDnlBanks"), 0}};
    C.UpgradeDatabase();
    EXPECT_TRUE(AnyContains(R->Log, "DROP TABLE dbo.ObkDnlBanks"));
    EXPECT_EQ(C.DbVersion, 160);
}

// A version is stored only after its step has succeeded. The step to 120 fails here, the books
// stay at 100, and the rerun starts with that same step.
TEST_F(Pallad, FailedStepKeepsItsVersionAndTheRerunFinishes)
{
    R->Version = 100;
    R->FailOn = {QStringLiteral("SCSSubCode")};
    EXPECT_THROW(C.UpgradeDatabase(), TDatabaseError);
    EXPECT_TRUE(R->StoredVersions.isEmpty());
    EXPECT_EQ(R->Version, 100);
    // Statements after the refused one must not be sent.
    EXPECT_FALSE(AnyContains(R->Log, "ALTER TABLE  ObkParams"));

    // The rerun adds only what is missing: every column add is guarded.
    R->FailOn.clear();
    R->Log.clear();
    C.UpgradeDatabase();
    EXPECT_EQ(R->StoredVersions, (QList<int>{120, 130, 140, 160}));
    // A step that stopped half-way may have added some of its columns already, so each add first
    // asks whether the column exists. Adds with IDENTITY are left out of this check.
    for (const QString &l : R->Log) {
        if (l.contains(QLatin1String(" ADD ")) && !l.contains(QLatin1String("IDENTITY"))) {
            EXPECT_TRUE(l.startsWith(QLatin1String("IF COL_LENGTH("))) << l.toStdString();
        }
    }
}

// Inside square brackets a closing bracket is doubled, so "PK_x]" becomes "[PK_x]]..." and the
// rest of the text stays part of the name and does not run as a statement.
TEST_F(Pallad, KeyNamesFromTheCatalogueAreDelimited)
{
    R->Version = 90;
    R->Answers = {{QStringLiteral("sys.key_constraints"), QStringLiteral("PK_x]; DROP TABLE y--")}};
    C.UpgradeDatabase();
    EXPECT_TRUE(R->Log.contains(QStringLiteral("ALTER TABLE  ObkDnlBanks  DROP CONSTRAINT [PK_x]]; DROP TABLE y--]")));
}

// With no counter row the first number is 1. Then the recorder reports one row and the update
// returns "2", the number handed out. The log is not cleared in between, so the golden list covers
// both calls.
TEST_F(Pallad, DocumentCounterStartsAtOneAndCountsOn)
{
    EXPECT_EQ(C.NextExportDocNumber(), 1);
    R->Answers = {{QStringLiteral("COUNT(*) FROM (SELECT SSEARCH"), 1},
                  {QStringLiteral("OUTPUT INSERTED.SSEARCH"), QStringLiteral("2")}};
    EXPECT_EQ(C.NextExportDocNumber(), 2);
    ExpectGoldenLines(R->Log, QStringLiteral("store/pallad/doc-counter.sql"));

    // A counter that cannot be moved on gives no number at all.
    R->Answers = {{QStringLiteral("COUNT(*) FROM (SELECT SSEARCH"), 1},
                  {QStringLiteral("OUTPUT INSERTED.SSEARCH"), QVariant()}};
    // The update returned no row value. Falling back to a default would give the document a number
    // that was not counted.
    EXPECT_THROW(C.NextExportDocNumber(), TDatabaseError);
    R->Answers = {{QStringLiteral("COUNT(*) FROM (SELECT SSEARCH"), 1}};
    R->FailOn = {QStringLiteral("OUTPUT INSERTED")};
    EXPECT_THROW(C.NextExportDocNumber(), TDatabaseError);
}

// Amounts include the tax, so the tax is amount * rate / (100 + rate): 11500 * 15 / 115 = 1500,
// and 1000 * 14 / 114 = 122.8, rounded to 123. The sign of the rate is ignored, while a negative
// amount gives negative tax.
TEST_F(Pallad, AnswersFromPalladiumTables)
{
    struct {
        const char *Rate;
        TCents Amount, Tax;
    } taxes[] = {{"15.00", 11500, 1500}, {"0", 11500, 0}, {"-15", 11500, 1500}, {"15", -2300, -300}, {"14", 1000, 123}};
    for (const auto &t : taxes) {
        R->Answers = {{QStringLiteral("tblTaxCodeExt"), QString::fromLatin1(t.Rate)}};
        EXPECT_EQ(C.GetTaxAmount(QStringLiteral("01"), t.Amount), t.Tax) << t.Rate << " on " << t.Amount;
    }

    R->Log.clear();
    R->Answers = {{QStringLiteral("COUNT(*) FROM tblTaxCodes"), 1},
                  {QStringLiteral("strDescription FROM tblTaxCodes"), QStringLiteral("Standard")}};
    QString description;
    EXPECT_TRUE(C.ValidateAccount(QStringLiteral("ACCOUNT"), 7, QStringLiteral("1"), description));
    EXPECT_EQ(description, QStringLiteral("Standard"));
    // The recorder logs the bound values after "<-": the code "1" was padded to "01" before the
    // lookup.
    EXPECT_TRUE(R->Log.first().endsWith(QLatin1String("<- 01")));

    // A balance row of the same batch counts as saved, whatever its dates.
    R->Log.clear();
    R->Answers = {{QStringLiteral("SELECT TOP 1 WRecordID"), 5}};
    C.BalanceTable = QStringLiteral("OBkBalances");
    // The answer above stands for an existing row with id 5, so nothing is inserted.
    C.SaveBalance(QStringLiteral("8400"), 3, QDate(2024, 1, 1), QDate(2024, 1, 31), 100, 200, 300);
    EXPECT_TRUE(R->Writes().isEmpty());
    R->Answers.clear();
    // With no row found the balance is inserted. The amounts go into the text as decimals made
    // from cents, -200 becoming -2.00, while the account, batch and dates are bound.
    C.SaveBalance(QStringLiteral("8400"), 3, QDate(2024, 1, 1), QDate(2024, 1, 31), 100, -200, 300);
    ASSERT_EQ(R->Writes().size(), 1);
    EXPECT_EQ(R->Writes().first(),
              QStringLiteral("INSERT INTO  OBkBalances (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,"
                             "FClose,FBalance) VALUES (?,?,?,?,1.00,-2.00,3.00)  <- 8400, 3, 2024-01-01, 2024-01-31"));

    // The company is what follows the "paldb" prefix; a database without it belongs to no company.
    // GetBooksFolder below gives that company and not a path.
    EXPECT_EQ(PalladiumCompanyOfDatabase(QStringLiteral("paldbACME")), QStringLiteral("ACME"));
    EXPECT_EQ(PalladiumCompanyOfDatabase(QStringLiteral("master")), QString());
    C.DatabaseName = QStringLiteral("paldbACME");
    EXPECT_EQ(C.GetBooksFolder(), QStringLiteral("ACME"));
    EXPECT_EQ(C.GetCompanyCode(), QStringLiteral("Tillora"));
    // The time part of the database's text is dropped.
    EXPECT_EQ(C.StrToDateValue(QStringLiteral("2024-02-29 00:00:00")), QDate(2024, 2, 29));
}
