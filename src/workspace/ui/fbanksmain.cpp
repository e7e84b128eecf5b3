/*
 * Runs the main window, in which the books' bank transactions are listed, edited, imported,
 * exported and summed up. OpenCompany checks the connection and calls ShowBooks, which builds a
 * model, a view and a grid for those books and replaces the earlier three. Selectors and commands
 * then change the view or the books, refresh the grid where needed and recompute the two summary
 * panels. FLoading is the shared switch that keeps signals raised while the window fills itself
 * from being taken for user input. Commands go through Guarded, mostly by way of Run, and test
 * FView, FModel or FGrid first, because the window also exists with no books open.
 */
#include "workspace/ui/fbanksmain.h"

#include "store/ui/guarded.h"

#include "core/broker.h"
#include "core/globals.h"
#include "core/ui/fhelp.h"
#include "core/ui/filepick.h"
#include "store/ui/startup.h"
#include "workspace/ui/hintline.h"
#include "core/config.h"
#include "report/reportdata.h"
#include "report/ui/freportoptions.h"
#include "store/dmmaindb.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/gridcolumns.h"
#include "workspace/commands.h"
#include "workspace/gridedit.h"
#include "workspace/lookups.h"
#include "workspace/rulematch.h"
#include "workspace/summaries.h"
#include "workspace/ui/fbankgrid.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/faccmngr.h"
#include "workspace/ui/fmantrans.h"
#include "workspace/ui/fsettings.h"
#include "workspace/ui/frules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <QApplication>
#include <QScopeGuard>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace tillora {

// Builds the widgets once, while no books are open; the grid comes later, from ShowBooks. The
// page's layout must exist before BuildPanels, which fetches it from the page and casts it. The
// status page is added first, so the stack starts on it.
TfmBanksMain::TfmBanksMain(QWidget *parent) : QMainWindow(parent)
{
    resize(1100, 700);
    FPages = new QStackedWidget(this);
    FStatus = new QLabel(QStringLiteral("No books are open."), FPages);
    FStatus->setAlignment(Qt::AlignCenter);
    FPages->addWidget(FStatus);
    FBooksPage = new QWidget(FPages);
    cbBankAccList = new QComboBox(FBooksPage);
    cbBankAccList->setObjectName(QStringLiteral("cbBankAccList"));
    cbBankAccList->setMinimumContentsLength(30);
    cbOrder = new QComboBox(FBooksPage);
    cbOrder->addItems(
        {QStringLiteral("Show All Transactions"), QStringLiteral("Deposits Only"), QStringLiteral("Withdrawals Only")});
    cbBatch = new QComboBox(FBooksPage);
    cbBatch->addItems({QStringLiteral("Show All Batches Imported"), QStringLiteral("Show Only the last Batch")});
    edtFrom = new QDateEdit(FBooksPage);
    edtTo = new QDateEdit(FBooksPage);
    // Today is only a starting value: ShowPeriod overwrites both dates with the view's period as
    // soon as books are shown. ShowBooks sets the display format again too, after the display
    // settings of the books were applied.
    for (QDateEdit *edit : {edtFrom, edtTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(ProcessFormat().ShortDateFormat());
        edit->setDate(Today());
    }
    auto *selectors = new QHBoxLayout;
    selectors->addWidget(new QLabel(QStringLiteral("Bank Account"), FBooksPage));
    selectors->addWidget(cbBankAccList);
    selectors->addWidget(new QLabel(QStringLiteral("Displayed List"), FBooksPage));
    selectors->addWidget(cbOrder);
    selectors->addWidget(new QLabel(QStringLiteral("Batch Mode"), FBooksPage));
    selectors->addWidget(cbBatch);
    selectors->addWidget(new QLabel(QStringLiteral("From"), FBooksPage));
    selectors->addWidget(edtFrom);
    selectors->addWidget(new QLabel(QStringLiteral("To"), FBooksPage));
    selectors->addWidget(edtTo);
    selectors->addStretch();
    lblRowAccount = new QLabel(FBooksPage);
    lblSplitTotal = new QLabel(FBooksPage);
    lblSplitTotal->hide();
    auto *layout = new QVBoxLayout(FBooksPage);
    layout->addLayout(selectors);
    BuildPanels(FBooksPage);
    FPages->addWidget(FBooksPage);
    setCentralWidget(FPages);
    BuildMenus();

    // The gate in front of the selector handlers. It drops a signal while FLoading is set, since
    // the window itself is then moving the selectors, and while there is no view to act on. What
    // passes runs under Guarded with this window as its owner.
    auto guarded = [this](auto action) {
        if (FLoading || !FView)
            return;
        Guarded(action, this);
    };
    // Listens to activated, which Qt emits only for a choice by the user, so FillAccounts can move
    // the selection without coming here. Code that changes the account itself must therefore call
    // SelectAccount, and does so with false as second argument where this handler passes true.
    connect(cbBankAccList, qOverload<int>(&QComboBox::activated), this, [this, guarded](int) {
        guarded([this] {
            FView->SelectAccount(cbBankAccList->currentData().toString(), true);
            ShowPeriod();
            UpdateSummaries();
        });
    });
    // currentIndexChanged also fires when code moves the selection, unlike activated above.
    // ShowBooks restores the stored option this way, and only FLoading keeps that from running the
    // handler in the middle of the load.
    connect(cbOrder, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, guarded](int index) {
        guarded([&] {
            FView->SetShowOption(index);
            UpdateSummaries();
        });
    });
    connect(cbBatch, qOverload<int>(&QComboBox::currentIndexChanged), this, [this, guarded](int index) {
        guarded([&] {
            FView->SetBatchMode(index);
            UpdateSummaries();
        });
    });
    connect(edtFrom, &QDateEdit::editingFinished, this, [this, guarded] {
        guarded([this] {
            FView->SetPeriod(edtFrom->date(), edtTo->date());
            UpdateSummaries();
        });
    });
    connect(edtTo, &QDateEdit::editingFinished, this, [this, guarded] {
        guarded([this] {
            FView->SetPeriod(FView->From(), edtTo->date());
            UpdateSummaries();
        });
    });
    SetDatabaseName(QString());
}

