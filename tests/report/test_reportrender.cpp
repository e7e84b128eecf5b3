// Reports as a person gets them: the HTML of each shipped template with the clock pinned
// (golden files in tests/data/report), the PDF's text as pdftotext reads it, the template
// language's functions and blocks, and a user's template in the "reports" folder.
#include "report/reportrender.h"

#include "core/errors.h"
#include "core/globals.h"
#include "reportbooks.h"
#include "support/testenv.h"

#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <limits>

using namespace tillora;
using namespace tillora::test;

namespace {

// Chart pictures depend on the machine's fonts; the golden files keep only where they stand.
QString WithoutPictures(QString html)
{
    // The base64 payload is swapped for three dots and the data prefix stays, so a chart that
    // vanishes from the page or moves still changes the HTML and fails the golden comparison.
    static const QRegularExpression png(QStringLiteral("data:image/png;base64,[A-Za-z0-9+/=]+"));
    return html.replace(png, QStringLiteral("data:image/png;base64,..."));
}

// Runs pdftotext and gives back its reading of the whole document, with a form feed after each
// page; callers split on that character to look at pages singly. If the program cannot start or
// needs more than 60 seconds the result is empty, so searches for expected text fail instead of
// hanging the test.
QString PdfText(const QString &pdf)
{
    QProcess p;
    // The layout option keeps the columns side by side, so a table line stays one text line, and
    // the final dash sends the text to standard output instead of to a file beside the PDF.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    // Ligatures of the PDF's font come back as one character.
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QChar(0xFB01), QStringLiteral("fi"))
        .replace(QChar(0xFB02), QStringLiteral("fl"));
}

// A bank account's quarter: sales, fees, a split rent payment, and budgets for the cash flow.
class Rendered : public ::testing::Test {
protected:
    // Builds the same small set of books for each test. Many expected figures further down are
    // sums of these six lines, so a changed amount here means new golden files and new numbers in
    // the PDF, long listing and command line tests.
    void SetUp() override
    {
        // The clock is pinned because reports print their time of making; the expected "Printed
        // 2022-01-05 09:30" comes from here. It holds for this process only, so the command line
        // tests pin their child process separately.
        SetNowProvider([] { return QDateTime(QDate(2022, 1, 5), QTime(9, 30)); });
        // CurrentBank is global to the process, so it is emptied first and no field left by an
        // earlier test can reach a report heading.
        GlobalVars.CurrentBank = {};
        GlobalVars.CurrentBank.StatementAccount = QStringLiteral("111");
        GlobalVars.CurrentBank.BankName = QStringLiteral("First Bank");
        GlobalVars.CurrentBank.Account.Code = QStringLiteral("8400");
        GlobalVars.CurrentBank.Account.Description = QStringLiteral("Current account");
        // Amounts are in cents, positive for deposits and negative for withdrawals: 1500000 prints
        // as 15 000.00.
        B.Add({"2021-10-01", 1500000, "4000", "Sales", "Cash sale", "DEPOSIT SHOP"});
        B.Add({"2021-10-01", -1234, "7000", "Bank charges", "Fee", "SERVICE FEE"});
        // The two SPLIT1 lines are parts of one payment: 700000 + 50005 = 750005 cents, the -7
        // 500.05 the split report must show. The ampersand in the memo also gives the HTML tests
        // something that has to be escaped.
        B.Add({"2021-10-04", -700000, "8000", "Rent", "Rent part", "RENT & LEVY", "111", 1, 0, "SPLIT1"});
        B.Add({"2021-10-04", -50005, "8100", "Levies", "Levy part", "RENT & LEVY", "111", 0, 1, "SPLIT1"});
        B.Add({"2021-11-15", 250050, "4000", "Sales", "Card sale", "CARD DEPOSIT"});
        // With this line the withdrawals are 1234 + 700000 + 50005 + 9999 = 761238 cents and the
        // deposits 1500000 + 250050 = 1750050. These are the 7 612.38 and 17 500.50 that several
        // reports are checked for.
        B.Add({"2021-12-20", -9999, "7000", "Bank charges", "Fee", "SERVICE FEE"});
        B.AddAccount(QStringLiteral("4000"), QStringLiteral("Sales"));
        B.AddAccount(QStringLiteral("7000"), QStringLiteral("Bank charges"));
        const TCents budget[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 5000, 5000, 5000};
        B.AddBudget(QStringLiteral("7000"), 2021, budget);
        // The 2000000 is the opening balance, printed as 20 000.00. The closing balance is derived
        // from it and the lines: 2000000 + 1750050 - 761238 = 2988812, which is 29 888.12.
        B.Connector->SaveBalance(QStringLiteral("111"), 1, B.Day("2021-10-01"), B.Day("2021-12-31"), 2000000, 0, 0);
    }
    // Undoes both process-wide changes of SetUp, the clock and the current bank, so that tests
    // outside this fixture do not inherit them.
    void TearDown() override
    {
        SetNowProvider(nullptr);
        GlobalVars.CurrentBank = {};
    }

