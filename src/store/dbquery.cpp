#include "store/dbquery.h"

#include <QSqlError>
#include <QRegularExpression>
#include <QSqlField>

#include <cmath>

namespace tillora {

// Text and parameters are appended in the same order, so positional placeholders keep matching
// their values: "a = ?" joined by " AND " with "b = ?" gives "a = ? AND b = ?" and both lists in
// that order. An empty side adds no separator.
TSqlText &TSqlText::Join(const QString &separator, const TSqlText &other)
{
    if (other.IsEmpty())
        return *this;
    if (!IsEmpty())
        Text += separator;
    Text += other.Text;
    Params += other.Params;
    return *this;
}

bool IsBooksBusy(const QString &engineMessage, TBooksBusyError::TKind *kind)
{
    // The engines' own words, in English whatever the user's language.
    static const char *const conflicts[] = {
        "update conflicts with concurrent update", // Firebird, after waiting for the other's commit
        "deadlock",                                // Firebird, PostgreSQL, SQL Server
        "could not serialize access",              // PostgreSQL
        "lock conflict on no wait transaction",    // Firebird
    };
    static const char *const taken[] = {
        "database is locked",                // SQLite, once its busy time-out passed
        "database table is locked",          // SQLite
        "incompatible with current",         // a Firebird engine that keeps the file to its own process
        "lock time-out on wait transaction", // Firebird
        "could not obtain lock",             // PostgreSQL
        "canceling statement due to lock timeout",
        "lock request time out period exceeded", // SQL Server
    };
    for (const char *text : conflicts)
        if (engineMessage.contains(QLatin1String(text), Qt::CaseInsensitive)) {
            if (kind)
                *kind = TBooksBusyError::Conflict;
            return true;
        }
    for (const char *text : taken)
        if (engineMessage.contains(QLatin1String(text), Qt::CaseInsensitive)) {
            if (kind)
                *kind = TBooksBusyError::Taken;
            return true;
        }
    return false;
}

void RaiseDatabaseError(const QString &engineMessage, const QString &sqlText, const QString &prefix)
{
    TBooksBusyError::TKind kind = TBooksBusyError::Taken;
    if (IsBooksBusy(engineMessage, &kind))
        throw TBooksBusyError(kind, engineMessage, sqlText);
    throw TDatabaseError(prefix + engineMessage, sqlText);
}

QString BooksErrorText(const QString &engineMessage)
{
    return IsBooksBusy(engineMessage) ? BooksBusyText() : engineMessage;
}

TDbQuery::TDbQuery(const QSqlDatabase &db, QString sql, QVariantList params)
    : FDb(db), FSql(std::move(sql)), FParams(std::move(params)), FQuery(db)
{
    // NUMERIC values come back as text, so no amount passes through a double.
    FQuery.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

void TDbQuery::SetSql(QString sql, QVariantList params)
{
    Close();
    FSql = std::move(sql);
    FParams = std::move(params);
}

void TDbQuery::Open()
{
    Close();
    if (!FDb.isOpen())
        throw TDatabaseError(QStringLiteral("The books database is not open"), FSql);
    bool ok;
    if (FParams.isEmpty()) {
        ok = FQuery.exec(FSql);
    } else {
        ok = FQuery.prepare(FSql);
        if (ok) {
            for (int i = 0; i < FParams.size(); ++i) {
                const QVariant &v = FParams.at(i);
                // An empty text is stored as '', never as NULL: key columns refuse NULL and
                // the readers compare with ''.
                if (v.typeId() == QMetaType::QString && v.toString().isNull())
                    FQuery.bindValue(i, QStringLiteral(""));
                else
                    FQuery.bindValue(i, v);
            }
            ok = FQuery.exec();
        }
    }
    if (!ok) {
        const QSqlError e = FQuery.lastError();
        QString message = e.databaseText().trimmed();
        if (message.isEmpty())
            message = e.text().trimmed();
        RaiseDatabaseError(message, FSql);
    }
    FOpen = true;
}

// May be called repeatedly; finish runs only after a successful Open.
void TDbQuery::Close()
{
    if (FOpen)
        FQuery.finish();
    FOpen = false;
}

// Compares without regard to case, and a result without fields gives false.
bool TDbQuery::FieldExists(const QString &name) const
{
    const QSqlRecord rec = FQuery.record();
    for (int i = 0; i < rec.count(); ++i) {
        if (rec.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// A binary number as cents; one beyond what cents can hold, or not a number, gives 0.
TCents DoubleToCents(double d)
{
    const double scaled = d * 100.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return 0;
    return TCents(std::llround(scaled));
}

} // namespace

TCents AmountToCents(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return DoubleToCents(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
        // A whole number past what cents hold is no amount, never a wrapped one.
        const qlonglong whole = value.toLongLong();
        return whole > INT64_MAX / 100 || whole < INT64_MIN / 100 ? 0 : whole * 100;
    }
    case QMetaType::ULongLong: {
        const qulonglong whole = value.toULongLong();
        return whole > qulonglong(INT64_MAX / 100) ? 0 : TCents(whole) * 100;
    }
    default:
        break;
    }
    TCents cents = 0;
    if (DecimalTextToCents(value.toString(), QLatin1Char('.'), cents))
        return cents;
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok); // exponent forms
    return ok ? DoubleToCents(d) : 0;
}

QString CentsToSqlText(TCents cents)
{
    const bool negative = cents < 0;
    const uint64_t abs = negative ? uint64_t(-(cents + 1)) + 1 : uint64_t(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(abs / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

// Takes the decimal separator from the caller and accepts only ASCII digits, with no grouping
// marks. On false, cents keeps its old value.
bool DecimalTextToCents(QStringView textIn, QChar point, TCents &cents)
{
    const QStringView t = textIn.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    auto digit = [&](qsizetype at) { return at < t.size() && t[at] >= u'0' && t[at] <= u'9'; };
    __int128 whole = 0;
    int digits = 0;
    for (; digit(i); ++i, ++digits) {
        whole = whole * 10 + (t[i].unicode() - u'0');
        if (whole > __int128(INT64_MAX / 100))
            return false;
    }
    __int128 fraction = 0, scale = 1;
    if (i < t.size() && t[i] == point) {
        for (++i; digit(i); ++i, ++digits) {
            // Twelve decimals are kept, which bounds the 128-bit product below; further digits are
            // consumed without effect.
            if (scale < __int128(1000000000000LL)) {
                fraction = fraction * 10 + (t[i].unicode() - u'0');
                scale *= 10;
            }
        }
    }
    if (i != t.size() || digits == 0)
        return false;
    // With a comma as point, "12,345" has whole 12, fraction 345 and scale 1000, so 1234500 / 1000
    // rounds to 1235.
    const TCents value = RoundDivHalfAway((whole * scale + fraction) * 100, scale);
    cents = negative ? -value : value;
    return true;
}

TCents AmountTextToCents(const QString &text)
{
    QString t = text.trimmed();
    // Drops whatever stands before a sign inside the text, so "EUR -12.50" is read as "-12.50" and
    // gives -1250. The search starts at 1 because a leading sign is already in place.
    for (const QChar sign : {QLatin1Char('-'), QLatin1Char('+')}) {
        const int at = t.indexOf(sign, 1);
        if (at > 0)
            t = t.mid(at);
    }
    return AmountToCents(QVariant(t));
}

// Works on magnitudes and restores the sign last, so ties move away from zero on both sides: 5 / 2
// computes (10 + 2) / 4 = 3, and -5 / 2 gives -3. The divisor must not be zero.
TCents RoundDivHalfAway(__int128 num, __int128 den)
{
    const bool negative = (num < 0) != (den < 0);
    if (num < 0)
        num = -num;
    if (den < 0)
        den = -den;
    const __int128 q = (num * 2 + den) / (den * 2);
    return TCents(negative ? -q : q);
}

// A dot is refused, so a schema-qualified name has to be checked part by part.
bool IsSqlIdentifier(const QString &name)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*$"));
    return ident.match(name).hasMatch();
}

void CheckSqlIdentifier(const QString &name)
{
    if (!IsSqlIdentifier(name))
        throw TDatabaseError(QStringLiteral("Not a name the books know: %1").arg(name));
}

// Adds the surrounding quotes itself and doubles inner ones: O'Neil becomes 'O''Neil'.
QString QuotedSql(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace tillora
