/*
 * Holds the one current books connector of the process and gives connectors their common base:
 * units of work, query helpers, settings, filters and account completion. Operations that a
 * package has to supply throw through NotProvided until a subclass overrides them. Helpers such as
 * ExecSQL and QueryValue hand database errors to SwallowError and finish through CommitWork, which
 * does nothing while a TWork has set NoAutoCommit. A strict TWork remembers a swallowed error and
 * raises it at Commit. Settings and the batch counter live in ObkParams, and the ViewFilter built
 * by RefreshTransactions also limits the posted-date queries.
 */
#include "store/fdatabase.h"

#include "store/sqliteconn.h"

#include <QRegularExpression>
#include <QSqlError>

#include <cmath>
#include <limits>

namespace tillora {

namespace {

// A static inside a function is created at its first use, so the connector can be reached whatever
// the order in which other static objects are set up.
std::unique_ptr<TfdmdbBase> &CurrentRef()
{
    static std::unique_ptr<TfdmdbBase> current;
    return current;
}

// A value as the text a helper hands back: dates in the process short-date form (so that
// the package date readers can read them back), NULL as "".
QString VariantToText(const QVariant &v)
{
    // Text cannot tell NULL from an empty string; a caller that needs the difference has to use
    // QueryValue, as EnsureBatchCounter does.
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(ProcessFormat().ShortDateFormat());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString text = dt.date().toString(ProcessFormat().ShortDateFormat());
        // Midnight is taken as "no time", so a timestamp that merely carries a date reads like a
        // plain date.
        if (dt.time() != QTime(0, 0))
            text += dt.time().toString(QStringLiteral(" hh:mm:ss"));
        return text;
    }
    default:
        return v.toString();
    }
}

// Reads whole numbers first and then decimals cut toward zero: "12" gives 12, "12.9" gives 12 and
// "-12.9" gives -12. Empty text, words, infinities and decimals too large for an int give the
// default.
int TextToInt(const QString &text, int defaultValue)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return int(n);
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d) && std::abs(d) < 2147483647.0)
        return int(std::trunc(d));
    return defaultValue;
}

} // namespace

TfdmdbBase *CurrentConnector() { return CurrentRef().get(); }

void SetCurrentConnector(std::unique_ptr<TfdmdbBase> connector)
{
    // The old connector is moved out first, so CurrentConnector() is null while the package
    // closes. The old object lives until this function ends, when the new one is already in place,
    // and its destructor then rolls back what it left uncommitted.
    auto old = std::move(CurrentRef());
    if (old) {
        try {
            old->ClosePackage();
        } catch (...) {
            // a package that cannot be closed must not keep other books from opening
        }
    }
    CurrentRef() = std::move(connector);
}

// Hands ownership to the caller and leaves no current connector. Unlike SetCurrentConnector it
// does not close the package.
std::unique_ptr<TfdmdbBase> TakeCurrentConnector() { return std::move(CurrentRef()); }

TfdmdbBase::TfdmdbBase(QObject *parent) : QObject(parent) {}

TfdmdbBase::~TfdmdbBase()
{
    if (FTransActive && Connection.isOpen())
        Connection.rollback(); // what was not committed is not kept
}

// Separate from the constructor because InitConnector is virtual: called while the base is being
// constructed, it would not reach the subclass.
void TfdmdbBase::DataModuleCreate()
{
    CompanyCode.clear();
    NoAutoCommit = false;
    InitConnector();
}

// Always throws, which is why functions with a result can consist of this call alone and need no
// return.
void TfdmdbBase::NotProvided(const char *operation) const
{
    throw TDatabaseError(
        QStringLiteral("%1 is not provided by the connector of these books").arg(QString::fromLatin1(operation)));
}

// The common end of errors that helpers do not pass on. Outside a strict unit the error goes to
// HandleDatabaseError and nothing more happens. Inside one it also marks the unit as failed, and
// its text is kept for EndWork to raise; later errors, often mere consequences, do not replace it.
void TfdmdbBase::SwallowError(const TDatabaseError &error)
{
    if (FStrictDepth > 0) {
        FWorkFailed = true;
        if (FSwallowedInWork.isEmpty()) {
            FSwallowedInWork = error.Message();
            // Busy books stay busy books when the unit raises what was swallowed, so that the
            // caller can wait and try again.
            if (const auto *busy = dynamic_cast<const TBooksBusyError *>(&error))
                FSwallowedBusy = std::make_shared<TBooksBusyError>(*busy);
        }
    }
    HandleDatabaseError(this, error);
}

// ---- units of work ----

TfdmdbBase::TWork::TWork(TfdmdbBase &owner, TMode mode) : FOwner(owner), FMode(mode) { FOwner.BeginWork(mode); }

// Leaving the scope without Commit undoes the work. EndWork throws nothing itself when told not to
// commit, which matters because this may run while another exception is on its way.
TfdmdbBase::TWork::~TWork()
{
    if (!FDone)
        FOwner.EndWork(false, FMode);
}

