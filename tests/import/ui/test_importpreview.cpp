// The import preview offscreen on personal books: Accept stores the statement, a second
// preview of the same file adds nothing, a failed save keeps the window and the books as
// they were, and the read-only state stores nothing.
#include "import/ui/fimportassist.h"
#include "import/ui/fimportpreview.h"

#include "core/globals.h"
#include "support/fakebroker.h"
#include "support/modalwindow.h"
#include "support/personalbooks.h"
#include "support/testenv.h"
#include "store/textwidths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QStackedWidget>
#include <QScopeGuard>
#include <QTest>

#include <zip.h>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Each test gets a fresh fixture, so its books start without the lines another test stored. The
// tests write further files beside the statement in the folder of the books.
class ImportPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file is closed when the local QFile goes out of scope, so its content is on disk
        // before a test body opens it.
        File = Books.Dir.filePath(QStringLiteral("march.csv"));
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The balances follow from the amounts: 885.00 + 500.00 = 1385.00, and 1385.00 - 20.10 =
        // 1364.90. A changed amount needs its balance and the expected labels changed too.
        f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62512345678\"\n"
                "Date,Description,Amount,Balance\n2021-03-01,CARD PURCHASE,-115.00,885.00\n"
                "2021-03-02,DEPOSIT,500.00,1385.00\n2021-03-03,FEE,-20.10,1364.90\n");
    }
    // Counts the stored lines of whichever account, so a line filed under a wrong account is still
    // noticed.
    int Count() { return Books.Rows(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")).value(0).toInt(); }

    TPersonalBooks Books;
    // Collects the messages shown during a test and hands out the queued answers. Messages add up
    // over the windows of one test, which is why later checks compare with an earlier count.
    TScopedFakeBroker Broker;
    QString File;
};

} // namespace

TEST_F(ImportPreview, AcceptStoresTheStatementOnceAndAFailedSaveKeepsTheWindow)
{
    {
        // The fourth argument marks the lines as reconciled and the last one makes the window
        // read-only. The block ends the window's life before the books are queried.
        TfmImportPreview preview(*Books.Connector, File, 41, false, false);
        ASSERT_TRUE(preview.Load());
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Bank File Content Preview"));
        // The amounts are split by sign: the deposit of 500.00 goes to this grid, the two negative
        // lines to the other.
        EXPECT_EQ(preview.gdBankDep->rowCount(), 1);
        EXPECT_EQ(preview.gdBankWithDr->rowCount(), 2);
        // The file states no opening balance. 1 000.00 is the first line's balance with its amount
        // taken back: 885.00 + 115.00.
        EXPECT_EQ(preview.lblstart->text(), QStringLiteral("1 000.00"));
        EXPECT_EQ(preview.lblend->text(), QStringLiteral("1 364.90"));
        EXPECT_EQ(preview.lblacc->text(), QStringLiteral("62512345678"));
        // The file writes its dates as yyyy-mm-dd, the window shows them day first.
        EXPECT_EQ(preview.Label10->text(), QStringLiteral("01/03/2021 - 03/03/2021"));
        EXPECT_EQ(preview.lblEncoding->text(), QStringLiteral("Encoding: UTF-8"));
        // An unknown account typed into "Allocation" is refused.
        preview.gdBankWithDr->item(0, itAccount)->setText(QStringLiteral("9999"));
        // Setting the text of the cell runs the check at once, so the result can be read without
        // any event processing.
        EXPECT_TRUE(preview.gdBankWithDr->item(0, itAccount)->text().isEmpty());
        EXPECT_EQ(Broker->Messages.size(), 1);
        // A known account brings its name along, and the name is stored with it.
        Books.Exec(QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID) VALUES "
                                  "('4000','Bank charges',0)"));
        // A description is put in first to show that the account's own name replaces it rather
        // than filling an empty cell.
        preview.gdBankWithDr->item(1, itAccountDesc)->setText(QStringLiteral("typed before"));
        preview.gdBankWithDr->item(1, itAccount)->setText(QStringLiteral("4000"));
        EXPECT_EQ(preview.gdBankWithDr->item(1, itAccountDesc)->text(), QStringLiteral("Bank charges"));
        // Still the one message from the refused 9999: a known account is taken silently.
        EXPECT_EQ(Broker->Messages.size(), 1);
        preview.AcceptStatement();
        EXPECT_EQ(preview.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Count(), 3);
    // Joining the columns with a bar gives one string per row. The line where 9999 was refused
    // must not appear, as its allocation stayed empty.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SAllocate || '|' || SAccountDesc FROM DnlBanks WHERE SAllocate <> ''")),
              QStringList{QStringLiteral("4000|Bank charges")});

    {
        TfmImportPreview again(*Books.Connector, File, 41, false, false);
        ASSERT_TRUE(again.Load());
        // The three lines are recognised as stored when the file is loaded, before Accept is
        // called.
        EXPECT_EQ(again.Importer().NewLines, 0);
        again.AcceptStatement();
        // Having nothing new to store still counts as accepted.
        EXPECT_EQ(again.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Count(), 3) << "the same file twice adds nothing";

    // The books refuse a line: the preview stays open, nothing is stored.
    QFile f(File);
    // Appending keeps the three stored lines in the file, so BOOM is the one new line and the save
    // depends on it.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("2021-03-04,BOOM,-1.00,1363.90\n");
    // Closing writes out the buffered line, otherwise the preview below could read the file
    // without it.
    f.close();
    // The trigger fires for this one memo and aborts the insert. Its text is looked for in the
    // message below, which shows that the reason from the database reaches the user.
    Books.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON DnlBanks WHEN NEW.SMemo='BOOM' "
                              "BEGIN SELECT RAISE(ABORT,'refused by test'); END"));
    // Both tables are captured, because a save that fails halfway must leave neither lines nor
    // parameters behind. The fixed order makes the two lists comparable.
    const QStringList before = Books.Rows(QStringLiteral("SELECT * FROM DnlBanks ORDER BY WRecordNo"))
        + Books.Rows(QStringLiteral("SELECT * FROM ObkParams ORDER BY rowid"));
    TfmImportPreview failing(*Books.Connector, File, 41, false, false);
    // The window has to be on show here, since the check that it stays open asks isVisible().
    failing.show();
    ASSERT_TRUE(failing.Load());
    // Taken after loading, so that the single message expected below belongs to the failed save.
    const int messages = int(Broker->Messages.size());
    failing.AcceptStatement();
    EXPECT_NE(failing.result(), QDialog::Accepted);
    EXPECT_TRUE(failing.isVisible());
    ASSERT_EQ(Broker->Messages.size(), messages + 1);
    EXPECT_TRUE(Broker->Messages.back().Text.contains(QStringLiteral("refused by test")));
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT * FROM DnlBanks ORDER BY WRecordNo"))
                  + Books.Rows(QStringLiteral("SELECT * FROM ObkParams ORDER BY rowid")),
              before);
    // The answer is queued before close(), so that a question raised while closing finds one
    // waiting.
    Broker->Answers = {mrYes};
    failing.close();
}

