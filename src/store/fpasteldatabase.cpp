/*
 * Answers the lists, account checks, periods and balances of a Pastel company from its Btrieve
 * files. OpenDatabase has to run first: it connects the Btrieve side and finds the ledger columns
 * the balances need. Each Load method copies one kind of data into its SQLite table when no rows
 * are there yet, and the Open methods and ValidateAccount call the matching Load before they
 * query. ClearMasterList deletes the copied rows, so that the next call reads the file again.
 * GetPeriodOfDate and GetAccountBalance read the files directly, and only the last balance is
 * remembered.
 */
#include "store/fpasteldatabase.h"

#include "core/broker.h"
#include "core/globals.h"
#include "store/dbquery.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace tillora {

namespace {

// Pastel keeps bank accounts in this financial category of the ledger.
constexpr int kBankCategory = 60;
// Period columns come in runs of this length; the offsets 13, 26 and 39 in GetPeriodOfDate rest on
// the same number.
constexpr int kPeriods = 13;

const QString kReloadTaxSetting = QStringLiteral("MustReloadTaxTable");

// The counter is shared by all connectors of the process and atomic, so two that open at once
// still draw different numbers. It is raised before use, so the first number is 0x5001, and the
// mask makes 0 follow 0xffff.
quint16 NextClientNumber()
{
    static std::atomic<unsigned> counter{0x5000};
    return quint16(++counter & 0xffff);
}

QDate DateOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return value.toDate();
}

} // namespace

TdmPastel::TdmPastel() : FBtrv(std::make_unique<TBTRVDatabase>(QStringLiteral("BTRVDatabase"))) {}

TdmPastel::~TdmPastel() { CloseBtrieve(); }

void TdmPastel::InitConnector()
{
    TdmSQL3::InitConnector();
    SetBankTypeId(kBankCategory);
}

// Errors of the company connection end here, because the destructor calls this and an exception
// leaving a destructor ends the program.
void TdmPastel::CloseBtrieve()
{
    try {
        FBtrv->SetConnected(false);
    } catch (const TTilloraError &) {
        // the company's files are only read: nothing is lost when closing them fails
    }
}

void TdmPastel::ClosePackage() { CloseBtrieve(); }

void TdmPastel::Reconnect()
{
    TdmSQL3::Reconnect();
    CloseBtrieve();
}

void TdmPastel::OpenDatabase()
{
    TdmSQL3::OpenDatabase();
    CloseBtrieve();
    // The period columns and the remembered balance belong to the company opened before; kept,
    // they would answer for the wrong books.
    FPeriodBaseKnown = false;
    FPeriodBase = -1;
    FBalanceKnown = false;
    FBtrv->SetClientID(NextClientNumber());
    FBtrv->SetClientApp(QStringLiteral("AA"));
    FBtrv->SetDatabaseName(QFileInfo(DatabaseName).absolutePath());
    FBtrv->SetDDFPaths(TBTRVDatabase::dpAbsolute);
    FBtrv->SetConnected(true);
    if (ModuleType != mtPastel)
        return;
    auto ledger = OpenPastelTable(QStringLiteral("LedgerMaster"), TBTRVTable::foManual);
    // The ledger is read by position: field 0 is the category, 1 the number, 2 the description.
    // The number's name is kept because GetAccountBalance locates its record by field name.
    FLedgerCategoryField = ledger->FieldCount() > 0 ? ledger->Field(0).FieldName : QString();
    FLedgerNumberField = ledger->FieldCount() > 1 ? ledger->Field(1).FieldName : QString();
    FLedgerDescField = ledger->FieldCount() > 2 ? ledger->Field(2).FieldName : QString();
    FThisFirst = -1;
    // The first column whose name holds THIS01 starts the current year's 13 balances, and the
    // previous year's 13 follow directly. Without one, FThisFirst stays -1 and GetAccountBalance
    // answers 0.
    for (int i = 0; i < ledger->FieldCount(); ++i)
        if (ledger->Field(i).FieldName.toUpper().contains(QLatin1String("THIS01"))) {
            FThisFirst = i;
            break;
        }
}

