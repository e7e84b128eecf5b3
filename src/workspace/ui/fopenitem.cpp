/*
 * Ties the amount of a bank row to the documents it pays. EditOpenItems opens Tfopenitem, which
 * lists the existing links and opens TfmDocLookup to pick further documents for what is still
 * unmatched. The grids hold no figures of their own: TPaidDocuments and TDocumentMatch do, and the
 * windows redraw from them after a change. In the lookup, user input arrives through itemChanged,
 * with FFilling masking the window's own writes. Once FDocuments.Changed is set, Tfopenitem can be
 * left only through Apply, whose result is kept for the caller.
 */
#include "workspace/ui/fopenitem.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/gridfinish.h"
#include "store/fdatabase.h"
#include "workspace/lookups.h"
#include "store/ui/guarded.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tillora {

namespace {

// Only the editable flag is removed, so the cell can still be selected. The item has no owner
// until setItem gives it to a table, so the result has to go straight into a grid.
QTableWidgetItem *Cell(const QString &text, bool amount = false)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (amount)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

// An invalid date formats as an empty string and so shows as a blank cell.
QString DateText(const QDate &date) { return date.toString(ProcessFormat().ShortDateFormat()); }

// The row's account, name and ledger description above the lists.
QWidget *RowHeader(const TOpenItemRow &row, QWidget *parent)
{
    // The labels are filled once from the row and are not refreshed afterwards; nothing in these
    // windows changes the account, name or ledger text.
    auto *box = new QWidget(parent);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Account Code"), new QLabel(row.AccountCode, box));
    form->addRow(QStringLiteral("Name"), new QLabel(row.AccountName, box));
    form->addRow(QStringLiteral("Ledger Desc."), new QLabel(row.Ledger, box));
    return box;
}

QLabel *SummaryLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// ---- Lookup Documents -------------------------------------------------------------------------

TfmDocLookup::TfmDocLookup(TfdmdbBase &connector, const TOpenItemRow &row, TCents toMatch, QWidget *parent)
    : QDialog(parent), FConnector(connector), FRow(row),
      FMatch(connector, row.AccountCode, row.Gcs, row.RecordNo, row.BankAmount, toMatch)
{
    setWindowTitle(QStringLiteral("Lookup Documents"));
    grdDocs = new QTableWidget(this);
    grdDocs->verticalHeader()->hide();
    // The columns follow the colDocNo to colPaid enum. The captions, the widths array and its loop
    // bound rely on the same order and count, so a new column has to be added to all of them.
    grdDocs->setColumnCount(6);
    grdDocs->setHorizontalHeaderLabels({QStringLiteral("Doc Number"), QStringLiteral("Date"),
                                        QStringLiteral("Inc/Amount"), QStringLiteral("OutStanding"),
                                        QStringLiteral("Sel"), QStringLiteral("Amt Paid")});
    const int widths[] = {100, 90, 110, 80, 45, 110};
    for (int c = 0; c < 6; ++c)
        grdDocs->setColumnWidth(c, widths[c]);
    FinishGrid(grdDocs, 0);
    lblToMatch = SummaryLabel(this);
    lblSelected = SummaryLabel(this);
    lblStill = SummaryLabel(this);
    btnReload = new QPushButton(QStringLiteral("Reload Data"), this);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *summary = new QFormLayout;
    summary->addRow(QStringLiteral("Total to Match"), lblToMatch);
    summary->addRow(QStringLiteral("Total Selected"), lblSelected);
    summary->addRow(QStringLiteral("Still to Match"), lblStill);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnReload);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RowHeader(row, this));
    layout->addWidget(grdDocs);
    layout->addWidget(new QLabel(QStringLiteral("Matching Summary"), this));
    layout->addLayout(summary);
    layout->addLayout(buttons);
    resize(600, 480);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            // accept comes after Apply in the same guarded body, so if Apply throws the window
            // stays open.
            FMatch.Apply();
            accept();
        });
    });
    connect(btnReload, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // The connector's akDocument2 list is cleared before Load, so that the reload does not
            // build on the list held until now.
            FConnector.ClearMasterList(akDocument2);
            FMatch.Load();
            QApplication::restoreOverrideCursor();
            Fill();
        });
        // If clearing or loading throws, the restore inside the guarded body is skipped. This
        // check then takes the wait cursor off; after a normal run there is none left and nothing
        // happens.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
    connect(grdDocs, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // itemChanged also fires for the cells written by Fill and Refresh. Without this test
        // those writes would be handled as user input, and Refresh would set itself off again.
        if (FFilling)
            return;
        const int r = item->row();
        if (item->column() == colSel) {
            FMatch.SetSelected(r, item->checkState() == Qt::Checked);
        } else if (item->column() == colPaid) {
            // Accepted or refused, the text does not stay as typed: the Refresh below rewrites the
            // cell from row.Paid, in the display format.
            if (!FMatch.SetPaidText(r, item->text()))
                ShowErrorMsg(QStringLiteral("'%1' is not an amount").arg(HtmlEscape(item->text())), 0);
        }
        Refresh();
    });
    // A failing first load leaves the window built but without rows, and Reload Data can then try
    // again.
    Guarded([this] {
        FMatch.Load();
        Fill();
    });
}

