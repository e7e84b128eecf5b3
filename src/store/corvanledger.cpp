/*
 * Loads the Corvan Ledger library at run time, shares one loaded copy among its users by counting
 * them, and calls its functions through pointers looked up by name. The query methods pack their
 * input into fixed-size byte records, which the library fills in, and the record helpers at the
 * end unpack the answers. Load has to succeed before a query, because Api() throws while the count
 * is 0, and each successful Load is paired with a Release. A second Load must name the same file
 * as the first.
 */
#include "store/corvanledger.h"

#include "core/errors.h"
#include "core/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tillora {

namespace {

// File and Api belong to the loaded library and are emptied by the last Release. DefaultFolder is
// independent of it and outlives loading and releasing.
struct TLoaded {
    std::unique_ptr<QLibrary> Library;
    QString File;
    int Count = 0;
    TCorvanLedgerApi Api;
    QString DefaultFolder;
};

// A local static is built on first use, so the state is ready even for a caller that runs during
// static initialization.
TLoaded &Ledger()
{
    static TLoaded l;
    return l;
}

// T is deduced from the field, so each pointer gets the field's own signature. A name the library
// does not export leaves the field null.
template <typename T>
void Resolve(QLibrary &lib, T &fn, const char *name)
{
    fn = reinterpret_cast<T>(lib.resolve(name));
}

void ResolveAll(QLibrary &lib, TCorvanLedgerApi &a)
{
// The name serves both as the field and, through #name, as the exported symbol, so a field of
// TCorvanLedgerApi must be spelled exactly like its function.
#define CLR_RESOLVE(name) Resolve(lib, a.name, #name)
    CLR_RESOLVE(GetCompanyList);
    CLR_RESOLVE(GetDataRepoList);
    CLR_RESOLVE(GetSystemVar);
    CLR_RESOLVE(getDateFormatStr);
    CLR_RESOLVE(GetUserBatch);
    CLR_RESOLVE(CorvanPQSelectdb);
    CLR_RESOLVE(CorvanPQClosedb);
    CLR_RESOLVE(CorvanPQconnectdb);
    CLR_RESOLVE(CorvanPQstatus);
    CLR_RESOLVE(CorvanPQerrorMessage);
    CLR_RESOLVE(CorvanPQexec);
    CLR_RESOLVE(CorvanPQresultStatus);
    CLR_RESOLVE(CorvanPQparameterStatus);
    CLR_RESOLVE(CorvanPQftype);
    CLR_RESOLVE(CorvanPQfsize);
    CLR_RESOLVE(CorvanPQfmod);
    CLR_RESOLVE(CorvanPQdescribePrepared);
    CLR_RESOLVE(CorvanPQnfields);
    CLR_RESOLVE(CorvanPQexecPrepared);
    CLR_RESOLVE(CorvanPQfname);
    CLR_RESOLVE(CorvanPQntuples);
    CLR_RESOLVE(CorvanPQgetisnull);
    CLR_RESOLVE(CorvanPQgetvalue);
    CLR_RESOLVE(CorvanPQgetlength);
    CLR_RESOLVE(CorvanPQcmdTuples);
    CLR_RESOLVE(CorvanPQclear);
    CLR_RESOLVE(CorvanPQfinish);
    CLR_RESOLVE(CorvanPQsetClientEncoding);
    CLR_RESOLVE(CorvanPQresultErrorField);
    CLR_RESOLVE(CorvanPQresultErrorMessage);
    CLR_RESOLVE(CorvanPQtransactionStatus);
    CLR_RESOLVE(CorvanPQresetStart);
    CLR_RESOLVE(CorvanPQreset);
    CLR_RESOLVE(CorvanPQserverVersion);
#undef CLR_RESOLVE
}

// "C:/Ledger" and "C:/Ledger/" give the same path; an empty folder gives the bare file name
// without a leading slash.
QString JoinFolder(const QString &folder)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
        f += QLatin1Char('/');
    return f + CorvanLedgerFileName();
}

// Missing functions are reported here, when one is wanted, so a library that lacks some of them
// still loads and serves the rest.
template <typename Fn>
Fn Need(Fn fn, const char *name)
{
    if (!fn)
        throw TDatabaseError(QStringLiteral("The Corvan Ledger library has no function %1.").arg(QLatin1String(name)));
    return fn;
}

} // namespace

// Only the last part of the path is kept, so that JoinFolder can put another folder in front of
// it.
QString CorvanLedgerFileName() { return QFileInfo(CorvanLedgerLibrary(QString())).fileName(); }