TEST_F(ImportPreview, AnOverlapWithStoredLinesIsShownBeforeAccept)
{
    {
        TfmImportPreview first(*Books.Connector, File, 41, false, false);
        ASSERT_TRUE(first.Load());
        EXPECT_EQ(first.lblLines->text(), QStringLiteral("3 new, 0 already stored"));
        // Nothing is stored yet, so the line carries no mark. The same cell is italic once its
        // line is in the books.
        EXPECT_FALSE(first.gdBankWithDr->item(0, itDescription)->font().italic());
        first.AcceptStatement();
    }
    // The next statement starts with the last line of the one stored.
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The two lines share text and amount and differ in date and balance (1364.90 - 20.10 =
    // 1344.80), so a match on text and amount alone would count both as stored.
    f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62512345678\"\n"
            "Date,Description,Amount,Balance\n2021-03-03,FEE,-20.10,1364.90\n2021-03-04,FEE,-20.10,1344.80\n");
    f.close();
    TfmImportPreview next(*Books.Connector, File, 41, false, false);
    ASSERT_TRUE(next.Load());
    EXPECT_EQ(next.lblLines->text(), QStringLiteral("1 new, 1 already stored"));
    EXPECT_EQ(next.btnOk->text(), QStringLiteral("Accept (1 new, 1 already stored)"));
    // The rows keep the order of the file: row 0 is the line already stored, row 1 the new one.
    ASSERT_EQ(next.gdBankWithDr->rowCount(), 2);
    QTableWidgetItem *stored = next.gdBankWithDr->item(0, itDescription);
    QTableWidgetItem *fresh = next.gdBankWithDr->item(1, itDescription);
    EXPECT_EQ(next.gdBankWithDr->item(0, itDate)->text(), QStringLiteral("03/03/2021"));
    EXPECT_TRUE(stored->font().italic());
    EXPECT_FALSE(stored->toolTip().isEmpty());
    EXPECT_FALSE(fresh->font().italic());
    EXPECT_TRUE(fresh->toolTip().isEmpty());
    next.AcceptStatement();
    // Three lines from the first statement and one from this one: the overlapping line was not
    // stored a second time.
    EXPECT_EQ(Count(), 4);

    TfmImportPreview again(*Books.Connector, File, 41, false, false);
    ASSERT_TRUE(again.Load());
    // With nothing left to store, the label adds a sentence to the counts.
    EXPECT_EQ(again.lblLines->text(),
              QStringLiteral("0 new, 2 already stored: this statement is already in the books"));
}

// A statement saved by a Windows program shows its letters as the bank wrote them, and the
// window says which encoding it was read in.
TEST_F(ImportPreview, ShowsTheEncodingOfTheStatement)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // C9, DC and 80 are single Windows-1252 bytes. C9 followed by a space is not valid UTF-8, so
    // the file cannot pass as that.
    f.write("Tillora Statement\r\nDate format,\"yyyy-mm-dd\"\r\nBank Account Number,\"62512345678\"\r\n"
            "Date,Description,Amount,Balance\r\n2021-03-01,CAF\xC9 M\xDCLLER \x80 5,-5.00,995.00\r\n");
    f.close();
    TfmImportPreview preview(*Books.Connector, File, 41, false, false);
    ASSERT_TRUE(preview.Load());
    EXPECT_EQ(preview.lblEncoding->text(), QStringLiteral("Encoding: Windows-1252"));
    ASSERT_EQ(preview.gdBankWithDr->rowCount(), 1);
    EXPECT_EQ(preview.gdBankWithDr->item(0, itDescription)->text(), QStringLiteral("CAF\u00c9 M\u00dcLLER \u20ac 5"));
}

