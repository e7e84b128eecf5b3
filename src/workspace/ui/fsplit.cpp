/*
 * Fills a grid with the parts of one bank line, lets the user edit them and writes them back once
 * SplitComplete accepts them. The grid is the working copy: totals, checks and writes read the
 * parts from its cells, while FSplit holds the bank line and the parts the window was opened with.
 * A typed or pasted value, or a picked account or tax code, raises a cell change that runs the
 * checks of its column and refreshes the totals. FFilling marks writes made by code, so that they
 * do not start those checks again. Saving as a template goes through a second window, which hands
 * the chosen name back through a callback.
 */
#include "workspace/ui/fsplit.h"

#include "core/ui/gridfinish.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/gridedit.h"
#include "workspace/lookups.h"
#include "workspace/ui/cellbuttons.h"
#include "workspace/ui/flookup.h"
#include "store/ui/guarded.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tillora {

namespace {

// In the order of the column enum in the header; a new column needs an entry here, one in kWidths
// and one in the texts of SetPart.
const char *const kCaptions[] = {"Amount",   "GCS", "Account", "Tax", "Ledger Description", "Account Description",
                                 "Reference"};
// Widths in pixels, read by column index up to colCount, so a missing entry would be read past the
// end of the array.
const int kWidths[] = {80, 35, 90, 64, 220, 220, 64};

// A cell that was never given an item has a null pointer in QTableWidget; it reads as empty text
// here, so callers need no check of their own.
QString CellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// Builds the widgets, fills the grid from the split and connects the change signals last, so the
// first fill starts no checks. The split needs at least one part, because SetLineCount takes the
// front part as its pattern.
TfmSlipTransact::TfmSlipTransact(TfdmdbBase &connector, TSplitTransaction split, QWidget *parent)
    : QDialog(parent), FConnector(connector), FSplit(std::move(split))
{
    setWindowTitle(QStringLiteral("Split Transaction"));
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Split Transtion into"), this));
    edtLines = new QSpinBox(this);
    edtLines->setMinimum(1);
    edtLines->setMaximum(999);
    // Enter in the count box is handled in eventFilter, which also moves the focus on to the grid.
    edtLines->installEventFilter(this);
    head->addWidget(edtLines);
    btnDeleteRow = new QPushButton(QStringLiteral("Delete Current Row"), this);
    head->addWidget(btnDeleteRow);
    head->addStretch();
    layout->addLayout(head);

    grdSplit = new QTableWidget(0, colCount, this);
    QStringList captions;
    for (const char *caption : kCaptions)
        captions << QString::fromLatin1(caption);
    grdSplit->setHorizontalHeaderLabels(captions);
    for (int c = 0; c < colCount; ++c)
        grdSplit->setColumnWidth(c, kWidths[c]);
    FitColumnsToTitles(grdSplit);
    auto *cells = new TCellButtonsDelegate(grdSplit);
    cells->PickItems = {QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("S")};
    // The editor is chosen per cell, not per column: "Tax" opens or closes with the GCS letter and
    // the account its row holds at that moment.
    cells->EditorOf = [this](const QModelIndex &index) {
        switch (index.column()) {
        case colGcs:
            return TGridCellEdit::PickList;
        case colAccount:
        case colLedger:
            return TGridCellEdit::Ellipsis;
        case colTax:
            return CanEditTax(index.row()) ? TGridCellEdit::Ellipsis : TGridCellEdit::ReadOnly;
        default:
            return TGridCellEdit::Text;
        }
    };
    cells->OnEllipsis = [this](const QModelIndex &index) { LookupCell(index.row(), index.column()); };
    grdSplit->setItemDelegate(cells);
    // Brings the copy and paste keys of the grid to eventFilter.
    grdSplit->installEventFilter(this);
    layout->addWidget(grdSplit, 1);

    auto *totals = new QHBoxLayout;
    lblTransaction = new QLabel(this);
    lblTotal = new QLabel(this);
    lblRemain = new QLabel(this);
    totals->addWidget(new QLabel(QStringLiteral("Transaction Amount:"), this));
    totals->addWidget(lblTransaction);
    totals->addWidget(new QLabel(QStringLiteral("Total Split:"), this));
    totals->addWidget(lblTotal);
    totals->addWidget(new QLabel(QStringLiteral("Still to split:"), this));
    totals->addWidget(lblRemain);
    layout->addLayout(totals);

    auto *buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Save to Auto Allocation List"), this);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter belongs to the grid and the count box; it never applies the split by itself.
    for (QPushButton *button : {btnSave, btnApply, btnCancel})
        button->setAutoDefault(false);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    FFilling = true;
    grdSplit->setRowCount(int(FSplit.Parts.size()));
    for (int r = 0; r < int(FSplit.Parts.size()); ++r)
        SetPart(r, FSplit.Parts[size_t(r)]);
    // The count box follows the number of rows. Its signals are not connected yet, so this does
    // not reach SetLineCount.
    edtLines->setValue(int(FSplit.Parts.size()));
    FFilling = false;
    grdSplit->setCurrentCell(FSplit.CurrentPart, colAmount);
    UpdateTotals();

    connect(grdSplit, &QTableWidget::cellChanged, this, [this](int row, int column) { CellChanged(row, column); });
    // Leaving the box or pressing Enter repeats a count that valueChanged may already have
    // applied; SetLineCount then finds the same number of rows and does nothing.
    connect(edtLines, &QSpinBox::editingFinished, this, [this] { SetLineCount(edtLines->value()); });
    // FFilling is set while code writes the row count back into the box, which would otherwise
    // call SetLineCount from within itself.
    connect(edtLines, qOverload<int>(&QSpinBox::valueChanged), this, [this](int count) {
        if (!FFilling)
            SetLineCount(count);
    });
    connect(btnDeleteRow, &QPushButton::clicked, this, [this] { DeleteCurrentRow(); });
    EnterEditsOrMoves(grdSplit);
    NoDefaultButton(this);
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyCommand(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveCommand(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Replaces the cells of a row with new items, which the table then owns. The row must already
// exist, so callers set the row count first.
void TfmSlipTransact::SetPart(int row, const TSplitPart &p)
{
    const QString texts[colCount] = {DisplayAmount(p.Amount), p.Gcs,      p.Account, p.TaxCode, p.LedgerDescription,
                                     p.AccountDescription,    p.Reference};
    // The earlier value is restored instead of false, because the constructor and SetLineCount
    // call this in a loop with the flag already set and still need it afterwards.
    const bool filling = FFilling;
    FFilling = true;
    for (int c = 0; c < colCount; ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        if (c == colAmount)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (c == colGcs)
            item->setData(Qt::UserRole, GcsLetter(p.Gcs)); // the letter a change is measured against
        grdSplit->setItem(row, c, item);
    }
    FFilling = filling;
}

// Reads the parts from the cells in row order, so the result matches what the user sees, including
// lines that are not complete yet.
std::vector<TSplitPart> TfmSlipTransact::Parts() const
{
    std::vector<TSplitPart> parts;
    for (int r = 0; r < grdSplit->rowCount(); ++r) {
        TSplitPart p;
        // An amount that cannot be read counts as 0, which leaves its share in the remainder
        // instead of stopping the totals.
        if (!ParseTypedAmount(CellText(grdSplit, r, colAmount), p.Amount))
            p.Amount = 0;
        p.Gcs = CellText(grdSplit, r, colGcs);
        p.Account = CellText(grdSplit, r, colAccount).trimmed();
        p.TaxCode = CellText(grdSplit, r, colTax).trimmed();
        p.LedgerDescription = CellText(grdSplit, r, colLedger);
        p.AccountDescription = CellText(grdSplit, r, colAccountDesc);
        p.Reference = CellText(grdSplit, r, colReference);
        parts.push_back(std::move(p));
    }
    return parts;
}

// Reuses the existing item, so its alignment and the letter kept under UserRole survive, and
// pointers to it stay valid. Unless FFilling is set, a changed text leads straight into
// CellChanged.
void TfmSlipTransact::SetText(int row, int column, const QString &text)
{
    QTableWidgetItem *item = grdSplit->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grdSplit->setItem(row, column, item);
    }
    item->setText(text);
}

// The letter is tested first, so the account is looked up for "G" lines alone. An empty account
// leaves the tax cell open, which lets the code be entered before the account.
bool TfmSlipTransact::CanEditTax(int row) const
{
    if (GcsLetter(CellText(grdSplit, row, colGcs)) != QLatin1String("G"))
        return false;
    const QString account = CellText(grdSplit, row, colAccount).trimmed();
    return account.isEmpty() || (!FConnector.IsBankAccount(account) && !FConnector.IsNonTaxAccount(account));
}

// The code is checked against the posted date of the bank line, not today's date. An empty code
// passes. For a rejected one, the start and end handed to GetTaxPeriod go into the message.
bool TfmSlipTransact::CheckTaxDate(int row)
{
    const QString code = CellText(grdSplit, row, colTax).trimmed();
    if (code.isEmpty())
        return true;
    QDate start(1999, 1, 1), end(1999, 1, 1);
    if (FConnector.GetTaxPeriod(code, start, FSplit.PostedDate, end))
        return true;
    SetText(row, colTax, QString());
    ShowErrorMsg(TBankGridEditor::InvalidTaxDateText(code, start, end), 0);
    return false;
}

// Checks and completes a value after it was entered, one branch per column. "Account Description"
// and "Reference" have no branch and are taken as typed; they just pass through to the totals.
void TfmSlipTransact::CellChanged(int row, int column)
{
    if (FFilling)
        return;
    // The corrections below write cells and raise cellChanged again; with the flag set, those
    // nested calls return at the top. It is cleared after Guarded, before the totals are
    // refreshed.
    FFilling = true;
    const QString gcs = GcsLetter(CellText(grdSplit, row, colGcs));
    auto set = [&](int c, const QString &text) { SetText(row, c, text); };
    Guarded([&] {
        if (column == colGcs) {
            // The pointer is still good after the cell is rewritten, because SetText changes this
            // item and does not replace it.
            QTableWidgetItem *item = grdSplit->item(row, colGcs);
            set(colGcs, gcs);
            // Only a different letter empties the allocation; "g" for "G" is the same line.
            if (item->data(Qt::UserRole).toString() != gcs) {
                set(colAccount, QString());
                set(colTax, QString());
                set(colAccountDesc, QString());
            }
            // The new letter becomes the one the next change is compared with. After "G" to "S",
            // entering "s" leaves the account alone, while "G" empties it again.
            item->setData(Qt::UserRole, gcs);
        } else if (column == colAccount) {
            QString account = CellText(grdSplit, row, colAccount).trimmed();
            if (!account.isEmpty()) {
                // A code no longer than the main part of an account may be an abbreviated entry,
                // so it is completed before the check. When nothing comes back, the typed code is
                // checked as it stands.
                if ((gcs == QLatin1String("G") || gcs == QLatin1String("T"))
                    && account.size() <= FConnector.MainAccLen) {
                    QString description, code;
                    FConnector.CompleteAccountCode(account, description, code);
                    if (!code.isEmpty())
                        account = code;
                }
                QString description;
                // The kind comes from the GCS letter of the line, so the same code can pass on one
                // line and fail on another. A failure empties the account together with its
                // description.
                if (!FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), GcsToAccountKind(gcs), account,
                                                description)) {
                    set(colAccount, QString());
                    set(colAccountDesc, QString());
                    ShowErrorMsg(TBankGridEditor::InvalidAccountText(), 0);
                } else {
                    set(colAccount, account);
                    // Fills an empty description only. A text the user typed stays, and so does
                    // the one LookupCell or PasteCell wrote just before the account.
                    if (CellText(grdSplit, row, colAccountDesc).isEmpty())
                        set(colAccountDesc, description);
                }
            }
            // Runs for an emptied account as well: a line that is not "G" carries no tax code.
            if (gcs != QLatin1String("G"))
                set(colTax, QString());
        } else if (column == colTax) {
            QString code = FConnector.FormatTaxCode(CellText(grdSplit, row, colTax).trimmed());
            QString description;
            // A paste or an earlier state of the line can leave a code where none is allowed; it
            // is dropped without a message. A code that is allowed but unknown is dropped with
            // one.
            if (!CanEditTax(row)) {
                code.clear();
            } else if (!code.isEmpty()
                       && !FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, code, description)) {
                code.clear();
                ShowErrorMsg(TBankGridEditor::InvalidTaxText(), 0);
            }
            set(colTax, code);
            // Comes after the formatted code is in the cell, because CheckTaxDate reads the cell
            // and empties it itself. A code cleared above passes as empty, so no second message
            // appears.
            CheckTaxDate(row);
        } else if (column == colLedger) {
            // A single character is the key of an abbreviation, as in the main grid.
            const QString text = CellText(grdSplit, row, colLedger);
            if (text.size() == 1) {
                const QString expanded = FConnector.LookupAbbreviation(text.at(0));
                if (!expanded.isEmpty())
                    set(colLedger, expanded);
            }
        } else if (column == colAmount) {
            // The amount is rewritten in the display format, the same form SetPart uses.
            TCents cents = 0;
            ParseTypedAmount(CellText(grdSplit, row, colAmount), cents);
            set(colAmount, DisplayAmount(cents));
        }
    });
    FFilling = false;
    UpdateTotals();
}

