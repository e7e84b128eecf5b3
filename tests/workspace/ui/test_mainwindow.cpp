// The main window on personal books holding imported statements, offscreen.
#include "core/config.h"
#include "core/globals.h"
#include "import/uimporter.h"
#include "store/fsql3database.h"
#include "support/booksprobe.h"
#include "support/personalbooks.h"
#include "support/fakebroker.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/commands.h"
#include "workspace/ui/fbankgrid.h"
#include "workspace/ui/fbanksmain.h"
#include "workspace/ui/hintline.h"
#include "core/ui/fhelp.h"
#include "workspace/ui/frules.h"
#include "workspace/ui/fsplit.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUuid>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Builds its books by importing real statement files, so the lines carry batches and balances as
// in daily use. The result is three lines of account 62512345678: CARD PURCHASE -115.00, DEPOSIT
// 500.00 and MONTHLY FEE -20.10.
class MainWindowBooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadConfig();
        GlobalVars.ModuleType = mtnone;
        // A fixed version, so the window caption can be compared exactly.
        GlobalVars.AppVersion = QStringLiteral("1.2.3.4");
        std::unique_ptr<TdmSQL3> &connector = Books.Connector;
        // Two statements of one account, imported as two batches; the first was exported.
        Import(*connector,
               {QStringLiteral("2021-03-01,CARD PURCHASE,-115.00,885.00"),
                QStringLiteral("2021-03-02,DEPOSIT,500.00,1385.00")});
        // A second call makes a batch of its own, which is what the test of deleting the last
        // batch relies on.
        Import(*connector, {QStringLiteral("2021-03-03,MONTHLY FEE,-20.10,1364.90")});
        // Ties the statement account to cash-book account 8400, "Cheque", which the caption and
        // the account selector show.
        connector->WriteBankLedger(QStringLiteral("62512345678"), QStringLiteral("8400"), QStringLiteral("Cheque"));
        // Marks the deposit line as exported and no longer up for export; the two withdrawals stay
        // available.
        Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE SMemo='DEPOSIT'"));
        C = connector.get();
        SetCurrentConnector(std::move(connector));
    }
    // Also works when a test has already taken the connector away, because resetting an empty
    // pointer does nothing.
    void TearDown() override { TakeCurrentConnector().reset(); }
    // Writes the lines under a statement header and runs the file through the importer. Each line
    // holds date, description, amount and balance, in the order of the heading row.
    void Import(TfdmdbBase &connector, const QStringList &lines)
    {
        // The counter gives each call its own file: s1.csv, then s2.csv.
        const QString path = FDir.filePath(QStringLiteral("s%1.csv").arg(++FFiles));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Tillora Statement\nDate format,\"yyyy-mm-dd\"\nBank Account Number,\"62512345678\"\n"
                "Date,Description,Amount,Balance\n");
        for (const QString &line : lines)
            f.write(line.toUtf8() + "\n");
        // Closing writes out the buffered text before the importer opens the file by its path.
        f.close();
        TTilloraImporter importer(connector);
        importer.FileName = path;
        importer.LayoutCode = 41;
        ASSERT_TRUE(importer.LoadFile());
        ASSERT_TRUE(importer.Save()) << importer.LastError.toStdString();
    }
    void Exec(const QString &sql)
    {
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
    // Joins the rows with commas, so the order and the number of rows are checked in one
    // comparison. Queries that return several rows need an ORDER BY.
    QString Stored(const QString &sql) { return SqlRows(FDb, sql).join(QLatin1Char(',')); }

    TPersonalBooks Books;
    QTemporaryDir &FDir = Books.Dir;
    QSqlDatabase &FDb = Books.Db;
    // Does not own the connector. Tests use it to write settings and ledgers behind the window's
    // back.
    TdmSQL3 *C = nullptr;
    int FFiles = 0;
    // Collects the program's messages and answers its questions, so no message box waits for a
    // user.
    TScopedFakeBroker Broker;
};

} // namespace

