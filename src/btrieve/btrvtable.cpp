#include "btrieve/btrvtable.h"

#include "btrieve/recmgr/btrcall.h"
#include "core/programfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QRegularExpression>
#include <QTime>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace tillora {

namespace {

// Entry i is the character for byte 0x80 + i, so the position carries the meaning and an entry
// can't be moved or dropped. Decoding indexes the table directly; encoding searches it and turns
// the position back into a byte.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Statuses that end a read without being faults.
bool IsQuietStatus(int status)
{
    switch (status) {
    case 0:
    case 4:
    case 8:
    case 9:
    case 43:
    case 59:
    case 64:
        return true;
    default:
        return false;
    }
}

// Size must be from 1 to 8, since the sign is taken from byte size - 1. The bytes FE FF with size
// 2 give 0xFFFE, and the sign fill makes that -2.
qint64 LittleSigned(const char *p, int size)
{
    quint64 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    // At size 8 the sign bit is already in place, and shifting a 64-bit value by 64 would be
    // undefined, so the fill is limited to shorter values.
    if (size < 8 && (quint8(p[size - 1]) & 0x80))
        v |= ~quint64(0) << (size * 8);
    return qint64(v);
}

// The same byte order as LittleSigned but with no sign fill, so FE FF gives 65534. A size of 0
// gives 0.
quint64 LittleUnsigned(const char *p, int size)
{
    quint64 v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | quint8(p[i]);
    return v;
}

// Turbo Pascal's six-byte real: exponent byte (bias 129), 39 bits of mantissa, sign on top.
double Real48ToDouble(const char *p)
{
    const int exponent = quint8(p[0]);
    // An exponent byte of zero means the number zero, whatever the other bytes hold. Without this
    // test the implied leading 1 would give a tiny nonzero value.
    if (exponent == 0)
        return 0.0;
    // The leading 1 isn't stored, so the sum starts from it and the first stored bit adds a half.
    double mantissa = 1.0;
    double bit = 0.5;
    for (int byte = 5; byte >= 1; --byte) {
        // The walk runs from the highest mantissa bit down. Byte 5 starts at bit 6 because its bit
        // 7 is the sign. Exponent byte 0x82 with only bit 6 of byte 5 set gives 1.5 * 2^(130 -
        // 129) = 3.0.
        for (int b = (byte == 5 ? 6 : 7); b >= 0; --b) {
            if (quint8(p[byte]) & (1 << b))
                mantissa += bit;
            bit /= 2;
        }
    }
    const double value = std::ldexp(mantissa, exponent - 129);
    return (quint8(p[5]) & 0x80) ? -value : value;
}

// Packed decimal: two digits a byte, the last nibble the sign (0xD or 0xB negative).
std::optional<qint64> BcdToScaled(const char *p, int size)
{
    qint64 v = 0;
    for (int i = 0; i < size; ++i) {
        const int hi = quint8(p[i]) >> 4, lo = quint8(p[i]) & 0x0F;
        if (hi > 9)
            return std::nullopt;
        v = v * 10 + hi;
        if (i == size - 1) {
            if (lo == 0x0D || lo == 0x0B)
                v = -v;
        } else {
            if (lo > 9)
                return std::nullopt;
            v = v * 10 + lo;
        }
    }
    return v;
}

QString DefaultLibraryName()
{
    const QString fromEnv = qEnvironmentVariable("TILLORA_BTRIEVE_LIB");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return TBtrieveApi::DefaultLibraryFor(ExecutableFolder());
}

// The process-wide library state; the lock guards every other member. With tried set and call
// null, loading has failed and error holds the reason.
struct TApiState {
    QMutex lock;
    QString name;
    std::unique_ptr<QLibrary> library;
    TBtrCallFn call = nullptr;
    TBtrCallIdFn callId = nullptr;
    bool tried = false;
    QString error;
};

// A function's static is built on first use, so the state is ready even for code that runs during
// static initialisation.
TApiState &Api()
{
    static TApiState state;
    return state;
}

// The caller must hold the lock. Loading is attempted once: a failure is remembered too, and later
// calls return at once until SetLibraryName clears the flag.
void LoadApi(TApiState &api)
{
    if (api.tried)
        return;
    api.tried = true;
    api.library = std::make_unique<QLibrary>(api.name.isEmpty() ? DefaultLibraryName() : api.name);
    if (!api.library->load()) {
        api.error = api.library->errorString();
        return;
    }
    api.call = reinterpret_cast<TBtrCallFn>(api.library->resolve("BTRCALL"));
    api.callId = reinterpret_cast<TBtrCallIdFn>(api.library->resolve("BTRCALLID"));
    // Both entry points are needed, because Call picks between them by client identity. If one is
    // missing both are cleared, so testing call alone is enough to tell whether the library is
    // usable.
    if (!api.call || !api.callId) {
        api.error = QStringLiteral("The record manager %1 lacks BTRCALL or BTRCALLID").arg(api.library->fileName());
        api.call = nullptr;
        api.callId = nullptr;
    }
}

// The living databases, not owned here. The constructor adds and the destructor removes each one,
// and the list serves to pick an unused client number.
QList<TBTRVDatabase *> &AllDatabases()
{
    static QList<TBTRVDatabase *> list;
    return list;
}

QString WithSlash(const QString &folder)
{
    // An empty folder stays empty. Adding a slash would turn it into the root of the file system.
    if (folder.isEmpty())
        return folder;
    // Qt converts backslashes here only on Windows, so the explicit replacement below does it on
    // the other platforms.
    QString f = QDir::fromNativeSeparators(folder);
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

// A file inside the folder, each part of the name matched ignoring case: dictionaries written
// on Windows name files in whatever case their author typed.
QString ResolveInFolderOf(const QString &folder, const QString &relative)
{
    // The folder must be empty or end in a slash, because names are appended to it directly. An
    // empty folder means the current directory.
    QString path = folder;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        QString match = part;
        // An exact match wins and saves listing the directory. If no entry matches even ignoring
        // case, the part is kept as written, so the result is a path that doesn't exist and the
        // caller's existence check reports it.
        if (!QFileInfo::exists(path + part)) {
            const QStringList entries = QDir(path.isEmpty() ? QStringLiteral(".") : path)
                                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &e : entries)
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    match = e;
                    break;
                }
        }
        path += match;
        if (i + 1 < parts.size())
            path += QLatin1Char('/');
    }
    return path;
}

} // namespace