// Opens the lookup for the kind of the cell and does nothing for columns without one or for a
// closed tax cell. The current code goes in with the bank record, and cancelling leaves the line
// unchanged.
void TfmSlipTransact::LookupCell(int row, int column)
{
    if (row < 0 || row >= grdSplit->rowCount())
        return;
    const QString gcs = GcsLetter(CellText(grdSplit, row, colGcs));
    int kind = 0;
    if (column == colAccount)
        kind = GcsToAccountKind(gcs);
    else if (column == colTax && CanEditTax(row))
        kind = akVatPayRefund;
    else if (column == colLedger)
        kind = akAbbreviation;
    else
        return;
    TBankRecord bank;
    bank.Account.Code = CellText(grdSplit, row, column).trimmed();
    Guarded([&] {
        TfmBaseLookup window(FConnector, kind, bank, this);
        if (window.exec() != QDialog::Accepted)
            return;
        const TAccountRecord &picked = window.Bank().Account;
        if (column == colAccount) {
            // Picking the account already there keeps the line as it is, including a description
            // the user has changed.
            if (picked.Code.trimmed() == CellText(grdSplit, row, colAccount).trimmed())
                return;
            // The description comes with the pick; the account is then checked like a typed one.
            FFilling = true;
            SetText(row, colAccountDesc, picked.Description);
            if (gcs != QLatin1String("G"))
                SetText(row, colTax, QString());
            FFilling = false;
            SetText(row, colAccount, picked.Code);
        } else if (column == colTax) {
            // Written with FFilling clear, so CellChanged formats the code and checks it and its
            // period.
            SetText(row, colTax, picked.Code);
        } else {
            const QString code = picked.Code;
            FFilling = true;
            // The pick is the key of an abbreviation, and the cell receives its text. The flag
            // keeps CellChanged from taking a one-character text for another key.
            SetText(row, colLedger, FConnector.LookupAbbreviation(code.isEmpty() ? QLatin1Char(' ') : code.at(0)));
            FFilling = false;
        }
    });
    UpdateTotals();
}