TEST_F(ImportPreview, TypedTextsLongerThanTheirColumnsAreRefusedWithTheLimit)
{
    {
        TfmImportPreview preview(*Books.Connector, File, 41, false, false);
        // The cell editors used below are opened in the grid's viewport, so the window is put on
        // show first.
        preview.show();
        ASSERT_TRUE(preview.Load());
        QTableWidget *grid = preview.gdBankDep; // the page on show
        const int row = 0;
        // Types into a cell the way a user does, through the delegate's editor, so that the length
        // check sees an edit and not a plain setText(). The row and the grid are fixed, the column
        // varies.
        auto type = [&](int column, const QString &text) {
            const QModelIndex cell = grid->model()->index(row, column);
            grid->setCurrentIndex(cell);
            grid->edit(cell);
            auto *editor = grid->viewport()->findChild<QLineEdit *>();
            // A failed assertion leaves just this lambda, and the test goes on after the call.
            ASSERT_NE(editor, nullptr);
            editor->setText(text);
            // What the delegate does on Enter.
            Q_EMIT grid->itemDelegate()->commitData(editor);
            Q_EMIT grid->itemDelegate()->closeEditor(editor);
            // Closing an editor deletes it later, not at once. Without this the next call could
            // find the old editor and type into that.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Kept to show that a refused text puts the former content back instead of clearing or
        // shortening it.
        const QString before = grid->item(row, itReference)->text();
        // 28 characters against a limit of 15.
        type(itReference, QStringLiteral("REF-2021-03-0001-SMITH-AND-C"));
        ASSERT_EQ(Broker->Messages.size(), 1);
        EXPECT_EQ(Broker->Messages[0].Text, TextTooLongMessage(QStringLiteral("Reference"), 15));
        EXPECT_EQ(grid->item(row, itReference)->text(), before);
        type(itLedger, QString(300, QLatin1Char('x')));
        ASSERT_EQ(Broker->Messages.size(), 2);
        // The limit belongs to the column: 300 characters are measured against 80 here, and the
        // message names both the column and its limit.
        EXPECT_EQ(Broker->Messages[1].Text, TextTooLongMessage(QStringLiteral("Ledger Description"), 80));
        type(itReference, QStringLiteral("CHQ-000000123-4")); // exactly 15
        type(itLedger, QStringLiteral("Fuel"));
        // No further message, so a text of exactly the limit is accepted, and a refusal does not
        // block later typing in the same cell.
        EXPECT_EQ(Broker->Messages.size(), 2);
        preview.AcceptStatement();
        EXPECT_EQ(preview.result(), QDialog::Accepted);
    }
    // The ledger text is stored in SDescription, while SMemo keeps the bank's own text and can
    // still be used to find the row.
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SReference || '|' || SDescription FROM DnlBanks WHERE SMemo='DEPOSIT'")),
        QStringList{QStringLiteral("CHQ-000000123-4|Fuel")});
}

TEST_F(ImportPreview, ReadOnlyStoresNothingAndExportsTheLines)
{
    // The parameters are captured before the window exists, so that anything written while loading
    // would show.
    const QStringList before = Books.Rows(QStringLiteral("SELECT * FROM ObkParams ORDER BY rowid"));
    TfmImportPreview preview(*Books.Connector, File, 41, true, true);
    ASSERT_TRUE(preview.Load());
    // isVisibleTo() asks whether the button would show if its window did. The window is not shown
    // here, so isVisible() would be false for both buttons.
    EXPECT_FALSE(preview.btnOk->isVisibleTo(&preview));
    EXPECT_TRUE(preview.btnExport->isVisibleTo(&preview));
    EXPECT_EQ(preview.btnCancel->text(), QStringLiteral("Close"));
    // Called directly, past the hidden button: the method itself must refuse to store in this
    // state.
    preview.AcceptStatement();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT * FROM ObkParams ORDER BY rowid")), before) << "loading writes nothing";
    preview.ExportToSpreadsheet(Books.Dir.filePath(QStringLiteral("lines.xlsx")));
    EXPECT_TRUE(QFile::exists(Books.Dir.filePath(QStringLiteral("lines.xlsx"))));
    // The file is a good one, so the refusal comes from the unknown layout alone. It returns false
    // with a message instead of opening a window.
    EXPECT_FALSE(ShowImportPreview(File, LayoutUnknown, false));
    EXPECT_EQ(Broker->Messages.back().Text,
              QStringLiteral("Unknown File Format. Please choose correct bank file type"));
}

