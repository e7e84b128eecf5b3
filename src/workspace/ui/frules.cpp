/*
 * Creates and maintains the rules that allocate bank rows automatically, and serves the bank
 * grid's commands for rules and splits. To make a rule, a match and an allocation are taken from a
 * grid row, edited in TfrmMatch, checked where they were changed, saved and then applied to the
 * model. TfmAutoAllocList shows the saved rules with grid row r standing for FRows[r]; an edit
 * goes to the store first and the cells are then rewritten from the result, with FFilling masking
 * those writes. Its second tab holds the default allocations, stored one by one as they are
 * changed.
 */
#include "workspace/ui/frules.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/gridfinish.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/evalstack.h"
#include "workspace/rulefile.h"
#include "workspace/splits.h"
#include "workspace/ui/cellbuttons.h"
#include "workspace/ui/flookup.h"
#include "workspace/ui/fsplit.h"
#include "store/ui/guarded.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <QStyle>

#include <algorithm>

namespace tillora {

TfrmMatch::TfrmMatch(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Create AutoAllocation"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bank Description as per statement"), this));
    memDescription = new QPlainTextEdit(this);
    // Read-only text can still be selected, which is all AddSelection needs.
    memDescription->setReadOnly(true);
    layout->addWidget(memDescription);
    auto *termButtons = new QHBoxLayout;
    btnAdd = new QPushButton(QStringLiteral("Add Selection"), this);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    termButtons->addWidget(btnAdd);
    termButtons->addWidget(btnClear);
    termButtons->addStretch();
    layout->addLayout(termButtons);
    layout->addWidget(new QLabel(QStringLiteral("Selected Text"), this));
    lstTerms = new QListWidget(this);
    layout->addWidget(lstTerms);
    auto *form = new QFormLayout;
    cbAction = new QComboBox(this);
    // Item i is action number i, which lets Build pass currentIndex straight to BuildRule and
    // ActionChanged compare it with raOwnDescription. Sorting or filtering the entries would break
    // that.
    for (int i = 0; i < RuleActionCount; ++i)
        cbAction->addItem(RuleActionCaption(i));
    form->addRow(QStringLiteral("Action"), cbAction);
    edtExtra = new QLineEdit(this);
    form->addRow(QStringLiteral("Extra Option"), edtExtra);
    cbGcs = new QComboBox(this);
    cbGcs->addItems({QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")});
    form->addRow(QStringLiteral("GCS"), cbGcs);
    auto *account = new QHBoxLayout;
    edtAccount = new QLineEdit(this);
    btnLookup = new QPushButton(QStringLiteral("..."), this);
    account->addWidget(edtAccount);
    account->addWidget(btnLookup);
    form->addRow(QStringLiteral("Account"), account);
    edtTax = new QLineEdit(this);
    form->addRow(QStringLiteral("Tax Type"), edtTax);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Stays disabled until UpdateApply finds both a term and an account.
    btnApply->setEnabled(false);

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddSelection(); });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        lstTerms->clear();
        UpdateApply();
    });
    connect(edtAccount, &QLineEdit::textChanged, this, [this] { UpdateApply(); });
    // The typed code is handed to the lookup and the GCS letter decides which kind of account it
    // lists. Writing the pick back fires textChanged, so Apply is re-evaluated without a call
    // here.
    connect(btnLookup, &QPushButton::clicked, this, [this] {
        TAccountRecord picked;
        picked.Code = edtAccount->text().trimmed();
        if (LookupAccount(this, picked, GcsToAccountKind(cbGcs->currentText())))
            edtAccount->setText(picked.Code);
    });
    // Connected after the combo was filled: adding the first item moves the index from -1 to 0 and
    // would otherwise run ActionChanged during construction.
    connect(cbAction, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int action) { ActionChanged(action); });
    connect(btnApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMatch::Load(const TMatchRec &match, const TAllocRecord &alloc)
{
    memDescription->setPlainText(match.BankDescription);
    // Has to be set before ActionChanged runs below, which copies it into the extra field.
    FLedger = match.LedgerDescription;
    lstTerms->clear();
    // findText gives -1 for a letter not in the list; the first entry, G, is chosen then.
    const int gcs = cbGcs->findText(GcsLetter(alloc.Gcs));
    cbGcs->setCurrentIndex(gcs < 0 ? 0 : gcs);
    edtAccount->setText(alloc.Account);
    edtTax->setText(alloc.TaxCode);
    UpdateApply();
    cbAction->setCurrentIndex(raOwnDescription);
    // Called directly because setCurrentIndex emits nothing when the combo already stands on this
    // action, and the extra field would then miss the new ledger text. When the index did change,
    // the second call just sets the same values again.
    ActionChanged(raOwnDescription);
}

// Adds the marked part of the description as a search term, ignoring blanks around it and
// differences of case. With "Rent" in the list, selecting " rent " is trimmed to "rent", found
// equal and dropped.
void TfrmMatch::AddSelection()
{
    const QString selected = memDescription->textCursor().selectedText().trimmed();
    if (selected.isEmpty())
        return;
    for (int i = 0; i < lstTerms->count(); ++i)
        if (lstTerms->item(i)->text().compare(selected, Qt::CaseInsensitive) == 0)
            return;
    lstTerms->addItem(selected);
    UpdateApply();
}

// Execute tests the same two conditions after the window closes, so a change to one has to be made
// in the other.
void TfrmMatch::UpdateApply()
{
    btnApply->setEnabled(lstTerms->count() > 0 && !edtAccount->text().trimmed().isEmpty());
}

// The comparison has to come before the assignments, since alloc still holds the incoming values
// at that point. Going from 4000 under G to 4000 under C also counts as another account and clears
// the description; an untouched account keeps it.
void TfrmMatch::BuildAllocation(TAllocRecord &alloc) const
{
    const QString account = edtAccount->text().trimmed();
    const QString gcs = cbGcs->currentText();
    if (account != alloc.Account || gcs != GcsLetter(alloc.Gcs))
        alloc.AccountDescription.clear(); // another account: its own name is looked up
    alloc.Account = account;
    alloc.Gcs = gcs;
    alloc.TaxCode = edtTax->text().trimmed();
}

// Sets the extra field to suit the action, in three cases: the ledger text to edit, an empty field
// for a search word, or a disabled field. Each change of action replaces the field's content, so a
// word typed for one action is gone once another is picked.
void TfrmMatch::ActionChanged(int action)
{
    if (action == raOwnDescription) {
        edtExtra->setEnabled(true);
        edtExtra->setText(FLedger);
        edtExtra->setPlaceholderText(QStringLiteral("Type in the Ledger Description"));
    } else if (RuleActionTakesWord(action)) {
        edtExtra->setEnabled(true);
        edtExtra->clear();
        edtExtra->setPlaceholderText(QStringLiteral("Type in word to start search for"));
    } else {
        // Build passes the field's text on for every action, so BuildRule receives this fixed text
        // for actions that take no extra.
        edtExtra->setText(QStringLiteral("not Used"));
        edtExtra->setEnabled(false);
    }
}

// Terms go to BuildRule in the order they were added, along with the action number and the extra
// text.
void TfrmMatch::Build(TMatchRec &match) const
{
    QStringList terms;
    for (int i = 0; i < lstTerms->count(); ++i)
        terms << lstTerms->item(i)->text();
    BuildRule(match, cbAction->currentIndex(), terms, edtExtra->text());
}

// Both records serve as input and output. They are written only when the result is true; after a
// cancel, or with no term or no account, the caller finds them unchanged.
bool TfrmMatch::Execute(TMatchRec &match, TAllocRecord &alloc)
{
    Load(match, alloc);
    if (exec() != QDialog::Accepted || lstTerms->count() == 0 || edtAccount->text().trimmed().isEmpty())
        return false;
    Build(match);
    BuildAllocation(alloc);
    return true;
}

TfmAutoAllocList::TfmAutoAllocList(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("Auto Allocation List"));
    auto *layout = new QVBoxLayout(this);
    mnuMain = new QMenuBar(this);
    QMenu *edit = mnuMain->addMenu(QStringLiteral("Edit"));
    actDelete = edit->addAction(QStringLiteral("Delete"));
    actFindReplace = edit->addAction(QStringLiteral("Find Replace ..."));
    layout->setMenuBar(mnuMain);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs);

    auto *listPage = new QWidget(tabs);
    auto *list = new QVBoxLayout(listPage);
    auto *filter = new QHBoxLayout;
    lblFilter = new QLabel(QStringLiteral("Description"), listPage);
    edtFilter = new QLineEdit(listPage);
    filter->addWidget(lblFilter);
    filter->addWidget(edtFilter);
    list->addLayout(filter);
    grdRules = new QTableWidget(0, 5, listPage);
    grdRules->setHorizontalHeaderLabels(RuleListCaptions());
    grdRules->setColumnWidth(0, 300);
    auto *cells = new TCellButtonsDelegate(grdRules);
    cells->PickItems = {QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")};
    // The delegate asks for each cell, and the answer is read from FRows at that moment. A row
    // whose letter changes from G to C therefore loses its tax lookup without the grid being
    // rebuilt. Column 0 falls under the default, but Reload makes its items read-only.
    cells->EditorOf = [this](const QModelIndex &index) {
        switch (index.column()) {
        case 1:
            return TGridCellEdit::PickList;
        case 2:
            return TGridCellEdit::Ellipsis;
        case 3: {
            // A tax code belongs to ledger rules only.
            const bool ledger =
                index.row() < int(FRows.size()) && GcsLetter(FRows[size_t(index.row())].Gcs) == QLatin1String("G");
            return ledger ? TGridCellEdit::Ellipsis : TGridCellEdit::ReadOnly;
        }
        default:
            return TGridCellEdit::Text;
        }
    };
    cells->OnEllipsis = [this](const QModelIndex &index) { LookupCell(index.row(), index.column()); };
    grdRules->setItemDelegate(cells);
    // Every title whole, the ledger description taking the room left.
    FinishGrid(grdRules, 4);
    list->addWidget(grdRules, 1);
    auto *buttons = new QHBoxLayout;
    btnDelete = new QPushButton(QStringLiteral("Delete"), listPage);
    btnExport = new QPushButton(QStringLiteral("Export"), listPage);
    btnImport = new QPushButton(QStringLiteral("Import"), listPage);
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnExport);
    buttons->addWidget(btnImport);
    list->addLayout(buttons);
    tabs->addTab(listPage, QStringLiteral("Auto Allocations"));

    auto *settingsPage = new QWidget(tabs);
    BuildDefaults(settingsPage);
    tabs->addTab(settingsPage, QStringLiteral("Other Settings"));

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    layout->addWidget(btnClose, 0, Qt::AlignRight);

    // The file dialogs sit in members that the commands call through, so another source of paths
    // can take their place. An empty string means cancelled.
    AskExportPath = [](QWidget *owner) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Export"), QString(), QStringLiteral("*.csv"));
    };
    AskImportPath = [](QWidget *owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Import"), QString(), QStringLiteral("*.csv"));
    };

    connect(edtFilter, &QLineEdit::textChanged, this, [this] { Reload(); });
    connect(grdRules->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { SortBy(column); });
    // Connected before the first Reload, which is harmless because Reload raises FFilling while it
    // writes the cells.
    connect(grdRules, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(actDelete, &QAction::triggered, this, [this] { DeleteCurrent(); });
    connect(actFindReplace, &QAction::triggered, this, [this] { FindReplaceCommand(); });
    connect(btnExport, &QPushButton::clicked, this, [this] { ExportCommand(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { ImportCommand(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    Reload();
    LoadDefaults();
    // The window opens wide enough for all five columns (the tab page and the window each
    // add their margins around the grid).
    const QMargins page = list->contentsMargins();
    const QMargins outer = layout->contentsMargins();
    // The frame counts twice, for the left and the right edge of the tab pane. A grid of 700 with
    // four margins of 9 and a frame of 2 needs 700 + 36 + 4 = 740; std::max keeps the present
    // width if that is larger.
    const int needed = GridWidthForColumns(grdRules) + page.left() + page.right() + outer.left() + outer.right()
        + 2 * tabs->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tabs);
    resize(std::max(width(), needed), std::max(height(), 420));
}

// Fetches the rules with the current filter and sort order and rebuilds the grid to match. The
// other methods use the grid row as an index into FRows, so sorting has to go through SortBy and
// never through the table itself.
void TfmAutoAllocList::Reload()
{
    FRows = ListRules(FConnector, FFilterColumn, edtFilter->text(), FSortColumn, FAscending);
    FFilling = true;
    grdRules->setRowCount(int(FRows.size()));
    for (int r = 0; r < int(FRows.size()); ++r) {
        const TRuleRow &row = FRows[size_t(r)];
        // This order is fixed in several places: the column numbers in EditorOf and LookupCell,
        // and the same array in CellChanged.
        const QString texts[5] = {row.Search, row.Gcs, row.Account, row.TaxCode, row.Apply};
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            // The rule text is the key of the row; templates are changed in the split window.
            if (c == 0 || row.Kind == RuleKindSplitTemplate)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 0)
                item->setBackground(QColor(255, 240, 202));
            if (row.Kind == RuleKindSplitTemplate)
                item->setForeground(Qt::blue);
            grdRules->setItem(r, c, item);
        }
    }
    FFilling = false;
}

// A click on the column already sorted by flips the direction, and another column starts
// ascending. From column 2 ascending, a click on 2 gives descending, and then a click on 1 gives
// column 1 ascending. The clicked column also becomes the one filtered on, so text left in the
// filter box now applies to it.
void TfmAutoAllocList::SortBy(int column)
{
    FAscending = FSortColumn == column ? !FAscending : true;
    FSortColumn = column;
    FFilterColumn = column;
    lblFilter->setText(RuleListCaptions().value(column));
    Reload();
}

void TfmAutoAllocList::CellChanged(int row, int column)
{
    if (FFilling || row < 0 || row >= int(FRows.size()))
        return;
    // A reference, not a copy: whatever EditRuleCell leaves in the rule is then both what FRows
    // holds and what the cells are rewritten from.
    TRuleRow &rule = FRows[size_t(row)];
    EditRuleCell(FConnector, rule, column, grdRules->item(row, column)->text());
    // The row shows what the books hold, refused edits included.
    FFilling = true;
    const QString texts[5] = {rule.Search, rule.Gcs, rule.Account, rule.TaxCode, rule.Apply};
    // Starts at 1 because the rule text in column 0 cannot be edited here.
    for (int c = 1; c < 5; ++c)
        grdRules->item(row, c)->setText(texts[c]);
    FFilling = false;
}

// Only plain rules have a lookup, and only for the account in column 2 and the tax code in column
// 3, the latter just for letter G. These tests repeat what the delegate offers, so a call from
// elsewhere is held to the same limits.
void TfmAutoAllocList::LookupCell(int row, int column)
{
    if (row < 0 || row >= int(FRows.size()) || (column != 2 && column != 3) || FRows[size_t(row)].Kind != RuleKindRule)
        return;
    const QString gcs = GcsLetter(FRows[size_t(row)].Gcs);
    if (column == 3 && gcs != QLatin1String("G"))
        return;
    TBankRecord bank;
    bank.Account.Code = column == 2 ? FRows[size_t(row)].Account : FRows[size_t(row)].TaxCode;
    Guarded([&] {
        // The account column lists accounts of the kind that fits the row's letter, the tax column
        // those of kind akVatPayRefund.
        TfmBaseLookup window(FConnector, column == 2 ? GcsToAccountKind(gcs) : int(akVatPayRefund), bank, this);
        // The item is fetched after exec rather than held across it, as a refill of the list in
        // the meantime would have deleted it.
        if (window.exec() == QDialog::Accepted && grdRules->item(row, column))
            grdRules->item(row, column)->setText(window.Bank().Account.Code); // committed as an edit
    });
}

void TfmAutoAllocList::FindReplaceCommand()
{
    const int column = grdRules->currentColumn();
    // Covers two cases: -1 when no cell is current, and 0, the rule text that identifies the row.
    if (column <= 0) {
        ShowErrorMsg(QStringLiteral("Please Select change the column<br> Cannot modify this column"), 0);
        return;
    }
    QString find, replace;
    const QString notice = QStringLiteral("This will only <B>Find and Replace</B> in the <B>")
        + RuleListCaptions().value(column) + QStringLiteral("</B> column");
    if (!FindReplace(find, replace, notice, this))
        return;
    // Replaced in the rules as the books hold them now: each edit writes the whole row, and a
    // row read before another window changed it would undo that change.
    Reload();
    // FRows was fetched with the filter text, so only the rules passing the filter are handed over
    // for replacement.
    Guarded([&] { ReplaceInRules(FConnector, FRows, column, find, replace); });
    // The list shows what the books hold, refused replacements included.
    Reload();
}

// Serves both the button and the menu entry. The rule is named to the store by its text and kind,
// not by its position, and the Reload afterwards brings rows and FRows back in line.
void TfmAutoAllocList::DeleteCurrent()
{
    const int row = grdRules->currentRow();
    if (row < 0 || row >= int(FRows.size()))
        return;
    DeleteRule(FConnector, FRows[size_t(row)].Search, FRows[size_t(row)].Kind);
    Reload();
}

// The export is given the connector and not FRows, so the filter typed above the list is not
// passed on. The count is shown only when Guarded reports success; otherwise it would still be the
// initial 0.
void TfmAutoAllocList::ExportCommand()
{
    const QString path = AskExportPath ? AskExportPath(this) : QString();
    if (path.isEmpty())
        return;
    int records = 0;
    if (Guarded([&] { records = ExportRuleFile(FConnector, path); }, this))
        ShowMsg(QStringLiteral("%1 rules and template lines were written to %2").arg(records).arg(HtmlEscape(path)),
                mkInformation);
}

void TfmAutoAllocList::ImportCommand()
{
    const QString path = AskImportPath ? AskImportPath(this) : QString();
    if (path.isEmpty())
        return;
    TRuleImportResult result;
    const bool imported = Guarded([&] { result = ImportRuleFile(FConnector, path); }, this);
    // Reloads after a failed import as well, since lines taken in before the failure may already
    // be stored.
    Reload();
    if (imported)
        ShowMsg(QStringLiteral("%1 new, %2 replaced, %3 template lines, %4 lines skipped")
                    .arg(result.Added)
                    .arg(result.Updated)
                    .arg(result.Lines)
                    .arg(result.Skipped),
                mkInformation);
}

// Builds the same group twice, with index 0 for deposits and 1 for withdrawals. The member arrays
// and LoadDefaults use the same numbering.
void TfmAutoAllocList::BuildDefaults(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    const char *titles[2] = {"Deposits Default Allocation", "Withdrawls Default Allocation"};
    for (int i = 0; i < 2; ++i) {
        auto *group = new QGroupBox(QString::fromLatin1(titles[i]), page);
        auto *form = new QFormLayout(group);
        cbDefaultGcs[i] = new QComboBox(group);
        cbDefaultGcs[i]->addItems({QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")});
        edtDefaultAccount[i] = new QLineEdit(group);
        edtDefaultTax[i] = new QLineEdit(group);
        btnDefaultAccount[i] = new QToolButton(group);
        btnDefaultTax[i] = new QToolButton(group);
        auto withButton = [](QLineEdit *edit, QToolButton *button) {
            button->setText(QStringLiteral("..."));
            auto *row = new QHBoxLayout;
            row->setSpacing(0);
            row->addWidget(edit);
            row->addWidget(button);
            return row;
        };
        form->addRow(QStringLiteral("GCS"), cbDefaultGcs[i]);
        form->addRow(QStringLiteral("Account Code"), withButton(edtDefaultAccount[i], btnDefaultAccount[i]));
        form->addRow(QStringLiteral("Tax Account"), withButton(edtDefaultTax[i], btnDefaultTax[i]));
        layout->addWidget(group);
        const bool deposits = i == 0;
        // activated fires only when the user picks an entry. With currentIndexChanged, the
        // setCurrentIndex in LoadDefaults would trigger another save. LoadDefaults follows the
        // save because the tax field is enabled or disabled by the letter.
        connect(cbDefaultGcs[i], qOverload<int>(&QComboBox::activated), this, [this, deposits](int index) {
            SaveDefaultGcs(FConnector, deposits, index);
            LoadDefaults();
        });
        connect(btnDefaultAccount[i], &QToolButton::clicked, this,
                [this, deposits] { LookupDefault(deposits, false); });
        connect(btnDefaultTax[i], &QToolButton::clicked, this, [this, deposits] { LookupDefault(deposits, true); });
        connect(edtDefaultAccount[i], &QLineEdit::editingFinished, this, [this, i, deposits] {
            // editingFinished comes on Enter and again when the field loses focus, even if nothing
            // was typed. Only typing sets the modified flag, so Enter followed by Tab saves once.
            if (!edtDefaultAccount[i]->isModified())
                return;
            // Lowered before saving, so that if a message takes the focus during the save, the
            // repeated signal finds nothing to do.
            edtDefaultAccount[i]->setModified(false);
            if (!SaveDefaultAccount(FConnector, deposits, edtDefaultAccount[i]->text())) {
                // A refused code is removed and the cursor put back for another try; clear leaves
                // the modified flag down, so leaving the empty field does not save it.
                edtDefaultAccount[i]->clear();
                edtDefaultAccount[i]->setFocus();
            }
        });
        connect(edtDefaultTax[i], &QLineEdit::editingFinished, this, [this, i, deposits] {
            if (!edtDefaultTax[i]->isModified())
                return;
            edtDefaultTax[i]->setModified(false);
            if (!SaveDefaultTax(FConnector, deposits, edtDefaultTax[i]->text()))
                edtDefaultTax[i]->clear();
        });
    }
    layout->addStretch();
}

// Shows the stored defaults of both groups. setText lowers the modified flag, so values put in
// here do not count as typed when a field is left.
void TfmAutoAllocList::LoadDefaults()
{
    for (int i = 0; i < 2; ++i) {
        const TAllocationDefault d = ReadAllocationDefault(FConnector, i == 0);
        cbDefaultGcs[i]->setCurrentIndex(d.GcsIndex);
        edtDefaultAccount[i]->setText(d.Account);
        edtDefaultTax[i]->setText(d.TaxCode);
        // The tax code belongs to ledger allocations only.
        edtDefaultTax[i]->setEnabled(d.GcsIndex == 0);
        btnDefaultTax[i]->setEnabled(d.GcsIndex == 0);
    }
}

// Starts from the stored default, read anew, rather than from the text in the field. A tax lookup
// is refused unless the stored letter is G, the same condition LoadDefaults uses to enable the
// button.
void TfmAutoAllocList::LookupDefault(bool deposits, bool tax)
{
    const TAllocationDefault current = ReadAllocationDefault(FConnector, deposits);
    if (tax && current.GcsIndex != 0)
        return;
    static const char *const kLetters[] = {"G", "C", "S"};
    // The clamp keeps the index within the three letters: -1 would give G and 5 would give S.
    const int kind =
        tax ? int(akVatPayRefund) : GcsToAccountKind(QString::fromLatin1(kLetters[std::clamp(current.GcsIndex, 0, 2)]));
    TBankRecord bank;
    bank.Account.Code = tax ? current.TaxCode : current.Account;
    Guarded([&] {
        TfmBaseLookup window(FConnector, kind, bank, this);
        if (window.exec() != QDialog::Accepted)
            return;
        const QString code = window.Bank().Account.Code.trimmed();
        // A blank pick, or one equal to the code the window was opened with, saves nothing.
        if (code.isEmpty() || code == bank.Account.Code)
            return;
        // A pick is checked and stored like a typed code.
        if (tax)
            SaveDefaultTax(FConnector, deposits, code);
        else
            SaveDefaultAccount(FConnector, deposits, code);
    });
    // Runs after a cancel or a refused code too, so the fields end up showing what is stored.
    LoadDefaults();
}

// False covers three cases: no such row, no split found for its record number, and a window that
// was not accepted.
bool SplitCurrentTransaction(TBankGridModel &model, int row, QWidget *owner)
{
    const TBankRow *r = model.Row(row);
    if (!r)
        return false;
    const std::optional<TSplitTransaction> split = ReadSplit(model.Connector(), r->Rec.WRecordNo);
    if (!split)
        return false;
    TfmSlipTransact window(model.Connector(), *split, owner);
    return window.exec() == QDialog::Accepted;
}

// The tests run from left to right, so the store is reached only for an existing row whose
// BSubTransact is 1. Every other row gives false and stays as it is.
bool RemoveCurrentSplitTransaction(TBankGridModel &model, int row)
{
    const TBankRow *r = model.Row(row);
    return r && r->Rec.BSubTransact == 1 && RemoveSplitLine(model.Connector(), r->Rec.WRecordNo);
}

// Makes the same MatchFromRow call as SaveDescriptionForAutoAllocation and throws the records
// away, so the two agree on which rows qualify.
bool CanMakeRuleFromRow(TBankGridModel &model, int row)
{
    TMatchRec match;
    TAllocRecord alloc;
    return MatchFromRow(model, row, match, alloc);
}

// Returns -1 when the row does not qualify, the window is cancelled, a code is refused or the rule
// is not saved. Otherwise the result is that of ApplyNewRule.
int SaveDescriptionForAutoAllocation(TBankGridModel &model, int row, QWidget *owner)
{
    TMatchRec match;
    TAllocRecord alloc;
    if (!MatchFromRow(model, row, match, alloc))
        return -1;
    // Copied before Execute writes to alloc; the checks below need the original to tell which
    // values were changed.
    const TAllocRecord fromRow = alloc;
    TfrmMatch window(owner);
    if (!window.Execute(match, alloc))
        return -1;
    // An allocation typed in the window is checked as a typed cell of the grid is; the row's
    // own was checked when it was typed there.
    TfdmdbBase &connector = model.Connector();
    // BuildAllocation stores the plain letter, so the row's value goes through GcsLetter before
    // the comparison; otherwise a different notation in the row would look like a change. Account
    // 4000 left alone skips the check, while 4000 changed to 4100 is checked.
    const bool typed = alloc.Account != fromRow.Account || alloc.Gcs != GcsLetter(fromRow.Gcs);
    QString description;
    if (typed
        && !connector.ValidateAccount(QStringLiteral("ACCOUNT"), GcsToAccountKind(alloc.Gcs), alloc.Account,
                                      description)) {
        ShowErrorMsg(QStringLiteral("Invalid account code, Please use the lookup box"), 0);
        return -1;
    }
    // Fills the name when BuildAllocation cleared it for another account. If the check was
    // skipped, description is still empty and this changes nothing.
    if (alloc.AccountDescription.isEmpty())
        alloc.AccountDescription = description;
    if (alloc.TaxCode != fromRow.TaxCode && !ValidTaxCode(connector, alloc.TaxCode)) {
        ShowErrorMsg(QStringLiteral("Invalid Tax account code, Please use the lookup box"), 0);
        return -1;
    }
    // Any outcome other than Saved stops here, so rows are not allocated by a rule that was not
    // stored.
    if (SaveNewRule(connector, match, alloc) != TRuleSave::Saved)
        return -1;
    return ApplyNewRule(model, match, alloc);
}

} // namespace tillora
