// Read access to Btrieve files through a record manager loaded at run time: a database that
// holds the company folder, the data dictionary (FILE.DDF, FIELD.DDF, INDEX.DDF) and the client
// identity, and a table that walks one file's records and turns each field's bytes into a value.
// Nothing here writes: package files are read, never changed.
#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace tillora {

class EBTRVException : public TTilloraError {
public:
    using TTilloraError::TTilloraError;
};

enum TBTRVDataType {
    btTinyInt,
    btSmallInt,
    btInteger,
    btWord,
    btCardinal,
    btSingle,
    btReal48,
    btDouble,
    btString,
    btLString,
    btZString,
    btDate,
    btTime,
    btTimeStamp,
    btAutoInc,
    btCurrency,
    btBit,
    btBLOB,
    btMemo,
    btByte,
    btInt64,
    btBCD,
    btAutoIncSmall,
    btLVAR,
    btNOTE,
    btSmallBool,
    btLongBool
};

// Flags of a dictionary field (Xe$Flags).
inline constexpr int XeCaseInsensitive = 0x0001;
inline constexpr int XeTrueNull = 0x0004;
inline constexpr int XeBinaryBlob = 0x1000;

struct TBTRVField {
    QString FieldName;
    TBTRVDataType DataType = btString;
    int Size = 0;
    int Offset = 0;       // where the value starts in the record
    int DictOffset = 0;   // as the dictionary says
    quint8 OffsetBit = 0; // mask inside the byte, bit fields only
    int Decimals = 0;
    bool TrueNull = false; // one null-indicator byte precedes the value
    bool CaseInsensitive = false;
    int Id = 0; // Xe$Id
};

struct TBTRVSegment {
    QString FieldName;
    int Flags = 0;
};

struct TBTRVIndex {
    QString Name;
    int Number = 0;
    QList<TBTRVSegment> Segments;
};

// The dictionary type code (Xe$DataType with Xe$Size and Xe$Flags) in the layer's terms.
// Raises for a code the layer does not know.
TBTRVDataType MapDictionaryType(int code, int size, int flags, const QString &fieldName);

// Text bytes of code page 437 as the program's text.
QString DecodeCp437(const QByteArray &bytes);
QByteArray EncodeCp437(const QString &text);

// The record manager library: loaded on first use by its configurable name. When it cannot be
// loaded every call answers status 20, as the real record manager does when it is not running.
class TBtrieveApi {
public:
    // A bare name is looked up as a library; a path is loaded as given. An empty name restores
    // the default; the environment variable TILLORA_BTRIEVE_LIB overrides the default.
    static void SetLibraryName(const QString &name);
    static QString LibraryName();
    // The record manager a program in `programFolder` loads by default: the one installed with it
    // (in ProgramLibraryFolder), else a copy beside it, else the bare name for the system's
    // library path.
    static QString DefaultLibraryFor(const QString &programFolder);
    static bool IsLoaded();
    static QString LoadError();
    static int Call(int operation, void *posBlock, void *data, quint32 *dataLength, void *key, int keyLength,
                    int keyNumber, const QByteArray &clientId = QByteArray());
};

class TBTRVTable;

class TBTRVDatabase {
public:
    enum TDDFPaths { dpRelative, dpAbsolute, dpUNC };

    explicit TBTRVDatabase(const QString &name = QStringLiteral("BTRVDatabase"));
    ~TBTRVDatabase();
    TBTRVDatabase(const TBTRVDatabase &) = delete;
    TBTRVDatabase &operator=(const TBTRVDatabase &) = delete;

    QString Name() const { return FName; }
    // Folder of the data files; also becomes the dictionary folder.
    void SetDatabaseName(const QString &folder);
    QString DatabaseName() const { return FDatabaseName; }
    void SetDDFPath(const QString &folder);
    QString DDFPath() const { return FDDFPath; }
    void SetDDFPaths(TDDFPaths paths) { FDDFPaths = paths; }

    quint16 ClientID() const { return FClientID; }
    void SetClientID(quint16 id);
    QString ClientApp() const { return FClientApp; }
    void SetClientApp(const QString &app);
    // The 16-byte identity passed with every call: 12 zero bytes, the two application
    // letters, the client number little-endian.
    QByteArray ClientIdentity() const;

    bool Connected() const { return FConnected; }
    void SetConnected(bool connected);
    bool DictionaryExists() const;

    struct TDictTable {
        int Id = 0;
        QString Name;
        QString Location;
    };
    std::optional<TDictTable> FindTable(const QString &tableName) const;
    // Every table of the dictionary, in FILE.DDF's order; empty while not connected.
    const QList<TDictTable> &Tables() const { return FDictTables; }
    QList<TBTRVField> FieldsOf(int fileId) const;
    QList<TBTRVIndex> IndexesOf(int fileId) const;

