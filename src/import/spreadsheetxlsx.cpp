// XLSX workbooks: relationships, shared strings, styles and the first worksheet's cells.
#include "import/spreadsheetparts.h"

#include "core/errors.h"

#include <QDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace tillora::sheetparts {

namespace {

// Type holds the whole relationship URI, which callers match by its ending. Target holds a path
// inside the archive, already joined to its folder and with no leading slash, so it can go
// straight to Has and Read.
struct TRelation {
    QString Type;
    QString Target;
};

// Relationship targets are relative to the folder of the part that owns them.
QHash<QString, TRelation> ReadRelations(const TZipArchive &zip, const QString &partPath, const QString &file)
{
    QHash<QString, TRelation> result;
    const int slash = partPath.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? partPath.left(slash + 1) : QString();
    // For xl/workbook.xml this gives xl/_rels/workbook.xml.rels. An empty part path gives
    // _rels/.rels, the relationships of the package itself.
    const QString relsPath = folder + QStringLiteral("_rels/") + partPath.mid(slash + 1) + QStringLiteral(".rels");
    // A part without relationships is no error: the result is empty and later lookups find
    // nothing.
    if (!zip.Has(relsPath))
        return result;
    QXmlStreamReader x(zip.Read(relsPath));
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship") {
            // An external target lies outside the archive, so it must not be joined to the folder
            // and looked up as a part.
            if (Attr(x, u"TargetMode") == u"External")
                continue;
            QString target = Attr(x, u"Target").toString();
            // With the folder xl/, worksheets/sheet1.xml becomes xl/worksheets/sheet1.xml, while
            // /xl/styles.xml counts from the root and becomes xl/styles.xml. cleanPath then
            // resolves any ../ steps, which the archive lookup would not.
            target = target.startsWith(u'/') ? target.mid(1) : folder + target;
            result.insert(Attr(x, u"Id").toString(), {Attr(x, u"Type").toString(), QDir::cleanPath(target)});
        }
    }
    // The loop ends on a parse error just as it does at the end of the document, so the two are
    // told apart here.
    CheckXml(x, file, relsPath);
    return result;
}

// Only the ending is compared because the transitional and strict forms of the format use
// different URI prefixes for the same relationship. If several entries match, the hash order
// decides which is returned; without a match the result is empty.
QString FindRelation(const QHash<QString, TRelation> &rels, QStringView typeSuffix)
{
    for (const TRelation &r : rels)
        if (r.Type.endsWith(typeSuffix))
            return r.Target;
    return {};
}

} // namespace

QString WorkbookPart(const TZipArchive &zip, const QString &file)
{
    // The empty part path selects the package's own relationships, which name the main document.
    const QString fromRels = FindRelation(ReadRelations(zip, QString(), file), u"/officeDocument");
    if (!fromRels.isEmpty() && zip.Has(fromRels))
        return fromRels;
    // The customary location is tried when the relationships lead nowhere; an empty result means
    // that no workbook part was found.
    return zip.Has(QStringLiteral("xl/workbook.xml")) ? QStringLiteral("xl/workbook.xml") : QString();
}

namespace {

// Text of <si> or <is>: plain <t>, or the runs of rich text; phonetic hints are not shown.
QString ReadRichText(QXmlStreamReader &x)
{
    QString text;
    // The reader must stand on the start tag of the enclosing element, which is the one level
    // already open. On return it stands on the matching end tag, or at the end of a truncated
    // document.
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == u"rPh" || x.name() == u"phoneticPr") {
                // This call and readElementText both consume the element's end tag, so depth must
                // not be raised for them. In <si><r><t>a</t></r><rPh><t>b</t></rPh></si> the run
                // takes depth to 2 and back to 1, the hint is skipped, and </si> ends the loop
                // with "a".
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
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/?\?");
    // The short date and date-time formats follow the reader's regional settings; a fixed,
    // unambiguous form keeps statements from reading differently on different desktops.
    case 14:
        return QStringLiteral("yyyy-mm-dd");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("yyyy-mm-dd h:mm");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        break;
    }
    // East Asian built-in date formats.
    if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return QStringLiteral("yyyy-mm-dd");
    // Ids without a case above, such as 5, are shown as plain values instead of being refused.
    return QStringLiteral("General");
}

