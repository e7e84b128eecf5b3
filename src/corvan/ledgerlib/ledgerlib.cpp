// Our ledger library: the wrappers route straight to libpq; the ledger functions read the
// companies, data repositories, system variables and SQL date format from "tilloraledger.ini"
// beside the library, and keep open cash-book batches in the company database's batchheaders.
#include "ledgerlib.h"

#include <libpq-fe.h>
#include <openssl/evp.h>

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// when the build hides symbols.
#define CLR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Guards the handle tables in State(). The mutex is not recursive, so a function that holds it
// must not call another one that takes it; Conn, Res and the Keep functions take no lock
// themselves.
std::mutex &Lock()
{
    static std::mutex m;
    return m;
}

// Callers get plain numbers instead of libpq pointers, and these maps turn the numbers back. Ids
// start at 1, which leaves 0 free to mean "none", and the counters only go up, so the number of a
// closed object is not given to the next one.
struct TState {
    std::map<int32_t, PGconn *> connections;
    std::map<int32_t, PGresult *> results;
    std::map<int32_t, int32_t> links; // link id -> connection id
    int32_t nextConnection = 1;
    int32_t nextResult = 1;
    // Link ids live in their own range, so a link id passed as a handle is refused.
    int32_t nextLink = 5001;
};

TState &State()
{
    static TState s;
    return s;
}

// An unknown or closed id gives null, which each wrapper turns into a fitting error value instead
// of passing it to libpq.
PGconn *Conn(int32_t id)
{
    auto it = State().connections.find(id);
    return it == State().connections.end() ? nullptr : it->second;
}

PGresult *Res(int32_t id)
{
    auto it = State().results.find(id);
    return it == State().results.end() ? nullptr : it->second;
}

// Takes over the result: it stays allocated until CorvanPQclear is called with the id. A null
// result is not stored and gives 0.
int32_t KeepResult(PGresult *r)
{
    if (!r)
        return 0;
    const int32_t id = State().nextResult++;
    State().results[id] = r;
    return id;
}

// Also stores connections that failed to open, because libpq returns an object for those too. The
// caller reads the error through the handle and still has to close it.
int32_t KeepConnection(PGconn *c)
{
    if (!c)
        return 0;
    const int32_t id = State().nextConnection++;
    State().connections[id] = c;
    return id;
}

