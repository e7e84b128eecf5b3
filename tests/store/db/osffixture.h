// Firebird books for the connector tests: an embedded file or a database on the test server,
// with a small copy of the OSF package's own tables (accounts, tax, totals, users, open items,
// abbreviations) as the connector finds them in the field.
#pragma once

#include "store/fosfdatabase.h"
#include "support/testdb.h"

#include <QTemporaryDir>

#include <memory>

namespace tillora::test {

enum class TFbRoute { Embedded, Server };

class TFirebirdBooks {
public:
    explicit TFirebirdBooks(TFbRoute route);
    ~TFirebirdBooks();

    QSqlDatabase &Db() { return FGuard->Db(); }
    // Runs statements directly, outside the connector; fails the test on an error.
    void Exec(const QString &sql);
    void ExecAll(const QStringList &statements);
    // The package's tables with a few accounts (main/sub code lengths 3 and 4).
    void AddPackageTables();
    // A connector attached to these books.
    std::unique_ptr<TdmOSf> Connector(TModuleType module = mtosf);

private:
    QTemporaryDir FDir;
    std::unique_ptr<TConnectionGuard> FGuard;
};

} // namespace tillora::test
