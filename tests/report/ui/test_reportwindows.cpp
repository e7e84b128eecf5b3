// The report windows offscreen: the option dialogs keep what was typed for next time, and the
// preview finds text and writes the PDF and HTML a person asks for.
#include "report/ui/freportoptions.h"
#include "report/ui/freportpreview.h"

#include "core/globals.h"
#include "../reportbooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// GoogleTest makes a new fixture object for each test, so each one starts on fresh books with one
// positive amount and two negative ones. The dates split them as well: two fall in October 2021
// and one in November.
class ReportWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the day pinned, a dialog that has no stored dates gets a known default, 5 January
        // 2022, on whatever day the tests run.
        SetTodayProvider([] { return QDate(2022, 1, 5); });
        B.Add({"2021-10-01", 1500000, "4000", "Sales", "Cash sale", "DEPOSIT SHOP"});
        B.Add({"2021-10-02", -1234, "7000", "Bank charges", "Fee", "SERVICE FEE"});
        B.Add({"2021-11-02", -5000, "7000", "Bank charges", "Fee", "NOVEMBER FEE"});
    }
    // The provider is set through a free function and not held by the fixture, so an empty one is
    // put back here to keep the pinned day from reaching a later test in the same process.
    void TearDown() override { SetTodayProvider({}); }

    TReportBooks B;
    // Bound to the connector inside B, so B has to be declared first: members are initialised in
    // the order they are declared.
    TdmSQL3 &C = *B.Connector;
};

// Keeps the order of the rows, so a comparison of the joined memos checks the sorting of a report
// as well as its content.
QStringList Memos(const TReportData &data)
{
    QStringList out;
    for (const QVariantMap &row : data.Rows)
        out << ReportField(row, QStringLiteral("SMemo")).toString();
    return out;
}

} // namespace

TEST_F(ReportWindows, StatementOptionsOfferTheDatesTypedLastTime)
{
    {
        // The block destroys this dialog before the next is made, so the dates seen further down
        // come from the books and not from a live widget.
        TfmStatementOptions dialog(TReportKind::TransactionListing, C, QStringLiteral("111"));
        EXPECT_EQ(dialog.edtTo->date(), QDate(2022, 1, 5));
        dialog.edtFrom->setDate(QDate(2021, 10, 1));
        dialog.edtTo->setDate(QDate(2021, 10, 31));
        // Both kinds unticked print both.
        dialog.cbWithdraws->setChecked(false);
        dialog.cbDeposits->setChecked(false);
        // No event loop runs here: mouseClick delivers the press and release before it returns, so
        // the handler's effects can be read straight away.
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.cbWithdraws->isChecked());
        EXPECT_TRUE(dialog.cbDeposits->isChecked());
        // The fee of 2 November lies after the end date of 31 October and stays out.
        EXPECT_EQ(Memos(dialog.Data()).join(QLatin1Char('|')).toStdString(), "DEPOSIT SHOP|SERVICE FEE");
    }
    // The next dialog, also a balance one, opens on those dates; its own dates go under its type.
    TfmAccBal balance(2, C, QStringLiteral("111"));
    EXPECT_EQ(balance.windowTitle(), QStringLiteral("Balance Per Day Options"));
    EXPECT_EQ(balance.edtFrom->date(), QDate(2021, 10, 1));
    EXPECT_EQ(balance.edtTo->date(), QDate(2021, 10, 31));
    // The wider range takes in the fee of 2 November, and unticking the deposits drops DEPOSIT
    // SHOP, which leaves the two fees.
    balance.edtTo->setDate(QDate(2021, 11, 30));
    balance.cbDeposits->setChecked(false);
    QTest::mouseClick(balance.btnOk, Qt::LeftButton);
    EXPECT_EQ(Memos(balance.Data()).join(QLatin1Char('|')).toStdString(), "SERVICE FEE|NOVEMBER FEE");
    // The 2 given to the constructor is part of the key, and the date is stored as year-month-day
    // text.
    EXPECT_EQ(C.ReadSetting(1, QStringLiteral("rep2_todate")), QStringLiteral("2021-11-30"));
    // A dialog of a third kind also opens on 30 November, so the dates last confirmed are offered
    // across kinds and not only under the type that stored them.
    EXPECT_EQ(TfmStatementOptions(TReportKind::SplitTransactions, C, QStringLiteral("111")).edtTo->date(),
              QDate(2021, 11, 30));
}