// Goes through one session in order: opening, summaries, export marks, deleting a batch and
// importing. Each part builds on the state left by the one before.
TEST_F(MainWindowBooks, OpensTheBooksAndRunsItsCommands)
{
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    EXPECT_EQ(main.windowTitle(), TfmBanksMain::CaptionFor(QStringLiteral("1.2.3.4"), C->GetDatabaseName()));
    ASSERT_EQ(main.cbBankAccList->count(), 1);
    EXPECT_TRUE(main.cbBankAccList->currentText().contains(QStringLiteral("62512345678")));
    EXPECT_EQ(main.lblCaption->text(), QStringLiteral("Tillora [8400  Cheque]"));
    TBankGridModel &model = main.grdBank()->Model();
    // The last import held a single line, the fee of 2021-03-03.
    EXPECT_EQ(model.rowCount(), 1) << "the period of the last import";
    main.View()->SetPeriod(QDate(2021, 3, 1), QDate(2021, 3, 31));
    // Called after the period has been set from code, so the totals below are those of the whole
    // of March.
    main.UpdateSummaries();
    EXPECT_EQ(model.rowCount(), 3);
    // Opening 1000.00, deposits 500.00, withdrawals 135.10: closing 1364.90.
    EXPECT_EQ(main.lblStart->text(), QStringLiteral("1 000.00"));
    EXPECT_EQ(main.lblDeposits->text(), QStringLiteral("500.00"));
    EXPECT_EQ(main.lblWithdrawals->text(), QStringLiteral("-135.10"));
    EXPECT_EQ(main.lblClosing->text(), QStringLiteral("1 364.90"));
    EXPECT_EQ(main.actDeleteAll->text(), QStringLiteral("Delete all transactions for Account 62512345678"));

    // "Export All" marks every line of the view but the exported one.
    main.actExportNone->trigger();
    // Everything was unmarked just before, so the marks found now come from this command.
    main.actExportAll->trigger();
    EXPECT_EQ(Stored(QStringLiteral("SELECT SMemo || '=' || BCanExport FROM DnlBanks ORDER BY DTransDate")),
              QStringLiteral("CARD PURCHASE=1,DEPOSIT=0,MONTHLY FEE=1"));
    // Made up of the two marked withdrawals, 115.00 and 20.10. The deposit is already exported and
    // adds nothing, hence the 0.00 below.
    EXPECT_EQ(main.lblExpWithdrawals->text(), QStringLiteral("-135.10"));
    EXPECT_EQ(main.lblExpDeposits->text(), QStringLiteral("0.00"));

    // "Delete Last Imported Batch": No keeps it, Yes removes exactly the last batch.
    Broker->Answers = {mrNo, mrYes};
    // Uses up the first answer, No, so all three lines are still there.
    main.actDeleteLastBatch->trigger();
    EXPECT_EQ(Stored(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")), QStringLiteral("3"));
    main.actDeleteLastBatch->trigger();
    // The second batch held just the fee, so the two lines of the first batch remain.
    EXPECT_EQ(Stored(QStringLiteral("SELECT SMemo FROM DnlBanks ORDER BY DTransDate")),
              QStringLiteral("CARD PURCHASE,DEPOSIT"));
    EXPECT_EQ(model.rowCount(), 2);
    // Two questions, then the count of lines the batch took away.
    ASSERT_EQ(Broker->Messages.size(), 3);
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("1 line of the last imported batch was deleted"));

    // "Import" appears once the program installs the assistant; an accepted statement of a
    // new account adds it to the list and the account shown stays selected.
    EXPECT_FALSE(main.actImport->isVisible());
    // Stands in for the import assistant: it adds a second bank account and returns true to say
    // that a statement was accepted.
    main.SetImportCommand([this](QWidget *, const QString &) {
        C->WriteBankLedger(QStringLiteral("4012345678"), QStringLiteral("8500"), QStringLiteral("Savings"));
        return true;
    });
    EXPECT_TRUE(main.actImport->isVisible());
    main.actImport->trigger();
    EXPECT_EQ(main.cbBankAccList->count(), 2);
    // The selected entry is checked by its data, the account number, and not by its position in
    // the longer list.
    EXPECT_EQ(main.cbBankAccList->currentData().toString(), QStringLiteral("62512345678"));
}

// "tillora --import FILE", as the desktop's "Open with" starts the program: the assistant opens
// on the file once, over books that are open, and the view follows as after "Import".
TEST_F(MainWindowBooks, AStatementTheProgramWasStartedOnIsImportedOnceBooksAreOpen)
{
    TfmBanksMain main;
    QStringList opened;
    main.SetImportCommand([&](QWidget *, const QString &file) {
        opened << file;
        C->WriteBankLedger(QStringLiteral("4012345678"), QStringLiteral("8500"), QStringLiteral("Savings"));
        return true;
    });
    main.ImportOnceOpen(QStringLiteral("/home/u/june.ofx"));
    main.show();

    // Without books nothing is imported and the statement waits for them.
    std::unique_ptr<TfdmdbBase> held = TakeCurrentConnector();
    EXPECT_FALSE(main.OpenCompany());
    // Lets queued work run, so an import scheduled too early would show up in the list.
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.isEmpty());

    SetCurrentConnector(std::move(held));
    ASSERT_TRUE(main.OpenCompany());
    // OpenCompany only queues the import; it runs in the next round of events.
    EXPECT_TRUE(opened.isEmpty()) << "the assistant opens once the window shows the books";
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, QStringList{QStringLiteral("/home/u/june.ofx")});
    EXPECT_EQ(main.cbBankAccList->count(), 2) << "the account list is read again after the import";

    // Books opened again do not import it again; "Import" asks for its file.
    ASSERT_TRUE(main.OpenCompany());
    // Gives a repeated import the chance to run before the list is checked.
    QCoreApplication::processEvents();
    main.actImport->trigger();
    // The second entry is the empty name passed by the Import command, so the remembered file was
    // used exactly once.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("/home/u/june.ofx"), QString()}));
}

