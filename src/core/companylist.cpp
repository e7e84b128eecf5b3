#include "core/companylist.h"

#include "core/config.h"
#include "core/logins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tillora {

namespace {

const QString kCompany = QStringLiteral("company");

int AttrInt(const QDomElement &e, const QString &name, int fallback)
{
    bool ok = false;
    const int n = e.attribute(name).trimmed().toInt(&ok);
    return ok ? n : fallback;
}

} // namespace

void TCompanyList::Init()
{
    LoadConfig();
    QDomElement root = GlobalVars.ConfigRoot;
    AutoOpen = root.attribute(QStringLiteral("autoopen")) == QLatin1String("1");
    const QString module = root.attribute(QStringLiteral("module"));
    bool ok = false;
    const int n = module.toInt(&ok);
    // A missing, non-numeric or out-of-range `module` selects package 0; only a missing or empty
    // one is also written back.
    GlobalVars.ModuleType = TModuleType(ok && n >= 0 && n < ModuleTypeCount ? n : 0);
    if (module.isEmpty()) {
        root.setAttribute(QStringLiteral("module"), QStringLiteral("0"));
        SaveConfig();
    }
}

QString TCompanyList::Header() const
{
    const int module = GlobalVars.ModuleType;
    return (module == mtnone ? QString() : QStringLiteral(" Plugin for ")) + ModuleDisplayName(module);
}

void TCompanyList::Fill(const TSetupCommandLine *commandLine)
{
    QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    // Clean first, then number: numbering before removing would make the stored choice point
    // at the company after a removed one.
    const int before = node.elementsByTagName(kCompany).count();
    int storedPos = AttrInt(node, QStringLiteral("selected"), 0);
    // The stored position counts the entries as they were; find that element before cleaning.
    QDomElement storedElement;
    {
        int pos = 0;
        for (QDomElement c = node.firstChildElement(kCompany); !c.isNull(); c = c.nextSiblingElement(kCompany), ++pos) {
            if (pos == storedPos)
                storedElement = c;
        }
    }
    CleanCompanyList();
    if (node.elementsByTagName(kCompany).count() != before)
        SaveConfig();

    FRows.clear();
    int index = 0;
    for (QDomElement c = node.firstChildElement(kCompany); !c.isNull(); c = c.nextSiblingElement(kCompany), ++index) {
        c.setAttribute(QStringLiteral("listindex"), index);
        FRows.append({c.attribute(QStringLiteral("name")), c.attribute(QStringLiteral("server")),
                      c.attribute(QStringLiteral("database")), c});
    }
    std::stable_sort(FRows.begin(), FRows.end(), [](const TCompanyRow &a, const TCompanyRow &b) {
        return (a.Name + QLatin1Char('=') + a.Server).compare(b.Name + QLatin1Char('=') + b.Server, Qt::CaseInsensitive)
            < 0;
    });

    Selected = -1;
    if (storedPos >= 0 && !FRows.isEmpty()) {
        for (int i = 0; i < FRows.size(); ++i) {
            if (FRows[i].Element == storedElement)
                Selected = i;
        }
        // A choice that no longer exists falls back to the first row.
        if (Selected < 0)
            Selected = 0;
    }
    if (GlobalVars.CmdLineComplete && commandLine) {
        GlobalVars.SelectedBooksIndex = -1;
        for (int i = 0; i < FRows.size(); ++i) {
            const TCompanyRow &r = FRows[i];
            if (r.Name.compare(commandLine->BooksName, Qt::CaseInsensitive) == 0
                && r.Server.compare(commandLine->Server, Qt::CaseInsensitive) == 0
                && r.Database.compare(commandLine->Database, Qt::CaseInsensitive) == 0)
                GlobalVars.SelectedBooksIndex = i;
        }
    }
}

void TCompanyList::SaveBooksSelection()
{
    QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    const QString selected = Selected >= 0 && Selected < FRows.size()
        ? FRows[Selected].Element.attribute(QStringLiteral("listindex"))
        : QStringLiteral("-1");
    node.setAttribute(QStringLiteral("selected"), selected);
    GlobalVars.ConfigRoot.setAttribute(QStringLiteral("autoopen"),
                                       AutoOpen ? QStringLiteral("1") : QStringLiteral("0"));
    SaveConfig();
}