// The explicit delete is needed because C++ destroys the members, the model among them, right
// after this body, while Qt deletes child widgets only later, in the QWidget base destructor. Left
// to Qt, the grid would outlive the model it refers to.
TfmBanksMain::~TfmBanksMain()
{
    // The grid shows the model: it goes first.
    delete FGrid;
    FGrid = nullptr;
}

// Tears down grid, view and model in the order of their dependence and builds new ones for the
// current connector. It runs for newly opened books and again after a column reset, so what it
// adds to the lasting page must not pile up. It may throw; OpenCompany turns that into a message
// and the status page.
void TfmBanksMain::ShowBooks()
{
    TfdmdbBase *connector = CurrentConnector();
    FLoading = true;
    // Clears the flag also when something below throws. Otherwise the selectors would stay dead
    // for the rest of the session, as their handlers ignore signals while FLoading is set.
    const auto loaded = qScopeGuard([this] { FLoading = false; });
    delete FGrid;
    FGrid = nullptr;
    FView.reset();
    FModel = std::make_unique<TBankGridModel>(
        *connector,
        LoadGridColumns(GlobalVars.ConfigDocument.documentElement().firstChildElement(QStringLiteral("maingrid")),
                        connector->ModuleType));
    FView = std::make_unique<TBankView>(*connector, *FModel);
    FGrid = new TBankGridView(*FModel, FBooksPage);
    // Caption, selectors, search bar, then the grid with its status line under it.
    auto *page = static_cast<QVBoxLayout *>(FBooksPage->layout());
    // The grid goes right behind the search bar. On the first call the page holds caption 0,
    // selectors 1, search bar 2, so the grid gets 3 and the status row 4. On later calls the
    // deleted grid has left the layout, the status row has moved up to 3, and inserting at 3
    // pushes it back to 4.
    const int at = page->indexOf(pnlSearch) + 1;
    page->insertWidget(at, FGrid, 1);
    // Made once and kept, because the two labels in it belong to the page and outlive each grid.
    if (!FStatusRow) {
        FStatusRow = new QHBoxLayout;
        FStatusRow->addWidget(lblRowAccount);
        FStatusRow->addStretch();
        FStatusRow->addWidget(lblSplitTotal);
        page->insertLayout(at + 1, FStatusRow);
    }
    // The selection model belongs to this grid, so the connection has to be made anew for each
    // one. It is in place before SelectAccount below, so row changes during the first fill reach
    // ShowCurrentRow as well.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowCurrentRow(); });
    // The row menu: the commands that work on the current row.
    auto *rowMenu = new QMenu(FGrid);
    // These are the same QAction objects as in the Edit and Process menus. The row menu merely
    // refers to them, so deleting it with the grid leaves them alive, but enabling or disabling
    // one here shows in the other menus too.
    rowMenu->addAction(actToggleExported);
    rowMenu->addAction(actResetRefs);
    rowMenu->addAction(actFindReplace);
    rowMenu->addAction(actSearch);
    rowMenu->addSeparator();
    rowMenu->addAction(actSplit);
    rowMenu->addAction(actRemoveSplit);
    rowMenu->addAction(actSaveRule);
    rowMenu->addSeparator();
    rowMenu->addAction(actCopy);
    rowMenu->addAction(actPaste);
    FGrid->RowMenu = rowMenu;
    // Undoes what OnRowMenu did to the shared actions. Without it, Paste would stay disabled in
    // the Edit menu after a right click with an empty clipboard, even once text had been copied.
    connect(rowMenu, &QMenu::aboutToHide, this, [this] {
        UpdateEditRowCommands();
        actPaste->setEnabled(true);
    });
    FGrid->OnRowMenu = [this] {
        const int row = FGrid->currentIndex().row();
        const TBankRow *r = FModel->Row(row);
        // A line counts as split here when it has parts (WSplited above 0) or is itself a part
        // (BSubTransact equal to 1). The row menu offers the export toggle only for unsplit lines
        // with an allocated account; an account of blanks counts as none because of the trim.
        const bool split = r && (r->Rec.WSplited > 0 || r->Rec.BSubTransact == 1);
        actToggleExported->setEnabled(r && !split
                                      && !FModel->FieldText(row, QStringLiteral("SAllocate")).trimmed().isEmpty());
        actPaste->setEnabled(!QApplication::clipboard()->text().isEmpty());
    };
    connect(FGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() == FModel->ColumnOf(QStringLiteral("SMemo")))
            Run([&] { SaveRuleCommand(index.row()); });
    });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentColumnChanged, this,
            [this](const QModelIndex &current) { ShowHint(current.column()); });
    // A changed "Export" box changes what goes out.
    connect(FModel.get(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &, const QModelIndex &) {
        if (!FLoading)
            UpdateExportSummary();
    });
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (!FLoading)
            UpdateExportSummary();
    });
    ApplyDisplaySettings(*connector);
    for (QDateEdit *edit : {edtFrom, edtTo})
        edit->setDisplayFormat(ProcessFormat().ShortDateFormat());
    // Must come before the lines below, which read the restored show option, batch mode and
    // account back from the view. FillAccounts may answer with another account than the stored
    // one, and it is that answer which is selected.
    FView->ReadSettings();
    cbOrder->setCurrentIndex(FView->ShowOption());
    cbBatch->setCurrentIndex(FView->BatchMode());
    FView->SelectAccount(FillAccounts(FView->StoredAccount()), false);
    ShowPeriod();
    FPages->setCurrentWidget(FBooksPage);
    GlobalVars.OldestDate = connector->ReadDateSetting(0, QStringLiteral("date_oldest"), Today());
    // Lifted before the closing steps rather than left to the scope guard: from here on the window
    // is filled, and signals count as input again.
    FLoading = false;
    UpdateSummaries();
    ShowHint(0);
    // Runs with each rebuild of the grid, not just the first. A service that does not start costs
    // a message only; the books stay open and usable.
    if (BankFeedEnabled()) {
        QString error;
        if (!StartBankFeedService(error))
            ShowErrorMsg(HtmlEscape(error), 0);
    }
}