    // Reads the report data from the books at the moment of the call, so lines a test adds itself
    // must go in before it. The default period is the quarter that holds all six lines of SetUp.
    TReportData Read(TReportKind kind, const char *from = "2021-10-01", const char *to = "2021-12-31")
    {
        TStatementOptions o;
        o.From = B.Day(from);
        o.To = B.Day(to);
        o.Account = QStringLiteral("111");
        // The year and month are passed for every kind of report. The month counts from 0, so 9 is
        // October, which is why the cash flow case expects its columns to run from October to
        // March.
        return ReadReport(*B.Connector, kind, o, 2021, 9);
    }

    // GoogleTest makes a new fixture object for each test, so lines added by one test are not in
    // the books of the next.
    TReportBooks B;
};

// One shipped report and its expectations. Name becomes part of the test's name, where GoogleTest
// accepts only letters, digits and underscores, and it also names the PDF copy that can be kept.
struct TReportCase {
    const char *Name;
    TReportKind Kind;
    QStringList PdfTexts; // what the printed page must say
};

// Joins the books of Rendered with a report kind as parameter, so each test body below runs once
// for every case in the Shipped list.
class EachReport : public Rendered, public ::testing::WithParamInterface<TReportCase> {};

} // namespace

// Compares the whole page, so any change to a template or to a figure shows up. The golden file is
// found by the template's name, not by the name of the case.
TEST_P(EachReport, HtmlMatchesItsGoldenFile)
{
    const TReportRenderer r(Read(GetParam().Kind), QString());
    const QString html = WithoutPictures(r.Html());
    const QString path = TestDataPath(QStringLiteral("report/") + r.Data().Template + QStringLiteral(".expected.html"));
    // With TILLORA_UPDATE_EXPECTED set to 1 the golden file is rewritten first, and the comparison
    // below then reads back what was just written. Such a run proves nothing about the report; the
    // changed files have to be read by a person.
    if (qEnvironmentVariable("TILLORA_UPDATE_EXPECTED") == QLatin1String("1")) {
        // This file object lives only in the inner block. Leaving the block closes it and flushes
        // the text, which must happen before the same path is opened for reading.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(html.toUtf8());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(html.toStdString(), QString::fromUtf8(f.readAll()).toStdString());
}

// Looks for chosen texts in the printed page rather than comparing all of it, since the exact
// spacing pdftotext gives depends on fonts and layout.
TEST_P(EachReport, PdfShowsItsHeadingsAndTotals)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    TReportRenderer(Read(GetParam().Kind), QString()).WritePdf(pdf);
    const QString text = PdfText(pdf);
    for (const QString &expected : GetParam().PdfTexts)
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n--- in ---\n" << text.toStdString();
    // The temporary folder is deleted when the test ends, so a PDF that someone wants to look at
    // has to be copied out before that.
    if (qEnvironmentVariable("TILLORA_KEEP_REPORTS") == QLatin1String("1"))
        QFile::copy(pdf, QStringLiteral("/tmp/") + QString::fromLatin1(GetParam().Name) + QStringLiteral(".pdf"));
}

// The figures follow from the books in SetUp. Balance at 01/10/2021: 2000000 + 1500000 - 1234 =
// 3498766, or 34 987.66. Account 7000: -1234 - 9999 = -11233, or -112.33. Rent's share of the
// expenses: 700000 / 761238 = 91.96 percent. October's expenses in the cash flow: 1234 + 700000 +
// 50005 = 751239, or -7 512.39. Net: 1750050 - 761238 = 988812, or 9 888.12.
INSTANTIATE_TEST_SUITE_P(
    Shipped, EachReport,
    ::testing::Values(
        TReportCase{"TransactionListing",
                    TReportKind::TransactionListing,
                    {"Transaction Listing", "111 First Bank", "8400 Current account", "Opening balance", "20 000.00",
                     "DEPOSIT SHOP", "17 500.50", "7 612.38", "29 888.12", "Page 1 of 1", "Printed 2022-01-05 09:30"}},
        TReportCase{"SplitTransactions",
                    TReportKind::SplitTransactions,
                    {"Split Transaction Report", "RENT & LEVY", "7 000.00", "500.05", "-7 500.05", "Deposits 0.00",
                     "Withdrawals 7 500.05"}},
        TReportCase{"BalancePerAccount",
                    TReportKind::BalancePerAccount,
                    {"Balance Per Account", "Balance of 4000", "17 500.50", "Balance of 7000", "-112.33",
                     "Net movement", "9 888.12"}},
        TReportCase{"BalancePerDay",
                    TReportKind::BalancePerDay,
                    {"Balance Per Day", "Balance at 01/10/2021", "34 987.66", "Balance at 20/12/2021", "29 888.12"}},
        TReportCase{"ExpensesAnalysis",
                    TReportKind::ExpensesAnalysis,
                    {"Expenses Analysis", "Total expenses", "7 612.38", "Total income", "17 500.50", "91.96"}},
        TReportCase{"CashFlow",
                    TReportKind::CashFlow,
                    {"CashFlow", "October", "March", "Income", "15 000.00", "2 500.50", "Expenses", "-7 512.39",
                     "Net cash flow", "9 888.12"}}),
    [](const ::testing::TestParamInfo<TReportCase> &info) { return std::string(info.param.Name); });

