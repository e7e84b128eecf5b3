/*
 * Connects the program to a company database on SQL Server, where its own obk tables sit beside
 * the package's tbl tables. SetConnection names the tables and makes the executor; OpenDatabase
 * then reads the stored version and builds or upgrades the obk tables step by step. Everyday
 * writes go through ExecSQL and text lookups through QueryString, which hand database errors to
 * SwallowError. The upgrade and the document counter call the executor directly, so that their
 * errors stop the work. Account lists and open items are read from the package's tables, while
 * balances, counters and the version are kept in the program's own.
 */
#include "store/fpalladdatabase.h"

#include "core/broker.h"
#include "core/errors.h"

#include <QRegularExpression>
#include <QSqlError>

#include <cmath>

namespace tillora {

namespace {

// Our tables in the company's database, in the order they are made.
const QStringList &ProgramTables()
{
    // The tables in their shape at version 90. Columns such as WRecordNo, FUnlinkedAmt and SPayee
    // are absent because UpgradeTo adds them, so new books walk the same steps as old ones. The
    // statements have no existence guard: UpgradeDatabase must drop the tables first. Table names
    // vary in letter case across this code, which needs a database collation that ignores case.
    static const QStringList tables{
        QStringLiteral(
            R"sql(CREATE TABLE obkParams (WTypeID  Integer default 0 not NULL,SNAME   VARCHAR(15) NULL,WVALUE   Integer Default 10 NULL,SSEARCH VARCHAR(50) Default ('') not NULL,SWORDS VARCHAR(254) NULL,SSEARCHON VARCHAR(1) Default ('M') NULL,SAPPLY  VARCHAR(50) not NULL,SAccount  VARCHAR(10) not NULL,STaxAccount varchar(10) NULL,SACC Varchar(1) DEFAULT ('G') NULL,BMultiBanks Integer default 0 NULL,WDCApply Integer default 0 NULL,SBankAccount VarChar(20) NULL,SDEFWCGS VARCHAR(1) NULL,SDEFDCGS VARCHAR(1) NULL,SDEFBLKWCGS VARCHAR(1) NULL,SDEFBLKDCGS VARCHAR(1) NULL,SDEFBLKWACCOUNT VARCHAR(10) NULL,SDEFBLKDACCOUNT VARCHAR(10) NULL,Primary  Key(SAPPLY,WTypeID,SSEARCH,SAccount));)sql"),
        QStringLiteral(
            R"sql(CREATE TABLE obkDnlBanks ([STRANSID] VarCHAR(32)  NOT NULL,[WLINETYPEID] INTEGER DEFAULT 0 NULL,[WSOURCEID] INTEGER  NULL,[WBANKID] INTEGER DEFAULT 0 NULL,[WTRANSTYPEID] INTEGER  NULL,[SACCOUNTCODE] VarCHAR(20) NULL,[DTRANSDATE] DATE  NOT NULL,[DPOSTEDDATE] DATE  NULL,[FAMOUNT] NUMERIC(12, 2)  NULL,[SMEMO] VarCHAR(80)  NOT NULL,[SREFERENCE] VarCHAR(15)  NULL,[BRECONCILED] SMALLINT  NULL,[SDESCRIPTION] VarCHAR(80)  NULL,[WCURRENCYID] INTEGER  NULL,[WACCOUNTID] INTEGER  NULL,[WLINEID] INTEGER DEFAULT 0 NOT NULL,[WTCTRANSID] INTEGER  NULL,[WPROFILEID] INTEGER  NULL,[WAUTOMATCHID] INTEGER  NULL,[BUSEFORBATCH] INTEGER  NULL,[DSYSDATE] DATETIME  NULL,[WAMTSGN] INTEGER  NULL,[SEXTRADESCRIPTION] CHAR(255)  NULL,[SACC] Varchar(1) DEFAULT 'G' NULL,[SAllocate] Varchar(50)  NULL,[BExported] Integer DEFAULT 0 NULL,[STaxAccount] varchar(10)  NULL,[WTaxType] Integer  NULL,[WBatchID] Integer DEFAULT 0 NULL,[WSplited] Integer DEFAULT 0 NULL,[WOriginBal] Integer DEFAULT 0 NULL,[FOriginAmt] NUMERIC(12, 2) DEFAULT 0 NOT NULL,[BSubTransact] Integer DEFAULT 0 NULL,[SCostCode] VarCHAR(5)  NULL,[SProjectCode] VarCHAR(15)  NULL,[DCashFLow] DATE  NULL,[SAccountDesc] Varchar(40)  NULL,[BCanExport] Integer DEFAULT 1 NULL,[BClosed] Integer DEFAULT 0 NULL,[BDeposits] Integer DEFAULT 1 NULL,[FTaxAmount] NUMERIC(12, 2) DEFAULT 0 NULL,[WDaylineID] Integer DEFAULT 0 NOT NULL,[BDisabled] Integer default 0 NULL,FDiscountAmount NUMERIC(12, 2) Default 0 NULL,FDiscTaxAmount NUMERIC(12, 2) Default 0 NULL,SDiscTaxCode Varchar(10) NULL,PRIMARY KEY (WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID));)sql"),
        QStringLiteral(
            R"sql(CREATE TABLE obkBalances( WRecordID INTEGER  NOT NULL IDENTITY,   SBankAccount Varchar(32),WBatch Integer NULL,   DStartDate datetime,DEnddate DateTime NULL,   FOpen Numeric(16,2) NULL,   FClose Numeric(16,2) NULL,   FBalance Numeric(16,2) NULL,  PRIMARY KEY (WRecordID)   );)sql"),
        QStringLiteral(
            R"sql(CREATE TABLE obkSplit(WSplitID  Integer NOT NULL IDENTITY,WRowID   Integer NOT NULL,FAmount   NUMERIC(12, 2) Default 0 NULL,WPerc   Integer default 0 NULL,SGCS   VARCHAR(1) NULL,SRef   VARCHAR(32) NULL,SLDesc   VARCHAR(50) NULL,SAccount   VARCHAR(10) NULL,SAccDesc Varchar(40) NULL,SCostCode Varchar(5) NULL,SRefFormat Varchar(32) NULL,FTotal NUMERIC(12, 2) DEFAULT 0 NULL,STAXACCOUNT VARCHAR(10) NULL,WTAXRATE INTEGER DEFAULT 0 NULL,WFIXEDAMOUNT INTEGER DEFAULT 0 NULL,Primary  Key(WSplitID,WRowID));)sql"),
        QStringLiteral(
            R"sql(CREATE TABLE obkRecMaps(SID Varchar(40) not NULL,SAutoCode Integer NOT NULL IDENTITY,SCode Varchar(80)not NULL,SType Varchar(1) DEFAULT 'D' NULL,Primary  Key(SID,SAutoCode,SCode));)sql"),
        QStringLiteral(
            R"sql(CREATE TABLE obkAbreviation (SCode VarChar(3),SText varchar(80), CKey2 Varchar(2), Primary Key (SCode));)sql"),
    };
    return tables;
}

QString OpenItemTable()
{
    // Both literals form one statement, so the IF guards the CREATE and step 120 can run again
    // without failing on an existing table.
    return QStringLiteral(R"sql(IF OBJECT_ID('dbo.ObkOpenItem', 'U') IS NULL )sql")
        + QStringLiteral(
               R"sql(CREATE TABLE ObkOpenItem( WRecordNO BigInt not Null, SCustCode VarChar(20) NULL, SAcc Varchar(1) Not Null, WDocTypeDoc Integer NULL, DDocDate DateTime NULL, DPymtDate DateTime NULL, SDocNo VarChar(20) NULL, FDocAmount NUMERIC(12, 2) NULL Default 0, FLinkedAmt NUMERIC(12, 2) NULL Default 0 , FOutStanding NUMERIC(12, 2) NULL Default 0);)sql");
}

// A column added by an upgrade step: added only when missing, so a step that failed half-way
// can run again.
QString AddColumn(const QString &table, const QString &column, const QString &type)
{
    // For ObkDnlBanks, SPayee and Varchar(50) this gives "IF
    // COL_LENGTH('dbo.ObkDnlBanks','SPayee') IS NULL ALTER TABLE dbo.ObkDnlBanks ADD SPayee
    // Varchar(50)". The names go in unquoted, so pass fixed identifiers only.
    return QStringLiteral("IF COL_LENGTH('dbo.%1','%2') IS NULL ALTER TABLE dbo.%1 ADD %2 %3").arg(table, column, type);
}

QString CreateIndex(const QString &table, const QString &name, const QString &columns)
{
    // The guard looks at the index name within its table, not at its columns: changing the column
    // list under the same name has no effect on books that already have the index. Two tables may
    // share one index name.
    return QStringLiteral("IF NOT EXISTS (SELECT 1 FROM sys.indexes WHERE name='%2' AND object_id=OBJECT_ID('dbo.%1')) "
                          "CREATE UNIQUE INDEX %2 ON dbo.%1 (%3)")
        .arg(table, name, columns);
}

// A name read from the catalogue, as an SQL Server delimited identifier.
QString Bracketed(const QString &name)
{
    // A closing bracket inside the name is doubled, otherwise it would end the identifier early:
    // a]b becomes [a]]b].
    QString n = name;
    n.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QLatin1Char('[') + n + QLatin1Char(']');
}

// A value as text; dates in the "YYYY-MM-DD" form of these books, NULL as "".
QString ValueText(const QVariant &v)
{
    // NULL, and the invalid value that stands for "no row", both become an empty string, so
    // callers can test either case with isEmpty.
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// The SNAME under which the counter row is stored in obkParams. With another text
// NextExportDocNumber would not find the row and would start again at 1.
const QString kDocCounter = QStringLiteral("GEN_EprtDoc_NBR");

} // namespace

void TConnectionExecutor::Exec(const QString &sql, const QVariantList &params)
{
    // Runs the statement without committing; ExecSQL adds the commit for the callers that want
    // one.
    TDbQuery query(FDb, sql, params);
    query.Exec();
}

QVariant TConnectionExecutor::Value(const QString &sql, const QVariantList &params)
{
    // Gives the first column of the first row. No row gives an invalid QVariant, which answers
    // isNull like a real NULL, so callers can't tell the two apart.
    TDbQuery query(FDb, sql, params);
    query.Open();
    return query.First() ? query.Value(0) : QVariant();
}

QString PalladiumCompanyOfDatabase(const QString &database)
{
    // The prefix is matched in any case and its five characters are cut off: "PalDbDemo" gives
    // "Demo", while a name without the prefix gives an empty string.
    if (!database.startsWith(QLatin1String("paldb"), Qt::CaseInsensitive))
        return QString();
    return database.mid(5);
}

TSqlExecutor &TdmPallad::Executor()
{
    // Made on first use and then kept. The returned reference lasts only until SetConnection
    // replaces the executor, so don't store it.
    if (!FExec)
        FExec = std::make_unique<TConnectionExecutor>(Connection);
    return *FExec;
}

QString TdmPallad::GetCompanyCode() { return CompanyCode.isEmpty() ? QStringLiteral("Tillora") : CompanyCode; }

// Goes through ExecSQL, so the statement is committed at once and a database error goes to
// SwallowError.
void TdmPallad::ExecuteDirect(const QString &sql, const QVariantList &params) { ExecSQL(sql, params); }

// Cuts five characters without testing them, so DatabaseName must already carry the prefix that
// PalladiumCompanyOfDatabase looks for.
QString TdmPallad::GetBooksFolder() { return DatabaseName.mid(5); }

void TdmPallad::PrepareTransactionQuery() { TransactionSql = {QStringLiteral("SELECT * FROM  obkDnlBanks"), {}}; }

TQueryPtr TdmPallad::OpenGLAccounts(const QString &)
{
    // The exclusion argument is not used; bank accounts are kept out by bitBank instead. An
    // account whose bitBank is NULL appears neither here nor in OpenBankLedgerAccounts, since both
    // comparisons fail on NULL.
    return CreateQuery(QStringLiteral(
        "Select intGLNumber ,strDesc,intAccType,intAccClass,bitBank from tblAccounts Where bitBank<>1 "));
}

TQueryPtr TdmPallad::OpenBankLedgerAccounts()
{
    return CreateQuery(
        QStringLiteral("Select intGLNumber ,strDesc,intAccType,intAccClass,bitBank from tblAccounts Where bitBank=1 "));
}

TQueryPtr TdmPallad::OpenSuppliers()
{
    return CreateQuery(QStringLiteral("Select strVendName ,strVendDesc,uID from tblVendors"));
}
TQueryPtr TdmPallad::OpenCustomers()
{
    return CreateQuery(QStringLiteral("Select strCustName ,strCustDesc,uID from tblCustomers"));
}

TQueryPtr TdmPallad::OpenTaxCodes()
{
    // The inner join leaves out a tax code with no row in tblTaxCodeExt and repeats one that has
    // several. The rate is also built into the description, and two constant zeros fill the last
    // columns.
    return CreateQuery(
        QStringLiteral("Select c.strTaxCode,c.strDescription + ' '+ Cast(e.decRate as Varchar(10)) + ' %',"
                       "e.decRate,0,0 from  tblTaxCodes c,tblTaxCodeExt e WHERE e.strTaxCode=c.strTaxCode"));
}

TQueryPtr TdmPallad::OpenAbbreviations()
{
    return CreateQuery(QStringLiteral("Select SCode,SText From obkAbreviation"));
}

TQueryPtr TdmPallad::OpenOpenItems(const QString &gcs, const QString &accountCode, const QString &)
{
    // Lowered here because the queries compare with lower() of the name, which makes the match
    // independent of letter case.
    const QVariantList account{accountCode.toLower()};
    // The left join keeps documents that have no obkOpenItem row, and Coalesce then takes the
    // whole amount as outstanding. An invoice of 500 shows 500 without a saved row, 120 when the
    // saved row says 120, and disappears when it says 0.
    if (gcs.trimmed().toUpper() == QLatin1String("C"))
        return CreateQuery(
            QStringLiteral("Select distinct coalesce(c.strInvDocID, c.strJeDocID) SDocNo ,c.dteJournalDate DDate,"
                           "c.decInvAmount FAmount,Coalesce(o.FOutStanding,c.decInvAmount) FOutStanding,"
                           "CASE WHEN (c.strJeDocID IS null) THEN 1 ELSE 0 END trType FROM  tblCustTrans c "
                           "Left Join obkOpenitem o On c.strInvDocID=SDocNo and o.SAcc='C'  Where lower(strCustName)=? "
                           "AND (o.FOutStanding<>0 or o.FOutStanding is null) Order by c.dteJournalDate ;"),
            account);
    // Every group other than C is read as a supplier. The journal amount changes sign here, so
    // -500 is listed as 500; a saved FOutStanding is used as it stands, without the change of
    // sign.
    return CreateQuery(
        QStringLiteral("Select distinct coalesce(s.strInvPDocID,s.strJeDocID ) SDocNo ,s.dteJournalDate DDate,"
                       "-s.decInvAmount FAmount,Coalesce(o.FOutStanding,-s.decInvAmount) FOutStanding,"
                       "CASE WHEN (s.strInvPDocID IS null) THEN 1 ELSE 0 END trType FROM  tblVendTrans s "
                       "Left Join obkOpenitem o On s.strInvPDocID=SDocNo and o.SAcc='S'  Where lower(strVendName) =? "
                       "AND (o.FOutStanding<>0 or o.FOutStanding is null) Order by s.dteJournalDate ;"),
        account);
}

void TdmPallad::ExecSQL(const QString &sql, const QVariantList &params)
{
    // The commit is reached only when the statement ran. Callers get no result that tells of a
    // failure, so work that depends on success has to use the executor directly, as UpgradeTo
    // does.
    try {
        Executor().Exec(sql, params);
        CommitWork();
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
}

QString TdmPallad::QueryString(const QString &sql, const QVariantList &params)
{
    // An empty result can mean no row, a NULL or an error that SwallowError let pass. Don't read
    // it as proof that the row is missing.
    try {
        return ValueText(Executor().Value(sql, params));
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    return QString();
}

QString TdmPallad::GetDatabaseName() { return QString(); }

QString TdmPallad::GetAccountDescription(const QString &gcs, const QString &code)
{
    // A blank code is answered without a query.
    if (code.trimmed().isEmpty())
        return QString();
    // C looks in customers and S in suppliers; any other group, including an empty one, is looked
    // up as a ledger account.
    const QString g = gcs.trimmed().toUpper();
    if (g == QLatin1String("C"))
        return QueryString(QStringLiteral("SELECT strCustDesc FROM tblCustomers  WHERE strCustName=?"), {code});
    if (g == QLatin1String("S"))
        return QueryString(QStringLiteral("SELECT strVendDesc FROM tblVendors  WHERE strVendName=?"), {code});
    return QueryString(QStringLiteral("SELECT strDesc FROM tblAccounts  WHERE intGLNumber=?"), {code});
}

bool TdmPallad::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    // Remembered before any test, so it also holds codes that turn out to be rejected.
    LastAccountCode = code;
    description.clear();
    if (tableName.compare(QLatin1String("ACCOUNT"), Qt::CaseInsensitive) != 0)
        return false;
    bool ok = false;
    if (kind == 7) {
        // A one-character tax code is looked up with a leading zero: "1" becomes "01", while "15"
        // stays as it is.
        const QString tax = code.size() == 1 ? QLatin1Char('0') + code : code;
        // Tax codes are counted first, so one with an empty description is still valid. For the
        // other kinds the description itself is the proof.
        ok = QueryInteger(QStringLiteral("SELECT COUNT(*) FROM tblTaxCodes  WHERE strTaxCode=?"), {tax}) > 0;
        if (ok)
            description =
                QueryString(QStringLiteral("SELECT strDescription FROM tblTaxCodes  WHERE strTaxCode=?"), {tax});
    } else {
        // Kind 3 is checked against customers, kind 4 against suppliers and the rest against the
        // ledger.
        description = GetAccountDescription(kind == 3       ? QStringLiteral("C")
                                                : kind == 4 ? QStringLiteral("S")
                                                            : QStringLiteral("G"),
                                            code);
        // An account that exists but has an empty description is reported as not valid.
        ok = !description.isEmpty();
    }
    CommitWork();
    return ok;
}

bool TdmPallad::IsBankAccount(const QString &code)
{
    // The filter already demands bitBank=1, so a row that is found yields 1 and an ordinary ledger
    // account yields no row.
    return QueryInteger(QStringLiteral("SELECT TOP 1  bitBank FROM tblAccounts WHERE bitBank=1 AND intGLNumber=?"),
                        {code})
        == 1;
}

void TdmPallad::SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate,
                            TCents open, TCents close, TCents balance)
{
    // A table name can't be bound as a parameter and is joined into the SQL text, so it is checked
    // first. In the lookup below AND binds before OR: a row matches on account and both dates
    // together, or on the batch number alone.
    CheckSqlIdentifier(BalanceTable);
    // A row of the same batch counts as saved whatever its dates: a statement read again must
    // not add its balance a second time.
    const QString found =
        QueryString(QStringLiteral("SELECT TOP 1 WRecordID FROM ") + BalanceTable
                        + QStringLiteral(" WHERE SBankAccount=? AND DStartDate=? AND DEndDate=? OR WBatch =?"),
                    {bankAccount, DateToSql(startDate), DateToSql(endDate), batch});
    // A saved balance is left as it is; new amounts for the same batch don't overwrite it.
    if (!found.isEmpty())
        return;
    // The three amounts are written into the text by CentsToSqlText, and only the other four
    // values are bound. The order of the bound values must follow the first four columns.
    ExecSQL(QStringLiteral("INSERT INTO  ") + BalanceTable
                + QStringLiteral(" (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,FClose,FBalance) VALUES (?,?,?,?,")
                + CentsToSqlText(open) + QLatin1Char(',') + CentsToSqlText(close) + QLatin1Char(',')
                + CentsToSqlText(balance) + QLatin1Char(')'),
            {bankAccount, batch, DateToSql(startDate), DateToSql(endDate)});
}

// Works out the tax contained in an amount that already includes it, entirely in integers. At 15 %
// the rate is 1500, so 115.00 gives 11500 * 1500 / (10000 + 1500) = 1500, which is 15.00 of tax.
// The 128-bit product keeps large amounts from overflowing before the division.
TCents TdmPallad::GetTaxAmount(const QString &taxCode, TCents amount)
{
    // The rate in hundredths of a percent, read from the number the database gives.
    TCents rate = 0;
    try {
        rate = AmountToCents(
            Executor().Value(QStringLiteral("Select decRate  from  tblTaxCodeExt  WHERE strTaxCode=?"), {taxCode}));
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    // Only the size of the rate counts; the sign of the tax follows the amount.
    rate = rate < 0 ? -rate : rate;
    // Also the way out when the read failed and SwallowError returned, because the rate is then
    // still 0.
    if (rate == 0)
        return 0;
    // amount - amount / (1 + rate): the tax inside an inclusive amount.
    return RoundDivHalfAway(__int128(amount) * rate, 10000 + __int128(rate));
}

// Sums the journal entries of the account whatever their date, as the date argument is not used.
// An account without entries gives 0 through ISNULL.
TCents TdmPallad::GetAccountBalance(const QString &account, const QDate &)
{
    try {
        return AmountToCents(Executor().Value(
            QStringLiteral("SELECT ISNULL(SUM(tblJournalEnt.decAmount),0) FROM tblJournalEnt INNER JOIN tblJournal ON "
                           "tblJournalEnt.lngJourID = tblJournal.lngJourID  WHERE  (tblJournalEnt.intGLNumber =?)"),
            {account}));
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    return 0;
}

// Hands out the next number from one obkParams row, marked by its SNAME and WVALUE 19. Errors pass
// to the caller, so no document goes on with a made-up number. Nothing is committed here; that is
// left to the caller.
int TdmPallad::NextExportDocNumber()
{
    TSqlExecutor &x = Executor();
    // TABLOCK with HOLDLOCK keeps a shared lock on the table until the transaction ends, so inside
    // a transaction no other program can insert the counter row between this count and the insert
    // below.
    const QVariant count =
        x.Value(QStringLiteral("Select  COUNT(*) FROM (SELECT SSEARCH FROM obkParams WITH (TABLOCK, HOLDLOCK) "
                               "WHERE SNAME = ? AND (WVAlue=19))X"),
                {kDocCounter});
    if (count.toInt() > 0) {
        // The increment and the read are one statement, so two programs never get one number.
        const QVariant next = x.Value(
            QStringLiteral(
                "UPDATE  obkParams SET SSEARCH = SSEARCH + 1 OUTPUT INSERTED.SSEARCH WHERE SNAME = ? AND (WVAlue=19);"),
            {kDocCounter});
        // SSEARCH is a text column: the server turns it into a number to add 1 and stores it as
        // text again, so '41' comes back as '42' and has to be parsed here.
        bool ok = false;
        const int number = ValueText(next).trimmed().toInt(&ok);
        if (!ok || number <= 0)
            throw TDatabaseError(QStringLiteral("The document counter of the books could not be read"));
        return number;
    }
    // First use in these books: the row is stored with '1' and 1 is returned, so the next call
    // increments it to 2. SAPPLY and SAccount get empty strings because they may not be NULL.
    x.Exec(
        QStringLiteral("INSERT INTO obkParams(WTypeID,WVALUE,SSEARCH,SName,SAPPLY,SAccount)VALUES(0,19,'1',?,'','');"),
        {kDocCounter});
    return 1;
}

QString TdmPallad::PrimaryKeyName(const QString &table)
{
    // The CREATE TABLE statements leave their keys unnamed, so the server makes up a name that
    // differs between databases and must be looked up before the key can be dropped. Empty means
    // that the table has no primary key.
    return ValueText(Executor().Value(
        QStringLiteral("SELECT name FROM sys.key_constraints WHERE type = 'PK' AND OBJECT_NAME(parent_object_id) = ?;"),
        {table}));
}

// A result of 0 lets UpgradeDatabase drop and remake the tables. It is therefore returned only
// when they are missing, or have neither a version nor bank lines; every doubtful case throws.
int TdmPallad::ReadVersion()
{
    TSqlExecutor &x = Executor();
    try {
        if (x.Value(QStringLiteral("SELECT OBJECT_ID('dbo.ObkParams', 'U')")).isNull())
            return 0; // new books: none of our tables yet
        // A missing version row and a NULL WVALUE both arrive as null and are treated alike.
        const QVariant stored =
            x.Value(QStringLiteral("Select WVALUE from ObkParams where WTypeID=1 and SNAME='dbversion';"));
        if (stored.isNull()) {
            // Tables made by a first opening that stopped before its version was written are
            // made again, but only while they hold no bank line.
            const bool lines = !x.Value(QStringLiteral("SELECT OBJECT_ID('dbo.ObkDnlBanks', 'U')")).isNull()
                && x.Value(QStringLiteral("SELECT COUNT(*) FROM dbo.ObkDnlBanks")).toLongLong() != 0;
            if (!lines)
                return 0;
        } else {
            bool ok = false;
            const int version = ValueText(stored).trimmed().toInt(&ok);
            // Text that is no number, or a negative one, is not taken as version 0 but falls
            // through to the exception at the end.
            if (ok && version >= 0)
                return version;
        }
    } catch (const TDatabaseError &e) {
        // Adds the reason in front of the database's message and keeps the SQL text for whoever
        // reports the error.
        throw TDatabaseError(QStringLiteral("The version of the books could not be read, so they were not upgraded: ")
                                 + e.Message(),
                             e.SqlText());
    }
    throw TDatabaseError(QStringLiteral("The version of the books could not be read, so they were not upgraded"));
}

void TdmPallad::StoreVersion(int version)
{
    TSqlExecutor &x = Executor();
    // Counting first decides between insert and update, so saving again changes the existing row
    // and doesn't add a second one.
    const bool none =
        x.Value(QStringLiteral("Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';")).toInt() == 0;
    if (none)
        x.Exec(QStringLiteral("insert into ObkParams (WTypeID,WVALUE,SNAME,SAPPLY,SSEARCH,SSEARCHON,SAccount) "
                              "Values (1,?,'dbversion','','dbversion','','')"),
               {version});
    else
        x.Exec(QStringLiteral("UPDATE ObkParams SET WVALUE=? WHERE WTypeID=1 and Sname='dbversion';"), {version});
    // Set only after the write succeeded; when it throws, DbVersion keeps its former value.
    DbVersion = version;
}

void TdmPallad::SaveDbVersion(bool write)
{
    // With write false this only reloads the stored version. With true it stores DbVersion and
    // reads it back, so the field ends up with what the database holds.
    if (write)
        StoreVersion(DbVersion);
    DbVersion = ReadVersion();
}

void TdmPallad::UpgradeDatabase()
{
    DbVersion = ReadVersion();
    TSqlExecutor &x = Executor();
    // Any version below 90, not just 0, loses the six tables and their rows here. The package's
    // tbl tables are not touched.
    if (DbVersion < 90) {
        try {
            for (const char *table :
                 {"ObkParams", "ObkDnlBanks", "ObkBalances", "ObkSplit", "obkRecMaps", "obkAbreviation"})
                x.Exec(QStringLiteral("IF OBJECT_ID('dbo.%1', 'U') IS NOT NULL DROP TABLE dbo.%1")
                           .arg(QLatin1String(table)));
            for (const QString &sql : ProgramTables())
                x.Exec(sql);
            // Written last: if making the tables stops earlier, no version is stored and the next
            // opening starts again.
            StoreVersion(90);
        } catch (const TDatabaseError &e) {
            throw TDatabaseError(QStringLiteral("The tables of the books could not be made: ") + e.Message(),
                                 e.SqlText());
        }
    }
    // Each link takes a range of stored versions, both ends included, to its step. The ranges must
    // join up and rise, because one pass relies on every step moving DbVersion into the next
    // range.
    const struct {
        int From, To, Step;
    } chain[] = {{90, 99, 100}, {100, 119, 120}, {120, 129, 130}, {130, 139, 140}, {140, 159, 160}};
    // From version 125 the first two links are skipped, 120 to 129 runs step 130, and DbVersion
    // 130 then matches the next link, and so on to 160. Versions from 160 up match nothing.
    for (const auto &link : chain) {
        if (DbVersion < link.From || DbVersion > link.To)
            continue;
        // A failed step ends the opening. Steps already finished keep their stored version, so the
        // next opening resumes at the one that failed.
        if (!UpgradeTo(link.Step))
            throw TDatabaseError(
                QStringLiteral("The books could not be upgraded to version %1: %2").arg(link.Step).arg(FUpgradeError));
    }
}

// Runs one step and stores its version. A failure may leave a step half done with the old version
// still stored, so each statement in a step must be able to run again.
bool TdmPallad::UpgradeTo(int version)
{
    FUpgradeError.clear();
    TSqlExecutor &x = Executor();
    try {
        switch (version) {
        case 100:
            // The row number replaces the old composite key; skipped when a rerun finds it.
            if (x.Value(QStringLiteral("SELECT COL_LENGTH('dbo.ObkDnlBanks','WRecordNo')")).isNull()) {
                // A table can have only one primary key, so the old one has to go before WRecordNo
                // brings its own. If an earlier run stopped between the two, the name is empty and
                // only the adding remains.
                const QString key = PrimaryKeyName(QStringLiteral("obkDnlBanks"));
                if (!key.isEmpty())
                    x.Exec(QStringLiteral("ALTER TABLE  ObkDnlBanks  DROP CONSTRAINT ") + Bracketed(key));
                x.Exec(QStringLiteral(
                    "ALTER TABLE  ObkDnlBanks  ADD WRecordNo bigint NOT NULL IDENTITY (1,1) PRIMARY KEY"));
            }
            // Covers the columns of the former key. With the unique WRecordNo in front, rows alike
            // in all the others can't make the index fail.
            x.Exec(CreateIndex(QStringLiteral("ObkDnlBanks"), QStringLiteral("OBMainIdx"),
                               QStringLiteral("WRecordNo,WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID")));
            break;
        case 120:
            x.Exec(AddColumn(QStringLiteral("ObkDnlBanks"), QStringLiteral("FUnlinkedAmt"),
                             QStringLiteral("NUMERIC(12, 2) Default 0")));
            x.Exec(
                AddColumn(QStringLiteral("ObkDnlBanks"), QStringLiteral("SCSSubCode"), QStringLiteral("Varchar(12)")));
            // Adding a nullable column with a default leaves existing rows NULL, so they are
            // filled here: a line with FORIGINAMT 250.00 gets 250.00. The NULL test keeps a rerun
            // from overwriting values that have changed since.
            x.Exec(QStringLiteral("UPDATE dbo.ObkDnlBanks SET FUnlinkedAmt=FORIGINAMT WHERE FUnlinkedAmt IS NULL"));
            // Needed before step 140, which adds a column to this table, and by the joins in
            // OpenOpenItems.
            x.Exec(OpenItemTable());
            break;
        case 130: {
            // SAccount is part of this key, and the server refuses to alter a column of a primary
            // key, so the key is dropped before the column is widened.
            const QString key = PrimaryKeyName(QStringLiteral("ObkParams"));
            if (!key.isEmpty())
                x.Exec(QStringLiteral("ALTER TABLE  ObkParams  DROP CONSTRAINT ") + Bracketed(key));
            x.Exec(QStringLiteral("ALTER TABLE ObkDnlBanks ALTER COLUMN SAllocate VARCHAR (50);"));
            x.Exec(QStringLiteral("ALTER TABLE ObkSplit ALTER COLUMN SAccount VARCHAR (50);"));
            x.Exec(QStringLiteral("ALTER TABLE ObkParams ALTER COLUMN SAccount VARCHAR (50);"));
            // Takes over the four columns of the dropped key, so the table still refuses two rows
            // with the same combination.
            x.Exec(CreateIndex(QStringLiteral("ObkParams"), QStringLiteral("OBMainIdx"),
                               QStringLiteral("SAPPLY,WTypeID,SSEARCH,SAccount")));
            break;
        }
        case 140:
            x.Exec(AddColumn(QStringLiteral("ObkOpenItem"), QStringLiteral("WTransType"),
                             QStringLiteral("integer Default 0")));
            break;
        case 160:
            // The payee belongs to our bank lines, whose table here is ObkDnlBanks.
            x.Exec(AddColumn(QStringLiteral("ObkDnlBanks"), QStringLiteral("SPayee"), QStringLiteral("Varchar(50)")));
            break;
        default:
            // An unknown step changes nothing and stores no version.
            FUpgradeError = QStringLiteral("no step to version %1").arg(version);
            return false;
        }
        // Only a step that ran to its end moves the version on.
        StoreVersion(version);
    } catch (const TDatabaseError &e) {
        // Kept for UpgradeDatabase, which puts it into the exception it throws.
        FUpgradeError = e.Message();
        return false;
    }
    return true;
}

void TdmPallad::SetConnection(const QSqlDatabase &connection)
{
    // The parent goes first, so the table names set below replace whatever it chose.
    TdmOSf::SetConnection(connection);
    // An invalid connection leaves the table names and the executor as they were.
    if (!connection.isValid())
        return;
    DnlTable = QStringLiteral("ObkDnlBanks");
    BalanceTable = QStringLiteral("OBkBalances");
    // Replaced outright, because Executor() makes one only when there is none and would otherwise
    // go on using the former connection.
    FExec = std::make_unique<TConnectionExecutor>(connection);
}

// Every opening checks the version. A failed upgrade throws from here, so the books don't open
// half upgraded.
void TdmPallad::OpenDatabase() { UpgradeDatabase(); }

// Year first with fixed widths, the same form that ValueText gives for dates. An invalid date
// gives an empty string.
QString TdmPallad::DateToSql(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
QString TdmPallad::DateToDisplay(const QDate &date) { return DateToSql(date); }

QString TdmPallad::DateTimeToDisplay(const QDateTime &dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QDate TdmPallad::StrToDateValue(const QString &text)
{
    const QString t = text.trimmed();
    // Year, month and day are read at positions 0, 5 and 8. The separators are not looked at and
    // anything after the tenth character is ignored, so yyyy/mm/dd and a date followed by a time
    // work too.
    if (t.size() >= 10) {
        bool y = false, m = false, d = false;
        const QDate date(t.mid(0, 4).toInt(&y), t.mid(5, 2).toInt(&m), t.mid(8, 2).toInt(&d));
        if (y && m && d && date.isValid())
            return date;
    }
    // Text that is blank, too short or no real calendar day gives the current date, and the caller
    // can't tell this from a date that was read.
    return Now().date();
}

bool TdmPallad::GetTableNames(QStringList &list)
{
    // Names are added in capitals to what the list already holds; it is not cleared first. The
    // result is true even when there are no tables.
    for (const QString &name : Connection.tables())
        list.append(name.toUpper());
    return true;
}

} // namespace tillora