namespace {

// The preview as Accept would run it, without showing a window.
bool AcceptPreview(TfdmdbBase &connector, const QString &file, int32_t layout, bool reconciled,
                   const QString &wanted = QString())
{
    TfmImportPreview preview(connector, file, layout, reconciled, false);
    // Set before Load(), which reads the lines of the wanted account. An empty string asks for no
    // particular account.
    preview.Importer().WantedAccount = wanted;
    if (!preview.Load())
        return false;
    preview.AcceptStatement();
    return preview.result() == QDialog::Accepted;
}

} // namespace

TEST_F(ImportPreview, TheAssistantLinksTheCashbookAndImports)
{
    // The current bank is a global that outlives a test, so it is cleared to keep an earlier
    // choice out of this one.
    GlobalVars.CurrentBank = {};
    {
        TfmImportAssist assistant(*Books.Connector);
        // Takes the place of the preview window the assistant would open, which would wait for a
        // user. The returned value tells the assistant whether the statement was accepted.
        assistant.RunPreview = [&](const QString &file, int32_t layout, bool reconciled, const QString &wanted) {
            EXPECT_TRUE(wanted.isEmpty()) << "a file of one account";
            return AcceptPreview(*Books.Connector, file, layout, reconciled);
        };
        assistant.ChooseFile(File);
        EXPECT_EQ(assistant.Label4->text(), QStringLiteral("62512345678"));
        EXPECT_TRUE(assistant.btnNext->isEnabled());
        assistant.Next();
        // The second step holds the user until a cashbook account is chosen, and the button opens
        // again right after that choice.
        EXPECT_FALSE(assistant.btnNext->isEnabled()) << "no cashbook account yet";
        assistant.ChooseAccount(QStringLiteral("8400"), QStringLiteral("Cheque"));
        EXPECT_TRUE(assistant.btnNext->isEnabled());
        assistant.Next();
        EXPECT_TRUE(assistant.btnPrev->isVisibleTo(&assistant));
        // The letter chosen here is checked in two places below: as the default kept with the link
        // and on the stored deposit.
        assistant.cbDGCS->setCurrentIndex(assistant.cbDGCS->findText(QStringLiteral("C")));
        EXPECT_TRUE(assistant.Preview());
        EXPECT_EQ(assistant.result(), QDialog::Accepted);
    }
    EXPECT_EQ(Count(), 3);
    // One row of this type holds the link: the cashbook account, its name and the default letter.
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SAPPLY || '|' || SWORDS || '|' || SDefDCGS FROM ObkParams WHERE WTypeID=3")),
        QStringList{QStringLiteral("8400|Cheque|C")});
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SACC FROM DnlBanks WHERE SMemo='DEPOSIT'")),
              QStringList{QStringLiteral("C")});
    // Nothing here sets the reconciled option, so the 1 on all three lines comes from what the
    // assistant hands on by itself.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BReconciled=1")),
              QStringList{QStringLiteral("3")});

    // The linked account and its default letters come back with the next file of that account.
    TfmImportAssist again(*Books.Connector);
    // A new assistant starts without a choice, so the account shown below was found in the books
    // through the account number in the file.
    again.ChooseFile(File);
    EXPECT_EQ(again.edtAccount->text(), QStringLiteral("8400"));
    EXPECT_EQ(again.cbDGCS->currentText(), QStringLiteral("C"));

    // A path typed into the box is taken like a browsed one, and Enter goes on to the next
    // step (it used to open the file chooser).
    TfmImportAssist typed(*Books.Connector);
    // Key events are sent to the widget below, so the window is shown and the box given the focus
    // first.
    typed.show();
    typed.edtFilename->setFocus();
    QTest::keyClicks(typed.edtFilename, File);
    QTest::keyClick(typed.edtFilename, Qt::Key_Return);
    EXPECT_EQ(typed.Label4->text(), QStringLiteral("62512345678"));
    // Index 1 is the second step, so Enter both read the file and moved on.
    EXPECT_EQ(typed.pcMain->currentIndex(), 1);
}

