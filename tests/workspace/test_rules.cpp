// Rules learned from bank descriptions on personal books: the rule texts the actions build and
// what the engine makes of them, saving (too long, same text), applying a new rule to the
// grid, the rule list's filter, edits and deletes, the defaults, and the rule file.
#include "workspace/rulefile.h"
#include "workspace/rulematch.h"

#include "core/broker.h"
#include "core/errors.h"
#include "support/booksprobe.h"
#include "support/fakebroker.h"
#include "support/pastelbooks.h"
#include "support/personalbooks.h"
#include "support/testenv.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/gridcolumns.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// One row drives both halves of the check: Action, Terms and Extra go into BuildRule and must give
// RuleText, then the engine must turn Description into Ledger with that text. Name becomes the
// suffix of the test's name, so it must be unique in the suite and hold only letters and digits.
struct TBuildCase {
    const char *Name;
    int Action;
    QStringList Terms;
    // What this means depends on Action: the word to look for with raLook, the finished ledger
    // description with raOwnDescription. raCopy rows leave it empty, and the raOnly row passes a
    // word that must not reach the rule text.
    QString Extra;
    QString RuleText;
    QString Description; // a bank description the rule must allocate
    QString Ledger;      // the ledger description it then builds
};

class RuleTexts : public ::testing::TestWithParam<TBuildCase> {};

// Checks the builder and the engine against each other: the text BuildRule writes goes straight
// into a new TEvalstack, so a change of the rule syntax on one side alone fails here.
TEST_P(RuleTexts, BuildTheTextTheEngineReadsBack)
{
    const TBuildCase &c = GetParam();
    TMatchRec match;
    // A description set beforehand that no row expects in its ledger text, so a rule that wrongly
    // fell back to it would show.
    match.LedgerDescription = QStringLiteral("Groceries");
    BuildRule(match, c.Action, c.Terms, c.Extra);
    EXPECT_EQ(match.RuleText, c.RuleText);

    TEvalstack engine;
    // AddRule gets only the text and the kind. The apply text has to be set on the returned
    // reference before Match runs, because a rule such as "FEE" has no place in its text for "Bank
    // fees".
    TExpr &rule = engine.AddRule(match.RuleText, RuleKindRule);
    rule.ApplyText = match.ApplyText;
    QString ledger;
    // An ASSERT, since the ledger text means nothing without a match; the rule text is printed to
    // show what the engine was given.
    ASSERT_TRUE(engine.Match(c.Description, &ledger)) << match.RuleText.toStdString();
    EXPECT_EQ(ledger, c.Ledger);
}