void TfdmdbBase::TWork::Commit()
{
    // Set before EndWork, which can throw. The destructor would otherwise end the same unit a
    // second time and take the depth below zero.
    FDone = true;
    FOwner.EndWork(true, FMode);
}

void TfdmdbBase::BeginWork(TWork::TMode mode)
{
    // The outermost unit alone opens a transaction and resets the failure state; an inner one just
    // raises the depth and joins it.
    if (FWorkDepth == 0) {
        FWorkFailed = false;
        FSwallowedInWork.clear();
        FSwallowedBusy.reset();
        FSavedNoAutoCommit = NoAutoCommit;
        if (FTransActive) {
            // A helper's transaction is still open; what it did is finished work, not part of ours.
            Connection.commit();
            FTransActive = false;
        }
        // A failure is raised before the depth is counted up. The TWork being constructed then has
        // no destructor call, so the counters have to be untouched at this point.
        if (!Connection.transaction())
            RaiseDatabaseError(Connection.lastError().text(), QString(),
                               QStringLiteral("Could not start a transaction on the books: "));
        FTransActive = true;
        // From here CommitWork returns at once, so helpers called within the unit cannot commit
        // half of it.
        NoAutoCommit = true;
    }
    ++FWorkDepth;
    if (mode == TWork::Strict)
        ++FStrictDepth;
}

void TfdmdbBase::EndWork(bool commit, TWork::TMode mode)
{
    if (mode == TWork::Strict)
        --FStrictDepth;
    // The mark outlives an inner unit: if a nested TWork is dropped, the outer one is rolled back
    // too, even if it calls Commit, since they share one transaction.
    if (!commit)
        FWorkFailed = true;
    if (--FWorkDepth > 0)
        return;
    // The state is copied and reset before anything below can throw, so the connector is ready for
    // the next unit whether this one was kept or not.
    NoAutoCommit = FSavedNoAutoCommit;
    FTransActive = false;
    const bool keep = commit && !FWorkFailed;
    const QString swallowed = FSwallowedInWork;
    const std::shared_ptr<TBooksBusyError> busy = std::move(FSwallowedBusy);
    FWorkFailed = false;
    FSwallowedInWork.clear();
    FSwallowedBusy.reset();
    if (keep) {
        if (Connection.commit())
            return;
        // The text is read before the rollback, which may leave an error of its own on the
        // connection.
        const QString message = Connection.lastError().text();
        Connection.rollback();
        RaiseDatabaseError(message, QString(), QStringLiteral("The books could not keep the change: "));
    }
    Connection.rollback();
    // The busy error is thrown with its own type ahead of the plain message, so a caller can tell
    // books in use from a real failure and try again.
    if (commit && busy)
        throw *busy;
    if (commit && !swallowed.isEmpty())
        throw TDatabaseError(swallowed);
}

void TfdmdbBase::InitConnector() { NotProvided("InitConnector"); }

bool TfdmdbBase::CheckConfirmEditRule(const QString &ruleText, int kind)
{
    // Without a handler the edit is allowed.
    return OnCheckConfirmEditRule ? OnCheckConfirmEditRule(this, ruleText, kind) : true;
}

void TfdmdbBase::LoadImportColumns(int) { NotProvided("LoadImportColumns"); }
void TfdmdbBase::SetDefaultImportColumns(int) { NotProvided("SetDefaultImportColumns"); }
QString TfdmdbBase::GetCompanyCode() { return CompanyCode; }
void TfdmdbBase::ClosePackage() { NotProvided("ClosePackage"); }
void TfdmdbBase::ExecuteDirect(const QString &, const QVariantList &) { NotProvided("ExecuteDirect"); }

// Gives the folder part with forward slashes and a slash at the end: "C:\Books\main.db" becomes
// "C:/Books/" and "C:\Books" becomes "C:/Books/". A dot among the first two characters, as in
// "../books", does not make the name a file, so that gives "../books/".
static QString FolderOf(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/')); // Windows paths in older settings
    // A name with a dot after its second character is a file; its folder is wanted.
    if (n.indexOf(QLatin1Char('.')) >= 2) {
        const int slash = n.lastIndexOf(QLatin1Char('/'));
        n = slash >= 0 ? n.left(slash + 1) : QString();
    }
    if (!n.endsWith(QLatin1Char('/')))
        n += QLatin1Char('/');
    return n;
}

