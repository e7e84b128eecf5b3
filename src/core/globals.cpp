/*
 * Keeps the process-wide state and the tables and rules that turn package numbers, flags,
 * reference texts and dates into values for the rest of the program. Dates depend on that state:
 * PackageTextToDate picks its reading by GlobalVars.ModuleType and ShortTextToDate by the order in
 * ProcessFormat(). A package text that cannot be read becomes Today(), which asks Now() unless a
 * day was fixed. InitGlobals takes the clear-screen flag from the configuration, so that has to be
 * loaded first.
 */
#include "core/globals.h"

#include "core/version.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <initializer_list>

namespace tillora {

TGlobalVars GlobalVars;

namespace {

// Rows are found by position, so their order must follow TModuleType. Numbers 11 to 13 share one
// element name, which therefore does not lead back to a single number.
struct TModuleInfo {
    const char *Element;
    const char *Display;
};

// Element names are the keys of existing bostand.cfg files and must not change.
constexpr TModuleInfo kModules[ModuleTypeCount] = {
    {"personaltl", "Unknown Package"},
    {"pastel", "Pastel Accounting"},
    {"quickb", "QuickBooks-Online"},
    {"osf", "OsFinancials"},
    {"TurboCash", "TurboCASH"},
    {"palad", "Palladium Accounting"},
    {"osfdistro1", "OsFinancials Other Distro 1"},
    {"osfdistro2", "OsFinancials Other Distro 2"},
    {"accpac", "AccPAC"},
    {"corvan", "Corvan Accounting"},
    {"sageone", "SageOne"},
    {"Other Format", "Other Format"},
    {"Other Format", ""},
    {"Other Format", ""},
    {"Xero", "Xero Accounting"},
    {"Standalone", "Standalone"},
};

// Indexed by TAccountKind. Kinds 8 and 13 share a name, as do 7 and 14, so a name cannot be turned
// back into its kind.
constexpr const char *kAccountKindNames[] = {
    "All Accounts",  "Ledger Accounts", "Ledger",         "Customer", "Supplier",
    "Bank/Transfer", "Stock",           "Vat-Pay/Refund", "Document", "Budget",
    "Duty Code",     "Abbreviation",    "Project",        "Document", "Vat-Pay/Refund",
};

// The static is built at first use, so a provider can be set even while other globals are still
// being initialised. An empty function means no override.
std::function<QDate()> &TodayProviderRef()
{
    static std::function<QDate()> provider;
    return provider;
}

// Reads `count` characters at 0-based `pos` as a number; false when any is not a digit.
bool DigitsAt(const QString &text, int pos, int count, int &value)
{
    // A text that is too short fails here, before at() could be asked for a character past its
    // end.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (!c.isDigit())
            return false;
        value = value * 10 + c.digitValue();
    }
    return true;
}

// Day 0 of the serials, and also the result of TextToDateAs when a fixed-position date fails.
QDate ZeroDate() { return QDate(1899, 12, 30); }

} // namespace

QString ModuleElementName(int module)
{
    if (module < 0 || module >= ModuleTypeCount)
        return QStringLiteral("unknown");
    return QString::fromLatin1(kModules[module].Element);
}

QString ModuleDisplayName(int module)
{
    if (module < 0 || module >= ModuleTypeCount)
        return QString();
    return QString::fromLatin1(kModules[module].Display);
}

// No package is in two of the three families. PackageTextToDate uses this one and the next to
// choose the short-date reading.
bool IsOsfFamily(int module)
{
    return module == mtosf || module == mttc || module == mtOsfDistro1 || module == mtOsfDistro2;
}

bool IsLocalMasterFamily(int module) { return module == mtSageOne || module == mtXero || module == mtTillora; }

bool IsSqliteFamily(int module) { return module == mtnone || module == mtPastel; }

QString AccountKindName(int kind)
{
    if (kind < 0 || kind >= int(std::size(kAccountKindNames)))
        return QString();
    return QString::fromLatin1(kAccountKindNames[kind]);
}