// Terms are joined with " AND()", and a term of blanks is dropped without leaving an empty AND()
// behind. Look trims " DEBIT " to DEBIT and takes the ledger text from that word on, so "CASH DEP
// SPAR DEBIT 4411" gives "DEBIT 4411". OwnDescription writes a plain term bare, but a term that
// itself holds "@", the sign an action starts with, gets "@DEFAULT()" in front so that PAY@HOME is
// still read as a search text.
INSTANTIATE_TEST_SUITE_P(Actions, RuleTexts,
                         ::testing::Values(TBuildCase{"Look",
                                                      raLook,
                                                      {QStringLiteral("CASH DEP"), QStringLiteral("SPAR")},
                                                      QStringLiteral(" DEBIT "),
                                                      QStringLiteral("@LOOK(DEBIT)CASH DEP AND()SPAR"),
                                                      QStringLiteral("CASH DEP SPAR DEBIT 4411"),
                                                      QStringLiteral("DEBIT 4411")},
                                           TBuildCase{"OwnDescription",
                                                      raOwnDescription,
                                                      {QStringLiteral("FEE")},
                                                      QStringLiteral("Bank fees"),
                                                      QStringLiteral("FEE"),
                                                      QStringLiteral("MONTHLY FEE"),
                                                      QStringLiteral("Bank fees")},
                                           TBuildCase{"OwnDescriptionWithAt",
                                                      raOwnDescription,
                                                      {QStringLiteral("PAY@HOME")},
                                                      QStringLiteral("Online"),
                                                      QStringLiteral("@DEFAULT()PAY@HOME"),
                                                      QStringLiteral("PAYMENT PAY@HOME 12"),
                                                      QStringLiteral("Online")},
                                           TBuildCase{"CopyWithAt",
                                                      raCopy,
                                                      {QStringLiteral("PAY@HOME")},
                                                      QString(),
                                                      QStringLiteral("@COPY()PAY@HOME"),
                                                      QStringLiteral("PAY@HOME 12"),
                                                      QStringLiteral("PAY@HOME 12")},
                                           TBuildCase{
                                               "EmptyTermsSkipped",
                                               raCopy,
                                               {QStringLiteral("A1"), QStringLiteral("  "), QStringLiteral("B2")},
                                               QString(),
                                               QStringLiteral("@COPY()A1 AND()B2"),
                                               QStringLiteral("A1 B2"),
                                               QStringLiteral("A1 B2")},
                                           TBuildCase{"WordIgnoredWithoutWordAction",
                                                      raOnly,
                                                      {QStringLiteral("SPAR")},
                                                      QStringLiteral("not Used"),
                                                      QStringLiteral("@ONLY()SPAR"),
                                                      QStringLiteral("CARD SPAR 12"),
                                                      QStringLiteral("SPAR")}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Every test gets its own personal books with a small chart, and a fake broker that collects the
// messages and answers the questions a user would otherwise see.
class Rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the only codes the books know: ledger accounts 4000 and 1000, and tax code 1
        // below. The tests rely on 9999 and Z being unknown.
        Books.Exec(QStringLiteral(
            "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0),"
            "('1000','Sales',0)"));
        Books.Exec(
            QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                           "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
    }
    // The defaults describe a plain line, neither exported nor split nor part of a split, so a
    // test sets just the flag it is about. Amounts are signed cents: -2000 is minus 20.00.
    void AddLine(int id, TCents cents, const QString &memo, int exported = 0, int splited = 0, int sub = 0)
    {
        // A split line shares its parent's id.
        TBankLine line;
        line.RecordNo = line.LineId = id;
        line.TransId = QStringLiteral("ID%1").arg(sub ? id - 1 : id);
        line.Cents = cents;
        line.Memo = memo;
        // Left empty so that a later read of SDescription shows which lines a rule has written to.
        line.Description = QString();
        line.Batch = 100;
        line.DayLine = sub ? 100001 : 1;
        line.Exported = exported;
        line.Splited = splited;
        line.Sub = sub;
        line.Deposits = 0;
        InsertBankLine(Books.Db, line);
    }
    // Call this after the lines are added, since the one Refresh here is what fills the rows. The
    // caller keeps the model in a local variable, so it is destroyed before the fixture's books.
    std::unique_ptr<TBankGridModel> Grid()
    {
        C->BankAccount = QStringLiteral("111");
        // The account is given as a bound value beside the condition, not written into the SQL
        // text.
        C->UserFilter = {QStringLiteral("SAccountCode=?"), {QStringLiteral("111")}};
        C->GridAscending = true;
        auto model = std::make_unique<TBankGridModel>(*C, DefaultGridColumns(mtnone));
        model->Refresh();
        return model;
    }
    // Reads rules (type 2) and split templates (type 5) straight from the table, so a check does
    // not depend on ListRules. Each row is one string with its columns joined by "|", in the order
    // of rowid.
    QStringList RuleRows()
    {
        return Books.Rows(QStringLiteral(
            "SELECT WTypeID, SSearch, SACC, SAccount, SAPPLY FROM ObkParams WHERE WTypeID IN (2,5) ORDER BY rowid"));
    }

    TPersonalBooks Books;
    // A reference to the pointer that Books owns, so Books has to be declared, and thereby
    // constructed, before it.
    std::unique_ptr<TdmSQL3> &C = Books.Connector;
    // Answers must be set before the call that asks; Messages holds what was shown, the newest
    // last.
    TScopedFakeBroker Broker;
};

// The description stays "Bank charges" whatever account is passed, also for 1000; the checks here
// compare the account code, not this text.
TAllocRecord Alloc(const QString &account)
{
    TAllocRecord a;
    a.Account = account;
    a.Gcs = QStringLiteral("G");
    a.AccountDescription = QStringLiteral("Bank charges");
    return a;
}

} // namespace