// Rebuilds the grid so that grid row r is FMatch.Rows()[r], which the itemChanged handler relies
// on when it passes the row number on. It is needed after each Load, as the number of rows may
// differ. The Sel and Amt Paid items are created without values and get them from Refresh.
void TfmDocLookup::Fill()
{
    FFilling = true;
    grdDocs->setRowCount(int(FMatch.Rows().size()));
    for (int r = 0; r < int(FMatch.Rows().size()); ++r) {
        const TDocumentMatch::TRow &row = FMatch.Rows()[size_t(r)];
        grdDocs->setItem(r, colDocNo, Cell(row.DocNo));
        grdDocs->setItem(r, colDate, Cell(DateText(row.Date)));
        grdDocs->setItem(r, colAmount, Cell(DisplayAmount(row.Amount), true));
        grdDocs->setItem(r, colOutstanding, Cell(DisplayAmount(row.Outstanding), true));
        auto *sel = new QTableWidgetItem;
        // The flags are set outright and leave out ItemIsEditable, so the cell takes a tick but no
        // text.
        sel->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        grdDocs->setItem(r, colSel, sel);
        // This item keeps Qt's default flags, which include editing; it is the only cell of the
        // row that accepts typed text.
        auto *paid = new QTableWidgetItem;
        paid->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdDocs->setItem(r, colPaid, paid);
    }
    // Lowered before Refresh, which raises and lowers the flag itself.
    FFilling = false;
    Refresh();
}

// Rewrites the ticks and paid amounts of every row, not just the edited one, so the grid follows
// whatever FMatch changed in response. It needs the items made by Fill, since it uses them
// directly. The loop stops at the smaller of the two row counts, so a grid not yet rebuilt after a
// Load is not read past its end.
void TfmDocLookup::Refresh()
{
    FFilling = true;
    for (int r = 0; r < int(FMatch.Rows().size()) && r < grdDocs->rowCount(); ++r) {
        const TDocumentMatch::TRow &row = FMatch.Rows()[size_t(r)];
        grdDocs->item(r, colSel)->setCheckState(row.Selected ? Qt::Checked : Qt::Unchecked);
        grdDocs->item(r, colPaid)->setText(DisplayAmount(row.Paid));
    }
    FFilling = false;
    lblToMatch->setText(DisplayAmount(FMatch.ToMatch()));
    lblSelected->setText(DisplayAmount(FMatch.TotalSelected()));
    lblStill->setText(DisplayAmount(FMatch.StillToMatch()));
}

// ---- Paid Documents List ----------------------------------------------------------------------

