/*
 * Shows one bank statement file in two grids, deposits and withdrawals, so the user can correct
 * allocations and then store or reject it. The importer reads and saves through small adapters
 * that keep its rows inside the grid cells, so an edited cell is itself the importer's data. The
 * load is queued by the first show event; it fills the grids, locks the fixed columns, marks
 * stored and unreadable lines and sets the totals. Edits are then checked against the books, and
 * Accept saves what the cells hold. FFilling tells the program's own cell writes from the user's,
 * and FLoaded and FAccepted decide whether saving is allowed and whether closing asks first.
 */
#include "import/ui/fimportpreview.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/gridfinish.h"
#include "import/sheetexport.h"
#include "store/fdatabase.h"
#include "store/textwidths.h"
#include "workspace/lookups.h"
#include "workspace/ui/flookup.h"
#include "store/ui/guarded.h"

#include <QBrush>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace tillora {

// ---- the grids --------------------------------------------------------------------------------

namespace {

// Returns the item of a cell and inserts a new one when the cell has none; the grid owns it from
// then on. The arguments run column then row, the reverse of Qt's own calls.
QTableWidgetItem *ItemAt(QTableWidget *grid, int column, int row)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

// Indexed by column number, for the headers and for the title in a refusal, so the order has to
// follow the column constants. The blank title belongs to the hidden column.
const char *const kTitles[] = {"Date",
                               "Memo",
                               "Amount",
                               "Balance",
                               "Acc",
                               "Allocation",
                               "",
                               "Reference",
                               "Tax Type",
                               "Ledger Description",
                               "Account Description"};

// A column allowed here also needs its case in StoredColumn, because the delegate takes the width
// limit for a typed text from there.
bool Editable(int column) { return column == itGcs || column == itAccount || column >= itReference; }

// The DnlBanks column an editable cell is stored in.
QString StoredColumn(int column)
{
    switch (column) {
    case itGcs:
        return QStringLiteral("SAcc");
    case itAccount:
        return QStringLiteral("SAllocate");
    case itReference:
        return QStringLiteral("SReference");
    case itTax:
        return QStringLiteral("STaxAccount");
    case itLedger:
        return QStringLiteral("SDescription");
    case itAccountDesc:
        return QStringLiteral("SAccountDesc");
    default:
        return QString();
    }
}

// Holds a typed text to the width of the column it is stored in, as the transaction grid
// does: a longer text is refused with the limit named, and the cell keeps what it had.
QString ShownDate(const QString &gridText)
{
    // The grid text has a fixed form, so 05/03/2024 is always 5 March; with a short date format of
    // yyyy-MM-dd it shows as 2024-03-05. Text that is no valid date is shown unchanged.
    const QDate date = QDate::fromString(gridText, QStringLiteral("dd/MM/yyyy"));
    return date.isValid() ? date.toString(ProcessFormat().ShortDateFormat()) : gridText;
}

// Stands between the cells and the user: it changes how a date is painted without touching the
// stored text, and it checks a typed text before the model gets it.
class TPreviewCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The grid keeps its dates as day/month/year; they are shown in the books' date format.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills option->text from the model, so the date can be replaced only after
        // it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == itDate)
            option->text = ShownDate(option->text);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (const auto *line = qobject_cast<QLineEdit *>(editor)) {
            const int column = index.column();
            const QString title =
                column >= 0 && column < int(std::size(kTitles)) ? QString::fromLatin1(kTitles[column]) : QString();
            // The check comes before the base call writes to the model. Returning early therefore
            // leaves the old text in place, and no cellChanged follows from the refused entry.
            const QString refusal = CheckTextWidth(StoredColumn(column), title, line->text());
            if (!refusal.isEmpty()) {
                ShowErrorMsg(refusal, 0);
                return;
            }
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// The books keep amounts without a currency, so the statement's currency is shown whenever the
// file states one: the user is the only one who can tell it is the bank account's.
QString CurrencyText(const QString &currency)
{
    // A file that states no currency gives an empty text, which leaves the label blank.
    return currency.isEmpty() ? QString()
                              : QStringLiteral("Currency: %1 (the books keep no currency; amounts are taken as they "
                                               "are)")
                                    .arg(currency);
}

} // namespace

// Reads the stored text, not the painted one, so a date comes back as day/month/year whatever the
// books' date format. A cell without an item reads as empty and is not created.
QString TVirtGridInterface::GetText(int column, int row) const
{
    const QTableWidgetItem *item = FGrid->item(row, column);
    return item ? item->data(Qt::EditRole).toString() : QString();
}

int TVirtGridInterface::ColCount() const { return FGrid->columnCount(); }

// The integer lies under Qt::UserRole, beside the text of the same cell, so a column can carry a
// text and an unrelated number. A cell without a number reads as 0, which callers cannot tell from
// a stored 0.
int32_t TVirtGridInterface::GetInteger(int column, int row) const
{
    const QTableWidgetItem *item = FGrid->item(row, column);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

int TVirtGridInterface::RowCount() const { return FGrid->rowCount(); }
// Writing the item makes the grid emit cellChanged just as typing does, so code that must not set
// off the account checks raises FFilling around the call.
void TVirtGridInterface::SetText(int column, int row, const QString &text)
{
    ItemAt(FGrid, column, row)->setData(Qt::EditRole, text);
}
void TVirtGridInterface::SetColCount(int count) { FGrid->setColumnCount(count); }
void TVirtGridInterface::SetInteger(int column, int row, int32_t value)
{
    ItemAt(FGrid, column, row)->setData(Qt::UserRole, value);
}
void TVirtGridInterface::SetRowCount(int count) { FGrid->setRowCount(count); }

// ---- the window -------------------------------------------------------------------------------

TfmImportPreview::TfmImportPreview(TfdmdbBase &connector, const QString &fileName, int32_t layoutCode, bool reconciled,
                                   bool readOnly, QWidget *parent)
    : QDialog(parent), FConnector(connector), FImporter(std::make_unique<TTilloraImporter>(connector)),
      FReadOnly(readOnly)
{
    setWindowTitle(QStringLiteral("Bank File Content Preview"));
    MainPager = new QTabWidget(this);
    // Both grids are built alike here, so they share column numbers, delegate and handlers; the
    // handlers capture their own grid to know which side was touched.
    auto makeGrid = [this](const QString &page) {
        auto *grid = new QTableWidget(0, ImportGridColumns, this);
        QStringList titles;
        for (const char *title : kTitles)
            titles << QString::fromLatin1(title);
        grid->setHorizontalHeaderLabels(titles);
        grid->setColumnHidden(itTransId, true);
        grid->verticalHeader()->hide();
        // Sensible starting widths; the bank's text takes the room left.
        const int widths[] = {80, 260, 95, 95, 40, 90, 0, 100, 70, 210, 170};
        for (int c = 0; c < int(std::size(widths)); ++c)
            if (widths[c] > 0)
                grid->setColumnWidth(c, widths[c]);
        FinishGrid(grid, itDescription);
        if (FReadOnly)
            grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // setItemDelegate does not take ownership, so the grid is passed as parent to have the
        // delegate deleted with it.
        grid->setItemDelegate(new TPreviewCellDelegate(grid));
        MainPager->addTab(grid, page);
        // FFilling is tested when the signal arrives, so cells written while it is set skip
        // CellChanged. Qt hands over row first here, unlike the adapters.
        connect(grid, &QTableWidget::cellChanged, this, [this, grid](int row, int column) {
            if (!FFilling)
                Guarded([&] { CellChanged(grid, row, column); });
        });
        connect(grid, &QTableWidget::cellDoubleClicked, this,
                [this, grid](int row, int column) { Guarded([&] { CellDoubleClicked(grid, row, column); }); });
        return grid;
    };
    gdBankDep = makeGrid(QStringLiteral("Deposits"));
    gdBankWithDr = makeGrid(QStringLiteral("Withdrawals"));
    // The importer takes over the adapters, while the grids stay children of the window. The grids
    // must exist by now because each adapter works directly on the one it is given.
    FImporter->SetGrids(std::make_unique<TVirtGridInterface>(gdBankDep),
                        std::make_unique<TVirtGridInterface>(gdBankWithDr));
    FImporter->FileName = fileName;
    FImporter->LayoutCode = layoutCode;
    // A read-only view never passes on the reconciled choice, even when the caller asks for it.
    FImporter->Reconciled = reconciled && !readOnly;
    // The importer calls back here for a statement account number; an empty answer means none was
    // given.
    FImporter->OnMissingAccount = [this] { return MissingAccount(); };

    auto label = [this] { return new QLabel(QStringLiteral("0.00"), this); };
    lblstart = label();
    lblend = label();
    Label9 = label();
    Label8 = label();
    Label10 = new QLabel(this);
    lblLines = new QLabel(this);
    lbl3Param = new QLabel(QStringLiteral("Account #"), this);
    lblacc = new QLabel(this);
    Label1 = new QLabel(QStringLiteral("Cashbook Account"), this);
    Label2 = new QLabel(this);
    auto *totals = new QFormLayout;
    totals->addRow(QStringLiteral("Starting Balance"), lblstart);
    totals->addRow(QStringLiteral("Ending Balance"), lblend);
    totals->addRow(QStringLiteral("Deposits"), Label9);
    totals->addRow(QStringLiteral("Withdrawals"), Label8);
    totals->addRow(QStringLiteral("Dates"), Label10);
    totals->addRow(QStringLiteral("Lines"), lblLines);
    totals->addRow(lbl3Param, lblacc);
    totals->addRow(lblEncoding = new QLabel(this));
    totals->addRow(lblCurrency = new QLabel(this));
    totals->addRow(Label1, Label2);
    btnOk = new QPushButton(QStringLiteral("Accept"), this);
    btnCancel = new QPushButton(readOnly ? QStringLiteral("Close") : QStringLiteral("Reject"), this);
    btnExport = new QPushButton(QStringLiteral("Export To Spreadsheet"), this);
    // Accept and the cashbook account belong to an import, the spreadsheet export to a read-only
    // view, so the two modes show different controls in one window.
    btnOk->setVisible(!readOnly);
    btnExport->setVisible(readOnly);
    Label1->setVisible(!readOnly);
    Label2->setVisible(!readOnly);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnExport);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // The warnings are the file's own words (descriptions, account numbers): plain text only.
    memWarnings = new QPlainTextEdit(this);
    memWarnings->setReadOnly(true);
    memWarnings->setMaximumHeight(110);
    memWarnings->setVisible(false);
    cbLeaveOut = new QCheckBox(this);
    cbLeaveOut->setVisible(false);
    // The flag goes into the importer before the recount, because ShowLineCounts reads it there to
    // work out the number on the Accept button.
    connect(cbLeaveOut, &QCheckBox::toggled, this, [this](bool checked) {
        FImporter->LeaveOutProblemLines = checked;
        ShowLineCounts();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memWarnings);
    layout->addWidget(cbLeaveOut);
    layout->addWidget(MainPager);
    layout->addLayout(totals);
    layout->addLayout(buttons);
    resize(1000, 600);
    for (QTableWidget *grid : {gdBankDep, gdBankWithDr})
        EnterEditsOrMoves(grid);
    NoDefaultButton(this);

    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { AcceptStatement(); }); });
    // Goes through close() so that closeEvent can ask before a loaded statement is thrown away.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnExport, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, QStringLiteral("Save file As"), QString(),
                                         QStringLiteral("Open Office Calc (*.ods);;Microsoft Excel (*.xlsx)"));
        if (!path.isEmpty())
            Guarded([&] { ExportToSpreadsheet(path); });
    });
}

