/*
 * Turns the rows of a loaded master file into accounts, suppliers and customers, for Xero books
 * and for stand-alone books. Column positions are settled first, from defaults and then from the
 * header row; the row readers take cells from them and hand the values back through reference
 * parameters, and the import methods write them to the tables. Stand-alone books inherit the
 * writing but read fixed positions. They also fill themselves from starter files when an upgrade
 * finds no accounts.
 */
#include "store/fxerodatabase.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/filesync.h"
#include "core/programfolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace tillora {

// ---- Xero ----

void TdmXero::InitConnector()
{
    TdmSage1::InitConnector();
    BankTypeId = QStringLiteral("Bank");
}

QString TdmXero::GetDataFolder() { return LocalBooksDataFolder(mtXero); }

// Positions for a file whose header names nothing known. Kinds 1 and 2 leave TypeColumn and
// TaxColumn as they were; the contact readers below take only a name and a code.
void TdmXero::SetDefaultImportColumns(int kind)
{
    if (kind == 1 || kind == 2) {
        NameColumn = 0;
        CodeColumn = 1;
    } else {
        NameColumn = 2;
        TypeColumn = 4;
        TaxColumn = 5;
        CodeColumn = 0;
    }
}

// Starts from the defaults and lets each recognised heading move its column, so a column without a
// known heading keeps its default. For a ledger header "*Code,*Name,*Type" the result is code 0,
// name 1 and type 2, while tax stays at 5.
void TdmXero::LoadImportColumns(int kind)
{
    FImportColumns.clear();
    SetDefaultImportColumns(kind);
    if (FSheet.empty())
        return;
    // The package marks required columns with "*"; "Code" wins over "AccountNumber".
    bool codeNamed = false;
    const QStringList &header = FSheet.front();
    for (int i = 0; i < header.size(); ++i) {
        const QString text = header.at(i).trimmed().remove(QLatin1Char('*')).trimmed();
        if (text.compare(QLatin1String("Code"), Qt::CaseInsensitive) == 0) {
            CodeColumn = i;
            // From here a later "AccountNumber" is passed over, while an earlier one has just been
            // overwritten, so the order of the two columns does not matter.
            codeNamed = true;
        } else if (!codeNamed && text.compare(QLatin1String("AccountNumber"), Qt::CaseInsensitive) == 0) {
            CodeColumn = i;
        } else if (text.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
            NameColumn = i;
        } else if (text.compare(QLatin1String("Tax Code"), Qt::CaseInsensitive) == 0) {
            TaxColumn = i;
        } else if (text.compare(QLatin1String("Type"), Qt::CaseInsensitive) == 0) {
            TypeColumn = i;
        }
        // Unrecognised headings are kept too: an entry's position in the list is its column number
        // in the file.
        FImportColumns.append(text);
    }
}

int TdmXero::GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription, QString &code,
                                 TCents &openingBalance)
{
    name = Cell(row, NameColumn).trimmed();
    openingBalance = 0;
    category = Cell(row, TypeColumn);
    taxDescription = Cell(row, TaxColumn);
    // "No Default" counts as no tax code: with the text cleared, ImportAccountRecord skips its tax
    // lookup and stores 0.
    if (taxDescription.trimmed().compare(QLatin1String("No Default"), Qt::CaseInsensitive) == 0)
        taxDescription.clear();
    code = Cell(row, CodeColumn).trimmed();
    // A row without a code borrows the code of an account with the same description, compared in
    // lower case.
    if (code.isEmpty())
        code = QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE lower(SDescription)=?"),
                           {name.toLower()});
    return 0;
}

int TdmXero::FindSupplierByName(int row, QString &code, QString &name)
{
    name = Cell(row, NameColumn).trimmed();
    code = Cell(row, CodeColumn).trimmed();
    return 0;
}

int TdmXero::FindCustomerByName(int row, QString &code, QString &name)
{
    // The class name pins the call to this reader; a plain call would be virtual and could reach
    // the override in TdmStandAlone.
    return TdmXero::FindSupplierByName(row, code, name);
}

