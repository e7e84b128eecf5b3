// The cell-addressed readers: the CSV helper, Investec's exports, the workbook layouts and the
// program's own statement. Every layout also has a statement under data/import/sheets (and
// the own statement under data/import/statements) with its expected records.
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/sheetstreams.h"
#include "import/statementjson.h"

#include "core/errors.h"
#include "statementcheck.h"
#include "support/testenv.h"
#include "workbookzip.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace tillora;

// The input holds one full row, an empty line, a line of blanks and a second row, so the helper
// must give exactly two rows before Next returns false.
TEST(CorvanCsvHelper, RowsAndFields)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a, \"b,c\" ,\"say \"\"hi\"\"\",\n\n   \n\"\",x\n");
    file.close();

    TCorvanCSVHelper helper;
    // A failed Open only reports false: the same helper opens the next file as if nothing had
    // happened.
    EXPECT_FALSE(helper.Open(dir.filePath(QStringLiteral("missing.csv"))));
    ASSERT_TRUE(helper.Open(path));
    // After Open the helper stands before the first row, so Next has to be called once before any
    // field is read.
    EXPECT_EQ(helper.CurrentRow, -1);
    ASSERT_TRUE(helper.Next());
    EXPECT_EQ(helper.Fields.size(), 3) << "a trailing separator adds no empty field";
    EXPECT_EQ(helper.Field(0).AsText(), QStringLiteral("a"));
    // The quote does not start the field (a blank does), so the field keeps it.
    EXPECT_EQ(helper.Field(1).Value, QStringLiteral(" \"b,c\" "));
    EXPECT_EQ(helper.Field(2).AsText(), QStringLiteral("say \"hi\""));
    // An index past the last field or below zero gives an empty field, so a short row can be read
    // by fixed column numbers without checking its length first.
    EXPECT_EQ(helper.Field(3).AsText(), QString());
    EXPECT_EQ(helper.Field(-1).AsText(), QString());
    ASSERT_TRUE(helper.Next()) << "blank lines are dropped";
    EXPECT_EQ(helper.Field(0).AsText(), QString()) << "two quotes are an empty field";
    EXPECT_EQ(helper.Field(1).AsText(), QStringLiteral("x"));
    EXPECT_FALSE(helper.Next());
}

TEST(InvestecCsv, DateColumnFollowsTheCaptionRow)
{
    // The first two columns hold different dates on purpose: the same four rows are read under two
    // caption rows, and the date that comes back shows which column was taken.
    const QByteArray rows = "01/03/2021,02/03/2021,SHOP,100.00,,900.00\n"
                            "01/03/2021,03/03/2021,SHOP,100.00,,800.00\n"
                            "05/03/2021,04/03/2021,SALARY,,50.00,850.00\n"
                            "01/03/2021,05/03/2021,SHOP,100.00,,750.00\n";
    TBnkImport posted;
    const TBankStreamBase &p = test::LoadStatement(posted,
                                                   "Account Name: Current Account 1234567\n"
                                                   "Posted Date,Transaction Date,Description,Debits,Credits,Balance\n"
                                                       + rows,
                                                   42);
    EXPECT_EQ(p.AccountNumber(), QStringLiteral("1234567"));
    ASSERT_EQ(p.GetCount(), 4);
    EXPECT_EQ(p.GetRecord(0).TransDate.date(), QDate(2021, 3, 2)) << "the transaction date, not the posted date";
    EXPECT_EQ(p.GetRecord(0).Amount, -100);
    EXPECT_EQ(p.GetRecord(2).Amount, 50);
    // The opening balance is worked back from the first line: a balance of 900 after a debit of
    // 100 gives 900 + 100 = 1000. The four lines then lead to the closing figure: 1000 - 100 - 100
    // + 50 - 100 = 750.
    EXPECT_EQ(p.OpeningBalance, 1000);
    EXPECT_EQ(p.ClosingBalance, 750);

    TBnkImport transactionFirst;
    const TBankStreamBase &t = test::LoadStatement(transactionFirst,
                                                   "Account Name: Current Account 1234567\n"
                                                   "Transaction Date,Posting Date,Description,Debits,Credits,Balance\n"
                                                       + rows,
                                                   43);
    ASSERT_EQ(t.GetCount(), 4);
    // Dates from the first column: three lines of 1 March (the same shop line twice around
    // another date) and one of 5 March.
    EXPECT_EQ(t.GetRecord(0).TransDate.date(), QDate(2021, 3, 1));
    // The id ends in a five-digit number that counts the lines of one date. The three lines of 1
    // March get 00001 to 00003 although the line of 5 March stands between the second and the
    // third in the file.
    EXPECT_TRUE(t.GetRecord(0).TransId.Text().endsWith(QStringLiteral("00001")));
    EXPECT_TRUE(t.GetRecord(1).TransId.Text().endsWith(QStringLiteral("00002")));
    EXPECT_TRUE(t.GetRecord(2).TransId.Text().endsWith(QStringLiteral("00003")))
        << "lines of one date are numbered through the file, also with a line of another date between them";
    EXPECT_NE(t.GetRecord(2).TransId.Text(), t.GetRecord(0).TransId.Text()) << "the same shop line twice has two ids";
    // The line of 5 March is third in the file but comes back as the last record, so the records
    // are ordered by date and not by their place in the file.
    EXPECT_EQ(t.GetRecord(3).TransDate.date(), QDate(2021, 3, 5));

    // The TAB-separated form detection accepts is read too.
    QByteArray tabs = "Account Name: Current Account 1234567\n"
                      "Transaction Date\tPosting Date\tDescription\tDebits\tCredits\tBalance\n"
                      "01/03/2021\t02/03/2021\tSHOP\t100.00\t\t900.00\n";
    // The buffer reads straight from the tabs array, which therefore has to stay alive and
    // unchanged while detection runs. Detection gets the name and the bytes separately, so no file
    // on disk is needed.
    QBuffer buffer(&tabs);
    ASSERT_EQ(DetectFileFormat(QStringLiteral("statement.txt"), &buffer), 43);
    TBnkImport tabbed;
    EXPECT_EQ(test::LoadStatement(tabbed, tabs, 43, QStringLiteral("statement.txt")).GetCount(), 1);
}