// Reads the low byte first, whatever the alignment of the record or the byte order of the machine:
// 34 12 00 00 in hex gives 4660. The bytes are widened to unsigned first, so that shifting a high
// byte by 24 cannot overflow a signed int.
int32_t GetInt(const uint8_t *p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void PutInt(uint8_t *p, int32_t v)
{
    const auto u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

// A length-prefixed string; false when its length byte claims more than the field holds.
bool GetStr(const uint8_t *p, int max, std::string &out)
{
    // The length byte is checked before anything is copied, and on false the output string keeps
    // its old content.
    if (p[0] > max)
        return false;
    out.assign(reinterpret_cast<const char *>(p + 1), p[0]);
    return true;
}

// Writes at most `max` bytes of the text; the rest of the field is left zero.
void PutStr(uint8_t *p, int max, const std::string &text)
{
    const size_t n = text.size() < size_t(max) ? text.size() : size_t(max);
    // The field takes max + 1 bytes, the length byte and the text. Clearing it first removes the
    // rest of a longer earlier value: "ABC" in a field of 5 becomes 3, A, B, C, 0, 0. The length
    // has to fit one byte, so max may be 255 at most.
    std::memset(p, 0, size_t(max) + 1);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, text.data(), n);
}

// No exception leaves the C interface: its callers cannot catch one, so whatever goes wrong
// inside a call (memory that runs out, a lock that cannot be taken) is answered with the
// call's own failure value.
template <typename TResult, typename TBody>
TResult Answer(TResult failure, TBody &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename TBody>
void AnswerNothing(TBody &&body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

// ---- the settings file beside the library ----

using TIni = std::map<std::string, std::map<std::string, std::string>>;

// A text of nothing but blanks gives an empty string.
std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    // The cast matters: tolower is undefined for negative values, which a plain char holds for
    // bytes above 127.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string LibraryFolder()
{
    Dl_info info{};
    // Asking for the address of a function in this library gives the library's own path, not that
    // of the program that loaded it. When the path is unknown the result is empty, and the
    // settings file is then looked for in the working directory.
    if (dladdr(reinterpret_cast<void *>(&LibraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Read at each call: the file is small, and an edit shows without reloading the library.
TIni ReadIni()
{
    TIni ini;
    // A file that cannot be opened yields no lines and so an empty map; callers then see no
    // companies, repositories or values.
    std::ifstream in(LibraryFolder() + "tilloraledger.ini");
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Section and key names are stored in lower case, which makes lookups independent of
            // case; values keep theirs.
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Only the first equals sign divides the line, so "Key=a=b" gives the value "a=b". When a
        // key occurs twice in a section, the later line wins.
        ini[section][Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    return ini;
}

// A missing section, a missing key and an empty value all give an empty string, so callers cannot
// tell them apart.
std::string IniValue(const TIni &ini, const std::string &section, const std::string &key)
{
    auto s = ini.find(Lower(section));
    if (s == ini.end())
        return {};
    auto k = s->second.find(Lower(key));
    return k == s->second.end() ? std::string() : k->second;
}

// Sections "<prefix>1", "<prefix>2", ... up to the first missing one.
std::vector<const std::map<std::string, std::string> *> Numbered(const TIni &ini, const std::string &prefix)
{
    // The list points into the map it was given, so the TIni has to outlive it. A gap ends the
    // count: with Company1 and Company3 but no Company2, only the first is listed.
    std::vector<const std::map<std::string, std::string> *> list;
    for (int i = 1;; ++i) {
        auto s = ini.find(Lower(prefix) + std::to_string(i));
        if (s == ini.end())
            break;
        list.push_back(&s->second);
    }
    return list;
}

std::string Field(const std::map<std::string, std::string> &s, const char *key)
{
    auto it = s.find(Lower(key));
    return it == s.end() ? std::string() : it->second;
}

// The port of a server from the repository list; empty leaves libpq its default.
std::string PortOfServer(const TIni &ini, const std::string &host)
{
    for (const auto *repo : Numbered(ini, "Repository")) {
        // The first repository with this server decides, even when it names no port. The port
        // under Settings serves only servers that are not in the list.
        if (Lower(Field(*repo, "Server")) == Lower(host))
            return Field(*repo, "Port");
    }
    return IniValue(ini, "Settings", "Port");
}

std::string Sha256Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The package's application logins, when the settings list them: "[Logins]" with
// "user = sha256:<hex of the password's SHA-256>". Without that section every login is taken.
int32_t CheckApplicationLogin(const TIni &ini, const std::string &user, const std::string &password)
{
    const auto logins = ini.find("logins");
    if (logins == ini.end() || logins->second.empty())
        return 0;
    if (Trim(user).empty())
        return CLR_SELECT_NOLOGIN;
    const auto entry = logins->second.find(Lower(Trim(user)));
    if (entry == logins->second.end())
        return CLR_SELECT_DECLINED;
    const std::string expected = Lower(entry->second);
    const std::string prefix = "sha256:";
    if (expected.compare(0, prefix.size(), prefix) != 0 || expected.substr(prefix.size()) != Sha256Hex(password))
        return CLR_SELECT_DECLINED;
    return 0;
}

} // namespace

// ---- ledger functions ----

CLR_EXPORT int32_t GetCompanyList(uint8_t *record) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        const TIni ini = ReadIni();
        const auto companies = Numbered(ini, "Company");
        PutInt(record + CLR_COMPANY_COUNT, int32_t(companies.size()));
        const int32_t index = GetInt(record + CLR_COMPANY_INDEX);
        if (index < 0 || index >= int32_t(companies.size()))
            return 1;
        const auto &c = *companies[size_t(index)];
        PutStr(record + CLR_COMPANY_DATABASE, CLR_COMPANY_STRING, Field(c, "Database"));
        PutStr(record + CLR_COMPANY_NAME, CLR_COMPANY_STRING, Field(c, "Name"));
        PutInt(record + CLR_COMPANY_NUMBER, std::atoi(Field(c, "Number").c_str()));
        PutStr(record + CLR_COMPANY_TEXT, CLR_COMPANY_STRING, Field(c, "Description"));
        PutInt(record + CLR_COMPANY_REPO, std::atoi(Field(c, "Repository").c_str()));
        return 0;
    });
}

CLR_EXPORT int32_t GetDataRepoList(uint8_t *record) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        const TIni ini = ReadIni();
        const auto repos = Numbered(ini, "Repository");
        PutInt(record + CLR_REPO_COUNT, int32_t(repos.size()));
        const int32_t index = GetInt(record + CLR_REPO_INDEX);
        if (index < 0 || index >= int32_t(repos.size()))
            return 1;
        const auto &r = *repos[size_t(index)];
        PutStr(record + CLR_REPO_SERVER, CLR_REPO_SERVER_MAX, Field(r, "Server"));
        record[CLR_REPO_ID] = uint8_t(std::atoi(Field(r, "Id").c_str()));
        return 0;
    });
}

// A branch's own value ("Name@Branch") wins over the company-wide one.
CLR_EXPORT int32_t GetSystemVar(int32_t, uint8_t *record) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        std::string name, branch;
        if (!GetStr(record + CLR_SYSVAR_NAME, CLR_SYSVAR_NAME_MAX, name)
            || !GetStr(record + CLR_SYSVAR_BRANCH, CLR_BRANCH_MAX, branch))
            return 1;
        const TIni ini = ReadIni();
        std::string value;
        if (!Trim(branch).empty())
            value = IniValue(ini, "SystemVars", name + "@" + Trim(branch));
        if (value.empty())
            value = IniValue(ini, "SystemVars", name);
        PutStr(record + CLR_SYSVAR_VALUE, CLR_SYSVAR_VALUE_MAX, value);
        return value.empty() ? 1 : 0;
    });
}

