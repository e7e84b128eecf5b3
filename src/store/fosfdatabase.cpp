/*
 * Serves a set of books kept in a Firebird database, turning the connector operations into SQL
 * over the accounting package's own tables (Account, Tax, Totals) and over this program's tables
 * for bank lines, statement balances, rules and splits. OpenDatabase comes first: it runs
 * UpgradeDatabase, which creates missing tables and takes older ones step by step to a newer
 * layout, with DbVersion as the shared record of how far the books have come. Schema changes go
 * through TryExecuteDirect, which answers a failure with false, while ordinary writes use ExecSQL
 * and lookups use the base query helpers. Account codes and SQL values are bound as parameters;
 * table and column names cannot be, so those are fixed texts or pass an identifier check.
 * DnlTable, BalanceTable, the sort fields and the view settings are base state that decides what
 * the list and transaction queries contain.
 */
#include "store/fosfdatabase.h"

#include "core/broker.h"
#include "core/filesync.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <climits>
#include <cmath>

namespace tillora {

namespace {

// A tax rate as the books give it (15, 15.0, "-14.5") in hundredths of a percent; 0 when
// unreadable.
int64_t RateToBasisPoints(const QVariant &rate) { return AmountToCents(rate); }

// The name is compared in lower case on the database side, so the caller has to bind it lowered as
// well. A match yields the text "1" and no match an empty text, which is what WriteSetting tests.
const QString kSettingExists =
    QStringLiteral("SELECT 1 FROM ObkParams WHERE  WTypeid=? AND lower(SSEARCH)=? AND WValue=19");

} // namespace

// Account type 3 marks the bank accounts in the Account table. IsBankAccount reads it back through
// GetBankTypeId, but several queries here spell the 3 out, so the two must change together.
void TdmOSf::InitConnector() { SetBankTypeId(3); }

// Runs one statement as its own small transaction and reports the outcome as a bool; a database
// error does not leave this method. A closed connection also gives false. Callers that depend on
// the statement having worked must test the result, as RebuildTables does before it drops a table.
bool TdmOSf::TryExecuteDirect(const QString &sql, const QVariantList &params)
{
    if (!Connection.isOpen())
        return false;
    StartTransaction();
    bool ok = true;
    try {
        TDbQuery query(Connection, sql, params);
        query.Exec();
    } catch (const TDatabaseError &) {
        ok = false;
    }
    // The commit after each statement matters for schema changes: Firebird lets later statements
    // use a new table or column once the change is committed. With NoAutoCommit set, a failure
    // leaves the transaction open, because it belongs to whoever set the flag.
    if (ok) {
        CommitWork();
    } else if (FTransActive && !NoAutoCommit) {
        // The rollback goes straight to the connection, so the flag has to be cleared by hand. If
        // it stayed true, the next StartTransaction would take the dead transaction for an active
        // one and start none.
        Connection.rollback();
        FTransActive = false;
    }
    return ok;
}

// The result is dropped on purpose of the signature: a caller of this form cannot see a failure
// and has to check the effect itself, as UpgradeDatabase does with TableExists after creating the
// tables.
void TdmOSf::ExecuteDirect(const QString &sql, const QVariantList &params) { TryExecuteDirect(sql, params); }

// Statements are separated by '^' because trigger and procedure bodies contain semicolons of their
// own. The text "A ^ B ^" runs A, then B, and skips the empty part after the last mark. The result
// is true if no statement failed.
bool TdmOSf::RunScript(const QString &script)
{
    bool ok = true;
    for (const QString &part : script.split(QLatin1Char('^'))) {
        const QString statement = part.trimmed();
        // The call stands left of && so that it runs even after an earlier failure; with the
        // operands swapped, the first failure would skip the rest of the script.
        if (!statement.isEmpty())
            ok = TryExecuteDirect(statement) && ok;
    }
    if (QCoreApplication::instance())
        GuiBroker().ProcessMessages();
    return ok;
}

// Steps the generator by 1 and returns the new value; rdb$database has exactly one row, so it
// steps once. Generators stand outside transactions in Firebird: a number taken in work that is
// rolled back stays used, so gaps are normal.
int TdmOSf::NextGeneratorValue(const QString &name)
{
    CheckSqlIdentifier(name);
    return QueryInteger(QStringLiteral("select gen_id(%1,1) from rdb$database").arg(name));
}

QString TdmOSf::GetDatabaseName() { return Connection.databaseName(); }

// Sets the plain, unfiltered query that holds until RefreshTransactions replaces it with the
// filtered and sorted one. Books outside the OSF family skip the format lookup and keep the code
// lengths already set.
void TdmOSf::PrepareTransactionQuery()
{
    TransactionSql = {QStringLiteral("SELECT * FROM DnlBanks"), {}};
    if (IsOsfFamily(ModuleType))
        LoadAccountCodeFormat();
}

// Reads the declared lengths of the two code columns from Firebird's system tables. With lengths 4
// and 3, FormatAccountCode then shows 1000001 as 1000-001 instead of 100-0001.
void TdmOSf::LoadAccountCodeFormat()
{
    // The defaults go in first, so a failed query or a missing column leaves 3/3 and not the
    // lengths of books read earlier.
    MainAccLen = 3;
    SubAccLen = 3;
    // The declared sizes of the package's code parts give the code format.
    try {
        // The system tables hold names padded with blanks and in upper case, hence the trim and
        // the upper-case literals. The character length is read, not the byte length, which would
        // be larger in a multi-byte character set.
        TQueryPtr q = OpenQuery(QStringLiteral(
            "select trim(rf.RDB$FIELD_NAME), f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf "
            "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME='ACCOUNT' "
            "and rf.RDB$FIELD_NAME in ('SMAINACCOUNTCODE','SSUBACCOUNTCODE')"));
        int main = 0, sub = 0;
        while (q->Next()) {
            const QString name = q->Value(0).toString().trimmed().toUpper();
            const int len = q->Value(1).toInt();
            if (name == QLatin1String("SMAINACCOUNTCODE"))
                main = len;
            else if (name == QLatin1String("SSUBACCOUNTCODE"))
                sub = len;
        }
        // Both lengths are taken or neither, so the format never mixes a read length with a
        // default. The limit of 256 protects the one-byte fields: 256 would be stored as 0.
        if (main > 0 && sub > 0 && main < 256 && sub < 256) {
            MainAccLen = uint8_t(main);
            SubAccLen = uint8_t(sub);
        }
    } catch (const TDatabaseError &) {
        // books without the package's account table keep 3/3
    }
}

// Appends to the list without clearing it. Names come back trimmed and in upper case, so callers
// compare with upper-case literals. Database errors reach the caller, and the returned value is
// true whenever the method returns.
bool TdmOSf::GetTableNames(QStringList &list)
{
    // Views live in the same system table and are told apart by their view_blr, which is null for
    // a real table.
    TQueryPtr q = OpenQuery(QStringLiteral("select rdb$relation_name  from rdb$relations where rdb$view_blr is null "
                                           "and (rdb$system_flag is null or rdb$system_flag = 0);"));
    while (q->Next())
        list.append(q->Value(0).toString().trimmed().toUpper());
    return true;
}

// The order is added to the end of the text, so the sql passed in must have no ORDER BY of its own
// and no closing semicolon.
TQueryPtr TdmOSf::SortedQuery(const QString &sql, const QString &defaultField, const QVariantList &params)
{
    TQueryPtr q = CreateQuery(sql, params);
    ApplySortOrder(*q, defaultField);
    return q;
}

void TdmOSf::ApplySortOrder(TDbQuery &query, const QString &defaultField)
{
    // SortColumn counts from 0 while SQL column positions count from 1: SortColumn 1 on the
    // supplier list gives ORDER BY 2, the description. Other values, such as the initial -1, fall
    // back to the default field if the statement mentions it, and otherwise to the first column.
    if (SortColumn == 1 || SortColumn == 2)
        query.AppendSql(QStringLiteral(" ORDER BY %1").arg(SortColumn + 1));
    else if (query.Sql().toUpper().contains(defaultField.toUpper()))
        query.AppendSql(QStringLiteral(" ORDER BY ") + defaultField);
    else
        query.AppendSql(QStringLiteral(" ORDER BY 1"));
    // DESC applies to the one ORDER BY term appended above, so it has to come directly after it.
    if (!SortAscending)
        query.AppendSql(QStringLiteral(" DESC "));
}

// The argument is not used: the account left out is the ledger account of the current bank in
// GlobalVars, read at the moment the list is built. A change of current bank therefore needs a new
// call.
TQueryPtr TdmOSf::OpenGLAccounts(const QString &)
{
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription,WAccountID from Account where "
                                      "BSubAccounts=0 and waccounttypeid in(0,3,4) AND SAccountCode<>? AND "
                                      "WAccountID<>0"),
                       QStringLiteral("SAccountCode"), {GlobalVars.CurrentBank.Account.Code});
}