TEST(OwnStatement, FieldFormsBalancesAndIds)
{
    // The three lines cover three lengths of row: four fields without allocation, seven fields
    // with an empty allocation type, and all twelve fields with a stored transaction number.
    TBnkImport import;
    const TBankStreamBase &r =
        test::LoadStatement(import,
                            "Tillora Statement\n"
                            "Date format,\"yyyy-mm-dd\"\n"
                            "Bank Accunt Number,\"62001234567\"\n"
                            "Date,Description,Amount,Balance,Alloc Type,Alloc Account,Alloc Tax,Reference,Discount,"
                            "Disc Tax,Cost Code,Transaction Number\n"
                            "2021-03-01,\"RENT, MARCH\",\"-1,234.50\",\"8,765.50\"\n"
                            "2021-03-02,SALES,200.00,8965.50,,4000,\n"
                            "2021-03-03,FEE,-50.00,8915.50,s,9200,V,REF 1,1.5,E,CC1,0307E50312345678901234567890ABCD\n",
                            41);
    EXPECT_EQ(r.AccountNumber(), QStringLiteral("62001234567"));
    ASSERT_EQ(r.GetCount(), 3);
    const TBnkStrRecord rent = r.GetRecord(0);
    EXPECT_EQ(rent.Description.Text(), QStringLiteral("RENT MARCH")) << "commas inside a field go";
    EXPECT_EQ(rent.Amount, -1234.5L);
    EXPECT_EQ(rent.AllocGcs.Text(), QString()) << "four fields carry no allocation";
    // Worked back from the first line: a balance of 8765.50 after an amount of -1234.50 gives
    // 8765.50 + 1234.50 = 10000. Both figures are quoted with a thousands comma, which must not
    // split or cut the number.
    EXPECT_EQ(r.OpeningBalance, 10000) << "the balance before the first line";
    // An allocation type that is present but empty reads as one blank, while a row too short to
    // have the column reads as an empty text. The two cases stay distinguishable in the record.
    EXPECT_EQ(r.GetRecord(1).AllocGcs.Text(), QStringLiteral(" "));
    EXPECT_EQ(r.GetRecord(1).AllocAccount.Text(), QStringLiteral("4000"));
    const TBnkStrRecord fee = r.GetRecord(2);
    // The file has a small s here: the allocation type is raised to upper case on reading.
    EXPECT_EQ(fee.AllocGcs.Text(), QStringLiteral("S"));
    EXPECT_EQ(fee.AllocTax.Text(), QStringLiteral("V"));
    EXPECT_EQ(fee.Reference.Text(), QStringLiteral("REF 1"));
    EXPECT_EQ(fee.DiscountAmount, 1.5L);
    EXPECT_EQ(fee.DiscountTax.Text(), QStringLiteral("E"));
    EXPECT_EQ(fee.CostCode.Text(), QStringLiteral("CC1"));
    EXPECT_EQ(fee.TransId.Text(), QStringLiteral("0307E50312345678901234567890ABCD")) << "the stored id comes back";
    EXPECT_EQ(fee.Balance, 8915.5L);
    EXPECT_EQ(r.ClosingBalance, 8915.5L);
}

