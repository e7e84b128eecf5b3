#include "store/corvanpq.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTime>
#include <QTimeZone>
#include <QScopeGuard>

namespace tillora {

namespace {

// Result states and client codes of the PostgreSQL client library.
constexpr int32_t kEmptyQuery = 0;
constexpr int32_t kCommandOk = 1;
constexpr int32_t kTuplesOk = 2;
constexpr int32_t kConnectionBad = 1;
constexpr int32_t kTransInTrans = 2;
constexpr int32_t kTransInError = 3;

// The parts of a server error are asked for by these letters, as the PostgreSQL client library
// defines them.
constexpr int kDiagSeverity = 'S';
constexpr int kDiagSqlState = 'C';
constexpr int kDiagPrimary = 'M';
constexpr int kDiagDetail = 'D';
constexpr int kDiagHint = 'H';
constexpr int kDiagPosition = 'P';

QString Text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

// Inner quotes are doubled, so a"b becomes "a""b" and the name cannot end early inside a
// statement.
QString QuoteIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

} // namespace

// ---- the connection ----

TCorvanPQConnection::TCorvanPQConnection(const QString &folder)
{
    TCorvanLedger::Load(folder.isEmpty() ? TCorvanLedger::DefaultFolder() : folder);
    FApi = &TCorvanLedger::Api();
    const char *missing = nullptr;
    if (!FApi->CorvanPQSelectdb)
        missing = "CorvanPQSelectdb";
    else if (!FApi->CorvanPQClosedb)
        missing = "CorvanPQClosedb";
    else if (!FApi->CorvanPQexec || !FApi->CorvanPQresultStatus || !FApi->CorvanPQclear)
        missing = "CorvanPQexec";
    if (missing) {
        TCorvanLedger::Release();
        throw TDatabaseError(
            QStringLiteral("The Corvan Ledger library has no function %1.").arg(QLatin1String(missing)));
    }
}

TCorvanPQConnection::~TCorvanPQConnection()
{
    // Closing the links calls into the library, so it has to come before the release that may
    // unload it.
    Disconnect();
    TCorvanLedger::Release();
}

QByteArray TCorvanPQConnection::ConnectionInfoRecord(const QString &database) const
{
    // A text that is too long raises here, before the library is called and without a link to
    // clean up.
    QByteArray r(CLR_CONNINFO_SIZE, '\0');
    PutRecordString(r, CLR_CONNINFO_HOST, CLR_CONNINFO_TEXT, HostName, QStringLiteral("server name"));
    PutRecordString(r, CLR_CONNINFO_USER, CLR_CONNINFO_TEXT, UserName, QStringLiteral("user name"));
    PutRecordString(r, CLR_CONNINFO_PASSWORD, CLR_CONNINFO_TEXT, Password, QStringLiteral("password"));
    PutRecordString(r, CLR_CONNINFO_DATABASE, CLR_CONNINFO_TEXT, database, QStringLiteral("database name"));
    PutRecordString(r, CLR_CONNINFO_APPPASS, CLR_CONNINFO_TEXT, CorvanPass, QStringLiteral("Corvan password"));
    PutRecordString(r, CLR_CONNINFO_APPUSER, CLR_CONNINFO_TEXT, CorvanUser, QStringLiteral("Corvan user name"));
    return r;
}

// Opens one native connection through the library; a declined login gives 0 and status.
int32_t TCorvanPQConnection::OpenNative(const QString &database)
{
    QByteArray record = ConnectionInfoRecord(database);
    const int32_t status = FApi->CorvanPQSelectdb(reinterpret_cast<uint8_t *>(record.data()));
    const int32_t handle = RecordInt(record, CLR_CONNINFO_HANDLE);
    const int32_t link = RecordInt(record, CLR_CONNINFO_LINK);
    if (link != 0)
        FLinks.append({link, handle});
    if ((status >= 1 && status <= 10) || status == CLR_SELECT_DECLINED) {
        FDeclined = status;
        CloseLink(handle);
        return 0;
    }
    FDeclined = 0;
    auto close = qScopeGuard([&] { CloseLink(handle); }); // unless the connection is taken
    if (handle == 0)
        throw TDatabaseError(QStringLiteral("Connection Failed"));
    CheckConnection(handle);
    if (!ClientEncoding.isEmpty() && FApi->CorvanPQsetClientEncoding)
        FApi->CorvanPQsetClientEncoding(handle, ClientEncoding.toLatin1().constData());
    // Dates come back in the one form the result reader knows, whatever the database's own
    // DateStyle says; values going in are bound, so they never depend on it.
    ExecCommand(handle, "SET DateStyle TO ISO", QStringLiteral("Setting the date style failed"));
    if (FFirstLink == 0)
        FFirstLink = link;
    close.dismiss();
    return handle;
}

bool TCorvanPQConnection::Connect()
{
    if (FConnected)
        return true;
    auto disconnect = qScopeGuard([this] { Disconnect(); }); // unless connected
    const int32_t handle = OpenNative(DatabaseName);
    if (handle == 0)
        return false;
    disconnect.dismiss();
    if (FApi->CorvanPQparameterStatus)
        FIntegerDatetimes = Text(FApi->CorvanPQparameterStatus(handle, "integer_datetimes")) == QLatin1String("on");
    FPool.append({handle, false});
    FConnected = true;
    return true;
}

QString TCorvanPQConnection::DeclinedMessage() const
{
    if (CorvanUser.trimmed().isEmpty())
        return QStringLiteral(
            "Corvan Accounting asks for the login of one of its users: give it with the company in the "
            "books list.");
    return QStringLiteral(
               "Corvan Accounting declined the login of \"%1\": check the user and password of the company in "
               "the books list.")
        .arg(CorvanUser.trimmed());
}

void TCorvanPQConnection::CheckConnection(int32_t handle)
{
    if (handle == 0)
        throw TDatabaseError(QStringLiteral("Connection to database failed") + QStringLiteral(" (PostgreSQL: ")
                             + QStringLiteral(")"));
    if (FApi->CorvanPQstatus && FApi->CorvanPQstatus(handle) == kConnectionBad) {
        const QString message =
            FApi->CorvanPQerrorMessage ? Text(FApi->CorvanPQerrorMessage(handle)).trimmed() : QString();
        for (TPoolEntry &e : FPool) {
            if (e.Handle == handle)
                e = TPoolEntry();
        }
        CloseLink(handle);
        throw TDatabaseError(QStringLiteral("Connection to database failed") + QStringLiteral(" (PostgreSQL: ")
                             + message + QStringLiteral(")"));
    }
}

void TCorvanPQConnection::CloseLink(int32_t handle)
{
    for (int i = 0; i < FLinks.size(); ++i) {
        if (FLinks.at(i).Handle == handle) {
            const int32_t link = FLinks.at(i).LinkId;
            // The entry goes before the native close, so the same link is not closed twice. A
            // handle without an entry is ignored.
            FLinks.removeAt(i);
            FApi->CorvanPQClosedb(link);
            return;
        }
    }
}

void TCorvanPQConnection::Disconnect()
{
    for (const TPoolEntry &e : std::as_const(FPool)) {
        if (e.Handle != 0)
            CloseLink(e.Handle);
    }
    FPool.clear();
    // Links whose pool entry went with an error still hold a native connection.
    while (!FLinks.isEmpty())
        CloseLink(FLinks.first().Handle);
    FFirstLink = 0;
    FConnected = false;
}

int TCorvanPQConnection::StartTransaction()
{
    int index = -1;
    // Takes the first slot that is blank or free. With slot 0 in a transaction and slot 1 idle,
    // the result is 1; when all are taken, a blank slot is added at the end.
    for (int i = 0; i < FPool.size(); ++i) {
        if (FPool.at(i).Handle == 0 || !FPool.at(i).InUse) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        FPool.append(TPoolEntry());
        index = int(FPool.size()) - 1;
    }
    FPool[index].InUse = true;
    try {
        // A blank slot gets its own native connection, as PostgreSQL runs one transaction at a
        // time on a connection.
        if (FPool.at(index).Handle == 0) {
            const int32_t handle = OpenNative(DatabaseName);
            if (handle == 0)
                throw TDatabaseError(QStringLiteral("Connection Failed"));
            FPool[index].Handle = handle;
        }
        ExecCommand(FPool.at(index).Handle, "BEGIN", QStringLiteral("Start of transacion failed"));
    } catch (...) {
        // The slot is given back. A connection that was opened but refused BEGIN stays in it for
        // the next user, unless it was found broken and the slot blanked.
        if (index < FPool.size())
            FPool[index].InUse = false;
        throw;
    }
    return index;
}

void TCorvanPQConnection::Commit(int transaction)
{
    // The handle is fetched first and the slot freed before COMMIT is sent, so a failed commit
    // does not keep the slot taken. An unknown number gives handle 0, which ExecCommand reports as
    // not connected.
    const int32_t handle = TransactionHandle(transaction);
    if (transaction >= 0 && transaction < FPool.size())
        FPool[transaction].InUse = false;
    ExecCommand(handle, "COMMIT", QStringLiteral("Commit transaction failed"));
}

void TCorvanPQConnection::Rollback(int transaction)
{
    // The same order as in Commit: the slot is free again whether or not the server accepts the
    // ROLLBACK.
    const int32_t handle = TransactionHandle(transaction);
    if (transaction >= 0 && transaction < FPool.size())
        FPool[transaction].InUse = false;
    ExecCommand(handle, "ROLLBACK", QStringLiteral("Rollback transaction failed"));
}

void TCorvanPQConnection::CommitRetaining(int transaction)
{
    // The slot stays in use throughout, so the caller goes on with the same transaction number in
    // a new transaction on the same connection.
    const int32_t handle = TransactionHandle(transaction);
    ExecCommand(handle, "COMMIT", QStringLiteral("Commit transaction failed"));
    ExecCommand(handle, "BEGIN", QStringLiteral("Start of transacion failed"));
}

void TCorvanPQConnection::RollbackRetaining(int transaction)
{
    const int32_t handle = TransactionHandle(transaction);
    ExecCommand(handle, "ROLLBACK", QStringLiteral("Rollback transaction failed"));
    ExecCommand(handle, "BEGIN", QStringLiteral("Start of transacion failed"));
}

int32_t TCorvanPQConnection::TransactionHandle(int transaction) const
{
    // Gives 0 for a number outside the pool and for a slot whose connection was lost.
    return transaction >= 0 && transaction < FPool.size() ? FPool.at(transaction).Handle : 0;
}

int32_t TCorvanPQConnection::IdleHandle()
{
    // Finds a connection without a transaction, so that a statement meant to stand alone does not
    // become part of one. When all are busy, another is opened.
    for (const TPoolEntry &e : std::as_const(FPool)) {
        if (e.Handle != 0 && !e.InUse)
            return e.Handle;
    }
    const int32_t handle = OpenNative(DatabaseName);
    if (handle == 0)
        throw TDatabaseError(QStringLiteral("Connection Failed"));
    // Blank slots are filled before the pool grows, which keeps it as small as the number of
    // connections needed at once.
    for (TPoolEntry &e : FPool) {
        if (e.Handle == 0 && !e.InUse) {
            e.Handle = handle;
            return handle;
        }
    }
    FPool.append({handle, false});
    return handle;
}

void TCorvanPQConnection::CheckResult(int32_t result, int32_t handle, const QString &failureText)
{
    const int32_t status = result ? FApi->CorvanPQresultStatus(result) : -1;
    if (status == kCommandOk || status == kTuplesOk || status == kEmptyQuery)
        return;
    auto field = [&](int code) {
        return result && FApi->CorvanPQresultErrorField ? Text(FApi->CorvanPQresultErrorField(result, code))
                                                        : QString();
    };
    const QString severity = field(kDiagSeverity), state = field(kDiagSqlState), primary = field(kDiagPrimary),
                  detail = field(kDiagDetail), hint = field(kDiagHint), position = field(kDiagPosition);
    QString message;
    if (result && FApi->CorvanPQresultErrorMessage)
        message = Text(FApi->CorvanPQresultErrorMessage(result)).trimmed();
    if (message.isEmpty() && handle && FApi->CorvanPQerrorMessage)
        message = Text(FApi->CorvanPQerrorMessage(handle)).trimmed();
    if (VerboseErrors) {
        message += QStringLiteral("\nSeverity: ") + severity + QStringLiteral("\nSQL State: ") + state
            + QStringLiteral("\nPrimary Error: ") + primary + QStringLiteral("\nError Detail: ") + detail
            + QStringLiteral("\nHint: ") + hint + QStringLiteral("\nCharacter: ") + position;
    }
    if (result)
        FApi->CorvanPQclear(result);
    // A statement's own error leaves its connection usable; only a broken connection is given
    // up, so the next transaction connects anew.
    if (handle && FApi->CorvanPQstatus && FApi->CorvanPQstatus(handle) == kConnectionBad) {
        for (TPoolEntry &e : FPool) {
            if (e.Handle == handle)
                e = TPoolEntry();
        }
        CloseLink(handle);
    }
    throw TCorvanPQError(QStringLiteral("%1 : %2  (PostgreSQL: %3)").arg(ComponentName, failureText, message), severity,
                         state, primary, detail, hint, position);
}

void TCorvanPQConnection::ExecCommand(int32_t handle, const QByteArray &sql, const QString &failureText)
{
    if (handle == 0)
        throw TDatabaseError(ComponentName + QStringLiteral(" : ") + failureText + QStringLiteral("  (not connected)"));
    // For commands whose rows are of no interest. CheckResult has cleared a failed result before
    // it throws, so the clear below is reached on success alone.
    const int32_t result = FApi->CorvanPQexec(handle, sql.constData());
    CheckResult(result, handle, failureText);
    FApi->CorvanPQclear(result);
}

void TCorvanPQConnection::ServerCommand(const QString &sql)
{
    const int32_t handle = OpenNative(QStringLiteral("template1"));
    if (handle == 0)
        throw TDatabaseError(QStringLiteral("Creation or dropping of database failed"));
    const auto close = qScopeGuard([&] { CloseLink(handle); });
    ExecCommand(handle, sql.toUtf8(), QStringLiteral("Creation or dropping of database failed"));
}

void TCorvanPQConnection::CreateDB()
{
    ServerCommand(QStringLiteral("CREATE DATABASE ") + QuoteIdentifier(DatabaseName));
}
void TCorvanPQConnection::DropDB() { ServerCommand(QStringLiteral("DROP DATABASE ") + QuoteIdentifier(DatabaseName)); }

QString TCorvanPQConnection::ServerVersion()
{
    if (!FConnected || !FApi->CorvanPQserverVersion)
        return QString();
    // The number is padded with zeros to six digits: 90624 gives "090624" and 150004 stays
    // "150004".
    return QString::asprintf("%6.6d", FApi->CorvanPQserverVersion(IdleHandle()));
}

// ---- results ----

namespace {

bool IsPreparable(const QString &sql)
{
    const QString word = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s|\\(")), 0, 0).toUpper();
    return word == QLatin1String("SELECT") || word == QLatin1String("INSERT") || word == QLatin1String("UPDATE")
        || word == QLatin1String("DELETE") || word == QLatin1String("WITH");
}

// "?" placeholders become $1, $2, ...; quoted texts, quoted names and comments are left alone.
QString NumberPlaceholders(const QString &sql, int &count)
{
    // For example, "a = ? and b = '?' and c = ?" becomes "a = $1 and b = '?' and c = $2" with a
    // count of 2.
    QString out;
    out.reserve(sql.size() + 8);
    count = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote needs no case of its own: 'it''s' is copied as the two sections 'it'
            // and 's'. Without a closing quote the rest of the text is copied as it is.
            const int end = sql.indexOf(c, i + 1);
            const int stop = end < 0 ? int(sql.size()) : end + 1;
            out += sql.mid(i, stop - i);
            // One before the stop, because the loop adds one.
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            const int end = sql.indexOf(QLatin1Char('\n'), i);
            // The line break is left for the next pass, which copies it, so the comment still ends
            // where it did.
            const int stop = end < 0 ? int(sql.size()) : end;
            out += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++count);
        } else {
            out += c;
        }
    }
    return out;
}

