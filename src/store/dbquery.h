// The one way the program runs SQL against the books: a statement text with bound values.
// Every call is checked; a failure becomes a TDatabaseError carrying the statement text and
// the driver's message (never the bound values, which may be private).
#pragma once

#include "core/errors.h"
#include "core/records.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <memory>

namespace tillora {

// A piece of SQL with its bound values, for conditions that are built up in parts.
struct TSqlText {
    QString Text;
    QVariantList Params;

    bool IsEmpty() const { return Text.trimmed().isEmpty(); }
    // Appends `other`, with `separator` between the two when both have text.
    TSqlText &Join(const QString &separator, const TSqlText &other);
};

// Whether an engine's message says the books are held by another program: SQLite's busy
// books, a Firebird lock conflict or update conflict, a Firebird engine that will not share the
// file with this process, a PostgreSQL or SQL Server deadlock, lock time-out or serialisation
// failure. `kind` tells whether the same work started again can succeed.
bool IsBooksBusy(const QString &engineMessage, TBooksBusyError::TKind *kind = nullptr);
// The error for what the engine refused: TBooksBusyError when the books are held by another
// program, else a TDatabaseError with `prefix` (when given) before the engine's message.
[[noreturn]] void RaiseDatabaseError(const QString &engineMessage, const QString &sqlText = QString(),
                                     const QString &prefix = QString());
// The engine's message as the user is shown it: the plain words for busy books.
QString BooksErrorText(const QString &engineMessage);

class TDbQuery {
public:
    TDbQuery(const QSqlDatabase &db, QString sql, QVariantList params = {});

    const QString &Sql() const { return FSql; }
    const QVariantList &Params() const { return FParams; }
    void SetSql(QString sql, QVariantList params = {});
    void AppendSql(const QString &text) { FSql += text; }

    // Runs the statement; throws TDatabaseError when the database refuses it.
    void Open();
    void Exec() { Open(); }
    bool IsOpen() const { return FOpen; }
    void Close();

    bool Next() { return FQuery.next(); }
    // Moves to the first row; false when there is none.
    bool First() { return FQuery.first(); }
    QVariant Value(int column) const { return FQuery.value(column); }
    QVariant Value(const QString &name) const { return FQuery.value(name); }
    QSqlRecord Record() const { return FQuery.record(); }
    int NumRowsAffected() const { return FQuery.numRowsAffected(); }
    // A column of the open result has this name (any case).
    bool FieldExists(const QString &name) const;
    QSqlQuery &Query() { return FQuery; }

private:
    QSqlDatabase FDb;
    QString FSql;
    QVariantList FParams;
    QSqlQuery FQuery;
    bool FOpen = false;
};

using TQueryPtr = std::unique_ptr<TDbQuery>;

// Reads an amount the database gave back as cents: accepts "123.4", "-5", "1e2" forms of a
// number or a number itself; rounds half away from zero. Empty or not a number gives 0.
TCents AmountToCents(const QVariant &value);
// An amount in cents as SQL decimal text ("-12.30").
QString CentsToSqlText(TCents cents);
// A plain decimal number ("-12.3", "100", "0.005" with `point` as the decimal point) as cents,
// half away from zero; false when the text is anything else (no grouping, no exponent).
bool DecimalTextToCents(QStringView text, QChar point, TCents &cents);

// Reads a sum's text as the books' helpers do: a sign after the first character starts the
// number there; empty or not a number gives 0.
TCents AmountTextToCents(const QString &text);

// num / den rounded half away from zero: the one rounding of money in the program.
TCents RoundDivHalfAway(__int128 num, __int128 den);

// True for a plain SQL name (letters, digits, "_" and "$", not starting with a digit).
bool IsSqlIdentifier(const QString &name);
// Table, generator and column names come from our own fixed lists; anything else is refused
// with a TDatabaseError before it reaches SQL.
void CheckSqlIdentifier(const QString &name);

// Quotes a text as an SQL literal (inner single quotes doubled); only for statement texts
// that must be shown or stored, never for running with outside values.
QString QuotedSql(const QString &text);

} // namespace tillora