QString TfdmdbBase::GetBooksFolder() { return FolderOf(DatabaseName); }
QString TfdmdbBase::GetDataFolder() { return FolderOf(GetDatabaseName()); }
void TfdmdbBase::PrepareTransactionQuery() { NotProvided("PrepareTransactionQuery"); }
TQueryPtr TfdmdbBase::OpenGLAccounts(const QString &) { NotProvided("OpenGLAccounts"); }
TQueryPtr TfdmdbBase::OpenCostCodes() { NotProvided("OpenCostCodes"); }
TQueryPtr TfdmdbBase::OpenSuppliers() { NotProvided("OpenSuppliers"); }
TQueryPtr TfdmdbBase::OpenCustomers() { NotProvided("OpenCustomers"); }
TQueryPtr TfdmdbBase::OpenTaxCodes() { NotProvided("OpenTaxCodes"); }
// Rates, budgets and projects borrow another list by default. The calls are virtual, so a
// connector that supplies its tax codes has tax rates as well without a further override.
TQueryPtr TfdmdbBase::OpenTaxRates() { return OpenTaxCodes(); }
TQueryPtr TfdmdbBase::OpenBudgets() { return OpenGLAccounts(QString()); }
TQueryPtr TfdmdbBase::OpenProjects() { return OpenCostCodes(); }
// Null means the books offer no open items; a caller has to test for it before using the query.
TQueryPtr TfdmdbBase::OpenOpenItems(const QString &, const QString &, const QString &) { return nullptr; }
void TfdmdbBase::DeleteBankTransactions(const QString &, bool) { NotProvided("DeleteBankTransactions"); }
void TfdmdbBase::DeleteAllTransactions() { NotProvided("DeleteAllTransactions"); }

// Builds ViewFilter and runs no grid query itself. The screen-clearing condition takes precedence
// over the last-batch one, and lines of type 200 are left out in either case.
void TfdmdbBase::RefreshTransactions(const QString &, int, bool)
{
    TSqlText filter;
    const QString user = UserFilter.Text.trimmed();
    // The brackets keep an OR inside the user's filter from reaching past the conditions joined
    // after it.
    if (!user.isEmpty())
        filter = {QLatin1Char('(') + user + QLatin1Char(')'), UserFilter.Params};
    if (GlobalVars.ClearScreen)
        filter.Join(QStringLiteral(" AND "), {QStringLiteral("(WBatchID=-10)"), {}});
    else if (ShowLastBatchOnly)
        filter.Join(QStringLiteral(" AND "), {QStringLiteral("(WBatchID=%1)").arg(NextBatchNumber() - 1), {}});
    filter.Join(QStringLiteral(" AND "), {QStringLiteral("(WLineTypeID<>200)"), {}});
    ViewFilter = filter;
}

void TfdmdbBase::Reconnect()
{
    if (!Connection.isValid())
        return;
    Connection.close();
    Connection.open(); // a failure shows at the next query
}

// Runs one statement and commits it, unless a unit of work is open. The caller is not told of a
// failure; where it matters, the call belongs in a strict TWork, which raises the error at Commit.
void TfdmdbBase::ExecSQL(const QString &sql, const QVariantList &params)
{
    try {
        TDbQuery query(Connection, sql, params);
        query.Exec();
        CommitWork();
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
}

// Prepares the query without opening it, so the caller has to do that. OpenQuery also opens it and
// lets a database error through.
TQueryPtr TfdmdbBase::CreateQuery(const QString &sql, const QVariantList &params)
{
    return std::make_unique<TDbQuery>(Connection, sql, params);
}

TQueryPtr TfdmdbBase::OpenQuery(const QString &sql, const QVariantList &params)
{
    TQueryPtr query = CreateQuery(sql, params);
    query->Open();
    return query;
}

TQueryPtr TfdmdbBase::OpenTable(const QString &tableName)
{
    // A table name cannot be bound as a parameter, so it is checked before it becomes part of the
    // statement.
    CheckSqlIdentifier(tableName);
    return CreateQuery(QStringLiteral("SELECT * FROM ") + tableName);
}

TQueryPtr TfdmdbBase::OpenBankLedgerAccounts() { NotProvided("OpenBankLedgerAccounts"); }
TQueryPtr TfdmdbBase::OpenAbbreviations() { NotProvided("OpenAbbreviations"); }
QString TfdmdbBase::GetDatabaseName() { NotProvided("GetDatabaseName"); }

void TfdmdbBase::SaveRule(const QString &, const QString &, const QString &, const QString &, const QString &,
                          const QString &, int, int)
{
    NotProvided("SaveRule");
}

int TfdmdbBase::QueryInteger(const QString &sql, const QVariantList &params)
{
    // No row, NULL, a failed query and unreadable text all give 0; use QueryValue where 0 has to
    // be told apart from nothing.
    return TextToInt(QueryString(sql, params), 0);
}

QDate TfdmdbBase::QueryDate(const QString &sql, int defaultValue, const QVariantList &params)
{
    // This start value is what comes back when there is no row, no readable date or a database
    // error: today for a defaultValue of -1, else 30 December 1899.
    QDate result = defaultValue == -1 ? Today() : QDate(1899, 12, 30);
    try {
        TQueryPtr query = OpenQuery(sql, params);
        if (query->First()) {
            const QVariant v = query->Value(0);
            if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
                if (v.toDate().isValid())
                    result = v.toDate();
            } else {
                // Drops the time from a textual date, so "05/03/2024 10:15:00" is read as
                // "05/03/2024".
                const QString text = VariantToText(v).section(QLatin1Char(' '), 0, 0).trimmed();
                if (!text.isEmpty()) {
                    const QDate d = StrToDateValue(text);
                    if (d.isValid())
                        result = d;
                }
            }
        }
    } catch (const TDatabaseError &) {
        // the result stays as it started
    }
    return result;
}