void TCorvanLedger::Load(const QString &folder)
{
    TLoaded &l = Ledger();
    const QString file = JoinFolder(folder);
    // Counted before the outcome is known, so both failing paths below have to take it back.
    ++l.Count;
    if (l.Count == 1) {
        l.Library = std::make_unique<QLibrary>(file);
        // A bare name would send the loader searching the system's folders; only the given file counts.
        if (!QFileInfo(file).isFile() || !l.Library->load()) {
            // Back to the unloaded state, so that the next Load makes a full new attempt instead
            // of counting on a library that is not there.
            l.Library.reset();
            l.Count = 0;
            throw TDatabaseError(
                QStringLiteral("Can not load Corvan Ledger library \"%1\". Check your installation.").arg(file));
        }
        l.File = file;
        l.Api = TCorvanLedgerApi();
        ResolveAll(*l.Library, l.Api);
        return;
    }
    // Absolute paths are compared, so a relative and a full spelling of one file match. On a match
    // the raised count is all that a further Load needs; another file is refused, since there is
    // only one function table.
    if (QFileInfo(file).absoluteFilePath() != QFileInfo(l.File).absoluteFilePath()) {
        --l.Count;
        throw TDatabaseError(QStringLiteral("Corvan interface already initialized from library %1.").arg(l.File));
    }
}

void TCorvanLedger::Release()
{
    TLoaded &l = Ledger();
    // A Release without a matching Load does nothing, and the count never drops below 0.
    if (l.Count <= 0)
        return;
    if (--l.Count > 0)
        return;
    if (l.Library && !l.Library->unload()) {
        l.Count = 1; // still mapped: whoever loads next shares it
        return;
    }
    // Reached only when the library is out of memory. The function pointers would lead into
    // unmapped code, so the table is emptied along with the file name.
    l.Library.reset();
    l.File.clear();
    l.Api = TCorvanLedgerApi();
}

int TCorvanLedger::LoadCount() { return Ledger().Count; }
QString TCorvanLedger::FileName() { return Ledger().File; }

// The reference is to the shared table, whose pointers are emptied by the last Release; don't keep
// a copy of them beyond that.
const TCorvanLedgerApi &TCorvanLedger::Api()
{
    if (Ledger().Count <= 0)
        throw TDatabaseError(QStringLiteral("The Corvan Ledger library is not loaded."));
    return Ledger().Api;
}

void TCorvanLedger::SetDefaultFolder(const QString &folder) { Ledger().DefaultFolder = folder; }
QString TCorvanLedger::DefaultFolder() { return Ledger().DefaultFolder; }

QList<TCorvanCompany> TCorvanLedger::CompanyList()
{
    auto fn = Need(Api().GetCompanyList, "GetCompanyList");
    QList<TCorvanCompany> list;
    QByteArray record = CompanyListRecord(0);
    for (int32_t index = 0;; ++index) {
        // The same record carries the question and the answer, so the index is written anew before
        // each call.
        PutRecordInt(record, CLR_COMPANY_INDEX, index);
        // Any result but 0 ends the list. A failure at the first call therefore gives an empty
        // list, not an exception.
        if (fn(reinterpret_cast<uint8_t *>(record.data())) != 0)
            break;
        TCorvanCompany c;
        c.DatabaseName = RecordString(record, CLR_COMPANY_DATABASE, CLR_COMPANY_STRING);
        c.Name = RecordString(record, CLR_COMPANY_NAME, CLR_COMPANY_STRING);
        c.Number = RecordInt(record, CLR_COMPANY_NUMBER);
        c.Text = RecordString(record, CLR_COMPANY_TEXT, CLR_COMPANY_STRING);
        c.RepositoryId = RecordInt(record, CLR_COMPANY_REPO);
        list.append(c);
        // The total comes back with each entry. With three companies the loop stops at index 2, as
        // 2 + 1 >= 3, without asking for a fourth.
        if (index + 1 >= RecordInt(record, CLR_COMPANY_COUNT))
            break;
    }
    return list;
}

QString TCorvanLedger::RepositoryServer(int repositoryId)
{
    auto fn = Need(Api().GetDataRepoList, "GetDataRepoList");
    QByteArray record = RepositoryListRecord(0);
    for (int32_t index = 0;; ++index) {
        PutRecordInt(record, CLR_REPO_INDEX, index);
        if (fn(reinterpret_cast<uint8_t *>(record.data())) != 0)
            break;
        // The id is a single byte, so only 0 to 255 can match. The cast matters where char is
        // signed: 200 would otherwise read as -56. When no entry matches, the result is an empty
        // string.
        if (uint8_t(record.at(CLR_REPO_ID)) == repositoryId)
            return RecordString(record, CLR_REPO_SERVER, CLR_REPO_SERVER_MAX);
        if (index + 1 >= RecordInt(record, CLR_REPO_COUNT))
            break;
    }
    return QString();
}

QString TCorvanLedger::SystemVar(int32_t connection, const QString &name, const QString &branch)
{
    auto fn = Need(Api().GetSystemVar, "GetSystemVar");
    QByteArray record = SystemVarRecord(name, branch);
    // The value field starts zeroed, so a call that writes nothing into it reads back as an empty
    // string.
    fn(connection, reinterpret_cast<uint8_t *>(record.data()));
    return RecordString(record, CLR_SYSVAR_VALUE, CLR_SYSVAR_VALUE_MAX);
}