// Upper-case MM is the month to Qt, while mm would be minutes. The default settings give
// dd/MM/yyyy.
QString TProcessFormat::ShortDateFormat() const
{
    const QString sep(DateSeparator);
    return DateYmd ? QStringLiteral("yyyy") + sep + QStringLiteral("MM") + sep + QStringLiteral("dd")
                   : QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + QStringLiteral("yyyy");
}

TProcessFormat &ProcessFormat()
{
    static TProcessFormat format;
    return format;
}

void SetProcessNumberFormat()
{
    ProcessFormat().ThousandSeparator = QLatin1Char(' ');
    ProcessFormat().DecimalSeparator = QLatin1Char('.');
}

static std::function<QDateTime()> &NowProviderRef()
{
    static std::function<QDateTime()> provider;
    return provider;
}

QDateTime Now()
{
    if (const auto &provider = NowProviderRef())
        return provider();
    // A value that is not a plain count of seconds is ignored rather than read as 1970.
    const QByteArray pinned = qgetenv("SOURCE_DATE_EPOCH").trimmed();
    // Stays false when the variable is empty, so the 0 on the next line is not taken for the
    // instant 1970; a variable that really holds "0" is.
    bool ok = false;
    const qint64 seconds = pinned.isEmpty() ? 0 : pinned.toLongLong(&ok);
    if (ok && seconds >= 0)
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime();
    return QDateTime::currentDateTime();
}

void SetNowProvider(std::function<QDateTime()> provider) { NowProviderRef() = std::move(provider); }

QDate Today()
{
    const auto &provider = TodayProviderRef();
    return provider ? provider() : Now().date();
}

void SetTodayProvider(std::function<QDate()> provider) { TodayProviderRef() = std::move(provider); }

// Fields not set here, such as ModuleType and the command-line folder, keep their values. Without
// a loaded configuration ClearScreen keeps its value too.
void InitGlobals()
{
    GlobalVars.ForceBooksDialog = false;
    GlobalVars.CmdLineImport = false;
    GlobalVars.NoSaveConfig = false;
    GlobalVars.SelectedBooksIndex = -1;
    GlobalVars.AppVersion = QStringLiteral(TILLORA_VERSION_TEXT);
    if (!GlobalVars.ConfigDefaults.isNull())
        GlobalVars.ClearScreen = ReadFlag(GlobalVars.ConfigDefaults.attribute(QStringLiteral("clearscrn")));
}

bool ReadFlag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    // Any other text counts as true, and a missing attribute reads as empty and so as false.
    return !(t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no")
             || t == QLatin1String("f"));
}

QString GetProgramDataFolder()
{
    QString folder = qEnvironmentVariable("TILLORA_DATA_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tillora/");
    // Callers append names directly to the result, as GetPersonalBooksFolder does, so the slash
    // must be there.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QDir().mkpath(folder);
    return folder;
}

QString GetPersonalBooksFolder() { return GetProgramDataFolder() + QStringLiteral("dbData/"); }