// Refills the account list and returns the account that ended up selected, which the caller must
// hand to SelectAccount because filling the list does not touch the view. If the wanted account is
// not found, the first entry is taken; with no accounts at all the index is -1 and the result is
// an empty string.
QString TfmBanksMain::FillAccounts(const QString &account)
{
    cbBankAccList->clear();
    for (const TBankAccountEntry &entry : FView->LoadAccounts()) {
        cbBankAccList->addItem(AccountChoiceText(entry), entry.StatementAccount);
    }
    int selected = cbBankAccList->findData(account);
    if (selected < 0 && cbBankAccList->count() > 0)
        selected = 0;
    cbBankAccList->setCurrentIndex(selected);
    return selected >= 0 ? cbBankAccList->itemData(selected).toString() : QString();
}

// Sets the four commands that depend on the current line; without a grid, model or line all four
// are off. Toggle and split need a line that is not a split part, removing needs one that is, so
// for a given line either Split or Remove Split is enabled, not both.
void TfmBanksMain::UpdateEditRowCommands()
{
    const TBankRow *r = FGrid && FModel ? FModel->Row(FGrid->currentIndex().row()) : nullptr;
    actToggleExported->setEnabled(r && r->Rec.BSubTransact != 1);
    actSplit->setEnabled(r && r->Rec.BSubTransact != 1);
    actRemoveSplit->setEnabled(r && r->Rec.BSubTransact == 1);
    actSaveRule->setEnabled(r && CanMakeRuleFromRow(*FModel, FGrid->currentIndex().row()));
}

// Brings commands and status line into step with the current row. With no current row it empties
// the account text and hides the split total, so that nothing of the previous row stays on screen.
void TfmBanksMain::ShowCurrentRow()
{
    if (!FGrid || !FModel)
        return;
    UpdateEditRowCommands();
    const int row = FGrid->currentIndex().row();
    if (row < 0) {
        lblRowAccount->clear();
        lblSplitTotal->hide();
        return;
    }
    lblRowAccount->setText(FModel->FieldText(row, QStringLiteral("SAllocate")) + QLatin1Char(' ')
                           + FModel->FieldText(row, QStringLiteral("SAccountDesc")));
    if (FModel->rowCount() > 1 && FModel->IsSplitRow(row)) {
        // This runs straight from a Qt signal and not through Run, so a failing total must be
        // caught here: an exception may not escape into Qt's event handling. The label is hidden
        // in that case, as a total left from another row would mislead.
        try {
            lblSplitTotal->setText(QStringLiteral("Split Total: ") + DisplayAmount(FModel->SplitTotal(row)));
            lblSplitTotal->show();
        } catch (const TTilloraError &) {
            lblSplitTotal->hide();
        }
    } else {
        lblSplitTotal->hide();
    }
}

void TfmBanksMain::ShowPeriod()
{
    // Puts the earlier value back instead of clearing the flag. ShowBooks calls this with its own
    // load still under way, and a plain false would end that load's protection too early.
    const bool loading = FLoading;
    FLoading = true;
    edtFrom->setDate(FView->From());
    edtTo->setDate(FView->To());
    FLoading = loading;
}

// Saves column order, widths and view settings when the window closes. Does nothing unless books
// were shown, so the stored layout is not overwritten with an empty one.
void TfmBanksMain::StoreLayout()
{
    if (!FModel || !FView)
        return;
    try {
        // The columns in the order and widths the user left them.
        std::vector<TGridColumn> columns;
        QHeaderView *header = FGrid->horizontalHeader();
        // Walks the columns as they stand on screen and translates each position to its logical
        // index, which is also its index in the model's Columns. The vector thus ends up in the
        // user's order: if logical column 4 was dragged to the front, it is stored first.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            TGridColumn column = FModel->Columns()[size_t(logical)];
            // Turns pixels into stored units of 6 pixels, rounded to the nearest: 100 pixels give
            // 103 / 6 = 17, and 2 pixels would give 0, which is raised to 1. A hidden column
            // reports width 0 in Qt, so it keeps its old Size and has a usable width when shown
            // again.
            if (!FGrid->isColumnHidden(logical) && FGrid->columnWidth(logical) > 0)
                column.Size = std::max(1, (FGrid->columnWidth(logical) + 3) / 6);
            columns.push_back(column);
        }
        SaveGridColumns(GlobalVars.ConfigDocument.documentElement(), columns);
        SaveConfig();
        FView->WriteSettings();
    } catch (const TTilloraError &) {
        // Closing goes on; the layout is written again next time.
    }
}

void TfmBanksMain::closeEvent(QCloseEvent *event)
{
    StoreLayout();
    QMainWindow::closeEvent(event);
}

// Puts the window title together; version 2.0 with books named Demo gives "Tillora 2.0 -  [Demo]",
// with two spaces after the dash. Empty brackets mean that no books are open.
QString TfmBanksMain::CaptionFor(const QString &version, const QString &databaseName)
{
    return QStringLiteral("Tillora ") + version + QStringLiteral(" -  [") + databaseName + QStringLiteral("]");
}

void TfmBanksMain::SetDatabaseName(const QString &name) { setWindowTitle(CaptionFor(GlobalVars.AppVersion, name)); }