// Number format code of each cellXfs entry.
QStringList ReadXlsxStyles(const TZipArchive &zip, const QString &part, const QString &file)
{
    // A cell names its style by position in this list, so each xf must add exactly one entry.
    // Without a styles part the list stays empty and cells fall back to General.
    QStringList result;
    if (part.isEmpty() || !zip.Has(part))
        return result;
    QHash<int, QString> custom;
    QXmlStreamReader x(zip.Read(part));
    // The cellStyleXfs section holds xf elements too; counting those would shift the position of
    // every cell style.
    bool inCellXfs = false;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (x.name() == u"numFmt") {
                // The schema places the numFmt entries ahead of cellXfs, so the codes are known by
                // the time an xf asks for them.
                custom.insert(Attr(x, u"numFmtId").toInt(), Attr(x, u"formatCode").toString());
            } else if (x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == u"xf") {
                const int id = Attr(x, u"numFmtId").toInt();
                // A code declared in the workbook wins over the built-in one with the same id.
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
    // Letters are digits of a base-26 number without a zero: in "AA10" the first A gives 1 and the
    // second 1 * 26 + 1 = 27, so the result is row 9, column 26. At most four letters are taken; a
    // fifth is left to the number conversion, which fails on it.
    while (i < ref.size() && ref[i].isLetter() && i < 4) {
        const char16_t ch = ref[i].toUpper().unicode();
        if (ch < u'A' || ch > u'Z')
            return false;
        c = c * 26 + (ch - u'A' + 1);
        ++i;
    }
    // Either the letters or the row number are absent. The outputs are written only after every
    // check has passed, so a refused reference leaves them as they were.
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
    // 1 January 1904 is serial 0 in this system and lies 1462 days after 30 December 1899.
    if (date1904)
        return serial + 1462;
    // Serial 1 means 1 January 1900, which is day 2 from 30 December 1899, hence the extra day.
    // From 61, which is 1 March 1900, both counts agree.
    return serial < 60 ? serial + 1 : serial;
}

// Walks the sheet once, front to back, and passes each cell that holds something to the builder.
// The lists of shared strings and styles must be complete beforehand, because cells refer to both
// by index.
void ReadXlsxSheet(const TZipArchive &zip, const QString &part, const QStringList &shared, const QStringList &styles,
                   bool date1904, TSpreadsheetBuilder &out)
{
    QXmlStreamReader x(zip.Read(part));
    // The position of the last cell seen, zero-based. Starting at -1 lets a first row or cell
    // without a reference land on 0.
    std::int64_t row = -1;
    std::int64_t col = -1;
    // Maps a style index to the builder's format index, so that each style is registered once.
    QHash<int, std::int32_t> formatOfStyle;
    QHash<int, std::int32_t> sharedIndex; // one stored copy per shared string used
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            bool ok = false;
            const qlonglong r = Attr(x, u"r").toLongLong(&ok);
            // The r attribute is optional: r="5" gives row 4, and a following row without it
            // becomes row 5.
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
        // Stored before the content is looked at, so that a cell skipped as empty still moves the
        // position on for a neighbour without a reference.
        row = r;
        col = c;
        // Copied into a string of its own because the reader moves on to the child elements before
        // the type is used.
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
                // Passes over other children whole, among them the formula in <f>, so that only
                // its stored result in <v> counts.
                x.skipCurrentElement();
            }
        }

        // Called only for number and date cells about to be stored, so formats that no such cell
        // uses are not added. A style index outside the list is treated as General.
        auto formatFor = [&]() -> std::int32_t {
            auto it = formatOfStyle.constFind(style);
            if (it != formatOfStyle.constEnd())
                return *it;
            const QString code = style >= 0 && style < styles.size() ? styles.at(style) : QStringLiteral("General");
            const std::int32_t index = out.AddFormat(code);
            formatOfStyle.insert(style, index);
            return index;
        };

        if (type == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            // The value is an index into the shared strings, not text. A bad index or an empty
            // string leaves the cell out.
            if (!hasValue || !ok || index < 0 || index >= shared.size() || shared.at(index).isEmpty())
                continue;
            auto it = sharedIndex.constFind(index);
            const std::int32_t text = it != sharedIndex.constEnd() ? *it : out.AddText(shared.at(index));
            sharedIndex.insert(index, text);
            out.Add(r, c, TCellKind::Text, 0, text);
        } else if (type == u"inlineStr" || (hasInline && !hasValue)) {
            // A cell with <is> and no <v> arrives here as well, even if its type does not say
            // inlineStr.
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
            // This type stores an ISO date as text, not a serial, so neither the 1904 setting nor
            // the 1900 correction applies.
            const QDateTime when = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
            if (when.isValid()) {
                // A style that is no date format is not passed on for a date; -1 goes in its
                // place.
                const std::int32_t format = IsDateFormatCode(styles.value(style)) ? formatFor() : -1;
                out.Add(r, c, TCellKind::DateTime, TSpreadsheet::DateTimeToSerial(when), -1, format);
            }
        } else if (hasValue) {
            bool ok = false;
            // Reached by cells without a type, the usual case for numbers, and by types not named
            // above.
            const double number = value.trimmed().toDouble(&ok);
            if (!ok)
                continue;
            const std::int32_t format = formatFor();
            // A date is stored as a plain number and only the format tells them apart: 45000 stays
            // a number under 0.00 but is 15 March 2023 under yyyy-mm-dd.
            if (IsDateFormatCode(styles.value(style)))
                out.Add(r, c, TCellKind::DateTime, WorkbookSerial(number, date1904), -1, format);
            else
                out.Add(r, c, TCellKind::Number, number, -1, format);
        }
    }
    CheckXml(x, out.File(), part);
}

} // namespace

// The order matters: the relationships locate the sheet, strings and styles, the workbook part
// chooses the sheet and the date system, and the cells come last because they need all of these.
std::unique_ptr<TSpreadsheet> OpenXlsx(const TZipArchive &zip, const QString &workbookPart, TSpreadsheetBuilder &out)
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
                // XML booleans may be spelled either way; without the attribute the 1900 system
                // holds.
                date1904 = v == u"1" || v == u"true";
            } else if (x.name() == u"sheet" && sheetPart.isEmpty()) {
                // The first sheet in tab order that is a worksheet; chart sheets hold no cells.
                const TRelation rel = rels.value(Attr(x, u"id").toString());
                // A sheet whose part is not in the archive is passed over too, and the next one is
                // tried.
                if (rel.Type.endsWith(u"/worksheet") && zip.Has(rel.Target)) {
                    sheetName = Attr(x, u"name").toString();
                    sheetPart = rel.Target;
                }
            }
        }
        CheckXml(x, file, workbookPart);
    }
    // Fail throws, so from here on sheetPart names a part that exists.
    if (sheetPart.isEmpty())
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    out.SetSheetName(sheetName);

    // Cells refer to these by position, so empty strings are kept in the list as well.
    QStringList shared;
    const QString sharedPart = FindRelation(rels, u"/sharedStrings");
    // The part is optional; a workbook without shared strings simply leaves the list empty.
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

} // namespace tillora::sheetparts
