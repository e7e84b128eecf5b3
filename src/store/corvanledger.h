// The ledger library of Corvan books, loaded at run time from the Corvan installation folder.
// One load is shared by the connector, the company selection window and the PostgreSQL
// connection: each user loads it (counted) and releases it; the last release unloads it.
// The records the library fills are byte blocks; the helpers here build and read them.
#pragma once

#include "corvan/ledgerlib/ledgerlib.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QLibrary;

namespace tillora {

// The ledger library's file name in its folder.
QString CorvanLedgerFileName();

struct TCorvanLedgerApi {
    TGetCompanyList GetCompanyList = nullptr;
    TGetDataRepoList GetDataRepoList = nullptr;
    TGetSystemVar GetSystemVar = nullptr;
    TgetDateFormatStr getDateFormatStr = nullptr;
    TGetUserBatch GetUserBatch = nullptr;
    TCorvanPQSelectdb CorvanPQSelectdb = nullptr;
    TCorvanPQClosedb CorvanPQClosedb = nullptr;
    TCorvanPQconnectdb CorvanPQconnectdb = nullptr;
    TCorvanPQstatus CorvanPQstatus = nullptr;
    TCorvanPQerrorMessage CorvanPQerrorMessage = nullptr;
    TCorvanPQexec CorvanPQexec = nullptr;
    TCorvanPQresultStatus CorvanPQresultStatus = nullptr;
    TCorvanPQparameterStatus CorvanPQparameterStatus = nullptr;
    TCorvanPQftype CorvanPQftype = nullptr;
    TCorvanPQfsize CorvanPQfsize = nullptr;
    TCorvanPQfmod CorvanPQfmod = nullptr;
    TCorvanPQdescribePrepared CorvanPQdescribePrepared = nullptr;
    TCorvanPQnfields CorvanPQnfields = nullptr;
    TCorvanPQexecPrepared CorvanPQexecPrepared = nullptr;
    TCorvanPQfname CorvanPQfname = nullptr;
    TCorvanPQntuples CorvanPQntuples = nullptr;
    TCorvanPQgetisnull CorvanPQgetisnull = nullptr;
    TCorvanPQgetvalue CorvanPQgetvalue = nullptr;
    TCorvanPQgetlength CorvanPQgetlength = nullptr;
    TCorvanPQcmdTuples CorvanPQcmdTuples = nullptr;
    TCorvanPQclear CorvanPQclear = nullptr;
    TCorvanPQfinish CorvanPQfinish = nullptr;
    TCorvanPQsetClientEncoding CorvanPQsetClientEncoding = nullptr;
    TCorvanPQresultErrorField CorvanPQresultErrorField = nullptr;
    TCorvanPQresultErrorMessage CorvanPQresultErrorMessage = nullptr;
    TCorvanPQtransactionStatus CorvanPQtransactionStatus = nullptr;
    TCorvanPQresetStart CorvanPQresetStart = nullptr;
    TCorvanPQreset CorvanPQreset = nullptr;
    TCorvanPQserverVersion CorvanPQserverVersion = nullptr;
};

struct TCorvanCompany {
    QString DatabaseName;
    QString Name;
    int32_t Number = 0;
    QString Text;
    int32_t RepositoryId = 0;
};

class TCorvanLedger {
public:
    // Loads the library from `folder` (counted). The first load resolves every function;
    // a missing file or a second library while one is loaded raises TDatabaseError.
    static void Load(const QString &folder);
    static void Release();
    static int LoadCount();
    static bool Loaded() { return LoadCount() > 0; }
    // The loaded file; empty when none.
    static QString FileName();
    // The functions of the loaded library; raises when none is loaded.
    static const TCorvanLedgerApi &Api();

    // The folder the PostgreSQL connection loads the library from (the package's "dir").
    static void SetDefaultFolder(const QString &folder);
    static QString DefaultFolder();

    // ---- ledger calls over their records ----
    static QList<TCorvanCompany> CompanyList();
    // The server of a data repository; empty when the list has no such id.
    static QString RepositoryServer(int repositoryId);
    // The value of a system variable for the branch; empty when the library gives none.
    static QString SystemVar(int32_t connection, const QString &name, const QString &branch);
    static QString DateFormat();
    // The open cash-book batch of a user and entry type; raises when the library fails.
    static int32_t UserBatch(int32_t connection, int32_t user, int32_t entryType, const QString &branch);
};

// ---- record helpers (little-endian integers, strings with a length byte) ----
void PutRecordInt(QByteArray &record, int offset, int32_t value);
int32_t RecordInt(const QByteArray &record, int offset);
// Raises TDatabaseError naming `what` when the text has more than `maxLength` bytes.
void PutRecordString(QByteArray &record, int offset, int maxLength, const QString &text, const QString &what);
QString RecordString(const QByteArray &record, int offset, int maxLength);

QByteArray CompanyListRecord(int32_t index);
QByteArray RepositoryListRecord(int32_t index);
QByteArray SystemVarRecord(const QString &name, const QString &branch);
QByteArray UserBatchRecord(int32_t user, int32_t entryType, const QString &branch);

} // namespace tillora