// Shows the books of the current connector and returns true only when the grid is up. Each failure
// ends with a text for the user and false, before the callbacks and the waiting import at the end
// are reached.
bool TfmBanksMain::OpenCompany()
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector || !connector->Connection.isOpen()) {
        const QString reason = NoBooksReason();
        FStatus->setText(QStringLiteral("No books are open.")
                         + (reason.isEmpty() ? QString() : QLatin1Char('\n') + reason));
        FPages->setCurrentWidget(FStatus);
        SetDatabaseName(QString());
        return false;
    }
    try {
        connector->OpenDatabase();
        connector->PrepareTransactionQuery();
    } catch (const TTilloraError &e) {
        // The connector had its say in HandleDatabaseError; the user gets the plain reason.
        ShowErrorMsg(QStringLiteral("Unable to Connect to Selected data<br>Please check Connection Settings<br>")
                         + HtmlEscape(e.Message()),
                     0);
        FStatus->setText(QStringLiteral("No books are open."));
        return false;
    }
    SetDatabaseName(connector->GetDatabaseName());
    // The master file commands make sense only for the families of books that IsLocalMasterFamily
    // accepts, so their visibility is decided anew for each set of books opened. The toolbar
    // action is a separate object from the menu entry and has to be switched along with it.
    for (QAction *action : {actAccountMasters, actMasterUpdate, actMasterUpdateBar})
        if (action)
            action->setVisible(IsLocalMasterFamily(connector->ModuleType));
    FStatus->setText(QStringLiteral("%1 books (version %2)")
                         .arg(ModuleDisplayName(connector->ModuleType))
                         .arg(connector->DbVersion));
    try {
        ShowBooks();
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
        FPages->setCurrentWidget(FStatus);
        return false;
    }
    // Both callbacks are optional, and calling an empty std::function would throw. They run after
    // each successful opening, so a callback has to cope with being called more than once.
    if (FBooksOpened)
        FBooksOpened(this);
    if (FEnableUpdateCheck)
        FEnableUpdateCheck(this);
    // Once the window shows the books, so the assistant opens over them.
    if (!FPendingImport.isEmpty())
        QTimer::singleShot(0, this, [this, file = std::exchange(FPendingImport, QString())] {
            // The file was moved out of FPendingImport when the timer was set, so it is imported
            // once even if other books are opened later. The closure owns the name, since the
            // timer fires after OpenCompany has returned.
            Run([this, &file] { ImportCommand(file); });
        });
    return true;
}

void TfmBanksMain::OpenCompanyCommand()
{
    // Has to be set before OpenBooks is called. If OpenBooks returns false, OpenCompany is not
    // reached and the window keeps the books it shows.
    GlobalVars.ForceBooksDialog = true;
    if (OpenBooks(this))
        OpenCompany();
}

// ---- commands -----------------------------------------------------------------------------------

template <typename TAction>
void TfmBanksMain::Run(TAction action)
{
    // The result of Guarded is dropped here. A command that must know whether its action went
    // through, such as applying the rules, calls Guarded itself.
    Guarded(action, this);
}