// The program started on a file ("tillora --import FILE") opens the assistant on it, read as if
// chosen in the first step.
TEST_F(ImportPreview, TheAssistantOpensOnTheFileItIsGiven)
{
    GlobalVars.CurrentBank = {};
    // The function under test takes no connector and works on the current one, so the books lend
    // theirs for the length of the test.
    SetCurrentConnector(std::move(Books.Connector));
    // Runs when the test body is left, also after a failed assertion, and so before the fixture is
    // taken down. The cast is needed because the current connector is handed back as its base
    // type.
    const auto giveBack =
        qScopeGuard([&] { Books.Connector.reset(static_cast<TdmSQL3 *>(TakeCurrentConnector().release())); });
    // The checks inside the handler count for nothing if the window does not open, so its run is
    // recorded and checked too.
    bool shown = false;
    // Registered before the call below, which does not return until the modal window is closed.
    WhenModalShown<TfmImportAssist>([&](TfmImportAssist *assistant) {
        shown = true;
        EXPECT_EQ(assistant->edtFilename->text(), File);
        EXPECT_EQ(assistant->Label4->text(), QStringLiteral("62512345678")) << "the statement's account was read";
        EXPECT_TRUE(assistant->btnNext->isEnabled());
    });
    // Starts as true so that the false expected afterwards must have been written by the call.
    bool print = true;
    EXPECT_FALSE(ShowImportAssistant(print, nullptr, File)) << "closed without a preview";
    EXPECT_TRUE(shown);
    EXPECT_FALSE(print);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ImportPreview, AZipArchiveIsOpenedIntoAPrivateFolderThatGoesWithTheAssistant)
{
    const QString archive = Books.Dir.filePath(QStringLiteral("mail.zip"));
    QFile statement(File);
    ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
    const QByteArray content = statement.readAll();
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        // libzip keeps a pointer to the buffer and reads it in zip_close(), so the bytes have to
        // live until then. The last argument 0 leaves them in the caller's ownership.
        static const QByteArray evil("evil");
        // A name that climbs out of the target folder, placed before the good entry, so skipping
        // it must not end the reading.
        zip_file_add(z, "../evil.csv", zip_source_buffer(z, evil.constData(), zip_uint64_t(evil.size()), 0), 0);
        zip_file_add(z, "march.csv", zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    QString folder;
    {
        TfmImportAssist assistant(*Books.Connector);
        assistant.ChooseFile(archive);
        // One of the two entries is extracted: the bad name is left out and the archive is still
        // used.
        ASSERT_EQ(assistant.Extracted().Files().size(), 1);
        // Copied while the assistant lives, because the folder is checked after it is gone.
        folder = assistant.Extracted().Folder();
        EXPECT_EQ(QFileInfo(assistant.FileName()).fileName(), QStringLiteral("march.csv"));
        EXPECT_EQ(assistant.Label4->text(), QStringLiteral("62512345678"));
    }
    EXPECT_FALSE(QDir(folder).exists());
    // Two places are checked for a stray file: the folder of the archive, and the folder above it,
    // where the name in the entry points.
    EXPECT_FALSE(QFile::exists(Books.Dir.filePath(QStringLiteral("evil.csv"))));
    EXPECT_FALSE(QFile::exists(QDir(Books.Dir.path()).absoluteFilePath(QStringLiteral("../evil.csv"))));
    EXPECT_EQ(Count(), 0);
}

// An archive the assistant cannot take says why, and leaves no file chosen, also when a file
// was chosen before it.
TEST_F(ImportPreview, ARefusedArchiveSaysWhyAndChoosesNothing)
{
    const QString damaged = Books.Dir.filePath(QStringLiteral("damaged.zip"));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Four bytes of a ZIP entry's signature and ten of text. It starts like an archive but has
        // no directory, so opening it fails.
        f.write(QByteArray("PK\x03\x04 cut short", 14));
    }
    const QString refused = Books.Dir.filePath(QStringLiteral("refused.zip"));
    const QString crowded = Books.Dir.filePath(QStringLiteral("crowded.zip"));
    // One byte serves as content for the entries of both archives. It is static, so it outlives
    // the zip_close() that reads it.
    static const QByteArray x("x");
    for (const QString &archive : {refused, crowded}) {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        if (archive == refused) {
            zip_file_add(z, "../evil.csv", zip_source_buffer(z, x.constData(), 1, 0), 0);
        } else {
            // Entries s0.csv to s299.csv, which is 44 more than the 256 named in the message
            // below.
            for (int i = 0; i < 300; ++i)
                zip_file_add(z, QByteArray("s%1.csv").replace("%1", QByteArray::number(i)).constData(),
                             zip_source_buffer(z, x.constData(), 1, 0), 0);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    // Pairs an archive with the pieces of text its message must contain. The refused one needs
    // two: the general reason, and the entry's name with what is wrong with it.
    const struct {
        QString Archive;
        QStringList Said;
    } cases[] = {
        {damaged, {QStringLiteral("The archive cannot be read")}},
        {refused,
         {QStringLiteral("The archive holds no statement file"), QStringLiteral("../evil.csv: not a plain file name")}},
        {crowded, {QStringLiteral("at most 256 are read")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive.toStdString());
        TfmImportAssist assistant(*Books.Connector);
        // A good file is chosen first, so the empty name and the disabled button below show that
        // the refusal cleared the earlier choice.
        assistant.ChooseFile(File);
        ASSERT_TRUE(assistant.btnNext->isEnabled());
        const qsizetype before = Broker->Messages.size();
        EXPECT_NO_THROW(assistant.ChooseFile(c.Archive));
        // One message per refused archive, even when it has more than one thing to say.
        ASSERT_EQ(Broker->Messages.size(), before + 1);
        EXPECT_EQ(Broker->Messages.back().Kind, int(mkError));
        for (const QString &text : c.Said)
            EXPECT_TRUE(Broker->Messages.back().Text.contains(text)) << Broker->Messages.back().Text.toStdString();
        EXPECT_FALSE(assistant.btnNext->isEnabled());
        EXPECT_TRUE(assistant.FileName().isEmpty()) << assistant.FileName().toStdString();
    }
}

TEST_F(ImportPreview, AFileOfNoKnownLayoutGoesNoFurther)
{
    const QString notes = Books.Dir.filePath(QStringLiteral("notes.csv"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some notes\n");
    f.close();
    TfmImportAssist assistant(*Books.Connector);
    assistant.ChooseFile(notes);
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_TRUE(Broker->Messages[0].Text.startsWith(QStringLiteral("Unable to import the selected file format<br>")))
        << Broker->Messages[0].Text.toStdString();
    EXPECT_TRUE(
        Broker->Messages[0].Text.contains(QStringLiteral("Export the statement from your bank's website again")))
        << "the message says what to do next";
    EXPECT_FALSE(assistant.btnNext->isEnabled());
    // Neither an account nor a layout is shown, so nothing on the first step suggests that the
    // file was read.
    EXPECT_TRUE(assistant.Label4->text().isEmpty());
    EXPECT_TRUE(assistant.lblLayout->text().isEmpty());

    // A file that is not there is named, not taken for one another program holds.
    TfmImportAssist missing(*Books.Connector);
    missing.ChooseFile(Books.Dir.filePath(QStringLiteral("gone.csv")));
    // The messages of the first assistant are still in the list, so this one is the second.
    ASSERT_EQ(Broker->Messages.size(), 2);
    EXPECT_TRUE(Broker->Messages[1].Text.endsWith(QStringLiteral("gone.csv</b> does not exist.")))
        << Broker->Messages[1].Text.toStdString();

    // A statement it reads is named by its layout.
    TfmImportAssist known(*Books.Connector);
    known.ChooseFile(File);
    EXPECT_EQ(known.lblLayout->text(), QStringLiteral("Tillora statement (layout 41)"));
}

TEST_F(ImportPreview, AQfxDownloadIsReadAsOfx)
{
    // The same format under the name some banks give it, here in capitals too.
    const QString qfx = Books.Dir.filePath(QStringLiteral("DOWNLOAD.QFX"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("import/ofx/qfx-download.qfx")), qfx));
    // The layout code is asked for directly as well, so a failure shows whether recognising the
    // file or the assistant is the cause.
    EXPECT_EQ(StatementLayoutCode(qfx), 1);
    TfmImportAssist assistant(*Books.Connector);
    assistant.ChooseFile(qfx);
    // The text after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Broker->Messages.empty()) << Broker->Messages.front().Text.toStdString();
    EXPECT_EQ(assistant.Label4->text(), QStringLiteral("000123456789"));
    EXPECT_TRUE(assistant.btnNext->isEnabled());
}

TEST_F(ImportPreview, TheAssistantAsksWhichAccountOfAFileOfSeveralToImport)
{
    GlobalVars.CurrentBank = {};
    const QString ofx = Books.Dir.filePath(QStringLiteral("accounts.ofx"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("import/ofx/acctid-check-digit.ofx")), ofx));
    {
        TfmImportAssist assistant(*Books.Connector);
        QStringList offered;
        // Stands in for the pick list and returns a position in the offered list. 1 picks the
        // second account, so an assistant that just took the first would be caught.
        assistant.AskStatementAccount = [&](const QStringList &accounts) {
            offered = accounts;
            return 1;
        };
        QString handedOn;
        // Passes the wanted account on to the preview. Without it the preview would not know which
        // of the accounts to read.
        assistant.RunPreview = [&](const QString &file, int32_t layout, bool reconciled, const QString &wanted) {
            handedOn = wanted;
            return AcceptPreview(*Books.Connector, file, layout, reconciled, wanted);
        };
        assistant.ChooseFile(ofx);
        EXPECT_EQ(offered, QStringList({QStringLiteral("455000-5"), QStringLiteral("123456-5")}));
        EXPECT_EQ(assistant.Label4->text(), QStringLiteral("123456-5"));
        EXPECT_EQ(assistant.StatementAccount(), QStringLiteral("123456-5")) << "the link is the chosen account's";
        assistant.Next();
        assistant.ChooseAccount(QStringLiteral("8410"), QStringLiteral("Savings"));
        assistant.Next();
        EXPECT_TRUE(assistant.Preview());
        EXPECT_EQ(handedOn, QStringLiteral("123456-5"));
    }
    // Both stored lines belong to the chosen account. The number 455000-5 appears just in the text
    // of a transfer, not as an account of its own.
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SAccountCode || '|' || SMemo FROM DnlBanks ORDER BY SMemo")),
        QStringList({QStringLiteral("123456-5|SAVINGS INTEREST"), QStringLiteral("123456-5|TRANSFER TO 455000-5")}));
    // The link is keyed by the chosen account's number, so the other account in the same file can
    // have a cashbook account of its own.
    EXPECT_EQ(Books.Rows(QStringLiteral("SELECT SSEARCH || '|' || SAPPLY FROM ObkParams WHERE WTypeID=3")),
              QStringList{QStringLiteral("123456-5|8410")});

    // The assistant's own pick list, and the preview it opens itself, which reads the chosen
    // account's lines.
    {
        TfmImportAssist assistant(*Books.Connector);
        QStringList items;
        // No hook is set on this assistant, so it opens its own dialog. The handler has to be in
        // place before ChooseFile(), which waits for the answer.
        WhenModalShown<QInputDialog>([&](QInputDialog *pick) {
            items = pick->comboBoxItems();
            // value(1) gives an empty string when the list is too short, so the checks below fail
            // instead of the test crashing.
            pick->setTextValue(items.value(1));
            pick->accept();
        });
        assistant.ChooseFile(ofx);
        EXPECT_EQ(items, QStringList({QStringLiteral("455000-5"), QStringLiteral("123456-5")}));
        EXPECT_EQ(assistant.WantedAccount(), QStringLiteral("123456-5"));
        QString read;
        // The handler looks at the window without accepting it, which is why Preview() returns
        // false.
        WhenModalShown<TfmImportPreview>([&](TfmImportPreview *preview) { read = preview->Importer().WantedAccount; });
        EXPECT_FALSE(assistant.Preview());
        EXPECT_EQ(read, QStringLiteral("123456-5"));
    }

    // Giving up the choice leaves no file to go on with.
    TfmImportAssist cancelled(*Books.Connector);
    // A negative position means that the user made no choice.
    cancelled.AskStatementAccount = [](const QStringList &) { return -1; };
    cancelled.ChooseFile(ofx);
    EXPECT_FALSE(cancelled.btnNext->isEnabled());
    EXPECT_TRUE(cancelled.Label4->text().isEmpty());
    EXPECT_TRUE(cancelled.WantedAccount().isEmpty());
}

TEST_F(ImportPreview, ThePasswordOfAnArchiveIsAskedUntilItFits)
{
    const QString archive = Books.Dir.filePath(QStringLiteral("locked.zip"));
    QFile statement(File);
    ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
    static QByteArray content;
    content = statement.readAll();
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        const zip_int64_t index =
            zip_file_add(z, "march.csv", zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0), 0);
        // Encryption is set on an entry already added, by the index that adding returned, and
        // takes effect when the archive is written.
        ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256, "s3cret"), 0);
        ASSERT_EQ(zip_close(z), 0);
    }
    TfmImportAssist assistant(*Books.Connector);
    QStringList answers{QStringLiteral("wrong"), QStringLiteral("s3cret")};
    int asked = 0;
    // Gives the answers in turn. Past the end value() returns a null string, the same answer that
    // gives up below, so a further question would not repeat "wrong" forever.
    assistant.AskPassword = [&] { return answers.value(asked++); };
    assistant.ChooseFile(archive);
    // The wrong password leads to a second question, and the right one ends the asking.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(QFileInfo(assistant.FileName()).fileName(), QStringLiteral("march.csv"));
    EXPECT_EQ(assistant.Label4->text(), QStringLiteral("62512345678"));

    // Giving up leaves no file chosen.
    TfmImportAssist cancelled(*Books.Connector);
    cancelled.AskPassword = [] { return QString(); };
    cancelled.ChooseFile(archive);
    EXPECT_FALSE(cancelled.btnNext->isEnabled());
    EXPECT_TRUE(cancelled.Extracted().Files().isEmpty());
}