// The condition 2=3 is never true, so the query yields no rows but still has the code and
// description columns that the other lists have.
TQueryPtr TdmOSf::OpenCostCodes()
{
    return CreateQuery(QStringLiteral("Select SAccountCode,SDescription from Account Where 2=3"));
}

// The account id is selected for the OSF family alone, so code that reads a third column must
// check the module type first.
TQueryPtr TdmOSf::OpenSuppliers()
{
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription")
                           + (IsOsfFamily(ModuleType) ? QStringLiteral(", WAccountID") : QString())
                           + QStringLiteral("  FROM Account  WHERE WAccountTypeID=2"),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmOSf::OpenCustomers()
{
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription   FROM Account  WHERE WAccountTypeID=1"),
                       QStringLiteral("SAccountCode"));
}

// Goes through CreateQuery directly, so the grid's SortColumn and SortAscending have no effect on
// this list.
TQueryPtr TdmOSf::OpenBankLedgerAccounts()
{
    return CreateQuery(QStringLiteral("Select SAccountCode,SDescription,WAccountID from Account where BSubAccounts=0 "
                                      "and waccounttypeid=3"));
}

// The left join keeps tax accounts that have no row in Tax; their rate and dates are null. An
// account with several Tax rows appears once for each of them.
TQueryPtr TdmOSf::OpenTaxCodes()
{
    return SortedQuery(
        QStringLiteral(
            "SELECT Case WHEN a.SAccountCode is null THEN  '' else  a.SAccountCode end AS SAccountCode,a.SDescription,"
            "t.FRate,cast(DStartDate as Date) DStartDate,cast(DEndDate as Date)DEndDate,a.WAccountID FROM Account a "
            "left Join tax t on t.WaccountID=a.WACCOUNTID WHERE a.waccounttypeid=4"),
        QStringLiteral("SAccountCode"));
}

TQueryPtr TdmOSf::OpenAbbreviations()
{
    // The table name comes from the fixed pair of GetAbbreviationTable. The OSF family's table
    // names its fields CKey and SAbreviation; the list gives them the names of the others.
    if (IsOsfFamily(ModuleType))
        return CreateQuery(QStringLiteral("Select CKey AS SCode,SAbreviation AS SText From ") + GetAbbreviationTable());
    return CreateQuery(QStringLiteral("Select SCode,SText From ") + GetAbbreviationTable());
}

// Finds the references on one account that do not net to zero and lists their lines with the
// amount still open. If INV1 has lines of 100.00 and -40.00, both come back with FOutStanding
// 60.00; with -100.00 instead, the sum is 0 and neither is listed. The account code alone selects
// the items; the other two arguments have no effect.
TQueryPtr TdmOSf::OpenOpenItems(const QString &, const QString &accountCode, const QString &)
{
    const int id = QueryInteger(QStringLiteral("SELECT WAccountID FROM Account  Where lower(SAccountCode)=?"),
                                {accountCode.toLower()});
    const QString amount = QStringLiteral("FAmount");
    QString sql;
    // This module type takes its items from transact, the others from OITransact. The WDocId
    // condition applies to the lines listed but not to the inner sum, so lines with WDocId 0 still
    // count towards the outstanding amount.
    if (ModuleType == mttc) {
        sql = QStringLiteral(" SELECT distinct a.SREFERENCE SDocNo ,a.DDATE DDate,a.") + amount
            + QStringLiteral(", Coalesce(OiOutStanding,") + amount
            + QStringLiteral(") FOutStanding, 1 trType  from transact a,( Select Sreference,Sum(") + amount
            + QStringLiteral(") OiOutStanding,WAccountID  FROM  transact  ObkOpenItem Group By SReference,WAccountID"
                             " Having Sum(")
            + amount
            + QStringLiteral(")<>0)B Where  a.SReference=b.SReference and a.WAccountID=b.WAccountID and WDocId<>0"
                             " AND a.WACCOUNTID=?");
    } else {
        const QString link = QStringLiteral("OITransact");
        sql = QStringLiteral(" SELECT distinct a.SREFERENCE SDocNo ,a.DDATE DDate,a.") + amount
            + QStringLiteral(", Coalesce(OiOutStanding,") + amount + QStringLiteral(") FOutStanding, 1 trType  from ")
            + link + QStringLiteral(" a,( Select Sreference,Sum(") + amount
            + QStringLiteral(") OiOutStanding,WAccountID  FROM ") + link
            + QStringLiteral(" Group By SReference,WAccountID Having Sum(") + amount
            + QStringLiteral(
                  ")<>0)B Where  a.SReference=b.SReference and a.WAccountID=b.WAccountID AND a.WACCOUNTID=?");
    }
    // The account id is the single parameter in both forms of the statement, so a new placeholder
    // in one branch needs a matching value here.
    TQueryPtr q = CreateQuery(sql, {id});
    CloseQuery(q.get());
    return q;
}

// C selects account type 1, S type 2 and anything else type 0. A bank account has type 3, so
// asking for it as a ledger account gives an empty text; GetAccountID has a second try for that
// case and this method has none.
QString TdmOSf::GetAccountDescription(const QString &gcs, const QString &code)
{
    if (code.trimmed().isEmpty())
        return QString();
    const QString g = gcs.trimmed().toUpper();
    const int type = g == QLatin1String("C") ? 1 : g == QLatin1String("S") ? 2 : 0;
    return QueryString(QStringLiteral("SELECT SDescription FROM Account WHERE SAccountCode=? AND WAccountTypeID=?"),
                       {code, type})
        .trimmed();
}