// Creates the commands in the order in which they appear on the toolbar. The actions live as long
// as the window and their slots run much later, so each slot tests for open books or a grid itself
// instead of relying on its action being disabled.
void TfmBanksMain::BuildMenus()
{
    QToolBar *bar = addToolBar(QStringLiteral("Commands"));
    bar->setObjectName(QStringLiteral("tbMain"));
    bar->setMovable(false);
    auto menuButton = [&](const QString &caption) {
        QMenu *menu = new QMenu(caption, this);
        QAction *action = menu->menuAction();
        bar->addAction(action);
        // A click anywhere on the button opens its menu, as in a menu bar.
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
            button->setPopupMode(QToolButton::InstantPopup);
        return menu;
    };
    // Adds an entry whose slot runs inside Run. The slot is copied into the connection because the
    // lambda passed in is gone once the menus are built; capturing it by reference there would
    // leave it dangling.
    auto add = [this](QMenu *menu, const QString &caption, auto slot) {
        QAction *action = menu->addAction(caption);
        connect(action, &QAction::triggered, this, [this, slot] { Run([&] { slot(); }); });
        return action;
    };

    QMenu *file = menuButton(QStringLiteral("File"));
    add(file, QStringLiteral("Open Company"), [this] { OpenCompanyCommand(); });
    actImport = new QAction(QStringLiteral("Import"), this);
    connect(actImport, &QAction::triggered, this, [this] { Run([this] { ImportCommand(); }); });
    // Hidden until SetImportCommand supplies the function to run; Export and Check for Updates
    // wait for theirs in the same way.
    actImport->setVisible(false);
    bar->addAction(actImport);
    actExport = new QAction(QStringLiteral("Export"), this);
    connect(actExport, &QAction::triggered, this, [this] { Run([this] { ExportCommand(); }); });
    actExport->setVisible(false);
    bar->addAction(actExport);
    QMenu *change = file->addMenu(QStringLiteral("Change"));
    actAbbreviations = add(change, QStringLiteral("Abbreviations"), [this] { EditAbbreviations(this); });
    actResetColumns = add(change, QStringLiteral("Reset Columns"), [this] { ResetColumnsCommand(); });
    actAccountMasters = add(change, QStringLiteral("Manage Account Masters"), [this] { AccountMastersCommand(); });
    actMasterUpdate = add(change, QStringLiteral("Master file update"), [this] { MasterUpdateCommand(); });
    actAccountMasters->setVisible(false);
    actMasterUpdate->setVisible(false);
    QMenu *maintenance = file->addMenu(QStringLiteral("Maintenance"));
    actDeleteLastBatch =
        add(maintenance, QStringLiteral("Delete Last Imported Batch"), [this] { DeleteLastBatchCommand(); });
    actDeleteAll = add(maintenance, QStringLiteral("Delete all Transactions"), [this] { DeleteAllCommand(); });
    actClearReset =
        add(maintenance, QStringLiteral("Clear Reset all Bank Statements"), [this] { ClearResetCommand(); });
    actSanitize = add(maintenance, QStringLiteral("Sanitize downloaded bank file"), [this] { SanitizeCommand(); });
    add(file, QStringLiteral("About Tillora"), [this] { ShowAbout(); });
    file->addSeparator();
    QAction *exit = add(file, QStringLiteral("Exit Tillora"), [this] { close(); });
    exit->setShortcut(QKeySequence::Quit);

    QMenu *edit = menuButton(QStringLiteral("Edit"));
    // "Undo" has nothing to undo yet: every edit is written at once.
    actUndo = edit->addAction(QStringLiteral("Undo"));
    actUndo->setEnabled(false);
    actToggleExported = add(edit, QStringLiteral("Toggle transaction Exported "), [this] {
        if (FGrid && FGrid->currentIndex().isValid())
            ToggleExport(*FModel, FGrid->currentIndex().row());
    });
    actMarkAgain = add(edit, QStringLiteral("Mark for Export Again"), [this] {
        if (!FGrid || !FModel)
            return;
        // The rows of the selection (a split counts whole), else the current row.
        std::vector<int> rows;
        // The selection lists cells, but the command wants lines, so each row is taken once: cells
        // in rows 2, 2, 3 and 3 give the rows 2 and 3.
        for (const QModelIndex &index : FGrid->selectionModel()->selectedIndexes())
            if (std::find(rows.begin(), rows.end(), index.row()) == rows.end())
                rows.push_back(index.row());
        if (rows.empty() && FGrid->currentIndex().isValid())
            rows.push_back(FGrid->currentIndex().row());
        int ticked = 0;
        // Guarded on its own, inside the Run around the whole slot, so that a refusal does not
        // skip the refresh and the new export summary below.
        Guarded([&] { ticked = MarkForExportAgain(*FModel, rows); }, this);
        if (FView)
            FView->Refresh();
        UpdateExportSummary();
        ShowMsg(QStringLiteral("%1 lines are ticked for export again").arg(ticked), mkInformation);
    });
    actResetRefs =
        add(edit, QStringLiteral("Reset References with new sequence"), [this] { ResetReferencesCommand(); });
    actManualTrans = add(edit, QStringLiteral("Insert Manual Transaction"), [this] { ManualTransCommand(); });
    actSplit = add(edit, QStringLiteral("Split Current Transaction"), [this] { SplitCommand(); });
    actRemoveSplit = add(edit, QStringLiteral("Remove Current split Transaction"), [this] { RemoveSplitCommand(); });
    actFindReplace = add(edit, QStringLiteral("&Find Replace"), [this] { FindReplaceCommand(); });
    // One command opens and closes the search bar. The focus moves to the text only when the bar
    // has just opened; the text itself is kept while the bar is hidden.
    actSearch = add(edit, QStringLiteral("Find / Search ..."), [this] {
        pnlSearch->setVisible(!pnlSearch->isVisible());
        if (pnlSearch->isVisible())
            edtSearch->setFocus();
    });
    actClearScreen = add(edit, QStringLiteral("Clear Screen"), [this] {
        if (!FView)
            return;
        // Set before the settings are written and the view is read again, so that both steps
        // already run with the flag on.
        GlobalVars.ClearScreen = true;
        FView->WriteSettings();
        Reload();
    });
    actCopy = add(edit, QStringLiteral("Copy"), [this] {
        if (FGrid && FGrid->currentIndex().isValid())
            QApplication::clipboard()->setText(
                FModel->Editor().CopyCell(FGrid->currentIndex().row(), FGrid->currentIndex().column()));
    });
    actPaste = add(edit, QStringLiteral("Paste"), [this] {
        // Copy and Paste go through the model's editor rather than setting the cell directly, so
        // pasted text takes the path the grid's own clipboard actions take.
        if (FGrid && FGrid->currentIndex().isValid())
            FModel->Editor().PasteCell(FGrid->currentIndex().row(), FGrid->currentIndex().column(),
                                       QApplication::clipboard()->text());
    });

    QMenu *process = menuButton(QStringLiteral("Process"));
    actFillBlanks = add(process, QStringLiteral("Fill blank accounts with Defaults"), [this] {
        if (!FModel)
            return;
        // Without default accounts nothing is filled, and the message becomes a warning. Checking
        // first lets FillBlanksMessage tell "no defaults" apart from "nothing was blank", which
        // would both be a count of 0.
        const bool defaultsSet = DefaultAccountsSet(FModel->Connector());
        const int filled = defaultsSet ? FillBlankAccounts(*FModel) : 0;
        UpdateExportSummary();
        ShowMsg(FillBlanksMessage(defaultsSet, filled), defaultsSet ? mkInformation : mkWarning);
    });
    actApplyRules = add(process, QStringLiteral("Apply Rules to Lines in View"), [this] {
        if (!FModel || !FView)
            return;
        int allocated = 0;
        const bool done = Guarded([&] { allocated = ApplyRulesToView(*FModel); }, this);
        // Also after a refusal: the grid shows what the books hold.
        FView->Refresh();
        UpdateSummaries();
        if (done)
            ShowMsg(QStringLiteral("%1 lines of the view were allocated by the rules").arg(allocated), mkInformation);
    });
    actExportAllocated = add(process, QStringLiteral("Set Export for Allocated Accounts Only"), [this] {
        if (FModel)
            FModel->SetExportForAllocated();
        UpdateExportSummary();
    });
    actExportAll = add(process, QStringLiteral("Export All"), [this] {
        if (FModel)
            FModel->SetExportForView(true);
        UpdateExportSummary();
    });
    actExportNone = add(process, QStringLiteral("Do not Export Any"), [this] {
        if (FModel)
            FModel->SetExportForView(false);
        UpdateExportSummary();
    });

    mnuReports = menuButton(QStringLiteral("Reports"));
    for (const TReportInfo &info : ReportInfos()) {
        // Each entry captures its own copy of the kind, because the slot runs long after the loop
        // variable is gone.
        const TReportKind kind = info.Kind;
        add(mnuReports, QString::fromLatin1(info.Title), [this, kind] { ReportCommand(kind); });
    }

    // Entries are appended, so this one closes the Process menu although the Reports menu was
    // built in between. Without a grid it does nothing, and SaveRuleCommand itself turns away row
    // -1, the row of an invalid current index.
    actSaveRule = add(process, QStringLiteral("Save Whole or part of Bank Description for Auto Allocation"), [this] {
        if (FGrid)
            SaveRuleCommand(FGrid->currentIndex().row());
    });
    actAutoAllocation = bar->addAction(QStringLiteral("Auto Allocation"));
    connect(actAutoAllocation, &QAction::triggered, this, [this] {
        Run([this] {
            if (TfdmdbBase *connector = CurrentConnector()) {
                TfmAutoAllocList list(*connector, this);
                list.exec();
            }
        });
    });

    actSettings = bar->addAction(QStringLiteral("Settings"));
    connect(actSettings, &QAction::triggered, this, [this] { Run([this] { SettingsCommand(); }); });

    actMasterUpdateBar = bar->addAction(QStringLiteral("Master file update"));
    connect(actMasterUpdateBar, &QAction::triggered, this, [this] { Run([this] { MasterUpdateCommand(); }); });
    actMasterUpdateBar->setVisible(false);

    QMenu *help = menuButton(QStringLiteral("Help"));
    actUserGuide = add(help, QStringLiteral("User Guide"), [this] { ShowUserGuide(this); });
    actCheckUpdates = add(help, QStringLiteral("Check for Updates"), [this] {
        if (FCheckForUpdates)
            FCheckForUpdates(this);
    });
    actCheckUpdates->setVisible(false);
    actUserGuide->setShortcut(QKeySequence::HelpContents);
    add(help, QStringLiteral("About Tillora"), [this] { ShowAbout(); });
}

