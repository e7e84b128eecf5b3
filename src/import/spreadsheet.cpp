#include "import/spreadsheet.h"

#include "core/errors.h"
#include "import/textdecode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <algorithm>
#include <cmath>

namespace tillora {

namespace {

// Far beyond any real sheet (a worksheet has at most 1,048,576 rows and 16,384 columns); a
// value placed further out can only come from a crafted file.
constexpr std::int64_t KRowLimit = std::int64_t(1) << 28;
constexpr std::int64_t KColumnLimit = std::int64_t(1) << 20;

const QDate KSerialEpoch(1899, 12, 30);

QString ShortName(const QString &file) { return QFileInfo(file).fileName(); }

[[noreturn]] void Fail(const QString &file, const QString &message)
{
    throw TImportError(message.arg(ShortName(file)), file);
}

[[noreturn]] void FailDamaged(const QString &file, const QString &why)
{
    QString reason = why.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    throw TImportError(QStringLiteral("The workbook %1 is damaged: %2.").arg(ShortName(file), reason),
                       file);
}

[[noreturn]] void FailEncrypted(const QString &file)
{
    Fail(file, QStringLiteral("The workbook %1 is protected by a password; save it without a "
                              "password and import it again."));
}

[[noreturn]] void FailTooLarge(const QString &file, const QString &what)
{
    throw TImportError(QStringLiteral("The workbook %1 is too large to import (%2).")
                           .arg(ShortName(file), what),
                       file);
}

QStringView Attr(const QXmlStreamReader &x, QStringView localName)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == localName)
            return a.value();
    return {};
}

QStringView AttrNs(const QXmlStreamReader &x, QStringView nsUri, QStringView localName)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == localName && a.namespaceUri() == nsUri)
            return a.value();
    return {};
}

void CheckXml(const QXmlStreamReader &x, const QString &file, const QString &part)
{
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        FailDamaged(file, QStringLiteral("%1 line %2: %3")
                              .arg(part)
                              .arg(x.lineNumber())
                              .arg(x.errorString()));
}

} // namespace

// Collects the cells of one worksheet under the cell cap, whatever format they come from.
class TSpreadsheetBuilder {
public:
    TSpreadsheetBuilder(const QString &file, const TSpreadsheetLimits &limits, TWorkbookFormat format)
        : FFile(file), FLimits(limits), FSheet(new TSpreadsheet)
    {
        FSheet->FFormat = format;
    }

    void SetSheetName(const QString &name) { FSheet->FSheetName = name; }

    // Refuses before anything is materialised, so a repeat count cannot run the memory out.
    void Reserve(std::int64_t cells)
    {
        if (cells < 0 || std::int64_t(FSheet->FCells.size()) + cells > FLimits.MaxCells)
            FailTooLarge(FFile, QStringLiteral("more than %1 cells").arg(FLimits.MaxCells));
    }

    void Add(std::int64_t row, std::int64_t col, TCellKind kind, double number, std::int32_t text,
             std::int32_t format = -1)
    {
        if (row < 0 || col < 0 || row >= KRowLimit || col >= KColumnLimit)
            FailDamaged(FFile, QStringLiteral("a cell lies outside any worksheet"));
        Reserve(1);
        TSpreadsheet::TCell cell;
        cell.Row = int(row);
        cell.Col = int(col);
        cell.Kind = kind;
        cell.Number = number;
        cell.Text = text;
        cell.Format = format;
        FSheet->FCells.push_back(cell);
    }

    std::int32_t AddText(const QString &text)
    {
        FSheet->FTexts.append(text);
        return std::int32_t(FSheet->FTexts.size() - 1);
    }

    std::int32_t AddFormat(const QString &code)
    {
        auto it = FFormatIndex.constFind(code);
        if (it != FFormatIndex.constEnd())
            return *it;
        FSheet->FFormats.append(code);
        const auto index = std::int32_t(FSheet->FFormats.size() - 1);
        FFormatIndex.insert(code, index);
        return index;
    }

    std::unique_ptr<TSpreadsheet> Finish()
    {
        FSheet->Finish();
        return std::move(FSheet);
    }

    const QString &File() const { return FFile; }
    const TSpreadsheetLimits &Limits() const { return FLimits; }

private:
    QString FFile;
    TSpreadsheetLimits FLimits;
    std::unique_ptr<TSpreadsheet> FSheet;
    QHash<QString, std::int32_t> FFormatIndex;
};

namespace {

// ---------------------------------------------------------------- ZIP parts

class TZipArchive {
public:
    TZipArchive(const QString &file, const TSpreadsheetLimits &limits) : FFile(file), FLimits(limits)
    {
        int error = 0;
        FZip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!FZip) {
            if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
                Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString why = QString::fromUtf8(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            FailDamaged(file, why);
        }
    }
    ~TZipArchive() { zip_discard(FZip); }
    TZipArchive(const TZipArchive &) = delete;
    TZipArchive &operator=(const TZipArchive &) = delete;

    bool Has(const QString &name) const { return Locate(name) >= 0; }

    QByteArray Read(const QString &name) const
    {
        const zip_int64_t index = Locate(name);
        if (index < 0)
            FailDamaged(FFile, QStringLiteral("the part %1 is missing").arg(name));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(FZip, zip_uint64_t(index), 0, &st) != 0)
            FailDamaged(FFile, QString::fromUtf8(zip_strerror(FZip)));
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            FailEncrypted(FFile);
        const auto cap = zip_uint64_t(FLimits.MaxEntryBytes);
        if ((st.valid & ZIP_STAT_SIZE) && st.size > cap)
            FailTooLarge(FFile, TooLargeEntry(name));

