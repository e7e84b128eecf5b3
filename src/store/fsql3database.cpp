#include "store/fsql3database.h"

#include "core/broker.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QScopeGuard>

namespace tillora {

namespace {

// The creation texts of the schema make their table unconditionally; CreateTables must also
// work on books that already hold some of the tables.
QString IfNotExists(const QString &create)
{
    static const QRegularExpression head(QStringLiteral("^\\s*create\\s+table\\s+(?!if\\s+not\\s+exists)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = create;
    return out.replace(head, QStringLiteral("CREATE TABLE IF NOT EXISTS "));
}

// Personal books have no creation text for the budget list that OpenBudgets reads; an empty
// table keeps the list empty instead of failing.
const char kBudgetsCreate[] = "CREATE TABLE IF NOT EXISTS Budgets (SCode VarChar(15),SDescription Varchar(40),"
                              "DStartDate date,DEndDate date,BActive Integer default 1)";

// The tables CreateDatabase drops, in its order.
const char *const kDroppedTables[] = {"DNLBANKS",  "Account", "TaxAccount", "BudgetCost",
                                      "ObkParams", "Budgets", "sysvars"};

// The step that moves the key of DnlBanks to WRecordNo.
constexpr int kKeyRebuildVersion = 120;

} // namespace

void TdmSQL3::RunDirect(const QString &sql)
{
    TDbQuery query(Connection, sql);
    query.Exec();
}

// ---- set-up and names ----

void TdmSQL3::InitConnector()
{
    TdmOSf::InitConnector();
    SetBankTypeId(960);
}

QString TdmSQL3::GetDatabaseName()
{
    QString path = DatabaseName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return path.left(slash).section(QLatin1Char('/'), -1);
}

QString TdmSQL3::GetDataFolder()
{
    if (DatabaseName.endsWith(QLatin1Char('/')) || DatabaseName.endsWith(QLatin1Char('\\')))
        return DatabaseName;
    // Names kept from Windows settings keep their own separator.
    const bool windows = DatabaseName.contains(QLatin1Char('\\')) && !DatabaseName.contains(QLatin1Char('/'));
    return DatabaseName + (windows ? QLatin1Char('\\') : QLatin1Char('/'));
}

bool TdmSQL3::GetTableNames(QStringList &list)
{
    TQueryPtr q = OpenQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';"));
    while (q->Next())
        list.append(q->Value(0).toString().toUpper());
    return true;
}

// ---- dialect ----

QDate TdmSQL3::StrToDateValue(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch m = form.match(text);
    const QDate date =
        m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
    if (!date.isValid())
        throw TDateConversionError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QDate TdmSQL3::QueryDate(const QString &sql, int defaultValue, const QVariantList &params)
{
    try {
        return TdmOSf::QueryDate(sql, defaultValue, params);
    } catch (const TDateConversionError &) {
        return defaultValue == -1 ? Today() : QDate(1899, 12, 30);
    }
}

TSqlText TdmSQL3::BuildCondition(const QString &field, const QString &op, const TSqlText &value)
{
    return {QStringLiteral("Date(") + field + QLatin1Char(')') + op + value.Text, value.Params};
}

TSqlText TdmSQL3::DateCondition(const QString &field, const QString &op, const QDate &date)
{
    const TSqlText value = QuotedDateSql(date);
    return {QStringLiteral("(date(") + field + QLatin1Char(')') + op + value.Text + QLatin1Char(')'), value.Params};
}

QString TdmSQL3::MaxSql(const QString &field)
{
    return QStringLiteral("SELECT Max(DateTime(") + field + QStringLiteral(")) FROM  ") + DnlTable;
}

QString TdmSQL3::MinSql(const QString &field)
{
    return QStringLiteral("SELECT MIN(DateTime(") + field + QStringLiteral(")) FROM  ") + DnlTable;
}

QDate TdmSQL3::FieldToDate(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return value.toDate();
    try {
        return StrToDateValue(value.toString().trimmed());
    } catch (const TDateConversionError &) {
        return QDate();
    }
}

// ---- account lists ----

TQueryPtr TdmSQL3::OpenGLAccounts(const QString &)
{
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription,WFinCat from Account  WHERE "
                                      "BSubAccounts=0 and WAccountTypeID=0  AND SAccountCode<>?"),
                       QStringLiteral("SAccountCode"), {GlobalVars.CurrentBank.Account.Code});
}

TQueryPtr TdmSQL3::OpenBankLedgerAccounts()
{
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription,WFinCat from Account  WHERE "
                                      "BSubAccounts=0 and WFinCat =?"),
                       QStringLiteral("SAccountCode"), {GetBankTypeId()});
}

