// A Pastel company in a temporary folder: the "pastel-mini" Btrieve files written by the
// fixture writer, and the SQLite books beside them opened through the Pastel connector.
#pragma once

#include "store/fpasteldatabase.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tillora::test {

class TPastelBooks {
public:
    // `fixture` names a description under tests/data/btrieve.
    explicit TPastelBooks(const QString &fixture = QStringLiteral("pastel-mini/pastel-mini.json"));
    ~TPastelBooks();
    TPastelBooks(const TPastelBooks &) = delete;
    TPastelBooks &operator=(const TPastelBooks &) = delete;

    // Closes the connector and opens the same books with a new one, as the next session does.
    void Reopen();
    // The rows of a query, each as its columns joined by "|".
    QStringList Rows(const QString &sql);

    QTemporaryDir Dir;
    QString Company; // the Pastel company folder, without a trailing "/"
    QString Name;
    QSqlDatabase Db;
    std::unique_ptr<TdmPastel> Connector;

private:
    void Open();
};

} // namespace tillora::test
