/*
 * Writes a table of text and number cells as an .xlsx or .ods workbook, without a spreadsheet
 * library: the XML parts are made by hand and packed with libzip. ExportImportedLines turns the
 * importer's two grids into rows, and WriteSpreadsheet puts the headers on top and picks the
 * format by the file's suffix. XlsxParts or OdsParts then makes the list of parts, ZipParts packs
 * them in memory, and only the finished bytes go to the disk. Failures in making or saving the
 * workbook are reported by throwing TTilloraError.
 */
#include "import/sheetexport.h"

#include "core/errors.h"
#include "core/filesync.h"
#include "import/uimporter.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include <zip.h>

#include <functional>

namespace tillora {

namespace {

// One file inside the archive. Name is its path there, with forward slashes and no leading one.
struct TPart {
    QString Name;
    QByteArray Data;
    // True keeps the part uncompressed; the others get libzip's default compression.
    bool Store = false;
};

// The archive of `parts`, built in memory.
QByteArray ZipParts(const std::vector<TPart> &parts)
{
    zip_error_t error;
    zip_error_init(&error);
    // No data and length 0 make an empty source, which libzip fills and enlarges as it writes the
    // archive.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw TTilloraError(
            QStringLiteral("No workbook could be made: %1").arg(QString::fromUtf8(zip_error_strerror(&error))));
    // The opened archive takes over one reference to the buffer and drops it when closed or
    // discarded. This second reference keeps the buffer alive so that the result can be read after
    // zip_close.
    zip_source_keep(buffer);
    zip_t *zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(buffer);
        throw TTilloraError(
            QStringLiteral("No workbook could be made: %1").arg(QString::fromUtf8(zip_error_strerror(&error))));
    }
    for (const TPart &part : parts) {
        // The last argument, 0, leaves the bytes in the ownership of the part. libzip keeps only
        // the pointer and reads through it in zip_close, so `parts` must stay alive and unchanged
        // until then.
        zip_source_t *data = zip_source_buffer(zip, part.Data.constData(), zip_uint64_t(part.Data.size()), 0);
        const zip_int64_t index = zip_file_add(zip, part.Name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8);
        // A source belongs to the archive only once it has been added, so after a failed add it is
        // freed here. The discard then releases the archive with the sources it already took, and
        // the last free drops the reference kept above.
        if (index < 0) {
            zip_source_free(data);
            zip_discard(zip);
            zip_source_free(buffer);
            throw TTilloraError(QStringLiteral("No workbook could be made: %1").arg(part.Name));
        }
        if (part.Store)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The parts are read, compressed and written to the buffer only here, not in the loop above. A
    // failed close leaves the archive open, so it still has to be discarded, and its message must
    // be copied before that, as the text belongs to the archive.
    if (zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        zip_source_free(buffer);
        throw TTilloraError(QStringLiteral("No workbook could be made: %1").arg(why));
    }
    QByteArray out;
    zip_stat_t st;
    // Opening the source again starts reading at its first byte, and its size is final now that
    // the archive is closed.
    if (zip_source_open(buffer) == 0 && zip_source_stat(buffer, &st) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(buffer, out.data(), st.size);
        out.resize(qsizetype(std::max<zip_int64_t>(n, 0)));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

// Turns a column index counted from 0 into spreadsheet letters. There is no letter for zero, so
// each round takes 1 off before dividing: index 0 gives A and 25 gives Z. For 26, c starts at 27,
// which gives A and leaves 1, which gives another A: AA. Index 701 gives ZZ.
QString ColumnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Makes one XML document in UTF-8, with `body` writing everything between the declaration and the
// end. The body runs before this returns, so the callers' lambdas may capture their locals by
// reference.
QByteArray Xml(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    body(w);
    w.writeEndDocument();
    return data;
}

// Makes the five parts of a workbook with one sheet. A program opening it follows a chain:
// _rels/.rels names the workbook, the workbook names its sheet by a relationship id, and the
// workbook's own .rels turns that id into a path. The paths and ids are repeated in several parts,
// so a change to one must be made in all of them.
std::vector<TPart> XlsxParts(const std::vector<std::vector<TSheetCell>> &table)
{
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    std::vector<TPart> parts;
    parts.push_back(
        {QStringLiteral("[Content_Types].xml"), Xml([](QXmlStreamWriter &w) {
             w.writeStartElement(QStringLiteral("Types"));
             w.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
             // The two Default entries give a type by extension, for .rels and .xml. The workbook
             // and the sheet are .xml as well but need types of their own, so each has an
             // Override.
             w.writeEmptyElement(QStringLiteral("Default"));
             w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
             w.writeAttribute(QStringLiteral("ContentType"),
                              QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
             w.writeEmptyElement(QStringLiteral("Default"));
             w.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
             w.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
             w.writeEmptyElement(QStringLiteral("Override"));
             // Part names start with a slash here, though the entry in the archive is named
             // without it.
             w.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/xl/workbook.xml"));
             w.writeAttribute(
                 QStringLiteral("ContentType"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"));
             w.writeEmptyElement(QStringLiteral("Override"));
             w.writeAttribute(QStringLiteral("PartName"), QStringLiteral("/xl/worksheets/sheet1.xml"));
             w.writeAttribute(
                 QStringLiteral("ContentType"),
                 QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
             w.writeEndElement();
         })});
    // A .rels part with a single relationship. Ids count only within their own .rels part, so both
    // parts made with this can use rId1.
    auto relationships = [](const QString &type, const QString &target) {
        return Xml([&](QXmlStreamWriter &w) {
            w.writeStartElement(QStringLiteral("Relationships"));
            w.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships"));
            w.writeEmptyElement(QStringLiteral("Relationship"));
            w.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
            w.writeAttribute(QStringLiteral("Type"), type);
            w.writeAttribute(QStringLiteral("Target"), target);
            w.writeEndElement();
        });
    };
    parts.push_back({QStringLiteral("_rels/.rels"),
                     relationships(rel + QStringLiteral("/officeDocument"), QStringLiteral("xl/workbook.xml"))});
    // The target is relative to the folder of the part it belongs to, xl/, so it leads to
    // xl/worksheets/sheet1.xml.
    parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"),
                     relationships(rel + QStringLiteral("/worksheet"), QStringLiteral("worksheets/sheet1.xml"))});
    parts.push_back({QStringLiteral("xl/workbook.xml"), Xml([&](QXmlStreamWriter &w) {
                         w.writeStartElement(QStringLiteral("workbook"));
                         w.writeDefaultNamespace(main);
                         // Declares the prefix for the id attribute on the sheet element below.
                         w.writeNamespace(rel, QStringLiteral("r"));
                         w.writeStartElement(QStringLiteral("sheets"));
                         w.writeEmptyElement(QStringLiteral("sheet"));
                         w.writeAttribute(QStringLiteral("name"), QStringLiteral("Statement"));
                         w.writeAttribute(QStringLiteral("sheetId"), QStringLiteral("1"));
                         // Must match the Id written by `relationships`; this is the link from the
                         // sheet's entry to its part.
                         w.writeAttribute(rel, QStringLiteral("id"), QStringLiteral("rId1"));
                         w.writeEndElement();
                         w.writeEndElement();
                     })});
    parts.push_back({QStringLiteral("xl/worksheets/sheet1.xml"), Xml([&](QXmlStreamWriter &w) {
                         w.writeStartElement(QStringLiteral("worksheet"));
                         w.writeDefaultNamespace(main);
                         w.writeStartElement(QStringLiteral("sheetData"));
                         for (size_t r = 0; r < table.size(); ++r) {
                             w.writeStartElement(QStringLiteral("row"));
                             w.writeAttribute(QStringLiteral("r"), QString::number(r + 1));
                             for (size_t c = 0; c < table[r].size(); ++c) {
                                 const TSheetCell &cell = table[r][c];
                                 w.writeStartElement(QStringLiteral("c"));
                                 // Rows count from 1 in the reference and from 0 in the table:
                                 // table[0][0] is A1 and table[1][2] is C2.
                                 w.writeAttribute(QStringLiteral("r"), ColumnName(int(c)) + QString::number(r + 1));
                                 if (cell.Number) {
                                     // 17 significant digits are enough to read back the very same
                                     // double; 0.1 is written as 0.10000000000000001. A cell
                                     // without a type attribute is a number, and its Text isn't
                                     // written in this format.
                                     w.writeTextElement(QStringLiteral("v"), QString::number(*cell.Number, 'g', 17));
                                 } else {
                                     // The text stands in the cell itself, which spares the
                                     // workbook a separate part of shared strings.
                                     w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                                     w.writeStartElement(QStringLiteral("is"));
                                     w.writeTextElement(QStringLiteral("t"), cell.Text);
                                     w.writeEndElement();
                                 }
                                 w.writeEndElement();
                             }
                             w.writeEndElement();
                         }
                         w.writeEndElement();
                         w.writeEndElement();
                     })});
    return parts;
}

// Makes the three parts of an OpenDocument spreadsheet: the type, the manifest and the content. No
// styles are written, so the cells get the look the opening program gives by default.
std::vector<TPart> OdsParts(const std::vector<std::vector<TSheetCell>> &table)
{
    const QString office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
    const QString tableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
    const QString text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    const QString mime = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");
    std::vector<TPart> parts;
    // Has to be the first entry and uncompressed, so that the type can be recognized from the
    // first bytes of the file. The parts are added to the archive in the order of this list, so
    // nothing may be put before it.
    parts.push_back({QStringLiteral("mimetype"), mime.toLatin1(), true});
    parts.push_back({QStringLiteral("META-INF/manifest.xml"), Xml([&](QXmlStreamWriter &w) {
                         const QString ns = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
                         // A namespace written before any element is declared on the next one
                         // started, here the manifest's root.
                         w.writeNamespace(ns, QStringLiteral("manifest"));
                         w.writeStartElement(ns, QStringLiteral("manifest"));
                         w.writeAttribute(ns, QStringLiteral("version"), QStringLiteral("1.2"));
                         // The path "/" stands for the document as a whole and must carry the same
                         // type as the mimetype part.
                         for (const auto &[path, type] :
                              {std::pair{QStringLiteral("/"), mime},
                               std::pair{QStringLiteral("content.xml"), QStringLiteral("text/xml")}}) {
                             w.writeEmptyElement(ns, QStringLiteral("file-entry"));
                             w.writeAttribute(ns, QStringLiteral("full-path"), path);
                             w.writeAttribute(ns, QStringLiteral("media-type"), type);
                         }
                         w.writeEndElement();
                     })});
    parts.push_back({QStringLiteral("content.xml"), Xml([&](QXmlStreamWriter &w) {
                         // The three prefixes are declared once on the root element, and the
                         // elements and attributes below use them by their namespace.
                         w.writeNamespace(office, QStringLiteral("office"));
                         w.writeNamespace(tableNs, QStringLiteral("table"));
                         w.writeNamespace(text, QStringLiteral("text"));
                         w.writeStartElement(office, QStringLiteral("document-content"));
                         w.writeAttribute(office, QStringLiteral("version"), QStringLiteral("1.2"));
                         w.writeStartElement(office, QStringLiteral("body"));
                         w.writeStartElement(office, QStringLiteral("spreadsheet"));
                         w.writeStartElement(tableNs, QStringLiteral("table"));
                         w.writeAttribute(tableNs, QStringLiteral("name"), QStringLiteral("Statement"));
                         for (const auto &row : table) {
                             w.writeStartElement(tableNs, QStringLiteral("table-row"));
                             for (const TSheetCell &cell : row) {
                                 w.writeStartElement(tableNs, QStringLiteral("table-cell"));
                                 if (cell.Number) {
                                     w.writeAttribute(office, QStringLiteral("value-type"), QStringLiteral("float"));
                                     // The value comes from this attribute, with a point as the
                                     // decimal sign whatever the user's locale, and 17 digits so
                                     // that it reads back unchanged.
                                     w.writeAttribute(office, QStringLiteral("value"),
                                                      QString::number(*cell.Number, 'g', 17));
                                 } else {
                                     w.writeAttribute(office, QStringLiteral("value-type"), QStringLiteral("string"));
                                 }
                                 // Written for both kinds of cell: it is the content of a text
                                 // cell, and for a number the form to show beside the exact value
                                 // above.
                                 w.writeTextElement(text, QStringLiteral("p"), cell.Text);
                                 w.writeEndElement();
                             }
                             w.writeEndElement();
                         }
                         w.writeEndElement();
                         w.writeEndElement();
                         w.writeEndElement();
                         w.writeEndElement();
                     })});
    return parts;
}

} // namespace

// Writes `headers` as the first row and `rows` below it, in a single sheet. The suffix alone
// decides the format, in either case of letters: "May.XLSX" is written as xlsx. Any other suffix,
// or none, throws before anything is built or saved.
void WriteSpreadsheet(const QString &path, const QStringList &headers, const std::vector<std::vector<TSheetCell>> &rows)
{
    std::vector<std::vector<TSheetCell>> table;
    std::vector<TSheetCell> head;
    // Headers become cells without a number, so both formats write them as text like any other
    // cell.
    for (const QString &h : headers)
        head.push_back({h, std::nullopt});
    table.push_back(head);
    table.insert(table.end(), rows.begin(), rows.end());
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::vector<TPart> parts;
    if (suffix == QLatin1String("xlsx"))
        parts = XlsxParts(table);
    else if (suffix == QLatin1String("ods"))
        parts = OdsParts(table);
    else
        throw TTilloraError(QStringLiteral("A spreadsheet is written as .xlsx or .ods, not .%1").arg(suffix));
    // The whole archive is built before the path is handed on for saving, so an error thrown while
    // packing leaves a file already there as it was.
    const QByteArray bytes = ZipParts(parts);
    QString error;
    if (!SaveWholeFile(path, bytes, error))
        throw TTilloraError(QStringLiteral("Could not write %1: %2").arg(path, error));
}

// Writes the lines of both grids into one sheet, all deposits first and then all withdrawals, each
// in its grid's order. The rows aren't merged or sorted by date. With both grids empty the sheet
// still gets its header row.
void ExportImportedLines(TTilloraImporter &importer, const QString &path)
{
    const QStringList headers = {QStringLiteral("Date"),
                                 QStringLiteral("Memo"),
                                 QStringLiteral("Amount"),
                                 QStringLiteral("Balance"),
                                 QStringLiteral("Acc"),
                                 QStringLiteral("Allocation"),
                                 QStringLiteral("Reference"),
                                 QStringLiteral("Tax Type"),
                                 QStringLiteral("Ledger Description"),
                                 QStringLiteral("Account Description")};
    // Goes in step with `headers`, entry by entry: a column added, removed or moved in one must be
    // changed in the other, or the values end up under the wrong title.
    const int columns[] = {itDate,    itDescription, itAmount, itRunningTotal, itGcs,
                           itAccount, itReference,   itTax,    itLedger,       itAccountDesc};
    std::vector<std::vector<TSheetCell>> rows;
    for (TGrigInterface *grid : {&importer.Deposits(), &importer.Withdrawals()}) {
        for (int r = 0; r < grid->RowCount(); ++r) {
            std::vector<TSheetCell> row;
            for (const int c : columns) {
                TSheetCell cell{grid->GetText(c, r), std::nullopt};
                // Only these two columns can become numbers. Others stay text even when they look
                // like one, so a reference such as 00123 keeps its zeros.
                if (c == itAmount || c == itRunningTotal) {
                    bool ok = false;
                    const double value = cell.Text.toDouble(&ok);
                    if (ok)
                        cell.Number = value;
                }
                row.push_back(cell);
            }
            rows.push_back(std::move(row));
        }
    }
    WriteSpreadsheet(path, headers, rows);
}

} // namespace tillora