TQueryPtr TdmSQL3::OpenCostCodes()
{
    return SortedQuery(QStringLiteral("Select SCode,SDescription from Projects "), QStringLiteral("SCode"));
}

TQueryPtr TdmSQL3::OpenTaxCodes()
{
    return SortedQuery(
        QStringLiteral("SELECT SAccountCode,SDescription,WTaxRate/100,DStartDate,DEndDate from TaxAccount "),
        QStringLiteral("SAccountCode"));
}

TQueryPtr TdmSQL3::OpenBudgets()
{
    return SortedQuery(QStringLiteral("Select SCode,SDescription,DstartDate,DEnddate from Budgets where bactive=1"),
                       QStringLiteral("SCode"));
}

// ---- single answers ----

bool TdmSQL3::IsBankAccount(const QString &code)
{
    return QueryInteger(QStringLiteral("SELECT WFinCat FROM account WHERE SaccountCode=?"), {code}) == GetBankTypeId();
}

bool TdmSQL3::GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate)
{
    try {
        TQueryPtr q =
            OpenQuery(QStringLiteral("SELECT DStartDate,DEndDate FROM TaxAccount WHERE SAccountCode=?"), {taxCode});
        if (!q->First())
            return false;
        startDate = FieldToDate(q->Value(0));
        endDate = FieldToDate(q->Value(1));
        return startDate <= date && date <= endDate;
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return false;
    }
}

bool TdmSQL3::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    if (kind != akVatPayRefund || tableName != QLatin1String("ACCOUNT"))
        return TdmOSf::ValidateAccount(tableName, kind, code, description);
    LastAccountCode = code;
    // Compared as stored, as GetTaxAmount reads the rate: a code that validates always has
    // its rate found.
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT SDescription FROM TaxAccount WHERE SAccountCode=?"), {code});
        if (!q->First())
            return false;
        description = q->Value(0).toString().trimmed();
        return true;
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return false;
    }
}

TCents TdmSQL3::GetTaxAmount(const QString &taxCode, TCents amount)
{
    // The rate is kept in hundredths of a percent and read in whole percent, as the books'
    // own lists show it.
    const int64_t rate =
        QueryInteger(QStringLiteral("SELECT WTaxRate/100 FROM Taxaccount WHERE SAccountCode=?"), {taxCode});
    if (rate == 0 || rate == -100)
        return 0;
    // amount - amount / (rate/100 + 1), exactly: amount * rate / (100 + rate).
    return RoundDivHalfAway(__int128(amount) * rate, __int128(100) + rate);
}

TCents TdmSQL3::GetAccountMovement(const QString &account, int sign, const QDate &fromDate, const QDate &toDate)
{
    // Summed as whole cents, so many lines add up without the drift of binary fractions.
    TSqlText sql{QStringLiteral("SELECT sum(CAST(round(FAmount*100) AS INTEGER)*WAMTSGN) FROM  DNLBanks WHERE  "
                                "SAccountCode=?"),
                 {account}};
    sql.Join(QStringLiteral(" AND "),
             BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral(">="), QuotedDateSql(fromDate)));
    sql.Join(QStringLiteral(" AND "),
             BuildCondition(QStringLiteral("DPostedDate"), QStringLiteral("<="), QuotedDateSql(toDate)));
    if (sign == -1)
        sql.Text += QStringLiteral(" AND BDeposits=0");
    else if (sign == 1)
        sql.Text += QStringLiteral(" AND BDeposits=1");
    const QString text = QueryString(sql.Text, sql.Params).trimmed();
    bool ok = false;
    const qlonglong cents = text.toLongLong(&ok);
    return ok ? TCents(cents) : 0;
}