// Runs Fill Blanks three times, with no default account, with a withdrawal default, and with
// nothing left to fill, and checks the message for each.
TEST_F(MainWindowBooks, CommandsSayWhatTheyDidOrWhyNot)
{
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    // The selector shows the statement account once, then its cash-book account.
    EXPECT_EQ(main.cbBankAccList->currentText(), QStringLiteral("62512345678  8400  Cheque"));
    // Widens the view to all of March; it opens on the period of the last import, which holds one
    // line.
    main.View()->SetPeriod(QDate(2021, 3, 1), QDate(2021, 3, 31));

    main.actFillBlanks->trigger();
    ASSERT_EQ(Broker->Messages.size(), 1);
    // With no default account set, the command changes nothing and answers with a warning.
    EXPECT_EQ(Broker->Messages.back().Text, FillBlanksMessage(false, 0));
    EXPECT_EQ(Broker->Messages.back().Kind, mkWarning);

    // Only a withdrawal default: a deposit ticked for export stays blank and is not counted.
    Exec(QStringLiteral("UPDATE DnlBanks SET BExported=0, BCanExport=1 WHERE SMemo='DEPOSIT'"));
    // The line was changed directly in the database, so the view has to read it again before the
    // command runs.
    main.View()->Refresh();
    C->WriteSetting(1, QStringLiteral("withdrawdefault"), QStringLiteral("4000"), QString());
    main.actFillBlanks->trigger();
    ASSERT_EQ(Broker->Messages.size(), 2);
    // The two are CARD PURCHASE and MONTHLY FEE, the withdrawals. The deposit is ticked too, but
    // there is no default for deposits.
    EXPECT_EQ(Broker->Messages.back().Text, QStringLiteral("2 blank lines were filled with the default accounts."));
    EXPECT_EQ(Stored(QStringLiteral("SELECT SMemo || '=' || COALESCE(SAllocate,'') FROM DnlBanks ORDER BY DTransDate")),
              QStringLiteral("CARD PURCHASE=4000,DEPOSIT=,MONTHLY FEE=4000"));
    main.actFillBlanks->trigger();
    EXPECT_EQ(Broker->Messages.back().Text, FillBlanksMessage(true, 0)) << "the second run finds nothing blank";
}