bool TdmOSf::IsBankAccount(const QString &code)
{
    return QueryInteger(QStringLiteral("SELECT WAccountTypeID FROM Account WHERE SaccountCode=?"), {code})
        == GetBankTypeId();
}

// The code is matched without regard to case, and 0 means not found. The second query runs for
// type 0 alone: a code stored as type 3 fails the first lookup and is found by the second, while a
// customer or supplier code gets one try.
int TdmOSf::GetAccountID(const QString &code, int typeId)
{
    const QString sql =
        QStringLiteral("SELECT WAccountID FROM Account WHERE  lower(SAccountCode)=? AND WAccountTypeID=?");
    int id = QueryInteger(sql, {code.toLower(), typeId});
    // A bank account may stand in as a ledger account.
    if (typeId == 0 && id == 0 && !code.isEmpty())
        id = QueryInteger(sql, {code.toLower(), 3});
    return id;
}

// Checks that a code exists among the account types allowed for the kind and fetches its
// description. LastAccountCode is set before any test, so it holds the last code asked about,
// valid or not. The table name must be exactly ACCOUNT in upper case.
bool TdmOSf::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    LastAccountCode = code;
    if (tableName != QLatin1String("ACCOUNT"))
        return false;
    // Tax accounts are checked by count, so the description argument keeps whatever the caller had
    // in it.
    if (kind == akVatPayRefund)
        return QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ACCOUNT  WHERE WAccountTypeID=4 and SACCOUNTCODE=?"),
                            {code})
            > 0;
    // Kinds 0 to 2 accept ledger and bank accounts, 3 customers, 4 suppliers, 5 bank accounts and
    // 6 to 9 ledger accounts without the banks.
    QString types;
    if (kind >= 0 && kind <= 2)
        types = QStringLiteral("0,3");
    else if (kind == 3)
        types = QStringLiteral("1");
    else if (kind == 4)
        types = QStringLiteral("2");
    else if (kind == 5)
        types = QStringLiteral("3");
    else if (kind >= 6 && kind <= 9)
        types = QStringLiteral("0");
    if (types.isEmpty())
        return false; // no account type belongs to this kind
    // The type list is joined into the text because one placeholder cannot stand for a list; it
    // comes from the literals above, not from input.
    description = QueryString(QStringLiteral("SELECT SDescription FROM ACCOUNT  WHERE lower(SACCOUNTCODE)=? AND "
                                             "(BSubAccounts=0) AND WAccountTypeID in (")
                                  + types + QLatin1Char(')'),
                              {code.toLower()});
    // Validity is judged by the description found, so an account stored with an empty description
    // is reported as not valid.
    return !description.isEmpty();
}

// Tells whether the date lies in the validity period of the tax code, both end days included. The
// two dates are filled in even when the answer is false, but stay unchanged when the code has no
// Tax row or the query fails.
bool TdmOSf::GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate)
{
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT DStartDate,DEndDate FROM Tax t,Account a WHERE "
                                               "a.waccountid=t.waccountid and SAccountCode=?"),
                                {taxCode});
        if (!q->First())
            return false;
        startDate = q->Value(0).toDate();
        endDate = q->Value(1).toDate();
        return startDate <= date && date <= endDate;
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return false;
    }
}

// Works out the tax contained in an amount that already includes it. At 15% the rate is 1500, so
// 115.00 gives 11500 * 1500 / 11500 = 1500 cents, which is 15.00. A negative amount gives negative
// tax, while the sign of the stored rate is ignored.
TCents TdmOSf::GetTaxAmount(const QString &taxCode, TCents amount)
{
    const int64_t rate = std::abs(RateToBasisPoints(
        QueryValue(QStringLiteral("SELECT FRate FROM Tax T,Account  A WHERE lower(SAccountCode)=? AND "
                                  "(T.WAccountID=A.WAccountID)"),
                   {taxCode.toLower()})));
    if (rate == 0)
        return 0;
    // amount - amount / (1 + rate/100), exactly: amount * rate / (100% + rate).
    return RoundDivHalfAway(__int128(amount) * rate, __int128(10000) + rate);
}

// The date has no effect here: the sum covers period 0 and periods from 14 upward, and leaves out
// 1 to 13. An empty or unknown account gives 0.
TCents TdmOSf::GetAccountBalance(const QString &account, const QDate &)
{
    if (account.isEmpty())
        return 0;
    // The whole row is selected but a single integer is read, so this relies on the account id
    // being the first column of Account.
    const int id = QueryInteger(QStringLiteral("SELECT * FROM Account WHERE SAccountCode=?"), {account});
    if (id <= 0)
        return 0;
    return QueryAmount(QStringLiteral("SELECT SUM(FAmount) FROM Totals WHERE WAccountID=? AND BActual=1 AND "
                                      "((WperiodID=0) or (WperiodID>=14))"),
                       {id});
}

// Adds up the bank lines of an account between two dates, both included. The sign is stored apart
// from the amount, so a line of 30.00 with WAMTSGN -1 counts as -30.00. A sign of 1 or -1
// restricts the sum to that side; other values, such as the 0 GetOpeningBalance passes, take both.
TCents TdmOSf::GetAccountMovement(const QString &account, int sign, const QDate &fromDate, const QDate &toDate)
{
    TSqlText sql{QStringLiteral("SELECT sum(FAmount*WAMTSGN) FROM  ") + DnlTable
                     + QStringLiteral(" WHERE  SAccountCode=?"),
                 {account}};
    // Parameters are bound by position, so the date conditions must be joined in the order their
    // values are added, after the account.
    sql.Join(QStringLiteral(" AND "),
             BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), QuotedDateSql(fromDate)));
    sql.Join(QStringLiteral(" AND "),
             BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), QuotedDateSql(toDate)));
    if (sign == -1)
        sql.Text += QStringLiteral(" AND WAMTSGN<0");
    else if (sign == 1)
        sql.Text += QStringLiteral(" AND WAMTSGN>0");
    return QueryAmount(sql.Text, sql.Params);
}

QDate TdmOSf::QueryDate(const QString &sql, int defaultValue, const QVariantList &params)
{
    return TfdmdbBase::QueryDate(sql, defaultValue, params);
}