QString TCorvanLedger::DateFormat()
{
    auto fn = Need(Api().getDateFormatStr, "getDateFormatStr");
    // The buffer is one length-prefixed string starting at offset 0, so RecordString can read it
    // like a field of a record.
    QByteArray buffer(CLR_DATEFORMAT_SIZE, '\0');
    fn(reinterpret_cast<uint8_t *>(buffer.data()));
    return RecordString(buffer, 0, CLR_DATEFORMAT_MAX);
}

int32_t TCorvanLedger::UserBatch(int32_t connection, int32_t user, int32_t entryType, const QString &branch)
{
    auto fn = Need(Api().GetUserBatch, "GetUserBatch");
    QByteArray record = UserBatchRecord(user, entryType, branch);
    // Unlike the list calls, a failure throws here, since a number returned in its place would
    // look like a real batch.
    if (fn(connection, reinterpret_cast<uint8_t *>(record.data())) != 0)
        throw TDatabaseError(QStringLiteral("The Corvan Ledger library gave no open batch for user %1.").arg(user));
    return RecordInt(record, CLR_BATCH_NUMBER);
}

// ---- records ----

void PutRecordInt(QByteArray &record, int offset, int32_t value)
{
    // Stored with the lowest byte first on every machine: 258 becomes 02 01 00 00. The unsigned
    // copy gives negative values a defined pattern, -1 being four bytes of FF. The record must
    // already reach to offset + 3.
    const auto u = uint32_t(value);
    for (int i = 0; i < 4; ++i)
        record[offset + i] = char(uint8_t(u >> (8 * i)));
}

// The reverse of PutRecordInt. Each byte passes through uint8_t first, or one above 7F could
// spread its sign over the higher bytes.
int32_t RecordInt(const QByteArray &record, int offset)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(record.at(offset + i))) << (8 * i);
    return int32_t(u);
}

void PutRecordString(QByteArray &record, int offset, int maxLength, const QString &text, const QString &what)
{
    // The library reads these as 8-bit text; characters beyond Latin-1 would not survive.
    const QByteArray bytes = text.toLatin1();
    // Text that is too long is refused rather than cut, and before any byte of the record has
    // changed.
    if (bytes.size() > maxLength)
        throw TDatabaseError(QStringLiteral("The %1 is longer than the %2 characters the Corvan Ledger library takes.")
                                 .arg(what)
                                 .arg(maxLength));
    // A length byte comes first, then the text padded with zeros, so the field takes maxLength + 1
    // bytes: "HQ" with a maximum of 5 is stored as 02 48 51 00 00 00. The maximum may not exceed
    // 255, the most that one byte can count.
    record[offset] = char(uint8_t(bytes.size()));
    for (int i = 0; i < maxLength; ++i)
        record[offset + 1 + i] = i < bytes.size() ? bytes.at(i) : '\0';
}

QString RecordString(const QByteArray &record, int offset, int maxLength)
{
    // The length byte comes from the library and is capped at the field's size: 200 in a field of
    // 20 reads 20 characters and does not run into the next field.
    const int n = qMin(int(uint8_t(record.at(offset))), maxLength);
    return QString::fromLatin1(record.constData() + offset + 1, n);
}

QByteArray CompanyListRecord(int32_t index)
{
    QByteArray r(CLR_COMPANY_SIZE, '\0');
    PutRecordInt(r, CLR_COMPANY_INDEX, index);
    return r;
}

QByteArray RepositoryListRecord(int32_t index)
{
    QByteArray r(CLR_REPO_SIZE, '\0');
    PutRecordInt(r, CLR_REPO_INDEX, index);
    return r;
}

// Throws when the name or the branch does not fit its field, so SystemVar then fails before the
// library is called.
QByteArray SystemVarRecord(const QString &name, const QString &branch)
{
    QByteArray r(CLR_SYSVAR_SIZE, '\0');
    PutRecordString(r, CLR_SYSVAR_NAME, CLR_SYSVAR_NAME_MAX, name, QStringLiteral("system variable name"));
    PutRecordString(r, CLR_SYSVAR_BRANCH, CLR_BRANCH_MAX, branch, QStringLiteral("branch code"));
    return r;
}

// The two numbers are stored as they are; only the branch is checked for length and can make this
// throw.
QByteArray UserBatchRecord(int32_t user, int32_t entryType, const QString &branch)
{
    QByteArray r(CLR_BATCH_SIZE, '\0');
    PutRecordInt(r, CLR_BATCH_USER, user);
    PutRecordInt(r, CLR_BATCH_ENTRYTYPE, entryType);
    PutRecordString(r, CLR_BATCH_BRANCH, CLR_BRANCH_MAX, branch, QStringLiteral("branch code"));
    return r;
}

} // namespace tillora
