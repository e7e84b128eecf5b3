// A Pastel company's Btrieve files over any bytes: the dictionary (FILE.DDF, FIELD.DDF,
// INDEX.DDF) and the data files it names, read through the access layer and our record
// manager as the Pastel connector reads them. Reading ends with values or a clear
// EBTRVException; no location the dictionary names leads outside the company folder, and no
// record of a file outside it is ever read. A breach aborts, so the fuzzer keeps the input.
//
// The input is the company's files, each after a line "@@ NAME" (see SplitFiles); a name may
// hold "/" for a file in a folder of the company, and a name that would leave the folder is
// left out. Beside the company folder lies OUT.DAT, a record-manager file of records that say
// OUTSIDE!, and a folder "other" holding the same.
#include "fuzzsupport.h"

#include "btrieve/btrvtable.h"
#include "btrieve/recmgr/btrfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

using namespace tillora;

const QByteArray KOutside("OUTSIDE!");

// A record-manager file of three 16-byte records saying OUTSIDE!, keyed on their first bytes.
QByteArray OutsideFile()
{
    QByteArray b(btrfile::Magic, sizeof btrfile::Magic);
    auto u16 = [&b](int v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    u16(16);   // record length
    u16(4096); // page size
    u16(0);    // file flags
    u16(1);    // one key segment
    b.append(char(0)).append(char(btrfile::KeyTypeString));
    u16(0);
    u16(8);
    u16(btrfile::SegDuplicates);
    b.append(4, '\0');
    b.append(char(3)).append(3, '\0');
    for (int i = 0; i < 3; ++i)
        b.append(KOutside).append(KOutside);
    return b;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// A file name of the input inside the company folder, or empty for one that would leave it.
QString CompanyFileName(const QString &name)
{
    static const QRegularExpression part(QStringLiteral("^[A-Za-z0-9_.$ -]{1,40}$"));
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.size() > 3)
        return {};
    for (const QString &p : parts)
        if (!part.match(p).hasMatch() || p == QLatin1String(".") || p == QLatin1String(".."))
            return {};
    return parts.join(QLatin1Char('/'));
}

class TCompany {
public:
    TCompany()
    {
        const QString base = fuzz::PrivateFolder() + QStringLiteral("/btrieve");
        Folder = base + QStringLiteral("/company");
        WriteFile(base + QStringLiteral("/OUT.DAT"), OutsideFile());
        WriteFile(base + QStringLiteral("/other/OUT.DAT"), OutsideFile());
    }

    void Fill(const QByteArray &input)
    {
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        Canonical = QFileInfo(Folder).canonicalFilePath();
        for (const auto &[name, bytes] : fuzz::SplitFiles(input)) {
            const QString inside = CompanyFileName(name);
            if (!inside.isEmpty())
                WriteFile(Folder + QLatin1Char('/') + inside, bytes);
        }
    }

    // A path the layer settled on must lie in the company folder, however it was spelt.
    void CheckInside(const QString &path, const char *what) const
    {
        QFileInfo info(path);
        const QString real = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
        if (!real.startsWith(Canonical + QLatin1Char('/')))
            fuzz::Differs("btrieve",
                          QStringLiteral("%1 outside the company folder: %2").arg(QLatin1String(what), path));
    }

    QString Folder;
    QString Canonical;
};

void ReadRecord(const TBTRVTable &table)
{
    for (int i = 0; i < table.FieldCount(); ++i) {
        try {
            const QVariant v = table.Value(i);
            if (v.toString().toLatin1().contains(KOutside))
                fuzz::Differs("btrieve",
                              QStringLiteral("a record of a file outside the company was read from ")
                                  + table.PhysicalFileName());
        } catch (const EBTRVException &) {
            // A field past the end of the record read is refused, not read.
        }
    }
}

void ReadTable(TBTRVDatabase &db, const TBTRVDatabase::TDictTable &entry, const TCompany &company)
{
    try {
        company.CheckInside(db.ResolveLocation(entry.Location), "a location resolved");
    } catch (const EBTRVException &) {
    }
    TBTRVTable table(&db, entry.Name);
    try {
        table.Open();
        company.CheckInside(table.PhysicalFileName(), "a table opened");
        int records = 0;
        QVariant first;
        for (bool ok = table.First(); ok && records < 200; ok = table.Next(), ++records) {
            ReadRecord(table);
            if (records == 0 && table.FieldCount() > 0)
                first = table.Value(0);
        }
        for (bool ok = table.Last(); ok && records < 220; ok = table.Prior(), ++records)
            ReadRecord(table);
        if (first.isValid())
            table.Locate(table.Field(0).FieldName, first);
        table.RecordCount();
        for (const TBTRVIndex &index : table.Indexes()) {
            table.SetIndexName(index.Name);
            if (table.First())
                ReadRecord(table);
        }
    } catch (const EBTRVException &) {
        // A clear refusal of the table.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::PrepareFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TCompany company;
    company.Fill(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    TBTRVDatabase db(QStringLiteral("FuzzDb"));
    try {
        db.SetDatabaseName(company.Folder);
        db.SetConnected(true);
    } catch (const EBTRVException &) {
        return 0;
    }
    int tables = 0;
    for (const TBTRVDatabase::TDictTable &entry : db.Tables()) {
        if (++tables > 12)
            break;
        ReadTable(db, entry, company);
    }
    return 0;
}