// The caller owns the table; each use here is a local that is gone when the method returns.
// Read-only is set before Open, so the company's file is never opened for writing.
std::unique_ptr<TBTRVTable> TdmPastel::OpenPastelTable(const QString &tableName, TBTRVTable::TOffsets offsets)
{
    auto table = std::make_unique<TBTRVTable>(FBtrv.get(), tableName);
    table->SetOffsets(offsets);
    table->SetReadOnly(true);
    table->Open();
    return table;
}

// ---- cache loading ----

void TdmPastel::LoadLedgerAccounts()
{
    // A single row of type 0 counts as a full copy, so the inserts are committed together: a
    // partial copy would never be completed by a later call.
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Account WHERE WAccountTypeID=0")) == 0) {
        auto ledger = OpenPastelTable(QStringLiteral("LedgerMaster"), TBTRVTable::foManual);
        FReads[QStringLiteral("ledgermaster")]++;
        const qint64 total = ledger->RecordCount();
        ShowWait(int(total), this, QStringLiteral("Reloading Data ..."));
        TWork work(*this, TWork::Strict);
        int done = 0;
        for (bool ok = ledger->First(); ok; ok = ledger->Next()) {
            TDbQuery insert(Connection,
                            QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WFinCat,WAccountTypeID,"
                                           "BSubAccounts,BincomeExpense) VALUES (?,?,?,0,0,0)"),
                            {ledger->Text(1).trimmed(), ledger->Text(2).trimmed(), ledger->Value(0).toInt()});
            insert.Exec();
            SetWaitProgress(++done);
        }
        work.Commit();
        HideWait();
    }
    // A main account with sub-accounts is a heading, never posted to.
    ExecSQL(QStringLiteral("Update Account Set BSubAccounts=1 WHERE SAccountCode in (Select "
                           "SubStr(SAccountCode,1,4) || '000' from Account Where Substr(SAccountCode,5,3)<>'000' "
                           "and WaccountTYpeID=0)"));
}

// Copies customers for type 1 and suppliers otherwise; in both files the code is field 1 and the
// name field 2. Contacts share the Account table with the ledger and are told apart by
// WAccountTypeID alone, so every count, insert and delete has to name the type.
void TdmPastel::LoadContacts(int typeId)
{
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Account WHERE WAccountTypeID=?"), {typeId}) > 0)
        return;
    const QString file = typeId == 1 ? QStringLiteral("CustomerMaster") : QStringLiteral("SupplierMaster");
    auto table = OpenPastelTable(file);
    FReads[file.toLower()]++;
    TWork work(*this, TWork::Strict);
    for (bool ok = table->First(); ok; ok = table->Next()) {
        TDbQuery insert(Connection,
                        QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,"
                                       "BincomeExpense) VALUES (?,?,?,0,0)"),
                        {table->Text(1).trimmed(), table->Text(2).trimmed(), typeId});
        insert.Exec();
    }
    work.Commit();
}

// Here the code is field 0 and the description field 1, one position earlier than in the ledger
// and contact files.
void TdmPastel::LoadCostCodes()
{
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM projects")) > 0)
        return;
    auto table = OpenPastelTable(QStringLiteral("CostCodes"));
    FReads[QStringLiteral("costcodes")]++;
    TWork work(*this, TWork::Strict);
    for (bool ok = table->First(); ok; ok = table->Next()) {
        TDbQuery insert(Connection, QStringLiteral("INSERT INTO projects (SCode,SDescription) VALUES (?,?)"),
                        {table->Text(0).trimmed(), table->Text(1).trimmed()});
        insert.Exec();
    }
    work.Commit();
}