// Always the ISO form, whatever the display format, because Firebird reads it the same way under
// any locale. An invalid date gives an empty text.
QString TdmOSf::DateToSql(const QDate &date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString TdmOSf::DateToDisplay(const QDate &date) { return date.toString(ProcessFormat().ShortDateFormat()); }

QString TdmOSf::FormatAccountCode(const QString &code, int)
{
    if (code.trimmed().isEmpty())
        return code;
    return code.left(MainAccLen) + QLatin1Char('-') + code.mid(MainAccLen);
}

// Rows whose id does not read as a number are skipped. An id of 0 or below is listed under one
// fixed name with id 0, whatever name the table has for it.
void TdmOSf::LoadUsers(QList<TNamedId> &list)
{
    list.clear();
    TQueryPtr q = OpenQuery(QStringLiteral("select WuserID,SUserName from users"));
    while (q->Next()) {
        bool ok = false;
        const int id = q->Value(0).toInt(&ok);
        if (!ok)
            continue;
        if (id > 0)
            list.append({q->Value(1).toString(), id});
        else
            list.append({QStringLiteral("DEFAULT User"), 0});
    }
}

// Removes an account's bank lines together with its statement balances, either all of them or
// those of its highest batch. With batches 3, 4 and 5 stored, lastBatchOnly removes 5.
void TdmOSf::DeleteBankTransactions(const QString &bankAccount, bool lastBatchOnly)
{
    QString lines = QStringLiteral("delete from ") + DnlTable + QStringLiteral(" where saccountcode=?");
    QString balances = QStringLiteral("DELETE FROM  ") + BalanceTable + QStringLiteral(" Where SBankAccount=?");
    // Both deletes share this list, so each must have its placeholders in the same order: account
    // first, then batch.
    QVariantList params{bankAccount};
    if (lastBatchOnly) {
        // Only a batch number actually read may narrow the delete; a failed read deletes nothing.
        QString text;
        try {
            TQueryPtr q = OpenQuery(QStringLiteral("SELECT MAX(WBatchID) FROM ") + DnlTable
                                        + QStringLiteral(" WHERE saccountcode=?"),
                                    {bankAccount});
            // MAX over no lines still returns one row, holding null. Without the null test it
            // would turn into 0 and the delete would hit the rows of batch 0.
            if (!q->First() || q->Value(0).isNull())
                return;
            text = q->Value(0).toString();
        } catch (const TDatabaseError &e) {
            SwallowError(e);
            return;
        }
        lines += QStringLiteral(" AND WBatchID = ?");
        balances += QStringLiteral(" AND WBatch = ?");
        params.append(text.toInt());
    }
    // Outside a TWork each ExecSQL commits by itself. A caller that needs lines and balances to go
    // together or not at all must open a unit around this call.
    ExecSQL(lines, params);
    ExecSQL(balances, params);
}

void TdmOSf::DeleteAllTransactions() { ExecSQL(QStringLiteral("delete from ") + DnlTable + QStringLiteral(" ")); }

// A table name cannot be bound as a parameter, so it is checked before it becomes part of the
// statement.
void TdmOSf::ClearTable(const QString &tableName)
{
    CheckSqlIdentifier(tableName);
    ExecSQL(QStringLiteral("Delete from ") + tableName);
}

// Combines the view's period filter with the caller's extra filter, keeping text and parameters in
// the same order.
TSqlText TdmOSf::GetTransactionSelectSql(const TSqlText &filter)
{
    TSqlText condition = BuildPeriodFilter();
    const QString extra = filter.Text.trimmed();
    // The brackets hold the extra filter together: without them, "A=1 OR B=2" would let rows with
    // B=2 through from outside the period.
    if (!extra.isEmpty())
        condition.Join(QStringLiteral(" AND "), {QLatin1Char('(') + extra + QLatin1Char(')'), filter.Params});
    TSqlText sql{QStringLiteral("SELECT * FROM ") + DnlTable, {}};
    sql.Join(QStringLiteral(" WHERE "), condition);
    return sql;
}

// Builds the grid's statement and leaves it in TransactionSql; nothing is run here. The base
// version goes first, and after it the direction is taken from GridAscending and the show option
// from the stored setting, not from the arguments. Sorting by FAmount downwards with option 3
// gives BDeposits ASC, FAmount DESC, DPostedDate.
void TdmOSf::RefreshTransactions(const QString &sortFieldIn, int showOption, bool ascending)
{
    TfdmdbBase::RefreshTransactions(sortFieldIn, showOption, ascending);
    // The sort field names a column of the grid's fixed list; nothing else is accepted.
    QString sortField = sortFieldIn.trimmed();
    if (sortField.isEmpty() || !IsSqlIdentifier(sortField))
        sortField = QStringLiteral("DPostedDate");
    QStringList order;
    const int show = ReadIntSetting(0, QStringLiteral("Sets_Show_Option"), 0);
    if (show == 3)
        order << QStringLiteral("BDeposits ASC");
    else if (show == 4)
        order << QStringLiteral("BDeposits DESC");
    order << sortField + (GridAscending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    // The posting date settles ties between equal values, and is added only if it is not in the
    // order already.
    if (!order.join(QStringLiteral(" ,")).toLower().contains(QLatin1String("dposteddate")))
        order << QStringLiteral("DPostedDate");
    // Within one day the lines keep their WDayLineId order, even when the dates themselves run
    // downwards.
    if (sortField.compare(QLatin1String("DPostedDate"), Qt::CaseInsensitive) == 0)
        order << QStringLiteral("WDayLineId ASC");
    TransactionSql = GetTransactionSelectSql({});
    // The order adds no placeholders, so the parameters returned with the select still match the
    // text.
    TransactionSql.Text += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(" ,"));
}

// Updates the row if one exists for this type and name, ignoring case, and inserts one otherwise.
// An update keeps the spelling of the name first stored. New rows get an empty SAccount and not
// null, because that column can be part of the table's primary key.
void TdmOSf::WriteSetting(int typeId, const QString &name, const QString &value, const QString &words)
{
    if (!QueryString(kSettingExists, {typeId, name.toLower()}).isEmpty())
        ExecSQL(QStringLiteral("Update ObkParams set sapply=?,SWORDS=? where WtypeID=? AND WValue = 19 AND "
                               "Lower(SSEARCH)=?"),
                {value, words, typeId, name.toLower()});
    else
        ExecSQL(QStringLiteral("Insert Into ObkParams (WTYpeid,SSEARCH,sapply,Wvalue,SAccount,SWORDS) "
                               "VALUES(?,?,?,19,'',?)"),
                {typeId, name, value, words});
}

void TdmOSf::WriteSettingPair(int typeId, const QString &name, const QString &value, const QString &words)
{
    // An existing name gets its new value: a statement account can be linked to another
    // cashbook account.
    WriteSetting(typeId, name, value, words);
}

// A rule is identified by its type and search text, ignoring case. Saving SHELL over Shell
// therefore replaces the old rule, spelling included. If the confirmation is refused nothing is
// written, and the caller gets no sign of it.
void TdmOSf::SaveRule(const QString &gcs, const QString &account, const QString &search, const QString &apply,
                      const QString &taxAccount, const QString &words, int typeId, int value)
{
    const QVariantList key{typeId, search.toLower()};
    const bool exists =
        QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTYPEID=? AND lower(SSEARCH)=?"), key) > 0;
    if (exists) {
        if (!CheckConfirmEditRule(search, typeId))
            return;
        // The type and search text are bound twice: first as new column values with the caller's
        // spelling, then lowered as the key of the row to replace.
        ExecSQL(QStringLiteral("UPDATE ObkParams SET WTYPEID=?,SACC=?,SSEARCH=?,SAccount=?,SWORDS=?,SAPPLY=?,WValue=?,"
                               "STaxAccount=? WHERE WTYPEID=? AND lower(SSEARCH)=?"),
                {typeId, gcs, search, account, words, apply, value, taxAccount, typeId, search.toLower()});
    } else {
        ExecSQL(QStringLiteral("INSERT INTO ObkParams (WTYPEID,SACC,SSEARCH,SAccount,SWORDS,SAPPLY,WValue,STaxAccount) "
                               "VALUES (?,?,?,?,?,?,?,?)"),
                {typeId, gcs, search, account, words, apply, value, taxAccount});
    }
}

// The program's bank accounts are the type 10 rows of the rule table: SAPPLY holds the name,
// WValue the number and SSEARCH the linked ledger account.
void TdmOSf::LoadBankAccounts(QList<TNamedId> &list)
{
    list.clear();
    TQueryPtr q = OpenQuery(QStringLiteral("SELECT SAPPLY,WValue FROM OBKParams WHERE  WTypeID = 10"));
    while (q->Next())
        list.append({q->Value(0).toString(), q->Value(1).toInt()});
}

// Numbers the new account one above the highest in use, so after 4 comes 5, and returns that
// number. The ledger link is not set here; UpdateBankAccount stores it later.
int TdmOSf::AddBankAccount(const QString &name)
{
    const int id = QueryInteger(QStringLiteral("SELECT Max(WValue)+1 FROM OBKParams WHERE  WTypeID=10"));
    ExecSQL(QStringLiteral("INSERT INTO OBKParams(SAPPLY,WTypeID,SAccount,WValue)VALUES(?,10,?,?)"),
            {name, QString::number(id), id});
    return id;
}

QString TdmOSf::GetBankAccountLedger(int bankId)
{
    return QueryString(QStringLiteral("SELECT SSEARCH FROM OBKParams WHERE  WTypeID = 10 AND WValue=?"), {bankId});
}

// A blank name leaves the whole row as it was, so the ledger link cannot be changed without
// passing the name too.
void TdmOSf::UpdateBankAccount(const QString &name, const QString &ledger, int bankId)
{
    if (name.trimmed().isEmpty())
        return;
    ExecSQL(QStringLiteral("UPDATE OBKParams SET SAPPLY=?,SSEARCH=? WHERE WTypeID = 10 AND WValue=?"),
            {name, ledger, bankId});
}

// Looks for the exact name. Since 0 stands for not found, saved split ids have to start at 1,
// which NextSplitID ensures. The output is overwritten even when the answer is false.
bool TdmOSf::FindSavedSplit(const QString &name, int &splitId)
{
    splitId = QueryInteger(QStringLiteral("SELECT WValue FROM OBKParams WHERE  WTypeID=5 AND SSearch=?"), {name});
    return splitId > 0;
}

// Wider than FindSavedSplit: a name that is part of a stored one counts as taken, so "Rent"
// clashes with a saved "Office Rent".
bool TdmOSf::SavedSplitExists(const QString &name)
{
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkParams WHERE WTypeID = 5 AND  SSearch LIKE ?"),
                     {QLatin1Char('%') + name + QLatin1Char('%')})
        > 0)
        return true;
    const QString first = QueryString(QStringLiteral("SELECT SSearch FROM ObkParams WHERE WTypeID = 5;"));
    return !first.isEmpty() && name.toUpper().contains(first.toUpper());
}

