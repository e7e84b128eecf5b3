/*
 * Keeps a company's accounts, customers, suppliers, tax types and projects in local database
 * tables and fills them from the package's CSV master files. An import runs from a stored setting
 * to a file in MasterFilesFolder, through LoadMasterCsv into the shared sheet FSheet, past the
 * checks of LoadMasterFile, and then row by row into the tables. FSheet holds one file at a time,
 * so a row has to be read before the next file is loaded. Lists, look-ups and manual edits work on
 * the tables alone. UpgradeDatabase creates the tables first where they do not exist, since the
 * inherited upgrade builds on them.
 */
#include "store/fsage1database.h"

#include "core/errors.h"
#include "core/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSqlError>

#include <cmath>

namespace tillora {

namespace {

// The widest validity a tax type gets: the default for rates without a change of their own, and
// for new types entered without valid dates.
const QDate kTaxStart(2010, 3, 1);
const QDate kTaxEnd(2060, 12, 31);
// South-African VAT went from 14 % to 15 % on 1 April 2018: the starter codes of each rate are
// valid only for their own side of that day, so a 14 % code is refused on a line of 2021.
const QDate kFifteenPercentFrom(2018, 4, 1);

// The two functions split the calendar without gap or overlap: rate 1400 ends on 31 March 2018 and
// rate 1500 starts on 1 April 2018. Other rates run from kTaxStart to kTaxEnd.
QDate TaxTypeStart(int rate) { return rate == 1500 ? kFifteenPercentFrom : kTaxStart; }
QDate TaxTypeEnd(int rate) { return rate == 1400 ? kFifteenPercentFrom.addDays(-1) : kTaxEnd; }

// A setting that is absent, blank or not a whole number counts as 0, so a flag is on only when it
// was written as a number.
int IntSetting(TfdmdbBase &c, const QString &name)
{
    bool ok = false;
    const int n = c.ReadSetting(0, name).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// A master file's text as the package writes it: UTF-8, perhaps with a byte-order mark.
QString MasterText(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

// What a master file of a kind lists, in messages.
QString ListNoun(int columnKind)
{
    return columnKind == 1 ? QStringLiteral("customers")
        : columnKind == 2  ? QStringLiteral("suppliers")
                           : QStringLiteral("ledger accounts");
}

// The LoadImportColumns kind (0 ledger, 1 customers, 2 suppliers) of a ClearMasterList kind.
int ColumnKind(int listKind) { return listKind == akCustomer ? 1 : listKind == akSupplier ? 2 : 0; }

// A LIKE pattern that finds `text` anywhere, with "%", "_" and the escape itself taken as
// themselves.
QString ContainsPattern(const QString &text)
{
    // The escape sign goes in front of the character it protects, so "5%" becomes "%5\%%": the
    // outer signs match any text and the inner one only itself. The statement using the pattern
    // has to declare the backslash as its escape.
    QString escaped;
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

// A module without a folder of its own falls to the SageOne one. The result ends in a slash, so a
// file name can be appended directly.
QString LocalBooksDataFolder(int module)
{
    QString part;
    switch (module) {
    case mtXero:
        part = QStringLiteral("Xero");
        break;
    case mtTillora:
        part = QStringLiteral("Standalone");
        break;
    default:
        part = QStringLiteral("SageOne");
        break;
    }
    return GetProgramDataFolder() + part + QLatin1Char('/');
}

// ---- connector life ----

void TdmSage1::InitConnector()
{
    // The inherited set-up runs first, so that the bank category set below is the one that stays.
    // IsBankAccount and OpenBankLedgerAccounts recognise a bank by this text, and
    // CreateDefaultAccounts writes the same text.
    TdmOSf::InitConnector();
    FSheet.clear();
    FSheetLines.clear();
    FImportColumns.clear();
    BankTypeId = QStringLiteral("Bank Account");
}

void TdmSage1::ClosePackage()
{
    FSheet.clear();
    FSheetLines.clear();
    FImportColumns.clear();
    FSheetFile.clear();
}

QString TdmSage1::GetDataFolder() { return LocalBooksDataFolder(mtSageOne); }

// Books in a folder named Company have their master files beside it: for /books/Company/a.fdb the
// answer is /books/Master Files. In any other case it is the folder of the database itself.
QString TdmSage1::MasterFilesFolder()
{
    const QFileInfo db(GetDatabaseName().trimmed());
    QDir dir = db.absoluteDir();
    if (dir.dirName().compare(QLatin1String("Company"), Qt::CaseInsensitive) == 0 && dir.cdUp())
        return QDir::cleanPath(dir.filePath(QStringLiteral("Master Files")));
    return QDir::cleanPath(db.absolutePath());
}

// ---- the loaded master file ----

int TdmSage1::LoadMasterCsv(const QString &fileName)
{
    // The sheet is emptied before reading, so a file that cannot be read leaves no rows of the one
    // before. FSheet and FSheetLines grow together: entry r of the second is the line where row r
    // begins.
    FSheet.clear();
    FSheetLines.clear();
    FSheetFile = fileName;
    // A file that is too large raises an error, while one that cannot be read yields 0 rows. The
    // size is therefore tested before Ok.
    const TFileRead file = ReadWholeFile(fileName);
    if (file.TooLarge)
        throw TImportError(QStringLiteral("The master file %1 is not a master file: %2")
                               .arg(QFileInfo(fileName).fileName(), file.Error),
                           fileName);
    if (!file.Ok)
        return 0;
    // A workbook, an archive or noise would otherwise be cut into lines of nonsense accounts.
    if (!LooksLikeText(file.Bytes))
        throw TImportError(QStringLiteral("The master file %1 is not a master file: it is not text (a workbook, an "
                                          "archive or other binary data); save it as CSV")
                               .arg(QFileInfo(fileName).fileName()),
                           fileName);
    const QString text = MasterText(file.Bytes);

    QStringList row;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    // Three line numbers are needed because a quoted value may span lines: the current one, the
    // one where the row began, and the one where the open quote stands. The last lets the error
    // name the start of the trouble and not the end of the file.
    int line = 1;
    int rowLine = 1;
    int quoteLine = 0;
    // Closes the field and the row. An empty line adds nothing, and a row of a single blank field
    // is dropped, so that spacing lines are not held against the header's field count.
    auto endRow = [&]() {
        if (fieldStarted || !field.isEmpty() || !row.isEmpty()) {
            row.append(field);
            const bool blank = row.size() == 1 && row.first().trimmed().isEmpty();
            if (!blank) {
                FSheet.push_back(row);
                FSheetLines.push_back(rowLine);
            }
        }
        row.clear();
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and the extra step skips its twin; a
            // single one ends the quoted part. Commas and line ends in between are content:
            // "Smith, ""Bob""" is the one field Smith, "Bob".
            if (ch == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += ch;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (ch == QLatin1Char('\n'))
                    ++line;
                field += ch;
            }
            continue;
        }
        // A quote opens a quoted value only when nothing but blanks came before it in the field,
        // and those blanks are dropped. In 5" pipe the quote is an ordinary character.
        if (ch == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (ch == QLatin1Char(',')) {
            row.append(field);
            field.clear();
            fieldStarted = true;
        } else if (ch == QLatin1Char('\r')) {
            // line ends are "\n" or "\r\n"
        } else if (ch == QLatin1Char('\n')) {
            endRow();
            ++line;
            rowLine = line;
        } else {
            field += ch;
        }
    }
    // An open quote at the end has swallowed the rows after it, so the sheet is emptied and
    // nothing of the file is used.
    if (quoted) {
        FSheet.clear();
        FSheetLines.clear();
        throw TImportError(QStringLiteral("Line %1 of the master file %2 opens a quoted value that is never closed")
                               .arg(quoteLine)
                               .arg(QFileInfo(fileName).fileName()),
                           fileName, quoteLine);
    }
    // The last line may lack a line end; without this call its row would be lost. After a final
    // line end the call finds nothing to add.
    endRow();
    // The count includes the header, so the data rows are 1 to count - 1.
    return int(FSheet.size());
}

// Reads as empty outside the sheet, so callers can ask for a column the file does not have without
// testing for it.
QString TdmSage1::Cell(int row, int column) const
{
    if (row < 0 || size_t(row) >= FSheet.size())
        return QString();
    const QStringList &r = FSheet[size_t(row)];
    return column >= 0 && column < r.size() ? r.at(column) : QString();
}

void TdmSage1::LoadImportColumns(int kind)
{
    FImportColumns.clear();
    SetDefaultImportColumns(kind);
    if (FSheet.empty())
        return;
    for (const QString &cell : FSheet.front())
        FImportColumns.append(cell.trimmed().remove(QLatin1Char('*')));
}

// ---- lists ----

TQueryPtr TdmSage1::OpenGLAccounts(const QString &)
{
    // A negative SortColumn means no choice yet and selects column 1. The current bank account is
    // left out of the list, as its code is the value the query excludes.
    if (SortColumn < 0)
        SortColumn = 1;
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription,SCategory  from Account WHERE SAccountCode<>?"),
                       QStringLiteral("SAccountCode"), {GlobalVars.CurrentBank.Account.Code});
}

TQueryPtr TdmSage1::OpenBankLedgerAccounts()
{
    return CreateQuery(
        QStringLiteral("Select SAccountCode,SDescription,SCategory  from Account WHERE lower(SCATEGORY)=?"),
        {BankTypeId.toLower()});
}

TQueryPtr TdmSage1::OpenSuppliers()
{
    if (SortColumn < 0)
        SortColumn = 1;
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription   FROM Suppliers "),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmSage1::OpenCustomers()
{
    if (SortColumn < 0)
        SortColumn = 1;
    return SortedQuery(QStringLiteral("Select SAccountCode,SDescription   FROM Customers "),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmSage1::OpenTaxCodes()
{
    // The reload flag throws away every stored tax type, added ones included, and builds the
    // defaults again. CreateDefaultTaxAccounts resets the flag, so this happens once per request.
    if (IntSetting(*this, QStringLiteral("MustReloadTaxTable")) == 1) {
        ExecSQL(QStringLiteral("DELETE FROM TaxAccount"));
        ExecSQL(QStringLiteral("SET GENERATOR GEN_TAX TO 0"));
        CreateDefaultTaxAccounts();
    }
    // The rate is kept in hundredths of a percent; the list shows percent with its decimals.
    TQueryPtr q = SortedQuery(QStringLiteral("SELECT SAccountCode,SDescription,WTaxRate/100.00 WTaxRate, DStartDate, "
                                             "DEndDate,0 FROM TaxAccount"),
                              QStringLiteral("SAccountCode"));
    q->Open();
    return q;
}

TQueryPtr TdmSage1::OpenTaxRates()
{
    if (IntSetting(*this, QStringLiteral("MustReloadTaxTable")) == 1) {
        ExecSQL(QStringLiteral("DELETE FROM TaxAccount"));
        ExecSQL(QStringLiteral("SET GENERATOR GEN_TAX TO 0"));
        CreateDefaultTaxAccounts();
    }
    // Lists code 15 alone, which DefaultTaxTypes gives to "VAT Payment / Refund"; a stored rate of
    // 10000 shows as 100.
    TQueryPtr q = SortedQuery(QStringLiteral("SELECT SAccountCode,SDescription,WTaxRate/100.00 WTaxRate, DStartDate, "
                                             "DEndDate,0 FROM TaxAccount WHERE SAccountCode=?"),
                              QStringLiteral("SAccountCode"), {QStringLiteral("15")});
    q->Open();
    return q;
}

TQueryPtr TdmSage1::OpenProjects()
{
    if (SortColumn < 0)
        SortColumn = 1;
    return SortedQuery(QStringLiteral("Select SCODE,SDescription,DSTARTDATE,DENDDATE,BACTIVE  FROM PROJECTS "),
                       QStringLiteral("SAccountCode"));
}

TQueryPtr TdmSage1::OpenCostCodes() { return OpenProjects(); }

TQueryPtr TdmSage1::OpenBudgets()
{
    // The condition is never true: callers get a valid query with the usual columns and no rows,
    // because these books offer no list of budgets. OpenOpenItems answers the same way.
    return CreateQuery(QStringLiteral("Select SAccountCode,SDescription from Account Where 2=3"));
}

TQueryPtr TdmSage1::OpenOpenItems(const QString &, const QString &, const QString &)
{
    return CreateQuery(QStringLiteral("Select SAccountCode,SDescription from Account Where 2=3"));
}

void TdmSage1::LoadUsers(QList<TNamedId> &list) { list.clear(); }

// ---- validation and look-ups ----

QString TdmSage1::TaxCodeKey(const QString &code) { return code.size() == 1 ? QLatin1Char('0') + code : code; }

// Looks the code up in the table of its kind, and any kind not named below falls to the ledger. A
// hit is known by its description, so an account with a blank one is refused. LastAccountCode
// holds the code as typed, even after a refusal.
bool TdmSage1::ValidateAccount(const QString &tableName, int kind, const QString &code, QString &description)
{
    LastAccountCode = code;
    bool result = false;
    if (tableName == QLatin1String("ACCOUNT")) {
        QString sql;
        QString key = code;
        if (kind == akCustomer) {
            sql = QStringLiteral("SELECT SDescription FROM customers  WHERE SAccountCode=?");
        } else if (kind == akSupplier) {
            sql = QStringLiteral("SELECT SDescription FROM suppliers  WHERE SAccountCode=?");
        } else if (kind == akVatPayRefund) {
            sql = QStringLiteral("SELECT SDescription FROM taxaccount  WHERE SAccountCode=?");
            // Tax codes are stored with two digits, so a typed "1" has to be looked up as "01";
            // the other kinds are matched as typed.
            key = TaxCodeKey(code);
        } else {
            sql = QStringLiteral("SELECT SDescription FROM Account  WHERE SAccountCode=?");
        }
        description = QueryString(sql, {key});
        result = !description.trimmed().isEmpty();
    }
    description = description.trimmed();
    CommitWork();
    return result;
}

// True when the date lies in the type's validity, with both end days included. The dates found are
// handed back even when the answer is false, but for an unknown code they stay untouched.
bool TdmSage1::GetTaxPeriod(const QString &taxCode, QDate &startDate, const QDate &date, QDate &endDate)
{
    try {
        TQueryPtr q = OpenQuery(QStringLiteral("SELECT DStartDate,DEndDate FROM TaxAccount WHERE SAccountCode=?"),
                                {TaxCodeKey(taxCode)});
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

TCents TdmSage1::GetTaxAmount(const QString &taxCode, TCents amount)
{
    // The stored rate is already in hundredths of a percent: no text or float in between.
    const QVariant value = QueryValue(QStringLiteral("SELECT WTaxRate FROM Taxaccount T WHERE lower(SAccountCode)=?"),
                                      {TaxCodeKey(taxCode).toLower()});
    // A code without a row gives null, which leaves ok false and so yields no tax, as a rate of 0
    // does. A negative rate is taken by its size.
    bool ok = false;
    const qlonglong rate = std::llabs(value.isNull() ? 0 : value.toLongLong(&ok));
    if (!ok || rate == 0)
        return 0;
    // amount - amount / (1 + rate/100%), exactly: amount * rate / (100% + rate).
    return RoundDivHalfAway(__int128(amount) * rate, __int128(10000) + rate);
}

QString TdmSage1::GetAccountDescription(const QString &gcs, const QString &code)
{
    if (code.trimmed().isEmpty())
        return QString();
    // The letter picks the table: V for tax types, C for customers, S for suppliers, and anything
    // else for the ledger. An empty code returns before any query.
    const QString g = gcs.trimmed().toUpper();
    QString sql;
    QString key = code;
    if (g == QLatin1String("V")) {
        sql = QStringLiteral("SELECT SDescription FROM TaxAccount WHERE SAccountCode=?");
    } else if (g == QLatin1String("C")) {
        // Customers and suppliers live in tables of their own in these books.
        sql = QStringLiteral("SELECT SDescription FROM customers WHERE SAccountCode=?");
    } else if (g == QLatin1String("S")) {
        sql = QStringLiteral("SELECT SDescription FROM suppliers WHERE SAccountCode=?");
    } else {
        sql = QStringLiteral("SELECT SDescription FROM Account WHERE SAccountCode=?");
    }
    return QueryString(sql, {key}).trimmed();
}

bool TdmSage1::IsBankAccount(const QString &code)
{
    // The category text decides, without regard to case. A blank category is never a bank, even if
    // BankTypeId were blank as well.
    const QString category = QueryString(QStringLiteral("SELECT SCategory FROM Account WHERE SaccountCode=?"), {code});
    return !category.trimmed().isEmpty() && category.trimmed().compare(BankTypeId, Qt::CaseInsensitive) == 0;
}

// Returns the stored current balance; the date plays no part.
TCents TdmSage1::GetAccountBalance(const QString &account, const QDate &)
{
    if (account.isEmpty())
        return 0;
    return QueryAmount(QStringLiteral("SELECT FCurrentBal FROM Account WHERE SAccountCode=?"), {account});
}

// Completes a typed part only when exactly one account has it in its code or description. With
// none or several, code returns what was typed and description keeps its value. With 1000 Sales
// and 2000 Bank, "ban" gives 2000, while "000" matches both and stays as it is.
void TdmSage1::CompleteAccountCode(const QString &partial, QString &description, QString &code)
{
    code = partial;
    if (partial.trimmed().isEmpty())
        return;
    // One condition for counting and for taking the row, so that the row taken is the one
    // counted; typed "%" and "_" are plain characters.
    const QString where = QStringLiteral(" FROM Account WHERE lower(SAccountCode) like ? escape '\\' OR "
                                         "lower(SDescription) like ? escape '\\'");
    const QString pattern = ContainsPattern(partial.toLower());
    if (QueryInteger(QStringLiteral("SELECT COUNT(*)") + where, {pattern, pattern}) != 1)
        return;
    QString c, d;
    try {
        QueryPair(QStringLiteral("SELECT SAccountCode,SDescription") + where, c, d, {pattern, pattern});
    } catch (const TDatabaseError &e) {
        SwallowError(e);
        return;
    }
    if (!c.trimmed().isEmpty()) {
        code = c.trimmed();
        description = d.trimmed();
    }
}

// ---- schema ----

void TdmSage1::CreateMasterTables()
{
    // The tables go first, then the generators, and the triggers at the end, since each trigger
    // names a table and a generator that must exist by then.
    static const char *const statements[] = {
        "CREATE TABLE Account ( SAccountCode Varchar(20),SDescription Varchar(80),DOpenBalDate date,SCategory "
        "Varchar(80),WAccountTypeID INTEGER DEFAULT 0,BSubAccounts SMALLINT DEFAULT 0,BincomeExpense SMALLINT DEFAULT "
        "0,WlinkAccount INTEGER,WFinCat INTEGER,WtaxAccount INTEGER,STaxDesc Varchar(80),BActive Integer,FOpeningBal "
        "NUMERIC(12, 2) Default 0,FCurrentBal NUMERIC(12, 2) Default 0);",
        "CREATE TABLE TaxAccount ( SAccountCode Varchar(20),SDESCRIPTION\tVarCHAR(50),DSTARTDATE\tTIMESTAMP,DENDDATE\t"
        "TIMESTAMP,WTaxRate\tINTEGER default 0,DSYSDATE\tTIMESTAMP,WLINKTAXID\tINTEGER default 0,BLINKCONTRA\tSMALLINT "
        "default 0,PRIMARY KEY (SAccountCode))",
        "CREATE TABLE Projects ( SCode VarCHAR(20),SDescription Varchar(80),DStartDate date,DEndDate date,BActive "
        "Integer default 1);",
        "CREATE TABLE sysvars ( SName Varchar(20) Not Null,SValue Varchar(20),PRIMARY KEY (SName));",
        "CREATE TABLE finCat (WFinCat INTEGER  NOT NULL PRIMARY KEY,SDescription VarChar(40),BIncExp Integer Default "
        "0,WOrder Integer Default 0);",
        "CREATE TABLE Abreviation (SCode VarChar(1),SText varchar(40), Primary Key (SCode));",
        "CREATE TABLE ObkSplit(WSplitID  Integer default 0, WRowID   Integer default 0,FAmount   NUMERIC(12, 2) "
        "Default 0,WPerc   Integer default 0,SGCS   VARCHAR(1),SRef   VARCHAR(32),SLDesc   VARCHAR(50),SAccount   "
        "VARCHAR(10), SAccDesc Varchar(40) , SCostCode Varchar(5), SRefFormat Varchar(32), FTotal NUMERIC(12, 2) "
        "DEFAULT 0,Primary  Key(WSplitID,WRowID))",
        "CREATE GENERATOR GEN_Account",
        "CREATE GENERATOR GEN_Customer",
        "CREATE GENERATOR GEN_Supplier",
        "CREATE GENERATOR GEN_Tax",
        "CREATE GENERATOR GEN_GEN",
    };
    for (const char *sql : statements)
        ExecuteDirect(QString::fromLatin1(sql));
    // Customers and suppliers share one layout, so a column added here reaches both tables.
    static const QString contacts = QStringLiteral(
        "CREATE TABLE %1( SAccountCode Varchar(20) Not Null,DOpenBalDate date,SDescription Varchar(80),FOpeningBal "
        "NUMERIC(12, 2) Default 0,FCurrentBal NUMERIC(12, 2) Default 0,FCreditLimit NUMERIC(12, 2) Default "
        "0,FDefaultDiscPer NUMERIC(12, 2) Default 0,STel Varchar(20),SCel Varchar(20),SFax Varchar(20),SEmail "
        "Varchar(50),SVatRef Varchar(20),SWeb Varchar(80),BActive Integer,BAcceptEDoc Integer,BOpenItem "
        "Integer,BCashSales Integer,SCategory Varchar(80),STaxDesc Varchar(80),SPostAddr1 varchar(50),SPostAddr2 "
        "varchar(50),SPostAddr3 varchar(50),SPostAddr4 varchar(50),SPostAddr5 varchar(50),SPostCode "
        "varchar(20),SDelAddr1 varchar(50),SDelAddr2 varchar(50),SDelAddr3 varchar(50),SDelAddr4 "
        "varchar(50),SDelAddr5 varchar(50),SDelCode varchar(20),SDel2Addr1 varchar(50),SDel2Addr2 "
        "varchar(50),SDel2Addr3 varchar(50),SDel2Addr4 varchar(50),SDel2Addr5 varchar(50),SDel2Code "
        "varchar(20),SContact varchar(50),PRIMARY KEY (SAccountCode));");
    ExecuteDirect(contacts.arg(QStringLiteral("customers")));
    ExecuteDirect(contacts.arg(QStringLiteral("suppliers")));
    // Adds 24 amount columns, FBudget1 to FBudget12 and FAmount1 to FAmount12, one pair for each
    // month.
    QString budget = QStringLiteral("CREATE TABLE BudgetBal ( SAccountCode Varchar(20),WYear Integer default 2019");
    for (const char *prefix : {"FBudget", "FAmount"})
        for (int i = 1; i <= 12; ++i)
            budget += QStringLiteral(",%1%2 NUMERIC(12, 2) default 0").arg(QLatin1String(prefix)).arg(i);
    ExecuteDirect(budget + QStringLiteral(");"));
    // Gives a row inserted without a code the next number of its table's generator. The imports
    // rely on this, as they insert no code for new accounts and contacts. The script ends in "^"
    // because the trigger body contains semicolons of its own.
    const QString trigger = QStringLiteral(" CREATE TRIGGER %1 FOR %2  ACTIVE  BEFORE INSERT  POSITION 0 AS  BEGIN if "
                                           "(new.SAccountCODE is null) THEN new.SAccountCODE = GEN_ID(%3, 1);END;^");
    RunScript(trigger.arg(QStringLiteral("TRG_ACCOUNT"), QStringLiteral("ACCOUNT"), QStringLiteral("GEN_Account")));
    RunScript(
        trigger.arg(QStringLiteral("TRG_CUSTOMERS"), QStringLiteral("CUSTOMERS"), QStringLiteral("GEN_Customer")));
    RunScript(
        trigger.arg(QStringLiteral("TRG_SUPPLIERS"), QStringLiteral("SUPPLIERS"), QStringLiteral("GEN_Supplier")));
    RunScript(trigger.arg(QStringLiteral("TRG_TAX"), QStringLiteral("TAXACCOUNT"), QStringLiteral("GEN_Tax")));
}

void TdmSage1::UpgradeDatabase()
{
    if (!Connection.isOpen() && !Connection.open())
        RaiseDatabaseError(Connection.lastError().text());
    // The Account table stands for all master tables: when it is absent, they are created
    // together. The version is set to 0 before the inherited upgrade starts.
    if (!TableExists(QStringLiteral("Account"))) {
        CreateMasterTables();
        DbVersion = 0;
    }
    TdmOSf::UpgradeDatabase();
}

bool TdmSage1::UpgradeTo(int version)
{
    const bool result = TdmOSf::UpgradeTo(version);
    // Step 170 has an addition here, made after the inherited step. Project codes become 20
    // characters wide, which leaves room for generated ones such as CTR_1, and the trigger
    // supplies these when a project is added without a code. AddAccount depends on that trigger.
    if (version == 170) {
        ExecSQL(QStringLiteral("ALTER TABLE PROJECTS ALTER SCODE TYPE Varchar(20)"));
        ExecuteDirect(QStringLiteral("CREATE GENERATOR GEN_PROJECTS"));
        RunScript(QStringLiteral(" CREATE TRIGGER TRG_PROJECTS FOR PROJECTS  ACTIVE  BEFORE INSERT  POSITION 0 AS  "
                                 "BEGIN if (new.SCODE is null) THEN new.SCODE = 'CTR_'|| GEN_ID(GEN_PROJECTS, "
                                 "1);END;^"));
        DbVersion = 170;
        SaveDbVersion(true);
    }
    return result;
}

// ---- tax types ----

std::vector<TDefaultTaxType> TdmSage1::DefaultTaxTypes() const
{
    return {
        {0, "No Tax", 0},
        {1, "Standard Rate", 1500},
        {2, "Old Standard Rate", 1400},
        {3, "Standard Rate (Capital Goods)", 1500},
        {4, "Old Standard Rate (Capital Goods)", 1400},
        {5, "Zero Rate", 0},
        {6, "Zero Rate Exports", 0},
        {7, "Exempt and Non-Supplies", 0},
        {8, "Old Export of Second Hand Goods", 1400},
        {9, "Export of Second Hand Goods", 1500},
        {10, "Change in Use", 1500},
        {11, "Old Change in Use", 1400},
        {12, "Goods and Services Imported", 10000},
        {13, "Capital Goods Imported", 10000},
        {14, "VAT Adjustments", 10000},
        {15, "VAT Payment / Refund", 10000},
    };
}

void TdmSage1::CreateDefaultTaxAccounts()
{
    // A type already there by description keeps its code and gets the default rate and dates back;
    // a new one is inserted under its two-digit number, as 1 becomes "01". Running this again
    // therefore adds no duplicates, but it overwrites edits made to the rate or dates of a default
    // type.
    for (const TDefaultTaxType &t : DefaultTaxTypes()) {
        const QString start = DateToSql(TaxTypeStart(t.Rate));
        const QString end = DateToSql(TaxTypeEnd(t.Rate));
        const QString description = QString::fromUtf8(t.Description);
        if (QueryInteger(QStringLiteral("SELECT COUNT(*) FROM TaxAccount WHERE lower(SDescription)=?"),
                         {description.toLower()})
            != 0)
            ExecSQL(QStringLiteral("UPDATE TaxAccount SET SDescription =?,WTaxRate=?,DStartDate=?,DEndDate=? WHERE "
                                   "lower(SDescription)=?"),
                    {description, t.Rate, start, end, description.toLower()});
        else
            ExecSQL(QStringLiteral("INSERT INTO TaxAccount(SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) "
                                   "VALUES(?,?,?,?,?)"),
                    {QStringLiteral("%1").arg(t.Index, 2, 10, QLatin1Char('0')), description, t.Rate, start, end});
    }
    // Reset at the end, so that a failure on the way leaves the request for a reload standing.
    WriteSetting(0, QStringLiteral("MustReloadTaxTable"), QStringLiteral("0"), QString());
}

// ---- master-file import ----

int TdmSage1::GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription, QString &code,
                                  TCents &openingBalance)
{
    name = Cell(row, 0).trimmed();
    if (!DecimalTextToCents(Cell(row, 3).trimmed(), QLatin1Char('.'), openingBalance))
        openingBalance = 0;
    category = Cell(row, 1);
    taxDescription = Cell(row, 6);
    // The text "No Default" says that the account has no tax type; cleared here, it makes
    // ImportAccountRecord store 0 as the tax code.
    if (taxDescription.trimmed().compare(QLatin1String("No Default"), Qt::CaseInsensitive) == 0)
        taxDescription.clear();
    // The package's ledger file carries no codes: accounts are matched by description.
    code =
        QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE lower(SDescription)=?"), {name.toLower()});
    return 0;
}

// Suppliers are matched by name, without regard to case, as their file is read for no code. An
// unknown name leaves the code empty, and ImportContactFile then treats the row as new.
int TdmSage1::FindSupplierByName(int row, QString &code, QString &name)
{
    name = Cell(row, 0).trimmed();
    code =
        QueryString(QStringLiteral("SELECT SAccountCode FROM suppliers WHERE lower(SDescription)=?"), {name.toLower()});
    return 0;
}

int TdmSage1::FindCustomerByName(int row, QString &code, QString &name)
{
    name = Cell(row, 0).trimmed();
    code =
        QueryString(QStringLiteral("SELECT SAccountCode FROM CUSTOMERS WHERE lower(SDescription)=?"), {name.toLower()});
    return 0;
}

void TdmSage1::ImportAccountRecord(const QString &nameIn, const QString &category, const QString &taxDescription,
                                   const QString &codeIn, TCents openingBalance)
{
    // Names are stored with 40 characters at most. The look-up with the full name in
    // GetDefaultGLAccount misses a longer one on the next import, and the search by the shortened
    // name below finds it again.
    const QString name = nameIn.left(40);
    int taxCode = 0;
    if (!taxDescription.isEmpty())
        taxCode = QueryInteger(QStringLiteral("SELECT SAccountCode FROM taxaccount WHERE lower(SDescription)=?"),
                               {taxDescription.toLower()});
    QString code = codeIn;
    bool exists = false;
    if (!code.isEmpty()) {
        // The answer is compared with the code because a query without a row gives an empty text,
        // which cannot equal the code that was just found not empty.
        exists = QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE lower(SAccountCode)=?"),
                             {code.toLower()})
                     .compare(code, Qt::CaseInsensitive)
            == 0;
    } else {
        code = QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE upper(SDESCRIPTION)=?"),
                           {name.toUpper()});
        exists = !code.trimmed().isEmpty();
    }
    const QString balance = CentsToSqlText(openingBalance);
    // An existing account keeps its code and has its other master data replaced. A new one is
    // inserted without a code, and the table's trigger numbers it.
    if (exists)
        ExecSQL(QStringLiteral("UPDATE ACCOUNT SET  SDescription=?,SCategory=?,FOpeningBal=") + balance
                    + QStringLiteral(",STaxDesc=?,WTaxAccount=? WHERE SAccountCode=?"),
                {name, category, taxDescription, taxCode, code});
    else
        ExecSQL(
            QStringLiteral("INSERT INTO ACCOUNT(SDescription,SCategory,FOpeningBal,STaxDesc,WTaxAccount) VALUES(?,?,")
                + balance + QStringLiteral(",?,?)"),
            {name, category, taxDescription, taxCode});
}

// The accounts are passed without a code and so matched by description: a second import updates
// them and adds none.
void TdmSage1::CreateDefaultAccounts()
{
    for (const char *bank : {"BANK ACCOUNT 1", "BANK ACCOUNT 2", "BANK ACCOUNT 3"})
        ImportAccountRecord(QString::fromLatin1(bank), QStringLiteral("Bank Account"), QString(), QString(), 0);
    ImportAccountRecord(QStringLiteral("VAT Payable"), QStringLiteral("Current Liabilities"), QString(), QString(), 0);
}

// Kind 2 adds a supplier, any other kind a customer. The code parameter is not used; the trigger
// of the table numbers the new row.
void TdmSage1::AddContact(int contactKind, const QString &, const QString &name, const QString &category,
                          TCents openingBalance)
{
    ExecSQL(QStringLiteral("INSERT INTO ")
                + (contactKind == 2 ? QStringLiteral("suppliers") : QStringLiteral("customers"))
                + QStringLiteral("(SDescription,SCategory,FOpeningBal) VALUES(?,?,") + CentsToSqlText(openingBalance)
                + QStringLiteral(")"),
            {name, category});
}

namespace {

// Every row of a master file has the header's number of fields; anything else is a line the
// import cannot read safely.
void CheckRowShapes(const std::vector<QStringList> &sheet, const std::vector<int> &lines, const QString &file)
{
    // Row 0 is the header and sets the count. The error gives the line in the file, which differs
    // from the row index when blank lines or quoted line ends come before it.
    if (sheet.empty())
        return;
    const qsizetype fields = sheet.front().size();
    for (size_t r = 1; r < sheet.size(); ++r) {
        if (sheet[r].size() != fields)
            throw TImportError(QStringLiteral("Line %1 of the master file %2 has %3 fields where its header has %4")
                                   .arg(lines[r])
                                   .arg(QFileInfo(file).fileName())
                                   .arg(sheet[r].size())
                                   .arg(fields),
                               file, lines[r]);
    }
}

} // namespace

int TdmSage1::MasterNameColumn(int) const { return 0; }

// Fills a row record by column kind, 0 ledger, 2 suppliers, otherwise customers, and looks up the
// code the name already has. The record is reset first, so no value of an earlier row stays in it.
// LoadMasterCsv must have filled the sheet.
bool TdmSage1::ReadMasterRow(int columnKind, int row, TMasterRow &out)
{
    out = TMasterRow();
    if (columnKind == 0)
        return GetDefaultGLAccount(row, out.Name, out.Category, out.TaxDescription, out.Code, out.OpeningBalance) == 0;
    return (columnKind == 2 ? FindSupplierByName(row, out.Code, out.Name) : FindCustomerByName(row, out.Code, out.Name))
        == 0;
}

// Loads a master file and proves it to be one before a table is touched: equal field counts, a
// heading with "name" above the names, and at least one named row. Returns the row count with the
// header, or 0 when the file cannot be opened. A readable file without rows raises the last error
// below.
int TdmSage1::LoadMasterFile(const QString &file, int columnKind)
{
    if (!QFile(file).open(QIODevice::ReadOnly))
        return 0; // a file that cannot be read imports nothing, as a missing one
    const int rows = LoadMasterCsv(file);
    const QString name = QFileInfo(file).fileName();
    CheckRowShapes(FSheet, FSheetLines, file);
    LoadImportColumns(columnKind);
    // A statement or another package's list reads as rows all the same; the header says what
    // the column the names come from holds.
    const int column = MasterNameColumn(columnKind);
    // Headings may carry a star, so "* Customer Name" is reduced to "Customer Name" before the
    // test, and the message shows it without the star.
    const QString heading = Cell(0, column).trimmed().remove(QLatin1Char('*')).trimmed();
    if (rows > 0 && !heading.contains(QLatin1String("name"), Qt::CaseInsensitive))
        throw TImportError(QStringLiteral("The master file %1 is not a list of %2: column %3 of its first line, where "
                                          "the names are read, is \"%4\"")
                               .arg(name, ListNoun(columnKind))
                               .arg(column + 1)
                               .arg(heading),
                           file, FSheetLines.front());
    int lines = 0;
    // Starts after the header and counts rows that have a name; a sheet with blanks in the name
    // column is refused.
    for (int r = 1; r < rows; ++r) {
        TMasterRow row;
        if (ReadMasterRow(columnKind, r, row) && !row.Name.isEmpty())
            ++lines;
    }
    if (lines == 0)
        throw TImportError(QStringLiteral("The master file %1 holds no line of %2").arg(name, ListNoun(columnKind)),
                           file);
    return rows;
}

// Runs the same tests as an import without writing a row. The guard empties the sheet on every way
// out, an error included.
void TdmSage1::CheckMasterFile(const QString &fileName, int listKind)
{
    // The sheet is the imports' own: a check leaves nothing of the file in it.
    const auto clear = qScopeGuard([this] {
        FSheet.clear();
        FSheetLines.clear();
    });
    // LoadMasterFile takes a file it cannot open for one without rows and returns 0. Someone
    // checking a file needs to hear the reason, so opening it is tried here first.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("Could not read the master file %1: %2").arg(fileName, file.errorString()),
                           fileName);
    file.close();
    LoadMasterFile(fileName, ColumnKind(listKind));
}

QString TdmSage1::CopyMasterFile(const QString &source)
{
    const QFileInfo info(source);
    const QString folder = MasterFilesFolder();
    const QString target = QDir(folder).filePath(info.fileName());
    // A file chosen from the master folder is already in place. The canonical paths are compared,
    // so another spelling of the path or a link to the same file is recognised too.
    if (QFileInfo(target).canonicalFilePath() == info.canonicalFilePath())
        return info.fileName();
    // Read whole and written whole: a copy that fails half-way leaves the copy of before.
    const TFileRead read = ReadWholeFile(source);
    // Every failure ends in the one error below: the text comes from the reading, the folder or
    // the writing, whichever went wrong. On success only the bare name is returned, which the
    // imports join to MasterFilesFolder.
    QString error = read.Error;
    if (read.Ok) {
        if (!QDir().mkpath(folder))
            error = QStringLiteral("the folder cannot be made");
        else if (WriteWholeFile(target, read.Bytes, &error))
            return info.fileName();
    }
    throw TImportError(QStringLiteral("Unable to copy file to %1: %2").arg(target, error), source);
}

// Imports the ledger in one unit of work. The tax types come first, because each account looks up
// its tax description among them. Without a setting or a file the tax types are still brought up
// to date, and the accounts stay as they are.
void TdmSage1::ImportGLMasterFile()
{
    TWork work(*this, TWork::Strict);
    CreateDefaultTaxAccounts();
    // Lifts the generator to 100, so that the trigger numbers the first imported account 101. Once
    // it stands at 100 or more it is left alone, which keeps a later import from giving out used
    // numbers again.
    if (NextGeneratorValue(QStringLiteral("GEN_Account")) < 100)
        ExecSQL(QStringLiteral("SET GENERATOR GEN_Account TO 100"));
    const QString setting = ReadSetting(0, QStringLiteral("MasterGlFile")).trimmed();
    const QString file = setting.isEmpty() ? QString() : QDir(MasterFilesFolder()).filePath(setting);
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        PrepareMasterReload(2);
        const int rows = LoadMasterFile(file, 0);
        if (rows > 0) {
            for (int r = 1; r < rows; ++r) {
                TMasterRow row;
                if (ReadMasterRow(0, r, row))
                    ImportAccountRecord(row.Name.left(80), row.Category.left(80), row.TaxDescription.left(80), row.Code,
                                        row.OpeningBalance);
            }
            // The default accounts come after the rows of the file, so that an account of the same
            // name is already there and is matched, not added twice.
            CreateDefaultAccounts();
        }
    }
    work.Commit();
}

void TdmSage1::ImportContactFile(int contactKind)
{
    const bool suppliers = contactKind == 2;
    const QString table = suppliers ? QStringLiteral("suppliers") : QStringLiteral("CUSTOMERS");
    const QString setting =
        ReadSetting(0, suppliers ? QStringLiteral("MasterSupp") : QStringLiteral("MasterCust")).trimmed();
    const QString file = setting.isEmpty() ? QString() : QDir(MasterFilesFolder()).filePath(setting);
    // Without a setting, or when the file is gone, the contacts stay as they are and no error is
    // raised.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    TWork work(*this, TWork::Strict);
    const int rows = LoadMasterFile(file, suppliers ? 2 : 1);
    if (rows == 0)
        return;
    for (int r = 1; r < rows; ++r) {
        TMasterRow row;
        if (!ReadMasterRow(suppliers ? 2 : 1, r, row))
            continue;
        QString code = row.Code;
        const QString name = row.Name;
        bool exists = false;
        // A row is an update when its code is found in the table or, lacking a code, when the name
        // is. Only a row that fails this goes to AddContact.
        if (!code.isEmpty()) {
            exists = QueryString(QStringLiteral("SELECT SAccountCode FROM ") + table
                                     + QStringLiteral(" WHERE lower(SAccountCode)=?"),
                                 {code.toLower()})
                         .compare(code, Qt::CaseInsensitive)
                == 0;
        } else {
            code = QueryString(QStringLiteral("SELECT SAccountCode FROM ") + table
                                   + QStringLiteral(" WHERE upper(SDESCRIPTION)=?"),
                               {name.toUpper()});
            exists = !code.trimmed().isEmpty();
        }
        const QString category = Cell(r, 1);
        TCents balance = 0;
        if (!DecimalTextToCents(Cell(r, 1).trimmed(), QLatin1Char('.'), balance))
            balance = 0;
        if (!exists)
            AddContact(contactKind, code, name, category, balance);
        else
            ExecSQL(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET  SDescription=?,SCategory=?,FOpeningBal=")
                        + CentsToSqlText(balance) + QStringLiteral(" WHERE SAccountCode=?"),
                    {name, category, code});
    }
    work.Commit();
}

void TdmSage1::ImportSupplierMasterFile() { ImportContactFile(2); }

void TdmSage1::ImportCustomerMasterFile() { ImportContactFile(1); }

// Here refreshing a list means importing its master file again: 0, 1, 2 and 5 the ledger, 3 the
// customers, 4 the suppliers. Other kinds import nothing, and the commit runs for them as well.
void TdmSage1::ClearMasterList(int kind)
{
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 5:
        ImportGLMasterFile();
        break;
    case 4:
        ImportSupplierMasterFile();
        break;
    case 3:
        ImportCustomerMasterFile();
        break;
    default:
        break;
    }
    CommitWork();
}

// ---- account maintenance ----

bool TdmSage1::KindTable(int kind, QString &table, QString &key)
{
    key = kind == akProject ? QStringLiteral("SCODE") : QStringLiteral("SAccountCode");
    switch (kind) {
    case akLedger:
    case akBankTransfer:
        table = QStringLiteral("Account");
        return true;
    case akCustomer:
        table = QStringLiteral("customers");
        return true;
    case akSupplier:
        table = QStringLiteral("suppliers");
        return true;
    case akVatPayRefund:
        table = QStringLiteral("taxaccount");
        return true;
    case akProject:
        table = QStringLiteral("projects");
        return true;
    default:
        return false;
    }
}

void TdmSage1::UpdateAccount(int kind, const TAccRecord &record)
{
    QString table, key;
    if (!KindTable(kind, table, key))
        return;
    // The statement and its values grow side by side: each added column has to append its value at
    // the same point, with the code last for the WHERE. The code itself is never changed here.
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET SDescription=?");
    QVariantList params{record.Description};
    if (kind == akLedger || kind == akBankTransfer) {
        sql += QStringLiteral(",SCategory=?");
        params << record.Category.left(80);
    } else if (kind == akVatPayRefund) {
        sql += QStringLiteral(",WTaxRate=?,DSTARTDATE=?,DENDDATE=?");
        params << qlonglong(record.TaxRate) << DateToSql(record.StartDate) << DateToSql(record.EndDate);
    }
    sql += QStringLiteral(" WHERE lower(") + key + QStringLiteral(")=?");
    params << record.Code.toLower();
    ExecSQL(sql, params);
}

void TdmSage1::DeleteAccount(int kind, const QString &codeIn)
{
    const QString code = codeIn.trimmed();
    QString table, key;
    // Bank transfers are refused because their table is the ledger: a delete under that kind would
    // remove ledger accounts. DeleteAllAccounts and AddAccount refuse them too.
    if (code.isEmpty() || kind == akBankTransfer || !KindTable(kind, table, key))
        return;
    ExecSQL(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + key + QStringLiteral("=?"), {code});
}

void TdmSage1::DeleteAllAccounts(int kind)
{
    QString table, key;
    if (kind == akBankTransfer || !KindTable(kind, table, key))
        return;
    ExecSQL(QStringLiteral("DELETE FROM ") + table);
}

void TdmSage1::AddAccount(int kind, const TAccRecord &record)
{
    QString table, key;
    if (kind == akBankTransfer || !KindTable(kind, table, key))
        return;
    if (kind == akVatPayRefund) {
        // Tax codes are two digits and looked up padded ("1" finds "01"): a new type takes the
        // highest numeric code + 1, so it can never be mistaken for an existing one.
        int highest = -1;
        try {
            TQueryPtr q = OpenQuery(QStringLiteral("SELECT SAccountCode FROM taxaccount"));
            while (q->Next()) {
                bool ok = false;
                const int n = q->Value(0).toString().trimmed().toInt(&ok);
                if (ok && n > highest)
                    highest = n;
            }
        } catch (const TDatabaseError &e) {
            SwallowError(e);
            return;
        }
        ExecSQL(QStringLiteral("INSERT INTO taxaccount(SAccountCode,SDescription,WTaxRate,DStartDate,DEndDate) "
                               "VALUES(?,?,?,?,?)"),
                {QStringLiteral("%1").arg(highest + 1, 2, 10, QLatin1Char('0')), record.Description,
                 qlonglong(record.TaxRate), DateToSql(record.StartDate.isValid() ? record.StartDate : kTaxStart),
                 DateToSql(record.EndDate.isValid() ? record.EndDate : kTaxEnd)});
        return;
    }
    if (kind == akProject) {
        // The code is left out, so that the trigger made by upgrade step 170 fills it with CTR_
        // and a number.
        ExecSQL(QStringLiteral("INSERT INTO projects(SDescription) VALUES(?)"), {record.Description});
        return;
    }
    auto taken = [&](const QString &code) { return CodeInUse(table, code); };
    QString code = record.Code.trimmed();
    if (!code.isEmpty()) {
        // A code the user typed is taken as it stands, once. It goes into the package's files
        // and documents, so it holds only what an account code is made of.
        static const QRegularExpression codeForm(QStringLiteral("^[\\p{L}\\p{N}][\\p{L}\\p{N} ./_-]*$"));
        if (!codeForm.match(code).hasMatch())
            throw TTilloraError(
                QStringLiteral("An account code holds letters, digits, blanks and . / _ - only, starting with a "
                               "letter or digit"));
        // The limit is the width of the SAccountCode columns.
        if (code.size() > 20)
            throw TTilloraError(QStringLiteral("The code %1 is longer than 20 characters").arg(code));
        if (taken(code))
            throw TTilloraError(QStringLiteral("The code %1 is already used; choose another").arg(code));
    } else {
        // Without a typed code the next free number is drawn, and it is inserted explicitly, so
        // the trigger has nothing to fill in.
        code = NextGeneratedCode(kind, taken);
        if (code.isEmpty())
            return; // the generator could not be read; the error has been reported
    }
    if (kind == akLedger)
        ExecSQL(QStringLiteral("INSERT INTO Account(SAccountCode,SDescription,SCategory) VALUES(?,?,?)"),
                {code, record.Description, record.Category.left(80)});
    else
        ExecSQL(QStringLiteral("INSERT INTO ") + table + QStringLiteral("(SAccountCode,SDescription) VALUES(?,?)"),
                {code, record.Description});
}

// Shows which code a new account would get, without taking it: gen_id with a step of 0 reads the
// generator and leaves it unchanged. With the generator at 100 and 101 in use, the answer is
// "102". It reserves nothing, and AddAccount draws its own number. Empty for other kinds, or when
// 10000 numbers in a row are in use.
QString TdmSage1::NextFreeCode(int kind)
{
    QString table, key;
    if (kind != akLedger && kind != akCustomer && kind != akSupplier)
        return {};
    if (!KindTable(kind, table, key))
        return {};
    const QString generator = GeneratorOfKind(kind);
    CheckSqlIdentifier(generator);
    int n = QueryInteger(QStringLiteral("select gen_id(%1,0) from rdb$database").arg(generator));
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const QString code = QString::number(++n);
        if (!CodeInUse(table, code))
            return code;
    }
    return {};
}

// Compares in lower case, so "ab1" and "AB1" are the same code. The table name becomes part of the
// statement and has to come from KindTable, never from typed text.
bool TdmSage1::CodeInUse(const QString &table, const QString &code)
{
    return QueryInteger(QStringLiteral("SELECT COUNT(*) FROM ") + table
                            + QStringLiteral(" WHERE lower(SAccountCode)=?"),
                        {code.toLower()})
        > 0;
}

QString TdmSage1::NextGeneratedCode(int kind, const std::function<bool(const QString &)> &taken)
{
    // The table's generator numbers new rows; a number a master file already used is passed
    // over, so that a typed account never takes the code of an imported one.
    const QString generator = GeneratorOfKind(kind);
    QString code;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const int n = NextGeneratorValue(generator);
        // A number of 0 or less means the generator gave none; the empty answer tells AddAccount
        // to stop without inserting.
        if (n <= 0)
            return {};
        code = QString::number(n);
        if (!taken(code))
            break;
    }
    return code;
}

// These are the generators the triggers of CreateMasterTables use, so rows numbered by a trigger
// and rows numbered here draw from one sequence and do not collide.
QString TdmSage1::GeneratorOfKind(int kind)
{
    return kind == akCustomer ? QStringLiteral("GEN_Customer")
        : kind == akSupplier  ? QStringLiteral("GEN_Supplier")
                              : QStringLiteral("GEN_Account");
}

} // namespace tillora