// Joins two files: the records of TaxDescription give the names, and the first record of
// TaxParameters gives rates and dates. The reload flag empties the table first, which is what lets
// the count below fall through to loading.
void TdmPastel::LoadTaxCodes()
{
    if (ReadSetting(0, kReloadTaxSetting) == QLatin1String("1"))
        ExecSQL(QStringLiteral("DELETE FROM TaxAccount"));
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM TaxAccount")) > 0)
        return;
    auto descriptions = OpenPastelTable(QStringLiteral("TaxDescription"));
    auto parameters = OpenPastelTable(QStringLiteral("TaxParameters"));
    FReads[QStringLiteral("taxdescription")]++;
    const bool haveRates = parameters->First();
    auto dateAt = [&](int index) {
        const QDate d = haveRates ? DateOf(parameters->Value(index)) : QDate();
        // What cannot be read counts from today, as a fresh code would.
        return d.isValid() ? d : Today();
    };
    TWork work(*this, TWork::Strict);
    for (bool ok = descriptions->First(); ok; ok = descriptions->Next()) {
        int number = 0;
        for (int i = 0; i < descriptions->FieldCount(); ++i) {
            if (!descriptions->Field(i).FieldName.trimmed().toUpper().startsWith(QLatin1String("TAXDESC")))
                continue;
            // The position among the TAXDESC fields is the code: the third is "03" even when the
            // second is blank. This keeps names in step with the parameter columns, which are also
            // found by number.
            ++number;
            const QString text = descriptions->Text(i).trimmed();
            if (text.isEmpty())
                continue; // a blank code still uses up its number
            const QString code = QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
            // Kept in hundredths of a percent, as every connector keeps rates.
            const QVariant rateValue = haveRates ? parameters->Value(number + 4) : QVariant();
            // Code 1 takes its rate from field 5, its start from field 203 and its end from field
            // 302. A rate of 15 is stored as 1500 and 14.5 as 1450; a value that is no number
            // gives 0.
            bool isNumber = false;
            const double rate = rateValue.toDouble(&isNumber);
            const qint64 hundredths = isNumber ? qint64(std::llround(rate * 100.0)) : 0;
            // The code comes last because it fills the WHERE of the update; the insert names its
            // columns in the same order, so one list serves both.
            const QVariantList values{text, hundredths, dateAt(number + 202), dateAt(number + 301), code};
            TDbQuery update(Connection,
                            QStringLiteral("UPDATE TaxAccount SET SDescription=?,WTaxRate=?,DStartDate=?,DEndDate=? "
                                           "WHERE SAccountCode=?"),
                            values);
            update.Exec();
            if (update.NumRowsAffected() <= 0) {
                TDbQuery insert(Connection,
                                QStringLiteral("INSERT INTO TaxAccount (SDescription,WTaxRate,DStartDate,DEndDate,"
                                               "SAccountCode) VALUES (?,?,?,?,?)"),
                                values);
                insert.Exec();
            }
        }
    }
    work.Commit();
    // Cleared only after the commit: when loading throws, the flag stays set and the next call
    // starts over.
    WriteSetting(0, kReloadTaxSetting, QStringLiteral("0"), QString());
}

// The cache is kept per account, so the count looks at this account only, and the whole OpenItem
// file is walked to pick out its records. Codes are compared trimmed and in lower case on both
// sides.
void TdmPastel::LoadOpenItems(const QString &accountCode)
{
    const QString account = accountCode.trimmed().toLower();
    if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ObkTempOi WHERE Lower(SCustCode)=?"), {account}) > 0)
        return;
    auto items = OpenPastelTable(QStringLiteral("OpenItem"));
    FReads[QStringLiteral("openitem")]++;
    TWork work(*this, TWork::Strict);
    for (bool ok = items->First(); ok; ok = items->Next()) {
        if (items->Text(2).trimmed().toLower() != account)
            continue;
        QString docNo = items->Text(3).trimmed();
        if (docNo.isEmpty())
            docNo = items->Text(9).trimmed();
        const TCents amount = AmountToCents(items->Value(10));
        // Only type 1 keeps its amount as the document amount. Other types store 0 there, and
        // OpenOpenItems leaves them out by asking for FDocAmount<>0.
        const bool invoice = items->Value(1).toInt() == 1;
        const QDate docDate = DateOf(items->Value(7));
        TDbQuery insert(Connection,
                        QStringLiteral("INSERT INTO ObkTempOi(SCustCode,SDocNo,DDocDate,FDocAmount,FOutStanding) "
                                       "VALUES (?,?,date(?),?,?)"),
                        {items->Text(2).trimmed(), docNo,
                         docDate.isValid() ? docDate.toString(Qt::ISODate) : QVariant(),
                         CentsToSqlText(invoice ? amount : 0), CentsToSqlText(amount)});
        insert.Exec();
    }
    work.Commit();
}

// ---- lists ----

TQueryPtr TdmPastel::OpenGLAccounts(const QString &exclude)
{
    // The copy has to be in place before the inherited query runs, or the list would come from an
    // empty table. The lists below keep the same order.
    LoadLedgerAccounts();
    return TdmSQL3::OpenGLAccounts(exclude);
}

