// The forms every writer shares: amounts from cents, texts that cannot break a line or a
// column, spreadsheet texts that stay texts, and file names that stay inside the folder.
#include "export/exportformat.h"
#include "export/exportoutput.h"
#include "export/qbstream.h"

#include "core/errors.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

// One case of a table-driven test: the input in the type the tested function takes, and the text
// it must give. Name becomes part of the generated test name, so it may hold only ASCII letters,
// digits and underscores and must be unique within its suite.
template <typename TIn>
struct TFormRow {
    const char *Name;
    TIn Given;
    const char *Wanted;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages.
// Without it a row would show up as raw bytes.
template <typename TIn>
void PrintTo(const TFormRow<TIn> &row, std::ostream *os)
{
    *os << row.Name;
}
// The generic parameter lets one lambda name the cases of suites with different row types.
auto RowName = [](const auto &info) { return std::string(info.param.Name); };

class Amount : public ::testing::TestWithParam<TFormRow<TCents>> {};
TEST_P(Amount, GeneralForm) { EXPECT_EQ(AmountText(GetParam().Given), QString::fromLatin1(GetParam().Wanted)); }
// Amounts are whole cents with no trailing zeros: -3070 is -30.70 and gives "-30.7", while 25000
// loses both decimals and the point. The smallest value has no positive counterpart in the type,
// so a formatter that simply negates first would overflow on it.
INSTANTIATE_TEST_SUITE_P(
    Export, Amount,
    ::testing::Values(TFormRow<TCents>{"Zero", 0, "0"}, TFormRow<TCents>{"NegatedZeroIsZero", -0, "0"},
                      TFormRow<TCents>{"Whole", 25000, "250"}, TFormRow<TCents>{"NegativeWhole", -25000, "-250"},
                      TFormRow<TCents>{"TrailingZeroGoes", -3070, "-30.7"},
                      TFormRow<TCents>{"TwoDecimals", 9999, "99.99"}, TFormRow<TCents>{"OneCent", -1, "-0.01"},
                      TFormRow<TCents>{"TenCents", 10, "0.1"},
                      TFormRow<TCents>{"Large", 123456789012345, "1234567890123.45"},
                      TFormRow<TCents>{"Smallest", std::numeric_limits<TCents>::min(), "-92233720368547758.08"}),
    RowName);

class Text : public ::testing::TestWithParam<TFormRow<const char *>> {};
// Quoting wraps the text and doubles inner quotes. Tab, CR and LF each become one blank, so the CR
// LF pair in "a\tb\r\nc" leaves two blanks before the c. Empty text still gives a pair of quotes.
TEST_P(Text, NeverBreaksALineOrAColumn)
{
    EXPECT_EQ(Quoted(QString::fromUtf8(GetParam().Given)), QString::fromUtf8(GetParam().Wanted));
}
INSTANTIATE_TEST_SUITE_P(Export, Text,
                         ::testing::Values(TFormRow<const char *>{"Plain", "abc", "\"abc\""},
                                           TFormRow<const char *>{"QuotesDoubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                           TFormRow<const char *>{"TabCrLfBecomeBlanks", "a\tb\r\nc", "\"a b  c\""},
                                           TFormRow<const char *>{"Empty", "", "\"\""},
                                           TFormRow<const char *>{"Utf8Kept", "Caf\xc3\xa9", "\"Caf\xc3\xa9\""}),
                         RowName);

class Formula : public ::testing::TestWithParam<TFormRow<const char *>> {};
// A text that starts with =, +, - or @ gets a leading apostrophe, because a spreadsheet could
// otherwise evaluate it. Only the first character counts: "A=B" stays as it is, and empty text
// gains nothing.
TEST_P(Formula, StaysText)
{
    EXPECT_EQ(SpreadsheetText(QString::fromUtf8(GetParam().Given)), QString::fromUtf8(GetParam().Wanted));
}
INSTANTIATE_TEST_SUITE_P(Export, Formula,
                         ::testing::Values(TFormRow<const char *>{"Equals", "=1+2", "'=1+2"},
                                           TFormRow<const char *>{"Plus", "+27821234567", "'+27821234567"},
                                           TFormRow<const char *>{"Minus", "-FEE", "'-FEE"},
                                           TFormRow<const char *>{"At", "@SUM(A1)", "'@SUM(A1)"},
                                           TFormRow<const char *>{"InsideIsFine", "A=B", "A=B"},
                                           TFormRow<const char *>{"Empty", "", ""}),
                         RowName);

// Input and expected parts of an export target. An empty FileName selects the fallback name built
// from BankCode, and WantedFolder ends in a slash whether or not Folder did.
struct TTargetRow {
    const char *Name;
    const char *Folder;
    const char *FileName;
    const char *BankCode;
    const char *WantedFolder;
    const char *WantedBase;
};
void PrintTo(const TTargetRow &row, std::ostream *os) { *os << row.Name; }

class Target : public ::testing::TestWithParam<TTargetRow> {};
TEST_P(Target, StaysInTheFolder)
{
    const TTargetRow &r = GetParam();
    const TExportTarget t =
        MakeExportTarget(QString::fromUtf8(r.Folder), QString::fromUtf8(r.FileName), QString::fromUtf8(r.BankCode),
                         QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)));
    EXPECT_EQ(t.Folder, QString::fromUtf8(r.WantedFolder));
    EXPECT_EQ(t.BaseName, QString::fromUtf8(r.WantedBase));
    // These two checks do not depend on the table, so a row with a wrongly written expected name
    // still fails.
    EXPECT_FALSE(t.BaseName.contains(QLatin1Char('/')));
    EXPECT_FALSE(t.BaseName.contains(QLatin1String("..")));
}
// In a base name each separator and each ".." becomes one underscore: "../../etc/passwd" turns
// into four underscores, "etc", one more and "passwd". The bank code gets the same treatment in
// the fallback name, so 8400/000\1 ends as 8400_000_1.
INSTANTIATE_TEST_SUITE_P(
    Export, Target,
    ::testing::Values(TTargetRow{"Typed", "/out", "BankFiles 1000", "1000", "/out/", "BankFiles 1000"},
                      TTargetRow{"NoNameTakesTheAccount", "/out/", "", "1000", "/out/", "bankfiles1000"},
                      TTargetRow{"ExtensionGoes", "/out/", "March.csv", "1000", "/out/", "March"},
                      TTargetRow{"BackslashFolder", "C:\\Out", "x", "1", "C:/Out/", "x"},
                      TTargetRow{"ClimbingName", "/out/", "../../etc/passwd", "1", "/out/", "____etc_passwd"},
                      TTargetRow{"AbsoluteName", "/out/", "/tmp/x", "1", "/out/", "_tmp_x"},
                      TTargetRow{"CodeWithSeparators", "/out/", "", "8400/000\\1", "/out/", "bankfiles8400_000_1"},
                      TTargetRow{"DotsOnly", "/out/", "..", "7", "/out/", "_"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST(ExportTarget, FileNameCarriesTheStartTime)
{
    const TExportTarget t = MakeExportTarget(QStringLiteral("/out"), QStringLiteral("BankFiles 1000"),
                                             QStringLiteral("1000"), QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9)));
    // The name is folder, base, suffix, day-first start time and extension, joined without added
    // blanks. The blank before CBRept comes from the caller.
    EXPECT_EQ(t.FileName(QStringLiteral(" CBRept"), QStringLiteral(".csv")),
              QStringLiteral("/out/BankFiles 1000 CBRept02-03-2024 14-05-09.csv"));
    // A blank at the start of the extension is kept too, so it stands between the time and the
    // dot.
    EXPECT_EQ(t.FileName(QStringLiteral(" CBPymt"), QStringLiteral(" .csv")),
              QStringLiteral("/out/BankFiles 1000 CBPymt02-03-2024 14-05-09 .csv"));
}

TEST(QBStream, NameAndKinds)
{
    QTemporaryDir dir;
    TQBStream stream;
    // A fixed start time makes the file name predictable. This stream writes the year first and
    // puts blanks between the time parts, unlike the export targets above.
    stream.Started = QDateTime(QDate(2024, 3, 2), QTime(14, 5, 9));
    stream.QBFileName = dir.filePath(QStringLiteral("BankFiles 1000.txt"));
    EXPECT_EQ(stream.TargetFileName(), dir.filePath(QStringLiteral("BankFiles 1000 2024-03-02 14 05 09.iif")))
        << "an extension is replaced";
    const std::vector<TExportRow> rows(1);
    // The stream is given the address of the rows, so the vector has to outlive Execute.
    stream.cbDataset = &rows;
    stream.ExportType = {tqbtaccounts, tqbtcashbook};
    TExportOutput out;
    stream.Execute(out);
    out.CommitFiles();
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "the account list has no writer, not even an empty file";

    // Lines without an amount give the three header rows only.
    std::vector<TExportRow> zero(1);
    // With a date and the export flag set, but no amount, the row leads to a file without adding a
    // line to it.
    zero[0].PostedDate = QDate(2024, 3, 4);
    zero[0].CanExport = 1;
    stream.cbDataset = &zero;
    stream.ExportType = {tqbtcashbook};
    // A name without an extension leads to the same .iif name as the .txt one above.
    stream.QBFileName = dir.filePath(QStringLiteral("BankFiles 1000"));
    TExportOutput headers;
    stream.Execute(headers);
    headers.CommitFiles();
    QFile written(dir.filePath(QStringLiteral("BankFiles 1000 2024-03-02 14 05 09.iif")));
    // Opened without text mode, so the comparison sees the CR LF bytes as they are on disk.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(),
              QByteArray("!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
                         "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
                         "!ENDTRNS\r\n"));
    // Header rows do not count as exported lines.
    EXPECT_EQ(headers.Lines(), 0);
    // A missing folder is made for the file, as for the other export files.
    stream.ExportType = {tqbtcashbook};
    // Two folder levels are absent here, so the whole path has to be created.
    stream.QBFileName = dir.filePath(QStringLiteral("missing/deeper/BankFiles"));
    TExportOutput out2;
    stream.Execute(out2);
    out2.CommitFiles();
    QFile made(dir.filePath(QStringLiteral("missing/deeper/BankFiles 2024-03-02 14 05 09.iif")));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.readAll().startsWith("!TRNS\t"));
}

TEST(ExportOutput, NothingReachesTheFolderUntilCommitted)
{
    QTemporaryDir dir;
    {
        // The inner scope destroys the output after Discard, so the folder check below covers what
        // both leave behind.
        TExportOutput out;
        TExportFile &a = out.CreateFile(dir.filePath(QStringLiteral("sub/a.csv")));
        a.WriteLine(QStringLiteral("x"));
        // The line has been written by now, yet the final name must not exist before CommitFiles.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sub/a.csv"))));
        out.Discard();
    }
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("sub"))).isEmpty()) << "no temporary file is left behind";
    TExportOutput out;
    out.CreateFile(dir.filePath(QStringLiteral("b.csv"))).WriteLine(QString::fromUtf8("\xc3\xa9"));
    out.CommitFiles();
    QFile f(dir.filePath(QStringLiteral("b.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xc3\xa9\r\n")) << "UTF-8 without byte-order mark, CR LF";
    // Hidden files are listed as well, so a leftover temporary file with a dot name would show up
    // as a second entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.csv")})
        << "the temporary file became the file";
}

} // namespace