TfmImportPreview::~TfmImportPreview() = default;

// Queues the load once, on the first showing. FLoadQueued covers the time before the load has run
// and FLoaded the time after, so showing the window again does not read the file twice.
void TfmImportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The window shows first; a large file is read once it is on screen.
    if (!FLoaded && !FLoadQueued) {
        FLoadQueued = true;
        QTimer::singleShot(0, this, [this] {
            // A file that cannot be read (or is refused) leaves nothing to show: the error is
            // shown and the window goes.
            bool loaded = false;
            // If Load throws, the assignment never happens and loaded stays false, so an error and
            // a refusal both end in close(). FLoaded is still false when LoadFile fails, and
            // closeEvent then asks nothing.
            Guarded([&] { loaded = Load(); });
            if (!loaded)
                close();
        });
    }
}

// Fills the grids through the importer, then dresses the cells and sets the labels. The later
// steps read counts, totals and row flags that LoadFile has set, so they must follow it.
bool TfmImportPreview::Load()
{
    // The importer writes cell by cell through the adapters; without the flag each write would run
    // the account checks meant for the user's typing.
    FFilling = true;
    const bool loaded = FImporter->LoadFile();
    FFilling = false;
    if (!loaded)
        return false;
    FLoaded = true;
    for (QTableWidget *grid : {gdBankDep, gdBankWithDr})
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c) {
                // Qt treats a cell without an item as editable, so an item is made for every cell;
                // otherwise an empty cell in a fixed column could be typed into.
                QTableWidgetItem *item = ItemAt(grid, c, r);
                if (!Editable(c) || FReadOnly)
                    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                if (c == itAmount || c == itRunningTotal)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
    // The order decides the colour of a line that is both stored and unreadable: ShowWarnings runs
    // second, so its red and its note replace the grey, while the italics stay.
    MarkStoredLines();
    ShowWarnings();
    TBankStreamBase *reader = FImporter->Reader();
    // Balances arrive as fractions of the main unit and become whole cents: 1234.56 gives 123456.
    // Rounding rather than cutting off keeps a product that falls just below a whole cent from
    // losing one.
    lblstart->setText(DisplayAmount(TCents(std::llroundl(reader->OpeningBalance * 100.0L))));
    lblend->setText(DisplayAmount(TCents(std::llroundl(reader->ClosingBalance * 100.0L))));
    lblacc->setText(FImporter->Account);
    lblEncoding->setText(reader->Encoding.isEmpty() ? QString() : QStringLiteral("Encoding: ") + reader->Encoding);
    lblCurrency->setText(CurrencyText(reader->Currency));
    if (FImporter->Account.isEmpty())
        lbl3Param->clear();
    Label9->setText(DisplayAmount(FImporter->DepositTotal));
    Label8->setText(DisplayAmount(FImporter->WithdrawalTotal));
    Label2->setText(GlobalVars.CurrentBank.Account.Code + QStringLiteral(" | ")
                    + GlobalVars.CurrentBank.Account.Description);
    const QString format = ProcessFormat().ShortDateFormat();
    Label10->setText(FImporter->FromDate.toString(format) + QStringLiteral(" - ") + FImporter->ToDate.toString(format));
    return true;
}