void TdmSQL3::SaveBalance(const QString &bankAccount, int batch, const QDate &startDate, const QDate &endDate,
                          TCents open, TCents close, TCents balance)
{
    // The OR lets a batch already balanced under any account count as present: one statement
    // file gives one balance row.
    if (QueryInteger(QStringLiteral("SELECT WRecordID FROM Balances WHERE SBankAccount=? AND DStartDate=? AND "
                                    "DEndDate=? OR WBatch =? LIMIT 1"),
                     {bankAccount, DateToSql(startDate), DateToSql(endDate), batch})
        >= 1)
        return;
    ExecSQL(QStringLiteral("INSERT INTO Balances (SBankAccount,WBatch,DStartDate,DEnddate,FOpen,FClose,FBalance) "
                           "VALUES (?,?,?,?,?,?,?)"),
            {bankAccount, batch, DateToSql(startDate), DateToSql(endDate), CentsToSqlText(open), CentsToSqlText(close),
             CentsToSqlText(balance)});
}

// ---- schema ----

bool TdmSQL3::TableSqlContains(const QString &tableName, const QString &word)
{
    TQueryPtr q = OpenQuery(QStringLiteral("SELECT sql FROM sqlite_master WHere Type='table' AND Upper(name)=?"),
                            {tableName.toUpper()});
    if (!q->First())
        return false;
    return q->Value(0).toString().toUpper().contains(word.toUpper());
}

void TdmSQL3::CreateSplitAndBalanceIfMissing()
{
    QStringList names;
    GetTableNames(names);
    if (!names.contains(QStringLiteral("OBKSPLIT")) || !names.contains(QStringLiteral("BALANCES"))) {
        RunDirect(schema::ObkSplitCreateOld(schema::TDialect::Sqlite));
        RunDirect(IfNotExists(schema::BalancesCreate(schema::TDialect::Sqlite)));
    }
}

void TdmSQL3::EnsureSplitAndBalanceTables()
{
    // Only the SQLite texts: the Firebird Balances has no self-filled key here, so every
    // SaveBalance into it would fail.
    if (DbVersion < 70)
        return;
    try {
        CreateSplitAndBalanceIfMissing();
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
}

void TdmSQL3::KeepCopyBeforeRecreate()
{
    bool rows = false;
    QStringList names;
    GetTableNames(names);
    for (const char *table : kDroppedTables) {
        const QString name = QString::fromLatin1(table);
        if (!names.contains(name.toUpper()))
            continue;
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT 1 FROM ") + name + QStringLiteral(" LIMIT 1"));
        rows = q->First();
        if (rows)
            break;
    }
    if (!rows)
        return;
    if (FTransActive) {
        Connection.commit();
        FTransActive = false;
    }
    const QString file = Connection.databaseName();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = file + QStringLiteral(".before-upgrade-") + stamp;
    for (int n = 2; QFile::exists(copy); ++n)
        copy = file + QStringLiteral(".before-upgrade-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::copy(file, copy))
        throw TDatabaseError(
            QStringLiteral("The books in %1 are of an unknown older shape and must be re-created, "
                           "but no copy of them could be kept beside them; they were left as they were")
                .arg(file));
    FSavedCopy = copy;
}

void TdmSQL3::CreateDatabase()
{
    TWork work(*this);
    for (const char *table : kDroppedTables)
        RunDirect(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table) + QLatin1Char(';'));
    work.Commit();
}

void TdmSQL3::CreateTables()
{
    // Everything or nothing, and the version last: books never claim a shape they lack.
    TWork work(*this);
    RunDirect(IfNotExists(schema::DnlBanksCreate(schema::TDialect::Sqlite)));
    RunDirect(IfNotExists(schema::ObkParamsCreateFull()));
    RunDirect(IfNotExists(schema::BalancesCreate(schema::TDialect::Sqlite)));
    for (const QString &sql : schema::SqliteAccountTables())
        RunDirect(IfNotExists(sql));
    RunDirect(IfNotExists(schema::AbbreviationCreate()));
    RunDirect(schema::ObkSplitCreateOld(schema::TDialect::Sqlite));
    RunDirect(QString::fromLatin1(kBudgetsCreate));
    auto restore = qScopeGuard([this, before = DbVersion] { DbVersion = before; });
    DbVersion = 70;
    SaveDbVersion(true);
    work.Commit();
    restore.dismiss();
}

void TdmSQL3::DetectSchemaVersion()
{
    // Books of releases without a version row: their DnlBanks text tells how far they got.
    if (TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("BCanExport")))
        DbVersion = 23;
    if (TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("BDeposits")))
        DbVersion = 30;
    else if (TableSqlContains(GetAbbreviationTable(), QStringLiteral("CKey2")))
        DbVersion = 30;
    if (TableSqlContains(QStringLiteral("DnlBanks"), QStringLiteral("VarCHAR(80)")))
        DbVersion = 35;
    SaveDbVersion(true);
}