TEST_F(ReportWindows, CashFlowOptionsOpenOnTheStoredMonth)
{
    {
        TfmBudOptions dialog(C);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("CashFLow Report Options"));
        // With nothing stored yet the dialog opens on January 2011, whatever day the provider
        // gives.
        EXPECT_EQ(dialog.edtYear->text(), QStringLiteral("2011"));
        EXPECT_EQ(dialog.cbMonth->currentText(), QStringLiteral("January"));
        // Text that is no number does not block the button: the year becomes 2017 and is not
        // counted on from the 2011 shown before.
        dialog.edtYear->setText(QStringLiteral("twenty"));
        QTest::mouseClick(dialog.btnNextYear, Qt::LeftButton);
        EXPECT_EQ(dialog.edtYear->text(), QStringLiteral("2017"));
        dialog.edtYear->setText(QStringLiteral("2022"));
        // One back from 2022 gives the 2021 that the second dialog must open on.
        QTest::mouseClick(dialog.btnPrevYear, Qt::LeftButton);
        // The combo box counts from zero, so index 9 is October.
        dialog.cbMonth->setCurrentIndex(9);
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Data().Variables.value(QStringLiteral("month1")).toString(), QStringLiteral("October"));
        // The fourth month is three after October, so the columns must run on past the end of the
        // year.
        EXPECT_EQ(dialog.Data().Variables.value(QStringLiteral("month4")).toString(), QStringLiteral("January"));
        // The three transactions lie on two accounts, 4000 and 7000, and come to two rows.
        EXPECT_EQ(dialog.Data().Rows.size(), 2);
    }
    TfmBudOptions again(C);
    EXPECT_EQ(again.edtYear->text(), QStringLiteral("2021"));
    EXPECT_EQ(again.cbMonth->currentText(), QStringLiteral("October"));
}

TEST_F(ReportWindows, CashFlowOptionsKeepTheMonthWhenClosed)
{
    {
        TfmBudOptions dialog(C);
        dialog.cbMonth->setCurrentIndex(4);
        QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
    }
    // May, index 4, and not the default January: Cancel stores the chosen month just as OK does.
    EXPECT_EQ(TfmBudOptions(C).cbMonth->currentText(), QStringLiteral("May"));
}