// The lines whose date or amount did not read are named above the grids and shown in red;
// the box leaves them out of what Accept stores, and the Accept button counts without them.
TEST_F(ImportPreview, LinesThatDidNotReadAreNamedAndCanBeLeftOut)
{
    const QString file = Books.Dir.filePath(QStringLiteral("malformed.csv"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("import/checks/malformed-lines-34.csv")), file));
    TfmImportPreview preview(*Books.Connector, file, 34, false, false);
    // Supplies the account number in place of a dialog. It is set before Load(), so it is there as
    // soon as the number is asked for.
    preview.AskAccountNumber = [] { return QStringLiteral("4012345678"); };
    Broker->Answers = {mrYes};
    ASSERT_TRUE(preview.Load());
    EXPECT_FALSE(preview.memWarnings->isHidden());
    // The date 20120231 has eight digits but names 31 February, so the form fits and the day does
    // not exist.
    EXPECT_TRUE(preview.memWarnings->toPlainText().contains(QStringLiteral("Line 3 \"20120231,CARD PURCHASE")))
        << preview.memWarnings->toPlainText().toStdString();
    EXPECT_FALSE(preview.cbLeaveOut->isHidden());
    // The bad lines count as new until the box is ticked: 5 with them, 3 once the two are left
    // out.
    EXPECT_EQ(preview.btnOk->text(), QStringLiteral("Accept (5 new, 0 already stored)"));
    preview.cbLeaveOut->setChecked(true);
    EXPECT_EQ(preview.btnOk->text(), QStringLiteral("Accept (3 new, 0 already stored)"));
    preview.AcceptStatement();
    EXPECT_EQ(preview.result(), QDialog::Accepted);
    // Ordered by date, the three good lines remain, which matches the count on the button.
    EXPECT_EQ(
        Books.Rows(QStringLiteral("SELECT SMemo FROM DnlBanks ORDER BY DTransDate")),
        (QStringList{QStringLiteral("DEPOSIT"), QStringLiteral("ATM WITHDRAWAL"), QStringLiteral("SERVICE FEE")}));
}