// Takes over the function behind Import and shows the command only if there is one; passing an
// empty function hides it again. The other setters with a menu command of their own follow the
// same pattern.
void TfmBanksMain::SetImportCommand(std::function<bool(QWidget *owner, const QString &file)> run)
{
    FRunImport = std::move(run);
    actImport->setVisible(bool(FRunImport));
}

void TfmBanksMain::SetExportCommand(std::function<bool(QWidget *owner)> run)
{
    FRunExport = std::move(run);
    actExport->setVisible(bool(FRunExport));
}

void TfmBanksMain::SetBooksOpenedCommand(std::function<void(QWidget *owner)> run) { FBooksOpened = std::move(run); }

void TfmBanksMain::SetUpdateCheck(std::function<void(QWidget *owner)> enable)
{
    FEnableUpdateCheck = std::move(enable);
}

void TfmBanksMain::SetCheckForUpdates(std::function<void(QWidget *owner)> check)
{
    FCheckForUpdates = std::move(check);
    actCheckUpdates->setVisible(bool(FCheckForUpdates));
}

void TfmBanksMain::ExportCommand()
{
    if (!FRunExport || !FView)
        return;
    FRunExport(this);
    // Also after a failed or cancelled run: the grid shows what the books now hold.
    FView->Refresh();
    UpdateSummaries();
}

void TfmBanksMain::ReportCommand(TReportKind kind)
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector || !FView)
        return;
    RunReport(kind, *connector, FView->Account(), this);
}

// Only remembers the file. The next successful OpenCompany imports it; a failed opening leaves it
// waiting for the following one.
void TfmBanksMain::ImportOnceOpen(const QString &file) { FPendingImport = file; }

// Runs the import and then shows its result. The print flag is cleared first, so that a request
// from an earlier run cannot carry over; it counts only if it was set while the import ran. When
// the import function returns false, the window is left as it was.
void TfmBanksMain::ImportCommand(const QString &file)
{
    FPrintAfterImport = false;
    if (!FRunImport || !FView || !FRunImport(this, file))
        return;
    // The statement may have brought a new bank account: the list is read again and the
    // account shown before stays selected (the first one when it is gone).
    const QString previous = FView->Account();
    FLoading = true;
    // Moved under FLoading, so the batch handler does not refresh the view while the account list
    // is still the old one. The view therefore has to be told by hand, with SetBatchMode below,
    // before the account is selected.
    cbBatch->setCurrentIndex(0);
    const QString account = FillAccounts(previous);
    FLoading = false;
    FView->SetBatchMode(0);
    FView->SelectAccount(account, false);
    ShowPeriod();
    UpdateSummaries();
    // Reads and clears the request in one step, before printing starts. The listing uses the
    // view's account and period, which is why it waits until the account has been selected.
    if (std::exchange(FPrintAfterImport, false))
        if (TfdmdbBase *connector = CurrentConnector())
            PrintStatementListing(*connector, FView->Account(), FView->From(), FView->To(), this);
}

