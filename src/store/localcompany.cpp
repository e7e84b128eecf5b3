/*
 * Maps a company name to its folder and database path, and keeps the folders on disk and the
 * entries of the books registry in step. A name is checked before it is used to make or delete
 * anything. Creating makes the folders, then the database, then the entry; deleting removes the
 * files first and the entries after. The database path, not the name, ties an entry to its folder.
 * Problems come back as text for the user, and an empty text means there is none.
 */
#include "store/localcompany.h"

#include "core/companylist.h"
#include "core/config.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/fbcreate.h"
#include "store/fdatabase.h"
#include "store/fsage1database.h"

#include <QDir>
#include <QFileInfo>

namespace tillora {

namespace {

const QString kCompanyElement = QStringLiteral("company");

// Only builds paths and touches no disk. The name is appended directly, so the data folder has to
// end in "/": "/books/" and "Acme" give "/books/Acme" and "/books/Acme/Company/tilloradata.fdb".
TLocalCompany CompanyIn(int module, const QString &name)
{
    TLocalCompany c;
    c.Name = name;
    c.Folder = QDir::cleanPath(LocalBooksDataFolder(module) + name);
    c.Database = QDir(c.Folder).filePath(QStringLiteral("Company/tilloradata.fdb"));
    return c;
}

} // namespace

QString CompanyNameProblem(const QString &nameIn)
{
    const QString name = nameIn.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Enter a name for the new company");
    // Two dots are refused anywhere, so "A..B" fails too; a single dot is refused only as the
    // whole name, where it would mean the data folder itself.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1String("..")))
        return QStringLiteral("A company name cannot contain \"..\"");
    for (QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':')
            || ch.category() == QChar::Other_Control)
            return QStringLiteral("A company name cannot contain \"/\", \"\\\", \":\" or control characters");
    }
    return QString();
}

QList<TLocalCompany> ListLocalCompanies(int module)
{
    QList<TLocalCompany> list;
    QDir dir(LocalBooksDataFolder(module));
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        list.append(CompanyIn(module, name));
    return list;
}

QDomElement RegisterLocalCompany(int module, const TLocalCompany &company)
{
    QDomElement node = GetBooksNode(module);
    // An entry is recognised by its cleaned database path, so registering the same books again
    // returns the entry they have and saves nothing.
    for (QDomElement c = node.firstChildElement(kCompanyElement); !c.isNull();
         c = c.nextSiblingElement(kCompanyElement)) {
        if (QDir::cleanPath(c.attribute(QStringLiteral("database"))) == QDir::cleanPath(company.Database))
            return c;
    }
    QDomElement c = GlobalVars.ConfigDocument.createElement(kCompanyElement);
    c.setAttribute(QStringLiteral("name"), company.Name);
    // No server: the books are a local file opened through the embedded engine.
    c.setAttribute(QStringLiteral("server"), QString());
    c.setAttribute(QStringLiteral("database"), company.Database);
    c.setAttribute(QStringLiteral("user"), QStringLiteral("SYSDBA"));
    node.appendChild(c);
    SaveConfig();
    return c;
}

bool CreateLocalCompany(int module, const QString &nameIn, TLocalCompany &company, QString &error)
{
    error = CompanyNameProblem(nameIn);
    if (!error.isEmpty())
        return false;
    const QString name = nameIn.trimmed();
    // Filled before the checks below, so a caller may find paths here even after a refusal and
    // must go by the result.
    company = CompanyIn(module, name);
    const QString element = ModuleElementName(module);
    // The test is for the "Company" subfolder: a folder that holds only, say, "To Import" can
    // still become a company.
    if (QFileInfo::exists(QDir(company.Folder).filePath(QStringLiteral("Company")))) {
        error = QStringLiteral("<font color=\"red\"><b>") + element + QStringLiteral(" Company Exists</b></font><br>")
            + QStringLiteral("Please Select a different Name");
        return false;
    }
    QDir root(company.Folder);
    for (const char *sub : {"Master Files", "To Import", "downloaded", "Company"})
        root.mkpath(QString::fromLatin1(sub));
    if (!QFileInfo::exists(company.Database)) {
        try {
            TFirebirdCreateParams p;
            p.Path = company.Database;
            p.User = QStringLiteral("SYSDBA");
            CreateFirebirdDatabase(p);
        } catch (const TTilloraError &) {
            error = QStringLiteral("Unable to create ") + element + QStringLiteral(" datafile [") + company.Database
                + QLatin1Char(']');
            return false;
        }
    }
    // Registered last, so a database that could not be created leaves no entry behind.
    RegisterLocalCompany(module, company);
    return true;
}

QString DeleteCompanyProblem(int module, const QString &name)
{
    QString error = CompanyNameProblem(name);
    if (!error.isEmpty())
        return error;
    const QFileInfo root(LocalBooksDataFolder(module));
    // The comparison below resolves links on both sides: a data folder that is itself reached
    // through a link is accepted, while a company folder whose real place is elsewhere is not.
    const QFileInfo folder(QDir(root.absoluteFilePath()).filePath(name.trimmed()));
    // Only a real folder directly inside the data folder, not a link leading elsewhere.
    if (!folder.isDir() || folder.isSymLink()
        || QDir::cleanPath(folder.canonicalFilePath())
            != QDir::cleanPath(QDir(root.canonicalFilePath()).filePath(folder.fileName())))
        return name + QStringLiteral(" is not a company folder of these books");
    // The open books' database lives on in the engine after its file is gone: everything
    // written until the program closes would be lost without a word.
    if (TfdmdbBase *open = CurrentConnector(); open && IsLocalMasterFamily(open->ModuleType)) {
        const QString database = QFileInfo(open->GetDatabaseName().trimmed()).canonicalFilePath();
        // The closing "/" keeps "Acme" from matching a database inside "Acme2".
        const QString inside = QDir::cleanPath(folder.canonicalFilePath()) + QLatin1Char('/');
        if (!database.isEmpty() && database.startsWith(inside))
            return name + QStringLiteral(" is the company open now: open other books first, then delete its files");
    }
    return QString();
}

bool DeleteLocalCompanyFolder(int module, const QString &name, QString &error)
{
    error = DeleteCompanyProblem(module, name);
    if (!error.isEmpty())
        return false;
    QDir dir(QDir(LocalBooksDataFolder(module)).absoluteFilePath(name.trimmed()));
    const QString inside = QDir::cleanPath(dir.absolutePath()) + QLatin1Char('/');
    // A failed removal counts only while the folder is still there. It returns before the registry
    // is touched, so the books stay listed.
    if (!dir.removeRecursively() && dir.exists()) {
        error = QStringLiteral("Not every file of ") + name + QStringLiteral(" could be deleted");
        return false;
    }
    // Books whose files are gone are no longer offered: opening them could only fail.
    QList<QDomElement> gone;
    // Entries are collected first and removed in a second pass, because an element taken out of
    // the tree has no next sibling to go on from.
    const QDomElement node = GetBooksNode(module);
    for (QDomElement c = node.firstChildElement(kCompanyElement); !c.isNull();
         c = c.nextSiblingElement(kCompanyElement))
        if (QDir::cleanPath(c.attribute(QStringLiteral("database"))).startsWith(inside))
            gone.append(c);
    for (const QDomElement &c : gone)
        RemoveCompany(c, false);
    return true;
}

} // namespace tillora
