/*
 * Checks the workbook reader by building small XLSX, ODS and CSV files in a temporary folder,
 * opening them and comparing the kind, text, number and date of single cells. One statement is
 * described once as a table of expected cells and read from three formats, the XLS form coming
 * from a stored file. Refusals go through a shared helper that opens a file by path and again from
 * memory and wants the same message both times. XLS reading runs in a child process whose program
 * is named by an environment variable, so the later tests put scripts in its place and must
 * restore the variable afterwards.
 */
#include "import/spreadsheet.h"

#include "core/errors.h"
#include "import/readerprocess.h"
#include "support/testenv.h"
#include "workbookzip.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace tillora;
using tillora::test::TEntry;
using tillora::test::WriteZip;

namespace {

// Qt values compared as standard strings, so a failing check prints what it got.
std::string Str(const QString &s) { return s.toStdString(); }
// An invalid date gets its own text, so a failed comparison tells it apart from the "(none)" of a
// cell that holds no date at all.
std::string Str(const QDateTime &d)
{
    return d.isValid() ? d.toString(Qt::ISODateWithMs).toStdString() : std::string("(invalid)");
}
std::string Str(const std::optional<QDateTime> &d) { return d ? Str(*d) : std::string("(none)"); }

// The pieces a test may vary in a generated XLSX file. The texts are pasted into the XML as they
// are, so a test has to escape special characters itself, such as &quot; inside a format code.
// Left at its defaults it describes a workbook whose first sheet is empty.
struct TXlsxParts {
    QString SheetData;           // the <row> elements
    QStringList Shared;          // raw <si> bodies
    QString NumFmts;             // <numFmt> elements
    QStringList CellXfNumFmtIds; // one xf per id, style index = position
    bool Date1904 = false;
    QString SheetName = QStringLiteral("Statement");
    bool Encrypt = false;
};

// Builds the parts of a two-sheet workbook in the order they are written to the archive. The first
// sheet carries the data of the test. The second holds a single 7, so a reader that picked the
// wrong sheet would show it.
std::vector<TEntry> XlsxEntries(const TXlsxParts &p)
{
    // A cell of type s names its text by position in this list, so the order of Shared decides
    // which index the sheet data has to use.
    QString shared = QStringLiteral("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (const QString &si : p.Shared)
        shared += QStringLiteral("<si>%1</si>").arg(si);
    shared += QStringLiteral("</sst>");
    // The s attribute of a cell is the position of an xf in this list, not a number format id.
    // With ids 0, 14 and 164 a cell with s="2" is shown through format 164.
    QString xfs;
    for (const QString &id : p.CellXfNumFmtIds)
        xfs += QStringLiteral("<xf numFmtId=\"%1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>").arg(id);
    const QString ns =
        QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    // Several details here are traps for the reader. The dimension A1:Z999 is larger than the
    // data, so the sheet's size must come from its cells. The xf in cellStyleXfs must not be
    // counted with those in cellXfs, or each style index would be off by one. The first sheet is
    // reached by a relative target and the second by an absolute one. The arg calls with several
    // arguments fill all places in one pass, so a percent sign inside the data is not taken for a
    // place marker.
    std::vector<TEntry> e = {
        {QStringLiteral("[Content_Types].xml"),
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"%1officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>")
             .arg(rel)
             .toUtf8()},
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral("<workbook %1><workbookPr%2/><sheets>"
                        "<sheet name=\"%3\" sheetId=\"1\" r:id=\"rId3\"/>"
                        "<sheet name=\"Second\" sheetId=\"2\" r:id=\"rId4\"/></sheets></workbook>")
             .arg(ns, p.Date1904 ? QStringLiteral(" date1904=\"1\"") : QString(), p.SheetName)
             .toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"%1sharedStrings\" Target=\"sharedStrings.xml\"/>"
                        "<Relationship Id=\"rId2\" Type=\"%1styles\" Target=\"styles.xml\"/>"
                        "<Relationship Id=\"rId3\" Type=\"%1worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                        "<Relationship Id=\"rId4\" Type=\"%1worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
                        "</Relationships>")
             .arg(rel)
             .toUtf8()},
        {QStringLiteral("xl/sharedStrings.xml"), shared.toUtf8()},
        {QStringLiteral("xl/styles.xml"),
         QStringLiteral("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<numFmts>%1</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
                        "<cellXfs>%2</cellXfs></styleSheet>")
             .arg(p.NumFmts, xfs)
             .toUtf8()},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QStringLiteral("<worksheet %1><dimension ref=\"A1:Z999\"/><sheetData>%2</sheetData></worksheet>")
             .arg(ns, p.SheetData)
             .toUtf8()},
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         QStringLiteral("<worksheet %1><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>")
             .arg(ns)
             .toUtf8()},
    };
    // The flag is put on all entries alike, so an encrypted workbook has no part that could be
    // read without the password.
    for (TEntry &entry : e)
        entry.Encrypt = p.Encrypt;
    return e;
}

