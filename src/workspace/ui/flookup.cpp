/*
 * Runs three modal windows: a searchable, sortable lookup list that fills a record from the chosen
 * row, an editor for one-character abbreviations, and a find-and-replace prompt. In the first two,
 * a list object holds the rows and the grid is only a picture of it: each search, sort, reload or
 * delete changes the list and then calls Fill. Row numbers are passed straight between grid and
 * list, so the two must stay in the same order. The functions near the end of each section open a
 * window modally, and the lookup and replace ones write to the caller's variables only after the
 * window was accepted.
 */
#include "workspace/ui/flookup.h"
#include "workspace/ui/faccmngr.h"

#include "core/broker.h"
#include "store/ui/guarded.h"
#include "core/errors.h"
#include "core/ui/gridfinish.h"
#include "store/fdatabase.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tillora {

namespace {

// Leaves Qt's default edit triggers on, because the abbreviation grid is edited in place; the
// lookup window turns them off for itself.
QTableWidget *ListGrid(QWidget *parent)
{
    auto *grid = new QTableWidget(parent);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->setWordWrap(false);
    return grid;
}

} // namespace

// ---- lookup -----------------------------------------------------------------------------------

TfmBaseLookup::TfmBaseLookup(TfdmdbBase &connector, int kind, const TBankRecord &bank, QWidget *parent)
    : QDialog(parent), FConnector(connector), FList(connector, kind), FBank(bank)
{
    // FList and FBank are already built here. FBank is the window's own copy, so cancelling cannot
    // alter the caller's record.
    setWindowTitle(FList.Info().Caption);
    edSearch = new QLineEdit(this);
    edSearch->setPlaceholderText(QStringLiteral("Search"));
    grdList = ListGrid(this);
    grdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    btnReload = new QPushButton(QStringLiteral("Reload Data"), this);
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnReload);
    buttons->addStretch();
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edSearch);
    layout->addWidget(grdList);
    layout->addLayout(buttons);
    resize(FList.Info().WindowWidth > 0 ? FList.Info().WindowWidth : 420, 480);

    connect(btnSelect, &QPushButton::clicked, this, &TfmBaseLookup::Pick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // ReloadData rethrows after its cleanup, and Guarded is what keeps that error out of Qt's
    // event loop.
    connect(btnReload, &QPushButton::clicked, this, [this] { Guarded([this] { ReloadData(); }); });
    connect(grdList, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Pick(); });
    // Also runs when eventFilter changes the box through setText, so keys typed in the grid filter
    // the list by this same path.
    connect(edSearch, &QLineEdit::textChanged, this, [this](const QString &text) {
        Guarded([&] {
            FList.SetSearchText(text);
            Fill();
        });
    });
    // Sorting is done by the list and then redrawn. Qt's own grid sorting would move rows in the
    // grid alone, and Pick would then hand the wrong row to the list.
    connect(grdList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        Guarded([&] {
            FList.HeaderClicked(column);
            Fill();
        });
    });
    edSearch->installEventFilter(this);
    grdList->installEventFilter(this);
    // The viewport is a separate widget inside the grid, so events sent to it need the filter as
    // well.
    grdList->viewport()->installEventFilter(this);

    // Fill must run before the code is looked up, since the row to select has to exist in the
    // grid. When the code is empty or not found, the row chosen by Fill stays current, which is
    // the first one in a newly opened list.
    Guarded([this] {
        FList.Open();
        Fill();
        const int row = FBank.Account.Code.isEmpty() ? -1 : FList.FindCode(FBank.Account.Code);
        if (row >= 0)
            grdList->setCurrentCell(row, 0);
    });
    // A window narrower than its columns would hide the last of them behind a scroll bar.
    const QMargins margins = layout->contentsMargins();
    // Measured only now because Fill is what sets the column count and widths.
    const int needed = GridWidthForColumns(grdList) + margins.left() + margins.right();
    if (width() < needed)
        resize(needed, height());
    grdList->setFocus();
}