// Lines the books already hold are shown greyed and in italics with a note, and Accept says
// how many lines it would add, so an overlap with an earlier statement is seen before it is
// accepted.
void TfmImportPreview::MarkStoredLines()
{
    const QString note = QStringLiteral("Already stored in the books: Accept does not add this line again");
    const QBrush greyed = palette().brush(QPalette::Disabled, QPalette::Text);
    for (QTableWidget *grid : {gdBankDep, gdBankWithDr}) {
        const TGrigInterface &rows = grid == gdBankDep ? FImporter->Deposits() : FImporter->Withdrawals();
        for (int r = 0; r < grid->rowCount(); ++r) {
            // A non-zero iiDoAdd marks a row that a save would add; those rows keep their normal
            // look.
            if (rows.GetInteger(iiDoAdd, r) != 0)
                continue;
            for (int c = 0; c < grid->columnCount(); ++c) {
                QTableWidgetItem *item = ItemAt(grid, c, r);
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
                item->setForeground(greyed);
                item->setToolTip(note);
            }
        }
    }
    ShowLineCounts();
}

// Lines whose date or amount did not read are shown in red with the reason, the reader's
// warnings above the grids, and a box to leave those lines out.
void TfmImportPreview::ShowWarnings()
{
    const TBankStreamBase *reader = FImporter->Reader();
    // The reader's own warnings come first, then the importer's continuity warnings, one to a
    // line; with neither, the box stays hidden.
    const QStringList warnings = (reader ? reader->Warnings : QStringList()) + FImporter->ContinuityWarnings;
    memWarnings->setPlainText(warnings.join(QLatin1Char('\n')));
    memWarnings->setVisible(!warnings.isEmpty());
    const QString note = QStringLiteral("The file's date or amount of this line did not read: see the warnings");
    for (QTableWidget *grid : {gdBankDep, gdBankWithDr}) {
        const TGrigInterface &rows = grid == gdBankDep ? FImporter->Deposits() : FImporter->Withdrawals();
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (rows.GetInteger(iiProblem, r) == 0)
                continue;
            for (int c = 0; c < grid->columnCount(); ++c) {
                QTableWidgetItem *item = ItemAt(grid, c, r);
                item->setForeground(QBrush(Qt::red));
                item->setToolTip(note);
            }
        }
    }
    cbLeaveOut->setText(QStringLiteral("Leave out the %1 lines whose date or amount did not read (shown in red)")
                            .arg(FImporter->ProblemLines));
    // The choice affects what is saved, so it is offered only when there are such lines and the
    // window can store them.
    cbLeaveOut->setVisible(FImporter->ProblemLines > 0 && !FReadOnly);
}