// Six lines separate the text from the state of a line: 1 and 2 match and are plain, 3 to 5 match
// but are exported, split or part of a split, and 6 does not match at all.
TEST_F(Rules, ANewRuleAllocatesOnlyPlainLinesOfTheGrid)
{
    AddLine(1, -2000, QStringLiteral("CASH DEP SPAR DEBIT 1"));
    AddLine(2, -3000, QStringLiteral("cash dep spar debit 2"));
    AddLine(3, -4000, QStringLiteral("CASH DEP SPAR DEBIT 3"), /*exported*/ 1);
    // Parent and split line carry the same memo and transaction id, so they can be told apart only
    // by their Splited and Sub flags.
    AddLine(4, -5000, QStringLiteral("CASH DEP SPAR DEBIT 4"), 0, /*split parent*/ 1);
    AddLine(5, -1000, QStringLiteral("CASH DEP SPAR DEBIT 4"), 0, 0, /*split line*/ 1);
    AddLine(6, -6000, QStringLiteral("OTHER"));
    auto grid = Grid();
    ASSERT_EQ(grid->rowCount(), 6);

    TMatchRec match;
    match.BankDescription = QStringLiteral("CASH DEP SPAR DEBIT 1");
    BuildRule(match, raLook, {QStringLiteral("CASH DEP"), QStringLiteral("SPAR")}, QStringLiteral("DEBIT"));
    // Saving and applying are separate calls given the same match and allocation: this one stores
    // the rule, the next one writes it to the grid's lines and returns how many it allocated.
    ASSERT_EQ(SaveNewRule(*C, match, Alloc(QStringLiteral("4000"))), TRuleSave::Saved);
    EXPECT_EQ(ApplyNewRule(*grid, match, Alloc(QStringLiteral("4000"))), 2);
    EXPECT_EQ(Books.Rows(QStringLiteral(
                  "SELECT WRecordNo, COALESCE(SAllocate,''), SDescription FROM DnlBanks ORDER BY WRecordNo")),
              (QStringList{QStringLiteral("1|4000|DEBIT 1"), QStringLiteral("2|4000|debit 2"), QStringLiteral("3||"),
                           QStringLiteral("4||"), QStringLiteral("5||"), QStringLiteral("6||")}));
    EXPECT_EQ(RuleRows(), QStringList{QStringLiteral("2|@LOOK(DEBIT)CASH DEP AND()SPAR|G|4000|")});
}

// Covers the three outcomes of SaveNewRule: Refused for a text that is too long, Kept when the
// user declines to replace a rule with the same text, and Saved.
TEST_F(Rules, TooLongOrRepeatedRulesAreNeverSavedSilently)
{
    TMatchRec match;
    // The action counts towards the length: 45 letters plus the 7 characters of "@COPY()" make 52,
    // over the limit of 50 that the message names.
    BuildRule(match, raCopy, {QString(45, QLatin1Char('X'))}, QString());
    EXPECT_EQ(SaveNewRule(*C, match, Alloc(QStringLiteral("4000"))), TRuleSave::Refused);
    // Exactly one message: a refusal is told to the user, and told once.
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_TRUE(Broker->Messages.first().Text.contains(QStringLiteral("50")))
        << Broker->Messages.first().Text.toStdString();
    EXPECT_TRUE(RuleRows().isEmpty());

    BuildRule(match, raCopy, {QStringLiteral("Spar")}, QString());
    ASSERT_EQ(SaveNewRule(*C, match, Alloc(QStringLiteral("4000"))), TRuleSave::Saved);
    // Differs from the stored "Spar" only in case, which is enough to count as the same rule and
    // bring up the question.
    BuildRule(match, raCopy, {QStringLiteral("SPAR")}, QString());
    // With No the stored rule stays as it was, both its spelling and its account 4000.
    Broker->Answers = {mrNo};
    EXPECT_EQ(SaveNewRule(*C, match, Alloc(QStringLiteral("1000"))), TRuleSave::Kept);
    EXPECT_EQ(RuleRows(), QStringList{QStringLiteral("2|@COPY()Spar|G|4000|")});
    // With Yes the new spelling and the new account replace the old ones, and there is still one
    // row: a repeated text never gives two rules.
    Broker->Answers = {mrYes};
    EXPECT_EQ(SaveNewRule(*C, match, Alloc(QStringLiteral("1000"))), TRuleSave::Saved);
    EXPECT_EQ(RuleRows(), QStringList{QStringLiteral("2|@COPY()SPAR|G|1000|")});
}