QString TfdmdbBase::QueryString(const QString &sql, const QVariantList &params)
{
    return VariantToText(QueryValue(sql, params));
}

// The base of QueryString, QueryInteger, QueryFloat and QueryAmount: the first column of the first
// row. The value is invalid both when there is no row and when the query failed.
QVariant TfdmdbBase::QueryValue(const QString &sql, const QVariantList &params)
{
    QVariant value;
    try {
        TQueryPtr query = OpenQuery(sql, params);
        if (query->First()) {
            value = query->Value(0);
            CloseQuery(query.get());
        }
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    return value;
}

void TfdmdbBase::ClearTable(const QString &) { NotProvided("ClearTable"); }

bool TfdmdbBase::GetTaxPeriod(const QString &, QDate &, const QDate &, QDate &) { return false; }

void TfdmdbBase::WriteSetting(int, const QString &, const QString &, const QString &) { NotProvided("WriteSetting"); }

// Returns the SApply column of a setting and leaves its SWords in LastWords, which the next call
// overwrites. The name is matched without regard to case, so both sides are lowered. A missing
// setting gives an empty text.
QString TfdmdbBase::ReadSetting(int typeId, const QString &name)
{
    LastWords.clear();
    QString value;
    try {
        TQueryPtr query =
            OpenQuery(QStringLiteral("SELECT sapply,SWords FROM ObkParams where  WTypeid=? AND WValue = 19 "
                                     "and Lower(SSEARCH)=?"),
                      {typeId, name.toLower()});
        if (query->First()) {
            value = VariantToText(query->Value(0));
            LastWords = VariantToText(query->Value(1));
        }
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    return value;
}

void TfdmdbBase::WriteSettingPair(int, const QString &, const QString &, const QString &)
{
    NotProvided("WriteSettingPair");
}

// Reads the same row as ReadSetting but hands both columns to the caller and leaves LastWords
// alone.
void TfdmdbBase::ReadSettingPair(int typeId, const QString &name, QString &words, QString &value)
{
    words.clear();
    value.clear();
    try {
        TQueryPtr query = OpenQuery(QStringLiteral("SELECT sapply,SWords FROM ObkParams where  WtypeID=? AND "
                                                   "Lower(SSEARCH)=? AND WValue = 19"),
                                    {typeId, name.toLower()});
        if (query->First()) {
            value = VariantToText(query->Value(0));
            words = VariantToText(query->Value(1));
        }
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
}

bool TfdmdbBase::ValidateAccount(const QString &, int, const QString &, QString &) { return false; }

// Field and operator go into the text as they are and must come from the program; the value stays
// a bound parameter.
TSqlText TfdmdbBase::BuildCondition(const QString &field, const QString &op, const TSqlText &value)
{
    return {field + op + value.Text, value.Params};
}

void TfdmdbBase::UpgradeDatabase() { NotProvided("UpgradeDatabase"); }
void TfdmdbBase::SaveDbVersion(bool) { NotProvided("SaveDbVersion"); }

void TfdmdbBase::SetConnection(const QSqlDatabase &connection)
{
    if (!connection.isValid())
        return;
    // Defaults that a subclass may replace after calling this, as TdmCorvan does. The filter is
    // dropped too, since it was built for the earlier books.
    DnlTable = QStringLiteral("DnlBanks");
    BalanceTable = QStringLiteral("Balances");
    ParamTable = QStringLiteral("OBKPARAMS");
    ViewFilter = {};
    DatabaseName = connection.databaseName();
    HostName = connection.hostName();
    Connection = connection;
    // The books compare keys folded by the program; a later opening of this connection (a
    // reconnect) gets the same folding from the process-wide hook.
    if (connection.driverName() == QLatin1String("QSQLITE")) {
        InstallSqliteCaseFolding();
        AddSqliteCaseFolding(connection);
    }
}

void TfdmdbBase::OpenDatabase() { NotProvided("OpenDatabase"); }
bool TfdmdbBase::CheckTable(const QString &) { return true; }

void TfdmdbBase::StartTransaction()
{
    // The flag follows the driver's answer, so a transaction that did not start is not committed
    // later.
    if (!FTransActive && Connection.isOpen())
        FTransActive = Connection.transaction();
}

// Ends a helper's own transaction. NoAutoCommit blocks this inside a unit of work, where EndWork
// alone decides; without an open transaction there is nothing to do.
void TfdmdbBase::CommitWork()
{
    if (NoAutoCommit || !FTransActive)
        return;
    Connection.commit(); // a failed commit shows at the next statement
    FTransActive = false;
}

// Ends the helper's transaction and does not touch the query object, which its TQueryPtr frees.
// Values must be read before this call, as it may commit.
void TfdmdbBase::CloseQuery(TDbQuery *) { CommitWork(); }

bool TfdmdbBase::HandleDatabaseError(QObject *, const TDatabaseError &) { return false; }

QString TfdmdbBase::MaxSql(const QString &field)
{
    return QStringLiteral("SELECT Max(") + field + QStringLiteral(") FROM  ") + DnlTable;
}
QString TfdmdbBase::MinSql(const QString &field)
{
    return QStringLiteral("SELECT MIN(") + field + QStringLiteral(") FROM  ") + DnlTable;
}

QDate TfdmdbBase::GetFieldDate(const QVariant &field)
{
    if (ModuleType == mtpallad)
        return StrToDateValue(VariantToText(field));
    return field.toDate();
}

QString TfdmdbBase::DateToSql(const QDate &date) { return date.toString(ProcessFormat().ShortDateFormat()); }
// Goes through the virtual DateToSql, so a connector that changes the SQL form changes the
// displayed form with it unless it overrides both.
QString TfdmdbBase::DateToDisplay(const QDate &date) { return DateToSql(date); }

QString TfdmdbBase::DateTimeToDisplay(const QDateTime &dateTime)
{
    return dateTime.toString(ProcessFormat().ShortDateFormat() + QStringLiteral(" hh:mm:ss"));
}

QString TfdmdbBase::GetAbbreviationTable()
{
    return IsOsfFamily(ModuleType) ? QStringLiteral("Abreviat") : QStringLiteral("Abreviation");
}

QDate TfdmdbBase::StrToDateValue(const QString &text) { return ShortTextToDate(text); }

bool TfdmdbBase::TableExists(const QString &tableName)
{
    QStringList names;
    GetTableNames(names);
    // Relies on GetTableNames giving names in upper case; an override that lists them as stored
    // would make existing tables look absent.
    return names.contains(tableName.toUpper(), Qt::CaseSensitive);
}

bool TfdmdbBase::GetTableNames(QStringList &) { NotProvided("GetTableNames"); }
void TfdmdbBase::LoadBankAccounts(QList<TNamedId> &) { NotProvided("LoadBankAccounts"); }
int TfdmdbBase::AddBankAccount(const QString &) { NotProvided("AddBankAccount"); }
QString TfdmdbBase::GetBankAccountLedger(int) { NotProvided("GetBankAccountLedger"); }
void TfdmdbBase::UpdateBankAccount(const QString &, const QString &, int) { NotProvided("UpdateBankAccount"); }
int TfdmdbBase::GetPeriodOfDate(TPeriodInfo &, const QDate &) { return 0; }

// The date is bound as text in the DateToSql form. Connectors of databases with a real date type
// can bind the date itself instead, as TdmCorvan does.
TSqlText TfdmdbBase::QuotedDateSql(const QDate &date) { return {QStringLiteral("?"), {DateToSql(date)}}; }

TSqlText TfdmdbBase::GetTransactionSelectSql(const TSqlText &)
{
    return {QStringLiteral("SELECT * FROM ") + DnlTable, {}};
}

TCents TfdmdbBase::GetAccountMovement(const QString &, int, const QDate &, const QDate &)
{
    NotProvided("GetAccountMovement");
}

void TfdmdbBase::ClearMasterList(int) { NotProvided("ClearMasterList"); }

TSqlText TfdmdbBase::DateCondition(const QString &field, const QString &op, const QDate &date)
{
    const TSqlText value = QuotedDateSql(date);
    return {QLatin1Char('(') + field + op + value.Text + QLatin1Char(')'), value.Params};
}

QString TfdmdbBase::GetAccountDescription(const QString &, const QString &) { NotProvided("GetAccountDescription"); }
bool TfdmdbBase::IsBankAccount(const QString &) { NotProvided("IsBankAccount"); }
bool TfdmdbBase::IsNonTaxAccount(const QString &) { return false; }
void TfdmdbBase::EnsureTransactionColumns() { NotProvided("EnsureTransactionColumns"); }

void TfdmdbBase::SaveBalance(const QString &, int, const QDate &, const QDate &, TCents, TCents, TCents)
{
    NotProvided("SaveBalance");
}

TCents TfdmdbBase::GetOpeningBalance(const QString &, const QDate &) { NotProvided("GetOpeningBalance"); }
void TfdmdbBase::SaveSplitLine(const TSplitLine &) { NotProvided("SaveSplitLine"); }
int TfdmdbBase::NextSplitID() { NotProvided("NextSplitID"); }
bool TfdmdbBase::FindSavedSplit(const QString &, int &) { NotProvided("FindSavedSplit"); }
bool TfdmdbBase::SavedSplitExists(const QString &) { NotProvided("SavedSplitExists"); }
TCents TfdmdbBase::GetTaxAmount(const QString &, TCents) { return 0; }
void TfdmdbBase::EnsureSplitAndBalanceTables() { NotProvided("EnsureSplitAndBalanceTables"); }
TCents TfdmdbBase::GetAccountBalance(const QString &, const QDate &) { return 0; }
void TfdmdbBase::LoadUsers(QList<TNamedId> &list) { list.clear(); }
int TfdmdbBase::GetAccountID(const QString &, int) { return -1; }
QString TfdmdbBase::FormatAccountCode(const QString &code, int) { return code; }
int TfdmdbBase::NextExportDocNumber() { return 0; }

void TfdmdbBase::CompleteAccountCode(const QString &partial, QString &description, QString &code)
{
    CompleteAccountCodeFrom(
        {QStringLiteral("SELECT COUNT(*) FROM account WHERE WAccountTypeID=0 AND SAccountCode like ?"),
         QStringLiteral("SELECT SAccountCode,SDescription FROM account WHERE WAccountTypeID=0 AND "
                        "SAccountCode like ?"),
         QStringLiteral("select SAccountCode,SDescription from account where WAccountTypeID=0 AND "
                        "SAccountCode like ? and SAccountCOde<>? ORDER BY SAccountCode")},
        partial, description, code);
}

// Completes a partly typed code, here with lengths 4 and 3. "12" is first tried as a prefix; if
// exactly one account starts with it, that one is taken. Otherwise it is padded to main account
// "1200", which is tried the same way. Failing that, the first sub-account below "1200" other than
// "1200000" is taken, say "1200001". If there is none, code stays "1200" and the description is
// left as it was. A code of 7 or more characters is returned unchanged.
void TfdmdbBase::CompleteAccountCodeFrom(const TCompletionSql &sql, const QString &partial, QString &description,
                                         QString &code)
{
    code = partial;
    const int full = MainAccLen + SubAccLen;
    if (code.size() >= full)
        return;
    auto takeSingle = [&](const QString &prefix) {
        // Both none and several count as no match, and so does a failed count, which QueryInteger
        // reports as 0.
        if (QueryInteger(sql.Count, {prefix + QLatin1Char('%')}) != 1)
            return false;
        QString c, d;
        QueryPair(sql.Take, c, d, {prefix + QLatin1Char('%')});
        code = c;
        description = d;
        return true;
    };
    if (takeSingle(partial))
        return;
    QString padded = partial;
    if (padded.size() < MainAccLen)
        padded = padded.leftJustified(MainAccLen, QLatin1Char('0'));
    const QString main = padded.left(MainAccLen);
    const QString sub = padded.mid(MainAccLen, SubAccLen).trimmed();
    code = main + sub;
    // Since a full-length code has already returned, this is reached with SubAccLen 0, when the
    // padded main account is the whole answer.
    if (sub.size() >= SubAccLen)
        return;
    if (takeSingle(main))
        return;
    QString c, d;
    // The excluded code is the main account itself, whose sub-account part is all zeros; without
    // this it would sort first and be chosen.
    QueryPair(sql.Nearest, c, d, {main + sub + QLatin1Char('%'), main + QString(SubAccLen, QLatin1Char('0'))});
    if (!c.isEmpty()) {
        code = c;
        description = d;
    }
}

QString TfdmdbBase::GetBranchCode() { return QString(); }
void TfdmdbBase::UpdateAccount(int, const TAccRecord &) {}
void TfdmdbBase::DeleteAccount(int, const QString &) { NotProvided("DeleteAccount"); }
void TfdmdbBase::AddAccount(int, const TAccRecord &) { NotProvided("AddAccount"); }
void TfdmdbBase::DeleteAllAccounts(int) { NotProvided("DeleteAllAccounts"); }
QString TfdmdbBase::GetDefaultAccount(int) { return QString(); }

double TfdmdbBase::QueryFloat(const QString &sql, double defaultValue, const QVariantList &params)
{
    const QVariant value = QueryValue(sql, params);
    bool ok = false;
    // NULL leaves ok false, so it gives the default just as unreadable text does, and not 0.
    const double d = value.isNull() ? 0.0 : value.toDouble(&ok);
    return ok ? d : defaultValue;
}

TCents TfdmdbBase::QueryAmount(const QString &sql, const QVariantList &params)
{
    // Straight from the driver's number: its display text ("1e+05" for a sum of 100000) is
    // not an amount.
    return AmountToCents(QueryValue(sql, params));
}

// Unlike QueryString this lets a database error through to the caller. Both results are cleared
// first, so a query without rows does not leave old values in them.
void TfdmdbBase::QueryPair(const QString &sql, QString &first, QString &second, const QVariantList &params)
{
    first.clear();
    second.clear();
    TQueryPtr query = OpenQuery(sql, params);
    if (query->First()) {
        first = VariantToText(query->Value(0));
        second = VariantToText(query->Value(1));
    }
}

int TfdmdbBase::ReadIntSetting(int typeId, const QString &name, int defaultValue)
{
    return TextToInt(ReadSetting(typeId, name), defaultValue);
}

void TfdmdbBase::WriteDateSetting(int typeId, const QString &name, const QDate &date)
{
    // A fixed form independent of the process date format, so ReadDateSetting can still read the
    // date after that format has changed.
    WriteSetting(typeId, name, date.toString(QStringLiteral("yyyy-MM-dd")), QString());
}

QDate TfdmdbBase::ReadDateSetting(int typeId, const QString &name, const QDate &defaultValue)
{
    const QString text = ReadSetting(typeId, name).trimmed();
    if (text.isEmpty())
        return defaultValue;
    bool okY, okM, okD;
    // Takes year, month and day from fixed positions: "2024-03-05" is cut at 0, 5 and 8. An
    // impossible day such as "2024-02-30" gives the default.
    const QDate date(text.mid(0, 4).toInt(&okY), text.mid(5, 2).toInt(&okM), text.mid(8, 2).toInt(&okD));
    return okY && okM && okD && date.isValid() ? date : defaultValue;
}

bool TfdmdbBase::FieldExists(const TDbQuery &query, const QString &name) { return query.FieldExists(name); }

// The default of 100 matches the '100' that EnsureBatchCounter inserts, so books without the row
// and books with a fresh one start at the same number.
int TfdmdbBase::NextBatchNumber() { return ReadIntSetting(0, QStringLiteral("GEN_NextBat_NBR"), 100); }

// Reads the number and writes it back one higher in two statements. Runs working at the same time
// are kept apart when the unit has called TakeBatchCounter first.
void TfdmdbBase::IncBatchNumber()
{
    WriteSetting(0, QStringLiteral("GEN_NextBat_NBR"), QString::number(NextBatchNumber() + 1), QString());
}

namespace {

const QString kCounterExists =
    QStringLiteral("SELECT 1 FROM ObkParams WHERE WTypeID=0 AND WValue=19 AND lower(SSEARCH)='gen_nextbat_nbr'");

} // namespace

void TfdmdbBase::EnsureBatchCounter()
{
    // Inside a unit CommitWork does nothing, so the new row would stay hidden from other runs
    // until the unit ended and would vanish with a rollback.
    if (FWorkDepth > 0)
        throw TDatabaseError(QStringLiteral("The batch counter is added only outside a unit of work"));
    if (!QueryValue(kCounterExists).isNull())
        return;
    try {
        // Run directly and not through ExecSQL, so that losing the race to another run is not
        // reported through SwallowError.
        TDbQuery add(Connection,
                     QStringLiteral("INSERT INTO ObkParams (WTypeID,SSEARCH,SApply,WValue,SAccount,SWords) "
                                    "VALUES (0,'GEN_NextBat_NBR','100',19,'','')"));
        add.Exec();
        CommitWork();
    } catch (const TDatabaseError &) {
        // Another run added it at the same moment, and the key kept one of the two.
    }
}

// Call this first in the unit, before NextBatchNumber and IncBatchNumber. The UPDATE changes no
// value and holds just a row that exists, so EnsureBatchCounter has to have run before the unit
// began.
void TfdmdbBase::TakeBatchCounter()
{
    if (FWorkDepth == 0)
        throw TDatabaseError(QStringLiteral("The batch counter is taken only inside a unit of work"));
    // Writing the row takes it until the unit ends: a run that holds it is waited for. On
    // SQLite the first write takes the whole file for writing, which is why nothing the unit
    // reads comes before it. Firebird reports an update conflict once the other run ended,
    // since this unit's view of the books began before that; started again, the unit sees it.
    TDbQuery take(Connection,
                  QStringLiteral("UPDATE ObkParams SET SApply=SApply WHERE WTypeID=0 AND WValue=19 AND "
                                 "lower(SSEARCH)='gen_nextbat_nbr'"));
    // Run directly, so that an error reaches the caller at once and the unit does not go on
    // without holding the row.
    take.Exec();
}

QDate TfdmdbBase::PostedDateBound(const QString &boundSql)
{
    TSqlText sql{boundSql, {}};
    // The bound covers the lines in view, not the whole table, so its filter and parameters go
    // along.
    if (!ViewFilter.IsEmpty())
        sql.Join(QStringLiteral(" WHERE "), ViewFilter);
    try {
        TQueryPtr q = OpenQuery(sql.Text, sql.Params);
        if (!q->First())
            return Today();
        const QVariant v = q->Value(0);
        // Databases with a date type give the date itself; the package date readers only
        // see the texts of books that keep dates as text.
        if ((v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) && v.toDate().isValid())
            return v.toDate();
        // MIN or MAX over no lines is NULL; it fails the date test above, becomes an empty text
        // here and gives today.
        const QString text = VariantToText(v);
        return text.trimmed().isEmpty() ? Today() : PackageTextToDate(text);
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return Today();
    }
}

QDate TfdmdbBase::GetMinPostedDate() { return PostedDateBound(MinSql(QStringLiteral("DPostedDate"))); }

QDate TfdmdbBase::GetMaxPostedDate() { return PostedDateBound(MaxSql(QStringLiteral("DPostedDate"))); }

TSqlText TfdmdbBase::BuildPeriodFilter()
{
    // The default is worked out before ReadDateSetting is called, so the minimum and maximum
    // queries run even when both dates are stored for the bank account.
    const QDate from = ReadDateSetting(1, QStringLiteral("saveAsFROM_") + BankAccount, GetMinPostedDate());
    const QDate to = ReadDateSetting(1, QStringLiteral("saveAsTo_") + BankAccount, GetMaxPostedDate());
    const int show = ReadIntSetting(0, QStringLiteral("Sets_Show_Option"), -1);
    TSqlText filter{ViewFilter.Text.trimmed(), ViewFilter.Params};
    filter.Join(QStringLiteral(" AND "), {QStringLiteral("BClosed<>1"), {}});
    // The order of the joins is also the order of the bound values: those of ViewFilter, then the
    // from date, then the to date. Both days belong to the period.
    filter.Join(QStringLiteral(" AND "),
                BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), QuotedDateSql(from)));
    filter.Join(QStringLiteral(" AND "),
                BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), QuotedDateSql(to)));
    // Option 1 keeps the deposits and 2 the rest; any other value, including the default -1, shows
    // both.
    if (show == 1)
        filter.Text += QStringLiteral(" AND (BDeposits=1)");
    else if (show == 2)
        filter.Text += QStringLiteral(" AND (BDeposits=0)");
    return filter;
}