// A file refused as another layout's shows why and the window goes, with nothing stored.
TEST_F(ImportPreview, AFileOfAnotherLayoutIsRefusedWithItsReason)
{
    TfmImportPreview preview(*Books.Connector, TestDataPath(QStringLiteral("import/checks/foreign-dates-34.csv")), 34,
                             false, false);
    preview.show();
    // Load() is not called here. Showing the window and letting the event loop run is enough for
    // the file to be read, refused and the window closed.
    QTest::qWait(50);
    EXPECT_FALSE(preview.isVisible());
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_TRUE(Broker->Messages[0].Text.contains(
        QStringLiteral("looks like layout 34, but its dates are not in the form YYYYMMDD")))
        << Broker->Messages[0].Text.toStdString();
    EXPECT_EQ(Count(), 0);
}

// Enter on a selected cell of the preview edits or moves; it never presses Accept.
TEST_F(ImportPreview, EnterInTheGridNeverStoresTheStatement)
{
    TfmImportPreview preview(*Books.Connector, File, 41, false, false);
    ASSERT_TRUE(preview.Load());
    preview.show();
    preview.gdBankWithDr->setFocus();
    preview.gdBankWithDr->setCurrentCell(0, itDescription);
    // Return and the keypad's Enter are different keys in Qt, so both are pressed.
    QTest::keyClick(preview.gdBankWithDr, Qt::Key_Return);
    QTest::keyClick(preview.gdBankWithDr, Qt::Key_Enter);
    // The grid has two rows. The first key moves from row 0 to row 1, and the second finds no
    // further row and stays there.
    EXPECT_EQ(preview.gdBankWithDr->currentRow(), 1) << "a cell that takes no typing moves on";
    EXPECT_NE(preview.result(), QDialog::Accepted);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(Count(), 0);
}