void TfmImportPreview::ShowLineCounts()
{
    // The new lines a save would add: without those left out, counted once per bank line.
    int newLines = FImporter->NewLines;
    // A problem row lowers the count only if it would be added and its iiSubTransact is 0, so the
    // further rows of a split line are not taken off again. With NewLines 12 and three problem
    // rows, one already stored and one a further split row, 11 remain.
    if (FImporter->LeaveOutProblemLines)
        for (const TGrigInterface *rows : {&FImporter->Deposits(), &FImporter->Withdrawals()})
            for (int r = 0; r < rows->RowCount(); ++r)
                if (rows->GetInteger(iiProblem, r) != 0 && rows->GetInteger(iiDoAdd, r) != 0
                    && rows->GetInteger(iiSubTransact, r) == 0)
                    --newLines;
    const QString counts = QStringLiteral("%1 new, %2 already stored").arg(newLines).arg(FImporter->StoredLines);
    // The closing remark needs stored lines as well as no new ones, so a file without lines is not
    // said to be in the books.
    lblLines->setText(newLines == 0 && FImporter->StoredLines > 0
                          ? counts + QStringLiteral(": this statement is already in the books")
                          : counts);
    btnOk->setText(QStringLiteral("Accept (%1)").arg(counts));
}

// Asks for the statement account number the file lacks, remembers it and links it to the current
// cashbook account. Answering no returns an empty text and leaves the global and the settings as
// they were.
QString TfmImportPreview::MissingAccount()
{
    if (AskYesNo(
            QStringLiteral("The bank Account Number was not found in the file.\r\nDo you want to continue\r\nClick on "
                           "\"NO\" to cancel import or \"YES\" to provide one"),
            mkConfirmation)
        != mrYes)
        return QString();
    // The cashbook code is part of the setting's name, so each account keeps its own number; B01
    // gives SaveBankAccNumB01. The stored number is offered as the starting text of the input box.
    const QString setting = QStringLiteral("SaveBankAccNum") + GlobalVars.CurrentBank.Account.Code;
    QString entry;
    if (AskAccountNumber) {
        entry = AskAccountNumber();
    } else {
        entry = QInputDialog::getText(this, QStringLiteral("Enter Bank Account Number"),
                                      QStringLiteral("Bank Account Number"), QLineEdit::Normal,
                                      FConnector.ReadSetting(1, setting));
    }
    // Cancelling the input box gives an empty text, the same as entering blanks. The current
    // statement account is then emptied too, but nothing is written to the settings or the ledger
    // link.
    entry = entry.trimmed();
    GlobalVars.CurrentBank.StatementAccount = entry;
    if (!entry.isEmpty()) {
        FConnector.WriteSetting(1, setting, entry, QString());
        FConnector.WriteBankLedger(entry, GlobalVars.CurrentBank.Account.Code,
                                   GlobalVars.CurrentBank.Account.Description);
    }
    return entry;
}

