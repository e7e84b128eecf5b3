// bostand.cfg: the process-wide XML configuration (package choice, company lists, auto-open,
// grid layout). Loaded once, rewritten whole on every save. Passwords never stay in it: they
// move to the secret store and the element keeps a reference.
#pragma once

#include "core/globals.h"

#include <QDomElement>
#include <QString>

namespace tillora {

// Loads bostand.cfg from the program data folder once; a missing file gives a fresh tree.
// A file that does not read (garbled, truncated, nested deeper than any the program writes,
// larger than a settings file can be) is kept aside as "bostand.cfg.bad-YYYYMMDD-HHMMSS" and
// one that cannot be read at all is left where it is, never to be written over in this
// session; either is said through the broker and a fresh tree is used. Passwords found in the
// file are moved to the secret store and the file saved.
void LoadConfig();
// Writes the whole tree beside the file and renames it over the file once it is on disk, so a
// failed write (a full disk) leaves the old file as it was. A failure is said through the
// broker, once for the same reason in a row; the result tells whether the file was written.
bool SaveConfig();
// Why the last SaveConfig wrote nothing ("No space left on device"); empty after a save.
QString ConfigSaveError();
// Forgets the loaded tree so the next LoadConfig reads the file again (tests, the CLI).
void UnloadConfig();

// The element name used in the file for a package (blanks are not allowed in XML names).
QString ConfigElementTag(int module);
// The package element under `books`, created when missing.
QDomElement GetBooksNode(int module);
// The company at the package element's `selected` position; null when outside the list.
QDomElement GetSelectedCompany(const TGlobalVars &vars);
// Removes nameless companies and later duplicates of a (name, server) pair in the current
// package's list.
void CleanCompanyList();

// The attributes that hold passwords: "pwd" of a company, "password" of the defaults and every
// attribute whose name ends in "password" (the program's own database logins).
bool IsSecretAttribute(const QString &name);
// A password attribute of a configuration element, fetched from the secret store.
QString ReadSecretAttribute(const QDomElement &element, const QString &attribute);
// Stores a password for an element; the element keeps only a reference to it.
void WriteSecretAttribute(QDomElement element, const QString &attribute, const QString &value);
// Moves every clear-text password of the tree into the secret store; true when one moved.
bool SecureConfigSecrets(QDomElement root);

} // namespace tillora