void TfmBaseLookup::Fill()
{
    const TLookupKindInfo &info = FList.Info();
    // Read before clear(), which resets the grid and loses the current cell. It also drops the
    // headers, so titles are set again on every fill.
    const int current = grdList->currentRow();
    grdList->setUpdatesEnabled(false);
    grdList->clear();
    grdList->setColumnCount(int(info.Columns.size()));
    grdList->setRowCount(FList.RowCount());
    QStringList titles;
    for (const TLookupColumn &c : info.Columns)
        titles << c.Title;
    grdList->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < int(info.Columns.size()); ++c) {
        grdList->setColumnWidth(c, info.Columns[size_t(c)].Width);
        // A width of 0 marks a column as hidden; its cells are still filled, so column numbers
        // match those of the list.
        grdList->setColumnHidden(c, info.Columns[size_t(c)].Width == 0);
    }
    for (int r = 0; r < FList.RowCount(); ++r) {
        for (int c = 0; c < int(info.Columns.size()); ++c) {
            auto *item = new QTableWidgetItem(FList.Text(r, c));
            if (info.Columns[size_t(c)].RightAligned)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (FList.IsBankCell(r, c))
                item->setForeground(Qt::blue);
            grdList->setItem(r, c, item);
        }
    }
    // The widest column (the name) takes the room the others leave; the sorted one shows it.
    int stretch = -1;
    // Hidden columns are skipped and the first of equal widths wins: widths 80, 200, 0, 200 give
    // column 1. With no visible column, stretch stays -1.
    for (int c = 0; c < int(info.Columns.size()); ++c)
        if (info.Columns[size_t(c)].Width > 0
            && (stretch < 0 || info.Columns[size_t(c)].Width > info.Columns[size_t(stretch)].Width))
            stretch = c;
    FinishGrid(grdList, stretch);
    QHeaderView *header = grdList->horizontalHeader();
    header->setSortIndicatorShown(FList.SortedColumn() >= 0);
    if (FList.SortedColumn() >= 0)
        header->setSortIndicator(FList.SortedColumn(), FList.Ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Keeps the selection near its old place: with row 7 current and 3 rows left, row 2 is
    // selected; with none current (-1), row 0 is. An empty list is skipped because std::clamp
    // needs a lower bound that does not exceed the upper.
    if (FList.RowCount() > 0)
        grdList->setCurrentCell(std::clamp(current, 0, FList.RowCount() - 1), 0);
    grdList->setUpdatesEnabled(true);
}

void TfmBaseLookup::ReloadData()
{
    // The reload asks for the tax table to be rebuilt while it runs and takes that back when
    // it ends, so that reloading another list never throws away the user's own tax types.
    // A request that was already waiting (an upgrade leaves one) is not this reload's to take
    // back: it stays until a tax list carries it out.
    const QString setting = QStringLiteral("MustReloadTaxTable");
    const bool waiting = FConnector.ReadIntSetting(0, setting, 0) == 1;
    // Every way out below calls this. The request survives only if it was there at the start and
    // is still there now: 1 before and 1 after stays 1, while 1 before and 0 after means it was
    // carried out meanwhile and stays 0. With none at the start, the result is 0.
    auto finish = [&] {
        const bool stillWaiting = FConnector.ReadIntSetting(0, setting, 0) == 1;
        FConnector.WriteSetting(0, setting, waiting && stillWaiting ? QStringLiteral("1") : QStringLiteral("0"),
                                QString());
    };
    // Local master-file books that name no master files yet ask for them first.
    if (IsLocalMasterFamily(FConnector.ModuleType)) {
        bool imported = false;
        try {
            imported = AskMasterImport(FConnector, this);
        } catch (...) {
            finish();
            throw;
        }
        // An accepted import only needs the list loaded again, so the clearing below is skipped.
        // When nothing was imported, the ordinary reload follows.
        if (imported) {
            FList.Load();
            Fill();
            finish();
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The request has to be stored before the list is cleared and loaded, so that it is in
        // place while they run.
        FConnector.WriteSetting(0, setting, QStringLiteral("1"), QString());
        FConnector.ClearMasterList(FList.Kind());
        FList.Load();
        Fill();
    } catch (...) {
        // The setting and the wait cursor are both put back before the error goes on. Override
        // cursors stack in Qt, so each set needs its own restore.
        finish();
        QApplication::restoreOverrideCursor();
        throw;
    }
    finish();
    QApplication::restoreOverrideCursor();
}

// With no current row, as in an empty list, FBank stays as it was and the window still closes as
// accepted.
void TfmBaseLookup::Pick()
{
    const int row = grdList->currentRow();
    if (row >= 0)
        FList.Pick(row, FBank);
    accept();
}

// Returning true consumes the key. Enter is taken first, for all watched widgets, so it picks the
// current row even while the search box has the focus.
bool TfmBaseLookup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        Pick();
        return true;
    }
    if (watched == edSearch) {
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            const int step = key->key() == Qt::Key_Up ? -1 : 1;
            // Lets the user walk the list without leaving the search box. Up on row 0 gives
            // clamp(-1, 0, ...) and stays at 0; the inner max keeps the bounds valid when the grid
            // is empty.
            const int row = std::clamp(grdList->currentRow() + step, 0, std::max(0, grdList->rowCount() - 1));
            if (grdList->rowCount() > 0)
                grdList->setCurrentCell(row, grdList->currentColumn() < 0 ? 0 : grdList->currentColumn());
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    // Typing anywhere else goes to the search box.
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    if (key->key() == Qt::Key_Backspace) {
        QString text = edSearch->text();
        text.chop(1);
        edSearch->setText(text);
        return true;
    }
    const QString text = key->text();
    // Control characters such as Tab (9) and combinations with Ctrl or Alt are left to the normal
    // handling, as are keys without text such as the arrows.
    if (!text.isEmpty() && text.at(0).unicode() > 31 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        edSearch->setText(edSearch->text() + text);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false, leaving the record untouched, when no connector is current or the window was
// cancelled. True does not prove a change, as accepting without a current row hands back the same
// record.
bool LookupBankAccount(QWidget *owner, TBankRecord &bank, int kind)
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return false;
    TfmBaseLookup window(*connector, kind, bank, owner);
    if (window.exec() != QDialog::Accepted)
        return false;
    bank = window.Bank();
    return true;
}

// The temporary record carries the account's code in, so the lookup opens on it. Only the account
// is copied back; the rest of that record is dropped.
bool LookupAccount(QWidget *owner, TAccountRecord &account, int kind)
{
    TBankRecord bank;
    bank.Account = account;
    if (!LookupBankAccount(owner, bank, kind))
        return false;
    account = bank.Account;
    return true;
}

// ---- abbreviations ----------------------------------------------------------------------------

TfmAbrev::TfmAbrev(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FList(connector)
{
    setWindowTitle(QStringLiteral("Abbreviations"));
    grdAbrev = ListGrid(this);
    grdAbrev->setColumnCount(2);
    grdAbrev->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Description")});
    grdAbrev->setColumnWidth(0, 50);
    grdAbrev->setColumnWidth(1, 365);
    FinishGrid(grdAbrev, 1);
    // Comes after FinishGrid so that this mode is the one that holds for the key column, which
    // stays 50 wide.
    grdAbrev->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    btnAdd = new QPushButton(QStringLiteral("Add"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grdAbrev);
    layout->addLayout(buttons);
    resize(460, 360);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        // The list gets its row first and its index sizes the grid. FFilling keeps the two blank
        // items from being written back as edits; the key cell is then opened for typing at once.
        const int row = FList.Add();
        FFilling = true;
        grdAbrev->setRowCount(row + 1);
        grdAbrev->setItem(row, 0, new QTableWidgetItem);
        grdAbrev->setItem(row, 1, new QTableWidgetItem);
        FFilling = false;
        grdAbrev->setCurrentCell(row, 0);
        grdAbrev->editItem(grdAbrev->item(row, 0));
    });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        if (grdAbrev->currentRow() < 0)
            return;
        Guarded([this] {
            // The grid row is used directly as the list row, so Fill must follow to bring both
            // back in step.
            FList.Delete(grdAbrev->currentRow());
            Fill();
        });
    });
    connect(grdAbrev, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (FFilling)
            return;
        // A key is one character.
        if (item->column() == 0 && item->text().size() > 1) {
            // Typing "abc" leaves "a". Setting the text raises itemChanged again, and the flag
            // makes that nested call return, so SetCell runs once, with the shortened key.
            FFilling = true;
            item->setText(item->text().left(1));
            FFilling = false;
        }
        Guarded([&] { FList.SetCell(item->row(), item->column() == 0, item->text()); });
    });
    Guarded([this] {
        FList.Open();
        Fill();
    });
}