    // The file a dictionary location names, inside the data folder. Backslashes and drive-less
    // Windows forms are understood and each part is matched ignoring case; a location that
    // leaves the folder (absolute, a drive, another host, "..") raises.
    QString ResolveLocation(const QString &location) const;
    // A file name inside the data folder, each part matched ignoring case.
    QString ResolveInFolder(const QString &relative) const;

    // Raises with this database's name and folder in the message.
    [[noreturn]] void Fail(const QString &message) const;

private:
    friend class TBTRVTable;
    void LoadDictionary();
    void CloseTables();

    QString FName;
    QString FDatabaseName;
    QString FDDFPath;
    TDDFPaths FDDFPaths = dpRelative;
    quint16 FClientID = 0;
    QString FClientApp = QStringLiteral("AA");
    bool FConnected = false;
    QList<TBTRVTable *> FTables;

    struct TDictField {
        int Id, File, DataType, Offset, Size, Dec, Flags;
        QString Name;
    };
    struct TDictIndex {
        int File, Field, Number, Part, Flags;
    };
    QList<TDictTable> FDictTables;
    QList<TDictField> FDictFields;
    QList<TDictIndex> FDictIndexes;
};

class TBTRVTable {
public:
    enum TOffsets { foAuto, foManual };

    TBTRVTable(TBTRVDatabase *database, const QString &tableName, const QString &name = QString());
    ~TBTRVTable();
    TBTRVTable(const TBTRVTable &) = delete;
    TBTRVTable &operator=(const TBTRVTable &) = delete;

    QString Name() const { return FName; }
    QString TableName() const { return FTableName; }
    void SetTableName(const QString &tableName);
    void SetOffsets(TOffsets offsets) { FOffsets = offsets; }
    void SetStructFromDDF(bool fromDdf) { FStructFromDDF = fromDdf; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    void SetExclusive(bool exclusive) { FExclusive = exclusive; }
    void SetFileOwner(const QString &owner) { FFileOwner = owner; }
    // An index by number or dictionary name; empty reads in physical order.
    void SetIndexName(const QString &indexName);
    // Decides whether a status raises; clearing `raise` keeps going.
    void SetOnStatusError(std::function<void(int status, bool &raise)> handler) { FOnStatusError = std::move(handler); }

    void Open();
    void Close();
    bool Active() const { return FActive; }

    // Each answers whether a record was read; the end of the file is not an error.
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    int LastStatus() const { return FLastStatus; }

    // Moves to the first record whose field equals the value (text ignoring case when asked).
    bool Locate(const QString &fieldName, const QVariant &value, bool caseInsensitive = true);
    qint64 RecordCount();
    int RecordLength() const { return FRecordLength; }
    QString PhysicalFileName() const { return FFileName; }

    int FieldCount() const { return int(FFields.size()); }
    const TBTRVField &Field(int index) const { return FFields.at(index); }
    const QList<TBTRVField> &Fields() const { return FFields; }
    int FieldIndex(const QString &fieldName) const;
    const QList<TBTRVIndex> &Indexes() const { return FIndexes; }
    // The current record's field; an invalid QVariant is a null value. A field that does not
    // fit in the record read raises rather than reading past its end.
    QVariant Value(int index) const;
    QVariant Value(const QString &fieldName) const;
    bool IsNull(int index) const { return !Value(index).isValid(); }
    QString Text(int index) const { return Value(index).toString(); }

    [[noreturn]] void Fail(const QString &message) const;

private:
    friend class TBTRVDatabase;
    QString ResolveFileName();
    void BuildFields();
    void ComputeOffsets();
    void CheckFieldList();
    int Call(int operation, int keyNumber);
    // True for a record read; false for the end of the file or a key not found.
    bool CheckStatus(int status);
    bool Move(int stepOp, int keyOp);

    TBTRVDatabase *FDatabase;
    QString FName;
    QString FTableName;
    QString FFileName;
    TOffsets FOffsets = foAuto;
    bool FStructFromDDF = true;
    bool FReadOnly = true;
    bool FExclusive = false;
    QString FFileOwner;
    QString FIndexName;
    int FKeyNumber = -1;
    std::function<void(int, bool &)> FOnStatusError;

    bool FActive = false;
    bool FEof = true;
    bool FBof = true;
    bool FHasRecord = false;
    int FLastStatus = 0;
    int FRecordLength = 0;
    QByteArray FPosBlock;
    QByteArray FRecord; // the record as read, possibly shorter than FRecordLength
    QByteArray FKeyBuffer;
    QList<TBTRVField> FFields;
    QList<TBTRVIndex> FIndexes;
};

} // namespace tillora