CLR_EXPORT int32_t getDateFormatStr(uint8_t *buffer) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        PutStr(buffer, CLR_DATEFORMAT_MAX, IniValue(ReadIni(), "Settings", "DateFormat"));
        return 0;
    });
}

// The open batch of a user and entry type in a branch, made when there is none. Inside the
// caller's transaction the work runs under a savepoint, so a failure here leaves it usable.
CLR_EXPORT int32_t GetUserBatch(int32_t connection, uint8_t *record) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        std::lock_guard<std::mutex> guard(Lock());
        PGconn *c = Conn(connection);
        std::string branch;
        if (!c || !GetStr(record + CLR_BATCH_BRANCH, CLR_BRANCH_MAX, branch))
            return 1;
        const std::string user = std::to_string(GetInt(record + CLR_BATCH_USER));
        const std::string type = std::to_string(GetInt(record + CLR_BATCH_ENTRYTYPE));
        const char *values[3] = {user.c_str(), type.c_str(), branch.c_str()};
        const bool inTransaction = PQtransactionStatus(c) == PQTRANS_INTRANS;
        if (inTransaction)
            PQclear(PQexec(c, "SAVEPOINT tillora_userbatch"));
        int32_t batch = 0;
        PGresult *r = PQexecParams(c,
                                   "SELECT WBatch FROM batchheaders WHERE WUser=$1::integer AND WEntryType=$2::integer "
                                   "AND SBranch=$3 AND BPosted=0 ORDER BY WBatch LIMIT 1",
                                   3, nullptr, values, nullptr, nullptr, 0);
        bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok && PQntuples(r) > 0)
            batch = std::atoi(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (ok && batch == 0) {
            r = PQexecParams(c,
                             "INSERT INTO batchheaders(WUser,WEntryType,SBranch,WBatch,BPosted) "
                             "SELECT $1::integer,$2::integer,$3,COALESCE(MAX(WBatch),0)+1,0 FROM batchheaders "
                             "RETURNING WBatch",
                             3, nullptr, values, nullptr, nullptr, 0);
            ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
            if (ok)
                batch = std::atoi(PQgetvalue(r, 0, 0));
            PQclear(r);
        }
        if (inTransaction)
            PQclear(PQexec(c, ok ? "RELEASE SAVEPOINT tillora_userbatch" : "ROLLBACK TO SAVEPOINT tillora_userbatch"));
        if (!ok)
            return 1;
        PutInt(record + CLR_BATCH_NUMBER, batch);
        return 0;
    });
}

// ---- connections known to the library ----

