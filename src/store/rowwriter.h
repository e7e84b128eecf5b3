// Many rows through one prepared statement. SQLite books are written through SQLite's own
// interface on the Qt connection's handle (a row costs a fraction of what it costs through
// the Qt driver); other books through one prepared Qt query. The statement joins whatever
// transaction the connection is in.
#pragma once

#include "core/records.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tillora {

class TRowWriter {
public:
    // `sql` with "?" placeholders; a statement the database refuses raises TDatabaseError.
    TRowWriter(const QSqlDatabase &db, const QString &sql);
    ~TRowWriter();
    TRowWriter(const TRowWriter &) = delete;
    TRowWriter &operator=(const TRowWriter &) = delete;

    // Placeholders count from 0; a value stays bound until it is bound again. A text is
    // copied when it is bound, so the view may end before the row is run.
    void BindText(int index, QStringView value);
    void BindInt(int index, int64_t value);
    void BindAmount(int index, TCents value);
    // A date as the books keep it (YYYY-MM-DD); a null date binds NULL.
    void BindDate(int index, const QDate &date);
    void BindNull(int index);
    // Runs the statement once with the bound values; a refusal raises TDatabaseError.
    void Exec();

private:
    [[noreturn]] void Fail(const QString &message) const;

    QString FSql;
    // The texts bound to SQLite as UTF-8, one buffer per placeholder, kept until bound again.
    // Sized once: a buffer must not move while SQLite points into it.
    std::vector<std::string> FTexts;
    sqlite3 *FHandle = nullptr;
    sqlite3_stmt *FStatement = nullptr;
    QSqlQuery FQuery;
};

// Many rows of one query, read once from the first to the last. SQLite books are read through
// SQLite's own interface on the Qt connection's handle, other books through a forward-only Qt
// query. Either way a value is what the Qt driver gives: an integer, a double, a text, bytes,
// or null.
class TRowReader {
public:
    // `sql` with "?" placeholders bound to `params`; a query the database refuses raises
    // TDatabaseError.
    TRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {});
    ~TRowReader();
    TRowReader(const TRowReader &) = delete;
    TRowReader &operator=(const TRowReader &) = delete;

    // Moves to the next row; false after the last.
    bool Next();
    QVariant Value(int column) const;

private:
    [[noreturn]] void Fail(const QString &message) const;

    QString FSql;
    sqlite3 *FHandle = nullptr;
    sqlite3_stmt *FStatement = nullptr;
    QSqlQuery FQuery;
};

} // namespace tillora