void TdmSQL3::RebuildTable(const schema::TRebuild &r)
{
    CheckSqlIdentifier(r.Table);
    CheckSqlIdentifier(r.TempTable);
    RunDirect(r.TempCreate);
    RunDirect(QStringLiteral("INSERT INTO ") + r.TempTable + QStringLiteral(" SELECT * FROM ") + r.Table);
    RunDirect(QStringLiteral("DROP TABLE ") + r.Table);
    RunDirect(r.NewCreate);
    RunDirect(QStringLiteral("INSERT INTO ") + r.Table + QStringLiteral(" SELECT * FROM ") + r.TempTable);
    RunDirect(QStringLiteral("DROP TABLE ") + r.TempTable);
}

bool TdmSQL3::RebuildWithPrimaryKey(const QString &tableName, const QString &keyColumns)
{
    const QString table = tableName.trimmed();
    CheckSqlIdentifier(table);
    const QString oldName = QStringLiteral("old_") + table;
    const QString stored = QueryString(QStringLiteral("SELECT SQL FROM sqlite_master WHERE lower(name)=? and "
                                                      "lower(type)='table'"),
                                       {table.toLower()});
    if (stored.isEmpty())
        return false;
    const QString create = schema::SqliteWithPrimaryKey(stored, keyColumns);
    // SQLite ignores this pragma inside a transaction, so it frames the unit.
    auto pragma = [this](const QString &sql) {
        if (FTransActive && !NoAutoCommit) {
            Connection.commit();
            FTransActive = false;
        }
        if (FTransActive)
            return;
        try {
            RunDirect(sql);
        } catch (const TDatabaseError &) {
            // books without foreign keys lose nothing by it
        }
    };
    pragma(QStringLiteral("PRAGMA foreign_keys=off;"));
    bool done = false;
    try {
        TWork work(*this);
        RunDirect(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" RENAME TO ") + oldName + QLatin1Char(';'));
        RunDirect(create);
        RunDirect(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" SELECT * FROM ") + oldName
                  + QLatin1Char(';'));
        // One more than the rows, so an empty table passes and a failed count (0) does not.
        const int n = QueryInteger(QStringLiteral("SELECT Count(*)+1 from ") + table);
        const int m = QueryInteger(QStringLiteral("SELECT Count(*)+1 from ") + oldName);
        if (n == m && n > 0) {
            RunDirect(QStringLiteral("DROP Table ") + oldName);
            work.Commit();
            done = true;
        }
    } catch (const TDatabaseError &e) {
        SwallowError(e);
    }
    pragma(QStringLiteral(" PRAGMA foreign_keys=on;"));
    return done;
}

