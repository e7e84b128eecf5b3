/*
 * Checks how a file gets its layout code, from whole files down to the bare rules. Fixture files
 * go through DetectFileFormat by path and as a stream, while the tables below hand lines to
 * ContentScan and cells to ScanSheetRows, so that a rule can be shown without a file. Code 60 is
 * the answer when no layout fits, and many rows expect it to show how near a miss may come. The
 * account lookups at a known layout are covered as well.
 */
#include "import/detect.h"

#include "core/errors.h"
#include "support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// A file that cannot be opened reads as empty, the same as an empty file, so callers that care
// have to check for it.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Every file in the folder is a statement (or a non-statement) made from a bank's signature
// lines; <case>.expected beside it holds the layout code detection must give.
class DetectFile : public ::testing::TestWithParam<std::string> {};

TEST_P(DetectFile, GivesTheExpectedLayout)
{
    const QDir dir(test::TestDataPath(QStringLiteral("import/detect")));
    const QFileInfo file(dir.filePath(QString::fromStdString(GetParam())));
    const QString expectedPath = dir.filePath(file.completeBaseName() + QStringLiteral(".expected"));
    // Checked first because a missing file would read as empty and then look like a badly written
    // number.
    ASSERT_TRUE(QFileInfo::exists(expectedPath)) << "no .expected for " << file.fileName().toStdString();
    bool ok = false;
    // The text is trimmed, so a line end after the number does no harm. Without the ok flag,
    // unreadable text would pass for the code 0.
    const int expected = QString::fromLatin1(ReadAll(expectedPath)).trimmed().toInt(&ok);
    ASSERT_TRUE(ok) << expectedPath.toStdString();

    EXPECT_EQ(DetectFileFormat(file.filePath()), expected);

    // The importer may hand over the content as a stream; the name still decides the route.
    QByteArray bytes = ReadAll(file.filePath());
    // The buffer points at the array and does not own it, so bytes has to stay alive and unchanged
    // while detection reads.
    QBuffer buffer(&bytes);
    EXPECT_EQ(DetectFileFormat(file.filePath(), &buffer), expected) << "stream";
}

INSTANTIATE_TEST_SUITE_P(DetectFileFormat, DetectFile,
                         ::testing::ValuesIn(test::FixtureFiles(QStringLiteral("import/detect"),
                                                                {QStringLiteral(".expected")})),
                         [](const auto &info) { return test::FixtureTestName(info.param); });

TEST(DetectFileFormat, TheGoldenFolderHoldsTheSignatures)
{
    // The cases above come from a folder listing, so fixtures that went missing would only make
    // the run shorter. This lower limit makes such a loss a failure.
    EXPECT_GE(test::FixtureFiles(QStringLiteral("import/detect"), {QStringLiteral(".expected")}).size(), 50u);
}

TEST(DetectFileFormat, EmptyNameIsUnknownEvenWithContent)
{
    QByteArray bytes("Date,Description,Amount,Balance\n");
    QBuffer buffer(&bytes);
    // The same header line under a .csv name would give 34, so it is the empty name that makes
    // this unknown.
    EXPECT_EQ(DetectFileFormat(QString(), &buffer), 60);
}

TEST(DetectFileFormat, MissingTextFileIsAnError)
{
    // Text needs its content to be told apart, so a missing file cannot be answered with 60 and
    // throws instead.
    EXPECT_THROW(DetectFileFormat(QStringLiteral("/nonexistent/statement.csv")), TImportError);
}

TEST(DetectFileFormat, MissingStatementOfKnownExtensionNeedsNoFile)
{
    // For these extensions the name alone settles the code, in upper or lower case, and the file
    // is never needed. That holds for the unknown .pdf too, which gives 60 and no error.
    EXPECT_EQ(DetectFileFormat(QStringLiteral("/nonexistent/statement.OFX")), 1);
    EXPECT_EQ(DetectFileFormat(QStringLiteral("/nonexistent/statement.qfx")), 1)
        << "the same format under another name";
    EXPECT_EQ(DetectFileFormat(QStringLiteral("/nonexistent/statement.QFX")), 1);
    EXPECT_EQ(DetectFileFormat(QStringLiteral("/nonexistent/statement.pdf")), 60);
}

// ---- the scan itself, on lines --------------------------------------------------------------