TQueryPtr TdmPastel::OpenBankLedgerAccounts()
{
    LoadLedgerAccounts();
    return TdmSQL3::OpenBankLedgerAccounts();
}

TQueryPtr TdmPastel::OpenCustomers()
{
    LoadContacts(1);
    return TdmSQL3::OpenCustomers();
}

TQueryPtr TdmPastel::OpenSuppliers()
{
    LoadContacts(2);
    return TdmSQL3::OpenSuppliers();
}

TQueryPtr TdmPastel::OpenTaxCodes()
{
    LoadTaxCodes();
    return TdmSQL3::OpenTaxCodes();
}

TQueryPtr TdmPastel::OpenCostCodes()
{
    LoadCostCodes();
    return TdmSQL3::OpenCostCodes();
}

TQueryPtr TdmPastel::OpenOpenItems(const QString &, const QString &accountCode, const QString &)
{
    // Remembered for ClearMasterList, whose kind 13 is given no account.
    FOpenItemAccount = accountCode.trimmed();
    LoadOpenItems(accountCode);
    return OpenQuery(QStringLiteral("SELECT a.SDocNo SDocNo,a.DDocDate DDate,a.FDocAmount FAmount,a.FOutStanding "
                                    "FOutStanding,1 trType from ObkTempOi a WHERE a.FDocAmount<>0 AND "
                                    "FOutStanding<>0 AND lower(a.SCustCode)=? Group By a.SDocNo ,a.DDocDate "),
                     {accountCode.trimmed().toLower()});
}

// Deletes local copies only, so that the next Load finds no rows and reads the company's file
// again. Kinds 0, 1, 2 and 5 all draw on the ledger rows, so each of them drops the whole ledger
// copy.
void TdmPastel::ClearMasterList(int kind)
{
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 5:
        ExecSQL(QStringLiteral("DELETE FROM Account Where WAccountTypeID=0;"));
        break;
    case 3:
        ExecSQL(QStringLiteral("DELETE FROM Account Where WAccountTypeID=1;"));
        break;
    case 4:
        ExecSQL(QStringLiteral("DELETE FROM Account Where WAccountTypeID=2;"));
        break;
    case 7:
        ExecSQL(QStringLiteral("DELETE FROM TaxAccount;"));
        break;
    case 12:
        ExecSQL(QStringLiteral("DELETE FROM Projects;"));
        break;
    case 13:
        if (!FOpenItemAccount.isEmpty())
            ExecSQL(QStringLiteral("DELETE FROM ObkTempOi WHERE lower(SCustCode)=?"), {FOpenItemAccount.toLower()});
        break;
    default:
        break;
    }
    CommitWork();
}

// ---- checks ----

bool TdmPastel::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    LastAccountCode.clear();
    QString bare = code.trimmed();
    // A code of nothing but zeros counts as no account: "0000" shrinks to nothing and is accepted
    // with an empty description. The stripped form serves this test alone; the look-ups use the
    // code as given.
    while (bare.startsWith(QLatin1Char('0')))
        bare.remove(0, 1);
    if (bare.isEmpty()) {
        description.clear();
        return true;
    }
    if (tableName != QLatin1String("ACCOUNT"))
        return false;
    if (kind == akVatPayRefund) {
        LoadTaxCodes();
        if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM TAXACCOUNT  WHERE SACCOUNTCODE=?"), {code}) <= 0)
            return false;
        description =
            QueryString(QStringLiteral("SELECT SDescription FROM TAXACCOUNT  WHERE SACCOUNTCODE=?"), {code}).trimmed();
        return true;
    }
    QString types;
    QString extra;
    switch (kind) {
    case 0:
    case 1:
    case 2:
        types = QStringLiteral("0,3");
        break;
    case 3:
        types = QStringLiteral("1");
        break;
    case 4:
        types = QStringLiteral("2");
        break;
    case 5:
        // Pastel has no account type of its own for banks: they are ledger accounts of the
        // bank category, and a transfer goes to one of them.
        types = QStringLiteral("0");
        extra = QStringLiteral(" AND WFinCat=") + QString::number(kBankCategory);
        break;
    case 6:
    case 8:
    case 9:
        types = QStringLiteral("0");
        break;
    default:
        return false;
    }
    if (kind == 3)
        LoadContacts(1);
    else if (kind == 4)
        LoadContacts(2);
    else
        LoadLedgerAccounts();
    // BSubAccounts=0 shuts out the headings marked by LoadLedgerAccounts: once 1000001 is in the
    // ledger, 1000000 is a heading and is refused.
    const QString where = QStringLiteral(" WHERE lower(SACCOUNTCODE)=? AND (BSubAccounts=0) AND WAccountTypeID in (")
        + types + QLatin1Char(')') + extra;
    description = QueryString(QStringLiteral("SELECT SDescription FROM ACCOUNT ") + where, {code.toLower()}).trimmed();
    // The description is the only sign of a hit, so an account with a blank one is refused like an
    // unknown code.
    if (description.isEmpty())
        return false;
    LastAccountCode = QueryString(QStringLiteral("SELECT SACCOUNTCODE FROM ACCOUNT ") + where, {code.toLower()});
    return true;
}