// Walks through ReportInfos, so a report added there is covered without touching this test. The
// period of 2 to 3 October falls between the lines of the 1st and the 4th; the cash flow is chosen
// by year and month, so it gets a year without any lines.
TEST_F(Rendered, AnEmptyPeriodSaysSoOnOnePage)
{
    for (const TReportInfo &info : ReportInfos()) {
        // The continuity report has no period: an account without statements is its empty case.
        TReportData data = info.Kind == TReportKind::CashFlow ? ReadCashFlow(*B.Connector, 2030, 0)
            : info.Kind == TReportKind::StatementContinuity ? ReadContinuityReport(*B.Connector, QStringLiteral("999"))
                                                            : Read(info.Kind, "2021-10-02", "2021-10-03");
        const TReportRenderer r(std::move(data), QString());
        ASSERT_TRUE(r.IsEmpty()) << info.Title;
        EXPECT_TRUE(r.Html().contains(QStringLiteral("class=\"empty\""))) << info.Title;
        EXPECT_FALSE(r.Html().contains(QStringLiteral("<thead>"))) << info.Title;
        QTemporaryDir dir;
        QPdfWriter writer(dir.filePath(QStringLiteral("empty.pdf")));
        // Paint returns the number of pages. An empty report must still print one, so that its
        // message reaches the reader.
        EXPECT_EQ(r.Paint(writer), 1) << info.Title;
    }
}

// The 150 added fees and the six lines of SetUp make 156 lines, enough for at least three pages.
// The amounts differ by a cent each, from 1.00 to 2.49.
TEST_F(Rendered, LongListingRepeatsTheColumnHeadsOnEveryPage)
{
    for (int i = 0; i < 150; ++i)
        B.Add({"2021-10-10", -(100 + i), "7000", "Bank charges", "Fee", "MANY FEES"});
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    TReportRenderer(Read(TReportKind::TransactionListing), QString()).WritePdf(pdf);
    // pdftotext ends every page, the last one too, with a form feed. Splitting therefore leaves an
    // empty piece at the end, and without SkipEmptyParts the page count would be one too high.
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Bank description"))) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())))
            << "page " << i + 1;
    }
}