// Looks at one command's enabled state as the current row changes, and then at whether the grid
// reads its rows again after an export.
TEST_F(MainWindowBooks, ToggleExportedStaysDisabledOnASplitLineAndExportRefreshesTheGrid)
{
    Exec(QStringLiteral("UPDATE DnlBanks SET BSubTransact=1 WHERE SMemo='MONTHLY FEE'"));
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    main.View()->SetPeriod(QDate(2021, 3, 1), QDate(2021, 3, 31));
    TBankGridModel &model = main.grdBank()->Model();
    ASSERT_EQ(model.rowCount(), 3);
    // Looks the row up by its memo each time, because a row number may not hold after a refresh.
    // Returns -1 if the memo is not in the view.
    auto rowOf = [&](const QString &memo) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.FieldText(row, QStringLiteral("SMemo")) == memo)
                return row;
        return -1;
    };
    // Making a row current is what updates the commands' enabled state.
    auto select = [&](const QString &memo) { main.grdBank()->setCurrentIndex(model.index(rowOf(memo), 1)); };

    select(QStringLiteral("MONTHLY FEE"));
    EXPECT_FALSE(main.actToggleExported->isEnabled()) << "a split line";
    // The row menu opens and closes over the split line: the Edit menu stays as it was.
    ASSERT_TRUE(main.grdBank()->OnRowMenu && main.grdBank()->RowMenu);
    // Calls the handlers for opening and closing directly, so no popup menu has to appear on the
    // screen.
    main.grdBank()->OnRowMenu();
    Q_EMIT main.grdBank()->RowMenu->aboutToHide();
    EXPECT_FALSE(main.actToggleExported->isEnabled());
    select(QStringLiteral("CARD PURCHASE"));
    EXPECT_TRUE(main.actToggleExported->isEnabled());

    // "Export" appears once the program installs the assistant; the grid shows what the run
    // marked.
    EXPECT_FALSE(main.actExport->isVisible());
    // Stands in for the export assistant. It changes the database alone, so the grid can know
    // about the mark only by reading its rows again.
    main.SetExportCommand([this](QWidget *) {
        Exec(QStringLiteral("UPDATE DnlBanks SET BExported=1, BCanExport=0 WHERE SMemo='CARD PURCHASE'"));
        return true;
    });
    EXPECT_TRUE(main.actExport->isVisible());
    main.actExport->trigger();
    const int card = rowOf(QStringLiteral("CARD PURCHASE"));
    // The row is used as an index next, so -1 has to stop the test here.
    ASSERT_GE(card, 0);
    // Reads the model's own record, not the database, because the refresh is what is being tested.
    EXPECT_EQ(model.Row(card)->Rec.BExported, 1);
}

// Narrows and then widens the line to show that the text is cut to the width while the height
// stays fixed.
TEST(HintLine, StaysOneLineHighAndKeepsTheWholeHelpInTheTooltip)
{
    THintLine line;
    line.resize(260, 10);
    // Measured before any text is set, so a later change must come from the hint.
    const int height = line.height();
    const QString help = QStringLiteral("Date column represents the Date when the transaction was posted and cannot be "
                                        "edited, but a click on its heading sorts the lines by date.");
    line.SetHint(QStringLiteral("Date"), help);
    line.show();
    EXPECT_EQ(line.height(), height) << "a long help does not make the line grow";
    EXPECT_FALSE(line.wordWrap());
    // The text is rich text, so the quotation marks around the bold title are written as entities.
    EXPECT_TRUE(line.text().startsWith(QStringLiteral("<b>&quot;Date&quot; </b>Date column")));
    // At 260 pixels the help does not fit and ends in an ellipsis. The tooltip checked below still
    // holds its last words.
    EXPECT_TRUE(line.text().endsWith(QStringLiteral("\u2026"))) << line.text().toStdString();
    EXPECT_TRUE(line.toolTip().contains(QStringLiteral("by date.")));
    line.resize(4000, height);
    // Resizing alone brings back the full text, so the line has to keep the original and not just
    // the shortened form.
    EXPECT_TRUE(line.text().endsWith(QStringLiteral("by date."))) << "a wide window shows it whole";
}

// Opens no books, which shows that the guide can be read without them.
TEST(UserGuide, HelpOpensTheShippedGuideInOneWindow)
{
    TfmBanksMain main;
    main.actUserGuide->trigger();
    // Found as a child of the main window, which is also how the count below sees whether a second
    // one was made.
    auto *help = main.findChild<TfmHelp *>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    const QString text = help->txtGuide->toPlainText();
    // Checks for section headings, so the wording under them can change freely.
    for (const char *heading :
         {"Importing a statement", "Allocating", "Rules and splits", "Exporting", "The command line"})
        EXPECT_TRUE(text.contains(QLatin1String(heading))) << heading;
    main.actUserGuide->trigger();
    EXPECT_EQ(main.findChildren<TfmHelp *>().size(), 1) << "a second Help raises the same window";
}