int TdmOSf::NextSplitID()
{
    // The first split of new books gets 1, so it can be found again (ids above 0 only).
    return QueryInteger(QStringLiteral("SELECT COALESCE(MAX(WSPlitID),0)+1 FROM ObkSplit;"));
}

// The fifteen values are matched to the columns by position, so a new column has to be added at
// the same place in all three lists. The two amounts are bound as text made from cents, which
// keeps them clear of floating-point values.
void TdmOSf::SaveSplitLine(const TSplitLine &l)
{
    ExecSQL(
        QStringLiteral("INSERT INTO ObkSplit (WSplitID,WRowID,  FAmount,  WPerc,  SGCS,  SRef,  SLDesc,  SAccount,  "
                       "SAccDesc,  SRefFormat,  SCostCode,  FTotal,  STaxAccount,  WTaxRate,  WFixedAmount)VALUES("
                       "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);"),
        {l.WSplitID, l.WRowID, CentsToSqlText(l.FAmount), l.WPerc, l.SGCS, l.SRef, l.SLDesc, l.SAccount, l.SAccDesc,
         l.SRefFormat, l.SCostCode, CentsToSqlText(l.FTotal), l.STaxAccount, l.WTaxRate, l.WFixedAmount});
}

// Stores one statement's opening and closing figures, unless a matching row exists, in which case
// it returns without changing that row.
void TdmOSf::SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate,
                         TCents open, TCents close, TCents balance)
{
    // AND binds tighter than OR, so a match is either the same account with the same two dates, or
    // any row with this batch number. A new statement therefore needs a batch number not used
    // before.
    if (QueryInteger(QStringLiteral("SELECT First 1 WRecordID FROM  ") + BalanceTable
                         + QStringLiteral(" WHERE SBankAccount=? AND DStartDate=? AND DEndDate=? OR WBatch =? "),
                     {bankAccount, DateToSql(startDate), DateToSql(endDate), batch})
        >= 1)
        return;
    ExecSQL(
        QStringLiteral("INSERT INTO  ") + BalanceTable
            + QStringLiteral(" (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,FClose,FBalance) VALUES (?,?,?,?,?,?,?)"),
        {bankAccount, batch, DateToSql(startDate), DateToSql(endDate), CentsToSqlText(open), CentsToSqlText(close),
         CentsToSqlText(balance)});
}