struct TScanRow {
    const char *Name;
    QStringList Lines;
    // Some layouts are recognised partly by the file name, so each row states one.
    QString FileName;
    int32_t Code;
};
// gtest finds this function by the type of its argument and shows the name of the row in messages;
// otherwise it would print the bytes of the object.
void PrintTo(const TScanRow &row, std::ostream *os) { *os << row.Name; }

class ContentScanRules : public ::testing::TestWithParam<TScanRow> {};

TEST_P(ContentScanRules, GiveTheLayout)
{
    EXPECT_EQ(ContentScan(GetParam().Lines, GetParam().FileName), GetParam().Code);
}

// A name that hints at no layout, for the rows where the lines alone must decide.
const QString kCsv = QStringLiteral("/statements/march.csv");

// Many rows are pairs around one limit. A line with only a dash counts as the first line and hides
// the header behind it, giving 60, while one of only quotes and control characters is blank and
// lets the header give 34. The Zambia rows need "TRANSACTIONS" and a blank in the file name
// itself, in upper or lower case, not in the folder. There, an unusual date on the first line is
// accepted, but one unknown type spoils the match.
INSTANTIATE_TEST_SUITE_P(
    Detect, ContentScanRules,
    ::testing::Values(
        TScanRow{"NoLines", {}, kCsv, 60},
        TScanRow{"HeaderLaterIsNotFirstLine", {"Statement", "Date,Description,Amount,Balance"}, kCsv, 60},
        TScanRow{"HeaderIgnoresCase", {"DATE,description,Amount,BALANCE,Extra"}, kCsv, 34},
        TScanRow{"DashOnlyLineIsAFirstLine", {"-", "Date,Description,Amount,Balance"}, kCsv, 60},
        TScanRow{"QuotesAndControlsOnlyLineIsBlank", {"\"\"\x01", "Date,Description,Amount,Balance"}, kCsv, 34},
        // A stop ends the scan, so a later signature that ranks higher cannot win.
        TScanRow{"StopKeepsTheFirstVerdict",
                 {"Sequence Number,Account,Posting Date,Transaction Date,Statement Description,Long Description",
                  "Advanced Transaction History", "Selected Account,1", "Effective Date"},
                 kCsv,
                 50},
        // Without a stop, the result order decides between marks.
        TScanRow{"ResultOrderPrefersFnb",
                 {"Statement", "1,x,210301,0,BALANCE B/FORWARD,x,0,100.00", "Advanced Transaction History",
                  "Selected Account,1", "Effective Date"},
                 kCsv,
                 24},
        // Stage 2 must come from a later line than stage 1.
        TScanRow{"StagesNeedTheirOrder",
                 {"Statement", "Selected Account,1", "Advanced Transaction History", "Effective Date"},
                 kCsv,
                 60},
        TScanRow{
            "SevenFieldsExactlyFor54",
            {"Transaction Date,Effective Date,Transaction Description and Reference,Fee,Debit,Credit,Balance,Extra"},
            kCsv,
            60},
        TScanRow{"AccountNoBlankSpelling", {"0000,051001,BRANCH,X", "0000,051001,ACC NO,1", ",,OPEN,1"}, kCsv, 10},
        TScanRow{"QuotedThirdField", {"0000,051001,\"BRANCH\",X", "0000,051001,ACC-NO,1", ",,OPEN,1"}, kCsv, 10},
        TScanRow{"DiscoveryNeedsASecondLine",
                 {"Value Date Time,Type,Description,Beneficiary or CardHolder,Amount"},
                 QStringLiteral("/x/DiscoveryBank_1.csv"),
                 60},
        TScanRow{"ZambiaNameNeedsTheBlank",
                 {"01/03/2021,R,P,x,y,z,TRF,1", "02/03/2021,R,P,x,y,z,STO,1", "03/03/2021,R,P,x,y,z,DDT,1"},
                 QStringLiteral("/x/TRANSACTIONS.csv"),
                 60},
        TScanRow{"ZambiaFolderNameDoesNotCount",
                 {"01/03/2021,R,P,x,y,z,TRF,1", "02/03/2021,R,P,x,y,z,STO,1", "03/03/2021,R,P,x,y,z,DDT,1"},
                 QStringLiteral("/TRANSACTIONS 2021/march.csv"),
                 60},
        TScanRow{"ZambiaUndatedFirstLine",
                 {"1/3/2021,R,P,x,y,z,103,1", "02/03/2021,R,P,x,y,z,CMI,1", "03/03/2021,R,P,x,y,z,DDT,1"},
                 QStringLiteral("/x/transactions 2021.csv"),
                 57},
        TScanRow{"ZambiaUnknownType",
                 {"01/03/2021,R,P,x,y,z,XXX,1", "02/03/2021,R,P,x,y,z,STO,1", "03/03/2021,R,P,x,y,z,DDT,1"},
                 QStringLiteral("/x/TRANSACTIONS 2021.csv"),
                 60},
        TScanRow{"SepWithoutAccountLine",
                 {"SEP =,", "Statement Date      :,2021", "Date,Description,Service Fee,Amount,Balance"},
                 kCsv,
                 60},
        TScanRow{"SepStatementDateNeedsSixBlanks",
                 {"SEP =,", "Statement Date :,2021", "BUSINESS CURRENT ACCOUNT,Account Number 1",
                  "Date,Description,Service Fee,Amount,Balance"},
                 kCsv,
                 60},
        TScanRow{
            "NumberedLinesCountBlankLines", {",Date,Description,Debit,Credit,Balance", "1,a", "", "2,b"}, kCsv, 60}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(ReadStatementAccount, UnknownLayoutHasNoReaderToAsk)
{
    // The fixture exists, so the empty answer comes from the code 60 and not from a missing file.
    EXPECT_TRUE(
        ReadStatementAccount(test::TestDataPath(QStringLiteral("import/detect/pdf-renamed.csv")), 60).isEmpty());
}

TEST(ReadStatementAccount, AsksTheReaderOfTheLayout)
{
    EXPECT_EQ(ReadStatementAccount(test::TestDataPath(QStringLiteral("import/statements/fnb-history-26.csv")), 26),
              QStringLiteral("62511122233"));
    // With a known layout the file has to be read, so a missing one is an error and not an empty
    // account.
    EXPECT_THROW(ReadStatementAccount(QStringLiteral("/nonexistent/statement.csv"), 26), TImportError);
}

TEST(ReadStatementAccount, ListsTheAccountsOfTheFile)
{
    // The lists are compared in order, so the accounts must come out as 455000-5 and then
    // 123456-5.
    EXPECT_EQ(ReadStatementAccounts(test::TestDataPath(QStringLiteral("import/ofx/acctid-check-digit.ofx")), 1),
              QStringList({QStringLiteral("455000-5"), QStringLiteral("123456-5")}));
    EXPECT_EQ(ReadStatementAccounts(test::TestDataPath(QStringLiteral("import/ofx/sgml-102.ofx")), 1),
              QStringList{QStringLiteral("62812345678")});
    // A layout with a single account still answers with a list, here of one entry.
    EXPECT_EQ(ReadStatementAccounts(test::TestDataPath(QStringLiteral("import/statements/fnb-history-26.csv")), 26),
              QStringList{QStringLiteral("62511122233")});
    EXPECT_TRUE(
        ReadStatementAccounts(test::TestDataPath(QStringLiteral("import/detect/pdf-renamed.csv")), 60).isEmpty());
}

// ---- the worksheet scan, on rows ------------------------------------------------------------

using TSheetRows = std::vector<QStringList>;

// A worksheet in memory: each entry of Rows is one row, from its first cell on, and rows may
// differ in length.
struct TSheetRow {
    const char *Name;
    QString SheetName;
    TSheetRows Rows;
    int32_t Code;
};
void PrintTo(const TSheetRow &row, std::ostream *os) { *os << row.Name; }

class SheetScanRules : public ::testing::TestWithParam<TSheetRow> {};

TEST_P(SheetScanRules, GiveTheLayout)
{
    const TSheetRows &rows = GetParam().Rows;
    // Stands in for a real sheet. Rows count from 0 but columns from 1, hence the column - 1. A
    // cell beyond the end of its row or of the sheet is empty, which lets the table leave out
    // trailing cells.
    const auto cell = [&](int row, int column) {
        return row < static_cast<int>(rows.size()) && column <= rows[row].size() ? rows[row].at(column - 1) : QString();
    };
    // The scan takes the index of the last row and not the number of rows, so an empty sheet
    // passes -1.
    EXPECT_EQ(ScanSheetRows(GetParam().SheetName, static_cast<int>(rows.size()) - 1, cell), GetParam().Code);
}

// Makes rows that match no header but have text in their first cell, which is what counts towards
// the limit on how far the scan looks.
TSheetRows Filler(int count)
{
    TSheetRows rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("Row %1").arg(i)});
    return rows;
}