// Adds caption, search bar, summary panels and hint line to the page's existing layout. The
// caption is inserted at 0 to stand above the selectors; the rest is appended, and ShowBooks later
// finds the grid's place by looking for the search bar.
void TfmBanksMain::BuildPanels(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    lblCaption = new QLabel(QStringLiteral("Tillora"), page);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    layout->insertWidget(0, lblCaption);

    pnlSearch = new QWidget(page);
    edtSearch = new QLineEdit(pnlSearch);
    btnFindNext = new QPushButton(QStringLiteral("Find Next"), pnlSearch);
    btnFindPrevious = new QPushButton(QStringLiteral("Find Previous"), pnlSearch);
    chkMatchCase = new QCheckBox(QStringLiteral("Match Case"), pnlSearch);
    auto *close = new QPushButton(QStringLiteral("X"), pnlSearch);
    auto *search = new QHBoxLayout(pnlSearch);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(edtSearch);
    search->addWidget(btnFindNext);
    search->addWidget(btnFindPrevious);
    search->addWidget(chkMatchCase);
    search->addWidget(close);
    pnlSearch->hide();
    layout->addWidget(pnlSearch);
    // textEdited reports typing only. Each keystroke searches again from the top, so a longer text
    // can still match a cell the shorter one had passed, and the focus stays in the field so that
    // typing can go on.
    connect(edtSearch, &QLineEdit::textEdited, this, [this] { Search(true, true); });
    connect(btnFindNext, &QPushButton::clicked, this, [this] { Search(true, false); });
    connect(btnFindPrevious, &QPushButton::clicked, this, [this] { Search(false, false); });
    connect(close, &QPushButton::clicked, pnlSearch, &QWidget::hide);

    auto amount = [page] {
        auto *label = new QLabel(QStringLiteral("0.00"), page);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    auto *statement = new QGroupBox(QStringLiteral("Bank Statement Summary"), page);
    auto *statementForm = new QFormLayout(statement);
    statementForm->addRow(QStringLiteral("Starting Balance"), lblStart = amount());
    statementForm->addRow(QStringLiteral("Deposits"), lblDeposits = amount());
    statementForm->addRow(QStringLiteral("Withdrawals"), lblWithdrawals = amount());
    statementForm->addRow(QStringLiteral("Closing Balance"), lblClosing = amount());
    auto *exports = new QGroupBox(QStringLiteral("Export Reconciliation Summary"), page);
    auto *exportForm = new QFormLayout(exports);
    // Shares its row with the balance label and is hidden unless a balance is being typed. Its
    // text stays in force while hidden, since UpdateExportSummary reads it each time.
    edtCashBook = new QLineEdit(exports);
    edtCashBook->hide();
    auto *cashBook = new QHBoxLayout;
    cashBook->addWidget(lblCashBook = amount());
    cashBook->addWidget(edtCashBook);
    exportForm->addRow(QStringLiteral("Balance per CashBook"), cashBook);
    exportForm->addRow(QStringLiteral("Total Deposits"), lblExpDeposits = amount());
    exportForm->addRow(QStringLiteral("Total Withdrawals"), lblExpWithdrawals = amount());
    exportForm->addRow(QStringLiteral("Net Amount - To Export"), lblNet = amount());
    exportForm->addRow(QStringLiteral("Reconciled per CashBook"), lblReconciled = amount());
    connect(edtCashBook, &QLineEdit::editingFinished, this, [this] {
        edtCashBook->hide();
        UpdateExportSummary();
    });
    // A double click on the balance types over it, or takes the typed balance away.
    lblCashBook->installEventFilter(this);
    auto *panels = new QHBoxLayout;
    panels->addWidget(statement);
    panels->addWidget(exports);
    layout->addLayout(panels);
    auto *hint = new QHBoxLayout;
    auto *icon = new QLabel(page);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    icon->setAlignment(Qt::AlignVCenter);
    lblHint = new THintLine(page);
    hint->addWidget(icon);
    hint->addWidget(lblHint, 1);
    layout->addLayout(hint);
}

// The column is a logical index, the same order as the model's Columns, so moving columns on
// screen does not mix up the hints. An index outside the range, such as -1 when no cell is
// current, clears the line.
void TfmBanksMain::ShowHint(int column)
{
    if (!FModel || column < 0 || column >= int(FModel->Columns().size())) {
        lblHint->ClearHint();
        return;
    }
    const QString &title = FModel->Columns()[size_t(column)].Title;
    lblHint->SetHint(title, ColumnHelpText(title));
}

// Recomputes the statement panel for the view's account and period, then the export panel. The
// second call stands outside Run, so the export figures are brought up to date even if the
// statement summary fails.
void TfmBanksMain::UpdateSummaries()
{
    if (!FView)
        return;
    Run([this] {
        TfdmdbBase &connector = FModel->Connector();
        const TStatementSummary s = ComputeStatementSummary(connector, FView->Account(), FView->From(), FView->To());
        lblStart->setText(DisplayAmount(s.Starting));
        lblDeposits->setText(DisplayAmount(s.Deposits));
        lblWithdrawals->setText(DisplayAmount(s.Withdrawals));
        lblClosing->setText(DisplayAmount(s.Closing));
        // The menu entry names the account it would empty, so it has to follow each change of
        // account.
        actDeleteAll->setText(QStringLiteral("Delete all transactions for Account ") + FView->Account());
        QString caption = QStringLiteral("Tillora");
        if (!GlobalVars.CurrentBank.Account.Code.isEmpty())
            caption += QStringLiteral(" [") + GlobalVars.CurrentBank.Account.Code + QStringLiteral("  ")
                + GlobalVars.CurrentBank.Account.Description + QLatin1Char(']');
        lblCaption->setText(caption);
    });
    UpdateExportSummary();
}

// Recomputes the export panel from the lines in the model and the typed cash book balance, if any.
// FPackageBalance goes in through the summary and is taken back out of it, so the balance is
// carried from one computation to the next.
void TfmBanksMain::UpdateExportSummary()
{
    if (!FModel)
        return;
    Run([this] {
        TExportSummary e;
        e.PackageBalance = FPackageBalance;
        // False means that the typed text is no amount. The text is then removed after the
        // message, or each later update would stumble over it again, and the figures are computed
        // once more without it.
        if (!ComputeExportSummary(*FModel, edtCashBook->text(), e)) {
            ShowErrorMsg(QStringLiteral("'%1' is not an amount").arg(HtmlEscape(edtCashBook->text())), 0);
            edtCashBook->clear();
            ComputeExportSummary(*FModel, QString(), e);
        }
        FPackageBalance = e.PackageBalance;
        lblCashBook->setText(DisplayAmount(e.CashBook));
        lblExpDeposits->setText(DisplayAmount(e.Deposits));
        lblExpWithdrawals->setText(DisplayAmount(e.Withdrawals));
        lblNet->setText(DisplayAmount(e.Net));
        lblReconciled->setText(DisplayAmount(e.Reconciled));
    });
}

void TfmBanksMain::Reload()
{
    if (!FView)
        return;
    Run([this] {
        FView->Refresh();
        UpdateSummaries();
    });
}

// Row and column go in as the starting point and come back as the match. Typing starts at -1, -1,
// before the first cell, while the buttons go on from the current cell. Without a match the
// current cell stays where it is, and only the buttons move the focus to the grid.
void TfmBanksMain::Search(bool forward, bool fromStart)
{
    if (!FGrid)
        return;
    int row = fromStart ? -1 : FGrid->currentIndex().row();
    int column = fromStart ? -1 : FGrid->currentIndex().column();
    if (FindInGrid(*FModel, edtSearch->text(), chkMatchCase->isChecked(), forward, row, column))
        FGrid->setCurrentIndex(FModel->index(row, column));
    if (!fromStart)
        FGrid->setFocus();
}

void TfmBanksMain::DeleteLastBatchCommand()
{
    if (!FView)
        return;
    // -1 stands for "not confirmed" and keeps the message away. A confirmed run that finds nothing
    // returns 0 and is still reported, as "0 lines"; exactly 1 gets the singular wording.
    int deleted = -1;
    if (AskYesNo(DeleteLastBatchQuestion(), mkConfirmation) == mrYes)
        deleted = DeleteLastBatch(FModel->Connector(), FView->Account());
    Reload();
    if (deleted >= 0)
        ShowMsg(deleted == 1 ? QStringLiteral("1 line of the last imported batch was deleted")
                             : QStringLiteral("%1 lines of the last imported batch were deleted").arg(deleted),
                mkInformation);
}

void TfmBanksMain::DeleteAllCommand()
{
    if (!FView || AskYesNo(DeleteAllQuestion(), mkConfirmation) != mrYes)
        return;
    DeleteAllForAccount(FModel->Connector(), FView->Account());
    Reload();
}

void TfmBanksMain::ClearResetCommand()
{
    if (!FView || AskYesNo(ClearResetQuestion(), mkConfirmation) != mrYes)
        return;
    // Takes no account, unlike the two delete commands above: it works on the connector as a
    // whole, whichever account is shown.
    ClearResetAllStatements(FModel->Connector());
    Reload();
}

void TfmBanksMain::SanitizeCommand()
{
    // The question speaks of "the selected file": choose it first.
    const QString path = PickStatementFile(this, QStringLiteral("SELECT downloaded Bank file"));
    if (path.isEmpty())
        return;
    if (AskYesNo(SanitizeQuestion(), mkConfirmation) != mrYes)
        return;
    ShowMsg(SanitizeMessage(SanitizeBankFile(path)), mkInformation);
}

void TfmBanksMain::FindReplaceCommand()
{
    if (!FGrid)
        return;
    QString find;
    const QModelIndex current = FGrid->currentIndex();
    // If a ledger description is being edited, the text marked in it becomes the proposed search
    // text. Open cell editors are children of the grid's viewport, which is where it is looked
    // for. This must happen before the editor is closed below, as the selection goes with it.
    if (current.isValid() && current.column() == FModel->ColumnOf(QStringLiteral("SDescription")))
        if (auto *editor = FGrid->viewport()->findChild<QLineEdit *>())
            find = editor->selectedText();
    FGrid->setCurrentIndex(current); // closes an open editor
    QString replace;
    if (!FindReplace(find, replace, FindReplaceNotice(), this))
        return;
    const int changed = ReplaceInLedgerDescriptions(*FModel, find, replace);
    ShowMsg(ReplaceAllMessage(changed), mkInformation);
}

void TfmBanksMain::ResetColumnsCommand()
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector || !FModel)
        return;
    // The defaults are written to the configuration first, because ShowBooks reads the columns
    // from there. StoreLayout must not run in between: it would save the widths and order on
    // screen over them.
    SaveGridColumns(GlobalVars.ConfigDocument.documentElement(), DefaultGridColumns(connector->ModuleType));
    SaveConfig();
    ShowBooks();
}