// A statement of a busy account: the pages are cut between lines, so no line may be lost or
// printed twice at a cut, the opening balance stands on the first page only, the totals on the
// last, and every page carries the column heads and its own page number.
TEST_F(Rendered, ALongListingKeepsEveryLineAndItsTotalsAcrossThePages)
{
    constexpr int kMany = 1200;
    TCents manyWithdrawn = 0;
    for (int i = 0; i < kMany; ++i) {
        // The number is padded to four digits, so 7 gives "FEE 0007". Every memo is then different
        // and has the fixed length that the search pattern below relies on. The byte array is a
        // named variable because Add receives a bare pointer into it.
        const QByteArray memo = QStringLiteral("FEE %1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        B.Add({"2021-10-10", -(100 + i), "7000", "Bank charges", "Fee", memo.constData()});
        // Adds up to 1200 * 100 + (0 + 1 + ... + 1199) = 120000 + 719400 = 839400 cents, which is
        // used for the totals on the last page.
        manyWithdrawn += 100 + i;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("busy.pdf"));
    TReportRenderer(Read(TReportKind::TransactionListing), QString()).WritePdf(pdf);
    const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 10);

    // Exactly one space and four digits must follow, so the plain "SERVICE FEE" lines of SetUp are
    // not counted.
    static const QRegularExpression fee(QStringLiteral("FEE (\\d{4})"));
    // One counter for each added fee. After all pages are read, 0 means a line was lost at a page
    // cut and 2 means it was printed on both sides of one.
    QList<int> seen(kMany, 0);
    for (int i = 0; i < pages.size(); ++i) {
        const QString &page = pages[i];
        EXPECT_TRUE(page.contains(QStringLiteral("Bank description"))) << "page " << i + 1;
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()))) << "page " << i + 1;
        // Comparing the two truth values checks both directions at once: the text must be on the
        // first page and must be absent from every other. The totals are checked the same way
        // against the last page.
        EXPECT_EQ(page.contains(QStringLiteral("Opening balance")), i == 0) << "page " << i + 1;
        EXPECT_EQ(page.contains(QStringLiteral("Totals (")), i + 1 == pages.size()) << "page " << i + 1;
        for (auto it = fee.globalMatch(page); it.hasNext();)
            ++seen[it.next().captured(1).toInt()];
    }
    for (int i = 0; i < kMany; ++i)
        EXPECT_EQ(seen[i], 1) << "FEE " << i;
    const QString &lastPage = pages.last();
    // The six lines of SetUp count too, so 1206 lines are expected. Withdrawals are 761238 +
    // 839400 = 1600638 cents and the closing balance is 2988812 - 839400 = 2149412; deposits stay
    // at 17 500.50 because only fees were added.
    EXPECT_TRUE(lastPage.contains(QStringLiteral("Totals (%1 lines)").arg(kMany + 6))) << lastPage.toStdString();
    EXPECT_TRUE(lastPage.contains(FormatCents(761238 + manyWithdrawn))) << lastPage.toStdString();
    EXPECT_TRUE(lastPage.contains(FormatCents(2988812 - manyWithdrawn))) << lastPage.toStdString();
    EXPECT_TRUE(lastPage.contains(QStringLiteral("17 500.50")));
}

// A text wider than its column is cut with an ellipsis instead of running into the next
// column; and a long print tells how far it is: every line measured, then each page once.
TEST_F(Rendered, ALongTextIsCutToItsColumnAndTheWayIsReported)
{
    for (int i = 0; i < 300; ++i)
        B.Add({"2021-10-11", -(100 + i), "7000", "Bank charges", "Fee", "FEE"});
    // The memo has a recognisable start and end, so the test can tell that the beginning was
    // printed and the tail was cut. The amount, 42.42, stands in another column and must survive
    // the cut.
    B.Add({"2021-10-12", -4242, "7000", "Bank charges", "Fee",
           "WIDEMEMO ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ ABCDEFGHIJKLMNOPQRSTUVWXYZ END"});
    const TReportRenderer r(Read(TReportKind::TransactionListing), QString());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("wide.pdf"));
    int pages = 0;
    {
        // The writer lives in its own block, so it is destroyed before PdfText opens the file
        // further down.
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        QList<std::tuple<TPaintStep, int, int>> heard;
        // The callback only records what it hears. The order and the totals are judged afterwards,
        // when the page count returned by Paint is known.
        pages = r.Paint(writer, 0, 0, [&](TPaintStep step, int done, int total) { heard.append({step, done, total}); });
        ASSERT_GE(pages, 3);
        const int lines = int(r.Data().Rows.size());
        QList<int> painted;
        int measured = 0;
        bool paintingStarted = false;
        for (const auto &[step, done, total] : heard) {
            if (step == TPaintStep::Measuring) {
                EXPECT_FALSE(paintingStarted) << "measuring after painting began";
                EXPECT_EQ(total, lines);
                // Measuring may report in steps larger than one line, but each report must be
                // further on than the last. Together with the check after the loop this means it
                // starts above 0 and ends exactly at the number of lines.
                EXPECT_GT(done, measured);
                measured = done;
            } else {
                paintingStarted = true;
                EXPECT_EQ(total, pages);
                painted << done;
            }
        }
        EXPECT_EQ(measured, lines);
        // Painting is held to a stricter rule than measuring: page numbers 1 to the last, each
        // reported once and in order.
        QList<int> all;
        for (int page = 1; page <= pages; ++page)
            all << page;
        EXPECT_EQ(painted, all);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString text = PdfText(pdf);
    // One form feed per page, so the file must hold as many pages as Paint returned.
    EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
    EXPECT_TRUE(text.contains(QStringLiteral("WIDEMEMO ABCDEF"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("XYZ END")));
    // U+2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(text.contains(QChar(0x2026)));
    EXPECT_TRUE(text.contains(QStringLiteral("42.42")));
}

// The preview saves the report as its HTML file and loads only such a file again.
TEST_F(Rendered, ASavedReportReadsBackAndAnythingElseIsRefused)
{
    QTemporaryDir dir;
    const QString html = TReportRenderer(Read(TReportKind::SplitTransactions), QString()).Html();
    const QString saved = dir.filePath(QStringLiteral("saved.html"));
    WriteSavedReport(saved, html);
    const TSavedReport back = ReadSavedReport(saved);
    EXPECT_EQ(back.Title, QStringLiteral("Split Transaction Report"));
    EXPECT_EQ(back.Html, html);

    // One file that must be refused, and a part of the message the user must see. The messages
    // separate three situations: the file cannot be read, it is something else entirely, or it is
    // a saved report that is no longer whole.
    struct TBadFile {
        const char *Name;
        QByteArray Bytes; // empty: no file at all
        const char *Says;
    };
    const QByteArray utf8 = html.toUtf8();
    // The not-utf8 case puts bytes that can never occur in UTF-8 after the first 80 bytes of a
    // good report, and it counts as foreign. The last two cases keep the beginning and lose the
    // end: one third of the file, or only the final 8 bytes, the length of a closing html tag and
    // a newline. Both must be reported as damaged.
    const QList<TBadFile> bad = {
        {"missing", {}, "Could not read"},
        {"foreign", "<!DOCTYPE html>\n<html><body><p>Some other page</p></body></html>\n",
         "is not a report saved by Tillora"},
        {"text", "Date,Amount\n2021-10-01,15.00\n", "is not a report saved by Tillora"},
        {"not-utf8", utf8.left(80) + QByteArray("\xff\xfe\xff") + utf8.mid(80), "is not a report saved by Tillora"},
        {"cut-short", utf8.left(utf8.size() * 2 / 3), "is damaged"},
        {"without-end", utf8.left(utf8.size() - 8), "is damaged"},
    };
    for (const TBadFile &b : bad) {
        const QString file = dir.filePath(QString::fromLatin1(b.Name) + QStringLiteral(".html"));
        // The "missing" case has no bytes, so nothing is written and the path given to
        // ReadSavedReport does not exist.
        if (!b.Bytes.isEmpty()) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(b.Bytes);
        }
        try {
            ReadSavedReport(file);
            // Reached only if the call did not throw, which is the failure here. Every message
            // must also name the file, so the user knows which one was refused.
            ADD_FAILURE() << b.Name << " was read";
        } catch (const TTilloraError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(b.Says)))
                << b.Name << ": " << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(file)) << b.Name;
        }
    }
}