        zip_file_t *entry = zip_fopen_index(FZip, zip_uint64_t(index), 0);
        if (!entry)
            FailDamaged(FFile, QString::fromUtf8(zip_strerror(FZip)));
        // The declared size is only a claim; the inflated bytes are counted as they come.
        QByteArray data;
        if ((st.valid & ZIP_STAT_SIZE) && st.size > 0)
            data.reserve(qsizetype(st.size));
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
            if (n < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(entry));
                zip_fclose(entry);
                FailDamaged(FFile, QStringLiteral("%1: %2").arg(name, why));
            }
            if (n == 0)
                break;
            if (zip_uint64_t(data.size()) + zip_uint64_t(n) > cap) {
                zip_fclose(entry);
                FailTooLarge(FFile, TooLargeEntry(name));
            }
            data.append(buffer, qsizetype(n));
        }
        zip_fclose(entry);
        return data;
    }

private:
    zip_int64_t Locate(const QString &name) const
    {
        // Part names of both formats compare without regard to case.
        return zip_name_locate(FZip, name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    }

    QString TooLargeEntry(const QString &name) const
    {
        return QStringLiteral("%1 unpacks to more than %2 MiB")
            .arg(name)
            .arg(FLimits.MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4);
    }

    QString FFile;
    TSpreadsheetLimits FLimits;
    zip_t *FZip = nullptr;
};

// ---------------------------------------------------------------- XLSX

struct TRelation {
    QString Type;
    QString Target;
};

// Relationship targets are relative to the folder of the part that owns them.
QHash<QString, TRelation> ReadRelations(const TZipArchive &zip, const QString &partPath,
                                        const QString &file)
{
    QHash<QString, TRelation> result;
    const int slash = partPath.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? partPath.left(slash + 1) : QString();
    const QString relsPath = folder + QStringLiteral("_rels/") + partPath.mid(slash + 1) +
                             QStringLiteral(".rels");
    if (!zip.Has(relsPath))
        return result;
    QXmlStreamReader x(zip.Read(relsPath));
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
            if (Attr(x, u"TargetMode") == u"External")
                continue;
            QString target = Attr(x, u"Target").toString();
            target = target.startsWith(u'/') ? target.mid(1) : folder + target;
            result.insert(Attr(x, u"Id").toString(),
                          {Attr(x, u"Type").toString(), QDir::cleanPath(target)});
        }
    }
    CheckXml(x, file, relsPath);
    return result;
}

QString FindRelation(const QHash<QString, TRelation> &rels, QStringView typeSuffix)
{
    for (const TRelation &r : rels)
        if (r.Type.endsWith(typeSuffix))
            return r.Target;
    return {};
}

QString WorkbookPart(const TZipArchive &zip, const QString &file)
{
    const QString fromRels = FindRelation(ReadRelations(zip, QString(), file), u"/officeDocument");
    if (!fromRels.isEmpty() && zip.Has(fromRels))
        return fromRels;
    return zip.Has(QStringLiteral("xl/workbook.xml")) ? QStringLiteral("xl/workbook.xml")
                                                      : QString();
}

// Text of <si> or <is>: plain <t>, or the runs of rich text; phonetic hints are not shown.
QString ReadRichText(QXmlStreamReader &x)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == u"rPh" || x.name() == u"phoneticPr") {
                x.skipCurrentElement();
            } else if (x.name() == u"t") {
                text += x.readElementText(QXmlStreamReader::SkipChildElements);
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

QString BuiltInFormat(int id)
{
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    // The short date and date-time formats follow the reader's regional settings; a fixed,
    // unambiguous form keeps statements from reading differently on different desktops.
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd h:mm");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default:
        break;
    }
    // East Asian built-in date formats.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("yyyy-mm-dd");
    return QStringLiteral("General");
}

// Number format code of each cellXfs entry.
QStringList ReadXlsxStyles(const TZipArchive &zip, const QString &part, const QString &file)
{
    QStringList result;
    if (part.isEmpty() || !zip.Has(part))
        return result;
    QHash<int, QString> custom;
    QXmlStreamReader x(zip.Read(part));
    bool inCellXfs = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == u"numFmt") {
                custom.insert(Attr(x, u"numFmtId").toInt(), Attr(x, u"formatCode").toString());
            } else if (x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == u"xf") {
                const int id = Attr(x, u"numFmtId").toInt();
                result.append(custom.contains(id) ? custom.value(id) : BuiltInFormat(id));
            }
        } else if (token == QXmlStreamReader::EndElement && x.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    CheckXml(x, file, part);
    return result;
}

// "B12" -> row 11, column 1; false when the reference is not of that form.
bool ParseCellRef(QStringView ref, std::int64_t *row, std::int64_t *col)
{
    qsizetype i = 0;
    std::int64_t c = 0;
    while (i < ref.size() && ref[i].isLetter() && i < 4) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qlonglong r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1)
        return false;
    *row = r - 1;
    *col = c - 1;
    return true;
}

// A serial of the workbook's own date system to one counted from 30 December 1899. The 1900
// system counts a 29 February 1900 that never was, so serials before it are one day short.
double WorkbookSerial(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462;
    return serial < 60 ? serial + 1 : serial;
}