// For a statement of 1 to 31 March with opening balance 1000.00 and closing balance 1500.00, 10
// March is 9 days from the start and 21 from the end, so the result is 1000.00 plus the lines of 1
// to 9 March. For 25 March the end is nearer: 1500.00 less the lines of 25 to 31 March.
TCents TdmOSf::GetOpeningBalance(const QString &bankAccount, const QDate &dateIn)
{
    // The balance before the first line of `date`, worked from the nearest edge of a statement
    // that covers the date: its opening balance plus the lines from its first day up to the
    // day before, or its closing balance less the lines from the date up to its last day (the
    // closing balance already holds that day's lines). A date between statements is worked
    // forward from the statement that ended last before it.
    QDate date = dateIn;
    const QDate first =
        QueryDate(MinSql(QStringLiteral("DTransDate")) + QStringLiteral(" Where SAccountCode=?"), 0, {bankAccount});
    // No lines exist before the first one, so an earlier date gives the same balance as the date
    // of that first line.
    if (date < first)
        date = first;
    enum { sideNone, sideStart, sideEnd, sideBefore } side = sideNone;
    TCents balance = 0;
    QDate ref;
    try {
        int64_t best = LLONG_MAX;
        TQueryPtr q = OpenQuery(QStringLiteral("select * from ") + BalanceTable
                                    + QStringLiteral(" Where DendDate>=? AND DstartDate<=? AND SBankAccount=? ORDER BY "
                                                     "DstartDate Desc"),
                                {DateToSql(date), DateToSql(date), bankAccount});
        // Several statements can cover the date, so the nearest edge over all of them wins. The
        // loop ends early once an edge falls on the date itself, since nothing can be nearer.
        while (q->Next() && best != 0) {
            const QDate start = q->Value(QStringLiteral("DStartDate")).toDate();
            const QDate end = q->Value(QStringLiteral("DEndDate")).toDate();
            if (const int64_t d = std::abs(start.daysTo(date)); d < best) {
                best = d;
                balance = AmountToCents(q->Value(QStringLiteral("FOpen")));
                side = sideStart;
                ref = start;
            }
            // The strict comparison leaves a tie to the start found just before. For a one-day
            // statement both distances are 0, and the opening balance is used as it stands.
            if (const int64_t d = std::abs(end.daysTo(date)); d < best) {
                best = d;
                balance = AmountToCents(q->Value(QStringLiteral("FClose")));
                side = sideEnd;
                ref = end;
            }
        }
        CloseQuery(q.get());
        if (side == sideNone) {
            // Sorted downwards by end date, so the first row is the latest statement that ended
            // before the date.
            TQueryPtr before =
                OpenQuery(QStringLiteral("select * from ") + BalanceTable
                              + QStringLiteral(" Where DendDate<? AND SBankAccount=? ORDER BY DendDate Desc"),
                          {DateToSql(date), bankAccount});
            if (before->First()) {
                balance = AmountToCents(before->Value(QStringLiteral("FClose")));
                ref = before->Value(QStringLiteral("DEndDate")).toDate();
                side = sideBefore;
            }
            CloseQuery(before.get());
        }
    } catch (const TDatabaseError &e) {
        // A database error yields 0, which the caller cannot tell from a real balance of zero.
        SwallowError(e);
        return 0;
    }
    // A start on the date itself needs no lines added. After a statement that ended on 31 March, 5
    // April adds the lines of 1 to 4 April, and 1 April adds none. If no statement was found, the
    // balance stays 0.
    if (side == sideStart && ref < date)
        balance += GetAccountMovement(bankAccount, 0, ref, date.addDays(-1));
    else if (side == sideEnd)
        balance -= GetAccountMovement(bankAccount, 0, date, ref);
    else if (side == sideBefore && ref.addDays(1) < date)
        balance += GetAccountMovement(bankAccount, 0, ref.addDays(1), date.addDays(-1));
    return balance;
}

// Adds the two later columns to the rule table where they are missing. False means either another
// table name or a database error. Both tests use the field list of the query opened at the start,
// so the first ALTER does not affect the second test.
bool TdmOSf::CheckTable(const QString &tableName)
{
    if (tableName.compare(QLatin1String("obkparams"), Qt::CaseInsensitive) != 0)
        return false;
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT * FROM OBKPARAMS"));
        if (!q->FieldExists(QStringLiteral("SACC")))
            ExecSQL(QStringLiteral("ALTER TABLE OBKPARAMS Add SACC Varchar(1) DEFAULT 'G';"));
        if (!q->FieldExists(QStringLiteral("STAXACCOUNT")))
            ExecSQL(QStringLiteral("ALTER TABLE OBKPARAMS Add STaxAccount Varchar(10);"));
        return true;
    } catch (const TDatabaseError &) {
        return false;
    }
}

// Compares each wanted column with Firebird's system tables and adds the missing ones, so it can
// be run repeatedly on the same books.
void TdmOSf::EnsureTransactionColumns()
{
    static const char *const columns[] = {
        "SEXTRADESCRIPTION CHAR(255)",    "SACC Varchar(1) Default 'G'",
        "SAllocate Varchar(10)",          "BExported Integer Default 0",
        "STaxAccount varchar(10)",        "WTaxType Integer",
        "WBatchID Integer Default 0",     "WSplited Integer Default 0",
        "WOriginBal Integer Default 0",   "FOriginAmt NUMERIC(12, 2) Default 0",
        "BSubTransact Integer Default 0", "SCostCode VarCHAR(5)",
        "SProjectCode VarCHAR(15)",       "DCashFLow  TIMESTAMP",
        "SAccountDesc Varchar(40)",
    };
    for (const char *c : columns) {
        const QString definition = QString::fromLatin1(c);
        // The name is the text before the first space, so each definition above must begin with
        // it. Firebird stores unquoted names in upper case: "SAllocate Varchar(10)" is looked up
        // as SALLOCATE.
        const QString name = definition.section(QLatin1Char(' '), 0, 0).toUpper();
        if (QueryInteger(QStringLiteral("select 1 from RDB$RELATION_FIELDS rf where rf.RDB$RELATION_NAME = 'DNLBANKS' "
                                        "and rf.RDB$FIELD_NAME = ?"),
                         {name})
            == 0)
            ExecSQL(QStringLiteral("ALTER TABLE DNLBANKS ADD ") + definition);
    }
}

// Probes for the column by selecting it, since Firebird refuses a statement that names an unknown
// one. DbVersion changes in memory alone, so this must come after the last SaveDbVersion(false) in
// UpgradeDatabase, which would read 23 back over it.
void TdmOSf::CheckCanExportColumn()
{
    if (DbVersion != 23)
        return;
    try {
        OpenQuery(QStringLiteral("Select BCanExport from ") + DnlTable + QStringLiteral(" where WBANKID=0"));
    } catch (const TDatabaseError &) {
        DbVersion = 21; // the column is missing: step 23 runs again
    }
}

// Fills in whichever of the two tables is missing. Books below version 70 are left alone. The
// generator script runs just after BALANCES is created, and is not repeated for a table that was
// already there.
void TdmOSf::EnsureSplitAndBalanceTables()
{
    if (DbVersion < 70)
        return;
    QStringList names;
    GetTableNames(names);
    if (!names.contains(QStringLiteral("OBKSPLIT")))
        ExecuteDirect(schema::ObkSplitCreateCurrent());
    if (!names.contains(QStringLiteral("BALANCES"))) {
        ExecuteDirect(schema::BalancesCreate(schema::TDialect::Firebird));
        RunScript(schema::BalancesGeneratorScript());
    }
}

void TdmOSf::CreateDatabase()
{
    // The package created its database; a missing file is made before the connection opens.
}

// Creates both tables with statements whose failures are not reported, so UpgradeDatabase looks
// for DNLBANKS afterwards. The rule table starts in its old layout and is completed by the
// statements for new books that follow.
void TdmOSf::CreateTables()
{
    StartTransaction();
    ExecuteDirect(schema::DnlBanksCreate(schema::TDialect::Firebird));
    ExecuteDirect(schema::ObkParamsCreateOld());
}