// Checks an edit after it has reached the cell, so a bad value has to be taken out again. Columns
// other than the allocation letter, the account and the tax type pass without a check.
void TfmImportPreview::CellChanged(QTableWidget *grid, int row, int column)
{
    TGrigInterface &rows = grid == gdBankDep ? FImporter->Deposits() : FImporter->Withdrawals();
    QString description;
    if (column == itGcs || column == itAccount) {
        const QString account = rows.GetText(itAccount, row).trimmed();
        // The letter decides which kind of account the code is looked up as, so a change to either
        // cell checks the pair again. An empty account counts as valid and just clears the name.
        const bool valid = account.isEmpty()
            || FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), GcsToAccountKind(rows.GetText(itGcs, row)),
                                          account, description);
        if (!valid)
            ShowErrorMsg(QStringLiteral("Invalid account code, Please use the lookup box"), 0);
        // The writes below emit cellChanged themselves; the flag keeps them from coming back into
        // this method.
        FFilling = true;
        // Empties the cell that was edited, not always the account: a letter that does not suit
        // the account is removed while the account code stays.
        if (!valid)
            rows.SetText(column, row, QString());
        // The account's name goes with it, as in the transaction grid; what is stored is what
        // the preview shows.
        rows.SetText(itAccountDesc, row, valid && !account.isEmpty() ? description : QString());
        FFilling = false;
    } else if (column == itTax) {
        const QString tax = rows.GetText(itTax, row).trimmed();
        if (!tax.isEmpty()
            && !FConnector.ValidateAccount(QStringLiteral("ACCOUNT"), akVatPayRefund, tax, description)) {
            ShowErrorMsg(QStringLiteral("Invalid Tax account code, Please use the lookup box"), 0);
            FFilling = true;
            rows.SetText(itTax, row, QString());
            FFilling = false;
        }
    }
}