// Books differ in the table and in the key column that hold abbreviations. An unknown key gives an
// empty text.
QString TfdmdbBase::LookupAbbreviation(QChar key)
{
    if (IsOsfFamily(ModuleType))
        return QueryString(QStringLiteral("SELECT SAbreviation FROM Abreviat WHERE CKey=?"), {QString(key)});
    if (ModuleType == mtpallad)
        return QueryString(QStringLiteral("SELECT SText FROM obkAbreviation WHERE SCode=?"), {QString(key)});
    return QueryString(QStringLiteral("SELECT SText FROM Abreviation WHERE SCode=?"), {QString(key)});
}

// Brings the codes of the listed packages to two digits and leaves others alone: "5" and "05" give
// "05", "015" gives "15", and "15" returns unchanged at the early exit because it has no leading
// zero.
QString TfdmdbBase::FormatTaxCode(const QString &code)
{
    switch (ModuleType) {
    case mtPastel:
    case mtpallad:
    case mtCorvan:
    case mtSageOne:
    case mtXero:
    case mtTillora:
        break;
    default:
        return code;
    }
    int i = 0;
    while (i < code.size() && code.at(i) == QLatin1Char('0'))
        ++i;
    if (i == 0 && code.size() != 1)
        return code;
    const QString rest = code.mid(i);
    return rest.size() == 1 ? QStringLiteral("0") + rest : rest;
}

