#include "btrvfix.h"

#include "btrieve/btrvtable.h"
#include "btrieve/recmgr/btrfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTime>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tillora::btrvfix {

namespace {

[[noreturn]] void Refuse(const QString &why) { throw std::runtime_error(why.toStdString()); }

int TypeCode(const QJsonValue &type)
{
    if (type.isDouble())
        return type.toInt();
    static const QHash<QString, int> codes{
        {"string", 0},    {"integer", 1},  {"float", 2},    {"date", 3},      {"time", 4},       {"decimal", 5},
        {"money", 6},     {"logical", 7},  {"lstring", 10}, {"zstring", 11},  {"note", 12},      {"lvar", 13},
        {"unsigned", 14}, {"autoinc", 15}, {"bit", 16},     {"currency", 19}, {"timestamp", 20}, {"blob", 21}};
    const auto it = codes.find(type.toString());
    if (it == codes.end())
        Refuse(QStringLiteral("unknown field type %1").arg(type.toString()));
    return *it;
}

int NaturalSize(int code)
{
    switch (code) {
    case 3:
    case 4:
        return 4;
    case 19:
    case 20:
        return 8;
    case 16:
    case 7:
        return 1;
    default:
        return 0;
    }
}

struct TFixField {
    QString name;
    int code = 0;
    int size = 0;
    // Decimal places for packed numbers, but the bit mask for type 16.
    int dec = 0;
    int flags = 0;
    // The dictionary's offsets leave out the null indicator bytes, while `offset` counts them.
    // After a 6-byte field, a 4-byte true-null field has dictOffset 6 and offset 7, and the field
    // behind it 10 and 11.
    int dictOffset = 0;
    int offset = 0; // in the written record
    // The value is preceded by one indicator byte at offset - 1.
    bool trueNull = false;
    int id = 0;
};

// Low byte first: 0x1234 in two bytes becomes 34 12. Bytes that would fall past the end of `rec`
// are dropped.
void PutLE(QByteArray &rec, int at, quint64 v, int size)
{
    for (int i = 0; i < size && at + i < rec.size(); ++i)
        rec[at + i] = char((v >> (8 * i)) & 0xff);
}

void PutBytes(QByteArray &rec, int at, const QByteArray &bytes)
{
    for (int i = 0; i < bytes.size() && at + i < rec.size(); ++i)
        rec[at + i] = bytes.at(i);
}

// Packed decimal, two digits a byte, with the sign in the last nibble. With size 4 and dec 2,
// 1234.56 gives 01 23 45 6F and -0.05 gives 00 00 00 5D. Size 4 has room for seven digits; higher
// ones are lost.
QByteArray Bcd(const QJsonValue &value, int size, int dec)
{
    const double v = value.isString() ? value.toString().toDouble() : value.toDouble();
    // Rounding matters because the product can land just under the whole number, and truncating
    // would then lose a unit of the last decimal.
    qint64 scaled = qint64(std::llround(std::fabs(v) * std::pow(10.0, dec)));
    QByteArray out(size, '\0');
    // Digits from the right: the last nibble holds the sign.
    int nibble = size * 2 - 1;
    // Even positions are the high nibble of a byte and odd ones the low nibble; the other half of
    // the byte is kept.
    auto put = [&](int pos, int digit) {
        char &b = out[pos / 2];
        b = (pos % 2) ? char((quint8(b) & 0xF0) | digit) : char((quint8(b) & 0x0F) | (digit << 4));
    };
    put(nibble--, v < 0 ? 0x0D : 0x0F);
    while (nibble >= 0) {
        put(nibble--, int(scaled % 10));
        scaled /= 10;
    }
    return out;
}

void PutValue(QByteArray &rec, const TFixField &f, const QJsonValue &value)
{
    if (f.trueNull)
        PutLE(rec, f.offset - 1, value.isNull() ? 1 : 0, 1);
    if (value.isNull() || value.isUndefined())
        return;
    if (value.isObject() && value.toObject().contains(QStringLiteral("hex"))) {
        PutBytes(rec, f.offset,
                 QByteArray::fromHex(value.toObject().value(QStringLiteral("hex")).toString().toLatin1()));
        return;
    }
    switch (f.code) {
    case 0: {
        QByteArray b = EncodeCp437(value.toString()).left(f.size);
        b.append(QByteArray(f.size - b.size(), ' '));
        PutBytes(rec, f.offset, b);
        return;
    }
    case 11:
        PutBytes(rec, f.offset, EncodeCp437(value.toString()).left(f.size - 1));
        return;
    case 10: {
        const QByteArray b = EncodeCp437(value.toString()).left(f.size - 1);
        PutLE(rec, f.offset, quint64(b.size()), 1);
        PutBytes(rec, f.offset + 1, b);
        return;
    }
    case 1:
    case 14:
    case 15:
        PutLE(rec, f.offset, quint64(qint64(value.toDouble())), f.size);
        return;
    case 7:
        PutLE(rec, f.offset, value.toBool() ? 1 : 0, f.size);
        return;
    case 16:
        if (value.toBool())
            rec[f.offset] = char(quint8(rec.at(f.offset)) | quint8(f.dec));
        return;
    case 2:
        if (f.size == 4) {
            const float v = float(value.toDouble());
            quint32 bits;
            std::memcpy(&bits, &v, 4);
            PutLE(rec, f.offset, bits, 4);
        } else {
            const double v = value.toDouble();
            quint64 bits;
            std::memcpy(&bits, &v, 8);
            PutLE(rec, f.offset, bits, 8);
        }
        return;
    case 3: {
        // [day, month, year] writes what is given, even a day no calendar has.
        int d, m, y;
        if (value.isArray()) {
            const QJsonArray a = value.toArray();
            d = a.at(0).toInt(), m = a.at(1).toInt(), y = a.at(2).toInt();
        } else {
            const QDate date = QDate::fromString(value.toString(), Qt::ISODate);
            if (!date.isValid())
                Refuse(QStringLiteral("bad date %1 in %2").arg(value.toString(), f.name));
            d = date.day(), m = date.month(), y = date.year();
        }
        PutLE(rec, f.offset, quint64(d), 1);
        PutLE(rec, f.offset + 1, quint64(m), 1);
        PutLE(rec, f.offset + 2, quint64(y), 2);
        return;
    }
    case 4: {
        const QTime t = QTime::fromString(value.toString(), Qt::ISODate);
        PutLE(rec, f.offset, quint64(t.msec() / 10), 1);
        PutLE(rec, f.offset + 1, quint64(t.second()), 1);
        PutLE(rec, f.offset + 2, quint64(t.minute()), 1);
        PutLE(rec, f.offset + 3, quint64(t.hour()), 1);
        return;
    }
    case 5:
    case 6:
        PutBytes(rec, f.offset, Bcd(value, f.size, f.dec));
        return;
    case 19:
        PutLE(rec, f.offset, quint64(std::llround(value.toDouble() * 10000.0)), 8);
        return;
    default:
        Refuse(QStringLiteral("no writer for field %1").arg(f.name));
    }
}

struct TFixSegment {
    // The position in the table's field list, not the dictionary's field id.
    int fieldIndex;
    int flags;
    // Segments of one index share this number.
    int number;
};

// One data file in the record manager's layout.
void WriteDataFile(const QString &path, int recordLength, const QList<TFixField> &fields,
                   const QList<TFixSegment> &segments, const QList<QByteArray> &records)
{
    QByteArray out(btrfile::Magic, 8);
    auto add16 = [&](int v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    add16(recordLength);
    add16(4096);
    add16(0);
    add16(int(segments.size()));
    for (const TFixSegment &s : segments) {
        const TFixField &f = fields.at(s.fieldIndex);
        out.append(char(s.number));
        const int keyType = (f.code == 1 || f.code == 15) ? btrfile::KeyTypeInteger
            : f.code == 14                                ? btrfile::KeyTypeUnsigned
                                                          : btrfile::KeyTypeString;
        out.append(char(keyType));
        add16(f.offset);
        add16(f.size);
        add16(s.flags);
        add16(0);
        add16(0);
    }
    const quint32 count = quint32(records.size());
    for (int i = 0; i < 4; ++i)
        out.append(char((count >> (8 * i)) & 0xff));
    for (const QByteArray &r : records)
        out.append(r);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
        Refuse(QStringLiteral("cannot write %1").arg(path));
}

QByteArray Str(const QString &text, int size)
{
    QByteArray b = EncodeCp437(text).left(size);
    b.append(QByteArray(size - b.size(), ' '));
    return b;
}

QByteArray Le(int v, int size)
{
    QByteArray b(size, '\0');
    PutLE(b, 0, quint64(qint64(v)), size);
    return b;
}

QList<TFixField> DictFields(std::initializer_list<std::pair<const char *, int>> spec)
{
    QList<TFixField> fields;
    int at = 0;
    for (const auto &[name, size] : spec) {
        TFixField f;
        f.name = QString::fromLatin1(name);
        f.size = size;
        f.code =
            QString::fromLatin1(name).contains(QLatin1String("Name")) || f.name.endsWith(QLatin1String("Loc")) ? 0 : 1;
        f.offset = at;
        at += size;
        fields.append(f);
    }
    return fields;
}

} // namespace

void WriteFixture(const QJsonObject &description, const QString &companyDir)
{
    QDir().mkpath(companyDir);
    const QString root = QDir(companyDir).absolutePath() + QLatin1Char('/');
    QList<QByteArray> fileRows, fieldRows, indexRows;
    int nextFieldId = 1;
    int nextFileId = 1;

    for (const QJsonValue &tv : description.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject t = tv.toObject();
        const QString name = t.value(QStringLiteral("name")).toString();
        const QString location = t.value(QStringLiteral("location")).toString(name + QStringLiteral(".DAT"));
        const int fileId = t.value(QStringLiteral("id")).toInt(nextFileId);
        nextFileId = fileId + 1;

        QList<TFixField> fields;
        int dictAt = 0, at = 0;
        int lastBitDict = -1, lastBitAt = 0;
        for (const QJsonValue &fv : t.value(QStringLiteral("fields")).toArray()) {
            const QJsonObject o = fv.toObject();
            TFixField f;
            f.name = o.value(QStringLiteral("name")).toString();
            f.code = TypeCode(o.value(QStringLiteral("type")));
            f.size = o.value(QStringLiteral("size")).toInt(NaturalSize(f.code));
            if (f.size <= 0)
                Refuse(QStringLiteral("field %1 needs a size").arg(f.name));
            f.dec = o.value(QStringLiteral("dec")).toInt(o.value(QStringLiteral("mask")).toInt(0));
            f.trueNull = o.value(QStringLiteral("truenull")).toBool();
            f.flags = (f.trueNull ? XeTrueNull : 0)
                | (o.value(QStringLiteral("caseinsensitive")).toBool() ? XeCaseInsensitive : 0);
            f.dictOffset = o.value(QStringLiteral("offset")).toInt(dictAt);
            f.id = nextFieldId++;
            if (f.code == 16 && f.dictOffset == lastBitDict) {
                f.offset = lastBitAt;
            } else {
                if (f.trueNull)
                    ++at;
                f.offset = at;
                at += f.size;
                dictAt = f.dictOffset + f.size;
                lastBitDict = f.code == 16 ? f.dictOffset : -1;
                lastBitAt = f.offset;
            }
            fields.append(f);
            fieldRows.append(Le(f.id, 2) + Le(fileId, 2) + Str(f.name, 20) + Le(f.code, 1) + Le(f.dictOffset, 2)
                             + Le(f.size, 2) + Le(f.dec, 1) + Le(f.flags, 2));
        }
        const int recordLength = t.value(QStringLiteral("recordLength")).toInt(at);

        QList<TFixSegment> segments;
        int number = 0;
        for (const QJsonValue &iv : t.value(QStringLiteral("indexes")).toArray()) {
            const QJsonObject o = iv.toObject();
            const QJsonArray segs = o.value(QStringLiteral("segments")).toArray();
            const int flags = o.value(QStringLiteral("flags")).toInt(0);
            for (int s = 0; s < segs.size(); ++s) {
                const QString fieldName = segs.at(s).toString();
                int fi = -1;
                for (int k = 0; k < fields.size(); ++k)
                    if (fields.at(k).name == fieldName)
                        fi = k;
                if (fi < 0)
                    Refuse(QStringLiteral("index field %1 not in %2").arg(fieldName, name));
                const int segFlags = flags | (s + 1 < segs.size() ? btrfile::SegSegmented : 0);
                segments.append({fi, segFlags, number});
                indexRows.append(Le(fileId, 2) + Le(fields.at(fi).id, 2) + Le(number, 2) + Le(s, 2) + Le(segFlags, 2));
            }
            if (o.contains(QStringLiteral("name")))
                fieldRows.append(Le(nextFieldId++, 2) + Le(fileId, 2)
                                 + Str(o.value(QStringLiteral("name")).toString(), 20) + Le(255, 1) + Le(number, 2)
                                 + Le(0, 2) + Le(0, 1) + Le(0, 2));
            ++number;
        }

        QList<QByteArray> records;
        for (const QJsonValue &rv : t.value(QStringLiteral("records")).toArray()) {
            const QJsonObject r = rv.toObject();
            QByteArray rec(std::max(at, recordLength), '\0');
            for (const TFixField &f : fields) {
                if (f.trueNull && !r.contains(f.name))
                    PutLE(rec, f.offset - 1, 1, 1);
                if (r.contains(f.name))
                    PutValue(rec, f, r.value(f.name));
            }
            records.append(rec.left(recordLength));
        }

        fileRows.append(Le(fileId, 2) + Str(name, 20) + Str(location, 64) + Le(0, 1) + QByteArray(10, '\0'));

        QString file = t.value(QStringLiteral("file")).toString();
        if (file.isEmpty()) {
            QString loc = location;
            loc.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (loc.contains(QLatin1Char(':')) || loc.startsWith(QLatin1Char('/'))
                || loc.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                continue; // a location outside the folder: its file lives nowhere here
            file = loc;
        }
        WriteDataFile(root + file, recordLength, fields, segments, records);
    }

    // The dictionary's own files, keyed as the layer expects them.
    const QList<TFixField> fileLayout =
        DictFields({{"Xf$Id", 2}, {"Xf$Name", 20}, {"Xf$Loc", 64}, {"Xf$Flags", 1}, {"Xf$Reserved", 10}});
    WriteDataFile(root + QStringLiteral("FILE.DDF"), 97, fileLayout, {{0, 0, 0}, {1, btrfile::SegCaseInsensitive, 1}},
                  fileRows);
    const QList<TFixField> fieldLayout = DictFields({{"Xe$Id", 2},
                                                     {"Xe$File", 2},
                                                     {"Xe$Name", 20},
                                                     {"Xe$DataType", 1},
                                                     {"Xe$Offset", 2},
                                                     {"Xe$Size", 2},
                                                     {"Xe$Dec", 1},
                                                     {"Xe$Flags", 2}});
    WriteDataFile(root + QStringLiteral("FIELD.DDF"), 32, fieldLayout,
                  {{0, btrfile::SegDuplicates, 0}, {1, btrfile::SegDuplicates, 1}}, fieldRows);
    const QList<TFixField> indexLayout =
        DictFields({{"Xi$File", 2}, {"Xi$Field", 2}, {"Xi$Number", 2}, {"Xi$Part", 2}, {"Xi$Flags", 2}});
    WriteDataFile(root + QStringLiteral("INDEX.DDF"), 10, indexLayout, {{0, btrfile::SegDuplicates, 0}}, indexRows);
}

void WriteFixtureFile(const QString &jsonPath, const QString &companyDir)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(QStringLiteral("cannot read %1").arg(jsonPath));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull())
        Refuse(QStringLiteral("%1: %2").arg(jsonPath, error.errorString()));
    WriteFixture(doc.object(), companyDir);
}

} // namespace tillora::btrvfix

namespace tillora::btrvfix {

// The library path is a macro holding a string literal. The environment variable reaches only
// programs started after this call.
void UseBuiltRecordManager()
{
    TBtrieveApi::SetLibraryName(QStringLiteral(TILLORA_TEST_BTRIEVE_LIB));
    // Programs the test starts find it the same way.
    qputenv("TILLORA_BTRIEVE_LIB", QByteArrayLiteral(TILLORA_TEST_BTRIEVE_LIB));
}

} // namespace tillora::btrvfix