// The program hands the window its update check; it runs for open books only, on every
// opening (the check itself keeps to once per run).
TEST_F(MainWindowBooks, UpdateCheckStartsWhenBooksOpen)
{
    // The window is not shown and no events are processed, so the check is expected to have run by
    // the time OpenCompany returns.
    TfmBanksMain main;
    QList<QWidget *> owners;
    main.SetUpdateCheck([&](QWidget *owner) { owners.append(owner); });
    ASSERT_TRUE(main.OpenCompany());
    // The command receives the main window itself as owner.
    EXPECT_EQ(owners, QList<QWidget *>{&main});
    ASSERT_TRUE(main.OpenCompany());
    EXPECT_EQ(owners.size(), 2);

    // Takes the books away and keeps them alive, so the second window finds no current connector.
    std::unique_ptr<TfdmdbBase> books = TakeCurrentConnector();
    TfmBanksMain closed;
    QList<QWidget *> none;
    closed.SetUpdateCheck([&](QWidget *owner) { none.append(owner); });
    EXPECT_FALSE(closed.OpenCompany());
    // Opening failed, so the check must not have been started.
    EXPECT_TRUE(none.isEmpty());
}

// What the program runs when books open (finishing interrupted exports) comes before the update
// check, on every opening of open books only.
TEST_F(MainWindowBooks, BooksOpenedCommandRunsBeforeTheUpdateCheck)
{
    // Both commands write into one list, so their order can be checked and not merely that they
    // ran.
    TfmBanksMain main;
    QStringList order;
    main.SetBooksOpenedCommand([&](QWidget *owner) {
        EXPECT_EQ(owner, &main);
        order << QStringLiteral("opened");
    });
    // Installed after the other command; the order checked below is the order of running.
    main.SetUpdateCheck([&](QWidget *) { order << QStringLiteral("update"); });
    ASSERT_TRUE(main.OpenCompany());
    EXPECT_EQ(order, (QStringList{QStringLiteral("opened"), QStringLiteral("update")}));

    std::unique_ptr<TfdmdbBase> books = TakeCurrentConnector();
    // A new window without books: the command is installed, but a failed opening must not run it.
    TfmBanksMain closed;
    bool ran = false;
    closed.SetBooksOpenedCommand([&](QWidget *) { ran = true; });
    EXPECT_FALSE(closed.OpenCompany());
    EXPECT_FALSE(ran);
}