void TfmAbrev::Fill()
{
    // Without the flag, each item placed here would be taken for a user's edit and sent back to
    // the list.
    FFilling = true;
    grdAbrev->setRowCount(int(FList.Rows().size()));
    for (int r = 0; r < int(FList.Rows().size()); ++r) {
        grdAbrev->setItem(r, 0, new QTableWidgetItem(FList.Rows()[size_t(r)].Key));
        grdAbrev->setItem(r, 1, new QTableWidgetItem(FList.Rows()[size_t(r)].Text));
    }
    FFilling = false;
}

void EditAbbreviations(QWidget *owner)
{
    if (TfdmdbBase *connector = CurrentConnector()) {
        TfmAbrev window(*connector, owner);
        // The result is ignored because edits reach the list as they are made; Ok merely closes
        // the window.
        window.exec();
    }
}

// ---- find and replace -------------------------------------------------------------------------

TfmReplace::TfmReplace(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Replace Text"));
    edFind = new QLineEdit(this);
    edReplace = new QLineEdit(this);
    lblNotice = new QLabel(this);
    // The notice is read as markup, so a caller that wants a literal "<" or "&" shown has to
    // escape it.
    lblNotice->setTextFormat(Qt::RichText);
    lblNotice->setWordWrap(true);
    btnReplaceAll = new QPushButton(QStringLiteral("Replace All"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Text To Find"), this));
    layout->addWidget(edFind);
    layout->addWidget(new QLabel(QStringLiteral("Replace With"), this));
    layout->addWidget(edReplace);
    layout->addWidget(lblNotice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnReplaceAll);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnReplaceAll, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    edFind->setFocus();
}

// The search text is offered for editing, but the replacement box starts empty whatever `replace`
// holds. Both arguments change only on success: an empty search text counts as a cancel, while an
// empty replacement is passed on.
bool FindReplace(QString &find, QString &replace, const QString &notice, QWidget *owner)
{
    TfmReplace window(owner);
    window.edFind->setText(find);
    window.lblNotice->setText(notice);
    window.lblNotice->setVisible(!notice.isEmpty());
    if (window.exec() != QDialog::Accepted || window.edFind->text().isEmpty())
        return false;
    find = window.edFind->text();
    replace = window.edReplace->text();
    return true;
}

} // namespace tillora