Tfopenitem::Tfopenitem(TfdmdbBase &connector, const TOpenItemRow &row, QWidget *parent)
    : QDialog(parent), FConnector(connector), FRow(row),
      FDocuments(connector, row.AccountCode, row.Gcs, row.RecordNo, row.BankAmount)
{
    setWindowTitle(QStringLiteral("Paid Documents List"));
    btnAddDoc = new QPushButton(QStringLiteral("Add Doc"), this);
    btnAutoMatch = new QPushButton(QStringLiteral("Auto Match"), this);
    btnRemoveDoc = new QPushButton(QStringLiteral("Remove Doc"), this);
    grdLinks = new QTableWidget(this);
    grdLinks->verticalHeader()->hide();
    // Single whole-row selection suits RemoveDocument, which works on the current row alone.
    grdLinks->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdLinks->setSelectionMode(QAbstractItemView::SingleSelection);
    grdLinks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLinks->setColumnCount(6);
    grdLinks->setHorizontalHeaderLabels({QStringLiteral("Doc Date"), QStringLiteral("Doc Number"),
                                         QStringLiteral("Pymt Date"), QStringLiteral("Inv. Amount"),
                                         QStringLiteral("Paid Amount"), QStringLiteral("OutStanding")});
    FinishGrid(grdLinks, 1);
    lblStart = SummaryLabel(this);
    lblTotal = SummaryLabel(this);
    lblStill = SummaryLabel(this);
    btnApply = new QPushButton(QStringLiteral("Apply"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(btnAddDoc);
    toolbar->addWidget(btnAutoMatch);
    toolbar->addWidget(btnRemoveDoc);
    toolbar->addStretch();
    auto *summary = new QFormLayout;
    summary->addRow(QStringLiteral("Starting Balance"), lblStart);
    summary->addRow(QStringLiteral("Documents Total"), lblTotal);
    summary->addRow(QStringLiteral("Still to Match"), lblStill);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(RowHeader(row, this));
    layout->addWidget(grdLinks);
    layout->addWidget(new QLabel(QStringLiteral("Matching Summary"), this));
    layout->addLayout(summary);
    layout->addLayout(buttons);
    resize(640, 480);

    connect(btnAddDoc, &QPushButton::clicked, this, &Tfopenitem::AddDocument);
    connect(btnAutoMatch, &QPushButton::clicked, this, &Tfopenitem::AutoMatch);
    connect(btnRemoveDoc, &QPushButton::clicked, this, &Tfopenitem::RemoveDocument);
    connect(btnCancel, &QPushButton::clicked, this, &Tfopenitem::reject);
    connect(btnApply, &QPushButton::clicked, this, [this] {
        Guarded([this] {
            // The result is kept in FApplied because StillToMatch() returns it after the window
            // has closed. Clearing Changed then lifts the block in reject and closeEvent; if Apply
            // throws, neither happens and the block remains.
            FApplied = FDocuments.Apply();
            FDocuments.Changed = false;
            accept();
        });
    });
    Guarded([this] { Load(); });
}

// Reads the links afresh and redraws the whole window, after each action as well as at the start.
// Grid row r is Links()[r], and RemoveDocument passes the grid row on as that index, so the grid
// must not be sorted on its own.
void Tfopenitem::Load()
{
    FDocuments.Load();
    const std::vector<TOpenItemLink> &links = FDocuments.Links();
    grdLinks->setRowCount(int(links.size()));
    for (int r = 0; r < int(links.size()); ++r) {
        const TOpenItemLink &link = links[size_t(r)];
        grdLinks->setItem(r, 0, Cell(DateText(link.DocDate)));
        grdLinks->setItem(r, 1, Cell(link.DocNo));
        grdLinks->setItem(r, 2, Cell(DateText(link.PaymentDate)));
        grdLinks->setItem(r, 3, Cell(DisplayAmount(link.DocAmount), true));
        grdLinks->setItem(r, 4, Cell(DisplayAmount(link.Linked), true));
        grdLinks->setItem(r, 5, Cell(DisplayAmount(link.Outstanding), true));
    }
    lblStart->setText(DisplayAmount(FDocuments.BankAmount()));
    lblTotal->setText(DisplayAmount(FDocuments.DocumentsTotal()));
    lblStill->setText(DisplayAmount(FDocuments.StillToMatch()));
    btnAddDoc->setEnabled(FDocuments.CanAddDocument());
    // Keeps the button in step with reject, which ignores the request while Changed is set.
    btnCancel->setEnabled(!FDocuments.Changed);
}

// The lookup gets the amount still unmatched as the total to divide. Changed has to be set before
// Load, because Load sets the Cancel button from it. After a cancelled lookup the list is reloaded
// too, but Changed keeps its value.
void Tfopenitem::AddDocument()
{
    Guarded([this] {
        TfmDocLookup lookup(FConnector, FRow, FDocuments.StillToMatch(), this);
        if (lookup.exec() == QDialog::Accepted)
            FDocuments.Changed = true;
        Load();
    });
}

// Runs the matching object of the lookup without showing its window, on the amount still
// unmatched. Load has to come first, as it supplies the documents to match. Changed is set without
// asking how much was matched, so after a run that did not throw only Apply closes the window.
void Tfopenitem::AutoMatch()
{
    Guarded([this] {
        TDocumentMatch match(FConnector, FRow.AccountCode, FRow.Gcs, FRow.RecordNo, FRow.BankAmount,
                             FDocuments.StillToMatch());
        match.Load();
        match.AutoMatch();
        FDocuments.Changed = true;
        Load();
    });
}

void Tfopenitem::RemoveDocument()
{
    // currentRow is -1 when no cell is current, for instance in an empty list.
    const int row = grdLinks->currentRow();
    if (row < 0)
        return;
    Guarded([&] {
        FDocuments.RemoveDocument(row);
        Load();
    });
}

// QDialog also calls reject for the Escape key, so this one test covers both the key and the
// Cancel button.
void Tfopenitem::reject()
{
    // Links already written stand: only Apply, which writes the row's unlinked amount, closes.
    if (FDocuments.Changed)
        return;
    QDialog::reject();
}

// Closing from the title bar arrives here as an event; ignoring it keeps the window open. The test
// on result() lets a window that has been accepted go.
void Tfopenitem::closeEvent(QCloseEvent *event)
{
    if (FDocuments.Changed && result() != QDialog::Accepted) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// On every false return, whether for lack of a connector or because the window was not accepted,
// stillToMatch keeps the caller's value. On true it carries the figure returned by
// FDocuments.Apply.
bool EditOpenItems(QWidget *owner, const TOpenItemRow &row, TCents &stillToMatch)
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector)
        return false;
    Tfopenitem window(*connector, row, owner);
    if (window.exec() != QDialog::Accepted)
        return false;
    stillToMatch = window.StillToMatch();
    return true;
}

} // namespace tillora
