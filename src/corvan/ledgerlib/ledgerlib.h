// The C interface of the ledger library that Corvan books are reached through: thin wrappers
// of the PostgreSQL client calls plus a few ledger functions (companies, data repositories,
// system variables, the SQL date format and open cash-book batches). Connections and results
// are handed out as small integer ids, never as addresses, so a stale id is refused instead of
// being dereferenced. Records are plain byte blocks; strings in them carry a length byte.
#pragma once

#include <cstdint>

extern "C" {

// Record sizes and the offsets the program and the library agree on.
enum : int {
    CLR_CONNINFO_SIZE = 408,
    CLR_CONNINFO_LINK = 2,
    CLR_CONNINFO_HOST = 6,
    CLR_CONNINFO_HANDLE = 61,
    CLR_CONNINFO_USER = 65,
    CLR_CONNINFO_PASSWORD = 116,
    CLR_CONNINFO_DATABASE = 167,
    CLR_CONNINFO_APPPASS = 218,
    CLR_CONNINFO_APPUSER = 269,
    CLR_CONNINFO_TEXT = 50,

    CLR_COMPANY_SIZE = 272,
    CLR_COMPANY_COUNT = 4,
    CLR_COMPANY_INDEX = 8,
    CLR_COMPANY_DATABASE = 20,
    CLR_COMPANY_NAME = 101,
    CLR_COMPANY_NUMBER = 182,
    CLR_COMPANY_TEXT = 186,
    CLR_COMPANY_REPO = 267,
    CLR_COMPANY_STRING = 80,

    CLR_REPO_SIZE = 316,
    CLR_REPO_COUNT = 0,
    CLR_REPO_INDEX = 4,
    CLR_REPO_SERVER = 97,
    CLR_REPO_SERVER_MAX = 212,
    CLR_REPO_ID = 310,

    CLR_SYSVAR_SIZE = 90,
    CLR_SYSVAR_NAME = 4,
    CLR_SYSVAR_NAME_MAX = 32,
    CLR_SYSVAR_VALUE = 37,
    CLR_SYSVAR_VALUE_MAX = 42,
    CLR_SYSVAR_BRANCH = 80,
    CLR_BRANCH_MAX = 4,

    CLR_DATEFORMAT_SIZE = 16,
    CLR_DATEFORMAT_MAX = 15,

    CLR_BATCH_SIZE = 40,
    CLR_BATCH_USER = 0,
    CLR_BATCH_ENTRYTYPE = 4,
    CLR_BATCH_NUMBER = 8,
    CLR_BATCH_BRANCH = 12,

    // CorvanPQSelectdb: the package's application login is required and none was given.
    CLR_SELECT_NOLOGIN = 1,
    // CorvanPQSelectdb: a text field of the record is longer than its field.
    CLR_SELECT_BADRECORD = 2,
    // CorvanPQSelectdb: the package declined the application login (unknown user or wrong
    // password); no connection was opened.
    CLR_SELECT_DECLINED = 1304,
};

// Ledger functions; 0 means done.
typedef int32_t (*TGetCompanyList)(uint8_t *record);
typedef int32_t (*TGetDataRepoList)(uint8_t *record);
typedef int32_t (*TGetSystemVar)(int32_t connection, uint8_t *record);
typedef int32_t (*TgetDateFormatStr)(uint8_t *buffer);
typedef int32_t (*TGetUserBatch)(int32_t connection, uint8_t *record);

// Connections through the library.
typedef int32_t (*TCorvanPQSelectdb)(uint8_t *record);
typedef void (*TCorvanPQClosedb)(int32_t linkId);

// Wrappers of the client calls of the same name; `connection` and `result` are ids.
typedef int32_t (*TCorvanPQconnectdb)(const char *const *keywords, const char *const *values);
typedef int32_t (*TCorvanPQstatus)(int32_t connection);
typedef const char *(*TCorvanPQerrorMessage)(int32_t connection);
typedef int32_t (*TCorvanPQexec)(int32_t connection, const char *sql);
typedef int32_t (*TCorvanPQresultStatus)(int32_t result);
typedef const char *(*TCorvanPQparameterStatus)(int32_t connection, const char *name);
typedef uint32_t (*TCorvanPQftype)(int32_t result, int32_t column);
typedef int32_t (*TCorvanPQfsize)(int32_t result, int32_t column);
typedef int32_t (*TCorvanPQfmod)(int32_t result, int32_t column);
typedef int32_t (*TCorvanPQdescribePrepared)(int32_t connection, const char *name);
typedef int32_t (*TCorvanPQnfields)(int32_t result);
typedef int32_t (*TCorvanPQexecPrepared)(int32_t connection, const char *name, int32_t count, const char *const *values,
                                         const int32_t *lengths, const int32_t *formats, int32_t resultFormat);
typedef const char *(*TCorvanPQfname)(int32_t result, int32_t column);
typedef int32_t (*TCorvanPQntuples)(int32_t result);
typedef int32_t (*TCorvanPQgetisnull)(int32_t result, int32_t row, int32_t column);
typedef const char *(*TCorvanPQgetvalue)(int32_t result, int32_t row, int32_t column);
typedef int32_t (*TCorvanPQgetlength)(int32_t result, int32_t row, int32_t column);
typedef const char *(*TCorvanPQcmdTuples)(int32_t result);
typedef void (*TCorvanPQclear)(int32_t result);
typedef void (*TCorvanPQfinish)(int32_t connection);
typedef int32_t (*TCorvanPQsetClientEncoding)(int32_t connection, const char *encoding);
typedef const char *(*TCorvanPQresultErrorField)(int32_t result, int32_t fieldCode);
typedef const char *(*TCorvanPQresultErrorMessage)(int32_t result);
typedef int32_t (*TCorvanPQtransactionStatus)(int32_t connection);
typedef int32_t (*TCorvanPQresetStart)(int32_t connection);
typedef void (*TCorvanPQreset)(int32_t connection);
typedef int32_t (*TCorvanPQserverVersion)(int32_t connection);

} // extern "C"