bool TdmSQL3::UpgradeTo(int version)
{
    const schema::TUpgradeStep *step = schema::SqliteStep(version);
    const int written = step ? step->Version : version;
    if (version <= 100) {
        // The step, its rebuilds and its version are one unit: a failure leaves the books as
        // they were and the next opening runs the whole step again.
        auto restore = qScopeGuard([this, before = DbVersion] { DbVersion = before; });
        TWork work(*this);
        for (const schema::TRebuild &r : schema::SqliteRebuilds(version))
            RebuildTable(r);
        if (step) {
            for (const QString &sql : step->Statements)
                RunDirect(sql);
            for (const schema::TStepSetting &s : step->Settings)
                WriteSetting(s.TypeId, s.Name, s.Value, QString());
        }
        DbVersion = written;
        SaveDbVersion(true);
        work.Commit();
        restore.dismiss();
        return true;
    }
    // From here on a statement that fails (mostly a column already there) is passed over.
    if (step) {
        for (const QString &sql : step->Statements) {
            if (version <= 130)
                ExecuteDirect(sql);
            else
                ExecSQL(sql);
        }
    }
    if (const schema::TKeyRebuild *key = schema::SqliteKeyRebuild(version)) {
        // The version is written only when the key moved; in memory the chain goes on, and
        // without the key no later step records its version either.
        DbVersion = written;
        FRecordKeyTried = true;
        FRecordKeyMissing = !RebuildRecordKey(*key);
        if (!FRecordKeyMissing)
            SaveDbVersion(true);
        return true;
    }
    if (step) {
        for (const schema::TStepSetting &s : step->Settings)
            WriteSetting(s.TypeId, s.Name, s.Value, QString());
    }
    SetVersion(written);
    return true;
}

void TdmSQL3::UpgradeDatabase()
{
    if (!Connection.isOpen() && !Connection.open())
        RaiseDatabaseError(Connection.lastError().text(), QString(),
                           QStringLiteral("Could not open the books %1: ").arg(Connection.databaseName()));
    FCreatedNow = false;
    FSavedCopy.clear();
    FRecordKeyMissing = false;
    FRecordKeyTried = false;
    // The refusal a previous opening left on this connection would stop the rebuild itself.
    GuardLineWrites();
    DbVersion = 0;
    // A version that cannot be read raises here; only one actually read decides on the drops.
    SaveDbVersion(false);
    if (DbVersion < 18)
        DetectSchemaVersion();
    if (DbVersion <= 18) {
        KeepCopyBeforeRecreate();
        TWork work(*this);
        CreateDatabase();
        CreateTables();
        work.Commit();
        FCreatedNow = true;
    }
    if (DbVersion <= 19) {
        TWork work(*this);
        RunDirect(schema::ParamsCleanup());
        DbVersion = 19;
        SaveDbVersion(true);
        work.Commit();
    }
    if (DbVersion < 21)
        UpgradeTo(21);
    if (DbVersion < 23)
        UpgradeTo(23);
    if (DbVersion < 30)
        UpgradeTo(30);
    if (DbVersion <= 35) {
        ExecSQL(schema::EmptyAccountCleanup());
        DbVersion = 35;
    }
    if (DbVersion < 50)
        UpgradeTo(50);
    if (DbVersion < 60)
        UpgradeTo(60);
    if (DbVersion < 70)
        UpgradeTo(70);
    if (DbVersion == 70) {
        // Books left at 70 by an interrupted creation lack tables the later steps alter;
        // the creation makes only what is missing.
        if (!FCreatedNow)
            CreateTables();
        UpgradeTo(80);
    }
    if (DbVersion <= 80)
        EnsureSplitAndBalanceTables();
    static const std::pair<int, int> next[] = {{80, 90},   {90, 95},   {100, 105}, {105, 110},
                                               {110, 120}, {120, 130}, {130, 140}, {140, 150}};
    for (const auto &[from, to] : next) {
        if (from == 100 && DbVersion >= 95 && DbVersion < 100)
            UpgradeTo(100);
        if (DbVersion == from)
            UpgradeTo(to);
    }
    // Books an earlier release carried past the key rebuild without the key get it now.
    if (DbVersion >= kKeyRebuildVersion && !FRecordKeyTried && !HasRecordKey())
        FRecordKeyMissing = !RebuildRecordKey(*schema::SqliteKeyRebuild(kKeyRebuildVersion));
    GuardLineWrites();
    ExecuteDirect(QString::fromLatin1(kBudgetsCreate));
    // A statement of 100,000 lines touches more pages than SQLite's default cache holds.
    ExecuteDirect(QStringLiteral("PRAGMA cache_size=-65536"));
    // The importer looks up the stored lines of one account and period.
    ExecuteDirect(
        QStringLiteral("CREATE INDEX IF NOT EXISTS IX_DnlBanks_AccountDate ON DnlBanks (SAccountCode, DTransDate)"));
    // The grid opens an account in posting order: its first rows come from this index without
    // sorting the whole account, and the view's count and the period's first and last posting
    // date read the index alone (it holds every column their conditions name).
    ExecuteDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_DnlBanks_AccountPosted ON DnlBanks "
                                 "(SAccountCode, DPostedDate, WDaylineID, WLineTypeID, BClosed)"));
    if (DbVersion != schema::CurrentDbVersion)
        SaveDbVersion(true);
    // The books are at the version they record, not where the chain got to in memory.
    if (FRecordKeyMissing)
        SaveDbVersion(false);
}