// A bound value as the server's text and the type it is declared with. Texts go as
// "unknown", so the server takes the column's type (a code compared with an integer column,
// an amount's decimal text stored in a NUMERIC).
bool ValueText(const QVariant &v, QByteArray &text, QString &type)
{
    // False means NULL: the caller then passes a null pointer, but still needs a type for the
    // PREPARE.
    if (!v.isValid() || v.isNull()) {
        type = QStringLiteral("unknown");
        return false;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        type = QStringLiteral("bool");
        text = v.toBool() ? "t" : "f";
        break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        // All these integer kinds share one type, so binding an int now and a 64-bit integer next
        // time does not force a new PREPARE.
        type = QStringLiteral("int8");
        text = QByteArray::number(v.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The upper half of the unsigned 64-bit range does not fit int8; 18446744073709551615 does
        // fit numeric.
        type = QStringLiteral("numeric");
        text = QByteArray::number(v.toULongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        type = QStringLiteral("float8");
        // Seventeen significant digits are enough for a double to come back as exactly the same
        // value.
        text = QByteArray::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        type = QStringLiteral("date");
        text = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        break;
    case QMetaType::QDateTime:
        type = QStringLiteral("timestamp");
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
        break;
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        type = QStringLiteral("time");
        text = QString::asprintf("%.2d:%.2d:%.2d.%.3d", t.hour(), t.minute(), t.second(), t.msec()).toLatin1();
        break;
    }
    case QMetaType::QByteArray:
        type = QStringLiteral("bytea");
        // The server's hex form: the bytes 01 FF are sent as \x01ff.
        text = "\\x" + v.toByteArray().toHex();
        break;
    case QMetaType::QString:
    case QMetaType::QChar:
        type = QStringLiteral("unknown");
        text = v.toString().toUtf8();
        break;
    default:
        // Run catches this and turns it into the query's last error.
        throw TDatabaseError(QStringLiteral("Parameters of the type '%1' are not (yet) supported.")
                                 .arg(QString::fromLatin1(v.metaType().name())));
    }
    return true;
}

QMetaType TypeOfOid(uint32_t oid, QSql::NumericalPrecisionPolicy policy)
{
    // The numbers are PostgreSQL's fixed ids of its built-in types. A type that is not listed is
    // delivered as text.
    switch (oid) {
    case 16:
        return QMetaType(QMetaType::Bool);
    case 20:
        return QMetaType(QMetaType::LongLong);
    case 21:
    case 23:
        return QMetaType(QMetaType::Int);
    case 26:
        return QMetaType(QMetaType::UInt);
    case 700:
    case 701:
        return QMetaType(QMetaType::Double);
    case 1700:
        // Under the high precision policy a NUMERIC stays text, which keeps all its decimals;
        // otherwise it becomes a double and can be rounded.
        return QMetaType(policy == QSql::HighPrecision ? QMetaType::QString : QMetaType::Double);
    case 1082:
        return QMetaType(QMetaType::QDate);
    case 1083:
        return QMetaType(QMetaType::QTime);
    case 1114:
    case 1184:
        return QMetaType(QMetaType::QDateTime);
    case 17:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}

class TCorvanPQResult : public QSqlResult {
public:
    explicit TCorvanPQResult(const TCorvanPQDriver *driver) : QSqlResult(driver) {}
    ~TCorvanPQResult() override
    {
        ClearResult();
        Deallocate();
    }

protected:
    QVariant data(int field) override
    {
        // Before the first row or outside the columns the answer is an invalid variant, whereas an
        // SQL NULL gives a null variant of the column's type.
        if (!FResult || !Conn() || at() < 0 || field < 0 || field >= FColumns)
            return QVariant();
        const TCorvanLedgerApi &a = Conn()->Api();
        const QMetaType type = TypeOfOid(a.CorvanPQftype(FResult, field), numericalPrecisionPolicy());
        if (a.CorvanPQgetisnull(FResult, at(), field))
            return QVariant(type);
        const char *raw = a.CorvanPQgetvalue(FResult, at(), field);
        // The values arrive as text. The library's own length is used, not a search for the
        // terminating zero.
        const QString text = QString::fromUtf8(raw, a.CorvanPQgetlength(FResult, at(), field));
        switch (type.id()) {
        case QMetaType::Bool:
            return text == QLatin1String("t");
        case QMetaType::LongLong:
            return text.toLongLong();
        case QMetaType::Int:
            return text.toInt();
        case QMetaType::UInt:
            return text.toUInt();
        case QMetaType::Double:
            return text.toDouble();
        case QMetaType::QDate:
            return QDate::fromString(text, Qt::ISODate);
        case QMetaType::QTime:
            return QTime::fromString(text, Qt::ISODateWithMs);
        case QMetaType::QDateTime: {
            QString t = text;
            t.replace(QLatin1Char(' '), QLatin1Char('T'));
            // "+02" offsets are read with their minutes.
            static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
            // "2024-03-05 10:20:30+02" becomes "2024-03-05T10:20:30+02:00". An offset such as
            // +05:30 and a time without offset end in a colon and two digits, so the pattern
            // leaves them alone.
            t.replace(shortOffset, QStringLiteral("\\1:00"));
            return QDateTime::fromString(t, Qt::ISODateWithMs);
        }
        case QMetaType::QByteArray:
            return text.startsWith(QLatin1String("\\x")) ? QByteArray::fromHex(text.mid(2).toLatin1()) : text.toUtf8();
        default:
            return text;
        }
    }

    bool isNull(int field) override
    {
        return !FResult || !Conn() || at() < 0 || Conn()->Api().CorvanPQgetisnull(FResult, at(), field) != 0;
    }

    bool reset(const QString &query) override
    {
        ResetState();
        if (!Conn() || !driver()->isOpen()) {
            setLastError(
                QSqlError(QString(), QStringLiteral("The connection is not open"), QSqlError::ConnectionError));
            return false;
        }
        FSql = query;
        FCount = 0;
        FPreparable = false;
        return Run({});
    }

    bool prepare(const QString &query) override
    {
        ResetState();
        Deallocate();
        // Nothing is sent yet, since the parameter types are known only once values are bound. A
        // mistake in the SQL therefore shows at exec, not here.
        FSql = NumberPlaceholders(query, FCount);
        FPreparable = IsPreparable(query);
        return true;
    }

    bool exec() override
    {
        ResetState();
        if (!Conn() || !driver()->isOpen()) {
            setLastError(
                QSqlError(QString(), QStringLiteral("The connection is not open"), QSqlError::ConnectionError));
            return false;
        }
        return Run(boundValues());
    }

    bool fetch(int i) override
    {
        // All rows are already held by the library, so moving means setting the position. A row
        // outside the range returns false and keeps the position; on an empty result fetchLast
        // asks for -1 and fails the same way.
        if (!FResult || i < 0 || i >= FRows)
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(FRows - 1); }
    int size() override { return isSelect() ? FRows : -1; }
    int numRowsAffected() override { return FAffected; }

    QSqlRecord record() const override
    {
        QSqlRecord rec;
        if (!FResult || !isSelect() || !Conn())
            return rec;
        const TCorvanLedgerApi &a = Conn()->Api();
        for (int i = 0; i < FColumns; ++i) {
            QSqlField f(Text(a.CorvanPQfname(FResult, i)),
                        TypeOfOid(a.CorvanPQftype(FResult, i), numericalPrecisionPolicy()));
            rec.append(f);
        }
        return rec;
    }

    QVariant handle() const override { return QVariant::fromValue(FResult); }

private:
    // Null once the driver is gone (a query outliving its database).
    TCorvanPQConnection *Conn() const
    {
        const auto *d = static_cast<const TCorvanPQDriver *>(driver());
        return d ? d->Connection() : nullptr;
    }

    void ClearResult()
    {
        if (FResult && Conn())
            Conn()->Api().CorvanPQclear(FResult);
        FResult = 0;
        FRows = 0;
        FColumns = 0;
    }

    void ResetState()
    {
        // Puts the object back to "nothing executed" before each attempt, so a failed run does not
        // show the rows of the one before.
        ClearResult();
        setAt(QSql::BeforeFirstRow);
        setActive(false);
        setSelect(false);
        FAffected = -1;
    }

    // The prepared statement lives on one native connection; it goes when that is left.
    void Deallocate()
    {
        TCorvanPQConnection *c = Conn();
        if (FPreparedName.isEmpty() || !c)
            return;
        bool alive = false;
        for (const auto &e : c->Pool())
            alive = alive || e.Handle == FPreparedHandle;
        if (alive && c->Api().CorvanPQtransactionStatus(FPreparedHandle) != kTransInError) {
            const int32_t r =
                c->Api().CorvanPQexec(FPreparedHandle, ("deallocate " + FPreparedName).toLatin1().constData());
            c->Api().CorvanPQclear(r);
        }
        FPreparedName.clear();
        FPreparedHandle = 0;
    }

    int32_t Prepare(int32_t handle, const QStringList &types)
    {
        TCorvanPQConnection *c = Conn();
        const QString name = QStringLiteral("corvanprepst") + QString::number(c->NextStatementNumber());
        // The text has the form "prepare corvanprepst7 (int8,unknown) as SELECT ... $1 ... $2",
        // with one type for each placeholder in their order.
        QString text = QStringLiteral("prepare ") + name + QLatin1Char(' ');
        if (!types.isEmpty())
            text += QLatin1Char('(') + types.join(QLatin1Char(',')) + QLatin1Char(')');
        text += QStringLiteral(" as ") + FSql;
        c->ExecCommand(handle, text.toUtf8(), QStringLiteral("Preparation of query failed."));
        // Noted only after the server accepted the statement, so a refused PREPARE leaves no name
        // to execute or deallocate.
        FPreparedName = name;
        FPreparedHandle = handle;
        FPreparedTypes = types;
        return handle;
    }

    // Runs the statement. Inside a transaction it runs under a savepoint, so a refused
    // statement leaves the transaction and the work done in it intact.
    bool Run(const QVariantList &values)
    {
        TCorvanPQConnection *c = Conn();
        const TCorvanLedgerApi &a = c->Api();
        try {
            if (values.size() != FCount)
                throw TDatabaseError(
                    QStringLiteral("The statement has %1 parameters, %2 were given").arg(FCount).arg(values.size()));
            QList<QByteArray> texts;
            QList<bool> present;
            QStringList types;
            for (const QVariant &v : values) {
                QByteArray t;
                QString type;
                present.append(ValueText(v, t, type));
                types.append(type);
                texts.append(t);
            }
            QList<const char *> pointers;
            for (int i = 0; i < texts.size(); ++i)
                pointers.append(present.at(i) ? texts.at(i).constData() : nullptr);

            const int32_t handle = static_cast<const TCorvanPQDriver *>(driver())->StatementHandle();
            const bool guarded = a.CorvanPQtransactionStatus(handle) == kTransInTrans;
            if (guarded)
                c->ExecCommand(handle, "SAVEPOINT tillora_statement", QStringLiteral("Execution of query failed"));
            int32_t result = 0;
            try {
                if (FPreparable && FCount > 0) {
                    if (FPreparedName.isEmpty() || FPreparedHandle != handle || FPreparedTypes != types) {
                        Deallocate();
                        Prepare(handle, types);
                    }
                    result = a.CorvanPQexecPrepared(handle, FPreparedName.toLatin1().constData(),
                                                    int32_t(pointers.size()), pointers.data(), nullptr, nullptr, 0);
                } else {
                    result = a.CorvanPQexec(handle, FSql.toUtf8().constData());
                }
                c->CheckResult(result, handle, QStringLiteral("Execution of query failed"));
            } catch (...) {
                if (guarded && a.CorvanPQtransactionStatus(handle) == kTransInError) {
                    const int32_t r = a.CorvanPQexec(handle, "ROLLBACK TO SAVEPOINT tillora_statement");
                    a.CorvanPQclear(r);
                }
                throw;
            }
            if (guarded)
                c->ExecCommand(handle, "RELEASE SAVEPOINT tillora_statement",
                               QStringLiteral("Execution of query failed"));
            FResult = result;
            FColumns = a.CorvanPQnfields(result);
            FRows = a.CorvanPQntuples(result);
            FAffected = QString::fromLatin1(a.CorvanPQcmdTuples(result)).toInt();
            setSelect(FColumns > 0);
            setActive(true);
            return true;
        } catch (const TCorvanPQError &e) {
            setLastError(QSqlError(QStringLiteral("Execution of query failed"), e.Message(), QSqlError::StatementError,
                                   e.SqlState));
        } catch (const TTilloraError &e) {
            setLastError(
                QSqlError(QStringLiteral("Execution of query failed"), e.Message(), QSqlError::StatementError));
        }
        return false;
    }

    // For a prepared query this holds the text with $1, $2, and so on; for direct execution, the
    // text as given.
    QString FSql;
    int FCount = 0;
    bool FPreparable = false;
    QString FPreparedName;
    // The connection the prepared statement exists on. The name means nothing on any other.
    int32_t FPreparedHandle = 0;
    QStringList FPreparedTypes;
    int32_t FResult = 0;
    int FRows = 0;
    int FColumns = 0;
    int FAffected = -1;
};

} // namespace

// ---- the driver ----

QString CorvanPQDriverName()
{
    // The static initialiser registers the driver on the first call and only then. Taking the name
    // from this function makes sure that the driver is known before a database is added under it.
    static const QString name = [] {
        const QString n = QStringLiteral("TILLORA_CORVANPQ");
        QSqlDatabase::registerSqlDriver(n, new QSqlDriverCreator<TCorvanPQDriver>());
        return n;
    }();
    return name;
}

TCorvanPQDriver::TCorvanPQDriver(QObject *parent) : QSqlDriver(parent) {}

TCorvanPQDriver::~TCorvanPQDriver() { close(); }

bool TCorvanPQDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    // Named placeholders are not offered, so Qt rewrites a ":name" into "?" before prepare() sees
    // it.
    case Transactions:
    case QuerySize:
    case PreparedQueries:
    case PositionalPlaceholders:
    case Unicode:
    case LowPrecisionNumbers:
        return true;
    default:
        return false;
    }
}

