/*
 * Writes rows through one prepared statement run many times, and reads the rows of one query. Both
 * classes choose their path in the constructor: with SQLite books FStatement is set and SQLite is
 * called directly, otherwise FQuery does the work through the Qt driver. A writer is given its
 * values and then executed, row after row; a reader needs a Next that returned true before Value.
 * Callers count placeholders from 0 and SQLite from 1, hence the added 1 in the bind calls.
 * Refusals met in preparing and running raise with the statement's text.
 */
#include "store/rowwriter.h"

#include "core/errors.h"
#include "store/dbquery.h"
#include "store/sqliteconn.h"

#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace tillora {

namespace {

// The statement on SQLite's own handle when the books are SQLite books (the handle is then
// set), else nothing: the caller goes through the Qt driver. Raises with `sql` on a refusal.
sqlite3_stmt *PrepareOnHandle(const QSqlDatabase &db, const QString &sql, sqlite3 *&handle)
{
    if (!db.isOpen())
        throw TDatabaseError(QStringLiteral("The books database is not open"), sql);
    handle = SqliteHandle(db);
    if (!handle)
        return nullptr;
    sqlite3_stmt *statement = nullptr;
    // The length is in bytes, two for each UTF-16 unit. Only the first statement of the text is
    // compiled, as no pointer to the rest is asked for.
    if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &statement, nullptr) != SQLITE_OK)
        RaiseDatabaseError(QString::fromUtf8(sqlite3_errmsg(handle)), sql);
    return statement;
}

} // namespace

TRowWriter::TRowWriter(const QSqlDatabase &db, const QString &sql) : FSql(sql), FQuery(db)
{
    FStatement = PrepareOnHandle(db, sql, FHandle);
    if (FStatement) {
        // One buffer per placeholder, sized once: SQLite holds pointers into these strings, and
        // resizing the vector later could move them.
        FTexts.resize(size_t(sqlite3_bind_parameter_count(FStatement)));
        return;
    }
    if (!FQuery.prepare(sql))
        Fail(FQuery.lastError().text());
}

TRowWriter::~TRowWriter()
{
    if (FStatement)
        sqlite3_finalize(FStatement);
}

void TRowWriter::Fail(const QString &message) const { RaiseDatabaseError(message, FSql); }

void TRowWriter::BindText(int index, QStringView value)
{
    if (FStatement) {
        if (index < 0 || size_t(index) >= FTexts.size())
            Fail(QStringLiteral("No placeholder %1").arg(index + 1));
        // SQLite keeps its texts as UTF-8: handing it UTF-16 costs an allocation and a
        // conversion per value, so the text is converted here into the placeholder's own buffer.
        // An empty text is stored as an empty text, as the Qt driver stores it, not as NULL.
        std::string &bytes = FTexts[size_t(index)];
        bytes.clear();
        bool ascii = true;
        // Characters below 0x80 are the same single byte in UTF-8 and can be narrowed one by one.
        // "Café" leaves the loop at its last letter and is converted whole, to 5 bytes.
        for (const QChar c : value) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            bytes.resize(size_t(value.size()));
            for (qsizetype i = 0; i < value.size(); ++i)
                bytes[size_t(i)] = char(value[i].unicode());
        } else {
            const QByteArray utf8 = value.toUtf8();
            bytes.assign(utf8.constData(), size_t(utf8.size()));
        }
        // SQLITE_STATIC makes no copy: the buffer must stay unchanged until the row is executed or
        // the placeholder is bound again.
        sqlite3_bind_text(FStatement, index + 1, bytes.c_str(), int(bytes.size()), SQLITE_STATIC);
        return;
    }
    FQuery.bindValue(index, value.isNull() ? QString(QLatin1String("")) : value.toString());
}

void TRowWriter::BindInt(int index, int64_t value)
{
    if (FStatement) {
        sqlite3_bind_int64(FStatement, index + 1, value);
        return;
    }
    FQuery.bindValue(index, qlonglong(value));
}

// Cents become units: 1200 is bound as the integer 12, 1250 as 12.5 and -5 as -0.05. The Qt path
// passes the decimal text instead.
void TRowWriter::BindAmount(int index, TCents value)
{
    if (FStatement) {
        // What SQLite makes of the decimal text: the nearest double, a whole number as integer.
        if (value % 100 == 0)
            sqlite3_bind_int64(FStatement, index + 1, value / 100);
        else
            sqlite3_bind_double(FStatement, index + 1, double(value) / 100.0);
        return;
    }
    FQuery.bindValue(index, CentsToSqlText(value));
}