void ReadXlsxSheet(const TZipArchive &zip, const QString &part, const QStringList &shared,
                   const QStringList &styles, bool date1904, TSpreadsheetBuilder &out)
{
    QXmlStreamReader x(zip.Read(part));
    std::int64_t row = -1;
    std::int64_t col = -1;
    QHash<int, std::int32_t> formatOfStyle;
    QHash<int, std::int32_t> sharedIndex; // one stored copy per shared string used
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            bool ok = false;
            const qlonglong r = Attr(x, u"r").toLongLong(&ok);
            row = ok && r >= 1 ? r - 1 : row + 1;
            col = -1;
            continue;
        }
        if (x.name() != u"c")
            continue;

        std::int64_t r = row;
        std::int64_t c = col + 1;
        if (!ParseCellRef(Attr(x, u"r"), &r, &c)) {
            r = std::max<std::int64_t>(row, 0);
            c = col + 1;
        }
        row = r;
        col = c;
        const QString type = Attr(x, u"t").toString();
        const int style = Attr(x, u"s").toInt();
        QString value;
        QString inlineText;
        bool hasValue = false;
        bool hasInline = false;
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::EndElement && x.name() == u"c")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"v") {
                value = x.readElementText(QXmlStreamReader::SkipChildElements);
                hasValue = true;
            } else if (x.name() == u"is") {
                inlineText = ReadRichText(x);
                hasInline = true;
            } else {
                x.skipCurrentElement();
            }
        }

        auto formatFor = [&]() -> std::int32_t {
            auto it = formatOfStyle.constFind(style);
            if (it != formatOfStyle.constEnd())
                return *it;
            const QString code = style >= 0 && style < styles.size() ? styles.at(style)
                                                                      : QStringLiteral("General");
            const std::int32_t index = out.AddFormat(code);
            formatOfStyle.insert(style, index);
            return index;
        };

        if (type == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (!hasValue || !ok || index < 0 || index >= shared.size() || shared.at(index).isEmpty())
                continue;
            auto it = sharedIndex.constFind(index);
            const std::int32_t text = it != sharedIndex.constEnd() ? *it : out.AddText(shared.at(index));
            sharedIndex.insert(index, text);
            out.Add(r, c, TCellKind::Text, 0, text);
        } else if (type == u"inlineStr" || (hasInline && !hasValue)) {
            if (!inlineText.isEmpty())
                out.Add(r, c, TCellKind::Text, 0, out.AddText(inlineText));
        } else if (type == u"str") {
            if (!value.isEmpty())
                out.Add(r, c, TCellKind::Text, 0, out.AddText(value));
        } else if (type == u"b") {
            if (hasValue)
                out.Add(r, c, TCellKind::Boolean, value.trimmed() == u"1" ? 1 : 0, -1);
        } else if (type == u"e") {
            if (hasValue)
                out.Add(r, c, TCellKind::Error, 0, out.AddText(value));
        } else if (type == u"d") {
            const QDateTime when = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
            if (when.isValid()) {
                const std::int32_t format = IsDateFormatCode(styles.value(style)) ? formatFor() : -1;
                out.Add(r, c, TCellKind::DateTime, TSpreadsheet::DateTimeToSerial(when), -1, format);
            }
        } else if (hasValue) {
            bool ok = false;
            const double number = value.trimmed().toDouble(&ok);
            if (!ok)
                continue;
            const std::int32_t format = formatFor();
            if (IsDateFormatCode(styles.value(style)))
                out.Add(r, c, TCellKind::DateTime, WorkbookSerial(number, date1904), -1, format);
            else
                out.Add(r, c, TCellKind::Number, number, -1, format);
        }
    }
    CheckXml(x, out.File(), part);
}

std::unique_ptr<TSpreadsheet> OpenXlsx(const TZipArchive &zip, const QString &workbookPart,
                                       TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    const auto rels = ReadRelations(zip, workbookPart, file);

    bool date1904 = false;
    QString sheetName;
    QString sheetPart;
    {
        QXmlStreamReader x(zip.Read(workbookPart));
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"workbookPr") {
                const QStringView v = Attr(x, u"date1904");
                date1904 = v == u"1" || v == u"true";
            } else if (x.name() == u"sheet" && sheetPart.isEmpty()) {
                // The first sheet in tab order that is a worksheet; chart sheets hold no cells.
                const TRelation rel = rels.value(Attr(x, u"id").toString());
                if (rel.Type.endsWith(u"/worksheet") && zip.Has(rel.Target)) {
                    sheetName = Attr(x, u"name").toString();
                    sheetPart = rel.Target;
                }
            }
        }
        CheckXml(x, file, workbookPart);
    }
    if (sheetPart.isEmpty())
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    out.SetSheetName(sheetName);

    QStringList shared;
    const QString sharedPart = FindRelation(rels, u"/sharedStrings");
    if (!sharedPart.isEmpty() && zip.Has(sharedPart)) {
        QXmlStreamReader x(zip.Read(sharedPart));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"si")
                shared.append(ReadRichText(x));
        CheckXml(x, file, sharedPart);
    }
    const QStringList styles = ReadXlsxStyles(zip, FindRelation(rels, u"/styles"), file);
    ReadXlsxSheet(zip, sheetPart, shared, styles, date1904, out);
    return out.Finish();
}

// ---------------------------------------------------------------- ODS

const QString KOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
// The spreadsheet program's own extension says when a formula's result is an error.
const QString KOdsCalcExt =
    QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// The text of a <text:p>: spans and links flattened, the space, tab and line-break elements