// Reads the stored version into DbVersion, after first storing the current value if write is set.
// Without the rule table it returns and DbVersion keeps its value. Errors are raised again, so an
// upgrade stops here and does not run steps against an unknown version.
void TdmOSf::SaveDbVersion(bool write)
{
    if (!TableExists(QStringLiteral("OBKPARAMS")))
        return;
    try {
        // A row that already holds the version is left as it is: every opening of books past
        // the base version comes here, and two programs opening the same books at once would
        // otherwise both update this one row, and one of them be refused as busy.
        bool current = false;
        if (write) {
            TQueryPtr same = OpenQuery(
                QStringLiteral("Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion' and WVALUE=? "
                               "and SSEARCH='dbversion' and COALESCE(SAPPLY,'')='' and COALESCE(SSEARCHON,'')=''"),
                {DbVersion});
            current = same->First() && same->Value(0).toInt() > 0;
        }
        if (write && !current) {
            TQueryPtr count =
                OpenQuery(QStringLiteral("Select Count(*) FROM ObkParams WHERE WTypeID=1 and Sname='dbversion';"));
            const bool none = !count->First() || count->Value(0).toInt() == 0;
            // Releases the counting query before the transaction starts, so no open statement on
            // the table remains during the write and its commit.
            count.reset();
            StartTransaction();
            if (none)
                OpenQuery(
                    QStringLiteral("insert into ObkParams (WTypeID,WVALUE,SNAME,SAPPLY,SSEARCH,SSEARCHON,SAccount) "
                                   "Values (1,?,'dbversion','','dbversion','','')"),
                    {DbVersion});
            else
                OpenQuery(QStringLiteral("UPDATE ObkParams SET WVALUE=?,SAPPLY='',SSEARCH='dbversion',SSEARCHON='' "
                                         "WHERE WTypeID=1 and Sname='dbversion';"),
                          {DbVersion});
            CommitWork();
        }
        TQueryPtr read =
            OpenQuery(QStringLiteral("Select WVALUE from ObkParams where WTypeID=1 and SNAME='dbversion';"));
        // A rule table without a version row counts as version 0, which sends the books through
        // the upgrade from the earliest step.
        DbVersion = read->First() ? read->Value(0).toInt() : 0;
    } catch (const TDatabaseError &e) {
        if (FTransActive) {
            // The transaction may have been opened just above, and the error skipped its commit;
            // leaving it open would keep the version row locked for other programs.
            Connection.rollback();
            FTransActive = false;
        }
        // Raised to the caller, which says it: shown here as well, it would be said twice.
        HandleDatabaseError(this, e);
        throw;
    }
}

// Called after each step, so an upgrade that is cut short goes on from the last version stored at
// the next opening. Saving also reads the row back, which leaves DbVersion equal to what the books
// hold.
void TdmOSf::SetVersion(int version)
{
    DbVersion = version;
    SaveDbVersion(true);
}

// Runs one step in a fixed order: statements, then the script, then the updates of existing rows,
// which may use columns the statements have just added. A version with no step counts as done.
bool TdmOSf::RunStep(int version)
{
    const schema::TUpgradeStep *step = schema::FirebirdStep(version);
    if (!step)
        return true;
    // The last steps report their failures like any other write; the older ones expect an
    // existing column or index as the common failure and pass over it.
    const bool reported = version == 130 || version == 160;
    for (const QString &sql : step->Statements) {
        const QString statement = schema::WithAbbreviationTable(sql, GetAbbreviationTable());
        if (reported)
            ExecSQL(statement);
        else
            ExecuteDirect(statement);
    }
    if (!step->Script.isEmpty())
        RunScript(step->Script);
    for (const QString &sql : step->FillExisting)
        ExecuteDirect(sql);
    return true;
}

// Carries out one step and then records the version. Version 60 rebuilds tables and 120 needs the
// old primary key gone before its statements run. The number stored is the step's own, or the one
// asked for if the table has no such step.
bool TdmOSf::UpgradeTo(int version)
{
    if (version == 60) {
        if (!RebuildTables(60))
            return false; // not advanced: the next opening tries again with the rows intact
    } else if (version == 120) {
        DropPrimaryKey(QStringLiteral("DNLBANKS"));
        RunStep(120);
    } else {
        RunStep(version);
    }
    const schema::TUpgradeStep *step = schema::FirebirdStep(version);
    SetVersion(step ? step->Version : version);
    return true;
}