// Splits a line, removes the split again and makes a rule, checking after each step which commands
// the current row allows and what was stored.
TEST_F(MainWindowBooks, SplitAndRuleCommandsFollowTheCurrentRow)
{
    // Gives the fee an account, which the rule made at the end takes over.
    Exec(QStringLiteral("UPDATE DnlBanks SET SAllocate='4000' WHERE SMemo='MONTHLY FEE'"));
    TfmBanksMain main;
    main.show();
    ASSERT_TRUE(main.OpenCompany());
    main.View()->SetPeriod(QDate(2021, 3, 1), QDate(2021, 3, 31));
    TBankGridModel &model = main.grdBank()->Model();
    ASSERT_EQ(model.rowCount(), 3);
    // After a split two rows share a memo, so BSubTransact tells the original (0) from the split
    // line (1).
    auto rowOf = [&](const QString &memo, int sub = 0) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.FieldText(row, QStringLiteral("SMemo")) == memo && model.Row(row)->Rec.BSubTransact == sub)
                return row;
        return -1;
    };
    auto select = [&](int row) { main.grdBank()->setCurrentIndex(model.index(row, 1)); };

    select(rowOf(QStringLiteral("CARD PURCHASE")));
    EXPECT_TRUE(main.actSplit->isEnabled());
    EXPECT_FALSE(main.actRemoveSplit->isEnabled());
    EXPECT_TRUE(main.actSaveRule->isEnabled()) << "a rule can be made from a line without an account";
    // Queued before the command, because the split window is modal and actSplit returns after it
    // has closed.
    QTimer::singleShot(0, [] {
        auto *split = qobject_cast<TfmSlipTransact *>(QApplication::activeModalWidget());
        ASSERT_NE(split, nullptr);
        // Two lines are asked for first, so that rows 0 and 1 exist when the amounts are filled
        // in.
        split->edtLines->setValue(2);
        // The parts add up to the line's amount: -100.00 and -15.00 make -115.00.
        split->grdSplit->item(0, TfmSlipTransact::colAmount)->setText(QStringLiteral("-100.00"));
        split->grdSplit->item(1, TfmSlipTransact::colAmount)->setText(QStringLiteral("-15.00"));
        QTest::mouseClick(split->btnApply, Qt::LeftButton);
    });
    main.actSplit->trigger();
    ASSERT_EQ(model.rowCount(), 4) << "the grid shows the new split line";
    // Amounts are compared as whole cents, which avoids differences in how a fraction is printed.
    // The original keeps -10000 and is marked as split; the new line holds -1500 and is marked as
    // a sub-line.
    EXPECT_EQ(
        Stored(QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER) || '/' || WSplited || '/' || BSubTransact "
                              "FROM DnlBanks WHERE SMemo='CARD PURCHASE' ORDER BY BSubTransact")),
        QStringLiteral("-10000/1/0,-1500/0/1"));

    const int splitLine = rowOf(QStringLiteral("CARD PURCHASE"), 1);
    ASSERT_GE(splitLine, 0);
    // On a split line the two commands change places: it cannot be split further, but its split
    // can be removed.
    select(splitLine);
    EXPECT_FALSE(main.actSplit->isEnabled());
    EXPECT_TRUE(main.actRemoveSplit->isEnabled());
    main.actRemoveSplit->trigger();
    EXPECT_EQ(model.rowCount(), 3);
    // The 15.00 has gone back to the original, which is -11500 cents again and no longer marked as
    // split.
    EXPECT_EQ(
        Stored(QStringLiteral("SELECT CAST(round(FOriginAmt*100) AS INTEGER) || '/' || WSplited FROM DnlBanks WHERE "
                              "SMemo='CARD PURCHASE'")),
        QStringLiteral("-11500/0"));

    // A double click on the bank description of an allocated row makes a rule of its words.
    const int fee = rowOf(QStringLiteral("MONTHLY FEE"));
    select(fee);
    EXPECT_TRUE(main.actSaveRule->isEnabled());
    QTimer::singleShot(0, [] {
        auto *match = qobject_cast<TfrmMatch *>(QApplication::activeModalWidget());
        ASSERT_NE(match, nullptr);
        QTextCursor cursor = match->memDescription->textCursor();
        // Positions 8 to 11 of "MONTHLY FEE" are the word FEE: seven letters and a space come
        // before it.
        cursor.setPosition(8);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        match->memDescription->setTextCursor(cursor);
        // Takes the selected word into the rule, so the selection has to be made first.
        QTest::mouseClick(match->btnAdd, Qt::LeftButton);
        match->cbAction->setCurrentIndex(raCopy);
        QTest::mouseClick(match->btnApply, Qt::LeftButton);
    });
    // Emits the grid's signal directly in place of a real double click, so the cell need not be
    // visible.
    Q_EMIT main.grdBank()->doubleClicked(model.index(fee, model.ColumnOf(QStringLiteral("SMemo"))));
    // The stored search text joins the copy action with the selected word, and the account 4000
    // comes from the allocated row.
    EXPECT_EQ(Stored(QStringLiteral("SELECT SSearch || '/' || SAccount FROM ObkParams WHERE WTypeID=2")),
              QStringLiteral("@COPY()FEE/4000"));
}

// Looks at the buttons themselves, so a menu button added later is covered without a change here.
TEST(MainWindowMenus, EveryMenuButtonOpensItsMenuOnAClick)
{
    TfmBanksMain main;
    int menus = 0;
    for (const QToolButton *button : main.findChildren<QToolButton *>()) {
        // Buttons without an action or without a menu are ordinary ones and are not counted.
        if (!button->defaultAction() || !button->defaultAction()->menu())
            continue;
        ++menus;
        // With InstantPopup a plain click opens the menu; no press and hold is needed.
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup) << button->text().toStdString();
    }
    // A lower limit, so the loop cannot pass just because it found no menus.
    EXPECT_GE(menus, 4) << "File, Edit, Process, Reports and Help are menus";
}