// Builds an OpenDocument spreadsheet from ready-made table elements. An empty tables text gives a
// document without a worksheet. Whatever is passed as manifestExtra lands inside the manifest's
// entry for content.xml, where an encryption-data element marks that part as encrypted.
std::vector<TEntry> OdsEntries(const QString &tables, const QByteArray &manifestExtra = {})
{
    // All the prefixes used by the table texts in the tests are declared here, among them calcext.
    // A test that uses another prefix has to add its namespace, or the XML is no longer well
    // formed for a namespace-aware reader.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\"><office:body><office:spreadsheet>"
        + tables.toUtf8() + "</office:spreadsheet></office:body></office:document-content>";
    return {
        {QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
        {QStringLiteral("META-INF/manifest.xml"),
         "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
             + manifestExtra + "</manifest:file-entry></manifest:manifest>"},
        {QStringLiteral("content.xml"), content},
    };
}

// Name and rows are pasted in as XML. The column declaration in front of the rows holds no cells
// and must not count as data.
QString OdsTable(const QString &name, const QString &rows)
{
    return QStringLiteral("<table:table table:name=\"%1\"><table:table-column "
                          "table:number-columns-repeated=\"4\"/>%2</table:table>")
        .arg(name, rows);
}

// googletest makes a new object of this class for each test, so each test starts with an empty
// folder that disappears with the object.
class SpreadsheetTest : public ::testing::Test {
protected:
    QString Path(const QString &name) const { return FDir.filePath(name); }

    // Returns the full path, so a call can stand directly inside TSpreadsheet::Open.
    QString Write(const QString &name, const std::vector<TEntry> &entries)
    {
        WriteZip(Path(name), entries);
        return Path(name);
    }

    // The file is closed when f goes out of scope, so the bytes are on disk before the caller gets
    // to use the path. Opening for writing truncates, which lets a test reuse one name for many
    // contents.
    QString WriteBytes(const QString &name, const QByteArray &bytes)
    {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path(name);
    }

    // The message of the TImportError that opening the file raises; empty when it opens.
    // The refusal of the file; the same bytes read in memory (as a statement stream is) must
    // meet the same refusal, naming the same file.
    static QString OpenError(const QString &file, const TSpreadsheetLimits &limits = {})
    {
        QString message;
        try {
            TSpreadsheet::Open(file, limits);
        } catch (const TImportError &e) {
            // The exception must name the file as it was given. An exception of another type is
            // not caught here and fails the test.
            EXPECT_EQ(e.FileName(), file);
            message = e.Message();
        }
        QFile f(file);
        // A file that does not exist cannot be read into memory either, so for it the second
        // comparison is left out.
        if (f.open(QIODevice::ReadOnly)) {
            QString inMemory;
            try {
                TSpreadsheet::OpenData(file, f.readAll(), limits);
            } catch (const TImportError &e) {
                EXPECT_EQ(e.FileName(), file);
                inMemory = e.Message();
            }
            // The comparison stands outside the catch block, so it also fails when one way opens
            // the workbook and the other refuses it: one of the two messages is then empty.
            EXPECT_EQ(inMemory.toStdString(), message.toStdString()) << "in memory";
        }
        return message;
    }

    QTemporaryDir FDir;
};

// ------------------------------------------------ one statement, three formats

// Mirrors tests/data/import/make_xls.py.
TXlsxParts StatementXlsxParts()
{
    TXlsxParts p;
    // The third text is split into two formatted runs and followed by a phonetic hint. The runs
    // have to be joined to "Description", and the x of the hint must not appear in it.
    p.Shared = {QStringLiteral("<t>Statement of account</t>"), QStringLiteral("<t>Date</t>"),
                QStringLiteral("<r><t>Descr</t></r><r><rPr><b/></rPr><t>iption</t></r><rPh><t>x</t></rPh>"),
                QStringLiteral("<t>Rent, March</t>")};
    // Id 164 is a custom format whose separators are escaped with backslashes. These must vanish
    // from the shown text, which is expected as 2024-02-29 10:30:00.
    p.NumFmts = QStringLiteral("<numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm:ss\"/>");
    p.CellXfNumFmtIds = {QStringLiteral("0"), QStringLiteral("14"), QStringLiteral("164")};
    // The rows mix the ways a text can be stored: shared, inline and as the result of a formula.
    // Row 4 leaves out the cell references, so its four cells have to land in columns A to D by
    // counting. Row 5 has a styled cell without a value and an inline text of no characters, and
    // both must read as empty.
    p.SheetData = QStringLiteral(
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t>Amount</t></is></c><c r=\"D2\" "
        "t=\"str\"><f>\"Balance\"</f><v>Balance</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>45352</v></c><c r=\"B3\" t=\"inlineStr\"><is><t>Opening, brought "
        "forward</t></is></c>"
        "<c r=\"C3\"><v>1250.5</v></c><c r=\"D3\"><f>C3</f><v>1250.5</v></c></row>"
        // cells without a reference follow the one before them
        "<row r=\"4\"><c s=\"1\"><v>45366</v></c><c t=\"s\"><v>3</v></c><c><v>-99.99</v></c><c><v>1150.51</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" s=\"1\"/><c r=\"B5\" t=\"inlineStr\"><is><t></t></is></c></row>"
        "<row r=\"6\"><c r=\"A6\" s=\"1\"><v>45657</v></c><c r=\"B6\" t=\"inlineStr\"><is><t>Card fee</t></is></c>"
        "<c r=\"C6\"><v>-0.01</v></c><c r=\"D6\"><v>1150.5</v></c></row>"
        "<row r=\"7\"><c r=\"A7\" s=\"2\"><v>45351.4375</v></c><c r=\"B7\" t=\"inlineStr\"><is><t>Deposit</t></is></c>"
        "<c r=\"C7\"><v>42</v></c><c r=\"D7\"><v>1192.5</v></c>"
        // formatting without a value does not make the sheet longer or wider
        "<c r=\"H7\" s=\"1\"/></row><row r=\"40\"><c r=\"A40\" s=\"2\"/></row>");
    return p;
}

// The same statement as OpenDocument rows. Each date, number and text matches StatementCells, so a
// change to a value here has to be made there and in the XLSX and XLS forms too.
QString StatementOdsRows()
{
    auto text = [](const QString &t) {
        return QStringLiteral("<table:table-cell office:value-type=\"string\" "
                              "calcext:value-type=\"string\"><text:p>%1</text:p></table:table-cell>")
            .arg(t);
    };
    auto number = [](const QString &v) {
        return QStringLiteral("<table:table-cell office:value-type=\"float\" "
                              "office:value=\"%1\"><text:p>%1</text:p></table:table-cell>")
            .arg(v);
    };
    // The stored ISO date and the shown text are separate arguments because they may differ: the
    // deposit's value has a T between date and time, its shown text a blank.
    auto date = [](const QString &v, const QString &shown) {
        return QStringLiteral("<table:table-cell office:value-type=\"date\" "
                              "office:date-value=\"%1\"><text:p>%2</text:p></table:table-cell>")
            .arg(v, shown);
    };
    // Pads a row of four cells to 1024 columns with empty ones, as spreadsheet programs do. None
    // of this padding may widen the sheet, whose last column is expected to be 3.
    const QString tail = QStringLiteral("<table:table-cell table:number-columns-repeated=\"1020\"/>");
    auto row = [&](const QString &cells) {
        return QStringLiteral("<table:table-row>%1%2</table:table-row>").arg(cells, tail);
    };
    // The caption row sits inside a header-rows element and must still count as row 1. Seven rows
    // are written out, and the last element repeats an empty row 1048569 times, which makes
    // 1048576 in all. The Description cell has no value type and splits its text with a span, yet
    // has to read as one plain text.
    return row(text(QStringLiteral("Statement of account"))
               + QStringLiteral("<table:table-cell table:number-columns-repeated=\"3\"/>"))
        + QStringLiteral("<table:table-header-rows>")
        + row(text(QStringLiteral("Date"))
              + QStringLiteral(
                  "<table:table-cell><text:p>Descr<text:span>iption</text:span></text:p></table:table-cell>")
              + text(QStringLiteral("Amount")) + text(QStringLiteral("Balance")))
        + QStringLiteral("</table:table-header-rows>")
        + row(date(QStringLiteral("2024-03-01"), QStringLiteral("2024-03-01"))
              + text(QStringLiteral("Opening, brought forward")) + number(QStringLiteral("1250.5"))
              + number(QStringLiteral("1250.5")))
        + row(date(QStringLiteral("2024-03-15"), QStringLiteral("2024-03-15")) + text(QStringLiteral("Rent, March"))
              + number(QStringLiteral("-99.99")) + number(QStringLiteral("1150.51")))
        + QStringLiteral(
               "<table:table-row><table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>")
        + row(date(QStringLiteral("2024-12-31"), QStringLiteral("2024-12-31")) + text(QStringLiteral("Card fee"))
              + number(QStringLiteral("-0.01")) + number(QStringLiteral("1150.5")))
        + row(date(QStringLiteral("2024-02-29T10:30:00"), QStringLiteral("2024-02-29 10:30:00"))
              + text(QStringLiteral("Deposit")) + number(QStringLiteral("42")) + number(QStringLiteral("1192.5")))
        + QStringLiteral("<table:table-row table:number-rows-repeated=\"1048569\"><table:table-cell "
                         "table:number-columns-repeated=\"1024\"/></table:table-row>");
}

// One expected cell, with row and column counted from 0. The tests want a number from a date-time
// cell as well, so Number is filled for both kinds and When for date-times alone.
struct TExpectedCell {
    int Row;
    int Col;
    TCellKind Kind;
    const char *Text;
    double Number; // checked for numbers and date-times
    QDateTime When;
};

// Day 0 of the numbers the reader gives for dates. Counted from here, 1 March 2024 is day 45352,
// the value the sheets above store.
const QDate Epoch(1899, 12, 30);

// The list also asks for cells that do not exist: a row past the end, row -1 and a column past the
// last. Reading them has to give an empty cell and not an error. The deposit's number shows how a
// time is held: 0.4375 of a day is 10.5 hours, hence 10:30.
std::vector<TExpectedCell> StatementCells()
{
    using K = TCellKind;
    auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); };
    return {
        {0, 0, K::Text, "Statement of account", 0, {}},
        {0, 1, K::Empty, "", 0, {}},
        {1, 0, K::Text, "Date", 0, {}},
        {1, 1, K::Text, "Description", 0, {}},
        {1, 2, K::Text, "Amount", 0, {}},
        {1, 3, K::Text, "Balance", 0, {}},
        {2, 0, K::DateTime, "2024-03-01", 45352, day(2024, 3, 1)},
        {2, 1, K::Text, "Opening, brought forward", 0, {}},
        {2, 2, K::Number, "1250.5", 1250.5, {}},
        {2, 3, K::Number, "1250.5", 1250.5, {}},
        {3, 0, K::DateTime, "2024-03-15", 45366, day(2024, 3, 15)},
        {3, 1, K::Text, "Rent, March", 0, {}},
        {3, 2, K::Number, "-99.99", -99.99, {}},
        {3, 3, K::Number, "1150.51", 1150.51, {}},
        {4, 0, K::Empty, "", 0, {}},
        {4, 1, K::Empty, "", 0, {}},
        {5, 0, K::DateTime, "2024-12-31", 45657, day(2024, 12, 31)},
        {5, 1, K::Text, "Card fee", 0, {}},
        {5, 2, K::Number, "-0.01", -0.01, {}},
        {5, 3, K::Number, "1150.5", 1150.5, {}},
        {6, 0, K::DateTime, "2024-02-29 10:30:00", 45351.4375, QDateTime(QDate(2024, 2, 29), QTime(10, 30))},
        {6, 1, K::Text, "Deposit", 0, {}},
        {6, 2, K::Number, "42", 42, {}},
        {6, 3, K::Number, "1192.5", 1192.5, {}},
        {7, 0, K::Empty, "", 0, {}},
        {-1, 0, K::Empty, "", 0, {}},
        {2, 4, K::Empty, "", 0, {}},
    };
}

