// Personal books (an SQLite file) in a temporary folder, opened and brought to the current
// shape through the connector, for the tests that need real books. Failures throw, so a test
// fails instead of running on half-made books.
#pragma once

#include "store/fsql3database.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

namespace tillora::test {

class TPersonalBooks {
public:
    TPersonalBooks();
    ~TPersonalBooks();
    TPersonalBooks(const TPersonalBooks &) = delete;
    TPersonalBooks &operator=(const TPersonalBooks &) = delete;

    // Runs a statement directly on the file; a refusal fails the test.
    void Exec(const QString &sql, const QVariantList &params = {});
    // The rows of a query, each as its columns joined by "|".
    QStringList Rows(const QString &sql);

    QTemporaryDir Dir;
    QString Name;
    QSqlDatabase Db;
    // Null once a test moved it elsewhere (to be the current connector).
    std::unique_ptr<TdmSQL3> Connector;
};

} // namespace tillora::test
