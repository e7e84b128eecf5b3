// The schema texts and upgrade steps: the texts the books expect (with their doubled blanks),
// the SQLite DnlBanks text against its Firebird twin, complete step tables, a fill for every
// column Firebird adds with a default, and new Firebird books ending in the shape of the others.
#include "store/schema.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace tillora::test {
namespace {

using namespace tillora::schema;

// gtest shows a std::string as readable text when a comparison fails, so the checks below convert
// both sides through this.
std::string S(const QString &s) { return s.toStdString(); }

// Splits at commas outside parentheses ("NUMERIC(12, 2)" stays whole).
QStringList SplitTopLevel(const QString &text)
{
    // The parts keep their blanks, and callers trim where it matters: "a int, b NUMERIC(12, 2)"
    // gives "a int" and " b NUMERIC(12, 2)".
    QStringList parts;
    int depth = 0;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // Only a comma at depth 0 separates; the one in "(12, 2)" is met at depth 1 and is copied
        // like any other character.
        if (c == QLatin1Char(',') && depth == 0) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part has no comma behind it and is added here. An empty text therefore gives one
    // empty part, not an empty list.
    parts << current;
    return parts;
}

// The items between the first "(" and the last ")" of a creation text.
QStringList ColumnItems(const QString &create)
{
    // Taking the last closing parenthesis steps over those of types and of the key: "CREATE TABLE
    // t (a int, PRIMARY KEY (a))" gives "a int" and " PRIMARY KEY (a)". The text must have a
    // column list.
    const int open = create.indexOf(QLatin1Char('('));
    const int close = create.lastIndexOf(QLatin1Char(')'));
    return SplitTopLevel(create.mid(open + 1, close - open - 1));
}

// True for a key clause standing as an item of its own. A column that carries its key inline, such
// as "WRecordID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT", begins with its name and still
// counts as a column.
bool IsKeyClause(const QString &item) { return item.trimmed().toUpper().startsWith(QLatin1String("PRIMARY")); }

// The first word of a column definition, without SQLite's brackets, upper-cased.
QString ColumnName(const QString &item)
{
    // Trimming comes first, because an item after a comma may begin with a blank and its first
    // word would then be empty. "[STRANSID] VarCHAR(32)  NOT NULL" gives STRANSID.
    QString name = item.trimmed().section(QLatin1Char(' '), 0, 0);
    name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return name.toUpper();
}

// Every text this unit hands out, for checks that hold for all of them.
QStringList AllTexts()
{
    QStringList all;
    for (TDialect d : {TDialect::Firebird, TDialect::Sqlite})
        all << DnlBanksCreate(d) << ObkSplitCreateOld(d) << BalancesCreate(d) << ObkOpenItemCreate(d);
    all << ObkParamsCreateOld() << ObkParamsCreateFull() << ObkSplitCreateCurrent() << BalancesGeneratorScript()
        << ObkTempOiCreate() << AbbreviationCreate() << AbbreviationFirstRow() << SqliteAccountTables()
        << ParamsCleanup() << ObkParamsDropOld() << EmptyAccountCleanup() << FirebirdCompleteNewBooks();
    // The range runs well past the last step of either chain, so a step added later is picked up
    // without a change here. Versions without a step give a null pointer and are passed over.
    for (int v = 0; v <= 200; ++v) {
        for (const TUpgradeStep *s : {FirebirdStep(v), SqliteStep(v), FirebirdEarlyStep(v)}) {
            if (s)
                all << s->Statements << s->Script << s->FillExisting;
        }
        for (const auto &r : FirebirdRebuilds(v))
            all << r.TempCreate << r.NewCreate;
        for (const auto &r : SqliteRebuilds(v))
            all << r.TempCreate << r.NewCreate;
        if (const TKeyRebuild *k = SqliteKeyRebuild(v))
            all << k->AfterSuccess;
    }
    // Many steps have no script. Their empty strings would add nothing to the checks, and a null
    // QString compares equal to an empty one, so this removes both kinds.
    all.removeAll(QString());
    return all;
}

// ---------------------------------------------------------------------------------------------
// Creation texts against the texts the books were made with.

struct TextRow {
    const char *Name;
    QString Text;
    const char *Begins;
    const char *Ends;
    const char *Contains;
};

TEST(SchemaTexts, BeginEndAndKeyFragments)
{
    // Neighbouring literals are joined without a separator, so a blank at the end of one piece
    // belongs to the expected text. An empty Contains matches everything and serves rows whose
    // beginning and end say enough.
    const TextRow rows[] = {
        {"DnlBanks Firebird", DnlBanksCreate(TDialect::Firebird),
         "CREATE TABLE DnlBanks (STRANSID VarCHAR(32)  NOT NULL,WLINETYPEID INTEGER DEFAULT 0 ,WSOURCEID INTEGER,",
         "FTaxAmount NUMERIC(12, 2) DEFAULT 0 ,WDaylineID Integer default 0,BDisabled Integer default 0,"
         "PRIMARY KEY (WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID))",
         ",BRECONCILED SMALLINT  ,SDESCRIPTION VarCHAR(80),"},
        {"DnlBanks SQLite", DnlBanksCreate(TDialect::Sqlite),
         "CREATE TABLE DnlBanks ([STRANSID] VarCHAR(32)  NOT NULL,[WLINETYPEID] INTEGER DEFAULT 0 NULL,",
         "[WDaylineID] Integer default 0,[BDisabled] Integer default 0,"
         "PRIMARY KEY (WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID))",
         ",[SACC] Varchar(1) DEFAULT 'G' NULL,"},
        {"ObkParams old", ObkParamsCreateOld(),
         "CREATE TABLE ObkParams(WTypeID  Integer default 0,SNAME   VARCHAR(15),",
         "STaxAccount varchar(10),SACC Varchar(1) DEFAULT 'G',Primary  Key(WTypeID,SSEARCH));",
         "SSEARCH VARCHAR(50) Default '',SWORDS VARCHAR(254),SSEARCHON VARCHAR(1) Default 'M',SAPPLY  VARCHAR(50),"},
        {"ObkParams full", ObkParamsCreateFull(), "CREATE TABLE ObkParams (WTypeID  Integer default 0,",
         "SACC Varchar(1) DEFAULT 'G', BMultiBanks Integer default 0, WDCApply Integer default 0, "
         "SBankAccount VarChar(20),Primary  Key(SAPPLY,WTypeID,SSEARCH,SAccount))",
         "WVALUE   Integer Default 10,"},
        {"ObkSplit old Firebird", ObkSplitCreateOld(TDialect::Firebird),
         "CREATE TABLE ObkSplit(WSplitID  Integer default 0,WRowID   Integer default 0,",
         "SLDesc   VARCHAR(50),SAccount   VARCHAR(10),Primary  Key(WSplitID,WRowID));",
         "FAmount   NUMERIC(12, 2) Default 0,"},
        {"ObkSplit old SQLite", ObkSplitCreateOld(TDialect::Sqlite),
         "CREATE TABLE IF NOT EXISTS ObkSplit(WSplitID  Integer", "Primary  Key(WSplitID,WRowID));",
         "WPerc   Integer default 0,SGCS   VARCHAR(1),SRef   VARCHAR(32),"},
        {"ObkSplit current", ObkSplitCreateCurrent(),
         "CREATE TABLE ObkSplit(WSplitID  Integer default 0, WRowID   Integer",
         "SAccount   VARCHAR(10), SAccDesc Varchar(40) , SCostCode Varchar(5), SRefFormat Varchar(32), "
         "FTotal NUMERIC(12, 2) DEFAULT 0,Primary  Key(WSplitID,WRowID))",
         ""},
        {"Balances Firebird", BalancesCreate(TDialect::Firebird),
         "Create Table Balances(WRecordID INTEGER  NOT NULL, SBankAccount Varchar(32),WBatch Integer,DStartDate "
         "TimeStamp,",
         "FBalance Numeric(16,2), Primary Key (WRecordID,SBankAccount))", ""},
        {"Balances SQLite", BalancesCreate(TDialect::Sqlite),
         "Create Table Balances(WRecordID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, SBankAccount Varchar(32),",
         "FClose Numeric(16,2),FBalance Numeric(16,2))", "DStartDate datetime,DEnddate DateTime,"},
        {"Balances generator", BalancesGeneratorScript(),
         " CREATE GENERATOR \"DNL_BAL_ID\"^ CREATE TRIGGER Balances_Bnk",
         "new.WRECORDID = GEN_ID(DNL_BAL_ID, 1); END;^",
         "FOR Balances  ACTIVE  BEFORE INSERT  POSITION 0 AS  BEGIN  new."},
        {"ObkOpenItem Firebird", ObkOpenItemCreate(TDialect::Firebird),
         "CREATE TABLE ObkOpenItem( WRecordNO BigInt Not Null, SAcc Varchar(1) Not Null, SCustCode VarChar(20), ",
         "FOutStanding NUMERIC(12, 2)  Default 0);", "FLinkedAmt NUMERIC(12, 2)   Default 0,"},
        {"ObkOpenItem SQLite", ObkOpenItemCreate(TDialect::Sqlite),
         "CREATE TABLE ObkOpenItem( WRecordNO BigInt Not Null, SCustCode VarChar(20) Null, SAcc Varchar(1) Not Null, ",
         "FOutStanding NUMERIC(12, 2) Null Default 0);", "DPymtDate TIMESTAMP Null,  SDocNo VarChar(20) Null,"},
        {"obkTempOi", ObkTempOiCreate(), "CREATE TABLE obkTempOi AS SELECT * FROM ObkOpenItem", "WHERE 2=1", ""},
        {"Abreviation", AbbreviationCreate(), "CREATE TABLE Abreviation (SCode VarChar(1),SText varchar(40),",
         " Primary Key (SCode));", ""},
        {"Abreviation row", AbbreviationFirstRow(), "INSERT INTO Abreviation Values ('p',", "'Payment thank you.');",
         ""},
        {"clean-up", ParamsCleanup(), "Delete from obkparams where (wvalue=10 and wtypeid=0) or ",
         "(wvalue=0 and wtypeid=2) or (SSearch='');", ""},
    };
    for (const TextRow &r : rows) {
        // The checks are the same for each row, so the trace is what names the failing text in the
        // output.
        SCOPED_TRACE(r.Name);
        EXPECT_TRUE(r.Text.startsWith(QLatin1String(r.Begins))) << S(r.Text);
        EXPECT_TRUE(r.Text.endsWith(QLatin1String(r.Ends))) << S(r.Text);
        EXPECT_TRUE(r.Text.contains(QLatin1String(r.Contains))) << S(r.Text);
    }
}

TEST(SchemaTexts, SqliteDnlBanksFollowsTheFirebirdColumns)
{
    const QStringList fb = ColumnItems(DnlBanksCreate(TDialect::Firebird));
    const QStringList sq = ColumnItems(DnlBanksCreate(TDialect::Sqlite));
    // The loop below indexes both lists by the same number, so unequal sizes must end the test
    // here.
    ASSERT_EQ(fb.size(), sq.size());
    ASSERT_EQ(fb.size(), 44); // 43 columns and the key
    EXPECT_EQ(S(fb.last()), S(sq.last()));
    // From this column on the SQLite text has no NULL marker. With the index at 41, the columns 41
    // and 42 are compared without removing one, and item 43 is the key.
    const int firstUnmarked = fb.indexOf(QStringLiteral("WDaylineID Integer default 0"));
    ASSERT_EQ(firstUnmarked, 41);
    // Stops one short of the end: the last item is the key, which was compared above and has no
    // brackets.
    for (int i = 0; i + 1 < fb.size(); ++i) {
        SCOPED_TRACE(S(sq[i]));
        const QString name = fb[i].section(QLatin1Char(' '), 0, 0);
        ASSERT_TRUE(sq[i].startsWith(QLatin1Char('[') + name + QStringLiteral("] "))) << "name not bracketed";
        // Skips the name and its two brackets and keeps the blank behind them: "[SACC] Varchar(1)"
        // leaves " Varchar(1)", ready to be put behind the bare name again.
        QString rest = sq[i].mid(name.size() + 2);
        const bool notNull = fb[i].contains(QLatin1String("NOT NULL"));
        if (i < firstUnmarked && !notNull) {
            ASSERT_TRUE(rest.endsWith(QLatin1String(" NULL"))) << "no NULL marker";
            // "WLINETYPEID INTEGER DEFAULT 0 " ends in a blank in the Firebird text, so dropping
            // the four letters of NULL from the SQLite column already gives its twin. Where the
            // Firebird column ends without a blank, the one before the marker has to go as well.
            rest.chop(4); // the marker; its blank stays as the Firebird text's own separator
            if (!fb[i].endsWith(QLatin1Char(' ')))
                rest.chop(1);
        }
        EXPECT_EQ(S(name + rest), S(fb[i])) << "the column differs from its Firebird twin";
    }
}

TEST(SchemaTexts, SqliteAccountTablesInOrderWithTheBudgetColumns)
{
    const QStringList tables = SqliteAccountTables();
    // An ASSERT, because the lines below reach into the list by fixed positions.
    ASSERT_EQ(tables.size(), 7);
    const char *names[] = {"Account", "TaxAccount", "ContAddress", "Projects", "BudgetBal", "sysvars", "finCat"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(
            tables[i].startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (").arg(QLatin1String(names[i]))))
            << S(tables[i]);
        EXPECT_TRUE(tables[i].endsWith(QLatin1String(");"))) << S(tables[i]);
    }
    const QString budget = tables[4];
    EXPECT_TRUE(budget.startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS BudgetBal ( SAccountCode Varchar(7),"
                                                "WYear Integer Default 2011 ,FBudget1 NUMERIC(12, 2) Default 0,")));
    EXPECT_TRUE(budget.endsWith(QLatin1String(",FAmount12 NUMERIC(12, 2) Default 0);")));
    // Builds the 26 expected names in order: the code, the year, twelve budgets and then twelve
    // amounts. The order counts, since the lists are compared as joined text.
    QStringList expected{QStringLiteral("SACCOUNTCODE"), QStringLiteral("WYEAR")};
    for (const char *prefix : {"FBUDGET", "FAMOUNT"})
        for (int m = 1; m <= 12; ++m)
            expected << QLatin1String(prefix) + QString::number(m);
    QStringList got;
    for (const QString &item : ColumnItems(budget)) {
        got << ColumnName(item);
        // The first two items are the code and the year, which have types of their own; the 24
        // monthly columns must share one definition.
        if (got.size() > 2) {
            EXPECT_TRUE(item.endsWith(QLatin1String(" NUMERIC(12, 2) Default 0"))) << S(item);
        }
    }
    EXPECT_EQ(S(got.join(QLatin1Char(','))), S(expected.join(QLatin1Char(','))));
    EXPECT_TRUE(tables[0].contains(
        QLatin1String("WAccountTypeID INTEGER DEFAULT 0 NOT NULL,BSubAccounts SMALLINT DEFAULT 0 ,")));
    EXPECT_TRUE(tables[6].contains(QLatin1String("(WFinCat INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,")));
}

// Doubled blanks are part of the texts the books expect; anywhere else they are a slip.
TEST(SchemaTexts, DoubledBlanksOnlyWhereTheBooksHaveThem)
{
    // Longest first, so that a three-blank fragment is not half-eaten by a two-blank one.
    const QStringList expected = {
        QStringLiteral("Balances  ACTIVE  BEFORE INSERT  POSITION 0 AS  BEGIN  new."),
        QStringLiteral("DNLBANKS  ACTIVE  BEFORE INSERT  POSITION 0 AS  BEGIN  new."),
        QStringLiteral("NUMERIC(12, 2)   Default 0"),
        QStringLiteral("NUMERIC(12, 2)  Default 0"),
        QStringLiteral("SAccount   VARCHAR"),
        QStringLiteral("SAccount  VARCHAR"),
        QStringLiteral("FAmount   NUMERIC"),
        QStringLiteral("SNAME   VARCHAR"),
        QStringLiteral("WVALUE   Integer"),
        QStringLiteral("WRowID   Integer"),
        QStringLiteral("WPerc   Integer"),
        QStringLiteral("SGCS   VARCHAR"),
        QStringLiteral("SRef   VARCHAR"),
        QStringLiteral("SLDesc   VARCHAR"),
        QStringLiteral("WTypeID  Integer"),
        QStringLiteral("SAPPLY  VARCHAR"),
        QStringLiteral("Primary  Key"),
        QStringLiteral("WSplitID  Integer"),
        QStringLiteral("VarCHAR(32)  NOT NULL"),
        QStringLiteral("SMALLINT  "),
        QStringLiteral("INTEGER  NOT NULL"),
        QStringLiteral("TIMESTAMP Null,  SDocNo"),
        QStringLiteral("ADD  SDEF"),
        QStringLiteral("ALTER TABLE  Abreviation"),
        QStringLiteral("TYPE  Varchar(80)"),
        QStringLiteral("DCashFLow  TIMESTAMP"),
    };
    // The check runs both ways. First each listed fragment must still occur in some text, so a
    // fragment that lost a blank is noticed; then no text may have a doubled blank outside the
    // fragments.
    const QStringList all = AllTexts();
    const QString joined = all.join(QLatin1Char('\n'));
    for (const QString &fragment : expected)
        EXPECT_TRUE(joined.contains(fragment)) << "lost its doubled blank: " << S(fragment);
    // The six settings columns are each added with it, in both dialects.
    for (const TUpgradeStep *s : {FirebirdStep(105), SqliteStep(105)}) {
        // Guards the loop below: with no statements it would pass without checking anything.
        ASSERT_EQ(s->Statements.size(), 6);
        for (const QString &statement : s->Statements)
            EXPECT_TRUE(statement.startsWith(QLatin1String("ALTER TABLE ObkParams ADD  SDEF"))) << S(statement);
    }
    // Works on a copy, because the replacing changes the text and the failure message needs it
    // unchanged.
    for (QString text : all) {
        const QString original = text;
        // Each allowed fragment shrinks to a "#": "BRECONCILED SMALLINT  ,SDESCRIPTION" becomes
        // "BRECONCILED #,SDESCRIPTION". Two blanks still standing side by side afterwards belong
        // to no allowed fragment.
        for (const QString &fragment : expected)
            text.replace(fragment, QStringLiteral("#"));
        EXPECT_FALSE(text.contains(QLatin1String("  "))) << S(original);
    }
}

// ---------------------------------------------------------------------------------------------
// Step tables.

struct StepRow {
    // Step is the number the table is asked for and Writes the version it records. They may
    // differ, as with Firebird step 35, which writes 40.
    int Step;
    int Writes;
    bool NoStatements; // the step's work is a rebuild, or it has none
};

// Checks one chain in both directions: each row must find its step with the right version, and
// each number without a row must find none. A new step therefore fails here until it gets a row.
void CheckTable(const char *chain, const TUpgradeStep *(*find)(int), const std::vector<StepRow> &rows, int end)
{
    std::set<int> listed;
    int last = 0;
    for (const StepRow &r : rows) {
        SCOPED_TRACE(std::string(chain) + " step " + std::to_string(r.Step));
        listed.insert(r.Step);
        const TUpgradeStep *s = find(r.Step);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Version, r.Writes);
        EXPECT_EQ(s->Statements.isEmpty() && s->Script.isEmpty(), r.NoStatements);
        // Versions may stay equal but not fall: Firebird step 170 writes 160, the same as the step
        // before it.
        EXPECT_GE(s->Version, last) << "a step would lower the version";
        EXPECT_LE(s->Version, end);
        last = s->Version;
    }
    // The last row must arrive exactly at the chain's end constant, so the constant and the last
    // step have to be changed together.
    EXPECT_EQ(last, end);
    // Starts below zero and goes far past the chain, so that a lookup outside the table is shown
    // to give a null pointer too.
    for (int v = -1; v <= 300; ++v) {
        if (!listed.count(v)) {
            EXPECT_EQ(find(v), nullptr) << chain << " has an unexpected step " << v;
        }
    }
}

TEST(SchemaSteps, FirebirdChainIsComplete)
{
    // The two rows marked true have neither statements nor a script. The work of step 60 is in
    // FirebirdRebuilds; step 170 has no rebuild either.
    CheckTable("Firebird", &FirebirdStep,
               {{21, 21, false},
                {23, 23, false},
                {30, 30, false},
                {35, 40, false},
                {50, 50, false},
                {60, 60, true},
                {70, 70, false},
                {80, 80, false},
                {90, 90, false},
                {95, 95, false},
                {100, 100, false},
                {105, 105, false},
                {110, 110, false},
                {120, 120, false},
                {130, 130, false},
                {160, 160, false},
                {170, 160, true}},
               FirebirdChainEnd);
    CheckTable("Firebird early", &FirebirdEarlyStep,
               {{10, 10, false}, {12, 12, false}, {13, 13, false}, {14, 14, false}, {16, 16, false}, {19, 19, false}},
               19);
    // The caret ends each statement of a script, as semicolons occur inside trigger bodies. The
    // script must therefore close with one.
    EXPECT_TRUE(FirebirdStep(70)->Script.endsWith(QLatin1Char('^')));
    EXPECT_TRUE(FirebirdStep(120)->Script.contains(QLatin1String("CREATE TRIGGER DNLBANKS_TRG FOR DNLBANKS")));
    // A connector drops this one statement when it has just created ObkParams.
    EXPECT_TRUE(FirebirdEarlyStep(13)->Statements.last().startsWith(QLatin1String("ALTER TABLE OBKPARAMS ")));
    // The statement for OBKPARAMS has to be the last one and the first must concern something
    // else, so that dropping the last still leaves work for the step.
    EXPECT_FALSE(FirebirdEarlyStep(13)->Statements.first().contains(QLatin1String("OBKPARAMS")));
    EXPECT_TRUE(FirebirdEarlyStep(19)->Statements.contains(ParamsCleanup()));
}

TEST(SchemaSteps, SqliteChainIsComplete)
{
    // Step 60 does its work through SqliteRebuilds. Step 100 has no statements, script or rebuild,
    // but keeps its place in the chain and its version.
    CheckTable("SQLite", &SqliteStep,
               {{21, 21, false},
                {23, 23, false},
                {30, 30, false},
                {50, 50, false},
                {60, 60, true},
                {70, 70, false},
                {80, 80, false},
                {90, 90, false},
                {95, 95, false},
                {100, 100, true},
                {105, 105, false},
                {110, 110, false},
                {120, 120, false},
                {130, 130, false},
                {140, 140, false},
                {150, 150, false}},
               SqliteChainEnd);
    for (int v = 0; v <= 200; ++v) {
        if (const TUpgradeStep *s = SqliteStep(v)) {
            EXPECT_TRUE(s->FillExisting.isEmpty()) << "SQLite gives added columns their default, step " << v;
            EXPECT_TRUE(s->Script.isEmpty()) << v;
        }
        // Step 120 is the only one that moves a primary key. It has ordinary statements as well,
        // so its row above is not marked as empty.
        EXPECT_EQ(SqliteKeyRebuild(v) != nullptr, v == 120) << v;
    }
    const TKeyRebuild *key = SqliteKeyRebuild(120);
    EXPECT_EQ(S(key->Table), "DNLBANKS");
    EXPECT_EQ(S(key->KeyColumns), "WRecordNo");
    // The order matters: obkTempOi is created by selecting from ObkOpenItem, so that table has to
    // exist first.
    EXPECT_EQ(S(key->AfterSuccess.join(QLatin1Char('\n'))),
              S(ObkOpenItemCreate(TDialect::Sqlite) + QLatin1Char('\n') + ObkTempOiCreate()));
    // Step 150 leaves the setting that makes OpenTaxCodes empty and refill the tax cache, so
    // upgraded books read their tax codes anew. The size is asserted before the first entry is
    // used.
    ASSERT_EQ(SqliteStep(150)->Settings.size(), 1u);
    EXPECT_EQ(SqliteStep(150)->Settings[0].TypeId, 0);
    EXPECT_EQ(S(SqliteStep(150)->Settings[0].Name), "MustReloadTaxTable");
    EXPECT_EQ(S(SqliteStep(150)->Settings[0].Value), "1");
}

TEST(SchemaSteps, AbbreviationTableIsNamedByTheConnector)
{
    int found = 0;
    for (const QString &text : AllTexts()) {
        if (!text.contains(AbbreviationTableToken()))
            continue;
        // Counts the texts with the placeholder. Without the count, the loop would pass silently
        // if the placeholder were gone from all of them.
        ++found;
        EXPECT_TRUE(FirebirdStep(30)->Statements.contains(text)) << S(text);
        // The connector's own table name takes the place of the token, and the rest of the
        // statement must come through unchanged.
        EXPECT_EQ(S(WithAbbreviationTable(text, QStringLiteral("Abreviat"))),
                  "ALTER TABLE Abreviat ADD CKey2 Varchar(2)");
    }
    EXPECT_EQ(found, 1);
}

// ---------------------------------------------------------------------------------------------
// Existing rows after Firebird adds a column with a default.

struct TAdd {
    QString Table;
    QString Column;
    // Whether the added definition has a default; only such columns are expected to get a fill.
    bool Default = false;
};

// The columns an ALTER TABLE adds ("ADD a ...,Add b ..."), upper-cased.
std::vector<TAdd> AddedColumns(const QString &statement)
{
    // The first group is the table and the second all the clauses after it. "ALTER TABLE DNLBANKS
    // ADD a Integer default 0,Add b Varchar(5)" gives A with a default and B without, both for
    // DNLBANKS.
    static const QRegularExpression alter(QStringLiteral("^\\s*ALTER TABLE\\s+(\\S+)\\s+(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression add(QStringLiteral("^\\s*ADD\\s+(\\w+)\\s+(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<TAdd> out;
    const auto m = alter.match(statement);
    if (!m.hasMatch())
        return out;
    // The split must respect parentheses, or the "2)" of a NUMERIC(12, 2) would be taken for a
    // clause of its own.
    for (const QString &clause : SplitTopLevel(m.captured(2))) {
        const auto a = add.match(clause);
        // "ADD CONSTRAINT" has the same form as an added column, with CONSTRAINT in the place of
        // the name, so it is passed over here.
        if (!a.hasMatch() || a.captured(1).compare(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive) == 0)
            continue;
        out.push_back({m.captured(1).toUpper(), a.captured(1).toUpper(),
                       a.captured(2).contains(QLatin1String("DEFAULT"), Qt::CaseInsensitive)});
    }
    return out;
}

struct TUpdate {
    QString Table;
    QStringList Sets; // upper-cased columns assigned
    // Kept in the case it was written in, unlike the other two fields, so comparisons with it have
    // to ignore case. Empty when the update has no condition and so touches every row.
    QString Where;
};

// Takes an update apart: "UPDATE t SET c=0 WHERE c IS NULL" gives table T, the column C and the
// condition "c IS NULL". Other statements give nullopt.
std::optional<TUpdate> ParseUpdate(const QString &statement)
{
    // The SET part matches as little as possible, so it stops at the first WHERE. The anchor at
    // the end makes it reach to the end of the text when there is none.
    static const QRegularExpression update(
        QStringLiteral("^\\s*UPDATE\\s+(\\S+)\\s+SET\\s+(.*?)(?:\\s+WHERE\\s+(.*?))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = update.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    TUpdate u{m.captured(1).toUpper(), {}, m.captured(3).trimmed()};
    // Only the left side of each assignment is kept, and the split leaves commas inside a function
    // call alone.
    for (const QString &assignment : SplitTopLevel(m.captured(2)))
        u.Sets << assignment.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
    return u;
}

// One unit of work in the order a connector runs it.
struct TRun {
    std::string Name;
    QStringList Statements;
    // Stays at -1 for a run whose fills are mixed in among its other statements, as in new books.
    int FillsFrom = -1; // index of the first fill in Statements
};

TRun RunOf(const std::string &name, const TUpgradeStep &s)
{
    // Puts the parts of a step in one list: its statements, then its script, then the fills. The
    // tests below judge what comes before what by the position in this list.
    TRun run{name, s.Statements};
    // Splits at the caret and not at the semicolon, which keeps a trigger body in one piece. The
    // closing caret leaves an empty last part, which is skipped.
    for (const QString &part : s.Script.split(QLatin1Char('^')))
        if (!part.trimmed().isEmpty())
            run.Statements << part.trimmed();
    // Taken before the fills are appended, so it is the index of the first one. For a step without
    // fills it equals the size of the list and no statement counts as a fill.
    run.FillsFrom = int(run.Statements.size());
    run.Statements << s.FillExisting;
    return run;
}

std::vector<TRun> FirebirdRuns()
{
    std::vector<TRun> runs;
    // At each version the early step comes before the ordinary one, and each is a run of its own:
    // a fill in one does not count for a column added in the other.
    for (int v = 0; v <= 200; ++v) {
        if (const TUpgradeStep *s = FirebirdEarlyStep(v))
            runs.push_back(RunOf("early step " + std::to_string(v), *s));
        if (const TUpgradeStep *s = FirebirdStep(v))
            runs.push_back(RunOf("step " + std::to_string(v), *s));
    }
    runs.push_back({"new books", FirebirdCompleteNewBooks(), -1});
    return runs;
}

// The tables whose fills are checked, in upper case because AddedColumns gives its table names
// that way. Added columns of other tables are passed over.
const std::set<QString> kRowTables = {QStringLiteral("DNLBANKS"), QStringLiteral("OBKPARAMS"),
                                      QStringLiteral("OBKSPLIT"), QStringLiteral("OBKOPENITEM")};

TEST(SchemaFill, EveryDefaultColumnFirebirdAddsIsFilled)
{
    // In Firebird the default of a newly added nullable column serves later inserts, while rows
    // already there read as null. Each such column therefore needs an update in the same run.
    int checked = 0;
    for (const TRun &run : FirebirdRuns()) {
        for (int i = 0; i < run.Statements.size(); ++i) {
            for (const TAdd &add : AddedColumns(run.Statements[i])) {
                if (!add.Default || !kRowTables.count(add.Table))
                    continue;
                ++checked;
                bool filled = false;
                // Looks only at later statements, since an update cannot name a column before it
                // exists. The condition is not looked at here; the next test does that.
                for (int j = i + 1; j < run.Statements.size() && !filled; ++j) {
                    const auto u = ParseUpdate(run.Statements[j]);
                    filled = u && u->Table == add.Table && u->Sets.contains(add.Column);
                }
                EXPECT_TRUE(filled) << run.Name << ": nothing gives existing rows a value for " << S(add.Table) << "."
                                    << S(add.Column);
            }
        }
    }
    // If the patterns stopped matching, the loops would find nothing to check and pass. The lower
    // bound turns that into a failure.
    EXPECT_GE(checked, 30); // the parser still finds the columns
}

TEST(SchemaFill, FillsTouchOnlyNullRowsOfColumnsTheirStepAdds)
{
    for (const TRun &run : FirebirdRuns()) {
        // Collected anew for each run and growing statement by statement, so a fill is held only
        // against columns added before it in its own step.
        std::set<std::pair<QString, QString>> added;
        for (int i = 0; i < run.Statements.size(); ++i) {
            for (const TAdd &add : AddedColumns(run.Statements[i]))
                added.insert({add.Table, add.Column});
            const auto u = ParseUpdate(run.Statements[i]);
            // A fill sets one column and picks only the rows where that same column is null, so
            // values a statement of the step has already written stay. "SET BDisabled=0 WHERE
            // BDisabled IS NULL" passes, while a condition on another column does not.
            const bool isFill = u && u->Sets.size() == 1
                && u->Where.compare(u->Sets[0] + QStringLiteral(" IS NULL"), Qt::CaseInsensitive) == 0;
            // Everything from FillsFrom on must have this form. The run of new books has no such
            // index, so its updates are only checked where they happen to be fills.
            if (i >= run.FillsFrom && run.FillsFrom >= 0) {
                ASSERT_TRUE(isFill) << run.Name
                                    << ": not of the form UPDATE t SET c=v WHERE c IS NULL: " << S(run.Statements[i]);
            }
            if (isFill) {
                EXPECT_TRUE(added.count({u->Table, u->Sets[0]}))
                    << run.Name << ": fills a column the step has not added before: " << S(run.Statements[i]);
            }
        }
    }
}

// An update of the step that picks rows by condition and sets a fresh column must find the
// other rows filled first, or the fill would overwrite nothing but leave its own meaning out.
TEST(SchemaFill, ConditionalUpdatesOfFreshColumnsComeAfterTheirFill)
{
    int checked = 0;
    for (const TRun &run : FirebirdRuns()) {
        // Both sets belong to one run and hold bare column names, without the table.
        std::set<QString> filled;
        std::set<QString> fresh;
        for (const QString &statement : run.Statements) {
            for (const TAdd &add : AddedColumns(statement))
                if (add.Default)
                    fresh.insert(add.Column);
            const auto u = ParseUpdate(statement);
            // An update without a condition writes every row, so there are no other rows that
            // would need a fill first.
            if (!u || u->Where.isEmpty())
                continue;
            // Such an update is itself the fill. It is noted, and later conditional updates of the
            // column are then in order.
            if (u->Where.endsWith(QLatin1String(" IS NULL"), Qt::CaseInsensitive)) {
                filled.insert(u->Sets.value(0));
                continue;
            }
            // A column that was not added with a default in this run is none of this test's
            // concern, and its update may stand anywhere.
            for (const QString &column : u->Sets) {
                if (!fresh.count(column))
                    continue;
                ++checked;
                EXPECT_TRUE(filled.count(column))
                    << run.Name << ": " << S(statement) << " runs before the fill of " << S(column);
            }
        }
    }
    EXPECT_GE(checked, 1); // step 30 picks the withdrawals by their sign
}

TEST(SchemaFill, SignedAmountOfOldLinesIsAmountTimesSign)
{
    const QStringList fills = FirebirdEarlyStep(19)->FillExisting;
    const auto fill = std::find_if(fills.begin(), fills.end(),
                                   [](const QString &s) { return s.contains(QLatin1String("SET FOriginAmt=")); });
    // The iterator is used in the next line, so a search that found nothing has to end the test
    // here.
    ASSERT_NE(fill, fills.end());
    // The old amount and its sign are two columns: an amount of 250 with sign -1 has to become
    // -250. A fixed value as fill would lose it.
    EXPECT_TRUE(fill->contains(QLatin1String("FAMOUNT*WAMTSGN"))) << S(*fill);
    // The step's own update decides BCanExport of existing lines: exported already, never again.
    EXPECT_TRUE(FirebirdStep(23)->Statements.contains(QStringLiteral("Update DNLBANKS SET BCanExport=0")));
    // A fill runs after the step's statements, and the update above has no condition, so by then
    // no row would be null. The column is decided in one place only.
    EXPECT_FALSE(FirebirdStep(23)->FillExisting.join(QLatin1Char(' ')).contains(QLatin1String("BCanExport")));
}

// ---------------------------------------------------------------------------------------------
// Rebuilds.

QString ColumnListAfterName(const QString &create, const QString &table)
{
    // Cuts by length alone, so the text must begin with exactly "CREATE TABLE " and the name.
    // "CREATE TABLE DnlBanks (STRANSID" leaves " (STRANSID", with its blank.
    return create.mid(QStringLiteral("CREATE TABLE ").size() + table.size());
}

TEST(SchemaRebuilds, TemporaryTablesMatchTheNewShape)
{
    struct Row {
        const char *Name;
        std::vector<TRebuild> Rebuilds;
        std::vector<std::pair<QString, QString>> Expected; // table, new creation text
    };
    const Row rows[] = {
        {"Firebird 60",
         FirebirdRebuilds(60),
         {{QStringLiteral("DnlBanks"), DnlBanksCreate(TDialect::Firebird)},
          {QStringLiteral("ObkParams"), ObkParamsCreateFull()}}},
        {"SQLite 60",
         SqliteRebuilds(60),
         {{QStringLiteral("DnlBanks"), DnlBanksCreate(TDialect::Sqlite)},
          {QStringLiteral("ObkParams"), ObkParamsCreateFull()}}},
    };
    // The names go by position: DnlBanks uses t1_backup2 and ObkParams t1_backup3, in both
    // dialects.
    const char *temps[] = {"t1_backup2", "t1_backup3"};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        ASSERT_EQ(r.Rebuilds.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const TRebuild &b = r.Rebuilds[i];
            EXPECT_EQ(S(b.Table), S(r.Expected[i].first));
            EXPECT_EQ(S(b.TempTable), temps[i]);
            EXPECT_EQ(S(b.NewCreate), S(r.Expected[i].second));
            // Apart from its first words, the temporary table's text must equal the new table's
            // letter for letter, key included. A column added to one and not to the other fails
            // here.
            EXPECT_EQ(
                S(b.TempCreate),
                S(QStringLiteral("CREATE TEMPORARY TABLE ") + b.TempTable + ColumnListAfterName(b.NewCreate, b.Table)));
        }
    }
    for (int v = 0; v <= 200; ++v) {
        EXPECT_EQ(FirebirdRebuilds(v).empty(), v != 60) << v;
        // SQLite has one rebuild more than Firebird, at step 50, which the next test looks at.
        EXPECT_EQ(SqliteRebuilds(v).empty(), v != 50 && v != 60) << v;
    }
}

TEST(SchemaRebuilds, SqliteStep50CarriesTheColumnsUpToTaxAmount)
{
    const std::vector<TRebuild> r = SqliteRebuilds(50);
    // The lines below use the first entry, so an empty list has to end the test.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(S(r[0].Table), "DnlBanks");
    EXPECT_EQ(S(r[0].TempTable), "t1_backup");
    EXPECT_TRUE(r[0].TempCreate.startsWith(
        QLatin1String("CREATE TEMPORARY TABLE t1_backup ([STRANSID] VarCHAR(32)  NOT NULL,")));
    EXPECT_TRUE(r[0].TempCreate.endsWith(QLatin1String(",[FTaxAmount] NUMERIC(12, 2) DEFAULT 0 NULL)")));
    // The temporary table of step 50 has columns only. This differs from step 60, where the key
    // clause is copied along with the list.
    EXPECT_FALSE(r[0].TempCreate.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive));

    // The rebuilt table, with the two columns the step then adds, is what step 60 copies.
    QStringList after50;
    // The key clause is left out, as the lists compare names of columns and the temporary table
    // has no key.
    for (const QString &item : ColumnItems(r[0].NewCreate))
        if (!IsKeyClause(item))
            after50 << ColumnName(item);
    QStringList temp;
    for (const QString &item : ColumnItems(r[0].TempCreate))
        temp << ColumnName(item);
    // The rebuilt table and its temporary copy must list the same columns in the same order, even
    // though their texts differ by the key.
    EXPECT_EQ(S(after50.join(QLatin1Char(','))), S(temp.join(QLatin1Char(','))));
    // Adds what the statements of step 50 append to DnlBanks. The rebuild carries 41 columns up to
    // FTaxAmount; with WDaylineID and BDisabled there are 43, as in the full creation text.
    for (const QString &statement : SqliteStep(50)->Statements)
        for (const TAdd &add : AddedColumns(statement))
            if (add.Table == QLatin1String("DNLBANKS"))
                after50 << add.Column;
    QStringList full;
    for (const QString &item : ColumnItems(SqliteRebuilds(60)[0].TempCreate))
        if (!IsKeyClause(item))
            full << ColumnName(item);
    // Order is compared too, not just membership: the added columns have to stand at the end of
    // the full text, where ALTER TABLE puts them.
    EXPECT_EQ(S(after50.join(QLatin1Char(','))), S(full.join(QLatin1Char(','))));
}

TEST(SchemaRebuilds, SqliteKeyMovesToTheNewColumn)
{
    struct Row {
        const char *Name;
        // Stored is the creation text as SQLite holds it, Key the column that becomes the primary
        // key, and Expected the text with which the table is made again.
        QString Stored;
        QString Key;
        QString Expected;
    };
    // In the first row WRecordNo, which is not part of the creation text, survives the rewriting.
    // The second finds the key clause whatever its case. The third has no key clause: the column
    // asked for is not made a key and no semicolon is added, only the NULL markers go.
    const Row rows[] = {
        {"columns added after creation stay",
         QStringLiteral(
             "CREATE TABLE DnlBanks ([STRANSID] VarCHAR(32)  NOT NULL,[BRECONCILED] SMALLINT  NULL,"
             "[SACC] Varchar(1) DEFAULT 'G' NULL,[WLINEID] INTEGER DEFAULT 0 NULL,[WDaylineID] Integer default 0,"
             " WRecordNo INTEGER DEFAULT 0 NOT Null,PRIMARY KEY (WDaylineID,STRANSID,WLINEID))"),
         QStringLiteral("WRecordNo"),
         QStringLiteral("CREATE TABLE DnlBanks ([STRANSID] VarCHAR(32)  NOT NULL,[BRECONCILED] SMALLINT,"
                        "[SACC] Varchar(1) DEFAULT 'G',[WLINEID] INTEGER DEFAULT 0 NULL,[WDaylineID] Integer default 0,"
                        " WRecordNo INTEGER DEFAULT 0 NOT Null, PRIMARY KEY (WRecordNo));")},
        {"key clause in lower case", QStringLiteral("CREATE TABLE t (a int, b int, primary key (a))"),
         QStringLiteral("b"), QStringLiteral("CREATE TABLE t (a int, b int,  PRIMARY KEY (b));")},
        {"no key clause", QStringLiteral("CREATE TABLE t (a int  NULL, b text DEFAULT 'x' NULL)"), QStringLiteral("a"),
         QStringLiteral("CREATE TABLE t (a int, b text DEFAULT 'x')")},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        // Compared blank for blank: in the second row the blank after the comma stays and the new
        // clause brings its own, which gives the two before PRIMARY.
        EXPECT_EQ(S(SqliteWithPrimaryKey(r.Stored, r.Key)), S(r.Expected));
    }
}

// ---------------------------------------------------------------------------------------------
// New Firebird books against the other route to the current shape.

using TShape = std::map<QString, std::set<QString>>; // table -> columns, upper-cased

// Plays one statement on a model of the books that knows only tables and their column names.
// Types, defaults, keys and indexes are not modelled, and statements of other kinds change
// nothing.
void Apply(TShape &shape, const QString &statement)
{
    // Wants a parenthesis right behind the table name, so a table made with "AS SELECT", like
    // obkTempOi, does not enter the model.
    static const QRegularExpression create(QStringLiteral("^\\s*CREATE TABLE\\s+(?:IF NOT EXISTS\\s+)?(\\w+)\\s*\\("),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = create.match(statement);
    if (m.hasMatch()) {
        const QString table = m.captured(1).toUpper();
        // An existing table keeps its columns, whatever the second creation text lists.
        if (shape.count(table))
            return; // the creation fails on an existing table
        for (const QString &item : ColumnItems(statement))
            if (!IsKeyClause(item))
                shape[table].insert(ColumnName(item));
        return;
    }
    // A column added to a table the model does not know is dropped and does not bring the table
    // into being, so a creation left out shows as an absent table.
    for (const TAdd &add : AddedColumns(statement))
        if (shape.count(add.Table))
            shape[add.Table].insert(add.Column);
}

void Apply(TShape &shape, const TUpgradeStep &step)
{
    // Only the statements count here. Scripts and fills are left aside, so a table made in a
    // script would not enter the model.
    for (const QString &statement : step.Statements)
        Apply(shape, statement);
}

TEST(SchemaNewBooks, FreshFirebirdBooksEndLikeFreshSqliteBooks)
{
    // Firebird: CreateTables at 95, the completion, then the chain from 100.
    TShape fb;
    Apply(fb, DnlBanksCreate(TDialect::Firebird));
    Apply(fb, ObkParamsCreateOld());
    for (const QString &statement : FirebirdCompleteNewBooks())
        Apply(fb, statement);
    // These steps are used without a null check; that each one exists is what the chain tests
    // establish.
    for (int v : {100, 105, 110, 120, 130, 160})
        Apply(fb, *FirebirdStep(v));

    // SQLite: CreateTables at 70, then the chain from 80.
    TShape sq;
    Apply(sq, DnlBanksCreate(TDialect::Sqlite));
    Apply(sq, ObkParamsCreateFull());
    Apply(sq, BalancesCreate(TDialect::Sqlite));
    Apply(sq, ObkSplitCreateOld(TDialect::Sqlite));
    for (int v : {80, 90, 95, 100, 105, 110, 120, 130, 140, 150}) {
        // The step's statements come before what follows its key rebuild. At 120 the latter
        // creates ObkOpenItem, which steps after it may then alter.
        Apply(sq, *SqliteStep(v));
        if (const TKeyRebuild *k = SqliteKeyRebuild(v))
            for (const QString &statement : k->AfterSuccess)
                Apply(sq, statement);
    }

    // The payee column belongs to the Firebird families only.
    sq[QStringLiteral("DNLBANKS")].insert(QStringLiteral("SPAYEE"));
    for (const char *table : {"DNLBANKS", "OBKPARAMS", "OBKSPLIT", "BALANCES", "OBKOPENITEM"}) {
        SCOPED_TRACE(table);
        // The index operator makes an empty set for a table the model lacks, so an absent table
        // ends in the assertion and not in a crash.
        const auto &a = fb[QLatin1String(table)];
        const auto &b = sq[QLatin1String(table)];
        ASSERT_FALSE(a.empty()) << "new Firebird books lack the table";
        // The columns are compared in both directions, so one that was added in a single dialect
        // is named along with the side that lacks it.
        for (const QString &c : b)
            EXPECT_TRUE(a.count(c)) << "new Firebird books lack " << S(c);
        for (const QString &c : a)
            EXPECT_TRUE(b.count(c)) << "new SQLite books lack " << S(c);
    }
}

TEST(SchemaNewBooks, NewFirebirdBooksGetTheBalanceNumbering)
{
    const QStringList statements = FirebirdCompleteNewBooks();
    const int table = statements.indexOf(BalancesCreate(TDialect::Firebird));
    // indexOf gives -1 when the text is not found, and the two statements after the table are read
    // by position, so both limits are checked first.
    ASSERT_GE(table, 0);
    ASSERT_LT(table + 2, int(statements.size()));
    // Table, generator and trigger must follow each other in this order: the trigger belongs to
    // the table and draws its numbers from the generator.
    EXPECT_EQ(S(statements[table + 1]), "CREATE GENERATOR \"DNL_BAL_ID\"");
    EXPECT_TRUE(statements[table + 2].startsWith(QLatin1String("CREATE TRIGGER Balances_Bnk FOR Balances  ACTIVE")));
    EXPECT_TRUE(statements[table + 2].endsWith(QLatin1String("END;")));
    // BalancesGeneratorScript holds the same generator and trigger joined by carets. In this list
    // they have to stand already separated, since the caret is no part of a single statement.
    for (const QString &s : statements)
        EXPECT_FALSE(s.contains(QLatin1Char('^'))) << "a statement is run on its own, not as a script: " << S(s);
    // The indexes that books older than 14 got from the chain.
    for (const char *index : {"idxDate", "idxMemo", "idxAccount"})
        EXPECT_TRUE(statements.join(QLatin1Char('\n'))
                        .contains(QStringLiteral("CREATE INDEX %1 ON DNLBANKS").arg(QLatin1String(index))))
            << index;
}

} // namespace
} // namespace tillora::test