// The one check shared by the formats. The label and the cell position go into the trace, since
// the same line can fail for any format and any cell.
void ExpectStatement(const TSpreadsheet &sheet, const char *label)
{
    SCOPED_TRACE(label);
    EXPECT_EQ(Str(sheet.SheetName()), Str(QStringLiteral("Statement")));
    // Both limits count from 0: seven rows and four columns. Formatted cells without a value, such
    // as the ones in H7 and A40 of the XLSX form, must not raise them.
    EXPECT_EQ(sheet.LastRow(), 6);
    EXPECT_EQ(sheet.LastColumn(), 3);
    for (const TExpectedCell &e : StatementCells()) {
        SCOPED_TRACE(QStringLiteral("row %1 col %2").arg(e.Row).arg(e.Col).toStdString());
        EXPECT_EQ(sheet.CellKind(e.Row, e.Col), e.Kind);
        EXPECT_EQ(Str(sheet.CellText(e.Row, e.Col)), Str(QString::fromUtf8(e.Text)));
        const auto number = sheet.CellNumber(e.Row, e.Col);
        const auto when = sheet.CellDateTime(e.Row, e.Col);
        if (e.Kind == TCellKind::Number || e.Kind == TCellKind::DateTime) {
            // ASSERT comes before the value is dereferenced. It leaves this helper but not the
            // calling test, which then goes on to the next format.
            ASSERT_TRUE(number.has_value());
            EXPECT_DOUBLE_EQ(*number, e.Number);
        } else {
            EXPECT_FALSE(number.has_value());
        }
        if (e.Kind == TCellKind::DateTime) {
            ASSERT_TRUE(when.has_value());
            EXPECT_EQ(Str(*when), Str(e.When));
        } else {
            EXPECT_FALSE(when.has_value());
        }
    }
}

TEST_F(SpreadsheetTest, SameStatementReadsAlikeFromXlsXlsxAndOds)
{
    const auto xls = TSpreadsheet::Open(tillora::test::TestDataPath(QStringLiteral("import/sheet.xls")));
    EXPECT_EQ(xls->Format(), TWorkbookFormat::Xls);
    ExpectStatement(*xls, "xls");

    const auto xlsx = TSpreadsheet::Open(Write(QStringLiteral("sheet.xlsx"), XlsxEntries(StatementXlsxParts())));
    EXPECT_EQ(xlsx->Format(), TWorkbookFormat::Xlsx);
    ExpectStatement(*xlsx, "xlsx");

    // The second table holds a 7 that must not show up in the first sheet's cells or in the cell
    // count checked below.
    const auto ods = TSpreadsheet::Open(
        Write(QStringLiteral("sheet.ods"),
              OdsEntries(OdsTable(QStringLiteral("Statement"), StatementOdsRows())
                         + OdsTable(QStringLiteral("Second"),
                                    QStringLiteral("<table:table-row><table:table-cell office:value-type=\"float\" "
                                                   "office:value=\"7\"/></table:table-row>")))));
    EXPECT_EQ(ods->Format(), TWorkbookFormat::Ods);
    ExpectStatement(*ods, "ods");
    // A million repeated empty rows after the data cost nothing: only filled cells are kept.
    EXPECT_EQ(ods->CellCount(), 21);
}

// The reader looks at the bytes to tell the formats apart. Each of the three carries the ending of
// another one here, as happens with statements that were renamed after download.
TEST_F(SpreadsheetTest, FormatIsTakenFromContentNotName)
{
    const QString xlsxAsOds = Write(QStringLiteral("really-xlsx.ods"), XlsxEntries(StatementXlsxParts()));
    EXPECT_EQ(TSpreadsheet::Open(xlsxAsOds)->Format(), TWorkbookFormat::Xlsx);
    const QString odsAsXls =
        Write(QStringLiteral("really-ods.xls"), OdsEntries(OdsTable(QStringLiteral("S"), StatementOdsRows())));
    EXPECT_EQ(TSpreadsheet::Open(odsAsXls)->Format(), TWorkbookFormat::Ods);
    QFile::copy(tillora::test::TestDataPath(QStringLiteral("import/sheet.xls")),
                Path(QStringLiteral("really-xls.xlsx")));
    EXPECT_EQ(TSpreadsheet::Open(Path(QStringLiteral("really-xls.xlsx")))->Format(), TWorkbookFormat::Xls);
}

// ------------------------------------------------ XLSX cell kinds and shown text

TEST_F(SpreadsheetTest, XlsxCellsShowThroughTheirNumberFormat)
{
    // The formats reach the cells in two steps: s picks a position in CellXfNumFmtIds, and the id
    // found there is either custom, from the list below, or one of the built-in ones.
    TXlsxParts p;
    p.NumFmts = QStringLiteral(
        "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;R&quot;\\ #,##0.00;[Red]\\-&quot;R&quot;\\ #,##0.00\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[$-409]d\\-mmm\\-yy;@\"/>");
    // Positions 1, 3 and 4 lead to the custom formats 164 to 166, while 4, 10 and 20 are built-in
    // ids that the file does not describe and the reader has to know by itself.
    p.CellXfNumFmtIds = {QStringLiteral("0"),   QStringLiteral("164"), QStringLiteral("4"), QStringLiteral("165"),
                         QStringLiteral("166"), QStringLiteral("10"),  QStringLiteral("20")};
    // Row 2 is missing, so the second row element must land at index 2 by its number. AB3 checks
    // the two-letter columns: 26 for the single letters plus 1 for B gives index 27. The cells of
    // type d store an ISO text and not a serial number.
    p.SheetData = QStringLiteral(
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45366</v></c><c r=\"B1\" s=\"2\"><v>-1234567.891</v></c>"
        "<c r=\"C1\" s=\"3\"><v>-1500</v></c><c r=\"D1\" s=\"4\"><v>45366.75</v></c><c r=\"E1\" "
        "s=\"5\"><v>0.256</v></c>"
        "<c r=\"F1\" s=\"6\"><v>0.75</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c><c r=\"C3\" "
        "t=\"e\"><v>#N/A</v></c>"
        "<c r=\"D3\" t=\"d\" s=\"1\"><v>2024-03-15T00:00:00</v></c><c r=\"E3\" t=\"d\"><v>2024-03-15T08:05:00</v></c>"
        "<c r=\"F3\" s=\"0\"><v>0.30000000000000004</v></c><c r=\"AB3\"><v>1E+3</v></c></row>");
    const auto sheet = TSpreadsheet::Open(Write(QStringLiteral("formats.xlsx"), XlsxEntries(p)));

    struct TRow {
        int Row, Col;
        TCellKind Kind;
        const char *Text;
    };
    // The kind follows the format: 0.75 under a time format is a date-time shown as 18:00, while
    // the same sort of number under another format stays a number. The negative 1500 uses the
    // second section, which writes its own minus sign, so the sign must not appear twice. Without
    // a date style, an ISO date is shown in full.
    const TRow rows[] = {
        {0, 0, TCellKind::DateTime, "15/03/2024"},
        {0, 1, TCellKind::Number, "-1,234,567.89"},
        {0, 2, TCellKind::Number, "-R 1,500.00"},
        {0, 3, TCellKind::DateTime, "15-Mar-24"},
        {0, 4, TCellKind::Number, "25.60%"},
        {0, 5, TCellKind::DateTime, "18:00"},
        {2, 0, TCellKind::Boolean, "TRUE"},
        {2, 1, TCellKind::Boolean, "FALSE"},
        {2, 2, TCellKind::Error, "#N/A"},
        {2, 3, TCellKind::DateTime, "15/03/2024"},
        {2, 4, TCellKind::DateTime, "2024-03-15 08:05:00"},
        {2, 5, TCellKind::Number, "0.3"},
        {2, 27, TCellKind::Number, "1000"},
    };
    for (const TRow &r : rows) {
        SCOPED_TRACE(QStringLiteral("row %1 col %2").arg(r.Row).arg(r.Col).toStdString());
        EXPECT_EQ(sheet->CellKind(r.Row, r.Col), r.Kind);
        EXPECT_EQ(Str(sheet->CellText(r.Row, r.Col)), Str(QString::fromUtf8(r.Text)));
    }
    // A boolean has a number, 1 for true, while an error cell has none, so a sum over cells cannot
    // pick up an error as zero.
    EXPECT_EQ(sheet->CellNumber(2, 0), 1.0);
    EXPECT_EQ(sheet->CellNumber(2, 2), std::nullopt);
    // The format of this cell shows the day alone, but the value keeps its time: 0.75 of a day is
    // 18:00. Rounding the text must not cut the date-time.
    EXPECT_EQ(Str(sheet->CellDateTime(0, 3)), Str(QDateTime(QDate(2024, 3, 15), QTime(18, 0))));
    EXPECT_EQ(Str(sheet->CellDateTime(0, 1)), Str(std::optional<QDateTime>())); // a bare number is no date
    EXPECT_EQ(sheet->LastRow(), 2);
    EXPECT_EQ(sheet->LastColumn(), 27);
}