// A workbook that inflates far past the caps, named and forced as a statement layout, ends in
// a clear error; a sheet of nothing but empty cells is no statement.
TEST(SheetReaders, CraftedWorkbooksEndInAClearError)
{
    // Three files that detection reports as 60 are then read under a layout chosen by the test, as
    // happens when a layout is forced. The first and the last must raise TImportError, while the
    // sheet of empty cells loads and yields no records.
    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("Account 1 transaction list 2021.xlsx"));
    // The trailing slash lets the relationship types be appended directly. The workbook's own
    // namespace is the same text without it, hence chopped(1) further down.
    const QByteArray relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    test::WriteZip(bomb,
                   {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                    {QStringLiteral("_rels/.rels"),
                     "<Relationships><Relationship Id=\"rId1\" Type=\"" + relationships
                         + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
                    {QStringLiteral("xl/workbook.xml"),
                     "<workbook xmlns:r=\"" + relationships.chopped(1)
                         + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                    {QStringLiteral("xl/_rels/workbook.xml.rels"),
                     "<Relationships><Relationship Id=\"rId1\" Type=\"" + relationships
                         + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                    {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(100 * 1024 * 1024, ' ')}});
    EXPECT_EQ(DetectFileFormat(bomb), 60);
    TBnkImport import;
    // The exception is caught by hand because its message is checked as well. FAIL leaves the test
    // at once, so a workbook that was read does not go on to the later checks.
    try {
        import.LoadFromFile(bomb, 32);
        FAIL() << "a workbook past the caps was read";
    } catch (const TImportError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("too large"))) << e.Message().toStdString();
    }

    const QString empty = dir.filePath(QStringLiteral("empty.ods"));
    // One row of 1000 empty cells repeated 1000 times stands for a million cells, none of which
    // holds a value.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet><table:table table:name=\"S\">"
        "<table:table-row table:number-rows-repeated=\"1000\"><table:table-cell "
        "table:number-columns-repeated=\"1000\"/>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    test::WriteZip(empty,
                   {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                    {QStringLiteral("content.xml"), content}});
    EXPECT_EQ(DetectFileFormat(empty), 60);
    TBnkImport forced;
    // Layout 33 is forced on a sheet without content, and loading must not throw: an empty sheet
    // is a statement with zero records, not an error.
    forced.LoadFromFile(empty, 33);
    EXPECT_EQ(forced.Reader()->GetCount(), 0);

    // A text file saved under a workbook's name.
    const QString renamed = dir.filePath(QStringLiteral("list.xlsx"));
    QFile text(renamed);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Date,Transaction,x,Debit,Credit,Balance\n");
    text.close();
    EXPECT_EQ(DetectFileFormat(renamed), 60);
    // The loader goes by the bytes and not by the .xlsx ending: plain text under a workbook's name
    // is refused even when the layout is forced.
    EXPECT_THROW(import.LoadFromFile(renamed, 33), TImportError);
}

// Every workbook and CSV in the folder is read as detection says (its name ends in the code);
// <file>.json beside it holds what `tillora-cli parse` prints.
class SheetFile : public ::testing::TestWithParam<std::string> {};

TEST_P(SheetFile, ReadsAsExpected)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/sheets")));
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    const QString base = file.completeBaseName();
    // The expected layout is the number after the last hyphen of the base name: a file called
    // example-46.ods would have to be detected as 46. A name without a number there turns into 0
    // and fails the comparison below unless detection gives 0 too.
    const int32_t named = base.mid(base.lastIndexOf(QLatin1Char('-')) + 1).toInt();
    const int32_t layout = DetectFileFormat(file.filePath());
    ASSERT_EQ(layout, named) << "detected as " << layout;
    TBnkImport import;
    import.LoadFromFile(file.filePath(), layout);
    const QString actual = StatementToJson(layout, *import.Reader());
    // The CSV statements among the workbooks are text like every other.
    test::ExpectSameFromStream(file.filePath(), layout, actual,
                               file.suffix() == QLatin1String("csv") ? test::TResaved::EncodingsAndUnicodeText
                                                                     : test::TResaved::No);
    // The expected file keeps the full name with its ending, as in example-46.ods.json, so the
    // .xls and .ods forms of one sheet each have their own file.
    test::ExpectMatchesFile(actual, dir.filePath(file.fileName() + QStringLiteral(".json")));
    test::ExpectAddsUp(*import.Reader());
}