// Lets a table row be put together from blocks of sheet rows. The left side is taken by value, so
// the shared constants stay as they are.
TSheetRows operator+(TSheetRows a, const TSheetRows &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const TSheetRows kEnquiryNamibia = {{"Statement Enquiry :"}, {"Account Number :"}, {"Account Description :"}};
// The stray blanks and the mixed case are deliberate; the header must be found in spite of them.
const TSheetRows kDateHeader = {{" date ", "TRANSACTION", "", "debit", "Credit", "BALANCE"}};

// The limits are tested from both sides. A header after 20 filled rows is found and after 21 it is
// not, while 25 rows with an empty first cell do not count at all. The three enquiry rows with
// three fillers end at row index 5 and give 60; with four they end at 6 and give 47. A statement
// number row turns that into 46. Titles ignore case, but the cell "Effective Date" must match
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Detect, SheetScanRules,
    ::testing::Values(
        TSheetRow{"EmptySheet", "Sheet1", {}, 60},
        TSheetRow{"DateHeaderIgnoresCaseAndBlanks", "Sheet1", kDateHeader, 33},
        TSheetRow{"DateHeaderAfterListTitleDoesNotCount", "Sheet1", TSheetRows{{"Transaction List"}} + kDateHeader, 60},
        TSheetRow{"TwentyFilledRowsThenHeader", "Sheet1", Filler(20) + kDateHeader, 33},
        TSheetRow{"TwentyOneFilledRowsGiveUp", "Sheet1", Filler(21) + kDateHeader, 60},
        TSheetRow{"BlankFirstCellsDoNotCount", "Sheet1", TSheetRows(25, QStringList{"", "something"}) + kDateHeader,
                  33},
        TSheetRow{"NamibiaNeedsRowAboveFive", "Sheet1", kEnquiryNamibia + Filler(3), 60},
        TSheetRow{"NamibiaOnRowSix", "Sheet1", kEnquiryNamibia + Filler(4), 47},
        TSheetRow{"StatementNumberMakesItNedbank", "Sheet1",
                  kEnquiryNamibia + TSheetRows{{"Statement Number :"}} + Filler(4), 46},
        TSheetRow{"ListCellsAreExact",
                  "Sheet1",
                  {{"TRANSACTION LIST"},
                   {"GENERATED: today"},
                   {"ACCOUNT 1", "", "effective date", "", "", "", "", "", "", "", "", "CR"}},
                  60},
        TSheetRow{"ListTitlesIgnoreCase",
                  "Sheet1",
                  {{"TRANSACTION LIST"},
                   {"GENERATED: today"},
                   {"ACCOUNT 1", "", "Effective Date", "", "", "", "", "", "", "", "", "CR"}},
                  32},
        TSheetRow{"TransactionsSheetNeedsARowAfterTheHeader",
                  "transactions",
                  {{"Value Date Time", "Type", "Description", "Beneficiary or Cardholder"}},
                  60},
        TSheetRow{"TransactionsSheet",
                  "transactions",
                  {{"Value Date Time", "Type", "Description", "Beneficiary or Cardholder"}, {"2021-03-01"}},
                  58},
        TSheetRow{"AccountGroupNeedsItsOrder",
                  "Sheet1",
                  {{"", "", "Surety", " retention", "", "", "", "Authorised By"},
                   {"", "", "Account", " number", "", "", "", "Action date"},
                   {"", "Account reference"}},
                  60}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(SpreadsheetScan, StreamGivesTheSameAsTheFile)
{
    const QString path = test::TestDataPath(QStringLiteral("import/detect/sheet-transactions-58.xlsx"));
    QByteArray bytes = ReadAll(path);
    QBuffer buffer(&bytes);
    // The real path is passed along with the stream, so both ways see the same name and the same
    // bytes.
    EXPECT_EQ(SpreadsheetScan(path, &buffer), 58);
    // A workbook that is not there counts as unknown, unlike a missing text file, which makes
    // DetectFileFormat throw.
    EXPECT_EQ(SpreadsheetScan(QStringLiteral("/nonexistent/book.xlsx")), 60);
}