TEST_F(ImportPreview, TheAssistantAsksTheOrderOfDatesAFileCannotTell)
{
    GlobalVars.CurrentBank = {};
    // Dates none of which is past the 12th, of a named account.
    const QString qif = Books.Dir.filePath(QStringLiteral("undecided.qif"));
    QFile f(qif);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 03/04 and 05/06 read as valid dates in either order, so the file itself cannot settle which
    // number is the day.
    f.write("!Account\nNHousehold\n^\n!Type:Bank\nD03/04/2021\nT-10.00\nPShop\n^\nD05/06/2021\nT30.00\nPRefund\n^\n");
    f.close();
    {
        TfmImportAssist assistant(*Books.Connector);
        int asked = 0;
        // The answer is a position: 0 stands for day before month, and a negative one means no
        // answer. The counter shows that the question is put once.
        assistant.AskDateOrder = [&] {
            ++asked;
            return 0;
        };
        assistant.ChooseFile(qif);
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(assistant.btnNext->isEnabled());
        EXPECT_EQ(assistant.WantedDateOrder(), TDateOrder::DayMonth);
        // QIF text says nothing of its encoding: the user may name it.
        EXPECT_FALSE(assistant.cbEncoding->isHidden());
        assistant.cbEncoding->setCurrentText(QStringLiteral("Windows-1252"));
        EXPECT_EQ(assistant.WantedEncoding(), QStringLiteral("Windows-1252"));
        QString dates;
        TDateOrder read = TDateOrder::Undecided;
        // The handler runs inside Preview(), while the window is open, and copies out what is
        // checked afterwards, when the window is gone.
        WhenModalShown<TfmImportPreview>([&](TfmImportPreview *preview) {
            read = preview->Importer().WantedDateOrder;
            if (preview->Load())
                dates = preview->Label10->text();
        });
        assistant.Preview();
        EXPECT_EQ(read, TDateOrder::DayMonth);
        // With the month first the same file would show 04/03/2021 - 06/05/2021, so the text shows
        // that the answer was applied.
        EXPECT_EQ(dates, QStringLiteral("03/04/2021 - 05/06/2021"));
    }

    // Without an answer the file is refused with the reason, and goes no further.
    TfmImportAssist refused(*Books.Connector);
    refused.AskDateOrder = [] { return -1; };
    refused.ChooseFile(qif);
    EXPECT_FALSE(refused.btnNext->isEnabled());
    // Checked with an assertion because last() may not be called on an empty list.
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_TRUE(Broker->Messages.last().Text.contains(QLatin1String("day/month")))
        << Broker->Messages.last().Text.toStdString();
}

TEST_F(ImportPreview, ThePreviewShowsTheStatementsCurrency)
{
    const QString sta = Books.Dir.filePath(QStringLiteral("march.sta"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QStringLiteral("import/standard/mt940-gvc-blocks.sta")), sta));
    TfmImportPreview preview(*Books.Connector, sta, LayoutMt940, false, false);
    ASSERT_TRUE(preview.Load());
    // Just the start is compared, so the label may carry more after the currency.
    EXPECT_TRUE(preview.lblCurrency->text().startsWith(QLatin1String("Currency: EUR")))
        << preview.lblCurrency->text().toStdString();
    EXPECT_EQ(preview.lblstart->text(), QStringLiteral("1 000.00"));
    EXPECT_EQ(preview.lblend->text(), QStringLiteral("2 694.51"));

    TfmImportPreview csv(*Books.Connector, File, 41, false, false);
    ASSERT_TRUE(csv.Load());
    // The CSV statement names no currency, and the label stays empty instead of assuming one.
    EXPECT_TRUE(csv.lblCurrency->text().isEmpty());
}