// Updates the account when it is already there and inserts it otherwise. A row with a code is
// matched by code, one without by description, so a file that renames account 200 changes the
// description of the row it has.
void TdmXero::ImportAccountRecord(const QString &name, const QString &category, const QString &taxDescription,
                                  const QString &codeIn, TCents openingBalance)
{
    int taxCode = 0;
    if (!taxDescription.isEmpty())
        taxCode = QueryInteger(QStringLiteral("SELECT SAccountCode FROM taxaccount WHERE lower(SDescription)=?"),
                               {taxDescription.toLower()});
    QString code = codeIn;
    bool exists = false;
    const bool coded = !code.isEmpty();
    if (coded) {
        exists = QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE lower(SAccountCode)=?"),
                             {code.toLower()})
                     .compare(code, Qt::CaseInsensitive)
            == 0;
    } else {
        // The code found here replaces the empty one, because the update below addresses the row
        // by code.
        code = QueryString(QStringLiteral("SELECT SAccountCode FROM ACCOUNT WHERE upper(SDESCRIPTION)=?"),
                           {name.toUpper()});
        exists = !code.trimmed().isEmpty();
    }
    const int accountType = category.trimmed().compare(QLatin1String("BANK"), Qt::CaseInsensitive) == 0 ? 3 : 0;
    const QString balance = CentsToSqlText(openingBalance);
    if (exists) {
        ExecSQL(QStringLiteral("UPDATE ACCOUNT SET  SDescription=?,SCategory=?,FOpeningBal=") + balance
                    + QStringLiteral(",STaxDesc=?,WTaxAccount=?,WACCOUNTTYPEID=? WHERE SAccountCode=?"),
                {name, category, taxDescription, taxCode, accountType, code});
    } else if (coded) {
        ExecSQL(
            QStringLiteral("INSERT INTO ACCOUNT(SAccountCode,SDescription,SCategory,FOpeningBal,STaxDesc,WTaxAccount,"
                           "WACCOUNTTYPEID) VALUES(?,?,?,")
                + balance + QStringLiteral(",?,?,?)"),
            {code, name, category, taxDescription, taxCode, accountType});
    } else {
        // With neither a code nor a known name, SAccountCode is left out of the column list and
        // the table decides its value.
        ExecSQL(
            QStringLiteral("INSERT INTO ACCOUNT(SDescription,SCategory,FOpeningBal,STaxDesc,WTaxAccount,WACCOUNTTYPEID)"
                           " VALUES(?,?,")
                + balance + QStringLiteral(",?,?,?)"),
            {name, category, taxDescription, taxCode, accountType});
    }
}

void TdmXero::AddContact(int contactKind, const QString &code, const QString &name, const QString &category,
                         TCents openingBalance)
{
    const QString table = contactKind == 2 ? QStringLiteral("suppliers") : QStringLiteral("customers");
    const QString balance = CentsToSqlText(openingBalance);
    if (!code.isEmpty())
        ExecSQL(QStringLiteral("INSERT INTO ") + table
                    + QStringLiteral("(SAccountCode,SDescription,SCategory,FOpeningBal) VALUES(?,?,?,") + balance
                    + QStringLiteral(")"),
                {code, name, category});
    else
        ExecSQL(QStringLiteral("INSERT INTO ") + table
                    + QStringLiteral("(SDescription,SCategory,FOpeningBal) VALUES(?,?,") + balance
                    + QStringLiteral(")"),
                {name, category});
}

// Each entry is number, description and rate in hundredths of a percent: 1500 is 15 %, 1400 is 14
// %. The numbers skip 4 and 7, so an entry's place is not its number: number 5 stands at index 4.
std::vector<TDefaultTaxType> TdmXero::DefaultTaxTypes() const
{
    return {
        {0, "No Tax", 0},
        {1, "Capital Goods Imported", 0},
        {2, "Change in Use", 1500},
        {3, "Change in use and Export of Second-hand Goods", 1500},
        {5, "Exempt and Non-Supplies", 0},
        {6, "Goods and Services Imported", 0},
        {8, "Old Export of Second Hand Goods", 1400},
        {9, "Old 14% Change in use and Export of 2nd-hand Goods", 1400},
        {10, "Old 14% Standard Rate Purchases", 1400},
        {11, "Old 14% Standard Rate Purchases - Capital Goods", 1400},
        {12, "Old 14% Standard Rate Sales - Capital Goods", 1400},
        {13, "Standard Rate Purchases", 1500},
        {14, "Standard Rate Purchases - Capital Goods", 1500},
        {15, "Standard Rate Sales", 1500},
        {16, "Standard Rate Sales - Capital Goods", 1500},
        {17, "Zero rate (Excluding Goods Exported)", 0},
        {18, "Zero Rate (only Exported Goods)", 0},
    };
}

void TdmXero::PrepareMasterReload(int kind)
{
    if (kind == 2 && ReadIntSetting(0, QStringLiteral("MustReloadTaxTable"), 0) == 1)
        ExecSQL(QStringLiteral("DELETE FROM ACCOUNT"));
}