int TCompanyList::FindRow(const QString &name) const
{
    for (int i = 0; i < FRows.size(); ++i) {
        if (FRows[i].Name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString MakeUniqueCompanyName(const QDomElement &node, const QString &baseName, int counter, const QDomElement &except)
{
    // A loop rather than the recursion of the rule: same result, no depth limit.
    for (;; ++counter) {
        const QString candidate = counter > 0 ? baseName + QString::number(counter) : baseName;
        bool taken = false;
        for (QDomElement c = node.firstChildElement(kCompany); !c.isNull() && !taken;
             c = c.nextSiblingElement(kCompany))
            taken = c != except && c.attribute(QStringLiteral("name")).compare(candidate, Qt::CaseInsensitive) == 0;
        if (!taken)
            return candidate;
    }
}

// Makes no check of its own: an empty name, or one repeated on the same server, is appended as
// given and goes at the next CleanCompanyList.
static QDomElement AppendCompany(const QString &name, const QString &server, const QString &database)
{
    QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    QDomElement c = GlobalVars.ConfigDocument.createElement(kCompany);
    c.setAttribute(QStringLiteral("name"), name);
    c.setAttribute(QStringLiteral("server"), server);
    c.setAttribute(QStringLiteral("database"), database);
    node.appendChild(c);
    return c;
}

QDomElement AddFirebirdCompany(const QString &name, const QString &server, const QString &database)
{
    QDomElement c = AppendCompany(name, server, database);
    const TDbLogin login = FirebirdLogin();
    c.setAttribute(QStringLiteral("user"), QStringLiteral("SYSDBA"));
    WriteSecretAttribute(c, QStringLiteral("pwd"), login.Password);
    return c;
}

QDomElement AddPersonalCompany(const QString &name, const QString &folder)
{
    QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    // An absolute path keeps the entry valid when the program later starts in another working
    // directory.
    return AppendCompany(MakeUniqueCompanyName(node, name.trimmed()), QStringLiteral("localhost"),
                         QDir::cleanPath(QDir(folder).absolutePath()));
}

QDomElement AddPastelCompany(const QString &name, const QString &server, const QString &folder)
{
    const QDomElement node = GetBooksNode(GlobalVars.ModuleType);
    // This check comes before the renaming: otherwise adding the same company twice would list it
    // again as name1. The same name with another folder or server passes and gets a number.
    for (QDomElement c = node.firstChildElement(kCompany); !c.isNull(); c = c.nextSiblingElement(kCompany)) {
        if (c.attribute(QStringLiteral("name")).compare(name, Qt::CaseInsensitive) == 0
            && c.attribute(QStringLiteral("database")).compare(folder, Qt::CaseInsensitive) == 0
            && c.attribute(QStringLiteral("server")).compare(server, Qt::CaseInsensitive) == 0)
            return QDomElement();
    }
    return AppendCompany(MakeUniqueCompanyName(node, name), server, folder);
}

QDomElement AddOsfCompany(const QString &chosenName, const QString &serverText, const QString &fileText,
                          const QString &user, const QString &password)
{
    QString server = serverText.trimmed();
    if (server.isEmpty())
        server = QStringLiteral("localhost");
    // Only the last extension goes: "main.books.fdb" gives "main.books".
    const QString name = !chosenName.trimmed().isEmpty() ? chosenName : QFileInfo(fileText).completeBaseName();
    if (name.isEmpty())
        return QDomElement();
    QDomElement c = AppendCompany(name, server, fileText.trimmed());
    c.setAttribute(QStringLiteral("user"), user);
    WriteSecretAttribute(c, QStringLiteral("pwd"), password);
    CleanCompanyList();
    return c;
}

bool RemoveCompany(QDomElement company, bool deleteDataFile)
{
    const QString folder = company.attribute(QStringLiteral("database"));
    QDomNode parent = company.parentNode();
    const QDomNode next = company.nextSibling();
    parent.removeChild(company);
    if (!SaveConfig()) {
        // The file on disk still names the company, so the list in memory does too.
        parent.insertBefore(company, next);
        return false;
    }
    WriteSecretAttribute(company, QStringLiteral("pwd"), QString());
    // The data goes only once the list no longer names it.
    if (!deleteDataFile || folder.trimmed().isEmpty())
        return false;
    return QFile::remove(QDir(folder).filePath(QStringLiteral("obbnkdnl.dat")));
}

bool IsPastelFolder(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    // The company's files carry whatever case Windows gave them.
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden);
    for (const char *f : {"File.ddf", "Field.ddf", "Accfcat.dat"}) {
        const QString wanted = QString::fromLatin1(f);
        if (!present.contains(wanted, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

QList<int> OfferedPackages(bool corvanInstalled)
{
    QList<int> offered;
    for (int m : {int(mtPastel), int(mtquickb), int(mtosf), int(mttc), int(mtpallad), int(mtCorvan), int(mtSageOne),
                  int(mtXero), int(mtTillora)}) {
        if (m == mtCorvan && !corvanInstalled)
            continue;
        if (!ModuleDisplayName(m).isEmpty())
            offered.append(m);
    }
    return offered;
}

int PreselectedPackage()
{
    LoadConfig();
    bool ok = false;
    const int n = GlobalVars.ConfigRoot.attribute(QStringLiteral("module")).toInt(&ok);
    // 0, a missing value and text all give mtTillora; "3" gives 3.
    return ok && n != 0 ? n : int(mtTillora);
}

bool PackageAcceptedAsIs(int module)
{
    switch (module) {
    case mtnone:
    case mtPastel:
    case mtpallad:
    case mtSageOne:
    case mtXero:
    case mtTillora:
        return true;
    // A package not listed above, a newly added one included, is not accepted as is.
    default:
        return false;
    }
}

void StorePackageChoice(int module)
{
    // LoadConfig must have run: on a null root the attribute is lost and SaveConfig does nothing.
    GlobalVars.ModuleType = TModuleType(module);
    GlobalVars.ConfigRoot.setAttribute(QStringLiteral("module"), QString::number(module));
    SaveConfig();
}

} // namespace tillora