void TRowWriter::BindDate(int index, const QDate &date)
{
    if (!date.isValid()) {
        BindNull(index);
        return;
    }
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    // Other years do not fit the four digits of the fixed layout below.
    if (year < 1 || year > 9999) {
        BindText(index, date.toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    // By hand: rows are written by the hundred thousand and Qt's formatter is slow.
    char16_t text[10] = {0, 0, 0, 0, u'-', 0, 0, u'-', 0, 0};
    // Each part is start, width and value, filled from its last digit backwards. For March, {5, 2,
    // 3} puts "3" at position 6 and then "0" at position 5.
    const int parts[3][3] = {{0, 4, year}, {5, 2, month}, {8, 2, day}};
    for (const auto &part : parts)
        for (int i = part[1] - 1, value = part[2]; i >= 0; --i, value /= 10)
            text[part[0] + i] = char16_t(u'0' + value % 10);
    // The view points at a local array, which is enough because BindText copies the characters
    // before it returns.
    BindText(index, QStringView(text, 10));
}

void TRowWriter::BindNull(int index)
{
    if (FStatement) {
        sqlite3_bind_null(FStatement, index + 1);
        return;
    }
    FQuery.bindValue(index, QVariant());
}

void TRowWriter::Exec()
{
    if (FStatement) {
        const int rc = sqlite3_step(FStatement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            // Copied before the reset, since later calls on the handle may replace the message.
            const QString message = QString::fromUtf8(sqlite3_errmsg(FHandle));
            sqlite3_reset(FStatement);
            Fail(message);
        }
        // The reset readies the statement for the next row but keeps its bindings: a placeholder
        // not bound again writes the previous row's value.
        sqlite3_reset(FStatement);
        return;
    }
    if (!FQuery.exec())
        Fail(FQuery.lastError().text());
}

// ---- TRowReader ------------------------------------------------------------------------------

TRowReader::TRowReader(const QSqlDatabase &db, const QString &sql, const QVariantList &params) : FSql(sql), FQuery(db)
{
    FStatement = PrepareOnHandle(db, sql, FHandle);
    if (FStatement) {
        for (int i = 0; i < params.size(); ++i) {
            const QVariant &p = params.at(i);
            int rc = SQLITE_OK;
            if (p.isNull()) {
                rc = sqlite3_bind_null(FStatement, i + 1);
            } else if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong
                       || p.typeId() == QMetaType::UInt || p.typeId() == QMetaType::Bool) {
                rc = sqlite3_bind_int64(FStatement, i + 1, p.toLongLong());
            } else if (p.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(FStatement, i + 1, p.toDouble());
            } else {
                const QString text = p.toString();
                static const char16_t empty[] = u"";
                const void *data =
                    text.isEmpty() ? static_cast<const void *>(empty) : static_cast<const void *>(text.utf16());
                // Unlike the writer's buffers, this text ends with the block, so SQLite is told to
                // make its own copy.
                rc = sqlite3_bind_text16(FStatement, i + 1, data, int(text.size() * 2), SQLITE_TRANSIENT);
            }
            if (rc != SQLITE_OK) {
                // A constructor that raises runs no destructor: the statement goes here.
                const QString message = QString::fromUtf8(sqlite3_errmsg(FHandle));
                sqlite3_finalize(FStatement);
                FStatement = nullptr;
                Fail(message);
            }
        }
        return;
    }
    FQuery.setForwardOnly(true);
    if (!FQuery.prepare(sql))
        Fail(FQuery.lastError().text());
    for (const QVariant &p : params)
        FQuery.addBindValue(p);
    if (!FQuery.exec())
        Fail(FQuery.lastError().text());
}

TRowReader::~TRowReader()
{
    if (FStatement)
        sqlite3_finalize(FStatement);
}

void TRowReader::Fail(const QString &message) const { RaiseDatabaseError(message, FSql); }

// On the SQLite path the query starts with the first call here, so its run-time errors appear here
// and not in the constructor. Stop at false: stepping a finished statement again can start the
// query over.
bool TRowReader::Next()
{
    if (!FStatement)
        return FQuery.next();
    const int rc = sqlite3_step(FStatement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Fail(QString::fromUtf8(sqlite3_errmsg(FHandle)));
    return false;
}

QVariant TRowReader::Value(int column) const
{
    if (!FStatement)
        return FQuery.value(column);
    // The type is that of the value in this row, not of the column, so one column can give an
    // integer in one row and a double in the next.
    switch (sqlite3_column_type(FStatement, column)) {
    case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(FStatement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(FStatement, column);
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(FStatement, column)),
                          sqlite3_column_bytes(FStatement, column));
    default: {
        // The text is fetched before its size, so that the size is that of the UTF-16 form: 10
        // bytes make 5 characters.
        const auto *text = static_cast<const QChar *>(sqlite3_column_text16(FStatement, column));
        return QString(text, sqlite3_column_bytes16(FStatement, column) / qsizetype(sizeof(QChar)));
    }
    }
}

} // namespace tillora