void TdmSQL3::SaveDbVersion(bool write)
{
    if (write && FRecordKeyMissing && DbVersion >= kKeyRebuildVersion)
        return;
    TdmOSf::SaveDbVersion(write);
}

QString TdmSQL3::LinesRefusedText()
{
    return QStringLiteral("The bank lines of these books cannot be changed: their record numbers are not unique, "
                          "because the bank transaction table could not be rebuilt with its key on them. Close the "
                          "books and open them again; the rebuild is tried at every opening.");
}

bool TdmSQL3::HandleDatabaseError(QObject *sender, const TDatabaseError &error)
{
    if (error.Message() == LinesRefusedText()) {
        ShowErrorMsg(HtmlEscape(error.Message()), 0);
        return true;
    }
    return TdmOSf::HandleDatabaseError(sender, error);
}

bool TdmSQL3::HasRecordKey()
{
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT name FROM pragma_table_info('DnlBanks') WHERE pk>0"));
        QStringList key;
        while (q->Next())
            key << q->Value(0).toString();
        return key.size() == 1 && key.front().compare(QLatin1String("WRecordNo"), Qt::CaseInsensitive) == 0;
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return false;
    }
}

bool TdmSQL3::RebuildRecordKey(const schema::TKeyRebuild &key)
{
    // Lines added while the key was missing got the column's default 0, and older copies of a
    // number may repeat: the first line of a number keeps it, every other line gets one of its
    // own above the highest, so the key can be built and no update reaches two lines.
    ExecuteDirect(QStringLiteral("UPDATE DnlBanks SET WRecordNo = (SELECT MAX(MAX(WRecordNo),0) FROM DnlBanks) + rowid "
                                 "WHERE rowid IN (SELECT d.rowid FROM DnlBanks d WHERE d.WRecordNo<=0 OR EXISTS "
                                 "(SELECT 1 FROM DnlBanks e WHERE e.WRecordNo=d.WRecordNo AND e.rowid<d.rowid))"));
    if (!RebuildWithPrimaryKey(key.Table, key.KeyColumns))
        return false;
    // What the key's step makes once the key holds, and what the later steps add to it.
    for (const QString &sql : key.AfterSuccess)
        ExecuteDirect(sql);
    if (DbVersion >= 140) {
        for (const QString &sql : schema::SqliteStep(140)->Statements)
            ExecuteDirect(sql);
    }
    return true;
}

void TdmSQL3::GuardLineWrites()
{
    // Temporary triggers belong to this connection: every writer of lines meets the refusal,
    // and nothing of it stays in the file.
    static const char *const kEvents[] = {"INSERT", "UPDATE"};
    for (const char *event : kEvents) {
        const QString name = QStringLiteral("tillora_refuse_line_") + QString::fromLatin1(event).toLower();
        if (!FRecordKeyMissing) {
            ExecuteDirect(QStringLiteral("DROP TRIGGER IF EXISTS temp.") + name);
            continue;
        }
        QString text = LinesRefusedText();
        text.replace(QLatin1Char('\''), QLatin1String("''"));
        ExecuteDirect(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 BEFORE %2 ON main.DnlBanks BEGIN SELECT "
                                     "RAISE(ABORT, '%3'); END")
                          .arg(name, QString::fromLatin1(event), text));
    }
}

} // namespace tillora