// The filter is plain text to the user, but "_" and "%" are wildcards in SQL LIKE. Unescaped,
// either of them alone would list all four rules.
TEST_F(Rules, TheListFilterTakesUnderscoreAndPercentAsThemselves)
{
    // Each text with a special character has a twin that differs only in that place, so a wildcard
    // match would bring the twin along.
    for (const QString &text :
         {QStringLiteral("PAY_1"), QStringLiteral("PAYX1"), QStringLiteral("100%OFF"), QStringLiteral("100 OFF")})
        C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), text, QString(), QString(), QString(), RuleKindRule,
                    0);
    // A sort column of -1 means that no title was clicked and the rows come in stored order.
    auto searches = [&](const QString &filter, int sortColumn = -1, bool ascending = true) {
        QStringList out;
        for (const TRuleRow &row : ListRules(*C, 0, filter, sortColumn, ascending))
            out << row.Search;
        return out;
    };
    EXPECT_EQ(searches(QStringLiteral("_")), QStringList{QStringLiteral("PAY_1")});
    EXPECT_EQ(searches(QStringLiteral("%")), QStringList{QStringLiteral("100%OFF")});
    // Lower case finds both texts in capitals, so the filter ignores case.
    EXPECT_EQ(searches(QStringLiteral("pay")), (QStringList{QStringLiteral("PAY_1"), QStringLiteral("PAYX1")}));
    // A quote has to be searched for like any other character; put into the SQL text as it is, it
    // would end the string there and break the statement.
    EXPECT_EQ(searches(QStringLiteral("'")), QStringList());
    EXPECT_EQ(searches(QString()),
              (QStringList{QStringLiteral("PAY_1"), QStringLiteral("PAYX1"), QStringLiteral("100%OFF"),
                           QStringLiteral("100 OFF")}))
        << "stored order before a title was clicked";
    // Sorting compares the letters as they are stored: "_" is 95 and "X" is 88 in ASCII, so PAY_1
    // leads when descending. Compared in lower case, "x" would be 120 and PAYX1 would come first.
    EXPECT_EQ(searches(QString(), 0, false).first(), QStringLiteral("PAY_1")) << "\"_\" sorts after the letters";
}