// turned back into characters, notes left out.
void ReadOdsParagraph(QXmlStreamReader &x, QString &text)
{
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::Characters:
            text += x.text();
            break;
        case QXmlStreamReader::StartElement:
            if (x.name() == u"s") {
                const int count = Attr(x, u"c").isEmpty() ? 1 : Attr(x, u"c").toInt();
                // A crafted count must not become a gigabyte of blanks.
                text += QString(std::clamp(count, 0, 1024), u' ');
                x.skipCurrentElement();
            } else if (x.name() == u"tab") {
                text += u'\t';
                x.skipCurrentElement();
            } else if (x.name() == u"line-break") {
                text += u'\n';
                x.skipCurrentElement();
            } else if (x.name() == u"note" || x.name() == u"annotation" || x.name() == u"ruby-text") {
                x.skipCurrentElement();
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
}

std::int64_t Repeat(const QXmlStreamReader &x, QStringView attr)
{
    bool ok = false;
    const qlonglong n = Attr(x, attr).toLongLong(&ok);
    return ok && n >= 1 ? std::min<qlonglong>(n, KRowLimit) : 1;
}

// "PT10H30M00S" (a duration from midnight) as a fraction of a day.
std::optional<double> OdsDuration(QStringView v)
{
    if (!v.startsWith(u"PT") && !v.startsWith(u"-PT"))
        return std::nullopt;
    const bool negative = v.startsWith(u'-');
    double seconds = 0;
    QString number;
    for (QChar ch : v.mid(negative ? 3 : 2)) {
        if (ch.isDigit() || ch == u'.') {
            number += ch;
            continue;
        }
        const double n = number.toDouble();
        number.clear();
        if (ch == u'H')
            seconds += n * 3600;
        else if (ch == u'M')
            seconds += n * 60;
        else if (ch == u'S')
            seconds += n;
        else
            return std::nullopt;
    }
    return (negative ? -seconds : seconds) / 86400.0;
}

struct TOdsCell {
    std::int64_t Col = 0;
    TCellKind Kind = TCellKind::Empty;
    double Number = 0;
    QString Text;
};

// Reads one table-cell or covered-table-cell; Kind stays Empty for a cell without content.
TOdsCell ReadOdsCell(QXmlStreamReader &x)
{
    TOdsCell cell;
    const QString type = AttrNs(x, KOdsOffice, u"value-type").toString();
    const bool error = AttrNs(x, KOdsCalcExt, u"value-type") == u"error";
    const QString value = AttrNs(x, KOdsOffice, u"value").toString();
    const QString dateValue = AttrNs(x, KOdsOffice, u"date-value").toString();
    const QString timeValue = AttrNs(x, KOdsOffice, u"time-value").toString();
    const QString boolValue = AttrNs(x, KOdsOffice, u"boolean-value").toString();
    const QStringView stringValue = AttrNs(x, KOdsOffice, u"string-value");
    bool hasStringValue = false;
    for (const QXmlStreamAttribute &a : x.attributes())
        hasStringValue |= a.name() == u"string-value" && a.namespaceUri() == KOdsOffice;
    const QString stringText = stringValue.toString();

    QString shown;
    bool firstParagraph = true;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement)
            break; // the cell's own end: every child is consumed below
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"p") {
            if (!firstParagraph)
                shown += u'\n';
            firstParagraph = false;
            ReadOdsParagraph(x, shown);
        } else {
            x.skipCurrentElement(); // notes, drawings, nested tables
        }
    }

    cell.Text = shown;
    if (error) {
        cell.Kind = TCellKind::Error;
    } else if (type == u"float" || type == u"percentage" || type == u"currency") {
        bool ok = false;
        cell.Number = value.toDouble(&ok);
        // Without a stored value only the shown text is left to go by.
        cell.Kind = ok ? TCellKind::Number : shown.isEmpty() ? TCellKind::Empty : TCellKind::Text;
    } else if (type == u"date") {
        QDateTime when = QDateTime::fromString(dateValue, Qt::ISODateWithMs);
        if (!when.isValid())
            when = QDateTime(QDate::fromString(dateValue.left(10), Qt::ISODate), QTime(0, 0));
        if (when.isValid()) {
            cell.Kind = TCellKind::DateTime;
            cell.Number = TSpreadsheet::DateTimeToSerial(when);
        }
    } else if (type == u"time") {
        if (const auto days = OdsDuration(timeValue)) {
            cell.Kind = TCellKind::DateTime;
            cell.Number = *days;
        }
    } else if (type == u"boolean") {
        cell.Kind = TCellKind::Boolean;
        cell.Number = boolValue == u"true" || boolValue == u"1" ? 1 : 0;
    } else {
        if (hasStringValue)
            cell.Text = stringText;
        cell.Kind = cell.Text.isEmpty() ? TCellKind::Empty : TCellKind::Text;
    }
    return cell;
}

std::unique_ptr<TSpreadsheet> OpenOds(const TZipArchive &zip, TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    if (zip.Has(QStringLiteral("META-INF/manifest.xml"))) {
        const QByteArray manifest = zip.Read(QStringLiteral("META-INF/manifest.xml"));
        if (manifest.contains("encryption-data"))
            FailEncrypted(file);
    }
    const QString part = QStringLiteral("content.xml");
    QXmlStreamReader x(zip.Read(part));
    bool inSpreadsheet = false;
    bool inTable = false;
    bool found = false;
    std::int64_t row = 0;
    std::vector<TOdsCell> cells;
    while (!x.atEnd() && !found) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && inTable && x.name() == u"table") {
            found = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!inSpreadsheet) {
            inSpreadsheet = x.name() == u"spreadsheet";
            continue;
        }
        if (!inTable) {
            if (x.name() == u"table") {
                inTable = true;
                out.SetSheetName(Attr(x, u"name").toString());
            }
            continue;
        }
        if (x.name() != u"table-row")
            continue; // columns, header-row and row-group wrappers: their rows still follow

        const std::int64_t rowRepeat = Repeat(x, u"number-rows-repeated");
        cells.clear();
        std::int64_t col = 0;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::EndElement)
                break; // end of the row
            if (t != QXmlStreamReader::StartElement)
                continue;
            if (x.name() != u"table-cell" && x.name() != u"covered-table-cell") {
                x.skipCurrentElement();
                continue;
            }
            const std::int64_t colRepeat = Repeat(x, u"number-columns-repeated");
            TOdsCell cell = ReadOdsCell(x);
            if (cell.Kind != TCellKind::Empty) {
                // Refuse before copying: a filled cell repeated across rows and columns is
                // the classic way to make a tiny file claim billions of cells.
                out.Reserve(std::int64_t(cells.size()) + colRepeat);
                out.Reserve((std::int64_t(cells.size()) + colRepeat) *
                            std::min<std::int64_t>(rowRepeat, out.Limits().MaxCells + 1));
                for (std::int64_t i = 0; i < colRepeat; ++i) {
                    cell.Col = col + i;
                    cells.push_back(cell);
                }
            }
            col = std::min(col + colRepeat, KColumnLimit * 2);
        }
        if (!cells.empty()) {
            // Every copy of a repeated row shares the row's texts.
            std::vector<std::int32_t> texts;
            texts.reserve(cells.size());
            for (const TOdsCell &c : cells)
                texts.push_back(c.Text.isEmpty() ? -1 : out.AddText(c.Text));
            for (std::int64_t r = 0; r < rowRepeat; ++r)
                for (size_t i = 0; i < cells.size(); ++i)
                    out.Add(row + r, cells[i].Col, cells[i].Kind, cells[i].Number, texts[i]);
        }
        row = std::min(row + rowRepeat, KRowLimit * 2);
    }
    CheckXml(x, file, part);
    if (!inTable)
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    return out.Finish();
}