TEST_F(ReportWindows, PreviewFindsZoomsAndWritesFiles)
{
    TStatementOptions o;
    o.From = QDate(2021, 10, 1);
    o.To = QDate(2021, 11, 30);
    o.Account = QStringLiteral("111");
    TfmReportPreview preview(
        std::make_unique<TReportRenderer>(ReadTransactionReport(C, TReportKind::TransactionListing, o)));
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Transaction Listing"));
    EXPECT_TRUE(preview.FindNext(QStringLiteral("NOVEMBER FEE")));
    EXPECT_EQ(preview.View->textCursor().selectedText(), QStringLiteral("NOVEMBER FEE"));
    // The search goes on from the first place found, and round to the start.
    EXPECT_TRUE(preview.FindNext(QStringLiteral("FEE")));
    EXPECT_TRUE(preview.FindNext(QStringLiteral("FEE")));
    EXPECT_FALSE(preview.FindNext(QStringLiteral("NO SUCH LINE")));
    preview.ZoomBy(2);
    EXPECT_EQ(preview.Zoom(), 120);
    preview.ZoomBy(-30);
    EXPECT_EQ(preview.Zoom(), 50);

    QTemporaryDir dir;
    preview.SavePdf(dir.filePath(QStringLiteral("r.pdf")));
    preview.SaveHtml(dir.filePath(QStringLiteral("r.html")));
    QFile pdf(dir.filePath(QStringLiteral("r.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF-"));
    QFile html(dir.filePath(QStringLiteral("r.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().contains("NOVEMBER FEE"));
}

// A listing longer than one document lays out quickly shows its printed pages: a find goes to
// the page that holds the text, on through the pages and round to the start, the zoom follows,
// and what the preview writes is the whole report.
TEST_F(ReportWindows, ALongListingShowsItsPrintedPages)
{
    const int many = int(TfmReportPreview::kPagedFromLines) + 200;
    for (int i = 0; i < many; ++i) {
        const QByteArray memo = QStringLiteral("CARD %1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        const QByteArray id = QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
        B.Add({"2021-10-15", -(100 + i), "7000", "Bank charges", "Fee", memo.constData(), "111", 0, 0, id.constData()});
    }
    TStatementOptions o;
    o.From = QDate(2021, 10, 1);
    o.To = QDate(2021, 11, 30);
    o.Account = QStringLiteral("111");
    TfmReportPreview preview(
        std::make_unique<TReportRenderer>(ReadTransactionReport(C, TReportKind::TransactionListing, o)));
    ASSERT_TRUE(preview.ShowsPages());
    ASSERT_NE(preview.Pages, nullptr);
    const int pages = preview.Pages->pageCount();
    ASSERT_GE(pages, 20);

    // The first line is on the first page, the last card on the last page but the totals'.
    EXPECT_TRUE(preview.FindNext(QStringLiteral("DEPOSIT SHOP")));
    EXPECT_EQ(preview.FoundPage(), 1);
    EXPECT_EQ(preview.Pages->currentPage(), 1);
    EXPECT_TRUE(preview.FindNext(QStringLiteral("card %1").arg(many - 1)));
    const int lastCard = preview.FoundPage();
    EXPECT_GE(lastCard, pages - 1);
    EXPECT_EQ(preview.Pages->currentPage(), lastCard);
    EXPECT_TRUE(preview.FindNext(QStringLiteral("NOVEMBER FEE")));
    EXPECT_GE(preview.FoundPage(), lastCard);
    // Round to the start: the first card again.
    EXPECT_TRUE(preview.FindNext(QStringLiteral("CARD 0000")));
    EXPECT_EQ(preview.FoundPage(), 1);
    EXPECT_TRUE(preview.FindNext(QStringLiteral("Totals (%1 lines)").arg(many + 3)));
    EXPECT_EQ(preview.FoundPage(), pages);
    EXPECT_FALSE(preview.FindNext(QStringLiteral("NO SUCH LINE")));
    EXPECT_EQ(preview.FoundPage(), pages);

    preview.ZoomBy(3);
    EXPECT_DOUBLE_EQ(preview.Pages->zoomFactor(), 1.3);
    if (qEnvironmentVariable("TILLORA_KEEP_REPORTS") == QLatin1String("1")) {
        preview.show();
        QTest::qWait(50);
        preview.grab().save(QStringLiteral("/tmp/LongListingPreview.png"));
    }

    QTemporaryDir dir;
    preview.SaveHtml(dir.filePath(QStringLiteral("long.html")));
    QFile html(dir.filePath(QStringLiteral("long.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QByteArray text = html.readAll();
    EXPECT_TRUE(text.contains("CARD 0000"));
    EXPECT_TRUE(text.contains(QStringLiteral("CARD %1").arg(many - 1).toLatin1()));

    // A saved report loaded into it flows in one document again.
    preview.LoadFile(dir.filePath(QStringLiteral("long.html")));
    EXPECT_FALSE(preview.ShowsPages());
    EXPECT_TRUE(preview.FindNext(QStringLiteral("CARD 0000")));
    EXPECT_EQ(preview.View->textCursor().selectedText(), QStringLiteral("CARD 0000"));
}

// What the preview saves it loads again: the same report shows, under its own title, and is
// saved once more unchanged; a file that is no saved report is refused and the preview keeps
// showing what it showed.
TEST_F(ReportWindows, PreviewLoadsTheReportItSaved)
{
    TStatementOptions o;
    o.From = QDate(2021, 10, 1);
    o.To = QDate(2021, 11, 30);
    o.Account = QStringLiteral("111");
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("listing.html"));
    {
        TfmReportPreview first(
            std::make_unique<TReportRenderer>(ReadTransactionReport(C, TReportKind::TransactionListing, o)));
        first.SaveHtml(saved);
    }
    // Another report in the preview, and the books changed since the listing was saved.
    B.Add({"2021-10-03", -777, "7000", "Bank charges", "Fee", "LATER FEE"});
    TfmReportPreview preview(
        std::make_unique<TReportRenderer>(ReadTransactionReport(C, TReportKind::BalancePerDay, o)));
    ASSERT_EQ(preview.windowTitle(), QStringLiteral("Balance Per Day"));

    preview.LoadFile(saved);
    ASSERT_TRUE(preview.Loaded().has_value());
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Transaction Listing"));
    EXPECT_TRUE(preview.FindNext(QStringLiteral("NOVEMBER FEE")));
    EXPECT_FALSE(preview.FindNext(QStringLiteral("LATER FEE")));
    const QString again = dir.filePath(QStringLiteral("again.html"));
    preview.SaveHtml(again);
    QFile a(saved), b(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    const QString pdf = dir.filePath(QStringLiteral("loaded.pdf"));
    preview.SavePdf(pdf);
    QFile p(pdf);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.read(5).startsWith("%PDF-"));

    const QString foreign = dir.filePath(QStringLiteral("foreign.html"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body><h1>Transaction Listing</h1></body></html>\n");
    f.close();
    EXPECT_THROW(preview.LoadFile(foreign), TTilloraError);
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Transaction Listing"));
    EXPECT_TRUE(preview.FindNext(QStringLiteral("NOVEMBER FEE")));
}