// Columns are addressed by number: 1 is the kind, 2 the account, 3 the tax code and 4 the
// description to apply. The refused edits run first, while the rule still has its account and tax
// code.
TEST_F(Rules, EditsAreValidatedAndDeletingATemplateTakesItsLines)
{
    // Saved with both an account and a tax code, so that the change of kind further down has
    // something to clear.
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("SPAR"), QString(), QStringLiteral("1"),
                QString(), RuleKindRule, 0);
    // The last argument, 7, ties the template to its lines: they are the ObkSplit rows whose
    // WSplitID is 7.
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("RENT"), QStringLiteral("RENT"), QString(), QString(),
                RuleKindSplitTemplate, 7);
    // Split 8 belongs to no template here; it is the row that must survive when template 7 is
    // deleted.
    Books.Exec(QStringLiteral(
        "INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc) VALUES (7,0,60,6000),(7,1,40,4000),(8,0,1,1)"));
    // Without a sort column the rows come in stored order, so rows[0] is SPAR and rows[1] is RENT.
    std::vector<TRuleRow> rows = ListRules(*C, 0, QString());
    ASSERT_EQ(rows.size(), 2u);

    EXPECT_FALSE(EditRuleCell(*C, rows[0], 2, QStringLiteral("9999")));
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid account code, Please use the lookup box"));
    EXPECT_FALSE(EditRuleCell(*C, rows[0], 3, QStringLiteral("Z")));
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Invalid Tax account code, Please use the lookup box"));
    // A new kind is stored in capitals and empties the account and the tax code in the same step,
    // so the row ends as "C||" although only one cell was edited.
    EXPECT_TRUE(EditRuleCell(*C, rows[0], 1, QStringLiteral("c")));
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SACC, COALESCE(SAccount,''), COALESCE(STaxAccount,'') FROM ObkParams WHERE "
                                  "SSearch='SPAR'")),
        QStringList{QStringLiteral("C||")});
    EXPECT_FALSE(EditRuleCell(*C, rows[1], 4, QStringLiteral("changed")))
        << "nothing is written, so nothing is reported done";
    // The row held by the caller must keep its old text as well, or the list would show a change
    // the books do not have.
    EXPECT_EQ(rows[1].Apply, QStringLiteral("RENT"));
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SAPPLY FROM ObkParams WHERE SSearch='RENT'")),
              QStringList{QStringLiteral("RENT")})
        << "templates are not changed in the list";

    // Rules are deleted by text and kind. For a template the ObkSplit lines with its number have
    // to go too, while those of split 8 stay.
    DeleteRule(*C, QStringLiteral("RENT"), RuleKindSplitTemplate);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT WSplitID FROM ObkSplit")), QStringList{QStringLiteral("8")});
    DeleteRule(*C, QStringLiteral("SPAR"), RuleKindRule);
    EXPECT_TRUE(RuleRows().isEmpty());
}

// The bool picks one of two separate sets of defaults. The account goes to one and the tax code to
// the other, and each is read back from the set it was written to.
TEST_F(Rules, DefaultsRefuseWhatThePackageDoesNotKnow)
{
    EXPECT_FALSE(SaveDefaultAccount(*C, true, QStringLiteral("9999")));
    EXPECT_EQ(Broker->Messages.last().Text, UnknownDefaultAccountText());
    EXPECT_TRUE(SaveDefaultAccount(*C, true, QStringLiteral("1000")));
    EXPECT_FALSE(SaveDefaultTax(*C, false, QStringLiteral("Z")));
    EXPECT_TRUE(SaveDefaultTax(*C, false, QStringLiteral("1")));
    EXPECT_EQ(ReadAllocationDefault(*C, true).Account, QStringLiteral("1000"));
    EXPECT_EQ(ReadAllocationDefault(*C, false).TaxCode, QStringLiteral("1"));
    // Must come after the account was read back above, because setting the GCS empties the account
    // of the same set.
    SaveDefaultGcs(*C, true, 1);
    const TAllocationDefault d = ReadAllocationDefault(*C, true);
    EXPECT_EQ(d.GcsIndex, 1);
    EXPECT_TRUE(d.Account.isEmpty()) << "a new GCS clears the account";
}