// ---------------------------------------------------------------- XLS

QDateTime FromFreexlText(const char *text, int type)
{
    const QString s = QString::fromLatin1(text);
    if (type == FREEXL_CELL_DATE)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (type == FREEXL_CELL_DATETIME)
        return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? QDateTime(KSerialEpoch, t) : QDateTime();
}

std::unique_ptr<TSpreadsheet> OpenXls(const QString &file, TSpreadsheetBuilder &out)
{
    if (QFileInfo(file).size() > out.Limits().MaxEntryBytes)
        FailTooLarge(file, QStringLiteral("the file is larger than %1 MiB")
                               .arg(out.Limits().MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(file).constData(), &handle);
    struct TCloser {
        const void *&Handle;
        ~TCloser()
        {
            if (Handle)
                freexl_close(Handle);
        }
    } closer{handle};
    if (rc != FREEXL_OK) {
        // A password-protected XLSX or ODS file is an OLE2 container too, holding only the
        // encrypted package.
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.read(out.Limits().MaxEntryBytes);
            const QString marker = QStringLiteral("EncryptedPackage");
            const QByteArray utf16(reinterpret_cast<const char *>(marker.utf16()),
                                   marker.size() * 2);
            if (all.contains(utf16))
                FailEncrypted(file);
        }
        if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND || rc == FREEXL_INVALID_CFBF_HEADER)
            Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
        FailDamaged(file, QStringLiteral("its XLS contents cannot be read (reader error %1)").arg(rc));
    }

    unsigned int info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        FailEncrypted(file);
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    const char *name = nullptr;
    if (freexl_get_worksheet_name(handle, 0, &name) == FREEXL_OK && name)
        out.SetSheetName(QString::fromUtf8(name));
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet cannot be read"));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet has no dimensions"));
    // An XLS worksheet has at most 65,536 rows of 256 columns; a larger claim would only make
    // the cell walk below run for ages.
    if (std::uint64_t(rows) * cols > std::uint64_t(65536) * 256)
        FailDamaged(file, QStringLiteral("the first worksheet claims %1 rows of %2 columns")
                              .arg(rows)
                              .arg(cols));

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK)
                continue;
            switch (v.type) {
            case FREEXL_CELL_INT:
                out.Add(r, c, TCellKind::Number, v.value.int_value, -1);
                break;
            case FREEXL_CELL_DOUBLE:
                out.Add(r, c, TCellKind::Number, v.value.double_value, -1);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: {
                const QString text = QString::fromUtf8(v.value.text_value);
                if (!text.isEmpty())
                    out.Add(r, c, TCellKind::Text, 0, out.AddText(text));
                break;
            }
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                const QDateTime when = FromFreexlText(v.value.text_value, v.type);
                if (when.isValid())
                    out.Add(r, c, TCellKind::DateTime, TSpreadsheet::DateTimeToSerial(when), -1);
                break;
            }
            default:
                break;
            }
        }
    }
    return out.Finish();
}

// ---------------------------------------------------------------- number formats

// Splits a format code at ';' outside quotes, escapes and brackets.
QStringList FormatSections(const QString &code)
{
    QStringList sections;
    QString current;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i);
        if (ch == u'\\' && !quoted && i + 1 < code.size()) {
            current += ch;
            current += code.at(++i);
            continue;
        }
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && ch == u'[')
            bracket = true;
        else if (!quoted && ch == u']')
            bracket = false;
        if (ch == u';' && !quoted && !bracket) {
            sections.append(current);
            current.clear();
        } else {
            current += ch;
        }
    }
    sections.append(current);
    return sections;
}

bool IsElapsedBracket(const QString &inner)
{
    static const QStringList elapsed = {QStringLiteral("h"), QStringLiteral("m"), QStringLiteral("s")};
    const QString lower = inner.toLower();
    return !lower.isEmpty() && elapsed.contains(QString(lower.at(0))) &&
           lower.count(lower.at(0)) == lower.size();
}

bool SectionIsDate(const QString &section)
{
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            if (end > i && IsElapsedBracket(section.mid(i + 1, end - i - 1)))
                return true;
            i = end < 0 ? section.size() : end;
        } else {
            const char16_t c = ch.toLower().unicode();
            if (c == u'y' || c == u'd' || c == u'h' || c == u's' || c == u'm')
                return true;
        }
    }
    return false;
}