QString TdmXero::GetDefaultAccount(int kind)
{
    return QueryString(QStringLiteral("SELECT SAccountCode FROM Account Where SCategory=? order by SAccountCode"),
                       {kind == akSupplier ? QStringLiteral("Direct Costs") : QStringLiteral("Revenue")});
}

// ---- stand-alone ----

QString TdmStandAlone::GetDataFolder() { return LocalBooksDataFolder(mtTillora); }

int TdmStandAlone::GetDefaultGLAccount(int row, QString &name, QString &category, QString &taxDescription,
                                       QString &code, TCents &openingBalance)
{
    code = Cell(row, 0).trimmed();
    // A row without a code ends here with 100; the other reference parameters keep whatever the
    // caller had in them.
    if (code.isEmpty())
        return 100;
    name = Cell(row, 1).trimmed();
    openingBalance = 0;
    category = Cell(row, 2);
    taxDescription.clear();
    return 0;
}

int TdmStandAlone::FindSupplierByName(int row, QString &code, QString &name)
{
    name = Cell(row, 0).trimmed();
    code = Cell(row, 1).trimmed();
    return 0;
}

int TdmStandAlone::FindCustomerByName(int row, QString &code, QString &name)
{
    return TdmStandAlone::FindSupplierByName(row, code, name);
}

void TdmStandAlone::UpgradeDatabase()
{
    TdmXero::UpgradeDatabase();
    if (ModuleType == mtTillora && QueryInteger(QStringLiteral("SELECT Count(*) from account")) <= 0)
        FirstTimeSetup();
}

// Collects the folder's files before the built-in ones. The first file to claim a name keeps it,
// compared without case, so "customers.csv" in the folder keeps out a built-in "Customers.csv".
QList<QPair<QString, QByteArray>> StarterMasterFiles()
{
    QList<QPair<QString, QByteArray>> files;
    QStringList names;
    auto add = [&](const QString &path) {
        const QString name = QFileInfo(path).fileName();
        if (names.contains(name, Qt::CaseInsensitive))
            return;
        QFile f(path);
        // A file that cannot be opened does not claim its name, so the built-in copy can still
        // step in.
        if (!f.open(QIODevice::ReadOnly))
            return;
        names << name;
        files.append({name, f.readAll()});
    };
    if (const QString share = ProgramShareFolder(); !share.isEmpty()) {
        const QString folder = QDir(share).filePath(QStringLiteral("obsql"));
        if (QFileInfo(folder).isDir()) {
            QDirIterator it(folder, {QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
            QStringList found;
            while (it.hasNext())
                found << it.next();
            // Directory order is not fixed. Sorting makes the same path win each time when two
            // subfolders hold a file of the same name.
            found.sort();
            for (const QString &path : found)
                add(path);
        }
    }
    QDirIterator shipped(QStringLiteral(":/store/localbooks"), {QStringLiteral("*.csv")}, QDir::Files);
    while (shipped.hasNext())
        add(shipped.next());
    return files;
}

void TdmStandAlone::FirstTimeSetup()
{
    if (ReadIntSetting(0, QStringLiteral("First_Time_DB"), 0) == 1)
        return;
    const QString folder = MasterFilesFolder();
    QDir().mkpath(folder);
    for (const auto &[name, content] : StarterMasterFiles()) {
        const QString target = QDir(folder).filePath(name);
        if (QFileInfo::exists(target))
            continue;
        // A starter file that cannot be written is missing, and its import below says so.
        QString error;
        SaveWholeFile(target, content, error);
    }
    // The imports take no arguments, so the file names have to be in the settings before they run.
    WriteSetting(0, QStringLiteral("MasterGlFile"), QStringLiteral("Chart of Accounts01.csv"), QString());
    WriteSetting(0, QStringLiteral("MasterCust"), QStringLiteral("Customers.csv"), QString());
    WriteSetting(0, QStringLiteral("MasterSupp"), QStringLiteral("Suppliers.csv"), QString());
    // A starter file the user replaced and broke is reported; the books open all the same.
    for (void (TdmStandAlone::*import)() :
         {&TdmStandAlone::ImportGLMasterFile, &TdmStandAlone::ImportSupplierMasterFile,
          &TdmStandAlone::ImportCustomerMasterFile}) {
        // Each import has its own try, so a broken ledger file does not keep suppliers and
        // customers out. Only TImportError is held here: any other exception leaves before the
        // flag is set.
        try {
            (this->*import)();
        } catch (const TImportError &e) {
            ShowErrorMsg(HtmlEscape(e.Message()), 0);
        }
    }
    WriteSetting(0, QStringLiteral("First_Time_DB"), QStringLiteral("1"), QString());
}

} // namespace tillora