// Export, import into other books and export again must give the same bytes; that one comparison
// covers all fields of rules, templates and split lines. A second import must change nothing more.
TEST_F(Rules, RuleFileRoundTripsThroughEmptyBooksAndImportsOnce)
{
    // The comma and the quotes in the description are there to test the quoting of fields in the
    // file.
    C->SaveRule(QStringLiteral("G"), QStringLiteral("4000"), QStringLiteral("@COPY()SPAR"),
                QStringLiteral("Shop, \"Spar\""), QStringLiteral("1"), QString(), RuleKindRule, 0);
    C->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("RENT"), QStringLiteral("RENT"), QString(), QString(),
                RuleKindSplitTemplate, 3);
    // The parts add up to -100.01 beside a total of -100, and the shares to 10001: the file
    // carries each stored figure as it stands and recalculates none of them.
    Books.Exec(
        QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,FAmount,WPerc,SGCS,SRef,SLDesc,SAccount,SAccDesc,FTotal,"
                       "WFixedAmount) VALUES (3,0,-60,6000,'G','R1','part, one','4000','Bank charges',-100,0),"
                       "(3,1,-40.01,4001,'G','','two','1000','Sales',-100,0)"));
    C->SaveRule(QStringLiteral("S"), QStringLiteral("1000"), QStringLiteral("PAY_1"), QString(), QString(), QString(),
                RuleKindRule, 0);
    const QByteArray first = RuleFileText(*C);
    // A quote inside a field is doubled, "Spar" becoming ""Spar"", and the comma stays inside the
    // quoted field. Each record ends in CR LF.
    EXPECT_TRUE(first.startsWith(
        "2,\"H\",\"\",0,\"@COPY()SPAR\",\"\",\"M\",\"Shop, \"\"Spar\"\"\",\"4000\",\"1\",\"G\",0,0,\"\"\r\n"))
        << first.toStdString();
    // The record of a split line holds the template's number, 3, and the row within it, 1, which
    // is how the import finds the template it belongs to.
    EXPECT_TRUE(first.contains("5,\"D\",3,1,-40.01,4001,\"G\",\"\",\"two\",\"1000\",\"Sales\",\"\",\"\",-100.00\r\n"))
        << first.toStdString();

    TPersonalBooks empty;
    empty.Exec(QStringLiteral(
        "INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES ('4000','Bank charges',0)"));
    // The tax code has to exist in the receiving books: an import clears a code it does not know,
    // and the second export would then differ from the first.
    empty.Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                              "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
    const TRuleImportResult once = ImportRuleText(*empty.Connector, first);
    // Added counts two rules and one template; the template's own lines are counted apart, in
    // Lines.
    EXPECT_EQ(once.Added, 3);
    EXPECT_EQ(once.Lines, 2);
    EXPECT_EQ(once.Skipped, 0);
    EXPECT_EQ(RuleFileText(*empty.Connector), first);

    // The texts are found again this time, so all three records count as updated.
    const TRuleImportResult twice = ImportRuleText(*empty.Connector, first);
    EXPECT_EQ(twice.Added, 0);
    EXPECT_EQ(twice.Updated, 3);
    EXPECT_EQ(RuleFileText(*empty.Connector), first);
    // Still two rows: importing a template again replaces its lines instead of adding them a
    // second time.
    EXPECT_EQ(empty.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("2")});

    // Through a file on disk, as the window and the command line do.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rules.csv"));
    ExportRuleFile(*empty.Connector, path);
    // These books have a tax code but no ledger accounts, and still take all three records: an
    // import does not require the account code to be in the chart.
    TPersonalBooks third;
    third.Exec(QStringLiteral("INSERT INTO TaxAccount (SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) VALUES "
                              "('1','VAT 15%',1500,'2018-04-01','2099-12-31')"));
    EXPECT_EQ(ImportRuleFile(*third.Connector, path).Added, 3);
    EXPECT_EQ(RuleFileText(*third.Connector), first);
}