// A failure inside is answered as no connection (link and handle 0), which the program reports
// as a failed connection.
CLR_EXPORT int32_t CorvanPQSelectdb(uint8_t *record) noexcept
{
    const int32_t status = Answer<int32_t>(-1, [&]() -> int32_t {
        std::string host, user, password, database, appUser, appPass;
        if (!GetStr(record + CLR_CONNINFO_HOST, CLR_CONNINFO_TEXT, host)
            || !GetStr(record + CLR_CONNINFO_USER, CLR_CONNINFO_TEXT, user)
            || !GetStr(record + CLR_CONNINFO_PASSWORD, CLR_CONNINFO_TEXT, password)
            || !GetStr(record + CLR_CONNINFO_DATABASE, CLR_CONNINFO_TEXT, database)
            || !GetStr(record + CLR_CONNINFO_APPPASS, CLR_CONNINFO_TEXT, appPass)
            || !GetStr(record + CLR_CONNINFO_APPUSER, CLR_CONNINFO_TEXT, appUser))
            return CLR_SELECT_BADRECORD;
        const TIni ini = ReadIni();
        if (const int32_t declined = CheckApplicationLogin(ini, appUser, appPass)) {
            PutInt(record + CLR_CONNINFO_LINK, 0);
            PutInt(record + CLR_CONNINFO_HANDLE, 0);
            return declined;
        }
        const std::string port = PortOfServer(ini, host);
        // Each value is its own parameter: nothing in a value can add options of its own.
        std::vector<const char *> keys, values;
        auto add = [&](const char *k, const std::string &v) {
            if (!v.empty()) {
                keys.push_back(k);
                values.push_back(v.c_str());
            }
        };
        add("host", host);
        add("port", port);
        add("user", user);
        add("password", password);
        add("dbname", database);
        keys.push_back("application_name");
        values.push_back("tillora");
        keys.push_back(nullptr);
        values.push_back(nullptr);
        PGconn *c = PQconnectdbParams(keys.data(), values.data(), 0);
        std::lock_guard<std::mutex> guard(Lock());
        const int32_t handle = KeepConnection(c);
        int32_t link = 0;
        if (handle) {
            link = State().nextLink++;
            State().links[link] = handle;
        }
        PutInt(record + CLR_CONNINFO_LINK, link);
        PutInt(record + CLR_CONNINFO_HANDLE, handle);
        return 0;
    });
    if (status == -1) {
        PutInt(record + CLR_CONNINFO_LINK, 0);
        PutInt(record + CLR_CONNINFO_HANDLE, 0);
        return 0;
    }
    return status;
}

CLR_EXPORT void CorvanPQClosedb(int32_t linkId) noexcept
{
    AnswerNothing([&] {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = State().links.find(linkId);
        if (it == State().links.end())
            return;
        if (PGconn *c = Conn(it->second))
            PQfinish(c);
        State().connections.erase(it->second);
        State().links.erase(it);
    });
}

// ---- wrappers ----

CLR_EXPORT int32_t CorvanPQconnectdb(const char *const *keywords, const char *const *values) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = PQconnectdbParams(keywords, values, 0);
        std::lock_guard<std::mutex> guard(Lock());
        return KeepConnection(c);
    });
}

CLR_EXPORT int32_t CorvanPQstatus(int32_t connection) noexcept
{
    return Answer<int32_t>(int32_t(CONNECTION_BAD), [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? int32_t(PQstatus(c)) : int32_t(CONNECTION_BAD);
    });
}

CLR_EXPORT const char *CorvanPQerrorMessage(int32_t connection) noexcept
{
    return Answer<const char *>("out of memory", [&]() -> const char * {
        PGconn *c = Conn(connection);
        return c ? PQerrorMessage(c) : "no such connection";
    });
}

CLR_EXPORT int32_t CorvanPQexec(int32_t connection, const char *sql) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? KeepResult(PQexec(c, sql)) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQresultStatus(int32_t result) noexcept
{
    return Answer<int32_t>(int32_t(PGRES_FATAL_ERROR), [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? int32_t(PQresultStatus(r)) : int32_t(PGRES_FATAL_ERROR);
    });
}

CLR_EXPORT const char *CorvanPQparameterStatus(int32_t connection, const char *name) noexcept
{
    return Answer<const char *>(nullptr, [&]() -> const char * {
        PGconn *c = Conn(connection);
        return c ? PQparameterStatus(c, name) : nullptr;
    });
}

CLR_EXPORT uint32_t CorvanPQftype(int32_t result, int32_t column) noexcept
{
    return Answer<uint32_t>(0u, [&]() -> uint32_t {
        PGresult *r = Res(result);
        return r ? PQftype(r, column) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQfsize(int32_t result, int32_t column) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQfsize(r, column) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQfmod(int32_t result, int32_t column) noexcept
{
    return Answer<int32_t>(-1, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQfmod(r, column) : -1;
    });
}

CLR_EXPORT int32_t CorvanPQdescribePrepared(int32_t connection, const char *name) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? KeepResult(PQdescribePrepared(c, name)) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQnfields(int32_t result) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQnfields(r) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQexecPrepared(int32_t connection, const char *name, int32_t count, const char *const *values,
                                        const int32_t *lengths, const int32_t *formats, int32_t resultFormat) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        if (!c || count < 0 || (count > 0 && !values))
            return 0;
        std::vector<int> lens, fmts;
        if (lengths)
            lens.assign(lengths, lengths + count);
        if (formats)
            fmts.assign(formats, formats + count);
        return KeepResult(PQexecPrepared(c, name, count, values, lengths ? lens.data() : nullptr,
                                         formats ? fmts.data() : nullptr, resultFormat));
    });
}