// The name of the constraint is looked up because Firebird generates one when none was given, and
// it then differs from database to database. The table name has to be in upper case, as the system
// tables hold it.
bool TdmOSf::DropPrimaryKey(const QString &table)
{
    const QString name = QueryString(QStringLiteral("SELECT RDB$CONSTRAINT_NAme from RDB$RELATION_CONSTRAINTS WHERE "
                                                    "RDB$RELATION_NAME=? AND RDB$CONSTRAINT_TYPE='PRIMARY KEY'"),
                                     {table})
                             .trimmed();
    if (!IsSqlIdentifier(name))
        return false;
    return TryExecuteDirect(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") + name);
}

// Copies each table aside, drops it, creates it anew and copies the rows back. A failure before
// the drop returns false with the original in place. SELECT * copies by position, so the temporary
// and the new table must have the same columns in the same order.
bool TdmOSf::RebuildTables(int version)
{
    // Firebird knows no "CREATE TEMPORARY TABLE": the first statement fails and the tables
    // stay as they are, which is what we want rather than a half-done rebuild.
    for (const schema::TRebuild &r : schema::FirebirdRebuilds(version)) {
        if (!TryExecuteDirect(r.TempCreate))
            return false;
        if (!TryExecuteDirect(QStringLiteral("INSERT INTO ") + r.TempTable + QStringLiteral(" SELECT * FROM ")
                              + r.Table))
            return false;
        // Reached only after the copy has succeeded, because from here on the rows exist in the
        // temporary table alone.
        if (!TryExecuteDirect(QStringLiteral("DROP TABLE ") + r.Table))
            return false;
        // A failure now must not pass for a rebuild that was merely skipped, so it raises and
        // names the table that holds the rows.
        if (!TryExecuteDirect(r.NewCreate)
            || !TryExecuteDirect(QStringLiteral("INSERT INTO ") + r.Table + QStringLiteral(" SELECT * FROM ")
                                 + r.TempTable))
            throw TDatabaseError(
                QStringLiteral("The table %1 could not be rebuilt; its rows are kept in %2").arg(r.Table, r.TempTable));
        TryExecuteDirect(QStringLiteral("DROP TABLE ") + r.TempTable);
    }
    return true;
}

// Widens the rule table's primary key from type and search text to include SAPPLY and SAccount.
// Two rows with the same type and search text but different accounts can then stand side by side.
void TdmOSf::EnsureParamsKey()
{
    QStringList key;
    try {
        TQueryPtr q = OpenQuery(QStringLiteral(
            "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS rc join RDB$INDEX_SEGMENTS s on "
            "s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME where rc.RDB$RELATION_NAME='OBKPARAMS' and "
            "rc.RDB$CONSTRAINT_TYPE='PRIMARY KEY' order by s.RDB$FIELD_POSITION"));
        while (q->Next())
            key << q->Value(0).toString().trimmed().toUpper();
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return;
    }
    // Acts on exactly the old two-column key, in that order. Books with the wide key, another key
    // or none are left as they are, so repeated openings cost one query.
    if (key != QStringList{QStringLiteral("WTYPEID"), QStringLiteral("SSEARCH")})
        return;
    // Key columns may not be NULL; empty texts stand for the missing values.
    for (const char *sql :
         {"UPDATE ObkParams SET SAPPLY='' WHERE SAPPLY IS NULL",
          "UPDATE ObkParams SET SAccount='' WHERE SAccount IS NULL", "ALTER TABLE ObkParams ALTER SAPPLY SET NOT NULL",
          "ALTER TABLE ObkParams ALTER SAccount SET NOT NULL"}) {
        // Stops at the first failure, while the old key is still in place.
        if (!TryExecuteDirect(QString::fromLatin1(sql)))
            return;
    }
    if (!DropPrimaryKey(QStringLiteral("OBKPARAMS")))
        return;
    // If the wide key is refused, the old one is put back so that the table does not stay without
    // a key.
    if (!TryExecuteDirect(QStringLiteral("ALTER TABLE ObkParams ADD CONSTRAINT PK_OBKPARAMS PRIMARY KEY "
                                         "(SAPPLY,WTypeID,SSEARCH,SAccount)")))
        TryExecuteDirect(QStringLiteral("ALTER TABLE ObkParams ADD PRIMARY KEY (WTypeID,SSEARCH)"));
}

// Opens the connection if needed, creates or repairs the base tables, then runs the upgrade steps
// in rising order. Each test looks at the DbVersion the step before it left behind, so the blocks
// must not be reordered. Books at version 95 skip the earlier blocks and enter the later chain at
// 95.
void TdmOSf::UpgradeDatabase()
{
    if (!Connection.isOpen() && !Connection.open())
        RaiseDatabaseError(Connection.lastError().text());
    DbVersion = 0;
    FNewTables = false;
    FParamsCreated = false;
    // Books without the bank line table are new to this program. They are created, completed and
    // marked with CurrentDbVersion at once, so the steps meant for lower versions do not run on
    // them.
    if (!TableExists(QStringLiteral("DNLBANKS"))) {
        CreateDatabase();
        CreateTables();
        if (!TableExists(QStringLiteral("DNLBANKS")))
            throw TDatabaseError(QStringLiteral("The books have no DnlBanks table and it could not be created"));
        for (const QString &sql : schema::FirebirdCompleteNewBooks())
            ExecuteDirect(sql);
        DbVersion = schema::CurrentDbVersion;
        SaveDbVersion(true);
        FNewTables = true;
    }
    // A version that cannot be read is not version 0: SaveDbVersion raises and nothing runs.
    SaveDbVersion(false);
    if (DbVersion <= 11 && TableExists(QStringLiteral("OBKPARAMS"))) {
        // Old books re-create the rule table; rules already stored are never dropped.
        // Only a count actually read as zero allows the drop.
        TQueryPtr count = OpenQuery(QStringLiteral("SELECT COUNT(*) FROM OBKPARAMS"));
        const bool empty = count->First() && count->Value(0).toInt() == 0;
        // The query is released first, since Firebird can refuse to drop a table that an open
        // statement still uses.
        count.reset();
        if (empty)
            TryExecuteDirect(schema::ObkParamsDropOld());
    }
    if (!TableExists(QStringLiteral("OBKPARAMS"))) {
        ExecuteDirect(schema::ObkParamsCreateOld());
        FParamsCreated = true;
    }
    // Read again because a rule table created just above has no version row: DbVersion becomes 0
    // and the early steps start from the beginning.
    SaveDbVersion(false);
    CheckCanExportColumn();

    auto early = [this](int version) {
        const schema::TUpgradeStep *step = schema::FirebirdEarlyStep(version);
        if (!step)
            return;
        QStringList statements = step->Statements;
        if (version == 13 && FParamsCreated && !statements.isEmpty())
            statements.removeLast(); // the new rule table has the column already
        for (const QString &sql : statements)
            ExecuteDirect(sql);
        for (const QString &sql : step->FillExisting)
            ExecuteDirect(sql);
        SetVersion(step->Version);
    };
    // The list must rise, since each step stores a new version that the next test sees. Books at
    // version 15 pass over 10 to 14 and start with step 16.
    for (int v : {10, 12, 13, 14, 16, 19}) {
        if (DbVersion <= v)
            early(v);
    }
    if (DbVersion <= 20)
        UpgradeTo(21);
    if (DbVersion == 21)
        UpgradeTo(23);
    if (DbVersion < 30)
        UpgradeTo(30);
    // Version 40 is set in memory alone and reaches the books with the step that follows. If the
    // program stops in between, the cleanup simply runs again at the next opening.
    if (DbVersion == 30) {
        ExecuteDirect(schema::EmptyAccountCleanup());
        DbVersion = 40;
    }
    if (DbVersion < 50)
        UpgradeTo(50);
    if (DbVersion == 60)
        UpgradeTo(60);
    if (DbVersion < 70)
        UpgradeTo(70);
    if (DbVersion == 70)
        UpgradeTo(80);
    // With the lower limit inside the method, this takes effect for versions 70 to 80, before the
    // later steps run.
    if (DbVersion <= 80)
        EnsureSplitAndBalanceTables();
    for (int from : {80, 90, 95, 100, 105, 110, 120}) {
        // Each entry leads to the next, so books at 100 go to 105, 110, 120 and 130 in one
        // opening. That works as long as each step stores the version the next key expects; any
        // other number would end the chain there.
        static const QHash<int, int> next{{80, 90},   {90, 95},   {95, 100}, {100, 105},
                                          {105, 110}, {110, 120}, {120, 130}};
        if (DbVersion == from)
            UpgradeTo(next.value(from));
    }
    if (DbVersion >= 130 && DbVersion < 160)
        UpgradeTo(160);
    if (DbVersion == 160)
        UpgradeTo(170);
    // Writes the version as it stands and does not raise it to CurrentDbVersion. If the row
    // already holds that number, nothing is written.
    if (DbVersion != schema::CurrentDbVersion)
        SaveDbVersion(true);
    // Not tied to a version number, so an attempt that failed is made again at the next opening.
    EnsureParamsKey();
}

// The upgrade comes first, and an error raised there leaves the language file untouched. A missing
// or unreadable file is no error, since the books are already open by then.
void TdmOSf::OpenDatabase()
{
    UpgradeDatabase();
    // The package's language file learns the caption of our menu entry once.
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/Bin/Languages/english.dfm");
    QFile f(file);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    f.close();
    // The caption itself marks a file that has been changed before, which keeps later openings
    // from adding the entry again.
    if (text.contains("Online Banking"))
        return;
    const int at = text.indexOf("end>");
    if (at < 0)
        return;
    // Replaces the four characters of the first "end>", which close both the last item and the
    // list. The old item gets a plain end, and the new one closes the list in its place.
    text.replace(at, 4, "end\r\n    item\r\n      IndexID = 20156\r\n      Text = 'Online Banking'\r\n    end>");
    // A file that cannot be written keeps what it had; the menu entry is only missing from it.
    QString error;
    SaveWholeFile(file, text, error);
}

} // namespace tillora