QString GetBooksDataFile(const QString &folder)
{
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/')); // Windows paths in older settings
    // The directory part: everything up to the last separator, as callers pass "folder/".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // Whatever follows the last slash is dropped: "C:\books\acme\" leads to
    // "C:/books/acme/obbnkdnl.dat", but "/books/acme" to "/books/obbnkdnl.dat". Without any slash
    // the file is looked for in the working directory.
    const QString dir = slash >= 0 ? path.left(slash + 1) : QString();
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("obbnkdnl.dat");
    // Opening with WriteOnly empties a file, so books that already exist must not get that far.
    if (!QFile::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    return file;
}

QString StripLeadingZeros(const QString &text)
{
    QString t = text.trimmed();
    int i = 0;
    // A text of zeros only ends up empty: "0012" gives "12", "000" gives "".
    while (i < t.size() && t.at(i) == QLatin1Char('0'))
        ++i;
    return t.mid(i);
}

QString CleanReferenceText(const QString &text)
{
    QString t = text;
    // The entities must go before the bare "&": "A&amp;B" becomes "A B", whereas replacing "&"
    // first would leave "A amp;B".
    for (const char *s : {"#", "&amp;", "&quot;", ":", "?", "&"})
        t.replace(QLatin1String(s), QStringLiteral(" "));
    return t;
}

QString JoinStrings(const QStringList &list, int count)
{
    // A count below 1 means the whole list, as does one that reaches its end.
    if (count < 1 || count >= list.size())
        return list.join(QLatin1Char(','));
    return list.mid(0, count).join(QLatin1Char(','));
}

int GcsToAccountKind(const QString &letter)
{
    if (letter.isEmpty())
        return akLedgerAccounts;
    // Only the first letter counts, in either case; an unlisted letter means ledger accounts, like
    // an empty text.
    switch (letter.at(0).toUpper().unicode()) {
    case 'C':
        return akCustomer;
    case 'S':
        return akSupplier;
    case 'T':
        return akBankTransfer;
    case 'V':
        return akTaxAccount;
    default:
        return akLedgerAccounts;
    }
}

QDate ShortTextToDate(const QString &text)
{
    // Like the desktop's short-date reading: three numbers in the process order, any of the
    // usual separators between them, a time part after a blank ignored.
    const QString datePart = text.trimmed().section(QLatin1Char(' '), 0, 0);
    QList<int> parts;
    QString digits;
    // The added slash closes the last number, so the loop needs no extra step after it.
    const QString scanned = datePart + QLatin1Char('/');
    for (const QChar c : scanned) {
        if (c.isDigit()) {
            digits += c;
        } else if (c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            // A separator with no digits before it, as in "5//24" or a trailing "5/3/24/", makes
            // the whole text unreadable.
            if (digits.isEmpty())
                return QDate();
            parts.append(digits.toInt());
            digits.clear();
        } else {
            return QDate();
        }
    }
    if (parts.size() != 3)
        return QDate();
    int y = ProcessFormat().DateYmd ? parts[0] : parts[2];
    const int m = parts[1];
    const int d = ProcessFormat().DateYmd ? parts[2] : parts[0];
    // Two-digit years all land in this century: "5/3/24" read day first gives 5 March 2024, and
    // "99" gives 2099.
    if (y < 100)
        y += 2000;
    return QDate(y, m, d); // invalid when out of range
}

QDate PackageTextToDate(const QString &text)
{
    const QDate today = Today();
    if (text.trimmed().isEmpty())
        return today;
    const int module = GlobalVars.ModuleType;
    if (module == mtnone || module == mtPastel) {
        int y, m, d;
        // Only the digit positions are checked, so "2024-03-05" and "2024/03/05" read alike and a
        // time after them is ignored. The text is not trimmed here: a leading blank shifts the
        // positions and gives today.
        if (!DigitsAt(text, 0, 4, y) || !DigitsAt(text, 5, 2, m) || !DigitsAt(text, 8, 2, d))
            return today;
        const QDate date(y, m, d);
        return date.isValid() ? date : today;
    }
    if (IsOsfFamily(module) || IsLocalMasterFamily(module)) {
        const QDate date = ShortTextToDate(text);
        return date.isValid() ? date : today;
    }
    return today; // QuickBooks, Palladium and the rest carry no readable date text
}

QDate TextToDateAs(const QString &text, const QString &order)
{
    const QString o = order.toUpper();
    int y, m, d;
    // The three numbers are set for certain only when this is true, because the && chain stops at
    // the first part that fails; they are not read otherwise.
    bool ok;
    if (o == QLatin1String("YMD"))
        ok = DigitsAt(text, 0, 4, y) && DigitsAt(text, 5, 2, m) && DigitsAt(text, 8, 2, d);
    else if (o == QLatin1String("DMY"))
        ok = DigitsAt(text, 0, 2, d) && DigitsAt(text, 3, 2, m) && DigitsAt(text, 6, 4, y);
    else
        return PackageTextToDate(text);
    const QDate date = ok ? QDate(y, m, d) : QDate();
    return date.isValid() ? date : ZeroDate();
}

// Dates before day 0 give negative numbers; 1 January 1900 is 2. A null date gives 0, the same as
// day 0 itself.
int64_t DateToSerial(const QDate &date) { return ZeroDate().daysTo(date); }

QDate SerialToDate(int64_t serial) { return ZeroDate().addDays(serial); }

} // namespace tillora
