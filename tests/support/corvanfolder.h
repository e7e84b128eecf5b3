// A Corvan installation folder for one test: a copy of the ledger library built with the
// tests and its settings file, which lists the companies, data repositories, system
// variables and date format the library reports.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tillora::test {

class TCorvanFolder {
public:
    TCorvanFolder();
    QString Path() const; // with a trailing "/"
    // Replaces the settings file with `iniText`.
    void WriteIni(const QString &iniText) const;
    // A settings file naming one company in `database` on the fixture PostgreSQL server
    // (repository 1), plus `extra` lines at the end.
    void WriteServerIni(const QString &database, const QString &extra = QString()) const;

private:
    QTemporaryDir FDir;
};

} // namespace tillora::test