// Opens the lookup for an account or tax cell and copies the choice into the row. FFilling is held
// throughout, so the chosen values are not checked again by CellChanged.
void TfmImportPreview::CellDoubleClicked(QTableWidget *grid, int row, int column)
{
    if (FReadOnly)
        return;
    TGrigInterface &rows = grid == gdBankDep ? FImporter->Deposits() : FImporter->Withdrawals();
    FFilling = true;
    if (column == itAccount) {
        // Trimmed and upper-cased for the comparison, so " c" is looked up as C. Anything other
        // than C or S, an empty cell included, becomes G and is written before the lookup opens,
        // so it stays even if nothing is chosen.
        QString letter = rows.GetText(itGcs, row).trimmed().toUpper();
        if (letter != QLatin1String("C") && letter != QLatin1String("S")) {
            letter = QStringLiteral("G");
            rows.SetText(itGcs, row, letter);
        }
        TBankRecord bank;
        bank.Account.Code = rows.GetText(itAccount, row);
        if (LookupBankAccount(this, bank, GcsToAccountKind(letter))) {
            rows.SetText(itAccount, row, bank.Account.Code);
            rows.SetText(itAccountDesc, row, bank.Account.Description);
            rows.SetInteger(iiAccountId, row, bank.Account.AccountId.toInt());
        }
    } else if (column == itTax) {
        TAccountRecord account;
        account.Code = rows.GetText(itTax, row);
        if (LookupAccount(this, account, akVatPayRefund))
            rows.SetText(itTax, row, account.Code);
    }
    FFilling = false;
}

// Saves through the importer and closes the window only on success. Before the load has finished
// there is nothing to store, so the call does nothing.
void TfmImportPreview::AcceptStatement()
{
    if (FReadOnly || !FLoaded)
        return;
    // Both buttons are off while Save runs, so neither a second save nor a rejection can be
    // started from them in the middle of it.
    btnOk->setEnabled(false);
    btnCancel->setEnabled(false);
    const bool saved = FImporter->Save();
    btnOk->setEnabled(true);
    btnCancel->setEnabled(true);
    // LastError is escaped because the message around it carries markup, and characters such as an
    // ampersand would otherwise be read as part of it.
    if (!saved) {
        // Nothing was stored: the preview stays, so the user can try again or reject.
        ShowErrorMsg(QStringLiteral("The statement was not stored:<br>") + HtmlEscape(FImporter->LastError), 0);
        return;
    }
    // Set before accept(), so that a close event finds the statement accepted and does not ask
    // about rejecting it.
    FAccepted = true;
    accept();
}

void TfmImportPreview::ExportToSpreadsheet(const QString &path) { ExportImportedLines(*FImporter, path); }

void TfmImportPreview::closeEvent(QCloseEvent *event)
{
    // The question is put only when a loaded, editable statement would be lost; a command-line
    // import, a read-only view or a failed load closes silently. Ignoring the event keeps the
    // window open with the edits intact.
    if (!FAccepted && !FReadOnly && !GlobalVars.CmdLineImport && FLoaded
        && AskYesNo(QStringLiteral("Do you want to close this screen and reject the content."), mkConfirmation)
            != mrYes) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Runs the editable preview and waits for it; true means the statement was saved and accepted. An
// unknown layout is refused with a message, while a missing connector returns false without one.
bool ShowImportPreview(const QString &fileName, int32_t layoutCode, bool reconciled, QWidget *parent)
{
    if (layoutCode == LayoutUnknown) {
        ShowErrorMsg(QStringLiteral("Unknown File Format. Please choose correct bank file type"), 0);
        return false;
    }
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return false;
    TfmImportPreview window(*connector, fileName, layoutCode, reconciled, false, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace tillora
