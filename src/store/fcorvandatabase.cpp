/*
 * Connects the program to Corvan books: it loads the ledger library, adopts a PostgreSQL
 * connection, keeps the program's obk tables there and reads accounts, taxes and unpaid documents
 * from the package's own tables. InitConnector comes before SetConnection, which asks the loaded
 * library for the account-code lengths and date format of the current branch. OpenDatabase then
 * creates or upgrades the tables. Single-value lookups run through QueryValue, whose database
 * errors reach SwallowError and from there HandleDatabaseError. The branch code is cached for one
 * connection and is shared by SetConnection and GetUserBatch.
 */
#include "store/fcorvandatabase.h"

#include "core/companylist.h"
#include "core/config.h"
#include "core/registry.h"
#include "store/corvanledger.h"
#include "store/corvanpq.h"
#include "store/dmmaindb.h"

#include <QSqlError>

namespace tillora {

namespace {

// A code's number, or `fallback` when it is not one.
int CodeNumber(const QString &code, int fallback)
{
    // toInt reads base 10, so a leading zero does no harm: "05" gives 5 and " 12 " gives 12, while
    // "", "A1" or a number beyond the int range gives the fallback.
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// The tables as they stand at version 10. IF NOT EXISTS leaves an existing table as it is, so a
// column added to a statement here does not reach books that already have the table. Such a column
// needs a step in UpgradeTo, as WTransType and SPayee have.
const QStringList &CreateStatements()
{
    // The sequences come first because PostgreSQL looks up the sequence of a nextVal default while
    // it creates the table. The names are unquoted and so folded to lower case, which is why
    // ObkDnlBanks in other statements finds obkDnlBanks.
    static const QStringList list{
        QStringLiteral("SELECT CreateSequence('sq_obkBalances')"),
        QStringLiteral("SELECT CreateSequence('sq_obkDnlBanks')"),
        QStringLiteral("SELECT CreateSequence('sq_obkSplit')"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS obkParams (WTypeID  Integer default 0,SNAME   VARCHAR(15),WVALUE   Integer "
            "Default "
            "10,SSEARCH VARCHAR(50) Default (''),SWORDS VARCHAR(254),SSEARCHON VARCHAR(1) Default ('M'),SAPPLY  "
            "VARCHAR(50),SAccount  VARCHAR(10),STaxAccount varchar(10),SACC Varchar(1) DEFAULT ('G'),BMultiBanks "
            "Integer "
            "default 0,WDCApply Integer default 0,SBankAccount VarChar(20),SDEFWCGS VARCHAR(1),SDEFDCGS "
            "VARCHAR(1),SDEFBLKWCGS VARCHAR(1),SDEFBLKDCGS VARCHAR(1),SDEFBLKWACCOUNT VARCHAR(10),SDEFBLKDACCOUNT "
            "VARCHAR(10),Primary  Key(SAPPLY,WTypeID,SSEARCH,SAccount));"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS obkDnlBanks (WRecordNo bigint NOT NULL Default "
            "nextVal('sq_obkDnlBanks'),STRANSID "
            "VarCHAR(32)  NOT NULL,WLINETYPEID INTEGER DEFAULT 0 NULL,WSOURCEID INTEGER  NULL,WBANKID INTEGER DEFAULT "
            "0 "
            "NULL,WTRANSTYPEID INTEGER  NULL,SACCOUNTCODE VarCHAR(20) NULL,DTRANSDATE DATE  NOT NULL,DPOSTEDDATE DATE  "
            "NULL,FAMOUNT DECIMAL(16,2)  NULL,SMEMO VarCHAR(80)  NOT NULL,SREFERENCE VarCHAR(15)  NULL,BRECONCILED "
            "SMALLINT  NULL,SDESCRIPTION VarCHAR(80)  NULL,WCURRENCYID INTEGER  NULL,WACCOUNTID INTEGER  NULL,WLINEID "
            "INTEGER DEFAULT 0 NOT NULL,WTCTRANSID INTEGER  NULL,WPROFILEID INTEGER  NULL,WAUTOMATCHID INTEGER  "
            "NULL,BUSEFORBATCH INTEGER  NULL,DSYSDATE TimeStamp NULL,WAMTSGN INTEGER  NULL,SEXTRADESCRIPTION CHAR(255) "
            " "
            "NULL,SACC Varchar(1) DEFAULT 'G' NULL,SAllocate Varchar(10)  NULL,BExported Integer DEFAULT 0 "
            "NULL,STaxAccount varchar(10)  NULL,WTaxType Integer  NULL,WBatchID Integer DEFAULT 0 NULL,WSplited "
            "Integer "
            "DEFAULT 0 NULL,WOriginBal Integer DEFAULT 0 NULL,FOriginAmt DECIMAL(16,2) DEFAULT 0 NOT NULL,BSubTransact "
            "Integer DEFAULT 0 NULL,SCostCode VarCHAR(5)  NULL,SProjectCode VarCHAR(15)  NULL,DCashFLow DATE  "
            "NULL,SAccountDesc Varchar(40)  NULL,BCanExport Integer DEFAULT 1 NULL,BClosed Integer DEFAULT 0 "
            "NULL,BDeposits Integer DEFAULT 1 NULL,FTaxAmount DECIMAL(16,2) DEFAULT 0 NULL,WDaylineID Integer DEFAULT "
            "0 "
            "NOT NULL,BDisabled Integer default 0,FDiscountAmount DECIMAL(16,2) Default 0,FDiscTaxAmount DECIMAL(16,2) "
            "Default 0,SDiscTaxCode Varchar(10),FUnlinkedAmt DECIMAL(16,2) Default 0,SCSSubCode Varchar(12),PRIMARY "
            "KEY "
            "(WRecordNo,WDaylineID,STRANSID,FOriginAmt,DTRANSDATE,SMEMO,WLINEID));"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS obkBalances( WRecordID bigint NOT NULL Default nextVal('sq_obkBalances'),   "
            "SBankAccount Varchar(32),WBatch Integer,   DStartDate  TimeStamp ,DEnddate  TimeStamp ,   FOpen "
            "DECIMAL(16,2),   FClose DECIMAL(16,2),   FBalance DECIMAL(16,2),  PRIMARY KEY (WRecordID)   );"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS obkSplit(WSplitID  bigint NOT NULL Default "
                       "nextVal('sq_obkSplit'),WRowID   Integer "
                       "NOT NULL,FAmount   DECIMAL(16,2) Default 0,WPerc   Integer default 0,SGCS   VARCHAR(1),SRef   "
                       "VARCHAR(32),SLDesc   VARCHAR(50),SAccount   VARCHAR(10),SAccDesc Varchar(40),SCostCode "
                       "Varchar(5),SRefFormat "
                       "Varchar(32),FTotal DECIMAL(16,2) DEFAULT 0,STAXACCOUNT VARCHAR(10),WTAXRATE INTEGER DEFAULT "
                       "0,WFIXEDAMOUNT "
                       "INTEGER DEFAULT 0,Primary  Key(WSplitID,WRowID));"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS obkAbreviation (SCode VarChar(3),SText varchar(80), CKey2 Varchar(2), "
            "Primary Key (SCode));"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS ObkOpenItem( WRecordNO BigInt not Null, SCustCode VarChar(20) NULL, SAcc "
            "Varchar(1) Not Null, WDocTypeDoc Integer NULL, DDocDate  TimeStamp  NULL, DPymtDate  TimeStamp  "
            "NULL, SDocNo VarChar(20) NULL, FDocAmount DECIMAL(16,2) NULL Default 0, FLinkedAmt DECIMAL(16,2) "
            "NULL Default 0 , FOutStanding DECIMAL(16,2) NULL Default 0);"),
    };
    return list;
}

// Null when the connection runs on another driver, which NativeHandle has to test for.
TCorvanPQDriver *DriverOf(const QSqlDatabase &db) { return qobject_cast<TCorvanPQDriver *>(db.driver()); }

} // namespace

QString CorvanLibraryFolder()
{
    // A "dir" of blanks alone counts as missing and leads to the installation folder.
    const QString dir = GetBooksNode(mtCorvan).attribute(QStringLiteral("dir")).trimmed();
    return dir.isEmpty() ? CorvanInstallFolder() : dir;
}

QDomElement AddCorvanCompany(const TCorvanCompany &company, const QString &user, const QString &password)
{
    QDomElement node = GetBooksNode(mtCorvan);
    // The element is made by the document that owns the list, since a QDom node belongs to the
    // document that created it.
    QDomElement c = node.ownerDocument().createElement(QStringLiteral("company"));
    // "name" is made unique within the list and may differ from the package's name, which
    // "realname" keeps unchanged.
    c.setAttribute(QStringLiteral("name"), MakeUniqueCompanyName(node, company.Name.trimmed()));
    c.setAttribute(QStringLiteral("server"), TCorvanLedger::RepositoryServer(company.RepositoryId));
    c.setAttribute(QStringLiteral("database"), company.DatabaseName);
    c.setAttribute(QStringLiteral("realname"), company.Name);
    c.setAttribute(QStringLiteral("dbrep"), company.RepositoryId);
    c.setAttribute(QStringLiteral("user"), user);
    WriteSecretAttribute(c, QStringLiteral("pwd"), password);
    node.appendChild(c);
    // A QDomElement is a shared handle, so a change made through the returned element changes the
    // entry in the list as well.
    return c;
}

TdmCorvan::~TdmCorvan()
{
    // Pairs with the Load in InitConnector. A connector that did not get that far must not release
    // a library it did not load.
    if (FLibraryLoaded)
        TCorvanLedger::Release();
}

void TdmCorvan::InitConnector()
{
    TdmOSf::InitConnector();
    // The library's own default folder goes first; the configured or registry folder is asked for
    // when that one is empty.
    const QString folder = TCorvanLedger::DefaultFolder();
    TCorvanLedger::Load(folder.isEmpty() ? CorvanLibraryFolder() : folder);
    // Set after Load, so that an exception from it leaves the destructor nothing to release.
    FLibraryLoaded = true;
}

void TdmCorvan::SetConnection(const QSqlDatabase &connection)
{
    QSqlDatabase con = connection;
    // A valid PgCon of the main database wins over the connection passed in, even when that one is
    // valid too. If neither is valid the method returns with nothing changed.
    if (dmMaindb() && dmMaindb()->PgCon.isValid())
        con = dmMaindb()->PgCon;
    if (!con.isValid())
        return;
    TdmOSf::SetConnection(con);
    // These names are set after the base call because TfdmdbBase::SetConnection writes "DnlBanks"
    // and "Balances" into the same fields.
    DnlTable = QStringLiteral("ObkDnlBanks");
    BalanceTable = QStringLiteral("ObkBalances");
    // A connection without a database name is not opened here. If it is closed, the method ends at
    // the isOpen test below and the account lengths and date format keep their earlier values.
    if (!Connection.databaseName().isEmpty() && !Connection.isOpen() && !Connection.open())
        RaiseDatabaseError(Connection.lastError().text().trimmed(), QString(),
                           QStringLiteral("Could not open the books %1: ").arg(Connection.databaseName()));
    // Each company has its own branch; a cached code of the books before must not carry over.
    FBranchRead = false;
    FBranchCode.clear();
    // Called for its effect: it fills FBranchCode, which is read directly below.
    GetBranchCode();
    if (!Connection.isOpen())
        return;
    const int32_t handle = NativeHandle();
    const QString branch = FBranchCode.left(CLR_BRANCH_MAX);
    // Reads one length setting of the branch and accepts 1 to 255. "5" gives 5, while "", "0" and
    // "300" give the fallback; without the upper limit 260 would wrap to 4 in the uint8_t.
    // CompleteAccountCodeFrom adds both lengths, so the fallbacks 4 and 3 make a full code 7
    // characters long.
    auto length = [&](const char *name, int fallback) {
        const int n = CodeNumber(TCorvanLedger::SystemVar(handle, QString::fromLatin1(name), branch), fallback);
        return uint8_t(n > 0 && n < 256 ? n : fallback);
    };
    MainAccLen = length("WMainAccSize", 4);
    SubAccLen = length("WSubAccSize", 3);
    FDateFormat = TCorvanLedger::DateFormat().trimmed();
    // The field was just overwritten, so a blank answer needs the default put back.
    if (FDateFormat.isEmpty())
        FDateFormat = QStringLiteral("DD/MM/YYYY");
}

int32_t TdmCorvan::NativeHandle()
{
    // A foreign driver, a closed connection and a failing StatementHandle all come out as 0
    // instead of an exception, so SetConnection and GetUserBatch hand 0 on to the library in those
    // cases.
    TCorvanPQDriver *driver = DriverOf(Connection);
    if (!driver || !Connection.isOpen())
        return 0;
    try {
        return driver->StatementHandle();
    } catch (const TDatabaseError &) {
        return 0;
    }
}

int32_t TdmCorvan::GetUserBatch(int32_t user, int32_t entryType)
{
    // The branch is cut to CLR_BRANCH_MAX just as in SetConnection, so that both calls name the
    // same branch to the library.
    return TCorvanLedger::UserBatch(NativeHandle(), user, entryType, GetBranchCode().left(CLR_BRANCH_MAX));
}

bool TdmCorvan::GetTableNames(QStringList &list)
{
    // The upper case is needed: TableExists compares case-sensitively with an upper-cased name,
    // while PostgreSQL lists unquoted names in lower case. Names are appended, so whatever the
    // list held before stays in it.
    for (const QString &name : Connection.tables())
        list.append(name.toUpper());
    return true;
}

void TdmCorvan::PrepareTransactionQuery()
{
    // The grid's own query is built by RefreshTransactions; this is its plain start.
    TransactionSql = {QStringLiteral("SELECT * FROM  obkDnlBanks"), {}};
}

TCents TdmCorvan::GetAccountBalance(const QString &account, const QDate &)
{
    // The date argument has no effect; the result is what CurrentBalance reports, whatever day is
    // asked for.
    return QueryAmount(QStringLiteral("SELECT CurrentBalance(?,'',0,0)"), {account});
}

bool TdmCorvan::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    // Remembered before any test, so LastAccountCode holds the last code tried and not the last
    // one found.
    LastAccountCode = code;
    if (tableName != QLatin1String("ACCOUNT"))
        return false;
    if (kind == 3) {
        description = QueryString(QStringLiteral("SELECT SDescription FROM customers  WHERE SAccountCode=?"), {code});
    } else if (kind == 4) {
        description = QueryString(QStringLiteral("SELECT SDescription FROM suppliers  WHERE SAccountCode=?"), {code});
    } else if (kind == akVatPayRefund) {
        const QString padded = code.size() == 1 ? QLatin1Char('0') + code : code;
        description =
            QueryString(QStringLiteral("SELECT SDescription FROM taxmast  WHERE WType=?"), {CodeNumber(padded, -1)});
    } else {
        description = QueryString(QStringLiteral("SELECT SDescription FROM AccountMast  WHERE SAccountCode=?"), {code});
    }
    // QueryValue closes its query, and so commits, after it has read a row. This call also ends a
    // helper transaction left open by a lookup that found none.
    CommitWork();
    // A missing account, a failed lookup and an account with a blank description all give an empty
    // text, so each of them counts as not valid.
    return !description.isEmpty();
}

bool TdmCorvan::IsBankAccount(const QString &code)
{
    // The category 210 also selects the rows of OpenBankLedgerAccounts and is left out by
    // OpenGLAccounts; the three conditions have to stay in step.
    return !QueryString(QStringLiteral("SELECT SaccountCOde FROM AccountMast WHERE WFinCat=210 AND SAccountCode=?"),
                        {code})
                .isEmpty();
}

// The statements are handed over in a fixed order: the count of matches, the single match, and the
// nearest sub-account. The last one binds two values, the pattern and then the code to leave out,
// and its ORDER BY makes the first row the lowest code.
void TdmCorvan::CompleteAccountCode(const QString &partial, QString &description, QString &code)
{
    // The same completion as every package, over Corvan's own chart.
    CompleteAccountCodeFrom({QStringLiteral("SELECT COUNT(*) FROM AccountMast WHERE SaccountCOde like ?"),
                             QStringLiteral("SELECT SaccountCOde Code,SDescription Description FROM AccountMast WHERE "
                                            "SaccountCOde like ?"),
                             QStringLiteral("select SaccountCOde Code,SDescription Description from AccountMast where "
                                            "SaccountCOde like ? and SaccountCOde<>? ORDER BY 1")},
                            partial, description, code);
}

TCents TdmCorvan::GetTaxAmount(const QString &taxCode, TCents amount)
{
    // The rate is a percent: 15 on 115.00 gives 15.00, amount * rate / (100 + rate).
    const QVariant value =
        QueryValue(QStringLiteral("Select WRate from  taxmast  WHERE wType=?"), {CodeNumber(taxCode, -1)});
    // AmountToCents turns the percent into hundredths, so 15 becomes 1500 and the 100 of the
    // formula becomes 10000: 11500 * 1500 / 11500 gives 1500 cents. A negative rate counts by its
    // size.
    const TCents basisPoints = std::abs(AmountToCents(value));
    if (basisPoints == 0)
        return 0;
    // The product is formed in 128 bits, so that a large amount times the rate cannot overflow
    // before the division.
    return RoundDivHalfAway(__int128(amount) * basisPoints, __int128(10000) + basisPoints);
}

TQueryPtr TdmCorvan::OpenOpenItems(const QString &, const QString &accountCode, const QString &)
{
    // The query is returned unopened. ORDER BY counts the output columns, here FOutStanding and
    // then SDocNo, so a column inserted before them would change the sorting.
    return CreateQuery(
        QStringLiteral("SELECT SDocNumber SDocNo,DDate,Due FOutStanding ,Total FAmount,Sreference,1 trType "
                       "FROM UnpaidDocs(?,'0000',false,1,?) ORDER BY 3,1"),
        {accountCode, Today()});
}

// ISO dates are read the same way whatever the database's DateStyle is.
QString TdmCorvan::DateToSql(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Binds the QDate itself, where the base class binds the text of DateToSql.
TSqlText TdmCorvan::QuotedDateSql(const QDate &date) { return {QStringLiteral("?"), {date}}; }

TQueryPtr TdmCorvan::OpenBankLedgerAccounts()
{
    return SortedQuery(QStringLiteral("Select SAccountCode ,SDescription from accountmast Where wfincat=210"),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmCorvan::OpenGLAccounts(const QString &)
{
    return SortedQuery(QStringLiteral("Select SAccountCode ,SDescription from accountmast Where wfincat<>210"),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmCorvan::OpenSuppliers()
{
    return SortedQuery(QStringLiteral("Select SAccountCode ,SDescription from suppliers"),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmCorvan::OpenCustomers()
{
    return SortedQuery(QStringLiteral("Select SAccountCode ,SDescription from customers"),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmCorvan::OpenTaxCodes()
{
    // The padding gives "05" for type 5, the same form FormatTaxCode makes. Lookups turn it back
    // into 5 with CodeNumber before they compare it with wType.
    return SortedQuery(
        QStringLiteral("Select LPAD(wType::text, 2, '0') SCode,SDescription,WRate,DStartDate,DendDate From taxmast"),
        QStringLiteral("SCode"));
}

TQueryPtr TdmCorvan::OpenAbbreviations()
{
    return CreateQuery(QStringLiteral("Select SCode,SText From obkAbreviation"));
}

QString TdmCorvan::GetAccountDescription(const QString &gcs, const QString &code)
{
    if (code.trimmed().isEmpty())
        return QString();
    // "c" and " C " both mean customers and "S" means suppliers; any other letter, or none, is
    // looked up in the general accounts.
    const QString g = gcs.trimmed().toUpper();
    QString sql;
    if (g == QLatin1String("C"))
        sql = QStringLiteral("SELECT SDescription FROM Customers  WHERE SAccountCode=?");
    else if (g == QLatin1String("S"))
        sql = QStringLiteral("SELECT SDescription FROM suppliers  WHERE SAccountCode=?");
    else
        sql = QStringLiteral("SELECT SDescription FROM accountmast  WHERE SAccountCode=?");
    return QueryString(sql, {code});
}

void TdmCorvan::SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate,
                            TCents open, TCents close, TCents balance)
{
    // AND binds tighter than OR, so a balance counts as saved when account and both dates match,
    // or when the batch alone matches. A second call for batch 12 therefore adds no row, even with
    // other dates.
    if (QueryInteger(QStringLiteral("SELECT CASE WHEN EXISTS(SELECT WRecordID FROM ") + BalanceTable
                         + QStringLiteral(
                             " WHERE SBankAccount=? AND DStartDate=? AND DEndDate=? OR WBatch =?) THEN 1 ELSE 0 END"),
                     {bankAccount, startDate, endDate, batch})
        == 1)
        return;
    ExecSQL(
        QStringLiteral("INSERT INTO  ") + BalanceTable
            + QStringLiteral(" (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,FClose,FBalance) VALUES (?,?,?,?,?,?,?)"),
        {bankAccount, batch, startDate, endDate, CentsToSqlText(open), CentsToSqlText(close), CentsToSqlText(balance)});
}

void TdmCorvan::LoadUsers(QList<TNamedId> &list)
{
    list.clear();
    TQueryPtr q = OpenQuery(QStringLiteral("select WUser,SName from corvanusers WHERE Bactive<>0"));
    while (q->Next()) {
        bool ok = false;
        const int id = q->Value(0).toInt(&ok);
        // A user whose number cannot be read is left out.
        if (!ok)
            continue;
        // Numbers of 0 and below are all listed as the default user with id 0.
        if (id > 0)
            list.append({q->Value(1).toString(), id});
        else
            list.append({QStringLiteral("DEFAULT User"), 0});
    }
    CloseQuery(q.get());
}

QString TdmCorvan::GetBranchCode()
{
    if (!Connection.isOpen())
        return QString();
    // A flag marks the code as read, not its text, so an empty branch code is remembered too and
    // not asked for again until SetConnection clears the flag.
    if (!FBranchRead) {
        // With more than one current branch the descending order makes the highest code win.
        FBranchCode =
            QueryString(QStringLiteral("SELECT SCoBranchCOde from branchvars WHERE bCurrent=1 Order by 1 desc"))
                .trimmed();
        FBranchRead = true;
    }
    return FBranchCode;
}

bool TdmCorvan::GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate)
{
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT DStartDate,DEndDate FROM taxmast WHERE wType=?"),
                                {CodeNumber(taxCode, 0)});
        // Once a row is found the caller gets its dates, even if the given date lies outside them
        // and the result is false. Both end days belong to the period. Without a row the caller's
        // dates stay untouched.
        const bool found = q->First();
        if (found) {
            startDate = q->Value(0).toDate();
            endDate = q->Value(1).toDate();
        }
        CloseQuery(q.get());
        return found && startDate <= date && date <= endDate;
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return false;
    }
}

bool TdmCorvan::UpgradeTo(int version)
{
    QString sql;
    if (version == 130)
        sql = QStringLiteral("ALTER TABLE ObkOpenItem add WTransType integer Default 0 ");
    else if (version == 160)
        sql = QStringLiteral("ALTER TABLE obkdnlbanks add SPayee Varchar(50)");
    else
        return false;
    // The version is recorded after the ALTER has succeeded, so a failed step leaves the old
    // version in place and the column is not taken as present.
    if (!TryExecuteDirect(sql))
        return false;
    SetVersion(version);
    return true;
}

void TdmCorvan::UpgradeDatabase()
{
    if (!Connection.isOpen() && !Connection.open())
        RaiseDatabaseError(Connection.lastError().text());
    // Starting from 0 sends books without the OBKPARAMS table into the creation below.
    DbVersion = 0;
    if (TableExists(QStringLiteral("OBKPARAMS")))
        SaveDbVersion(false);
    if (DbVersion <= 0) {
        for (const QString &sql : CreateStatements()) {
            try {
                // Run directly and not through ExecSQL, which would swallow the error; opening has
                // to stop when a table cannot be made.
                TDbQuery query(Connection, sql);
                query.Exec();
            } catch (const TDatabaseError &e) {
                throw TDatabaseError(
                    QStringLiteral("The Corvan books could not get the program's tables: ") + e.Message(), sql);
            }
        }
        // New books start at 10 and then pass through the same upgrade steps as older ones.
        SetVersion(10);
    }
    if (DbVersion <= 120)
        UpgradeTo(130);
    // Needs exactly 130, so if the step before failed this one is skipped and the steps stay in
    // order.
    if (DbVersion == 130)
        UpgradeTo(160);
}

void TdmCorvan::OpenDatabase() { UpgradeDatabase(); }

bool TdmCorvan::HandleDatabaseError(QObject *, const TDatabaseError &)
{
    // The failed statement was undone alone (it ran under a savepoint); ending the helper's
    // transaction keeps what ran before it. Inside a unit of work the unit decides.
    if (!Connection.isOpen())
        return false;
    // True tells the caller the error was dealt with; inside a unit of work nothing is committed
    // here.
    if (NoAutoCommit || !FTransActive)
        return true;
    // Cleared before the commit, so a commit that fails does not leave the connector believing its
    // transaction is still open.
    FTransActive = false;
    return Connection.commit();
}

} // namespace tillora