QString GeneralNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString FormatDate(double serial, const QString &section)
{
    static const char *const monthNames[] = {"January", "February", "March", "April", "May", "June",
                                             "July", "August", "September", "October", "November",
                                             "December"};
    static const char *const dayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    enum TKind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, Elapsed };
    struct TToken {
        TKind Kind;
        int Width;
        QString Text;
    };
    std::vector<TToken> tokens;
    bool twelveHour = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        const char16_t lower = ch.toLower().unicode();
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            tokens.push_back({Literal, 0, section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1)});
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            tokens.push_back({Literal, 0, QString(section.at(++i))});
        } else if (ch == u'_' && i + 1 < section.size()) {
            tokens.push_back({Literal, 0, QStringLiteral(" ")});
            ++i;
        } else if (ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            const QString inner = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            if (IsElapsedBracket(inner))
                tokens.push_back({Elapsed, int(inner.size()), inner.left(1).toLower()});
            i = end < 0 ? section.size() : end;
        } else if (section.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            tokens.push_back({AmPm, 5, {}});
            twelveHour = true;
            i += 4;
        } else if (section.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            tokens.push_back({AmPm, 3, {}});
            twelveHour = true;
            i += 2;
        } else if (lower == u'y' || lower == u'm' || lower == u'd' || lower == u'h' || lower == u's') {
            qsizetype j = i;
            while (j < section.size() && section.at(j).toLower() == ch.toLower())
                ++j;
            const int width = int(j - i);
            const TKind kind = lower == u'y' ? Year : lower == u'm' ? Month : lower == u'd' ? Day
                               : lower == u'h' ? Hour : Second;
            tokens.push_back({kind, width, {}});
            i = j - 1;
        } else if (ch == u'.' && !tokens.empty() && tokens.back().Kind == Second &&
                   i + 1 < section.size() && section.at(i + 1) == u'0') {
            qsizetype j = i + 1;
            while (j < section.size() && section.at(j) == u'0')
                ++j;
            tokens.push_back({Fraction, int(std::min<qsizetype>(j - i - 1, 3)), {}});
            i = j - 1;
        } else {
            tokens.push_back({Literal, 0, QString(ch)});
        }
    }
    // "m" is the minute right after an hour or right before a second.
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].Kind != Month || tokens[i].Width > 2)
            continue;
        auto neighbour = [&](int step) -> TKind {
            for (auto k = std::int64_t(i) + step; k >= 0 && k < std::int64_t(tokens.size()); k += step)
                if (tokens[size_t(k)].Kind != Literal)
                    return tokens[size_t(k)].Kind;
            return Literal;
        };
        const TKind before = neighbour(-1);
        if (before == Hour || (before == Elapsed) || neighbour(1) == Second)
            tokens[i].Kind = Minute;
    }

    bool fraction = false;
    for (const TToken &t : tokens)
        fraction |= t.Kind == Fraction;
    // Shown seconds round to the nearest whole second unless the format shows fractions.
    const double rounded = fraction ? serial : std::round(serial * 86400.0) / 86400.0;
    const QDateTime when = TSpreadsheet::SerialToDateTime(rounded);
    if (!when.isValid())
        return GeneralNumber(serial);
    const QDate d = when.date();
    const QTime t = when.time();

    auto pad = [](qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QChar(u'0')); };
    QString result;
    for (const TToken &tok : tokens) {
        switch (tok.Kind) {
        case Literal: result += tok.Text; break;
        case Year: result += tok.Width <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4); break;
        case Month:
            if (tok.Width <= 2)
                result += pad(d.month(), tok.Width);
            else if (tok.Width == 3)
                result += QString::fromLatin1(monthNames[d.month() - 1]).left(3);
            else if (tok.Width == 4)
                result += QString::fromLatin1(monthNames[d.month() - 1]);
            else
                result += QString::fromLatin1(monthNames[d.month() - 1]).left(1);
            break;
        case Day:
            if (tok.Width <= 2)
                result += pad(d.day(), tok.Width);
            else if (tok.Width == 3)
                result += QString::fromLatin1(dayNames[d.dayOfWeek() - 1]).left(3);
            else
                result += QString::fromLatin1(dayNames[d.dayOfWeek() - 1]);
            break;
        case Hour: {
            int h = t.hour();
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            result += pad(h, std::min(tok.Width, 2));
            break;
        }
        case Minute: result += pad(t.minute(), std::min(tok.Width, 2)); break;
        case Second: result += pad(t.second(), std::min(tok.Width, 2)); break;
        case Fraction:
            result += u'.' + pad(t.msec(), 3).left(tok.Width);
            break;
        case AmPm: {
            const bool pm = t.hour() >= 12;
            result += tok.Width == 5 ? (pm ? QStringLiteral("PM") : QStringLiteral("AM"))
                                     : (pm ? QStringLiteral("P") : QStringLiteral("A"));
            break;
        }
        case Elapsed: {
            const double seconds = std::floor(rounded * 86400.0 + 1e-6);
            const double unit = tok.Text == u"h" ? 3600 : tok.Text == u"m" ? 60 : 1;
            result += pad(qint64(std::floor(seconds / unit)), tok.Width);
            break;
        }
        }
    }
    return result;
}