// A record that fails a check is counted and passed over, and reading goes on: the one good record
// is the last, behind five bad ones. The long text has 51 characters, one over the limit.
TEST_F(Rules, RuleFileLinesThatFailTheChecksAreSkipped)
{
    const QByteArray text =
        "2,\"H\",\"\",0,\"SHORT\"\r\n"                                              // too few fields
        "3,\"H\",\"\",0,\"KIND3\",\"\",\"M\",\"\",\"4000\",\"\",\"G\",0,0,\"\"\r\n" // not a rule kind
        "2,\"H\",\"\",0,\""
        + QByteArray(51, 'X')
        + "\",\"\",\"M\",\"\",\"4000\",\"\",\"G\",0,0,\"\"\r\n"
          "2,\"H\",\"\",0,\"BADGCS\",\"\",\"M\",\"\",\"4000\",\"\",\"Q\",0,0,\"\"\r\n"
          "5,\"D\",9,0,60.00,6000,\"G\",\"\",\"\",\"4000\",\"\",\"\",\"\",100.00\r\n" // no template before
          "2,\"H\",\"\",0,\"GOOD\",\"\",\"M\",\"x\",\"4000\",\"Z\",\"G\",0,0,\"\"\r\n";
    const TRuleImportResult r = ImportRuleText(*C, text);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(r.Skipped, 5);
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SSearch, COALESCE(STaxAccount,'') FROM ObkParams WHERE WTypeID IN (2,5)")),
        QStringList{QStringLiteral("GOOD|")})
        << "an unknown tax code is cleared";
    // The split line for number 9 is skipped altogether, so no row is left that points to a
    // template that does not exist.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkSplit")), QStringList{QStringLiteral("0")});
}

// Bytes that hold no rule record, or are not text at all, are no rule file: refused with the
// reason and nothing stored, instead of being counted as lines skipped.
TEST_F(Rules, WhatIsNoRuleFileIsRefusedWhole)
{
    QFile xls(TestDataPath(QStringLiteral("import/detect/sheet-date-header-33.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    QFile statement(TestDataPath(QStringLiteral("import/statements/absa-header-34.csv")));
    ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
    QFile zip(TestDataPath(QStringLiteral("import/archives/windows.zip")));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // Reason is a part of the expected message. There are two grounds for refusal: the bytes are
    // not text, or they are text without one usable record. Empty data counts as the second.
    const struct {
        const char *Name;
        QByteArray Text;
        const char *Reason;
    } cases[] = {
        {"a truncated workbook", xls.read(4096), "is not text"},
        {"an archive", zip.readAll(), "is not text"},
        {"noise", QByteArray("\x01\x02\xff\xfe,2,H,\x00"), "is not text"},
        {"a statement", statement.readAll(), "holds no rule or split template record"},
        {"records of no rule kind", "3,\"H\",\"\",0,\"KIND3\",\"\",\"M\",\"\",\"4000\",\"\",\"G\",0,0,\"\"\r\n",
         "holds no rule or split template record"},
        {"nothing", QByteArray(), "holds no rule or split template record"},
    };
    // The cases share one set of books, so a record stored by one of them would also fail the
    // count of each case after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            // The third argument is only the name the message uses for the file, which is why the
            // text is expected to start with "rules.csv".
            ImportRuleText(*C, c.Text, QStringLiteral("rules.csv"));
            ADD_FAILURE() << "taken as a rule file";
        } catch (const TTilloraError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("rules.csv is not a rule file")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.Reason))) << e.Message().toStdString();
        }
        // Counted after each refusal: the decision must fall before the first write, not halfway
        // through.
        EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID IN (2,5)")),
                  QStringList{QStringLiteral("0")});
    }

    // A file a spreadsheet saved again, with its byte-order mark, is still one.
    const TRuleImportResult r =
        ImportRuleText(*C,
                       "\xEF\xBB\xBF"
                       "2,\"H\",\"\",0,\"SPAR\",\"\",\"M\",\"\",\"4000\",\"\",\"G\",0,0,\"\"\r\n");
    // The three bytes of the mark stand right before the "2" of the first field. Unless they are
    // dropped, that field is not a rule kind and the file would be refused as holding no record.
    EXPECT_EQ(r.Added, 1);
}

// ---- letter case beyond ASCII, on each kind of SQLite books ------------------------------