// Remembers the GCS letter beside a copied account. Copying from another column forgets it, so an
// older account cannot bring its letter into a later paste.
QString TfmSlipTransact::CopyCell(int row, int column)
{
    const QString text = CellText(grdSplit, row, column);
    if (column == colAccount) {
        FCopiedAccount = text.trimmed();
        FCopiedGcs = GcsLetter(CellText(grdSplit, row, colGcs));
    } else {
        FCopiedAccount.clear();
        FCopiedGcs.clear();
    }
    return text;
}

// Answers false when nothing was pasted: a cell outside the grid, empty text, or a tax cell that
// is closed for its line. True means the text was written; the checks in CellChanged may still
// have changed or emptied it.
bool TfmSlipTransact::PasteCell(int row, int column, const QString &text)
{
    if (row < 0 || row >= grdSplit->rowCount() || column < 0 || column >= colCount || text.isEmpty())
        return false;
    if (column == colTax && !CanEditTax(row))
        return false;
    // The kind travels with the account only when the clipboard still holds what was copied.
    if (column == colAccount && !FCopiedGcs.isEmpty() && text.trimmed() == FCopiedAccount) {
        const QString gcs = FCopiedGcs;
        FFilling = true;
        SetText(row, colGcs, gcs);
        // Records the pasted letter as the current one. Without this, confirming the same letter
        // later would look like a change and empty the account just pasted.
        grdSplit->item(row, colGcs)->setData(Qt::UserRole, gcs);
        SetText(row, colAccountDesc, FConnector.GetAccountDescription(gcs, FCopiedAccount));
        if (gcs != QLatin1String("G"))
            SetText(row, colTax, QString());
        // Setting an item to the text it already has raises no cellChanged. Emptying the account
        // first makes the write below count as a change, so the account is checked under its new
        // letter even when the code is the same.
        SetText(row, colAccount, QString());
        FFilling = false;
    }
    SetText(row, column, column == colGcs ? text.trimmed().toUpper() : text);
    return true;
}

