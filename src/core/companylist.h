// The company lists of bostand.cfg as the books dialog and tillora-cli work on them: filling
// the list shown for the current package, remembering the choice, adding, naming and removing
// companies, and the packages a user may choose. The dialogs only draw what this decides.
#pragma once

#include "core/commandline.h"
#include "core/globals.h"

#include <QDomElement>
#include <QList>
#include <QString>

namespace tillora {

struct TCompanyRow {
    QString Name;
    QString Server;
    QString Database;
    QDomElement Element;
};

class TCompanyList {
public:
    // What creating the books dialog does: the package from the root's `module` (written as
    // "0" when missing) and the auto-open flag.
    void Init();
    bool AutoOpen = false;

    // " Plugin for " + the package's name (the name alone for personal books).
    QString Header() const;
    // Removes nameless and duplicate companies, numbers the rest (`listindex`), sorts them by
    // name and server, and preselects the stored choice. With books named on the command line,
    // their row becomes GlobalVars.SelectedBooksIndex.
    void Fill(const TSetupCommandLine *commandLine = nullptr);
    const QList<TCompanyRow> &Rows() const { return FRows; }
    // The selected row, -1 for none.
    int Selected = -1;
    // Stores the selected company and the auto-open flag in bostand.cfg.
    void SaveBooksSelection();
    // Finds a row by company name (any case); -1 when there is none.
    int FindRow(const QString &name) const;

private:
    QList<TCompanyRow> FRows;
};

// `baseName`, or baseName1, baseName2, ... when another company of the package (other than
// `except`) already has that name.
QString MakeUniqueCompanyName(const QDomElement &node, const QString &baseName, int counter = 0,
                              const QDomElement &except = QDomElement());
// Appends a Firebird company with the program's Firebird login to the current package.
QDomElement AddFirebirdCompany(const QString &name, const QString &server, const QString &database);
// Appends personal books kept in `folder` (their file is folder/obbnkdnl.dat).
QDomElement AddPersonalCompany(const QString &name, const QString &folder);
// Appends a Pastel company kept in `folder` under a unique name; a null element (nothing added)
// when a company with the same name, folder and server is listed already.
QDomElement AddPastelCompany(const QString &name, const QString &server, const QString &folder);
// What "Add set of books" appends: the chosen known books (their name), or else the typed data
// file (named after the file); the server typed, "localhost" when none. Null when there is no
// name to give.
QDomElement AddOsfCompany(const QString &chosenName, const QString &serverText, const QString &fileText,
                          const QString &user, const QString &password);
// Removes the company from its package; with `deleteDataFile`, personal books lose their
// data file too. True when the file was deleted. When the list cannot be saved nothing
// changes (ConfigSaveError says why).
bool RemoveCompany(QDomElement company, bool deleteDataFile);

// A folder that holds a Pastel company's data.
bool IsPastelFolder(const QString &folder);

// The packages the package chooser offers, in order.
QList<int> OfferedPackages(bool corvanInstalled);
// The package the chooser preselects: the root's `module`, the stand-alone books for 0 or text.
int PreselectedPackage();
// Whether "Open" may accept the package without asking about its folder.
bool PackageAcceptedAsIs(int module);
// Stores the chosen package (GlobalVars.ModuleType and the root's `module`) and saves.
void StorePackageChoice(int module);

} // namespace tillora