namespace {

// Personal books and a Pastel company's books: both keep their rules in SQLite.
class FoldedRules : public ::testing::TestWithParam<const char *> {
protected:
    // The parameter is a C string, so it is wrapped to compare the text and not the address.
    // Exactly one of the two kinds of books is created.
    void SetUp() override
    {
        if (QLatin1String(GetParam()) == QLatin1String("Pastel")) {
            FPastel = std::make_unique<TPastelBooks>();
            FConnector = FPastel->Connector.get();
        } else {
            FPersonal = std::make_unique<TPersonalBooks>();
            FConnector = FPersonal->Connector.get();
        }
    }
    // Whichever pointer is set tells which books the test runs on.
    QStringList Rows(const QString &sql) { return FPastel ? FPastel->Rows(sql) : FPersonal->Rows(sql); }
    // One rule a line, so that a failing check prints the rows.
    std::string RuleRows()
    {
        return Rows(QStringLiteral("SELECT WTypeID, SSearch, SACC, SAccount, SAPPLY FROM ObkParams "
                                   "WHERE WTypeID IN (2,5) ORDER BY rowid"))
            .join(u'\n')
            .toStdString();
    }

    std::unique_ptr<TPersonalBooks> FPersonal;
    std::unique_ptr<TPastelBooks> FPastel;
    // Borrowed from the books above, which own it. The base type limits the tests to what both
    // connectors offer.
    TfdmdbBase *FConnector = nullptr;
    TScopedFakeBroker Broker;
};

// Builds one rule record of kind G with no account and no tax code, so the books need no chart.
// The arguments are UTF-8 and are not quoted here: a comma is fine, a double quote would break the
// record.
QByteArray RuleRecord(const char *search, const char *apply)
{
    return QByteArray("2,\"H\",\"\",0,\"") + search + "\",\"\",\"M\",\"" + apply + "\",\"\",\"\",\"G\",0,0,\"\"\r\n";
}

} // namespace

// SQLite by itself folds only ASCII letters, so É and é would be two different texts to it. The
// second record must find the first within the same import: one added, one updated.
TEST_P(FoldedRules, ARuleFileWithCapitalsBeyondAsciiImportsOnce)
{
    const QByteArray file = RuleRecord("CAFÉ ÜBER", "Coffee") + RuleRecord("café über", "Coffee, again");
    const TRuleImportResult once = ImportRuleText(*FConnector, file);
    EXPECT_EQ(once.Added, 1);
    EXPECT_EQ(once.Updated, 1);
    const std::string rows = RuleRows();
    // The import takes over the new description but keeps the spelling stored first.
    EXPECT_EQ(rows, "2|CAFÉ ÜBER|G||Coffee, again");

    const TRuleImportResult twice = ImportRuleText(*FConnector, file);
    EXPECT_EQ(twice.Added, 0);
    EXPECT_EQ(twice.Updated, 2);
    EXPECT_EQ(RuleRows(), rows);
}

// Compare with the import above: a confirmed save replaces the spelling as well, so "ÉCOLE"
// becomes "école", and there is still one row.
TEST_P(FoldedRules, SavingTheSameTextInAnotherCaseAsksFirst)
{
    FConnector->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("ÉCOLE"), QStringLiteral("School"), QString(),
                         QString(), RuleKindRule, 0);
    QStringList asked;
    // Set only after the first save, so the list holds just the question of the second. Returning
    // true is the user's Yes; the lambda refers to a local list and must not be called once the
    // test body has ended.
    FConnector->OnCheckConfirmEditRule = [&](TfdmdbBase *, const QString &text, int) {
        asked << text;
        return true;
    };
    FConnector->SaveRule(QStringLiteral("G"), QString(), QStringLiteral("école"), QStringLiteral("Fees"), QString(),
                         QString(), RuleKindRule, 0);
    EXPECT_EQ(asked.join(u'|').toStdString(), "école");
    EXPECT_EQ(RuleRows(), "2|école|G||Fees");

    // A setting's name folds the same way.
    FConnector->WriteSetting(0, QStringLiteral("Überweisung"), QStringLiteral("1"), QString());
    EXPECT_EQ(FConnector->ReadSetting(0, QStringLiteral("ÜBERWEISUNG")).toStdString(), "1");
}

// Runs each FoldedRules test on both kinds of books. The strings also choose the branch in SetUp,
// where anything but "Pastel" means personal books.
INSTANTIATE_TEST_SUITE_P(Books, FoldedRules, ::testing::Values("Personal", "Pastel"),
                         [](const auto &info) { return std::string(info.param); });