TEST_F(SpreadsheetTest, XlsxDateSystems)
{
    struct TCase {
        const char *Name;
        bool Date1904;
        const char *Serial;
        QDateTime Expected;
    };
    // In the 1900 system serial 60 stands for 29 February 1900, a day that never was, so the cases
    // step from 59 to 61. From serial 61 on the count agrees with one from 30 December 1899;
    // before it the reader has to add a day. Serial 1 therefore comes back as number 2, and 59 as
    // 60. The 1904 system starts 1462 days later: 43904.25 + 1462 = 45366.25, which is 15 March
    // 2024 at 6:00.
    const TCase cases[] = {
        {"first day of 1900", false, "1", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {"day before the phantom leap day", false, "59", QDateTime(QDate(1900, 2, 28), QTime(0, 0))},
        {"day after the phantom leap day", false, "61", QDateTime(QDate(1900, 3, 1), QTime(0, 0))},
        {"recent date", false, "45366.5", QDateTime(QDate(2024, 3, 15), QTime(12, 0))},
        {"1904 origin", true, "0", QDateTime(QDate(1904, 1, 1), QTime(0, 0))},
        {"1904 recent date", true, "43904.25", QDateTime(QDate(2024, 3, 15), QTime(6, 0))},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TXlsxParts p;
        p.Date1904 = c.Date1904;
        // Format 22 is a built-in date with time. Its position in the list is 1, which is the s
        // the cell below uses.
        p.CellXfNumFmtIds = {QStringLiteral("0"), QStringLiteral("22")};
        p.SheetData =
            QStringLiteral("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>%1</v></c></row>").arg(QLatin1String(c.Serial));
        const auto sheet = TSpreadsheet::Open(Write(QStringLiteral("dates.xlsx"), XlsxEntries(p)));
        EXPECT_EQ(Str(sheet->CellDateTime(0, 0)), Str(c.Expected));
        // Built-in format 22 has no fixed look in the file. The reader is expected to show it year
        // first, with an hour that has no leading zero.
        EXPECT_EQ(Str(sheet->CellText(0, 0)), Str(c.Expected.toString(QStringLiteral("yyyy-MM-dd H:mm"))));
        // Whatever the workbook's system, the number of a date counts from 30 December 1899.
        EXPECT_DOUBLE_EQ(*sheet->CellNumber(0, 0),
                         Epoch.daysTo(c.Expected.date()) + c.Expected.time().msecsSinceStartOfDay() / 86400000.0);
    }
}

// ------------------------------------------------ ODS value types and repeats

TEST_F(SpreadsheetTest, OdsValueTypesRepeatsAndShownText)
{
    // The first row has a cell for each value type. The second element stands for two equal rows
    // and mixes a spanned cell, the cell it covers, a repeated number, a text kept in an attribute
    // and an error. A long run of empty rows follows, and then one filled cell that shows whether
    // the rows were counted through it.
    const QString rows = QStringLiteral(
        "<table:table-row>"
        "<table:table-cell office:value-type=\"currency\" office:currency=\"ZAR\" office:value=\"1234.5\"><text:p>R "
        "1,234.50</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" "
        "office:value=\"0.125\"><text:p>12.50%</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" "
        "office:time-value=\"PT18H30M00S\"><text:p>18:30</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\"/>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\"><text:p>two<text:s "
        "text:c=\"3\"/>words</text:p><text:p>second line</text:p>"
        "<office:annotation><text:p>a note nobody should read</text:p></office:annotation></table:table-cell>"
        "<table:covered-table-cell/>"
        "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" "
        "office:value=\"-5\"><text:p>(5.00)</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"from attribute\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "</table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"9\"/><table:table-cell><text:p>far "
        "away</text:p></table:table-cell></table:table-row>");
    const auto sheet =
        TSpreadsheet::Open(Write(QStringLiteral("kinds.ods"), OdsEntries(OdsTable(QStringLiteral("Kinds"), rows))));

    EXPECT_EQ(Str(sheet->SheetName()), Str(QStringLiteral("Kinds")));
    // Row 0, then two repeated rows, then 1048000 empty ones put the last element at index 1 + 2 +
    // 1048000 = 1048003. Skipping the empty rows without counting them would place it at 3.
    EXPECT_EQ(sheet->LastRow(), 1048003);
    EXPECT_EQ(sheet->LastColumn(), 9);
    // Five cells in the first row, six in each of the two repeated rows and one at the end. The
    // covered cell and the empty repeats are not kept.
    EXPECT_EQ(sheet->CellCount(), 5 + 2 * 6 + 1);

    struct TRow {
        int Row, Col;
        TCellKind Kind;
        const char *Text;
        std::optional<double> Number;
    };
    // The text comes from what the cell shows and the number from its value attribute, so "(5.00)"
    // goes with -5. A text:s element with a count of 3 gives three blanks, a second paragraph
    // starts a new line, and the note attached to the cell is left out. The error cell has a value
    // attribute of 1, but its number must be absent.
    const TRow cells[] = {
        {0, 0, TCellKind::Number, "R 1,234.50", 1234.5},
        {0, 1, TCellKind::Number, "12.50%", 0.125},
        {0, 2, TCellKind::Boolean, "TRUE", 1},
        {0, 3, TCellKind::DateTime, "18:30", 18.5 / 24},
        {0, 4, TCellKind::Number, "7", 7}, // no shown text stored: shown in general form
        {1, 0, TCellKind::Text, "two   words\nsecond line", std::nullopt},
        {1, 1, TCellKind::Empty, "", std::nullopt},
        {2, 2, TCellKind::Number, "(5.00)", -5},
        {2, 4, TCellKind::Number, "(5.00)", -5},
        {2, 5, TCellKind::Text, "from attribute", std::nullopt},
        {2, 6, TCellKind::Error, "#DIV/0!", std::nullopt},
        {3, 0, TCellKind::Empty, "", std::nullopt},
        {1048003, 9, TCellKind::Text, "far away", std::nullopt},
    };
    for (const TRow &c : cells) {
        SCOPED_TRACE(QStringLiteral("row %1 col %2").arg(c.Row).arg(c.Col).toStdString());
        EXPECT_EQ(sheet->CellKind(c.Row, c.Col), c.Kind);
        EXPECT_EQ(Str(sheet->CellText(c.Row, c.Col)), Str(QString::fromUtf8(c.Text)));
        EXPECT_EQ(sheet->CellNumber(c.Row, c.Col), c.Number);
    }
    // A time without a date is placed on the day the numbers count from, so its number is the
    // fraction of a day alone: 18.5 / 24.
    EXPECT_EQ(Str(sheet->CellDateTime(0, 3)), Str(QDateTime(Epoch, QTime(18, 30))));
}

// ------------------------------------------------ number formats

struct TFormatRow {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters and digits.
    const char *Name;
    // The number format code as a workbook stores it: up to four sections separated by semicolons,
    // for positive, negative, zero and text.
    const char *Code;
    double Value;
    const char *Expected;
};
// googletest finds this function by the type of its argument and uses it to print a parameter.
// Without it a failing case would be listed as raw bytes.
void PrintTo(const TFormatRow &row, std::ostream *os) { *os << row.Name; }

class SpreadsheetFormatTest : public ::testing::TestWithParam<TFormatRow> {};

// Calls the formatter directly, without a workbook, so a failure here points at the format code
// handling and not at the reading of a file.
TEST_P(SpreadsheetFormatTest, ShowsNumber)
{
    const TFormatRow &r = GetParam();
    EXPECT_EQ(Str(FormatSpreadsheetNumber(r.Value, QString::fromUtf8(r.Code))), Str(QString::fromUtf8(r.Expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SpreadsheetFormatTest,
    ::testing::Values(
        TFormatRow{"TwoDecimalsPad", "0.00", 1234.5, "1234.50"}, TFormatRow{"RoundsHalfUp", "0.00", 2.675001, "2.68"},
        TFormatRow{"TinyNegativeShowsNoSign", "0.00", -0.001, "0.00"},
        TFormatRow{"Grouping", "#,##0.00", -1234567.891, "-1,234,567.89"},
        TFormatRow{"NegativeSection", "#,##0.00;(#,##0.00)", -5, "(5.00)"},
        TFormatRow{"ZeroSection", "0.00;-0.00;\"nil\"", 0, "nil"}, TFormatRow{"Percent", "0%", 0.256, "26%"},
        TFormatRow{"ThousandsScaling", "#,##0,", 1234567, "1,235"}, TFormatRow{"OptionalDigits", "#.##", 0.5, ".5"},
        TFormatRow{"Scientific", "0.00E+00", 12345, "1.23E+04"},
        TFormatRow{"TextFormatShowsNumberPlainly", "@", 1234.5, "1234.5"},
        TFormatRow{"GeneralHidesBinaryNoise", "General", 0.1 + 0.2, "0.3"},
        TFormatRow{"GeneralKeepsLongAccountNumbers", "General", 62012345678.0, "62012345678"},
        TFormatRow{"AccountingFill", "_-* #,##0.00_-;\\-* #,##0.00_-", -12.5, "-12.50 "},
        TFormatRow{"DayFirstDate", "dd/mm/yyyy", 45366, "15/03/2024"},
        TFormatRow{"MonthNames", "dddd, mmmm d, yyyy", 45366, "Friday, March 15, 2024"},
        TFormatRow{"MinuteAfterHour", "yyyy-mm-dd hh:mm", 45351.4375, "2024-02-29 10:30"},
        TFormatRow{"MinuteBeforeSecond", "mm:ss", 0.5 / 24 + 5.0 / 86400, "30:05"},
        TFormatRow{"TwelveHour", "h:mm AM/PM", 0.75, "6:00 PM"}, TFormatRow{"ElapsedHours", "[h]:mm", 1.5, "36:00"},
        TFormatRow{"SecondsRoundUp", "hh:mm:ss", 45366 + 86399.6 / 86400, "00:00:00"},
        TFormatRow{"LocaleTagIgnored", "[$-409]d-mmm-yy;@", 45366, "15-Mar-24"}),
    [](const ::testing::TestParamInfo<TFormatRow> &info) { return std::string(info.param.Name); });

// ------------------------------------------------ caps and bad files

TEST_F(SpreadsheetTest, EntryPastTheSizeCapIsRefused)
{
    // 100 MiB of zeros deflates to about 100 KiB: the declared size gives it away.
    TXlsxParts p;
    // Starts from the parts of an otherwise complete workbook, so that nothing but the size of the
    // added sheet gives a reason to refuse it.
    std::vector<TEntry> entries = XlsxEntries(p);
    entries.push_back({QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(100 * 1024 * 1024, '\0')});
    const QString bomb = Write(QStringLiteral("bomb.xlsx"), entries);
    // The file itself is small, so the refusal has to come from the inflated size and not from the
    // length on disk.
    EXPECT_LT(QFileInfo(bomb).size(), 2 * 1024 * 1024);
    const QString message = OpenError(bomb);
    EXPECT_TRUE(message.contains(QStringLiteral("too large"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("bomb.xlsx"))) << message.toStdString();
    // The message states the default cap for one entry, which the 100 MiB sheet exceeds. Changing
    // that default means changing this text as well.
    EXPECT_TRUE(message.contains(QStringLiteral("64 MiB"))) << message.toStdString();
}

// Rewrites the uncompressed size of every entry in the local and central headers.
QByteArray LieAboutSizes(QByteArray zip, quint32 size)
{
    // Writes the size as four bytes, lowest first, as zip headers hold their numbers. A size of
    // 100 becomes 64 00 00 00 in hexadecimal.
    auto put = [&](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    // In a local header the uncompressed size stands 22 bytes after the start of the signature.
    // The compressed size before it is left as it is, so the data can still be found and inflated.
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22);
    // The central directory repeats the size, there at offset 24. Both copies have to agree, or a
    // reader could refuse the file for the mismatch and the test would no longer reach the
    // counting.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24);
    return zip;
}

TEST_F(SpreadsheetTest, InflatedBytesAreCountedWhateverTheHeaderClaims)
{
    TXlsxParts p;
    // The two million blanks follow a complete row, so they add to the size of the sheet but not
    // to its cells, and the honest copy still reads as a single 1.
    p.SheetData = QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") + QString(2 * 1024 * 1024, u' ');
    const QString honest = Write(QStringLiteral("honest.xlsx"), XlsxEntries(p));
    QFile f(honest);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString liar = WriteBytes(QStringLiteral("liar.xlsx"), LieAboutSizes(f.readAll(), 100));

    TSpreadsheetLimits limits;
    // The cap lies between the two sizes: the header's 100 bytes are below 1 MiB, the real 2 MiB
    // above it. A reader that believed the header would let the sheet pass.
    limits.MaxEntryBytes = 1024 * 1024;
    const QString message = OpenError(liar, limits);
    EXPECT_TRUE(message.contains(QStringLiteral("too large"))) << message.toStdString();
    // Under the default cap the honest file reads.
    EXPECT_EQ(TSpreadsheet::Open(honest)->CellNumber(0, 0), 1.0);
}

TEST_F(SpreadsheetTest, CellCountCapIsEnforcedBeforeRepeatsAreCopied)
{
    TSpreadsheetLimits limits;
    limits.MaxCells = 10;
    TXlsxParts p;
    // Eleven rows with one cell each, which is one more than the cap allows.
    for (int r = 1; r <= 11; ++r)
        p.SheetData += QStringLiteral("<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c></row>").arg(r);
    const QString xlsx = Write(QStringLiteral("cells.xlsx"), XlsxEntries(p));
    EXPECT_TRUE(OpenError(xlsx, limits).contains(QStringLiteral("more than 10 cells")));
    // The cap is the highest number allowed: eleven cells pass with a limit of 11, and the empty
    // message means that the workbook opened, from the file and from memory.
    limits.MaxCells = 11;
    EXPECT_EQ(Str(OpenError(xlsx, limits)), Str(QString()));

    // One filled cell repeated over every column of a million rows: refused at the default
    // cap without building two thousand million cells first.
    const QString ods =
        Write(QStringLiteral("cells.ods"),
              OdsEntries(OdsTable(QStringLiteral("S"),
                                  QStringLiteral("<table:table-row table:number-rows-repeated=\"1048576\">"
                                                 "<table:table-cell table:number-columns-repeated=\"16384\" "
                                                 "office:value-type=\"float\" office:value=\"1\"/>"
                                                 "</table:table-row>"))));
    // The single cell element stands for 1048576 * 16384 = 17179869184 cells. The limit therefore
    // has to be compared with the product of the repeats before anything is stored, or memory
    // would run out before the refusal.
    EXPECT_TRUE(OpenError(ods).contains(QStringLiteral("more than 2000000 cells"))) << OpenError(ods).toStdString();
}

TEST_F(SpreadsheetTest, BadFilesGiveAClearError)
{
    QByteArray random(4096, '\0');
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator gen(42);
    for (char &c : random)
        c = char(gen.bounded(256));
    QFile xlsSource(tillora::test::TestDataPath(QStringLiteral("import/sheet.xls")));
    ASSERT_TRUE(xlsSource.open(QIODevice::ReadOnly));
    const QByteArray xls = xlsSource.readAll();
    WriteZip(Path(QStringLiteral("whole.xlsx")), XlsxEntries(StatementXlsxParts()));
    QFile whole(Path(QStringLiteral("whole.xlsx")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray xlsx = whole.readAll();
    TXlsxParts broken = StatementXlsxParts();
    // The v element is closed by the wrong tag, so the archive is intact and the XML inside it is
    // not. This reaches the damaged-sheet message and not the one for something that is no
    // workbook.
    broken.SheetData += QStringLiteral("<row><c><v>1</c></row>");
    // The first directory entry claims a name far longer than its 64-byte field: the XLS
    // library would copy that much from its own buffer.
    QByteArray longName = xls;
    {
        // Reads a 16-bit number with the low byte first, the byte order of the compound file that
        // holds an XLS workbook.
        auto word = [&](qsizetype at) { return quint32(uchar(longName[at])) | quint32(uchar(longName[at + 1])) << 8; };
        // The header gives the sector size as a power of two at offset 30: a stored 9 means 512
        // bytes.
        const quint32 sectorSize = quint32(1) << word(30);
        // Offset 48 holds the number of the first directory sector, put together from two 16-bit
        // halves. The header fills the place of one sector, hence the + 1: with sectors of 512
        // bytes, sector 0 starts at byte 512.
        const qsizetype directory = qsizetype((word(48) | word(50) << 16) + 1) * qsizetype(sectorSize);
        // Checks that the two bytes to be changed lie inside the file, so that a different
        // sheet.xls stops the test here and not in an index out of range.
        ASSERT_LT(directory + 66, longName.size());
        // The length of an entry's name stands 64 bytes into the entry, right after the name field
        // itself. Two bytes of 0xFF claim a name of 65535 bytes.
        longName[directory + 64] = char(0xFF);
        longName[directory + 65] = char(0xFF);
    }

    struct TCase {
        const char *Name;
        QString File;
        const char *Expect;
    };
    // The files are written while this array is being filled, so all of them exist before the
    // first is opened. The missing one is a mere path. Where damage can surface at different
    // points, as in the cut files, the expected text is just "workbook", so the exact message is
    // not pinned there.
    const TCase cases[] = {
        {"pdf renamed", WriteBytes(QStringLiteral("statement.xlsx"), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"),
         "not a workbook"},
        {"random bytes", WriteBytes(QStringLiteral("noise.xls"), random), "not a workbook"},
        {"empty", WriteBytes(QStringLiteral("empty.ods"), {}), "is empty"},
        {"missing", Path(QStringLiteral("missing.xlsx")), "cannot be opened"},
        {"zip of something else", Write(QStringLiteral("other.xlsx"), {{QStringLiteral("readme.txt"), "hello"}}),
         "not a workbook"},
        {"text document",
         Write(QStringLiteral("letter.ods"),
               {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.text"},
                {QStringLiteral("content.xml"), "<x/>"}}),
         "not a workbook"},
        {"truncated xlsx", WriteBytes(QStringLiteral("cut.xlsx"), xlsx.left(xlsx.size() / 2)), "workbook"},
        {"ole2 header then noise", WriteBytes(QStringLiteral("ole.xls"), xls.left(512) + random), "workbook"},
        {"truncated xls", WriteBytes(QStringLiteral("cut.xls"), xls.left(xls.size() / 2)), "workbook"},
        {"directory name past its field", WriteBytes(QStringLiteral("longname.xls"), longName),
         "a name in its directory"},
        {"malformed sheet xml", Write(QStringLiteral("broken.xlsx"), XlsxEntries(broken)), "damaged"},
        {"no worksheet", Write(QStringLiteral("nosheet.ods"), OdsEntries(QString())), "no worksheet"},
        {"zip passwords",
         [&] {
             TXlsxParts p = StatementXlsxParts();
             p.Encrypt = true;
             return Write(QStringLiteral("locked.xlsx"), XlsxEntries(p));
         }(),
         "password"},
        {"encrypted ods",
         Write(QStringLiteral("locked.ods"),
               OdsEntries(OdsTable(QStringLiteral("S"), QString()), "<manifest:encryption-data/>")),
         "password"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString message = OpenError(c.File);
        EXPECT_TRUE(message.contains(QLatin1String(c.Expect))) << message.toStdString();
        // The user may import several files at once, so each refusal has to name the file it is
        // about, whatever the reason given.
        EXPECT_TRUE(message.contains(QFileInfo(c.File).fileName())) << message.toStdString();
    }
}

TEST_F(SpreadsheetTest, DamagedWorkbooksNeverCrash)
{
    // Starts from workbooks that read correctly, so that a few changed bytes leave most of the
    // structure in place and the reader gets past its first checks.
    std::vector<TEntry> xlsxEntries = XlsxEntries(StatementXlsxParts());
    std::vector<TEntry> odsEntries = OdsEntries(OdsTable(QStringLiteral("Statement"), StatementOdsRows()));
    for (TEntry &e : xlsxEntries)
        e.Store = true;
    for (TEntry &e : odsEntries)
        e.Store = true;
    QFile xls(tillora::test::TestDataPath(QStringLiteral("import/sheet.xls")));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    QFile xlsx(Write(QStringLiteral("stored.xlsx"), xlsxEntries));
    QFile ods(Write(QStringLiteral("stored.ods"), odsEntries));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ods.open(QIODevice::ReadOnly));
    // The contents are kept in memory and each round damages a fresh copy, so changes do not pile
    // up from one round to the next.
    const QByteArray originals[] = {xls.readAll(), xlsx.readAll(), ods.readAll()};

    // Every damaged copy either opens or raises TImportError; anything else fails the test.
    QRandomGenerator gen(20241214);
    int opened = 0;
    int refused = 0;
    for (const QByteArray &original : originals) {
        // 150 rounds for each of the three formats make 450 damaged copies, each opened twice.
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes = original;
            // bounded(8) gives 0 to 7, so one to eight bytes are replaced. A replacement may equal
            // the old byte, in which case that position stays as it was.
            const int flips = 1 + int(gen.bounded(8));
            for (int i = 0; i < flips; ++i)
                bytes[gen.bounded(int(bytes.size()))] = char(gen.bounded(256));
            // The name has no workbook ending and is used again in each round, so the format has
            // to be found from the damaged bytes.
            const QString file = WriteBytes(QStringLiteral("damaged.bin"), bytes);
            // The file, and the same bytes in memory: the same outcome, cell for cell.
            std::optional<QStringList> fromFile;
            // No value means that the workbook was refused, while an empty list means that it
            // opened and had no cells to read. The comparison below keeps the two apart.
            std::optional<QStringList> fromMemory;
            for (const bool inMemory : {false, true}) {
                std::optional<QStringList> &cells = inMemory ? fromMemory : fromFile;
                try {
                    const auto sheet = inMemory ? TSpreadsheet::OpenData(file, bytes) : TSpreadsheet::Open(file);
                    // Set before the first cell is read, so that an opened sheet without rows
                    // still counts as opened.
                    cells.emplace();
                    // The sheet is walked up to row 50 and column 10 at most, because a damaged
                    // size could otherwise make the loop run over a huge empty area.
                    for (int r = 0; r <= std::min(sheet->LastRow(), 50); ++r)
                        for (int c = 0; c <= std::min(sheet->LastColumn(), 10); ++c)
                            cells->append(sheet->CellText(r, c));
                } catch (const TImportError &) {
                }
            }
            // Equal when both ways refused the bytes, or when both opened them and show the same
            // texts in the same order.
            EXPECT_EQ(fromFile, fromMemory) << "round " << round;
            ++(fromFile ? opened : refused);
        }
    }
    // The damage reached both outcomes, so the reading paths behind a successful open ran too.
    EXPECT_GT(opened, 0);
    // Together with the check before it, this guards against a seed or a fixture with which all
    // copies end the same way, which would leave half of the behaviour untested.
    EXPECT_GT(refused, 0);
}

// ------------------------------------------------ the XLS reader's child process

namespace {

// Stands a script in for the XLS reader for the life of the object.
class TFakeXlsReader {
public:
    // The old value of the variable is saved before the body sets the new one. From then on the
    // workbooks opened in this process run the script, until the object is destroyed.
    explicit TFakeXlsReader(const QString &script) : FOld(qgetenv("TILLORA_XLS_READER"))
    {
        const QString path = FDir.filePath(QStringLiteral("fake-xlsread"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
        // The script has to be closed before it is run: Linux does not execute a file that is
        // still open for writing.
        f.close();
        // The owner needs the right to read as well as to execute, since it is the shell that
        // opens and reads the script.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("TILLORA_XLS_READER", QFile::encodeName(path));
    }
    ~TFakeXlsReader()
    {
        // qgetenv gives an empty value for a variable that is not set, so an empty one is removed
        // and not set to an empty text.
        if (FOld.isEmpty())
            qunsetenv("TILLORA_XLS_READER");
        else
            qputenv("TILLORA_XLS_READER", FOld);
    }
    QString Folder() const { return FDir.path(); }

private:
    // Holds the script, so it has to live as long as the variable points there: the object must
    // stay in scope while a workbook is opened.
    QTemporaryDir FDir;
    QByteArray FOld;
};

// The reader's own answer for a workbook, as the real reader writes it.
QByteArray RealXlsAnswer(const QString &workbook)
{
    // The child gets this descriptor as number 3, which is why the path in its arguments is
    // /proc/self/fd/3 and not the name of the workbook.
    const int fd = ::open(QFile::encodeName(workbook).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const TReaderRun run = RunReaderProcess(QStringLiteral(TILLORA_TEST_XLS_READER),
                                            {QStringLiteral("/proc/self/fd/3"), QStringLiteral("100")}, fd, {});
    ::close(fd);
    // Just the way of ending is checked here; the caller checks that the output is long enough to
    // be an answer.
    EXPECT_EQ(run.End, TReaderRun::Exited);
    return run.Output;
}

// A little-endian answer record by record.
struct TAnswer {
    // Every answer begins with these four bytes. Building on them lets a case get past the first
    // check and fail at the point it is meant for.
    QByteArray Bytes{"TXL1"};
    // Each step returns the object itself, so an answer is written as one chain in the order of
    // its bytes. The comma runs the append first and then gives *this as the result.
    TAnswer &Tag(char t) { return Bytes.append(t), *this; }
    // Low byte first, whatever the machine's own order: 258 is written as the bytes 2 and 1.
    TAnswer &U16(quint16 v) { return Bytes.append(char(v)).append(char(v >> 8)), *this; }
    // The low half goes first, which together with U16 gives four bytes from lowest to highest.
    TAnswer &U32(quint32 v) { return U16(quint16(v)).U16(quint16(v >> 16)); }
    // A text is its length in bytes followed by the bytes, without an end mark, so a reader has to
    // check the length against what is left of the answer.
    TAnswer &Text(const QByteArray &t) { return U32(quint32(t.size())), Bytes.append(t), *this; }
    // An answer of one worksheet of the given dimensions, up to its cells.
    static TAnswer Sheet(quint32 rows, quint16 cols)
    {
        TAnswer a;
        // The order of these steps is part of the format: an answer that starts with P, without
        // the O before it, is refused as out of order. The closing E is left to the caller, so
        // that a case can add cells first or leave the end out.
        a.Tag('O').U32(0).Tag('P').U32(0).U32(0).Tag('S').U32(0).U32(1).Tag('N').U32(0).Text("S");
        a.Tag('A').U32(0).Tag('D').U32(0).U32(rows).U16(cols);
        return a;
    }
};

} // namespace

// Damaged workbooks that bring the XLS library down (a worksheet record turned into a second
// DIMENSIONS record makes it read outside its buffers): the child ends, the workbook is
// refused as damaged, and the program reads on.
TEST_F(SpreadsheetTest, AnXlsWorkbookThatBringsTheReaderDownIsRefusedAsDamaged)
{
    const QDir damaged(tillora::test::TestDataPath(QStringLiteral("import/damaged")));
    const QStringList files = damaged.entryList({QStringLiteral("*.xls")}, QDir::Files);
    // The count is fixed so that a missing or renamed fixture fails the test and does not just
    // shorten the loop. A new damaged file needs a new number here.
    ASSERT_EQ(files.size(), 3);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        // OpenError opens each workbook from the file and from memory, so the child is brought
        // down both ways and both have to give the same message.
        const QString message = OpenError(damaged.filePath(name));
        EXPECT_TRUE(message.startsWith(QStringLiteral("The workbook %1 is damaged").arg(name)))
            << message.toStdString();
    }
    // The same reader goes on reading sound workbooks.
    ExpectStatement(*TSpreadsheet::Open(tillora::test::TestDataPath(QStringLiteral("import/sheet.xls"))), "xls");
}

TEST_F(SpreadsheetTest, AnXlsReaderThatFailsOrAnswersWronglyIsRefused)
{
    const QString xls = tillora::test::TestDataPath(QStringLiteral("import/sheet.xls"));
    struct TCase {
        const char *Name;
        QString Script;
        QByteArray Answer; // what `cat` hands back, when the script is empty
        const char *Expect;
    };
    // The script cases end the child in different ways, the others hand back a prepared answer. A
    // cell is a C, its row, its column, a kind and a value. Rows count from 0, so row 2 lies
    // outside a sheet of two rows. The text case names text 0 though no T record came before it,
    // and the length case claims 1073741824 bytes that do not follow. An XLS sheet has at most
    // 65536 rows, so 65537 is refused before any cell is looked at.
    const TCase cases[] = {
        {"crash", QStringLiteral("kill -SEGV $$"), {}, "is damaged: the XLS reader broke down on it (signal 11)"},
        {"hang", QStringLiteral("exec sleep 30"), {}, "is damaged: the XLS reader took more than 1 seconds"},
        {"exit status", QStringLiteral("exit 3"), {}, "is damaged: the XLS reader stopped on it (status 3)"},
        {"not an answer", {}, "PK\x03\x04", "is damaged: the XLS reader's answer is not one"},
        {"no end", {}, TAnswer::Sheet(1, 1).Bytes, "is damaged: the XLS reader's answer is cut short"},
        {"steps out of order",
         {},
         TAnswer().Tag('P').U32(0).U32(0).Bytes,
         "is damaged: the XLS reader's answer is out of order"},
        {"cell past the dimensions",
         {},
         TAnswer::Sheet(2, 2).Tag('C').U32(2).U16(0).Tag(char(102)).U32(1).Tag('E').Bytes,
         "is damaged: a cell lies outside its worksheet's dimensions"},
        {"text never given",
         {},
         TAnswer::Sheet(2, 2).Tag('C').U32(0).U16(0).Tag(char(105)).U32(0).Tag('E').Bytes,
         "is damaged: the XLS reader's answer names a text it never gave"},
        {"text longer than the answer",
         {},
         TAnswer::Sheet(2, 2).Tag('T').U32(1u << 30).Bytes,
         "is damaged: the XLS reader's answer is cut short"},
        {"unknown cell kind",
         {},
         TAnswer::Sheet(2, 2).Tag('C').U32(0).U16(0).Tag(char(7)).Tag('E').Bytes,
         "is damaged: the XLS reader's answer holds a cell of an unknown kind"},
        {"sheet past any XLS sheet",
         {},
         TAnswer::Sheet(65537, 256).Tag('E').Bytes,
         "is damaged: the first worksheet claims 65537 rows of 256 columns"},
        {"cell cap",
         {},
         TAnswer::Sheet(2, 2).Tag('X').Tag('E').Bytes,
         "is too large to import (more than 2000000 cells)"},
    };
    TSpreadsheetLimits limits;
    // The hang has to be cut off after one second, a limit the other cases stay well within. The
    // number appears in the expected message.
    limits.ReaderSeconds = 1;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QString script = c.Script;
        // Declared outside the if block because cat reads the answer only when the workbook is
        // opened, further down.
        QTemporaryDir answers;
        // An empty script marks a case with a prepared answer. f closes at the end of this block,
        // so the whole answer is on disk before the reader can run.
        if (script.isEmpty()) {
            const QString answer = answers.filePath(QStringLiteral("answer"));
            QFile f(answer);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Answer);
            script = QStringLiteral("exec cat '%1'").arg(answer);
        }
        // Made anew for each case: its destructor puts the variable back at the end of the round,
        // before the next script is set.
        TFakeXlsReader reader(script);
        const QString message = OpenError(xls, limits);
        EXPECT_TRUE(message.startsWith(QStringLiteral("The workbook sheet.xls "))
                    && message.contains(QLatin1String(c.Expect)))
            << message.toStdString();
    }
    // This script is not meant to run. The object is here for its destructor, which restores the
    // variable after the next line has set it by hand.
    TFakeXlsReader none(QStringLiteral("exit 0"));
    qputenv("TILLORA_XLS_READER", "/nonexistent/tillora-xlsread");
    // A reader that is not installed is the program's trouble and not the file's, so the message
    // says that the workbook cannot be read and names the missing program, without calling the
    // workbook damaged.
    const QString missing = OpenError(xls);
    EXPECT_TRUE(missing.contains(QStringLiteral("sheet.xls cannot be read: the XLS reader "
                                                "/nonexistent/tillora-xlsread is missing")))
        << missing.toStdString();
}

// Every cut of a real answer is refused, whatever byte it stops at; the whole answer reads as
// the workbook does.
TEST_F(SpreadsheetTest, EveryCutOfTheXlsReadersAnswerIsRefused)
{
    const QString xls = tillora::test::TestDataPath(QStringLiteral("import/sheet.xls"));
    const QByteArray answer = RealXlsAnswer(xls);
    // Makes sure that the answer is long enough for the loop to reach its second step size, which
    // begins at 64 bytes.
    ASSERT_GT(answer.size(), 100);
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut"));
    // The script names a file and not its content, so one reader serves all lengths: each open
    // runs cat again on whatever the file holds then.
    TFakeXlsReader reader(QStringLiteral("exec cat '%1'").arg(cut));
    // Opening for writing empties the file first, and leaving the function closes it, so the next
    // open sees exactly these bytes.
    auto answerWith = [&](const QByteArray &bytes) {
        QFile f(cut);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The first 64 lengths, from 0 to 63, are tried one by one, then each seventh. As 7 shares no
    // factor with the 2 and 4 byte fields, the later cuts also fall inside fields and not just
    // between them. Each round starts a child process per open.
    for (qsizetype length = 0; length < answer.size(); length += length < 64 ? 1 : 7) {
        SCOPED_TRACE(length);
        answerWith(answer.left(length));
        try {
            TSpreadsheet::Open(xls);
            // Records the failure without leaving the loop, so the trace lists all lengths at
            // which a cut answer was taken for a whole one.
            ADD_FAILURE() << "a cut answer was read";
        } catch (const TImportError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The workbook sheet.xls is damaged")))
                << e.Message().toStdString();
        }
    }
    // The counterpart to the cuts: the full answer passes through the same script and reads as the
    // statement, so the refusals above are due to the missing bytes alone.
    answerWith(answer);
    ExpectStatement(*TSpreadsheet::Open(xls), "xls");
}

TEST_F(SpreadsheetTest, CsvReadsAsOneSheet)
{
    // The mark at the start must not end up in the first caption. The literals are split after it
    // because a hexadecimal escape would otherwise run on into the letters that follow.
    const QString file = WriteBytes(QStringLiteral("statement.csv"),
                                    "\xEF\xBB\xBF"
                                    "Date,Description,Amount\r\n"
                                    "15/03/2024,\"Rent, March\",-99.99\r\n"
                                    "\r\n"
                                    "16/03/2024,\"He said \"\"hi\"\"\nover two lines\", 1250.50 \r\n"
                                    "17/03/2024,\"1,250.50\",\"0012\",\r\n"
                                    ",,,last");
    const auto sheet = TSpreadsheet::OpenCsv(file);
    EXPECT_EQ(sheet->Format(), TWorkbookFormat::Csv);
    EXPECT_EQ(Str(sheet->SheetName()), "statement");
    // The blank line keeps its place as row 2, and the line break inside quotes does not start a
    // new row. The six rows are therefore numbered 0 to 5, although the text has seven lines.
    EXPECT_EQ(sheet->LastRow(), 5);
    // The last row has three separators before its text, which puts it in column 3.
    EXPECT_EQ(sheet->LastColumn(), 3);

    struct TRow {
        int Row, Col;
        TCellKind Kind;
        const char *Text;
        std::optional<double> Number;
    };
    // A field becomes a number when its text is a plain one, even in quotes, and the text stays as
    // written: 0012 keeps its zeros and has the number 12. With a thousands comma it stays text.
    // Blanks around an unquoted number are dropped.
    const TRow cells[] = {
        {0, 0, TCellKind::Text, "Date", std::nullopt},
        {1, 0, TCellKind::Text, "15/03/2024", std::nullopt}, // dates are left to the reader
        {1, 1, TCellKind::Text, "Rent, March", std::nullopt},
        {1, 2, TCellKind::Number, "-99.99", -99.99},
        {2, 0, TCellKind::Empty, "", std::nullopt},
        {3, 1, TCellKind::Text, "He said \"hi\"\nover two lines", std::nullopt},
        {3, 2, TCellKind::Number, "1250.50", 1250.5},
        {4, 1, TCellKind::Text, "1,250.50", std::nullopt},
        {4, 2, TCellKind::Number, "0012", 12},
        {4, 3, TCellKind::Empty, "", std::nullopt},
        {5, 3, TCellKind::Text, "last", std::nullopt},
    };
    for (const TRow &c : cells) {
        SCOPED_TRACE(QStringLiteral("row %1 col %2").arg(c.Row).arg(c.Col).toStdString());
        EXPECT_EQ(sheet->CellKind(c.Row, c.Col), c.Kind);
        EXPECT_EQ(Str(sheet->CellText(c.Row, c.Col)), c.Text);
        EXPECT_EQ(sheet->CellNumber(c.Row, c.Col), c.Number);
        EXPECT_EQ(Str(sheet->CellDateTime(c.Row, c.Col)), "(none)");
    }

    // With a semicolon as separator the comma is an ordinary character, so 1,5 is one field and
    // the 2 after it is in column 2. The line end after the single row adds no second one.
    const auto semicolons = TSpreadsheet::OpenCsv(WriteBytes(QStringLiteral("semi.csv"), "a;1,5;2\n"), u';');
    EXPECT_EQ(Str(semicolons->CellText(0, 1)), "1,5");
    EXPECT_EQ(semicolons->CellNumber(0, 2), 2.0);
    EXPECT_EQ(semicolons->LastRow(), 0);
}

} // namespace