// Handles the double click on the cash book balance, which works as a switch. With no typed text
// it opens the field, filled with the package balance; with text present it clears the field and
// recomputes. Returning true ends the event here, and all others go on to the base class.
bool TfmBanksMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblCashBook && event->type() == QEvent::MouseButtonDblClick) {
        if (!edtCashBook->text().isEmpty()) {
            edtCashBook->clear();
            UpdateExportSummary();
        } else {
            edtCashBook->setText(DisplayAmount(FPackageBalance));
            edtCashBook->show();
            edtCashBook->setFocus();
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfmBanksMain::ShowAbout()
{
    ShowMsg(QStringLiteral("<b>Tillora</b> ") + HtmlEscape(GlobalVars.AppVersion)
                + QStringLiteral("<br>Bank statements into your books."),
            mkInformation);
}

void TfmBanksMain::SettingsCommand()
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return;
    TfmSettings window(*connector, this);
    // Lets a change of the display settings reach this window while the settings window is still
    // open. The window lives on the stack until exec returns, so the callback cannot outlast it.
    window.OnDisplayChanged = [this] { RereadSettings(); };
    window.exec();
}

// Applies changed settings without rebuilding the grid. The date fields take their format after
// ApplyDisplaySettings, and the account list is filled again because its entries are formatted
// texts. The shown account stays selected, or the first one if it is gone.
void TfmBanksMain::RereadSettings()
{
    if (!FView)
        return;
    Run([this] {
        ApplyDisplaySettings(FModel->Connector());
        for (QDateEdit *edit : {edtFrom, edtTo})
            edit->setDisplayFormat(ProcessFormat().ShortDateFormat());
        FLoading = true;
        const QString account = FillAccounts(FView->Account());
        FLoading = false;
        FView->SelectAccount(account, false);
        ShowPeriod();
        UpdateSummaries();
    });
}

void TfmBanksMain::ManualTransCommand()
{
    if (!FView)
        return;
    if (InsertManualTransaction(this, FModel->Connector(), FView->Account(), FView->From()))
        Reload();
}

void TfmBanksMain::AccountMastersCommand()
{
    if (!FModel)
        return;
    ManageAccounts(FModel->Connector(), this);
    // Accounts may have been renamed or removed: the grid's descriptions are read again.
    Reload();
}

void TfmBanksMain::MasterUpdateCommand()
{
    if (!FModel)
        return;
    ShowMasterImport(FModel->Connector(), this);
    // A file imported before another one was refused is kept: the window shows the books.
    Reload();
}

void TfmBanksMain::ResetReferencesCommand()
{
    if (!FView)
        return;
    TResetRefOptions options;
    if (!ResetReferencesDialog(this, options))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on the way out even if renumbering throws. Override cursors are stacked
    // in Qt, so a missed restore would leave the wait cursor on for the whole application.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    RenumberReferences(*FModel, options);
}

void TfmBanksMain::SplitCommand()
{
    if (!FGrid || !FModel || !FGrid->currentIndex().isValid())
        return;
    const QModelIndex current = FGrid->currentIndex();
    SplitCurrentTransaction(*FModel, current.row(), this);
    // The books changed whatever the window answered (a template may have split other lines).
    Reload();
    // The model was read again, so a new index is made from the old row and column numbers instead
    // of using the old index. The row is limited to the last line: row 9 with 8 lines left becomes
    // 7. An emptied grid gives -1, which names no cell.
    FGrid->setCurrentIndex(FModel->index(std::min(current.row(), FModel->rowCount() - 1), current.column()));
}

void TfmBanksMain::RemoveSplitCommand()
{
    if (!FGrid || !FModel || !FGrid->currentIndex().isValid())
        return;
    const QModelIndex current = FGrid->currentIndex();
    // Only a removal that took place reloads the grid, unlike splitting, where the books may have
    // changed whatever the answer was.
    if (!RemoveCurrentSplitTransaction(*FModel, current.row()))
        return;
    Reload();
    FGrid->setCurrentIndex(FModel->index(std::min(current.row(), FModel->rowCount() - 1), current.column()));
}

// Serves both the menu command, with the current row, and a double click on the memo column, with
// the clicked row. A negative result skips the update; otherwise the export figures are computed
// again.
void TfmBanksMain::SaveRuleCommand(int row)
{
    if (!FModel || row < 0)
        return;
    if (SaveDescriptionForAutoAllocation(*FModel, row, this) >= 0)
        UpdateExportSummary();
}

} // namespace tillora