// Returning true ends the key here, so Enter in the count box goes no further than the new count
// and the move to the grid. Other events go on to QDialog.
bool TfmSlipTransact::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edtLines && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            SetLineCount(edtLines->value());
            grdSplit->setFocus();
            return true;
        }
        // An open cell editor takes its own keys; these reach the grid only outside one.
        if (watched == grdSplit) {
            const int row = grdSplit->currentRow(), column = grdSplit->currentColumn();
            if (row >= 0 && column >= 0 && key->matches(QKeySequence::Copy)) {
                QApplication::clipboard()->setText(CopyCell(row, column));
                return true;
            }
            if (row >= 0 && column >= 0 && key->matches(QKeySequence::Paste)) {
                PasteCell(row, column, QApplication::clipboard()->text());
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Removes lines from the end, after a question, or adds lines modelled on the first one. With 5
// lines and a count of 3 it asks about the last 2. A count below 1 or equal to the present one
// changes nothing and answers true.
bool TfmSlipTransact::SetLineCount(int count)
{
    const int lines = grdSplit->rowCount();
    if (count < 1 || count == lines)
        return true;
    FFilling = true;
    bool kept = false;
    if (count < lines) {
        if (AskYesNo(QStringLiteral("The last %1 Rows and Values Will be deleted").arg(lines - count), mkConfirmation)
            == mrYes)
            grdSplit->setRowCount(count);
        else
            kept = true;
    } else {
        // The first line as it now stands in the grid is the pattern, so edits to its account, tax
        // and texts carry over; the part the window was opened with serves when the grid is empty.
        TSplitPart fresh = FSplit.Parts.front();
        if (lines > 0)
            fresh = Parts().front();
        // The first new line takes what the lines so far leave of the bank amount.
        const TCents remain = FSplit.TransactionAmount - (lines > 0 ? SplitTotal(Parts()) : 0);
        grdSplit->setRowCount(count);
        for (int r = lines; r < count; ++r) {
            fresh.Amount = r == lines ? remain : 0;
            SetPart(r, fresh);
        }
    }
    // Sets the box to the real number of rows, which also puts the old count back when the user
    // kept the lines.
    edtLines->setValue(grdSplit->rowCount());
    FFilling = false;
    UpdateTotals();
    return !kept;
}

// One line has to remain, so the last one cannot be deleted. The amount of a deleted line is not
// shared out; it returns to "Still to split".
void TfmSlipTransact::DeleteCurrentRow()
{
    if (grdSplit->rowCount() < 2 || grdSplit->currentRow() < 0)
        return;
    if (AskYesNo(QStringLiteral("Delete split line %1 and its amount?").arg(grdSplit->currentRow() + 1), mkConfirmation)
        != mrYes)
        return;
    FFilling = true;
    grdSplit->removeRow(grdSplit->currentRow());
    edtLines->setValue(grdSplit->rowCount());
    FFilling = false;
    UpdateTotals();
}

// Recomputes everything from the cells and is the one place that enables Apply and Save, so code
// that changes the grid with FFilling set has to call it afterwards.
void TfmSlipTransact::UpdateTotals()
{
    const std::vector<TSplitPart> parts = Parts();
    const TCents total = SplitTotal(parts);
    const TCents remain = FSplit.TransactionAmount - total;
    lblTransaction->setText(DisplayAmount(FSplit.TransactionAmount));
    lblTotal->setText(DisplayAmount(total));
    lblRemain->setText(DisplayAmount(remain));
    // The parts exceed the bank amount.
    const bool over = remain != 0 && ((remain < 0) != (FSplit.TransactionAmount < 0));
    lblRemain->setStyleSheet(over ? QStringLiteral("color: rgb(255, 0, 0)") : QString());
    const bool complete = SplitComplete(FSplit, parts);
    btnApply->setEnabled(complete);
    btnSave->setEnabled(complete);
}

// A count still waiting in the box is applied first, and if the user refuses to drop the lines,
// nothing is written. Completeness is tested again because that step can change the lines. After a
// failed write the window stays open.
void TfmSlipTransact::ApplyCommand()
{
    if (!SetLineCount(edtLines->value()))
        return;
    UpdateTotals();
    const std::vector<TSplitPart> parts = Parts();
    if (!SplitComplete(FSplit, parts))
        return;
    if (!Guarded([&] { ApplySplit(FConnector, FSplit, parts); }, this))
        return;
    accept();
}

// Takes the parts once, so the template and the split of this line are made from the same values
// even though another window runs in between.
void TfmSlipTransact::SaveCommand()
{
    const std::vector<TSplitPart> parts = Parts();
    if (!SplitComplete(FSplit, parts))
        return;
    TTemplateSaveResult saved;
    QString name;
    // The callback writes to local variables by reference, which is sound because exec returns
    // before they go out of scope. Answering false keeps the template window open for another
    // name.
    TfmSaveSplit window(
        FSplit.BankDescription,
        [&](const QString &typed, bool exact) {
            name = typed;
            saved = SaveTemplate(FConnector, FSplit, parts, typed, exact);
            return saved.Outcome == TTemplateSave::Saved;
        },
        this);
    if (window.exec() != QDialog::Accepted || saved.Outcome != TTemplateSave::Saved)
        return;
    // The line the template was made from keeps the amounts typed (shares rebuilt from rounded
    // percentages would move a cent); the other matching lines take the template's shares.
    if (!Guarded(
            [&] {
                ApplySplit(FConnector, FSplit, parts);
                // The 1 is the line split just above: if 4 other lines match, the message reports
                // 5.
                TemplateLines = 1 + ApplyTemplateToStored(FConnector, saved.SplitId, name);
            },
            this))
        return;
    ShowMsg(QStringLiteral("%1 lines were split by the saved template").arg(TemplateLines), mkInformation);
    accept();
}

// Leaves the saving to the callback and closes on Apply only when that answers true. The
// description is read-only but can still be selected, which is how the user picks the name.
TfmSaveSplit::TfmSaveSplit(const QString &bankDescription, std::function<bool(const QString &, bool)> save,
                           QWidget *parent)
    : QDialog(parent), FSave(std::move(save))
{
    setWindowTitle(QStringLiteral("Save Split Transaction"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select part of description for look up"), this));
    memDescription = new QPlainTextEdit(bankDescription, this);
    memDescription->setReadOnly(true);
    layout->addWidget(memDescription);
    auto *group = new QGroupBox(QStringLiteral("Amount Re Allocation"), this);
    auto *choices = new QVBoxLayout(group);
    rbPercentage = new QRadioButton(QStringLiteral("By percentage of new Amount"), group);
    rbExact = new QRadioButton(QStringLiteral("Use Exact saved Amount"), group);
    // The share of the new amount is the default; only the exact choice is passed on, so
    // percentage is what false means.
    rbPercentage->setChecked(true);
    choices->addWidget(rbPercentage);
    choices->addWidget(rbExact);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnApply, &QPushButton::clicked, this, [this] {
        if (FSave && FSave(Name(), rbExact->isChecked()))
            accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Blanks around the selection are dropped, and a selection of blanks alone counts as none. From
// "RENT HOUSE 12", selecting "RENT " gives "RENT"; with nothing selected, the whole text is the
// name.
QString TfmSaveSplit::Name() const
{
    const QString selected = memDescription->textCursor().selectedText().trimmed();
    return selected.isEmpty() ? memDescription->toPlainText().trimmed() : selected;
}

} // namespace tillora
