#include "store/schema.h"

#include <iterator>
#include <map>

namespace tillora::schema {

namespace {

// The columns of DnlBanks in the Firebird creation text, each as written there (some carry a
// trailing blank, one a doubled one); the SQLite text is derived from the same list.
const char *const kDnlBanksColumns[] = {
    "STRANSID VarCHAR(32)  NOT NULL",
    "WLINETYPEID INTEGER DEFAULT 0 ",
    "WSOURCEID INTEGER",
    "WBANKID INTEGER DEFAULT 0 ",
    "WTRANSTYPEID INTEGER",
    "SACCOUNTCODE VarCHAR(20)",
    "DTRANSDATE TIMESTAMP",
    "DPOSTEDDATE TIMESTAMP",
    "FAMOUNT NUMERIC(12, 2)",
    "SMEMO VarCHAR(80)",
    "SREFERENCE VarCHAR(15)",
    "BRECONCILED SMALLINT  ",
    "SDESCRIPTION VarCHAR(80)",
    "WCURRENCYID INTEGER",
    "WACCOUNTID INTEGER",
    "WLINEID INTEGER DEFAULT 0 ",
    "WTCTRANSID INTEGER",
    "WPROFILEID INTEGER",
    "WAUTOMATCHID INTEGER",
    "BUSEFORBATCH INTEGER",
    "DSYSDATE TIMESTAMP",
    "WAMTSGN INTEGER",
    "SEXTRADESCRIPTION CHAR(255)",
    "SACC Varchar(1) DEFAULT 'G' ",
    "SAllocate Varchar(10)",
    "BExported Integer DEFAULT 0 ",
    "STaxAccount varchar(10)",
    "WTaxType INTEGER",
    "WBatchID Integer DEFAULT 0 ",
    "WSplited Integer DEFAULT 0 ",
    "WOriginBal Integer DEFAULT 0 ",
    "FOriginAmt NUMERIC(12, 2) DEFAULT 0 ",
    "BSubTransact Integer DEFAULT 0 ",
    "SCostCode VarCHAR(5)",
    "SProjectCode VarCHAR(15)",
    "DCashFLow TIMESTAMP",
    "SAccountDesc Varchar(40)",
    "BCanExport Integer DEFAULT 1 ",
    "BClosed Integer DEFAULT 0 ",
    "BDeposits Integer DEFAULT 1 ",
    "FTaxAmount NUMERIC(12, 2) DEFAULT 0 ",
    // Added at version 50; the SQLite text writes these two without a NULL marker.
    "WDaylineID Integer default 0",
    "BDisabled Integer default 0",
};
constexpr int kDnlBanksMarkedColumns = 41; // STRANSID .. FTaxAmount
const char kDnlBanksKey[] = "PRIMARY KEY (WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID)";

// The SQLite form of one column: the name in square brackets and, for the columns that had
// it, the NULL marker. A trailing blank of the Firebird text already separates the marker
// ("DEFAULT 0 " becomes "DEFAULT 0 NULL", "SMALLINT  " becomes "SMALLINT  NULL").
QString SqliteColumn(int index)
{
    const QString def = QString::fromLatin1(kDnlBanksColumns[index]);
    const int blank = def.indexOf(QLatin1Char(' '));
    QString out = QLatin1Char('[') + def.left(blank) + QLatin1Char(']') + def.mid(blank);
    if (index < kDnlBanksMarkedColumns && !def.contains(QLatin1String("NOT NULL")))
        out += out.endsWith(QLatin1Char(' ')) ? QStringLiteral("NULL") : QStringLiteral(" NULL");
    return out;
}

// The column definitions of DnlBanks in a dialect, the first `count` of them.
QStringList DnlBanksColumnList(TDialect dialect, int count)
{
    QStringList cols;
    for (int i = 0; i < count; ++i)
        cols << (dialect == TDialect::Sqlite ? SqliteColumn(i) : QString::fromLatin1(kDnlBanksColumns[i]));
    return cols;
}

constexpr int kDnlBanksColumnCount = int(std::size(kDnlBanksColumns));

// The part of a creation text after "CREATE TABLE <name>": the column list a temporary copy
// of the table is created with.
QString ColumnListOf(const QString &create, const QString &table)
{
    const QString head = QStringLiteral("CREATE TABLE ") + table;
    Q_ASSERT(create.startsWith(head));
    return create.mid(head.size());
}

QString TempCreate(const QString &tempTable, const QString &columnList)
{
    return QStringLiteral("CREATE TEMPORARY TABLE ") + tempTable + columnList;
}

// Gives rows that existed before `column` was added the value the column stands for.
QString Fill(const char *table, const char *column, const char *value)
{
    return QStringLiteral("UPDATE %1 SET %2=%3 WHERE %2 IS NULL")
        .arg(QLatin1String(table), QLatin1String(column), QLatin1String(value));
}

// The statements of a "^"-terminated script, each run on its own.
QStringList ScriptStatements(const QString &script)
{
    QStringList out;
    for (const QString &part : script.split(QLatin1Char('^'))) {
        const QString statement = part.trimmed();
        if (!statement.isEmpty())
            out << statement;
    }
    return out;
}

QString ObkParamsColumnsOld()
{
    return QStringLiteral(
        "WTypeID  Integer default 0,SNAME   VARCHAR(15),WVALUE   Integer Default 10,SSEARCH VARCHAR(50) Default '',"
        "SWORDS VARCHAR(254),SSEARCHON VARCHAR(1) Default 'M',SAPPLY  VARCHAR(50),SAccount  VARCHAR(10),"
        "STaxAccount varchar(10),SACC Varchar(1) DEFAULT 'G'");
}

QString ObkSplitOldBody()
{
    return QStringLiteral("WSplitID  Integer default 0,WRowID   Integer default 0,FAmount   NUMERIC(12, 2) Default 0,"
                          "WPerc   Integer default 0,SGCS   VARCHAR(1),SRef   VARCHAR(32),SLDesc   VARCHAR(50),"
                          "SAccount   VARCHAR(10),Primary  Key(WSplitID,WRowID));");
}

// Statement groups that both dialects, or several steps, share.

QStringList ObkParams50()
{
    return {QStringLiteral("ALTER TABLE ObkParams ADD BMultiBanks Integer default 0"),
            QStringLiteral("ALTER TABLE ObkParams ADD WDCApply Integer default 0"),
            QStringLiteral("ALTER TABLE ObkParams ADD SBankAccount VarChar(20)")};
}

QStringList ObkParams50Fill() { return {Fill("ObkParams", "BMultiBanks", "0"), Fill("ObkParams", "WDCApply", "0")}; }

QStringList ObkSplit80()
{
    return {QStringLiteral("ALTER TABLE ObkSplit ADD SAccDesc Varchar(40)"),
            QStringLiteral("ALTER TABLE ObkSplit ADD SCostCode Varchar(5)"),
            QStringLiteral("ALTER TABLE ObkSplit ADD SRefFormat Varchar(32)"),
            QStringLiteral("ALTER TABLE ObkSplit ADD FTotal NUMERIC(12, 2) DEFAULT 0")};
}

QStringList Discount90()
{
    return {QStringLiteral("ALTER TABLE DNLBANKS ADD FDiscountAmount NUMERIC(12, 2) Default 0"),
            QStringLiteral("ALTER TABLE DNLBANKS ADD FDiscTaxAmount NUMERIC(12, 2) Default 0"),
            QStringLiteral("ALTER TABLE DNLBANKS ADD SDiscTaxCode Varchar(10)")};
}

QStringList ObkSplit95()
{
    return {QStringLiteral("ALTER TABLE ObkSplit ADD STaxAccount Varchar(10)"),
            QStringLiteral("ALTER TABLE ObkSplit ADD WTaxRate Integer default 0"),
            QStringLiteral("ALTER TABLE ObkSplit ADD WFixedAmount Integer default 0")};
}

QStringList ObkSplit95Fill() { return {Fill("ObkSplit", "WTaxRate", "0"), Fill("ObkSplit", "WFixedAmount", "0")}; }

QStringList ObkParams105()
{
    return {QStringLiteral("ALTER TABLE ObkParams ADD  SDEFWCGS VARCHAR(1)"),
            QStringLiteral("ALTER TABLE ObkParams ADD  SDEFDCGS VARCHAR(1)"),
            QStringLiteral("ALTER TABLE ObkParams ADD  SDEFBLKWCGS VARCHAR(1)"),
            QStringLiteral("ALTER TABLE ObkParams ADD  SDEFBLKDCGS VARCHAR(1)"),
            QStringLiteral("ALTER TABLE ObkParams ADD  SDEFBLKWACCOUNT VARCHAR(10)"),
            QStringLiteral("ALTER TABLE ObkParams ADD  SDEFBLKDACCOUNT VARCHAR(10)")};
}

// The discount columns of step 90 again, for books that skipped it.
QStringList Discount110()
{
    return {QStringLiteral("ALTER TABLE DNLBANKS ADD FDISCOUNTAMOUNT NUMERIC(12, 2) Default 0"),
            QStringLiteral("ALTER TABLE DNLBANKS ADD FDISCTAXAMOUNT NUMERIC(12, 2) Default 0"),
            QStringLiteral("ALTER TABLE DNLBANKS ADD SDISCTAXCODE VarChar(10)")};
}

QString SplitDescription80() { return QStringLiteral("ALTER TABLE OBKSPLIT ALTER SLDESC TYPE  Varchar(80)"); }

QString WTransType() { return QStringLiteral("ALTER TABLE ObkOpenItem add WTransType integer Default 0 "); }

using TStepTable = std::map<int, TUpgradeStep>;

TUpgradeStep Step(int version, QStringList statements, QStringList fill = {}, QString script = {})
{
    TUpgradeStep s;
    s.Version = version;
    s.Statements = std::move(statements);
    s.FillExisting = std::move(fill);
    s.Script = std::move(script);
    return s;
}

const TStepTable &FirebirdSteps()
{
    static const TStepTable steps = [] {
        TStepTable t;
        t[21] = Step(21, {QStringLiteral("ALTER TABLE DNLBANKS ADD SAccountDesc Varchar(40);")});
        // Lines already in the books were exported before: they must not go out again, so the
        // step's own update is their value of BCanExport.
        t[23] = Step(23,
                     {QStringLiteral("ALTER TABLE DNLBANKS ADD BCanExport Integer default 1"),
                      QStringLiteral("ALTER TABLE DNLBANKS ADD BClosed Integer default 0"),
                      QStringLiteral("Update DNLBANKS SET BCanExport=0")},
                     {Fill("DNLBANKS", "BClosed", "0")});
        // Existing lines become deposits first; the step's own update then picks out the
        // withdrawals by their sign.
        t[30] =
            Step(30,
                 {QStringLiteral("ALTER TABLE DNLBANKS ADD BDeposits Integer default 1"),
                  QStringLiteral("ALTER TABLE DNLBANKS ADD FTaxAmount NUMERIC(12, 2) Default 0"),
                  QStringLiteral("ALTER TABLE ") + AbbreviationTableToken() + QStringLiteral(" ADD CKey2 Varchar(2)"),
                  ObkSplitCreateOld(TDialect::Firebird), Fill("DNLBANKS", "BDeposits", "1"),
                  QStringLiteral("Update DNLBANKS SET BDeposits=0 WHERE WamtSgn=-1")},
                 {Fill("DNLBANKS", "FTaxAmount", "0")});
        t[35] = Step(40, {QStringLiteral("ALTER TABLE DNLBANKS ALTER SACCOUNTCODE TYPE Varchar(20)")});
        t[50] = Step(50,
                     QStringList{QStringLiteral("ALTER TABLE DNLBANKS ADD WDaylineID Integer default 0"),
                                 QStringLiteral("ALTER TABLE DNLBANKS ADD BDisabled Integer default 0")}
                         + ObkParams50(),
                     QStringList{Fill("DNLBANKS", "WDaylineID", "0"), Fill("DNLBANKS", "BDisabled", "0")}
                         + ObkParams50Fill());
        t[60] = Step(60, {}); // FirebirdRebuilds(60)
        t[70] = Step(70, {BalancesCreate(TDialect::Firebird)}, {}, BalancesGeneratorScript());
        t[80] = Step(80, ObkSplit80(), {Fill("ObkSplit", "FTotal", "0")});
        t[90] =
            Step(90, Discount90(), {Fill("DNLBANKS", "FDiscountAmount", "0"), Fill("DNLBANKS", "FDiscTaxAmount", "0")});
        t[95] = Step(95, ObkSplit95(), ObkSplit95Fill());
        t[100] = Step(100, {QStringLiteral("ALTER TABLE DNLBANKS ALTER SACCOUNTCODE TYPE Varchar(20)")});
        t[105] = Step(105, ObkParams105());
        t[110] = Step(110, Discount110(),
                      {Fill("DNLBANKS", "FDISCOUNTAMOUNT", "0"), Fill("DNLBANKS", "FDISCTAXAMOUNT", "0")});
        // The primary key of the current shape is dropped first by the connector (its name is
        // in the catalogue). The trigger numbers rows inserted from now on and existing rows
        // are numbered by the update, so it may come after the statements; the update also
        // gives every line its whole amount as not yet linked to open items.
        t[120] =
            Step(120,
                 {QStringLiteral("ALTER TABLE DNLBANKS ADD WRecordNo BIGINT DEFAULT 0 NOT Null"),
                  QStringLiteral("ALTER TABLE DNLBANKS ADD FUnlinkedAmt NUMERIC(12, 2) Default 0"),
                  QStringLiteral("ALTER TABLE DNLBANKS ADD SCSSubCode Varchar(12)"), SplitDescription80(),
                  QStringLiteral("ALTER TABLE DNLBANKS ALTER WRecordNo POSITION 1"),
                  QStringLiteral("CREATE GENERATOR GEN_PK_DNLBANKS"),
                  QStringLiteral("UPDATE DNLBANKS SET WRecordNo = GEN_ID(GEN_PK_DNLBANKS, 1),FUnlinkedAmt=FORIGINAMT "),
                  QStringLiteral("ALTER TABLE DNLBANKS ADD CONSTRAINT PK_DNLBANKS PRIMARY KEY(WRecordNo)"),
                  ObkOpenItemCreate(TDialect::Firebird)},
                 {},
                 QStringLiteral(" CREATE TRIGGER DNLBANKS_TRG FOR DNLBANKS  ACTIVE  BEFORE INSERT  POSITION 0 AS  "
                                "BEGIN  new.WRecordNo = GEN_ID(GEN_PK_DNLBANKS, 1); END;^"));
        t[130] = Step(130, {WTransType()}, {Fill("ObkOpenItem", "WTransType", "0")});
        t[160] = Step(160, {QStringLiteral("ALTER TABLE DNLBANKS add SPayee Varchar(50)")});
        t[170] = Step(160, {});
        return t;
    }();
    return steps;
}

const TStepTable &FirebirdEarlySteps()
{
    static const TStepTable steps = [] {
        TStepTable t;
        t[10] = Step(10,
                     {QStringLiteral("ALTER TABLE DNLBANKS Add SACC Varchar(1) Default 'G';"),
                      QStringLiteral("ALTER TABLE DNLBANKS Add SAllocate Varchar(10);")},
                     {Fill("DNLBANKS", "SACC", "'G'")});
        t[12] = Step(12,
                     {QStringLiteral("ALTER TABLE DNLBANKS Add BExported Integer Default 0;"),
                      QStringLiteral("ALTER TABLE DNLBANKS ALTER SDESCRIPTION TYPE char(80);"),
                      QStringLiteral("ALTER TABLE DNLBANKS ALTER SMEMO TYPE char(80);")},
                     {Fill("DNLBANKS", "BExported", "0")});
        t[13] = Step(13,
                     {QStringLiteral("ALTER TABLE DNLBANKS Add STaxAccount Varchar(10);"),
                      QStringLiteral("ALTER TABLE DNLBANKS Add WTaxType Integer;"),
                      QStringLiteral("ALTER TABLE OBKPARAMS Add STaxAccount Varchar(10);")});
        t[14] = Step(14,
                     {QStringLiteral("CREATE INDEX idxDate ON DNLBANKS (DPOSTEDDATE);"),
                      QStringLiteral("CREATE INDEX idxMemo ON DNLBANKS (SMEMO,DPOSTEDDATE);"),
                      QStringLiteral("CREATE INDEX idxAccount ON DNLBANKS (SACC,SAllocate,DPOSTEDDATE);"),
                      QStringLiteral("ALTER TABLE OBKPARAMS Add SACC Varchar(1) DEFAULT 'G';")},
                     {Fill("OBKPARAMS", "SACC", "'G'")});
        t[16] = Step(16,
                     {QStringLiteral("ALTER TABLE DNLBANKS Add WBatchID Integer Default 0,Add WSplited Integer Default "
                                     "0,Add WOriginBal Integer Default 0 ;")},
                     {Fill("DNLBANKS", "WBatchID", "0"), Fill("DNLBANKS", "WSplited", "0"),
                      Fill("DNLBANKS", "WOriginBal", "0")});
        // The signed amount of a line is its amount times its sign; a line without a sign
        // gets the column's default rather than staying NULL inside the later primary key.
        t[19] = Step(
            19,
            {QStringLiteral("ALTER TABLE DNLBANKS Add FOriginAmt NUMERIC(12, 2) Default 0,Add BSubTransact "
                            "Integer Default 0,Add SCostCode VarCHAR(5),Add SProjectCode VarCHAR(15),Add "
                            "DCashFLow  TIMESTAMP;"),
             ParamsCleanup()},
            {Fill("DNLBANKS", "FOriginAmt", "COALESCE(FAMOUNT*WAMTSGN,0)"), Fill("DNLBANKS", "BSubTransact", "0")});
        return t;
    }();
    return steps;
}

const TStepTable &SqliteSteps()
{
    // SQLite gives existing rows the default of an added column, so no step needs a fill.
    static const TStepTable steps = [] {
        TStepTable t;
        t[21] = Step(21,
                     {QStringLiteral("ALTER TABLE DNLBANKS ADD SAccountDesc Varchar(40);"),
                      QStringLiteral("DROP TABLE IF EXISTS Abreviation")});
        t[23] = Step(23,
                     {QStringLiteral("DROP TABLE IF EXISTS Abreviation"), AbbreviationCreate(), AbbreviationFirstRow(),
                      QStringLiteral("ALTER TABLE DNLBANKS ADD BCanExport Integer default 1"),
                      QStringLiteral("ALTER TABLE DNLBANKS ADD BClosed Integer Default 0"),
                      QStringLiteral("Update DNLBANKS SET BCanExport=0")});
        t[30] = Step(30,
                     {QStringLiteral("ALTER TABLE DNLBANKS ADD BDeposits Integer default 1"),
                      QStringLiteral("ALTER TABLE  Abreviation ADD CKey2 Varchar(2)"),
                      QStringLiteral("ALTER TABLE DNLBANKS ADD FTaxAmount NUMERIC(12, 2) Default 0"),
                      ObkSplitCreateOld(TDialect::Sqlite),
                      QStringLiteral("Update DNLBANKS SET BDeposits=0 WHERE WamtSgn=-1")});
        t[50] = Step(50,
                     QStringList{QStringLiteral("ALTER TABLE DNLBANKS ADD WDaylineID Integer default 0"),
                                 QStringLiteral("ALTER TABLE DNLBANKS ADD BDisabled Integer default 0")}
                         + ObkParams50()); // after SqliteRebuilds(50)
        t[60] = Step(60, {});              // SqliteRebuilds(60)
        t[70] = Step(70, {BalancesCreate(TDialect::Sqlite)});
        t[80] = Step(80, ObkSplit80());
        t[90] = Step(
            90, Discount90() + QStringList{QStringLiteral("ALTER TABLE TaxAccount ADD WTaxRate Integer default 0")});
        t[95] = Step(95, ObkSplit95());
        t[100] = Step(100, {});
        t[105] = Step(105, ObkParams105());
        t[110] = Step(110, Discount110());
        t[120] = Step(120,
                      {QStringLiteral("ALTER TABLE DNLBANKS ADD FUnlinkedAmt NUMERIC(12, 2) Default 0"),
                       QStringLiteral("ALTER TABLE DNLBANKS ADD WRecordNo INTEGER DEFAULT 0 NOT Null "),
                       QStringLiteral("ALTER TABLE DNLBANKS ADD SCSSubCode Varchar(12)"),
                       QStringLiteral("UPDATE DNLBANKS SET FUnlinkedAmt=FORIGINAMT,WRecordNo = ROWID")});
        // A main ledger account ends in 000 and shares its first four characters with its
        // sub-accounts.
        t[130] = Step(130,
                      {QStringLiteral("Update Account Set BSubAccounts=1 WHERE SAccountCode in (Select "
                                      "SubStr(SAccountCode,1,4) || '000' from Account Where "
                                      "Substr(SAccountCode,4,3)<>'000' and WaccountTYpeID=0)")});
        t[140] = Step(140, {WTransType()});
        t[150] = Step(150,
                      {QStringLiteral("ALTER TABLE TaxAccount add DStartDate Date "),
                       QStringLiteral("ALTER TABLE TaxAccount add DEndDate Date ")});
        // The tax list is read again with its new period columns.
        t[150].Settings.push_back({0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("1")});
        return t;
    }();
    return steps;
}

const TUpgradeStep *Find(const TStepTable &table, int version)
{
    const auto it = table.find(version);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace

QString DnlBanksCreate(TDialect dialect)
{
    return QStringLiteral("CREATE TABLE DnlBanks (")
        + DnlBanksColumnList(dialect, kDnlBanksColumnCount).join(QLatin1Char(',')) + QLatin1Char(',')
        + QLatin1String(kDnlBanksKey) + QLatin1Char(')');
}

QString ExportFilesTable() { return QStringLiteral("ObkExportFiles"); }

QString ExportFilesCreate()
{
    return QStringLiteral("CREATE TABLE ObkExportFiles (SRunID VARCHAR(16) NOT NULL, WFileNo INTEGER NOT NULL, "
                          "WState INTEGER NOT NULL, WLines INTEGER NOT NULL, SStarted VARCHAR(19) NOT NULL, "
                          "SFileName VARCHAR(2000) NOT NULL, SPartName VARCHAR(2000) NOT NULL, "
                          "PRIMARY KEY (SRunID, WFileNo))");
}

QString ObkParamsCreateOld()
{
    return QStringLiteral("CREATE TABLE ObkParams(") + ObkParamsColumnsOld()
        + QStringLiteral(",Primary  Key(WTypeID,SSEARCH));");
}

QString ObkParamsCreateFull()
{
    return QStringLiteral("CREATE TABLE ObkParams (") + ObkParamsColumnsOld()
        + QStringLiteral(", BMultiBanks Integer default 0, WDCApply Integer default 0, SBankAccount VarChar(20),"
                         "Primary  Key(SAPPLY,WTypeID,SSEARCH,SAccount))");
}

QString ObkSplitCreateOld(TDialect dialect)
{
    return (dialect == TDialect::Sqlite ? QStringLiteral("CREATE TABLE IF NOT EXISTS ObkSplit(")
                                        : QStringLiteral("CREATE TABLE ObkSplit("))
        + ObkSplitOldBody();
}

QString ObkSplitCreateCurrent()
{
    return QStringLiteral(
        "CREATE TABLE ObkSplit(WSplitID  Integer default 0, WRowID   Integer default 0,FAmount   NUMERIC(12, 2) "
        "Default 0,"
        "WPerc   Integer default 0,SGCS   VARCHAR(1),SRef   VARCHAR(32),SLDesc   VARCHAR(50),SAccount   VARCHAR(10), "
        "SAccDesc Varchar(40) , SCostCode Varchar(5), SRefFormat Varchar(32), FTotal NUMERIC(12, 2) DEFAULT 0,"
        "Primary  Key(WSplitID,WRowID))");
}

QString BalancesCreate(TDialect dialect)
{
    if (dialect == TDialect::Sqlite)
        return QStringLiteral(
            "Create Table Balances(WRecordID INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT, SBankAccount Varchar(32),"
            "WBatch Integer,DStartDate datetime,DEnddate DateTime,FOpen Numeric(16,2),FClose Numeric(16,2),"
            "FBalance Numeric(16,2))");
    return QStringLiteral(
        "Create Table Balances(WRecordID INTEGER  NOT NULL, SBankAccount Varchar(32),WBatch Integer,"
        "DStartDate TimeStamp,DEnddate TimeStamp,FOpen Numeric(16,2),FClose Numeric(16,2),FBalance Numeric(16,2), "
        "Primary Key (WRecordID,SBankAccount))");
}

QString BalancesGeneratorScript()
{
    return QStringLiteral(" CREATE GENERATOR \"DNL_BAL_ID\"^ CREATE TRIGGER Balances_Bnk FOR Balances  ACTIVE  BEFORE "
                          "INSERT  POSITION 0 AS  BEGIN  new.WRECORDID = GEN_ID(DNL_BAL_ID, 1); END;^");
}

QString ObkOpenItemCreate(TDialect dialect)
{
    if (dialect == TDialect::Sqlite)
        return QStringLiteral(
            "CREATE TABLE ObkOpenItem( WRecordNO BigInt Not Null, SCustCode VarChar(20) Null, SAcc Varchar(1) Not "
            "Null, "
            "WDocTypeDoc Integer Null, DDocDate TIMESTAMP Null, DPymtDate TIMESTAMP Null,  SDocNo VarChar(20) Null, "
            "FDocAmount NUMERIC(12, 2) Null Default 0, FLinkedAmt NUMERIC(12, 2) Null Default 0, "
            "FOutStanding NUMERIC(12, 2) Null Default 0);");
    return QStringLiteral(
        "CREATE TABLE ObkOpenItem( WRecordNO BigInt Not Null, SAcc Varchar(1) Not Null, SCustCode VarChar(20), "
        "DDocDate TIMESTAMP , DPymtDate TIMESTAMP , SDocNo VarChar(20) , WDocTypeDoc Integer , "
        "FDocAmount NUMERIC(12, 2)  Default 0, FLinkedAmt NUMERIC(12, 2)   Default 0, FOutStanding NUMERIC(12, 2)  "
        "Default 0);");
}

QString ObkTempOiCreate() { return QStringLiteral("CREATE TABLE obkTempOi AS SELECT * FROM ObkOpenItem WHERE 2=1"); }

QString AbbreviationCreate()
{
    return QStringLiteral("CREATE TABLE Abreviation (SCode VarChar(1),SText varchar(40), Primary Key (SCode));");
}

QString AbbreviationFirstRow() { return QStringLiteral("INSERT INTO Abreviation Values ('p','Payment thank you.');"); }

QStringList SqliteAccountTables()
{
    QStringList budget;
    for (const char *prefix : {"FBudget", "FAmount"})
        for (int month = 1; month <= 12; ++month)
            budget << QString::fromLatin1(prefix) + QString::number(month)
                    + QStringLiteral(" NUMERIC(12, 2) Default 0");
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS Account ( SAccountCode Varchar(7),SDescription Varchar(40),"
                       "WAccountTypeID INTEGER DEFAULT 0 NOT NULL,BSubAccounts SMALLINT DEFAULT 0 ,"
                       "BincomeExpense SMALLINT DEFAULT 0,WlinkAccount INTEGER,WFinCat INTEGER,WtaxAccount INTEGER);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS TaxAccount ( SAccountCode Varchar(7),SDescription Varchar(40));"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ContAddress ( SAccountCode Varchar(7) Not Null,STel Varchar(15),"
                       "SCel Varchar(15),SEmai1 Varchar(50),SAddr2 varchar(20),SAddr3 varchar(20),SAddr4 varchar(20),"
                       "SAddr5 varchar(20),PRIMARY KEY (SAccountCode));"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Projects ( SCode CHAR(15),SDescription Varchar(40),DStartDate date,"
                       "DEndDate date,BActive Integer default 1);"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS BudgetBal ( SAccountCode Varchar(7),WYear Integer Default 2011 ,")
            + budget.join(QLatin1Char(',')) + QStringLiteral(");"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS sysvars ( SName Varchar(7) Not Null,SValue Varchar(20),"
                       "PRIMARY KEY (SName));"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS finCat (WFinCat INTEGER  NOT NULL PRIMARY KEY AUTOINCREMENT,"
                       "SDescription VarChar(40),BIncExp Integer Default 0,WOrder Integer Default 0);"),
    };
}

QString ParamsCleanup()
{
    return QStringLiteral(
        "Delete from obkparams where (wvalue=10 and wtypeid=0) or (wvalue=0 and wtypeid=2) or (SSearch='');");
}

QString ObkParamsDropOld() { return QStringLiteral("Drop table ObkParams;"); }

QString EmptyAccountCleanup() { return QStringLiteral("DELETE FROM dnlbanks WHERE SAccountCode = '';"); }

const TUpgradeStep *FirebirdStep(int version) { return Find(FirebirdSteps(), version); }

const TUpgradeStep *SqliteStep(int version) { return Find(SqliteSteps(), version); }

const TUpgradeStep *FirebirdEarlyStep(int version) { return Find(FirebirdEarlySteps(), version); }

QString AbbreviationTableToken() { return QStringLiteral("<abbreviation table>"); }

QString WithAbbreviationTable(const QString &statement, const QString &table)
{
    QString out = statement;
    return out.replace(AbbreviationTableToken(), table);
}

std::vector<TRebuild> FirebirdRebuilds(int version)
{
    if (version != 60)
        return {};
    const QString dnl = DnlBanksCreate(TDialect::Firebird);
    const QString params = ObkParamsCreateFull();
    return {
        {QStringLiteral("DnlBanks"), QStringLiteral("t1_backup2"),
         TempCreate(QStringLiteral("t1_backup2"), ColumnListOf(dnl, QStringLiteral("DnlBanks"))), dnl},
        {QStringLiteral("ObkParams"), QStringLiteral("t1_backup3"),
         TempCreate(QStringLiteral("t1_backup3"), ColumnListOf(params, QStringLiteral("ObkParams"))), params},
    };
}

std::vector<TRebuild> SqliteRebuilds(int version)
{
    if (version == 50) {
        // Books before 50 hold the columns up to FTaxAmount; the step adds the rest after the
        // rebuild. The table keeps the key of the full shape without WDaylineID, which does not
        // exist yet: the rows meet the same uniqueness again when step 60 restores the full key
        // (WDaylineID is 0 on all of them by then).
        const QString columns = DnlBanksColumnList(TDialect::Sqlite, kDnlBanksMarkedColumns).join(QLatin1Char(','));
        return {{QStringLiteral("DnlBanks"), QStringLiteral("t1_backup"),
                 TempCreate(QStringLiteral("t1_backup"), QStringLiteral(" (") + columns + QLatin1Char(')')),
                 QStringLiteral("CREATE TABLE DnlBanks (") + columns
                     + QStringLiteral(",PRIMARY KEY (STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID))")}};
    }
    if (version == 60) {
        const QString dnl = DnlBanksCreate(TDialect::Sqlite);
        const QString params = ObkParamsCreateFull();
        return {
            {QStringLiteral("DnlBanks"), QStringLiteral("t1_backup2"),
             TempCreate(QStringLiteral("t1_backup2"), ColumnListOf(dnl, QStringLiteral("DnlBanks"))), dnl},
            {QStringLiteral("ObkParams"), QStringLiteral("t1_backup3"),
             TempCreate(QStringLiteral("t1_backup3"), ColumnListOf(params, QStringLiteral("ObkParams"))), params},
        };
    }
    return {};
}

const TKeyRebuild *SqliteKeyRebuild(int version)
{
    static const TKeyRebuild rebuild{QStringLiteral("DNLBANKS"),
                                     QStringLiteral("WRecordNo"),
                                     {ObkOpenItemCreate(TDialect::Sqlite), ObkTempOiCreate()}};
    return version == 120 ? &rebuild : nullptr;
}

QString SqliteWithPrimaryKey(const QString &storedCreate, const QString &keyColumns)
{
    QString text = storedCreate;
    // Columns added by ALTER TABLE stand ahead of the key clause in the stored text, so the
    // cut keeps them.
    const int key = text.toUpper().indexOf(QLatin1String("PRIMARY KEY"));
    if (key >= 0)
        text = text.left(key) + QStringLiteral(" PRIMARY KEY (") + keyColumns + QStringLiteral("));");
    text.replace(QLatin1String("  NULL"), QString());
    text.replace(QLatin1String("' NULL"), QLatin1String("'"));
    return text;
}

QStringList FirebirdCompleteNewBooks()
{
    // New books start the chain at step 100, so nothing of steps 14 to 95 reaches them beyond
    // what the two creation texts hold: DnlBanks is complete up to version 95, but ObkParams
    // is in its old shape, and ObkSplit, Balances and the date, memo and account indexes do
    // not exist (the late creation of ObkSplit and Balances happens only up to version 80).
    // Steps 100 to 160 then add the rest as for upgraded books (the settings columns,
    // the discount and open-item columns, WRecordNo and its key, ObkOpenItem, SPayee).
    //
    // ObkParams keeps its key (WTypeID,SSEARCH), as upgraded Firebird books do: the step-60
    // rebuild that would widen it cannot run on Firebird, and the wider key would make SAPPLY
    // and SAccount NOT NULL for every writer of the table.
    QStringList out = ObkParams50() + ObkParams50Fill();
    out << FirebirdEarlyStep(14)->Statements.mid(0, 3); // the three indexes
    out << ObkSplitCreateCurrent() << ObkSplit95() << ObkSplit95Fill() << SplitDescription80();
    out << BalancesCreate(TDialect::Firebird) << ScriptStatements(BalancesGeneratorScript());
    return out;
}

} // namespace tillora::schema
