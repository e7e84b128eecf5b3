// The Corvan ledger library's settings file (tilloraledger.ini) over any bytes, through the
// library's C interface and the program's readers of its records: each record the library
// fills keeps every byte outside its fields as it was and every length within its field, and
// the program reads the same companies each time. A breach aborts, so the fuzzer keeps the
// input.
//
// The input is the settings file. A copy of the library lies in the target's own folder, so
// that the file beside it is this process's alone.
#include "fuzzsupport.h"

#include "core/errors.h"
#include "store/corvanledger.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

struct TSpan {
    int Offset;
    int Length;
};

// A record after the library filled it: the bytes outside `fields` as they were before, and
// each counted string (offset, most bytes) no longer than its field.
void CheckRecord(const char *what, const QByteArray &before, const QByteArray &after,
                 std::initializer_list<TSpan> fields, std::initializer_list<TSpan> strings)
{
    for (int i = 0; i < after.size(); ++i) {
        bool inside = false;
        for (const TSpan &f : fields)
            inside = inside || (i >= f.Offset && i < f.Offset + f.Length);
        if (!inside && after.at(i) != before.at(i))
            fuzz::Differs("ledgerini",
                          QStringLiteral("%1: byte %2 outside its fields changed").arg(QLatin1String(what)).arg(i));
    }
    for (const TSpan &s : strings)
        if (uchar(after.at(s.Offset)) > s.Length)
            fuzz::Differs("ledgerini",
                          QStringLiteral("%1: a string at %2 claims %3 bytes")
                              .arg(QLatin1String(what))
                              .arg(s.Offset)
                              .arg(uchar(after.at(s.Offset))));
}

QString LibraryFolder()
{
    static const QString folder = [] {
        const QString f = fuzz::PrivateFolder() + QStringLiteral("/ledger/");
        QDir().mkpath(f);
        QFile::copy(QStringLiteral(TILLORA_FUZZ_LEDGER_LIB), f + CorvanLedgerFileName());
        TCorvanLedger::Load(f);
        return f;
    }();
    return folder;
}

void CheckCompanies(const TCorvanLedgerApi &api)
{
    for (int32_t index = 0; index < 40; ++index) {
        const QByteArray before = CompanyListRecord(index);
        QByteArray record = before;
        const int32_t rc = api.GetCompanyList(reinterpret_cast<uint8_t *>(record.data()));
        CheckRecord("company", before, record,
                    {{CLR_COMPANY_COUNT, 4},
                     {CLR_COMPANY_DATABASE, 81},
                     {CLR_COMPANY_NAME, 81},
                     {CLR_COMPANY_NUMBER, 4},
                     {CLR_COMPANY_TEXT, 81},
                     {CLR_COMPANY_REPO, 4}},
                    {{CLR_COMPANY_DATABASE, CLR_COMPANY_STRING},
                     {CLR_COMPANY_NAME, CLR_COMPANY_STRING},
                     {CLR_COMPANY_TEXT, CLR_COMPANY_STRING}});
        if (rc != 0)
            break;
        const QByteArray repoBefore = RepositoryListRecord(index);
        QByteArray repo = repoBefore;
        api.GetDataRepoList(reinterpret_cast<uint8_t *>(repo.data()));
        CheckRecord("repository", repoBefore, repo, {{CLR_REPO_COUNT, 4}, {CLR_REPO_SERVER, 213}, {CLR_REPO_ID, 1}},
                    {{CLR_REPO_SERVER, CLR_REPO_SERVER_MAX}});
    }
    const QList<TCorvanCompany> list = TCorvanLedger::CompanyList();
    const QList<TCorvanCompany> again = TCorvanLedger::CompanyList();
    if (list.size() != again.size())
        fuzz::Differs("ledgerini", QStringLiteral("the company list reads differently"));
    for (const TCorvanCompany &c : list.mid(0, 10))
        TCorvanLedger::RepositoryServer(c.RepositoryId);
}

// Every key of the input is asked for as a system variable, alone and for a branch.
void CheckSystemVars(const TCorvanLedgerApi &api, const QString &ini)
{
    int asked = 0;
    for (const QString &line : ini.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.isEmpty() || ++asked > 20)
            continue;
        for (const QString &branch : {QString(), key.section(QLatin1Char('@'), 1), QStringLiteral("JHB")}) {
            QByteArray before;
            try {
                before = SystemVarRecord(key.section(QLatin1Char('@'), 0, 0), branch);
            } catch (const TDatabaseError &) {
                continue; // longer than the record takes
            }
            QByteArray record = before;
            api.GetSystemVar(0, reinterpret_cast<uint8_t *>(record.data()));
            CheckRecord("system variable", before, record, {{CLR_SYSVAR_VALUE, CLR_SYSVAR_VALUE_MAX + 1}},
                        {{CLR_SYSVAR_VALUE, CLR_SYSVAR_VALUE_MAX}});
        }
    }
    QByteArray buffer(CLR_DATEFORMAT_SIZE, '\0');
    api.getDateFormatStr(reinterpret_cast<uint8_t *>(buffer.data()));
    if (uchar(buffer.at(0)) > CLR_DATEFORMAT_MAX)
        fuzz::Differs("ledgerini", QStringLiteral("the date format claims more than its field"));
    TCorvanLedger::DateFormat();
}

// A login through the library, to a server that cannot be there (a socket folder that does not
// exist): the settings decide whether the application login is taken; nothing else may change.
void CheckLogin(const TCorvanLedgerApi &api)
{
    QByteArray before(CLR_CONNINFO_SIZE, '\0');
    PutRecordString(before, CLR_CONNINFO_HOST, CLR_CONNINFO_TEXT, QStringLiteral("/nonexistent-tillora-socket"),
                    QStringLiteral("host"));
    PutRecordString(before, CLR_CONNINFO_USER, CLR_CONNINFO_TEXT, QStringLiteral("u"), QStringLiteral("user"));
    PutRecordString(before, CLR_CONNINFO_DATABASE, CLR_CONNINFO_TEXT, QStringLiteral("d"), QStringLiteral("db"));
    PutRecordString(before, CLR_CONNINFO_APPUSER, CLR_CONNINFO_TEXT, QStringLiteral("Thandi"), QStringLiteral("user"));
    PutRecordString(before, CLR_CONNINFO_APPPASS, CLR_CONNINFO_TEXT, QStringLiteral("secret"), QStringLiteral("pw"));
    QByteArray record = before;
    api.CorvanPQSelectdb(reinterpret_cast<uint8_t *>(record.data()));
    CheckRecord("connection", before, record, {{CLR_CONNINFO_LINK, 4}, {CLR_CONNINFO_HANDLE, 4}}, {});
    if (const int32_t link = RecordInt(record, CLR_CONNINFO_LINK))
        api.CorvanPQClosedb(link);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    LibraryFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile ini(LibraryFolder() + QStringLiteral("tilloraledger.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::Differs("ledgerini", QStringLiteral("cannot write the settings file"));
        ini.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const TCorvanLedgerApi &api = TCorvanLedger::Api();
    CheckCompanies(api);
    CheckSystemVars(api, QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    CheckLogin(api);
    return 0;
}