// Each file in the folder becomes a test of its own, so a new fixture needs no change here beyond
// the file and its .json.
INSTANTIATE_TEST_SUITE_P(SheetReaders, SheetFile,
                         ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/sheets"))),
                         [](const auto &info) { return test::FixtureTestName(info.param); });

// The same sheet saved as .xls, .xlsx and .ods gives the same records.
TEST(SheetReaders, EveryFormatOfASheetReadsTheSame)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/sheets")));
    // Keyed by the file name without its ending. The first format met for a sheet becomes the
    // reference, and later formats of it are compared with that.
    std::map<QString, QString> bySheet;
    int compared = 0;
    for (const std::string &name : test::FixtureFiles(QStringLiteral("import/sheets"))) {
        const QFileInfo file(dir.filePath(QString::fromStdString(name)));
        const int32_t layout = DetectFileFormat(file.filePath());
        TBnkImport import;
        import.LoadFromFile(file.filePath(), layout);
        const QString actual = StatementToJson(layout, *import.Reader());
        // emplace leaves an entry that is already there untouched and says so through inserted, so
        // a second format is compared with the first and does not replace it.
        const auto [it, inserted] = bySheet.emplace(file.completeBaseName(), actual);
        if (!inserted) {
            EXPECT_EQ(actual, it->second) << "another format of " << name << " reads differently";
            ++compared;
        }
    }
    // Without this check the test would pass without comparing anything if no sheet in the folder
    // existed in two formats.
    EXPECT_GT(compared, 0);
}

// A statement-enquiry row whose date cell holds no date would be stored under today's date:
// the row is named, and the rows around it read as they are.
TEST(SheetReaders, AnEnquiryRowWithoutADateIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("enquiry.ods"));
    // These small builders write single cells. The QByteArray around the first literal is needed
    // because two plain character pointers cannot be joined with a plus sign.
    const auto text = [](const char *value) {
        return QByteArray("<table:table-cell office:value-type=\"string\"><text:p>") + value
            + "</text:p></table:table-cell>";
    };
    // The value stands twice, as the typed attribute and as the shown text, just as a spreadsheet
    // program stores it.
    const auto number = [](const char *value) {
        return QByteArray("<table:table-cell office:value-type=\"float\" office:value=\"") + value + "\"><text:p>"
            + value + "</text:p></table:table-cell>";
    };
    const auto date = [](const char *iso, const char *shown) {
        return QByteArray("<table:table-cell office:value-type=\"date\" office:date-value=\"") + iso + "\"><text:p>"
            + shown + "</text:p></table:table-cell>";
    };
    const auto row = [](const QByteArray &cells) { return "<table:table-row>" + cells + "</table:table-row>"; };
    // Four caption rows come first, so the undated row, whose date cell says Pending, is row 6
    // counted from 1. That is the number the warning has to name. Its neighbours carry proper
    // dates and must read normally.
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
                               "<office:body><office:spreadsheet><table:table table:name=\"Statement\">"
        + row(text("Statement Enquiry :")) + row(text("Account Number :") + text("1234567890"))
        + row(text("Account Description :") + text("CURRENT ACCOUNT")) + row(text("Statement Number :") + text("12"))
        + row(date("2021-03-01", "01/03/2021") + text("POS PURCHASE") + number("-100") + number("900"))
        + row(text("Pending") + text("CARD HOLD") + number("-50") + number("850"))
        + row(date("2021-03-03", "03/03/2021") + text("DEPOSIT") + number("200") + number("1050"))
        + "</table:table></office:spreadsheet></office:body></office:document-content>";
    test::WriteZip(path,
                   {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet"},
                    {QStringLiteral("content.xml"), content}});
    TBnkImport import;
    import.LoadFromFile(path, 46);
    const TBankStreamBase &r = *import.Reader();
    // The row without a date is still a record: it is counted among the three and reported as a
    // problem, not dropped.
    ASSERT_EQ(r.GetCount(), 3);
    EXPECT_EQ(r.ProblemLines, 1);
    ASSERT_EQ(r.Warnings.size(), 1);
    EXPECT_TRUE(r.Warnings.at(0).startsWith(QStringLiteral(
        "Line 6 \"CARD HOLD\": its date cell \"Pending\" holds no date, so it would be stored as today")))
        << r.Warnings.at(0).toStdString();
    // Compared in whole cents so that binary fractions do not matter. The opening balance is 900 +
    // 100 = 1000, the closing one is the 1050 of the last row.
    EXPECT_EQ(std::llround(r.OpeningBalance * 100), 100000);
    EXPECT_EQ(std::llround(r.ClosingBalance * 100), 105000);
}