// Only one template is placed in the folder. The listing must use it, while the split report, read
// with the same folder, must fall back to the template built into the program's resources.
TEST_F(Rendered, AUserTemplateInTheReportsFolderWins)
{
    QTemporaryDir folder;
    {
        // The block closes the file, so the template is completely on disk before a renderer looks
        // for it.
        QFile f(folder.filePath(QStringLiteral("obsimplelist.lrf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!--lrf body--><p>Our own layout: {{LineCount}} lines, closing {{ClosingBalance|money}}</p>"
                "{{#rows}}<i>{{SMemo}}</i>{{/rows}}");
    }
    const TReportRenderer own(Read(TReportKind::TransactionListing), folder.path());
    EXPECT_TRUE(own.Html().contains(QStringLiteral("<p>Our own layout: 6 lines, closing 29 888.12</p>")));
    EXPECT_TRUE(own.Html().contains(QStringLiteral("<i>RENT &amp; LEVY</i>")));
    // The other reports keep the shipped layout.
    const TReportRenderer shipped(Read(TReportKind::SplitTransactions), folder.path());
    EXPECT_TRUE(shipped.Html().contains(QStringLiteral("<h1>Split Transaction Report</h1>")));
    EXPECT_EQ(TemplateSource(QStringLiteral("obSplitlist"), folder.path()),
              QStringLiteral(":/reports/obSplitlist.lrf"));
}

TEST_F(Rendered, AMissingTemplateIsAnError)
{
    // The data is valid and only the template's name is changed, so the error can come from
    // nothing but the lookup. It is raised while the renderer is constructed, before any HTML is
    // asked for.
    TReportData data = Read(TReportKind::TransactionListing);
    data.Template = QStringLiteral("obnosuch");
    EXPECT_THROW(TReportRenderer(data, QString()), TTilloraError);
}

// ---- the template language ----

namespace {

struct TExprCase {
    const char *Name;
    const char *Template;
    const char *Expected;
};

class TemplateExpressions : public ::testing::TestWithParam<TExprCase> {};

// Data made by hand, without books, so the language can be tested alone. The variables cover each
// value type the tests use: text, whole cents, a fraction and a date.
TReportData SmallData()
{
    TReportData d;
    d.Template = QStringLiteral("test");
    d.Variables = {{QStringLiteral("BankName"), QStringLiteral("111  First Bank")},
                   {QStringLiteral("CashBook"), QStringLiteral("8400  Current")},
                   {QStringLiteral("neg"), qint64(-123456)},
                   {QStringLiteral("half"), 2.345},
                   {QStringLiteral("neghalf"), -2.345},
                   {QStringLiteral("day"), QDate(2021, 3, 7)},
                   {QStringLiteral("text"), QStringLiteral("a < b & c")},
                   {QStringLiteral("quoted"), QStringLiteral("say \"hi\"")},
                   {QStringLiteral("zero"), qint64(0)},
                   {QStringLiteral("cents"), qint64(-5)},
                   {QStringLiteral("thousand"), qint64(100000)},
                   {QStringLiteral("million"), qint64(-123456789)},
                   {QStringLiteral("least"), std::numeric_limits<qint64>::min()},
                   {QStringLiteral("yearend"), QDate(1999, 12, 31)}};
    auto row = [](const char *acc, qint64 amount) {
        return QVariantMap{{QStringLiteral("SAllocate"), QString::fromLatin1(acc)}, {QStringLiteral("Amount"), amount}};
    };
    // Account 4000 appears in two separate runs. This is deliberate: groups are formed from
    // neighbouring rows, so the test expects three groups, not two. The sum is 100 + 250 - 999 + 1
    // = -648 cents, or -6.48.
    d.Rows = {row("4000", 100), row("4000", 250), row("7000", -999), row("4000", 1)};
    return d;
}

} // namespace

TEST_P(TemplateExpressions, Expand)
{
    const TReportData d = SmallData();
    TTemplateScope scope;
    // The scope keeps a pointer to the data, so the data must outlive every expansion made with
    // it.
    scope.Data = &d;
    EXPECT_EQ(ExpandSection(TTemplateSection::Parse(QString::fromUtf8(GetParam().Template)), scope).toStdString(),
              GetParam().Expected);
}

// In the money case, -5 cents checks that the sign survives when the whole part is 0, and "least"
// is the smallest 64-bit number, whose positive counterpart does not fit in the type, so
// formatting cannot simply negate it. In the group case the first footer gives 100 + 250 = 350
// cents over 2 rows, printed as 3.50/2, and account 4000 opens a second group after 7000.
INSTANTIATE_TEST_SUITE_P(
    Language, TemplateExpressions,
    ::testing::Values(
        TExprCase{"AbsOfCents", "{{ABS(neg)|money}}", "1 234.56"},
        TExprCase{"MoneyKeepsTheSign", "{{neg|money}}", "-1 234.56"},
        TExprCase{"RoundHalfAwayFromZero", "{{ROUND(half)}} {{ROUND(neghalf)}}", "2.35 -2.35"},
        TExprCase{"DayOfTheMonthTwoDigits", "{{GETDAYDATE(day)}}", "07"},
        TExprCase{"BankAndCashBook", "{{GETBANKNAME()}}|{{GETCASHBOOK}}", "111  First Bank|8400  Current"},
        TExprCase{"MoneyGroupsThousandsFromTheRight",
                  "{{zero|money}}|{{cents|money}}|{{thousand|money}}|{{million|money}}|{{least|money}}",
                  "0.00|-0.05|1 000.00|-1 234 567.89|-92 233 720 368 547 758.08"},
        TExprCase{"DatesAsDayMonthYear", "{{day|date}} {{yearend|date}} {{yearend}}",
                  "07/03/2021 31/12/1999 31/12/1999"},
        TExprCase{"TextIsEscaped", "{{text}}|{{quoted}}", "a &lt; b &amp; c|say &quot;hi&quot;"},
        TExprCase{"UnknownNameIsBlank", "[{{nosuch}}]", "[]"},
        TExprCase{"RowsWithGroupFooters",
                  "{{#rows}}{{#groupheader SAllocate}}<{{SAllocate}}>{{/groupheader}}{{Amount}};"
                  "{{#groupfooter SAllocate}}={{GROUPSUM(Amount)|money}}/{{GROUPCOUNT()}} {{/groupfooter}}{{/rows}}",
                  "<4000>100;250;=3.50/2 <7000>-999;=-9.99/1 <4000>1;=0.01/1 "},
        TExprCase{"RowFieldsInAnotherCaseOnEveryRow", "{{#rows}}{{sallocate}}:{{AMOUNT|money}} {{/rows}}",
                  "4000:1.00 4000:2.50 7000:-9.99 4000:0.01 "},
        TExprCase{"SumOverAllRows", "{{SUM(Amount)|money}} of {{COUNT()}}", "-6.48 of 4"}),
    [](const ::testing::TestParamInfo<TExprCase> &info) { return std::string(info.param.Name); });

// Dates follow the books' short date format (the settings window's), as the main grid does.
TEST(TemplateLanguage, DatesFollowTheBooksDateFormat)
{
    // The format is shared by the whole process. A copy is taken and the guard puts it back on
    // leaving the test, since other cases here expect dates as day/month/year.
    const TProcessFormat kept = ProcessFormat();
    const auto restore = qScopeGuard([&] { ProcessFormat() = kept; });
    const TReportData d = SmallData();
    TTemplateScope scope;
    scope.Data = &d;
    // Parsed once, before the format is changed, and expanded twice with different results. So the
    // date format has to be looked up during expansion and must not be fixed while parsing.
    const auto section = TTemplateSection::Parse(QStringLiteral("{{day|date}} {{yearend}}"));
    ProcessFormat().DateYmd = true;
    ProcessFormat().DateSeparator = QLatin1Char('-');
    EXPECT_EQ(ExpandSection(section, scope), QStringLiteral("2021-03-07 1999-12-31"));
    ProcessFormat().DateYmd = false;
    ProcessFormat().DateSeparator = QLatin1Char('.');
    EXPECT_EQ(ExpandSection(section, scope), QStringLiteral("07.03.2021 31.12.1999"));
}

struct TBadTemplate {
    const char *Name;
    const char *Template;
};

class BrokenTemplates : public ::testing::TestWithParam<TBadTemplate> {};

// Faults of structure must be found by Parse itself, before any data is there, so a broken user
// template is refused at once and not halfway through a report.
TEST_P(BrokenTemplates, AreRefusedWithAnError)
{
    EXPECT_THROW(TReportTemplate::Parse(QStringLiteral("t"), QString::fromUtf8(GetParam().Template)), TTilloraError);
}

INSTANTIATE_TEST_SUITE_P(
    Language, BrokenTemplates,
    ::testing::Values(TBadTemplate{"UnclosedBlock", "{{#rows}}x"}, TBadTemplate{"StrayClose", "x{{/rows}}"},
                      TBadTemplate{"UnclosedTag", "{{money"}, TBadTemplate{"UnclosedCall", "{{ABS(x}}"},
                      TBadTemplate{"UnknownSection", "<!--lrf sidebar-->x"}),
    [](const ::testing::TestParamInfo<TBadTemplate> &info) { return std::string(info.param.Name); });

TEST(TemplateLanguage, AnUnknownFunctionIsAnErrorWhenWritten)
{
    const TReportData d = SmallData();
    TTemplateScope scope;
    scope.Data = &d;
    // Parsing and expanding stand inside the same check, so the test passes whichever of the two
    // raises the error.
    EXPECT_THROW(ExpandSection(TTemplateSection::Parse(QStringLiteral("{{FROB(1)}}")), scope), TTilloraError);
}

// ---- tillora-cli report ----

namespace {

// The exit code starts at -1, a value that none of the cases expects.
struct TCliRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs the real command line program as a child process. Its environment points the data folder
// and the secret store at places the test controls, so the settings of the person running the
// tests play no part.
TCliRun RunReportCli(const QStringList &args, const QString &dataDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TILLORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("TILLORA_SECRET_STORE"), QStringLiteral("file"));
    // 2022-01-05 09:30 UTC
    env.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QStringLiteral("1641375000"));
    // SOURCE_DATE_EPOCH is a moment in UTC. Without a fixed time zone the printed hour would
    // change with the machine, and "09:30" would not match.
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    p.setProcessEnvironment(env);
    p.start(CliPath(), QStringList{QStringLiteral("report")} + args);
    // Closes the child's standard input, so a program that tried to read from it would meet the
    // end of the input instead of waiting until the timeout.
    p.closeWriteChannel();
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

struct TCliCase {
    const char *Name;
    QStringList Args; // after the books options; "OUT" stands for the output file
    int ExitCode;
    QStringList FileTexts; // in the written HTML
    const char *Says;      // on standard output or error
};

class CliReport : public Rendered, public ::testing::WithParamInterface<TCliCase> {};

} // namespace

TEST_P(CliReport, WritesTheReport)
{
    const TCliCase &c = GetParam();
    // The child process cannot see the GlobalVars filled in SetUp. The link from bank account 111
    // to cash book 8400 must therefore be stored in the books, or the heading would have no cash
    // book to show.
    B.Connector->WriteBankLedger(QStringLiteral("111"), QStringLiteral("8400"), QStringLiteral("Current account"));
    QTemporaryDir data;
    const QString out = data.filePath(QStringLiteral("out.html"));
    QStringList args;
    // The output path is known only once the temporary folder exists, so the cases carry the word
    // OUT and it is replaced here.
    for (const QString &a : c.Args)
        args << (a == QLatin1String("OUT") ? out : a);
    const TCliRun run = RunReportCli(args + QStringList{QStringLiteral("--books"), B.Dir.path()}, data.path());
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
    // Both streams are joined, so a case need not say whether its message is a result on standard
    // output or a complaint on standard error.
    EXPECT_TRUE((run.Out + run.Err).contains(QString::fromLatin1(c.Says)))
        << run.Out.toStdString() << run.Err.toStdString();
    QFile f(out);
    // A case without expected texts is one that must fail, and then no output file may be left
    // behind.
    if (c.FileTexts.isEmpty()) {
        EXPECT_FALSE(f.exists());
        return;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (const QString &text : c.FileTexts)
        EXPECT_TRUE(html.contains(text)) << text.toStdString();
}

// The command line prints the books' date format, as the desktop does.
TEST_F(Rendered, TheCommandLineReportFollowsTheBooksDateFormat)
{
    B.Connector->WriteBankLedger(QStringLiteral("111"), QStringLiteral("8400"), QStringLiteral("Current account"));
    // The format is stored as settings in the books, not set through ProcessFormat, since a change
    // in this process would not reach the child. With these two values 1 October must print as
    // 2021-10-01.
    B.Connector->WriteSetting(0, QStringLiteral("Date_Fmt"), QStringLiteral("1"), QString());
    B.Connector->WriteSetting(0, QStringLiteral("Date_Sep"), QStringLiteral("-"), QString());
    QTemporaryDir data;
    const QString out = data.filePath(QStringLiteral("out.html"));
    const TCliRun run = RunReportCli({QStringLiteral("listing"), QStringLiteral("--account"), QStringLiteral("111"),
                                      QStringLiteral("--from"), QStringLiteral("2021-10-01"), QStringLiteral("--to"),
                                      QStringLiteral("2021-10-31"), QStringLiteral("--html"), out,
                                      QStringLiteral("--books"), B.Dir.path()},
                                     data.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("Period: 2021-10-01 to 2021-10-31"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("01/10/2021")));
}

// Wrong arguments end with exit code 2 and no file. An empty period is not an error: the exit code
// is 0, the file is written, and the notice appears both in it and on the console. October's
// listing must total 1234 + 700000 + 50005 = 751239 cents of withdrawals, or 7 512.39, and
// deposits only leaves 2 of the 6 lines, 1500000 + 250050 cents.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliReport,
    ::testing::Values(
        TCliCase{"ListingOfAPeriod",
                 {"listing", "--account", "111", "--from", "2021-10-01", "--to", "2021-10-31", "--html", "OUT"},
                 0,
                 {"<h1>Transaction Listing</h1>", "Cash book: 8400  Current account", "Printed 2022-01-05 09:30",
                  "RENT &amp; LEVY", "15 000.00", "7 512.39"},
                 "wrote "},
        TCliCase{"CashFlowFromOctober",
                 {"cashflow", "--from", "2021-10-01", "--html", "OUT"},
                 0,
                 {"<th class=\"amt\">October</th>", "<th class=\"amt\">March</th>", "-7 512.39", "9 888.12"},
                 "wrote "},
        TCliCase{"DepositsOnly",
                 {"listing", "--account", "111", "--from", "2021-10-01", "--to", "2021-12-31", "--deposits-only",
                  "--html", "OUT"},
                 0,
                 {"Totals (2 lines)", "17 500.50"},
                 "wrote "},
        TCliCase{"EmptyPeriodSaysSo",
                 {"daily-balance", "--account", "111", "--from", "2022-02-01", "--to", "2022-02-28", "--html", "OUT"},
                 0,
                 {"There are no transactions in this period."},
                 "There are no transactions in this period."},
        TCliCase{"UnknownReport", {"ledger", "--html", "OUT"}, 2, {}, "report needs one report name"},
        TCliCase{"NoOutput", {"listing"}, 2, {}, "report needs --pdf FILE or --html FILE"},
        TCliCase{"ToBeforeFrom",
                 {"listing", "--from", "2021-10-31", "--to", "2021-10-01", "--html", "OUT"},
                 2,
                 {},
                 "--to not before --from"}),
    [](const ::testing::TestParamInfo<TCliCase> &info) { return std::string(info.param.Name); });