bool TCorvanPQDriver::open(const QString &db, const QString &user, const QString &password, const QString &host,
                           int port, const QString &)
{
    close();
    try {
        if (!FConnection)
            FConnection = std::make_unique<TCorvanPQConnection>();
        FConnection->DatabaseName = db;
        FConnection->UserName = user;
        FConnection->Password = password;
        FConnection->HostName = host;
        FConnection->Port = port > 0 ? port : 5432;
        FConnection->CorvanUser = CorvanUser;
        FConnection->CorvanPass = CorvanPass;
        FConnection->DataRepo = DataRepo;
        FConnection->VerboseErrors = VerboseErrors;
        if (!FConnection->Connect()) {
            // The connection itself raises nothing for a declined login; the one opening the
            // books still learns why nothing opened.
            setLastError(QSqlError(FConnection->DeclinedMessage(), QString(), QSqlError::ConnectionError));
            setOpenError(true);
            return false;
        }
    } catch (const TTilloraError &e) {
        setLastError(
            QSqlError(QStringLiteral("Connection to database failed"), e.Message(), QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void TCorvanPQDriver::close()
{
    // The number is an index into the pool that is about to be emptied. Closing a connection with
    // an open transaction makes the server discard its work.
    FTransaction = -1;
    if (FConnection)
        FConnection->Disconnect();
    if (isOpen())
        setOpen(false);
}

QSqlResult *TCorvanPQDriver::createResult() const { return new TCorvanPQResult(this); }

bool TCorvanPQDriver::beginTransaction()
{
    // One transaction at a time: a second begin returns false and leaves the running one alone.
    if (!isOpen() || FTransaction >= 0)
        return false;
    try {
        FTransaction = FConnection->StartTransaction();
        return true;
    } catch (const TTilloraError &e) {
        setLastError(QSqlError(QStringLiteral("Start of transacion failed"), e.Message(), QSqlError::TransactionError));
        return false;
    }
}

bool TCorvanPQDriver::commitTransaction()
{
    if (!isOpen() || FTransaction < 0)
        return false;
    const int t = FTransaction;
    // Forgotten before the commit is tried, as Commit frees the slot even when it fails. A failed
    // commit thus cannot be repeated or rolled back through the driver.
    FTransaction = -1;
    try {
        FConnection->Commit(t);
        return true;
    } catch (const TTilloraError &e) {
        setLastError(QSqlError(QStringLiteral("Commit transaction failed"), e.Message(), QSqlError::TransactionError));
        return false;
    }
}

bool TCorvanPQDriver::rollbackTransaction()
{
    if (!isOpen() || FTransaction < 0)
        return false;
    const int t = FTransaction;
    FTransaction = -1;
    try {
        FConnection->Rollback(t);
        return true;
    } catch (const TTilloraError &e) {
        setLastError(
            QSqlError(QStringLiteral("Rollback transaction failed"), e.Message(), QSqlError::TransactionError));
        return false;
    }
}

int32_t TCorvanPQDriver::StatementHandle() const
{
    if (!FConnection)
        return 0;
    if (FTransaction >= 0)
        return FConnection->TransactionHandle(FTransaction);
    // This may open a further connection, and it throws when that does not succeed.
    return FConnection->IdleHandle();
}

QStringList TCorvanPQDriver::tables(QSql::TableType type) const
{
    QStringList list;
    if (!isOpen())
        return list;
    QString kinds;
    if (type & QSql::Tables)
        kinds += QStringLiteral("'BASE TABLE',");
    if (type & QSql::Views)
        kinds += QStringLiteral("'VIEW',");
    if (kinds.isEmpty())
        return list;
    kinds.chop(1);
    std::unique_ptr<QSqlResult> r(createResult());
    QSqlQuery query(r.release());
    if (!query.exec(
            QStringLiteral("select table_name from information_schema.tables where table_schema = current_schema() "
                           "and table_type in (")
            + kinds + QStringLiteral(") order by 1")))
        return list;
    while (query.next())
        list.append(query.value(0).toString());
    return list;
}

QSqlRecord TCorvanPQDriver::record(const QString &tableName) const
{
    if (!isOpen())
        return QSqlRecord();
    QSqlQuery query(createResult());
    // Names the program created without quotes are kept in lower case by the server.
    if (!query.exec(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(tableName.toLower())
                    + QStringLiteral(" LIMIT 0")))
        return QSqlRecord();
    return query.record();
}

QString TCorvanPQDriver::escapeIdentifier(const QString &identifier, IdentifierType) const
{
    // A name already in quotes is returned unchanged, so escaping twice does no harm. The size
    // test keeps a lone quote character from passing as a quoted name.
    if (identifier.startsWith(QLatin1Char('"')) && identifier.endsWith(QLatin1Char('"')) && identifier.size() > 1)
        return identifier;
    return QuoteIdentifier(identifier);
}

// With no transaction running, asking for the handle can itself open a connection, because it goes
// through StatementHandle.
QVariant TCorvanPQDriver::handle() const { return QVariant::fromValue(StatementHandle()); }

} // namespace tillora