// Bytes below 0x80 stand for themselves and the rest go through the table, so each byte gives
// exactly one character.
QString DecodeCp437(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const quint8 b = quint8(c);
        out.append(b < 0x80 ? QChar(b) : QChar(Cp437High[b - 0x80]));
    }
    return out;
}

QByteArray EncodeCp437(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // The position found is added to 0x80: é is entry 2 and becomes byte 0x82. A character the
        // code page lacks becomes a question mark, so such text doesn't survive a round trip.
        const auto *hit = std::find(std::begin(Cp437High), std::end(Cp437High), u);
        out.append(hit == std::end(Cp437High) ? '?' : char(0x80 + (hit - std::begin(Cp437High))));
    }
    return out;
}

TBTRVDataType MapDictionaryType(int code, int size, int flags, const QString &fieldName)
{
    switch (code) {
    case 0:
        return btString;
    case 1:
        switch (size) {
        case 1:
            return btTinyInt;
        case 2:
            return btSmallInt;
        case 4:
            return btInteger;
        case 8:
            return btInt64;
        default:
            return btZString;
        }
    case 2:
        return size == 4 ? btSingle : size == 8 ? btDouble : btZString;
    case 3:
        return btDate;
    case 4:
        return btTime;
    case 5:
    case 6:
        return btBCD;
    case 7:
        return size == 1 ? btSmallBool : size == 2 ? btLongBool : btZString;
    case 10:
        return btLString;
    case 11:
        return btZString;
    case 12:
        return btNOTE;
    case 13:
        return btLVAR;
    case 14:
        switch (size) {
        case 1:
            return btByte;
        case 2:
            return btWord;
        case 4:
            return btCardinal;
        case 8:
            return btInt64;
        default:
            return btZString;
        }
    case 15:
        return size == 2 ? btAutoIncSmall : btAutoInc;
    case 16:
        return btBit;
    case 19:
        return btCurrency;
    case 20:
        return btTimeStamp;
    case 21:
        return (flags & XeBinaryBlob) ? btBLOB : btMemo;
    case 255:
        return btReal48;
    default:
        throw EBTRVException(
            QStringLiteral("\r\nUnknown data type.\r\nField name   :%1\r\nDDF data type:%2\r\nDDF data size:%3")
                .arg(fieldName)
                .arg(code)
                .arg(size));
    }
}

// ---------------------------------------------------------------------------------------------

void TBtrieveApi::SetLibraryName(const QString &name)
{
    TApiState &api = Api();
    QMutexLocker guard(&api.lock);
    // Unloading comes before the state is cleared, and clearing tried makes the next use load
    // again under the new name. Nothing is loaded here, so a wrong name shows up only at that next
    // use.
    if (api.library)
        api.library->unload();
    api.library.reset();
    api.call = nullptr;
    api.callId = nullptr;
    api.tried = false;
    api.error.clear();
    api.name = name;
}

QString TBtrieveApi::LibraryName()
{
    TApiState &api = Api();
    QMutexLocker guard(&api.lock);
    return api.name.isEmpty() ? DefaultLibraryName() : api.name;
}