namespace {

// The bank's name in the bank-account register: the entry of the bank's ledger account, else
// the entry the account's own lines carry; empty when there is none.
QString BankRegisterName(TfdmdbBase &books, const TBankRecord &bank)
{
    QList<TNamedId> entries;
    try {
        books.LoadBankAccounts(entries);
        const QString ledger = bank.Account.Code.trimmed();
        if (!ledger.isEmpty())
            for (const TNamedId &entry : entries)
                if (books.GetBankAccountLedger(entry.Id).trimmed().compare(ledger, Qt::CaseInsensitive) == 0)
                    return entry.Name.trimmed();
        // A register entry without a ledger account is known by the number on the lines.
        if (!bank.StatementAccount.trimmed().isEmpty() && !entries.isEmpty()) {
            const int id = books.QueryInteger(QStringLiteral("SELECT Max(WBANKID) FROM ") + books.DnlTable
                                                  + QStringLiteral(" WHERE SACCOUNTCODE=?"),
                                              {bank.StatementAccount});
            for (const TNamedId &entry : entries)
                if (id > 0 && entry.Id == id)
                    return entry.Name.trimmed();
        }
    } catch (const TDatabaseError &) {
        // Books whose package keeps no register of bank accounts.
    }
    return {};
}

} // namespace

bool TfdmdbBase::LookupBankLedger(TBankRecord &bank)
{
    // The bank's name comes along, so every window naming the bank can show it.
    QString words, value;
    // ReadSettingPair fills words first and value second: the value is the ledger code and the
    // words are its description, the same layout WriteBankLedger stores under type 3.
    ReadSettingPair(3, bank.StatementAccount, words, value);
    bank.Account.Code = value;
    bank.Account.Description = words;
    bank.BankName = BankRegisterName(*this, bank);
    // True means a ledger account is assigned. The bank's name may have been found in the register
    // even when this is false.
    return !value.trimmed().isEmpty();
}

void TfdmdbBase::WriteBankLedger(const QString &statementAccount, const QString &ledgerCode, const QString &description)
{
    // A blank statement account is not stored, as the setting would have no name to be found by.
    if (!statementAccount.trimmed().isEmpty())
        WriteSettingPair(3, statementAccount, ledgerCode.trimmed(), description);
}

// Empty or non-numeric text gives 0.
int TfdmdbBase::GetBankTypeId() const { return TextToInt(BankTypeId, 0); }

} // namespace tillora