QString FormatPlainNumber(double value, const QString &section, bool withSign)
{
    QString prefix;
    QString suffix;
    int intZeros = 0;
    int decZeros = 0;
    int decPlaces = 0;
    int scaleCommas = 0;
    bool grouping = false;
    bool percent = false;
    bool scientific = false;
    int expDigits = 0;
    enum { Before, Integer, Decimals, Exponent, After } state = Before;
    int pendingCommas = 0;

    auto literal = [&](const QString &text) {
        if (state == Before)
            prefix += text;
        else
            suffix += text;
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar ch = section.at(i);
        const bool placeholder = ch == u'0' || ch == u'#' || ch == u'?';
        if (ch == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            if (state != Before && state != After)
                state = After;
            literal(section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1));
            i = end < 0 ? section.size() : end;
        } else if (ch == u'\\' && i + 1 < section.size()) {
            if (state != Before && state != After)
                state = After;
            literal(QString(section.at(++i)));
        } else if (ch == u'_' && i + 1 < section.size()) {
            ++i;
            if (state != Before && state != After)
                state = After;
            literal(QStringLiteral(" "));
        } else if (ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            i = end < 0 ? section.size() : end;
        } else if (ch == u'%') {
            percent = true;
            if (state != Before && state != After)
                state = After;
            literal(QStringLiteral("%"));
        } else if (placeholder && (state == Before || state == Integer)) {
            state = Integer;
            if (pendingCommas > 0)
                grouping = true;
            pendingCommas = 0;
            intZeros += ch == u'0';
        } else if (ch == u'.' && (state == Before || state == Integer)) {
            state = Decimals;
        } else if (placeholder && state == Decimals) {
            ++decPlaces;
            decZeros += ch == u'0';
        } else if (ch == u',' && (state == Integer || state == Decimals)) {
            ++pendingCommas;
        } else if ((ch == u'E' || ch == u'e') && (state == Integer || state == Decimals) &&
                   i + 1 < section.size() && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-')) {
            scientific = true;
            state = Exponent;
            ++i;
        } else if (placeholder && state == Exponent) {
            ++expDigits;
        } else {
            if (state == Integer || state == Decimals || state == Exponent)
                state = After;
            literal(QString(ch));
        }
    }
    scaleCommas = pendingCommas;
    if (state == Before) // no digits shown at all, only text
        return prefix;

    double v = std::fabs(value);
    if (percent)
        v *= 100;
    for (int i = 0; i < scaleCommas; ++i)
        v /= 1000;

    QString digits;
    if (scientific) {
        QString s = QString::number(v, 'E', decPlaces);
        const qsizetype e = s.indexOf(u'E');
        const int exponent = s.mid(e + 1).toInt();
        digits = s.left(e) + u'E' + (exponent < 0 ? u'-' : u'+') +
                 QStringLiteral("%1").arg(std::abs(exponent), std::max(expDigits, 1), 10, QChar(u'0'));
    } else {
        digits = QString::number(v, 'f', decPlaces);
        qsizetype dot = digits.indexOf(u'.');
        QString intPart = dot < 0 ? digits : digits.left(dot);
        QString decPart = dot < 0 ? QString() : digits.mid(dot + 1);
        while (decPart.size() > decZeros && decPart.endsWith(u'0'))
            decPart.chop(1);
        if (intPart == u"0" && intZeros == 0)
            intPart.clear();
        while (intPart.size() < intZeros)
            intPart.prepend(u'0');
        if (grouping)
            for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
                intPart.insert(pos, u',');
        digits = intPart;
        if (!decPart.isEmpty())
            digits += u'.' + decPart;
        if (digits.isEmpty())
            digits = QStringLiteral("0");
    }
    // A value that rounds to zero shows no minus sign.
    const bool allZero = std::all_of(digits.cbegin(), digits.cend(),
                                     [](QChar c) { return !c.isDigit() || c == u'0'; });
    const QString sign = withSign && value < 0 && !allZero ? QStringLiteral("-") : QString();
    return prefix + sign + digits + suffix;
}

} // namespace

bool IsDateFormatCode(const QString &formatCode)
{
    if (formatCode.isEmpty())
        return false;
    const QString first = FormatSections(formatCode).constFirst();
    if (first.trimmed().compare(u"General", Qt::CaseInsensitive) == 0)
        return false;
    return SectionIsDate(first);
}

QString FormatSpreadsheetNumber(double value, const QString &formatCode)
{
    const QStringList sections = FormatSections(formatCode);
    QString section = sections.constFirst();
    bool withSign = true;
    if (value < 0 && sections.size() >= 2 && !SectionIsDate(sections.constFirst())) {
        section = sections.at(1);
        withSign = false;
    } else if (value == 0 && sections.size() >= 3) {
        section = sections.at(2);
    }
    if (section.trimmed() == u"@" || (sections.size() == 1 && section.trimmed().isEmpty()))
        return GeneralNumber(value); // a text format shows a number plainly
    if (section.contains(u"General", Qt::CaseInsensitive)) {
        QString general = GeneralNumber(withSign ? value : std::fabs(value));
        return QString(section).replace(QStringLiteral("General"), general, Qt::CaseInsensitive)
            .remove(u'"');
    }
    if (section.contains(u'/') && section.contains(u'?')) // fractions are not shown as such
        return GeneralNumber(value);
    if (SectionIsDate(section))
        return FormatDate(value, section);
    return FormatPlainNumber(value, section, withSign);
}

// ---------------------------------------------------------------- TSpreadsheet

std::unique_ptr<TSpreadsheet> TSpreadsheet::Open(const QString &file, const TSpreadsheetLimits &limits)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("The file %1 cannot be opened: %2.")
                               .arg(ShortName(file), f.errorString()),
                           file);
    const QByteArray head = f.read(8);
    f.close();
    if (head.isEmpty())
        Fail(file, QStringLiteral("The file %1 is empty."));

    static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == ole2) {
        TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Xls);
        return OpenXls(file, out);
    }
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        TZipArchive zip(file, limits);
        const QString workbook = WorkbookPart(zip, file);
        if (!workbook.isEmpty()) {
            TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Xlsx);
            return OpenXlsx(zip, workbook, out);
        }
        if (zip.Has(QStringLiteral("content.xml"))) {
            // Text documents and presentations share the container; only a spreadsheet has
            // cells, and its mimetype says so when it is there.
            const bool hasMime = zip.Has(QStringLiteral("mimetype"));
            if (!hasMime || zip.Read(QStringLiteral("mimetype")).contains("spreadsheet")) {
                TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Ods);
                return OpenOds(zip, out);
            }
        }
        Fail(file, QStringLiteral("The file %1 is a ZIP archive but not a workbook (XLSX or ODS)."));
    }
    Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
}