int TdmPastel::FindPeriodBase(const TBTRVTable &parameters) const
{
    for (int i = 0; i < parameters.FieldCount(); ++i) {
        const QString name = parameters.Field(i).FieldName.toLower();
        if (name.contains(QLatin1String("startthis01")) || name.contains(QLatin1String("periodstart01this")))
            return i;
    }
    return -1;
}

// Returns the period, 1 to 13, whose start and end hold the date, both days included, or 0 when
// none does. The layout is four runs of 13 dates: starts of this year, starts of last year, ends
// of this year, ends of last year. With base 10, the third period of this year runs from field 12
// to field 38, and that of last year from field 25 to field 51.
int TdmPastel::GetPeriodOfDate(TPeriodInfo &periodInfo, const QDate &date)
{
    periodInfo = TPeriodInfo();
    auto parameters = OpenPastelTable(QStringLiteral("LedgerParameters"));
    if (!FPeriodBaseKnown) {
        FPeriodBase = FindPeriodBase(*parameters);
        FPeriodBaseKnown = true;
    }
    const int base = FPeriodBase;
    // All 52 date fields must exist before one is read, and the file must hold a record.
    if (base < 0 || base + 4 * kPeriods > parameters->FieldCount() || !parameters->First())
        return 0;
    auto dateAt = [&](int index) { return DateOf(parameters->Value(index)); };
    auto within = [&](int startIndex, int endIndex) {
        const QDate start = dateAt(startIndex), end = dateAt(endIndex);
        return start.isValid() && end.isValid() && start <= date && date <= end;
    };
    for (int k = 0; k < kPeriods; ++k) {
        if (within(base + k, base + k + 26)) {
            periodInfo = {1, k + 1, dateAt(base + k), dateAt(base + k + 26)};
            return k + 1;
        }
        if (within(base + k + 13, base + k + 39)) {
            periodInfo = {0, k + 1, dateAt(base + k + 13), dateAt(base + k + 39)};
            return k + 1;
        }
    }
    return 0;
}

TCents TdmPastel::GetAccountBalance(const QString &account, const QDate &date)
{
    if (FBalanceKnown && FBalanceDate == date && FBalanceAccount == account)
        return FBalance;
    TCents balance = 0;
    TPeriodInfo period;
    if (FThisFirst >= 0 && !account.trimmed().isEmpty() && GetPeriodOfDate(period, date) > 0) {
        auto ledger = OpenPastelTable(QStringLiteral("LedgerMaster"), TBTRVTable::foManual);
        if (ledger->Locate(FLedgerNumberField, account.trimmed())) {
            const int thisFirst = FThisFirst;
            const int lastFirst = FThisFirst + kPeriods;
            auto sum = [&](int first, int count) {
                for (int i = 0; i < count && first + i < ledger->FieldCount(); ++i)
                    balance += AmountToCents(ledger->Value(first + i));
            };
            // The previous year up to the period, or all of it and the current year up to the period.
            if (period.CurrentYear == 0) {
                sum(lastFirst, period.Period);
            } else {
                // For period 3 of the current year this adds 13 + 3 = 16 columns; for period 3 of
                // the previous year the branch above adds 3.
                sum(lastFirst, kPeriods);
                sum(thisFirst, period.Period);
            }
        }
    }
    // Stored at the end, so a read that throws leaves the earlier answer whole. An account that
    // was not found is remembered too, with 0.
    FBalanceDate = date;
    FBalanceAccount = account;
    FBalance = balance;
    FBalanceKnown = true;
    return balance;
}

} // namespace tillora