CLR_EXPORT const char *CorvanPQfname(int32_t result, int32_t column) noexcept
{
    return Answer<const char *>(nullptr, [&]() -> const char * {
        PGresult *r = Res(result);
        return r ? PQfname(r, column) : nullptr;
    });
}

CLR_EXPORT int32_t CorvanPQntuples(int32_t result) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQntuples(r) : 0;
    });
}

CLR_EXPORT int32_t CorvanPQgetisnull(int32_t result, int32_t row, int32_t column) noexcept
{
    return Answer<int32_t>(1, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQgetisnull(r, row, column) : 1;
    });
}

CLR_EXPORT const char *CorvanPQgetvalue(int32_t result, int32_t row, int32_t column) noexcept
{
    return Answer<const char *>(nullptr, [&]() -> const char * {
        PGresult *r = Res(result);
        return r ? PQgetvalue(r, row, column) : nullptr;
    });
}

CLR_EXPORT int32_t CorvanPQgetlength(int32_t result, int32_t row, int32_t column) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGresult *r = Res(result);
        return r ? PQgetlength(r, row, column) : 0;
    });
}

CLR_EXPORT const char *CorvanPQcmdTuples(int32_t result) noexcept
{
    return Answer<const char *>("", [&]() -> const char * {
        PGresult *r = Res(result);
        return r ? PQcmdTuples(r) : "";
    });
}

CLR_EXPORT void CorvanPQclear(int32_t result) noexcept
{
    AnswerNothing([&] {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = State().results.find(result);
        if (it == State().results.end())
            return;
        PQclear(it->second);
        State().results.erase(it);
    });
}

CLR_EXPORT void CorvanPQfinish(int32_t connection) noexcept
{
    AnswerNothing([&] {
        std::lock_guard<std::mutex> guard(Lock());
        auto it = State().connections.find(connection);
        if (it == State().connections.end())
            return;
        PQfinish(it->second);
        State().connections.erase(it);
        for (auto l = State().links.begin(); l != State().links.end();) {
            if (l->second == connection)
                l = State().links.erase(l);
            else
                ++l;
        }
    });
}

CLR_EXPORT int32_t CorvanPQsetClientEncoding(int32_t connection, const char *encoding) noexcept
{
    return Answer<int32_t>(-1, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? PQsetClientEncoding(c, encoding) : -1;
    });
}

CLR_EXPORT const char *CorvanPQresultErrorField(int32_t result, int32_t fieldCode) noexcept
{
    return Answer<const char *>(nullptr, [&]() -> const char * {
        PGresult *r = Res(result);
        return r ? PQresultErrorField(r, fieldCode) : nullptr;
    });
}

CLR_EXPORT const char *CorvanPQresultErrorMessage(int32_t result) noexcept
{
    return Answer<const char *>("out of memory", [&]() -> const char * {
        PGresult *r = Res(result);
        return r ? PQresultErrorMessage(r) : "no such result";
    });
}

CLR_EXPORT int32_t CorvanPQtransactionStatus(int32_t connection) noexcept
{
    return Answer<int32_t>(int32_t(PQTRANS_UNKNOWN), [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? int32_t(PQtransactionStatus(c)) : int32_t(PQTRANS_UNKNOWN);
    });
}

CLR_EXPORT int32_t CorvanPQresetStart(int32_t connection) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? PQresetStart(c) : 0;
    });
}

CLR_EXPORT void CorvanPQreset(int32_t connection) noexcept
{
    AnswerNothing([&] {
        if (PGconn *c = Conn(connection))
            PQreset(c);
    });
}

CLR_EXPORT int32_t CorvanPQserverVersion(int32_t connection) noexcept
{
    return Answer<int32_t>(0, [&]() -> int32_t {
        PGconn *c = Conn(connection);
        return c ? PQserverVersion(c) : 0;
    });
}