std::unique_ptr<TSpreadsheet> TSpreadsheet::OpenCsv(const QString &file, QChar delimiter,
                                                   const TSpreadsheetLimits &limits)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw TImportError(QStringLiteral("The file %1 cannot be opened: %2.")
                               .arg(ShortName(file), f.errorString()),
                           file);
    if (f.size() > limits.MaxEntryBytes)
        FailTooLarge(file, QStringLiteral("the file is larger than %1 MiB")
                               .arg(limits.MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    const QString text = DecodeStatementBytes(f.read(limits.MaxEntryBytes));
    f.close();

    TSpreadsheetBuilder out(file, limits, TWorkbookFormat::Csv);
    out.SetSheetName(QFileInfo(file).completeBaseName());
    static const QRegularExpression plainNumber(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));

    std::int64_t row = 0;
    std::int64_t col = 0;
    QString field;
    bool quotedField = false;
    auto endField = [&] {
        if (!field.isEmpty()) {
            bool ok = false;
            const QString trimmed = field.trimmed();
            const double number = plainNumber.match(trimmed).hasMatch()
                                      ? trimmed.toDouble(&ok)
                                      : 0;
            if (ok && std::isfinite(number))
                out.Add(row, col, TCellKind::Number, number, out.AddText(trimmed));
            else
                out.Add(row, col, TCellKind::Text, 0, out.AddText(field));
        }
        field.clear();
        quotedField = false;
        ++col;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == u'"' && field.isEmpty() && !quotedField) {
            quotedField = true;
            for (++i; i < n; ++i) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        field += u'"';
                        ++i;
                    } else {
                        break;
                    }
                } else {
                    field += text.at(i);
                }
            }
        } else if (ch == delimiter) {
            endField();
        } else if (ch == u'\r' || ch == u'\n') {
            if (ch == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            endField();
            ++row;
            col = 0;
        } else {
            field += ch;
        }
    }
    if (!field.isEmpty() || col > 0)
        endField();
    return out.Finish();
}

void TSpreadsheet::Finish()
{
    std::stable_sort(FCells.begin(), FCells.end(), [](const TCell &a, const TCell &b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
    });
    // A cell written twice keeps its last value.
    std::vector<TCell> unique;
    unique.reserve(FCells.size());
    for (const TCell &c : FCells) {
        if (!unique.empty() && unique.back().Row == c.Row && unique.back().Col == c.Col)
            unique.back() = c;
        else
            unique.push_back(c);
    }
    FCells.swap(unique);
    FLastRow = FCells.empty() ? -1 : FCells.back().Row;
    FLastColumn = -1;
    for (const TCell &c : FCells)
        FLastColumn = std::max(FLastColumn, c.Col);
}

const TSpreadsheet::TCell *TSpreadsheet::Find(int row, int col) const
{
    auto it = std::lower_bound(FCells.begin(), FCells.end(), std::pair(row, col),
                               [](const TCell &c, const std::pair<int, int> &key) {
                                   return c.Row != key.first ? c.Row < key.first : c.Col < key.second;
                               });
    if (it == FCells.end() || it->Row != row || it->Col != col)
        return nullptr;
    return &*it;
}

TCellKind TSpreadsheet::CellKind(int row, int col) const
{
    const TCell *c = Find(row, col);
    return c ? c->Kind : TCellKind::Empty;
}

QString TSpreadsheet::CellText(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c)
        return {};
    if (c->Text >= 0)
        return FTexts.at(c->Text);
    const QString format = c->Format >= 0 ? FFormats.at(c->Format) : QString();
    switch (c->Kind) {
    case TCellKind::Number:
        return FormatSpreadsheetNumber(c->Number, format.isEmpty() ? QStringLiteral("General") : format);
    case TCellKind::DateTime: {
        if (IsDateFormatCode(format))
            return FormatSpreadsheetNumber(c->Number, format);
        const QDateTime when = SerialToDateTime(c->Number);
        if (!when.isValid())
            return GeneralNumber(c->Number);
        if (when.date() == KSerialEpoch && c->Number < 1)
            return when.time().toString(QStringLiteral("HH:mm:ss"));
        const QTime t = when.time();
        return t == QTime(0, 0) ? when.date().toString(Qt::ISODate)
                                : when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case TCellKind::Boolean:
        return c->Number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return {};
    }
}

std::optional<double> TSpreadsheet::CellNumber(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c || (c->Kind != TCellKind::Number && c->Kind != TCellKind::Boolean &&
               c->Kind != TCellKind::DateTime))
        return std::nullopt;
    return c->Number;
}

std::optional<QDateTime> TSpreadsheet::CellDateTime(int row, int col) const
{
    const TCell *c = Find(row, col);
    if (!c || c->Kind != TCellKind::DateTime)
        return std::nullopt;
    const QDateTime when = SerialToDateTime(c->Number);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QDateTime TSpreadsheet::SerialToDateTime(double serial)
{
    // Past year 9999 no worksheet shows a date.
    if (!std::isfinite(serial) || serial < -700000 || serial > 2958466)
        return {};
    double days = std::floor(serial);
    auto ms = qint64(std::llround((serial - days) * 86400000.0));
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    return QDateTime(KSerialEpoch.addDays(qint64(days)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double TSpreadsheet::DateTimeToSerial(const QDateTime &value)
{
    return double(KSerialEpoch.daysTo(value.date())) +
           value.time().msecsSinceStartOfDay() / 86400000.0;
}

std::unique_ptr<TSpreadsheet> OpenStatementWorkbook(const QString &fileName, QIODevice *stream, bool asCsv)
{
    const auto open = [asCsv](const QString &path) {
        return asCsv ? TSpreadsheet::OpenCsv(path, u',') : TSpreadsheet::Open(path);
    };
    if (!stream)
        return open(fileName);
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/tillora-XXXXXX.") + QFileInfo(fileName).suffix());
    if (!copy.open())
        throw TImportError(QStringLiteral("Cannot make a temporary copy of the workbook: %1").arg(copy.errorString()),
                           fileName);
    // Read as a statement is: from the start, and no further than the size cap.
    copy.write(ReadStatementBytes(fileName, stream));
    copy.close();
    return open(copy.fileName());
}

} // namespace tillora