QString TBtrieveApi::DefaultLibraryFor(const QString &programFolder)
{
    const QString fileName = QStringLiteral("libtillorabtrv.so");
    if (!programFolder.isEmpty()) {
        // Installed with the program (the build tree has the same layout); a copy beside the
        // program serves a program run from a folder of its own.
        for (const QString &folder : {ProgramLibraryFolder(programFolder), programFolder}) {
            const QString path = folder + QLatin1Char('/') + fileName;
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return QStringLiteral("tillorabtrv");
}

// Asking is enough to trigger the load, so the answer is about a real attempt and not about
// whether a call was made before.
bool TBtrieveApi::IsLoaded()
{
    TApiState &api = Api();
    QMutexLocker guard(&api.lock);
    LoadApi(api);
    return api.call != nullptr;
}

QString TBtrieveApi::LoadError()
{
    TApiState &api = Api();
    QMutexLocker guard(&api.lock);
    LoadApi(api);
    return api.error;
}

int TBtrieveApi::Call(int operation, void *posBlock, void *data, quint32 *dataLength, void *key, int keyLength,
                      int keyNumber, const QByteArray &clientId)
{
    TApiState &api = Api();
    TBtrCallFn call;
    TBtrCallIdFn callId;
    {
        // The lock covers loading and copying the two pointers. The record manager is called after
        // it is released, so a long operation in one thread doesn't hold up another here.
        QMutexLocker guard(&api.lock);
        LoadApi(api);
        call = api.call;
        callId = api.callId;
    }
    if (!call)
        return btr::stRecordManagerInactive;
    // The client identity is either empty or exactly the fixed size, since BTRCALLID gets a bare
    // pointer with no length. These cases are answered with a status and never reach the library.
    if (!posBlock || !dataLength || (clientId.size() && clientId.size() != btr::ClientIdSize))
        return btr::stInvalidOperation;
    // The key length travels in one byte. Clamping makes 300 into 255, where a plain cast would
    // make it 44.
    const auto keyLen = uint8_t(std::clamp(keyLength, 0, 255));
    if (clientId.isEmpty())
        return call(uint16_t(operation), posBlock, data, dataLength, key, keyLen, int8_t(keyNumber));
    return callId(uint16_t(operation), posBlock, data, dataLength, key, keyLen, int8_t(keyNumber),
                  reinterpret_cast<const uint8_t *>(clientId.constData()));
}

// ---------------------------------------------------------------------------------------------

TBTRVDatabase::TBTRVDatabase(const QString &name) : FName(name)
{
    // The new number is one above the highest among the living databases: with 1 and 3 in use the
    // next is 4. Distinct numbers let the record manager tell the databases of one process apart.
    quint16 highest = 0;
    for (const TBTRVDatabase *db : AllDatabases())
        highest = std::max(highest, db->FClientID);
    FClientID = quint16(highest + 1);
    AllDatabases().append(this);
}

TBTRVDatabase::~TBTRVDatabase()
{
    // A connected database closes its tables here, while they can still ask it for the client
    // identity. The tables outlive it, so their back pointers are then cleared; otherwise a
    // table's destructor would reach into a destroyed object.
    SetConnected(false);
    for (TBTRVTable *table : std::as_const(FTables))
        table->FDatabase = nullptr;
    AllDatabases().removeAll(this);
}

void TBTRVDatabase::Fail(const QString &message) const
{
    throw EBTRVException(FName + QStringLiteral(": ") + message + QStringLiteral("(") + FDatabaseName
                         + QStringLiteral(")."));
}

// Also points the dictionary path at the same folder, so a separate dictionary folder must be set
// after this one. A connected database is disconnected first, because its loaded dictionary
// belongs to the old folder.
void TBTRVDatabase::SetDatabaseName(const QString &folder)
{
    if (FConnected)
        SetConnected(false);
    FDatabaseName = WithSlash(folder);
    FDDFPath = FDatabaseName;
}

void TBTRVDatabase::SetDDFPath(const QString &folder)
{
    if (FConnected)
        SetConnected(false);
    FDDFPath = WithSlash(folder);
}

void TBTRVDatabase::SetClientID(quint16 id)
{
    // Open files belong to the identity that opened them, and Close sends the current one. The
    // tables must therefore be closed before the number changes.
    CloseTables();
    FClientID = id;
}

void TBTRVDatabase::SetClientApp(const QString &app)
{
    CloseTables();
    // The padding guarantees two characters, which ClientIdentity relies on when it reads
    // positions 0 and 1. An empty name gives AA, X gives XA, and 7X gives AX because anything
    // below the letter A is replaced.
    QString letters = (app + QStringLiteral("AA")).left(2);
    for (QChar &ch : letters)
        if (ch < QLatin1Char('A'))
            ch = QLatin1Char('A');
    FClientApp = letters;
}

QByteArray TBTRVDatabase::ClientIdentity() const
{
    // The first twelve bytes stay zero, then come the two letters and the number with its low byte
    // first: 258, or 0x0102, is stored as 02 01.
    QByteArray id(btr::ClientIdSize, '\0');
    id[12] = char(FClientApp.at(0).toLatin1());
    id[13] = char(FClientApp.at(1).toLatin1());
    id[14] = char(FClientID & 0xff);
    id[15] = char(FClientID >> 8);
    return id;
}

bool TBTRVDatabase::DictionaryExists() const
{
    if (FDDFPath.isEmpty())
        return false;
    // All three files must be present, in any letter case. One missing file counts as no
    // dictionary.
    for (const char *f : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"})
        if (!QFileInfo::exists(ResolveInFolderOf(FDDFPath, QString::fromLatin1(f))))
            return false;
    return true;
}

void TBTRVDatabase::SetConnected(bool connected)
{
    if (connected == FConnected)
        return;
    // The tables close before the dictionary rows are dropped. Disconnecting leaves the tables
    // registered, so they can be opened again later.
    if (!connected) {
        CloseTables();
        FDictTables.clear();
        FDictFields.clear();
        FDictIndexes.clear();
        FConnected = false;
        return;
    }
    // A folder without a dictionary still connects, with empty lists. Loading comes before the
    // flag is set, so an exception from it leaves the database disconnected.
    if (DictionaryExists())
        LoadDictionary();
    FConnected = true;
}

void TBTRVDatabase::CloseTables()
{
    for (TBTRVTable *table : std::as_const(FTables))
        table->Close();
}

QString TBTRVDatabase::ResolveInFolder(const QString &relative) const
{
    return ResolveInFolderOf(FDatabaseName, relative);
}

QString TBTRVDatabase::ResolveLocation(const QString &location) const
{
    QString loc = location.trimmed();
    loc.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // A dictionary written on Windows may name the company's own folder by its drive path;
    // when that path ends in this folder's name, the file is this folder's file.
    if (drive.match(loc).hasMatch()) {
        const QStringList driveParts = loc.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QString folderName = QDir(FDatabaseName).dirName();
        if (driveParts.size() >= 2 && !driveParts.contains(QStringLiteral(".."))
            && driveParts.at(driveParts.size() - 2).compare(folderName, Qt::CaseInsensitive) == 0)
            loc = driveParts.last();
    }
    const QStringList parts = loc.split(QLatin1Char('/'));
    const bool outside = loc.isEmpty() || loc.startsWith(QLatin1Char('/')) || drive.match(loc).hasMatch()
        || loc.contains(QLatin1Char(':')) || parts.contains(QStringLiteral(".."));
    if (outside)
        Fail(QStringLiteral("The location \"%1\" lies outside the company folder").arg(location));
    return ResolveInFolder(loc);
}

void TBTRVDatabase::LoadDictionary()
{
    // Reads a dictionary file whole; its layout is fixed, so no dictionary is needed for it.
    auto readAll = [this](const QString &fileName) {
        QList<QByteArray> records;
        QByteArray pos(btr::PosBlockSize, '\0');
        QByteArray owner(9, '\0');
        QByteArray path = QFile::encodeName(ResolveInFolderOf(FDDFPath, fileName));
        path.append('\0');
        quint32 len = quint32(owner.size());
        int st = TBtrieveApi::Call(btr::opOpen, pos.data(), owner.data(), &len, path.data(), int(path.size()), -2,
                                   ClientIdentity());
        if (st != 0)
            Fail(QStringLiteral("%1: InternalOpen: Status %2").arg(fileName).arg(st));
        QByteArray buf(4096, '\0');
        QByteArray key(255, '\0');
        for (int op = btr::opStepFirst;; op = btr::opStepNext) {
            len = quint32(buf.size());
            st = TBtrieveApi::Call(op, pos.data(), buf.data(), &len, key.data(), key.size(), 0, ClientIdentity());
            if (st != 0)
                break;
            records.append(buf.left(int(len)));
        }
        len = 0;
        TBtrieveApi::Call(btr::opClose, pos.data(), nullptr, &len, nullptr, 0, 0, ClientIdentity());
        if (st != btr::stEndOfFile)
            Fail(QStringLiteral("%1 (Status: %2 on %1)").arg(fileName).arg(st));
        return records;
    };
    auto i16 = [](const QByteArray &r, int at) {
        return r.size() >= at + 2 ? int(qint16(LittleSigned(r.constData() + at, 2))) : 0;
    };
    auto u8 = [](const QByteArray &r, int at) { return r.size() > at ? int(quint8(r.at(at))) : 0; };
    auto str = [](const QByteArray &r, int at, int size) {
        QByteArray b = r.mid(at, size);
        const int zero = b.indexOf('\0');
        if (zero >= 0)
            b.truncate(zero);
        return DecodeCp437(b).trimmed();
    };

    FDictTables.clear();
    for (const QByteArray &r : readAll(QStringLiteral("FILE.DDF")))
        FDictTables.append({i16(r, 0), str(r, 2, 20), str(r, 22, 64)});
    FDictFields.clear();
    for (const QByteArray &r : readAll(QStringLiteral("FIELD.DDF")))
        FDictFields.append(
            {i16(r, 0), i16(r, 2), u8(r, 24), i16(r, 25), i16(r, 27), u8(r, 29), i16(r, 30), str(r, 4, 20)});
    FDictIndexes.clear();
    for (const QByteArray &r : readAll(QStringLiteral("INDEX.DDF")))
        FDictIndexes.append({i16(r, 0), i16(r, 2), i16(r, 4), i16(r, 6), i16(r, 8)});
}

std::optional<TBTRVDatabase::TDictTable> TBTRVDatabase::FindTable(const QString &tableName) const
{
    for (const TDictTable &t : FDictTables)
        if (t.Name.compare(tableName.trimmed(), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

QList<TBTRVField> TBTRVDatabase::FieldsOf(int fileId) const
{
    QList<TDictField> rows;
    // Rows of type 255 don't describe data; they carry index names, which IndexesOf picks up. Type
    // 227 rows are left out of the record too.
    for (const TDictField &f : FDictFields)
        if (f.File == fileId && f.DataType != 255 && f.DataType != 227)
            rows.append(f);
    // The dictionary's key on file, offset and decimals gives the record order; bit fields
    // sharing a byte follow their masks.
    std::stable_sort(rows.begin(), rows.end(), [](const TDictField &a, const TDictField &b) {
        return std::tie(a.Offset, a.Dec) < std::tie(b.Offset, b.Dec);
    });
    QList<TBTRVField> fields;
    for (const TDictField &r : rows) {
        TBTRVField f;
        f.FieldName = r.Name;
        f.DataType = MapDictionaryType(r.DataType, r.Size, r.Flags, r.Name);
        f.Size = r.Size;
        f.Offset = r.Offset;
        // Keeps the dictionary's own offset, because ComputeOffsets may overwrite Offset and still
        // needs the original to see which bit fields share a byte.
        f.DictOffset = r.Offset;
        f.Decimals = r.Dec;
        // For a bit field the decimals column holds the mask, which Value applies to the byte. Two
        // fields at one offset with 1 and 2 here are its lowest two bits.
        if (f.DataType == btBit)
            f.OffsetBit = quint8(r.Dec);
        f.TrueNull = r.Flags & XeTrueNull;
        f.CaseInsensitive = r.Flags & XeCaseInsensitive;
        f.Id = r.Id;
        fields.append(f);
    }
    return fields;
}

QList<TBTRVIndex> TBTRVDatabase::IndexesOf(int fileId) const
{
    QList<TDictIndex> rows;
    for (const TDictIndex &i : FDictIndexes)
        if (i.File == fileId)
            rows.append(i);
    // Sorting by index number and then part puts the segments of an index next to each other and
    // in key order. The loop below depends on it, as it starts a new index whenever the number
    // changes.
    std::stable_sort(rows.begin(), rows.end(), [](const TDictIndex &a, const TDictIndex &b) {
        return std::tie(a.Number, a.Part) < std::tie(b.Number, b.Part);
    });
    QList<TBTRVIndex> indexes;
    for (const TDictIndex &r : rows) {
        if (indexes.isEmpty() || indexes.last().Number != r.Number)
            indexes.append({QString::number(r.Number), r.Number, {}});
        QString fieldName;
        for (const TDictField &f : FDictFields)
            if (f.Id == r.Field && f.DataType != 255)
                fieldName = f.Name;
        indexes.last().Segments.append({fieldName, r.Flags});
    }
    // In a type 255 row the offset column holds an index number and the name column its name. An
    // index without such a row keeps its number as its name.
    for (const TDictField &f : FDictFields)
        if (f.File == fileId && f.DataType == 255)
            for (TBTRVIndex &index : indexes)
                if (index.Number == f.Offset)
                    index.Name = f.Name;
    return indexes;
}

// ---------------------------------------------------------------------------------------------

TBTRVTable::TBTRVTable(TBTRVDatabase *database, const QString &tableName, const QString &name)
    : FDatabase(database), FName(name.isEmpty() ? tableName : name), FTableName(tableName)
{
    // Registering lets the database close this table when it disconnects or changes identity. The
    // list holds plain pointers, so the destructor must take this one out again.
    if (FDatabase)
        FDatabase->FTables.append(this);
}

TBTRVTable::~TBTRVTable()
{
    Close();
    if (FDatabase)
        FDatabase->FTables.removeAll(this);
}

void TBTRVTable::Fail(const QString &message) const
{
    throw EBTRVException(FName + QStringLiteral(": ") + message + QStringLiteral("(") + FTableName
                         + QStringLiteral(")."));
}

void TBTRVTable::SetTableName(const QString &tableName)
{
    Close();
    FTableName = tableName;
}

void TBTRVTable::SetIndexName(const QString &indexName)
{
    // On a closed table the name is just stored, and Open calls this again once the indexes are
    // known. On an open one it is matched against index names, ignoring case, or against the
    // number written as text.
    FIndexName = indexName;
    if (FActive) {
        // A key number of -1 means no index: Move then steps through the file in physical order.
        FKeyNumber = -1;
        if (!indexName.isEmpty()) {
            auto it = std::find_if(FIndexes.begin(), FIndexes.end(), [&](const TBTRVIndex &i) {
                return i.Name.compare(indexName, Qt::CaseInsensitive) == 0 || QString::number(i.Number) == indexName;
            });
            if (it == FIndexes.end())
                Fail(QStringLiteral("Can't find index with name %1 on table %2").arg(indexName, FTableName));
            FKeyNumber = it->Number;
        }
        // The old position means nothing in the new order, so the next Next starts from First and
        // the next Prior from Last.
        FHasRecord = false;
    }
}

QString TBTRVTable::ResolveFileName()
{
    // With a connected dictionary the table name is looked up there and its location used. If the
    // structure doesn't come from the dictionary but one exists, the table name itself is taken as
    // a location in the folder. Otherwise it is used as a path unchanged.
    if (FStructFromDDF && FDatabase && FDatabase->Connected()) {
        if (!FDatabase->DictionaryExists())
            Fail(QStringLiteral("Can't determine TableName from a database that does not exists"));
        const auto entry = FDatabase->FindTable(FTableName);
        if (!entry)
            Fail(QStringLiteral("Can't find record for %1 in File.ddf").arg(FTableName));
        try {
            return FDatabase->ResolveLocation(entry->Location);
        } catch (const EBTRVException &) {
            // Thrown again by the table so that the message names the table and not the database.
            Fail(QStringLiteral("The location \"%1\" lies outside the company folder").arg(entry->Location));
        }
    }
    if (FDatabase && FDatabase->DictionaryExists()) {
        try {
            return FDatabase->ResolveLocation(FTableName);
        } catch (const EBTRVException &) {
            Fail(QStringLiteral("The location \"%1\" lies outside the company folder").arg(FTableName));
        }
    }
    return FTableName;
}

void TBTRVTable::BuildFields()
{
    // Without the dictionary the field and index lists stay as they are.
    if (!FStructFromDDF)
        return;
    if (!FDatabase)
        Fail(QStringLiteral("Can't init fields from DDF if database is not assigned"));
    const auto entry = FDatabase->FindTable(FTableName);
    if (!entry)
        Fail(QStringLiteral("Can't find record for %1 in File.ddf").arg(FTableName));
    try {
        FFields = FDatabase->FieldsOf(entry->Id);
    } catch (const EBTRVException &e) {
        Fail(e.Message());
    }
    FIndexes = FDatabase->IndexesOf(entry->Id);
    if (FOffsets == foAuto)
        ComputeOffsets();
}

void TBTRVTable::ComputeOffsets()
{
    // Lays the fields end to end and ignores the dictionary's offsets, except to recognise shared
    // bit bytes. A field with a null flag has one byte in front of it: as the first field with
    // size 4 it lands at offset 1, and the next one starts at 5.
    int sum = 0;
    int lastBitDict = -1;
    int lastBitOffset = 0;
    for (TBTRVField &f : FFields) {
        // Bit fields the dictionary puts in one byte keep sharing it.
        if (f.DataType == btBit && f.DictOffset == lastBitDict) {
            f.Offset = lastBitOffset;
            continue;
        }
        if (f.TrueNull)
            sum += 1;
        f.Offset = sum;
        sum += f.Size;
        if (f.DataType == btBit) {
            lastBitDict = f.DictOffset;
            lastBitOffset = f.Offset;
        } else {
            // Any other field in between ends the sharing, so a later bit field gets a byte of its
            // own.
            lastBitDict = -1;
        }
    }
}

void TBTRVTable::CheckFieldList()
{
    int variable = 0;
    bool blob = false;
    for (int i = 0; i < FFields.size(); ++i) {
        const TBTRVField &f = FFields.at(i);
        if (f.DataType == btLVAR || f.DataType == btNOTE) {
            if (++variable > 1)
                Fail(QStringLiteral("There can be only one btLVAR, btNote field in record"));
            // Value hands out such a field as everything up to the end of the record, so a field
            // behind it would be read as part of it.
            if (i != FFields.size() - 1)
                Fail(QStringLiteral("btLVAR, btNote must be the last field in the record"));
        }
        blob = blob || f.DataType == btBLOB || f.DataType == btMemo;
    }
    if (variable && blob)
        Fail(QStringLiteral("Cannot mix btBLOB, btMemo with btLVAR, btNote"));
}

int TBTRVTable::Call(int operation, int keyNumber)
{
    quint32 len = quint32(FRecord.size());
    const int st =
        TBtrieveApi::Call(operation, FPosBlock.data(), FRecord.data(), &len, FKeyBuffer.data(), FKeyBuffer.size(),
                          keyNumber, FDatabase ? FDatabase->ClientIdentity() : QByteArray());
    if (st == 0 || st == btr::stDataBufferTooShort)
        FRecord.resize(int(len));
    return st;
}

void TBTRVTable::Open()
{
    if (FActive)
        return;
    if (FStructFromDDF && FDatabase && !FDatabase->Connected())
        FDatabase->SetConnected(true);
    if (FStructFromDDF && FDatabase && !FDatabase->DictionaryExists())
        Fail(QStringLiteral("Can't determine TableName from a database that does not exists"));
    FFileName = ResolveFileName();
    BuildFields();
    CheckFieldList();
    if (!QFileInfo::exists(FFileName))
        Fail(QStringLiteral("File : \"%1\" doesn't exists").arg(FFileName));
    if (FFileOwner.size() > 8)
        Fail(QStringLiteral("Length of the FileOwner can't be more than 8 characters"));
    QByteArray path = QFile::encodeName(FFileName);
    if (path.size() > 79)
        Fail(QStringLiteral("Length of the TableName can't be more than 79 characters"));

    FPosBlock = QByteArray(btr::PosBlockSize, '\0');
    FKeyBuffer = QByteArray(255, '\0');
    std::memcpy(FKeyBuffer.data(), path.constData(), size_t(path.size()));
    FRecord = QByteArray(9, '\0');
    const QByteArray owner = FFileOwner.toLatin1();
    std::memcpy(FRecord.data(), owner.constData(), size_t(owner.size()));
    const int mode = FExclusive ? -4 : (FReadOnly ? -2 : 0);
    int st = Call(btr::opOpen, mode);
    if (st != 0)
        Fail(QStringLiteral("InternalOpen: Status %1").arg(st));
    FActive = true;

    FRecord = QByteArray(1920, '\0');
    st = Call(btr::opStat, 0);
    if (st != 0 && st != btr::stDataBufferTooShort) {
        Close();
        Fail(QStringLiteral("InternalOpen: Status %1").arg(st));
    }
    FRecordLength = int(quint16(LittleUnsigned(FRecord.constData(), 2)));
    for (const TBTRVField &f : std::as_const(FFields))
        if (f.Offset < 0 || f.Offset >= FRecordLength) {
            Close();
            Fail(QStringLiteral("Offset of the field %1 is out of bounds").arg(f.FieldName));
        }
    FRecord = QByteArray(FRecordLength, '\0');
    FKeyBuffer.fill('\0');
    FHasRecord = false;
    FEof = FBof = true;
    auto close = qScopeGuard([this] { Close(); }); // unless the index is set
    SetIndexName(FIndexName);
    close.dismiss();
}

void TBTRVTable::Close()
{
    if (!FActive)
        return;
    // The flags are cleared before the call and its status isn't looked at, so the table counts as
    // closed whatever the record manager answers. A second Close does nothing.
    FActive = false;
    FHasRecord = false;
    quint32 len = 0;
    TBtrieveApi::Call(btr::opClose, FPosBlock.data(), nullptr, &len, nullptr, 0, 0,
                      FDatabase ? FDatabase->ClientIdentity() : QByteArray());
}

// Returns true only for a completed read. The handler sees a faulty status before an exception is
// thrown, and if raise is false afterwards the failure is reported as a plain false.
bool TBTRVTable::CheckStatus(int status)
{
    FLastStatus = status;
    if (status == 0)
        return true;
    if (IsQuietStatus(status))
        return false;
    bool raise = true;
    if (FOnStatusError)
        FOnStatusError(status, raise);
    if (raise)
        throw EBTRVException(FName + QStringLiteral(" (Status: %1 on %2)").arg(status).arg(FTableName));
    return false;
}

bool TBTRVTable::Move(int stepOp, int keyOp)
{
    if (!FActive)
        Fail(QStringLiteral("Dataset not open"));
    // Kept so that a read that merely runs off the end leaves the last record in the buffer and
    // its values still readable.
    const QByteArray before = FRecord;
    // The previous read may have shrunk the buffer, and its size is the room offered to the next
    // one, so it is brought back to full length.
    FRecord.resize(FRecordLength);
    // With no index chosen the step operation is used with key number 0, otherwise the key
    // operation with the chosen index.
    const bool read = CheckStatus(Call(FKeyNumber < 0 ? stepOp : keyOp, FKeyNumber < 0 ? 0 : FKeyNumber));
    if (!read)
        FRecord = before;
    return read;
}

// After First the table counts as being at the beginning, even when the file is empty; then both
// end flags are set and there is no current record.
bool TBTRVTable::First()
{
    const bool read = Move(btr::opStepFirst, btr::opGetFirst);
    FHasRecord = read;
    FEof = !read;
    FBof = true;
    return read;
}

bool TBTRVTable::Last()
{
    const bool read = Move(btr::opStepLast, btr::opGetLast);
    FHasRecord = read;
    FBof = !read;
    FEof = true;
    return read;
}

bool TBTRVTable::Next()
{
    // Without a current record there is nothing to step from, so the move begins at the first one.
    // Running past the end sets FEof but keeps the last record current.
    if (!FHasRecord)
        return First();
    const bool read = Move(btr::opStepNext, btr::opGetNext);
    FEof = !read;
    if (read)
        FBof = false;
    return read;
}

bool TBTRVTable::Prior()
{
    if (!FHasRecord)
        return Last();
    const bool read = Move(btr::opStepPrevious, btr::opGetPrevious);
    FBof = !read;
    if (read)
        FEof = false;
    return read;
}

bool TBTRVTable::Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive)
{
    const int index = FieldIndex(fieldName);
    if (index < 0)
        Fail(QStringLiteral("Field '%1' not found.").arg(fieldName));
    for (bool ok = First(); ok; ok = Next()) {
        const QVariant v = Value(index);
        if (v.typeId() == QMetaType::QString || value.typeId() == QMetaType::QString) {
            if (v.toString().trimmed().compare(value.toString().trimmed(),
                                               caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive)
                == 0)
                return true;
        } else if (v.isValid() && QVariant::compare(v, value) == QPartialOrdering::Equivalent) {
            return true;
        }
    }
    return false;
}

qint64 TBTRVTable::RecordCount()
{
    if (!FActive)
        return 0;
    // Stat replaces the record buffer; the current record is kept aside.
    const QByteArray keep = FRecord;
    FRecord = QByteArray(1920, '\0');
    quint32 len = quint32(FRecord.size());
    QByteArray key(255, '\0');
    const int st = TBtrieveApi::Call(btr::opStat, FPosBlock.data(), FRecord.data(), &len, key.data(), key.size(), 0,
                                     FDatabase ? FDatabase->ClientIdentity() : QByteArray());
    const qint64 count =
        (st == 0 || st == btr::stDataBufferTooShort) ? qint64(LittleUnsigned(FRecord.constData() + 6, 4)) : 0;
    FRecord = keep;
    return count;
}

int TBTRVTable::FieldIndex(const QString &fieldName) const
{
    // If two fields share a name, ignoring case, the first in record order wins.
    for (int i = 0; i < FFields.size(); ++i)
        if (FFields.at(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TBTRVTable::Value(const QString &fieldName) const
{
    const int index = FieldIndex(fieldName);
    if (index < 0)
        Fail(QStringLiteral("Field '%1' not found.").arg(fieldName));
    return Value(index);
}

// Decodes one field of the current record. A null variant stands for no record, an index out of
// range, a set null flag or bytes that don't form a value of the type; a field beyond the record's
// end throws instead.
QVariant TBTRVTable::Value(int index) const
{
    if (!FHasRecord || index < 0 || index >= FFields.size())
        return QVariant();
    const TBTRVField &f = FFields.at(index);
    // Bit fields share a byte, so one byte is all that is read, whatever size the dictionary
    // gives.
    const int size = f.DataType == btBit ? 1 : f.Size;
    // The sum is taken in 64 bits so that a large offset can't overflow. A field with a null flag
    // needs at least one byte in front of it, or the flag would be read from before the record.
    if (f.Offset < 0 || size < 0 || qint64(f.Offset) + size > FRecord.size() || (f.TrueNull && f.Offset < 1))
        Fail(QStringLiteral("The field %1 lies past the end of the record").arg(f.FieldName));
    if (f.TrueNull && FRecord.at(f.Offset - 1) != 0)
        return QVariant();
    const char *p = FRecord.constData() + f.Offset;
    auto text = [](QByteArray bytes) { return DecodeCp437(bytes); };

    switch (f.DataType) {
    case btTinyInt:
    case btSmallInt:
    case btInteger:
    case btInt64:
    case btAutoInc:
    case btAutoIncSmall:
        if (size < 1 || size > 8)
            return QVariant();
        return QVariant(LittleSigned(p, size));
    case btByte:
    case btWord:
    case btCardinal:
        if (size < 1 || size > 8)
            return QVariant();
        return QVariant(qlonglong(LittleUnsigned(p, size)));
    case btSingle: {
        if (size != 4)
            return QVariant();
        float v;
        // The bytes are copied because the field may start at any address, and reading through a
        // cast pointer would need an aligned one.
        std::memcpy(&v, p, 4);
        return QVariant(double(v));
    }
    case btDouble: {
        if (size != 8)
            return QVariant();
        double v;
        std::memcpy(&v, p, 8);
        return QVariant(v);
    }
    case btReal48:
        return size == 6 ? QVariant(Real48ToDouble(p)) : QVariant();
    case btCurrency:
        // Stored as a whole number of ten-thousandths: 12345 gives 1.2345.
        return size == 8 ? QVariant(double(LittleSigned(p, 8)) / 10000.0) : QVariant();
    case btBCD: {
        const auto scaled = BcdToScaled(p, size);
        if (!scaled)
            return QVariant();
        return QVariant(double(*scaled) / std::pow(10.0, f.Decimals));
    }
    case btString: {
        QByteArray b(p, size);
        int end = b.size();
        // Only trailing blanks and zeros are padding; leading blanks belong to the text and are
        // kept.
        while (end > 0 && (b.at(end - 1) == ' ' || b.at(end - 1) == '\0'))
            --end;
        return QVariant(text(b.left(end)));
    }
    case btLString: {
        // The first byte is the length. It is held to the room behind it, so a count of 200 in a
        // field of 11 bytes reads 10 characters.
        const int len = std::min<int>(quint8(p[0]), size - 1);
        return QVariant(text(QByteArray(p + 1, std::max(len, 0))));
    }
    case btZString: {
        const QByteArray b(p, size);
        const int zero = b.indexOf('\0');
        // A text that fills the field has no terminating zero, and then the whole field is taken.
        return QVariant(text(zero < 0 ? b : b.left(zero)));
    }
    case btDate: {
        if (size != 4)
            return QVariant();
        // The day comes first, then the month, then a two-byte year: 0F 03 E8 07 is 15 March 2024.
        // An impossible date, such as one of all zeros, gives no value.
        const QDate d(int(LittleUnsigned(p + 2, 2)), int(quint8(p[1])), int(quint8(p[0])));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case btTime: {
        // Four zero bytes mean that no time was entered, so midnight exactly can't be told from an
        // empty field.
        if (size != 4 || LittleUnsigned(p, 4) == 0)
            return QVariant();
        // The bytes run from hundredths of a second up to the hour: 32 1E 0F 0E is 14:15:30.500,
        // the 50 hundredths becoming 500 milliseconds.
        const QTime t(int(quint8(p[3])), int(quint8(p[2])), int(quint8(p[1])), int(quint8(p[0])) * 10);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case btTimeStamp: {
        if (size != 8)
            return QVariant();
        const quint64 ticks = LittleUnsigned(p, 8);
        if (ticks == 0)
            return QVariant();
        // Ten-millionths of a second since 1 January of year 1.
        static const QDateTime origin(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
        // The division drops what is finer than a millisecond: 15000 ticks become 1 millisecond.
        return QVariant(origin.addMSecs(qint64(ticks / 10000)));
    }
    case btBit:
        return QVariant(bool(quint8(p[0]) & f.OffsetBit));
    case btSmallBool:
    case btLongBool:
        return QVariant(LittleUnsigned(p, size) != 0);
    case btLVAR:
    case btNOTE:
        // The raw bytes up to the end of the record as read, not the dictionary's size, since the
        // length of such a field varies from record to record. No code page is applied.
        return QVariant(QByteArray(p, int(FRecord.size() - f.Offset)));
    case btBLOB:
    case btMemo:
        return QVariant();
    }
    return QVariant();
}

} // namespace tillora
