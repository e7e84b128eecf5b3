// The companies of local master-file books (Sage One, Xero, stand-alone): one folder per
// company below the kind's data folder, holding "Company/tilloradata.fdb" (an embedded
// Firebird database), "Master Files", "To Import" and "downloaded". The company window and
// the headless face create, list and delete them through these functions.
#pragma once

#include <QDomElement>
#include <QList>
#include <QString>

namespace tillora {

struct TLocalCompany {
    QString Name;
    QString Folder;   // the company's folder, no trailing "/"
    QString Database; // Folder + "/Company/tilloradata.fdb"
};

// Why a typed company name cannot name a folder of its own; empty when it can. A name is
// one folder name: no path separators, not "." or "..", no drive colon, no control characters.
QString CompanyNameProblem(const QString &name);

// The companies of the kind: every folder directly below its data folder (created when
// missing), by name.
QList<TLocalCompany> ListLocalCompanies(int module);

// Creates the company's folders and empty database and adds it to the books registry under
// the kind (saved). On refusal or failure returns false with `error` set to the message for
// the user; an existing company is refused before anything is made.
bool CreateLocalCompany(int module, const QString &name, TLocalCompany &company, QString &error);

// Why the company's folder cannot be deleted: a name that leaves the data folder, a folder
// that is not directly inside it (or a link), or the books open now. Empty when it can.
QString DeleteCompanyProblem(int module, const QString &name);

// Deletes the company's folder with everything in it, after checking DeleteCompanyProblem,
// and takes the books whose database lay in it off the kind's books list.
bool DeleteLocalCompanyFolder(int module, const QString &name, QString &error);

// Adds (or finds) the registry entry of an existing company of the kind, and saves.
QDomElement RegisterLocalCompany(int module, const TLocalCompany &company);

} // namespace tillora
