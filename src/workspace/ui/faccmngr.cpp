/*
 * Provides three dialogs over the connector's master lists: a tabbed manager of accounts, tax
 * types and cost centres, a window that adds one record, and a window that takes and remembers the
 * names of master files. The manager keeps no list of its own. Its changes go straight to the
 * connector and the page is then read again, with rows found by the code in column 0, even where
 * that column is hidden. The search text is shared by the pages, while sort order and filter state
 * belong to each page.
 */
#include "workspace/ui/faccmngr.h"

#include "core/broker.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/ui/gridfinish.h"
#include "store/fdatabase.h"
#include "store/fsage1database.h"
#include "store/ui/guarded.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tillora {

namespace {

// These positions serve twice, as grid columns and as fields of the tax query, so a change in one
// needs the same change in the other and in Titles.
constexpr int kTaxRateColumn = 2;
constexpr int kTaxStartColumn = 3;
constexpr int kTaxEndColumn = 4;

// The connector's list order is shared with the lookups: a page borrows it for its own
// reading and gives it back.
class TSortScope {
public:
    TSortScope(TfdmdbBase &c, int column, bool ascending) : FC(c), FColumn(c.SortColumn), FAscending(c.SortAscending)
    {
        c.SortColumn = column;
        c.SortAscending = ascending;
    }
    // Runs on an exception too, so a query that fails to open does not leave the lookups with this
    // page's order.
    ~TSortScope()
    {
        FC.SortColumn = FColumn;
        FC.SortAscending = FAscending;
    }

private:
    TfdmdbBase &FC;
    int FColumn;
    bool FAscending;
};

// The number of titles sets the number of grid columns, and FillPage reads that many query fields
// by position, so the order here must follow the fields OpenKind delivers. The untitled third
// ledger column holds the category, which ItemChanged stores.
QStringList Titles(int kind)
{
    switch (kind) {
    case akLedger:
        return {QStringLiteral("Code"), QStringLiteral("Description"), QString()};
    case akVatPayRefund:
        return {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Rate %"),
                QStringLiteral("Date Start"), QStringLiteral("Date End")};
    default:
        return {QStringLiteral("Code"), QStringLiteral("Description")};
    }
}

QList<int> Widths(int kind)
{
    switch (kind) {
    case akLedger:
        return {80, 280, 220};
    case akVatPayRefund:
        return {80, 280, 80, 92, 92};
    default:
        return {80, 280};
    }
}

// Callers rely on field 0 being the code and field 1 the description. They set the sort order with
// TSortScope beforehand and open the query only if it is not open yet. Kinds without a case,
// akProject among them, get the projects.
TQueryPtr OpenKind(TfdmdbBase &c, int kind)
{
    switch (kind) {
    case akLedger:
        return c.OpenGLAccounts(QString());
    case akCustomer:
        return c.OpenCustomers();
    case akSupplier:
        return c.OpenSuppliers();
    case akVatPayRefund:
        return c.OpenTaxCodes();
    default:
        return c.OpenProjects();
    }
}

} // namespace

// ---- accounts manager ----

TfmAccMngr::TfmAccMngr(TfdmdbBase &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    setWindowTitle(QStringLiteral("Account Manager"));
    pcPages = new QTabWidget(this);
    edtSearch = new QLineEdit(this);
    edtSearch->setPlaceholderText(QStringLiteral("Search"));
    edtSearch->setClearButtonEnabled(true);
    btnAdd = new QPushButton(QStringLiteral("Add New"), this);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnClear = new QPushButton(QStringLiteral("Clear"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);

    // Tabs are added in this order, so a tab's index is also its index in FPages, and the handlers
    // depend on that. Tag goes into the grid's object name and does not follow the index.
    FPages = {{QStringLiteral("General Ledger"), 0, akLedger},
              {QStringLiteral("Customers"), 1, akCustomer},
              {QStringLiteral("Suppliers"), 2, akSupplier},
              {QStringLiteral("Tax Types"), 4, akVatPayRefund},
              {QStringLiteral("Cost Centre"), 5, akProject}};
    // For other modules the codes are hidden, not dropped: RowKey still reads them from column 0.
    const bool showCodes = connector.ModuleType == mtXero || connector.ModuleType == mtTillora;
    for (int i = 0; i < PageCount(); ++i) {
        TPage &p = FPages[size_t(i)];
        const QStringList titles = Titles(p.Kind);
        p.Grid = new QTableWidget(0, int(titles.size()), pcPages);
        p.Grid->setObjectName(QStringLiteral("grid%1").arg(p.Tag));
        p.Grid->setHorizontalHeaderLabels(titles);
        const QList<int> widths = Widths(p.Kind);
        for (int c = 0; c < widths.size(); ++c)
            p.Grid->setColumnWidth(c, widths[c]);
        p.Grid->setColumnHidden(0, !showCodes);
        FitColumnsToTitles(p.Grid);
        p.Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        p.Grid->setSelectionMode(QAbstractItemView::SingleSelection);
        p.Grid->verticalHeader()->hide();
        pcPages->addTab(p.Grid, p.Caption);
        connect(p.Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, i](int column) { Guarded([&] { HeaderClicked(i, column); }); });
        connect(p.Grid, &QTableWidget::itemChanged, this,
                [this, i](QTableWidgetItem *item) { Guarded([&] { ItemChanged(i, item); }); });
    }

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Search"), this));
    top->addWidget(edtSearch, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClear);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pcPages, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { AddNewClick(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { Guarded([this] { DeleteClick(); }); });
    connect(btnClear, &QPushButton::clicked, this, [this] { Guarded([this] { ClearClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(edtSearch, &QLineEdit::textChanged, this, [this] { Guarded([this] { SearchChanged(); }); });
    // Changing the tab reads the newly shown page again with the current search text. FLoaded
    // holds this back until the constructor has been through the pages once.
    connect(pcPages, &QTabWidget::currentChanged, this, [this] {
        if (FLoaded)
            Guarded([this] { SearchChanged(); });
    });

    pcPages->setCurrentIndex(0);
    for (int i = 0; i < PageCount(); ++i)
        Guarded([&] { FillPage(i); });
    FLoaded = true;
}

TfmAccMngr::TPage &TfmAccMngr::ActivePage() { return FPages[size_t(std::max(0, pcPages->currentIndex()))]; }

// An empty key stands for no account: a row out of range, including -1 for no current row, or a
// missing item. Callers test the key instead of checking the row first.
QString TfmAccMngr::RowKey(int index, int row) const
{
    const QTableWidget *grid = FPages[size_t(index)].Grid;
    const QTableWidgetItem *item = row >= 0 && row < grid->rowCount() ? grid->item(row, 0) : nullptr;
    return item ? item->text().trimmed() : QString();
}

// Reads the list of one page again and rebuilds the grid. The order comes from the connector,
// while the search is done here, on descriptions only and without regard to case.
void TfmAccMngr::FillPage(int index)
{
    TPage &p = FPages[size_t(index)];
    const QString search = p.Filtering ? edtSearch->text().trimmed().toLower() : QString();
    FFilling = true;
    // Inserting items raises itemChanged, which would otherwise be taken for a user's edit and
    // written back. The guard lowers the flag on an exception as well; left up, it would make
    // ItemChanged ignore real edits.
    const auto done = qScopeGuard([this] { FFilling = false; });
    p.Grid->setRowCount(0);
    TQueryPtr q;
    {
        // The order has to be in place while the query is made and opened; the rows are read after
        // it has been given back.
        TSortScope sort(FConnector, p.SortColumn, p.SortAscending);
        q = OpenKind(FConnector, p.Kind);
        if (!q->IsOpen())
            q->Open();
    }
    const int columns = p.Grid->columnCount();
    while (q->Next()) {
        const QString description = q->Value(1).toString().trimmed();
        if (!search.isEmpty() && !description.toLower().contains(search))
            continue;
        const int row = p.Grid->rowCount();
        p.Grid->insertRow(row);
        for (int c = 0; c < columns; ++c) {
            QString text;
            // The rate is carried in hundredths: 1500 shows as 15.00, with the decimal point that
            // ItemChanged expects when it reads the cell.
            if (p.Kind == akVatPayRefund && c == kTaxRateColumn)
                text = QString::number(double(AmountToCents(q->Value(c))) / 100.0, 'f', 2);
            else if (p.Kind == akVatPayRefund && (c == kTaxStartColumn || c == kTaxEndColumn))
                text = FConnector.DateToDisplay(q->Value(c).toDate());
            else
                text = q->Value(c).toString().trimmed();
            auto *item = new QTableWidgetItem(text);
            // The code identifies the record when a row is saved, so it may not be edited here.
            if (c == 0)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (p.Kind == akVatPayRefund && c == kTaxRateColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            p.Grid->setItem(row, c, item);
        }
    }
}

// Only the visible page is refilled; the others take up the text when their tab is opened. Spaces
// alone switch the filter off.
void TfmAccMngr::SearchChanged()
{
    TPage &p = ActivePage();
    p.Filtering = !edtSearch->text().trimmed().isEmpty();
    FillPage(pcPages->currentIndex());
}

void TfmAccMngr::HeaderClicked(int index, int column)
{
    TPage &p = FPages[size_t(index)];
    // The direction is set before the column because it depends on the previous one. With column 1
    // ascending, a click on 1 gives descending, and a click on 0 then gives ascending by 0.
    p.SortAscending = p.SortColumn == column ? !p.SortAscending : true;
    p.SortColumn = column;
    FillPage(index);
}

// Gathers the edited row into a record, saves it under its code and rebuilds the page. A row
// without a code is not saved.
void TfmAccMngr::ItemChanged(int index, QTableWidgetItem *item)
{
    // Only a finished description writes: the other cells of the row go with it.
    if (FFilling || !item || item->column() != 1)
        return;
    TPage &p = FPages[size_t(index)];
    const int row = item->row();
    TAccRecord record;
    record.Code = RowKey(index, row);
    if (record.Code.isEmpty())
        return;
    record.Description = item->text().trimmed();
    auto cell = [&](int column) {
        const QTableWidgetItem *c = p.Grid->item(row, column);
        return c ? c->text().trimmed() : QString();
    };
    if (p.Kind == akLedger) {
        record.Category = cell(2).left(80);
    } else if (p.Kind == akVatPayRefund) {
        // Text that is no number is saved as a rate of 0 instead of stopping the edit; "15.00"
        // gives 1500.
        TCents rate = 0;
        if (!DecimalTextToCents(cell(kTaxRateColumn), QLatin1Char('.'), rate))
            rate = 0;
        record.TaxRate = rate;
        record.StartDate = FConnector.StrToDateValue(cell(kTaxStartColumn));
        record.EndDate = FConnector.StrToDateValue(cell(kTaxEndColumn));
    }
    FConnector.UpdateAccount(p.Kind, record);
    // The page shows what the books now hold.
    const QString key = record.Code;
    // Rebuilding deletes the grid's items, `item` among them, so from here on the row is looked up
    // by its code. If the new description no longer matches an active search, no row becomes
    // current.
    FillPage(index);
    for (int r = 0; r < p.Grid->rowCount(); ++r)
        if (RowKey(index, r) == key)
            p.Grid->setCurrentCell(r, 1);
}

// The dialog reports only that a record was added, not its code, so the books are compared before
// and after: {A1, A2} against {A1, A2, A3} gives A3. The grid would not do for this, because a
// search may hide rows.
void TfmAccMngr::AddNewClick()
{
    const int index = pcPages->currentIndex();
    TPage &p = ActivePage();
    auto keysInBooks = [&] {
        QSet<QString> keys;
        TSortScope sort(FConnector, p.SortColumn, p.SortAscending);
        TQueryPtr q = OpenKind(FConnector, p.Kind);
        if (!q->IsOpen())
            q->Open();
        while (q->Next())
            keys.insert(q->Value(0).toString().trimmed());
        return keys;
    };
    const QSet<QString> before = keysInBooks();
    if (!AddAccountDialog(FConnector, p.Kind, this))
        return;
    FillPage(index);
    // The new account is shown where the page's order puts it, so the user sees it was made;
    // a search that would hide it is cleared.
    QString added;
    for (const QString &key : keysInBooks())
        if (!before.contains(key))
            added = key;
    if (added.isEmpty())
        return;
    auto rowOf = [&] {
        for (int r = 0; r < p.Grid->rowCount(); ++r)
            if (RowKey(index, r) == added)
                return r;
        return -1;
    };
    int row = rowOf();
    if (row < 0 && p.Filtering) {
        // Clearing the box fires textChanged, and SearchChanged refills the page before this call
        // returns, so the second lookup sees the unfiltered rows.
        edtSearch->clear();
        row = rowOf();
    }
    if (row >= 0) {
        p.Grid->setCurrentCell(row, 1);
        p.Grid->scrollToItem(p.Grid->item(row, 1));
    }
}

void TfmAccMngr::DeleteClick()
{
    const int index = pcPages->currentIndex();
    TPage &p = ActivePage();
    const int row = p.Grid->currentRow();
    const QString key = RowKey(index, row);
    if (key.isEmpty())
        return;
    const QTableWidgetItem *desc = p.Grid->item(row, 1);
    if (AskYesNo(QStringLiteral("Do you want to delete this record?<br><b>[")
                     + HtmlEscape(desc ? desc->text() : QString()) + QStringLiteral("]</b>"),
                 mkConfirmation)
        != mrYes)
        return;
    // The neighbour is noted before the rows change: of A, B, C, deleting B moves on to C, and
    // deleting C goes back to B. A single row asks for row -1 and gets an empty key.
    const QString next = row + 1 < p.Grid->rowCount() ? RowKey(index, row + 1) : RowKey(index, row - 1);
    FConnector.DeleteAccount(p.Kind, key);
    FillPage(index);
    for (int r = 0; r < p.Grid->rowCount(); ++r)
        if (RowKey(index, r) == next)
            p.Grid->setCurrentCell(r, 1);
}

void TfmAccMngr::ClearClick()
{
    const int index = pcPages->currentIndex();
    TPage &p = ActivePage();
    if (AskYesNo(QStringLiteral("Do you want to clear all entries in [") + p.Caption + QLatin1Char(']'), mkConfirmation)
        != mrYes)
        return;
    // Clears by kind, not by what the grid shows, so entries hidden by a search are included.
    FConnector.DeleteAllAccounts(p.Kind);
    FillPage(index);
}

// ---- add window ----

QString AddAccountCaption(int kind)
{
    QString name;
    switch (kind) {
    case akLedger:
        name = QStringLiteral("GL Account");
        break;
    case akCustomer:
        name = QStringLiteral("Customer Account");
        break;
    case akSupplier:
        name = QStringLiteral("Supplier Account");
        break;
    case akBankTransfer:
        name = QStringLiteral("Bank Account");
        break;
    case akVatPayRefund:
        name = QStringLiteral("Tax Type");
        break;
    case akProject:
        name = QStringLiteral("Cost Centre");
        break;
    default:
        break;
    }
    return QStringLiteral("New - [") + name + QLatin1Char(']');
}

TfrmAddAccount::TfrmAddAccount(TfdmdbBase &connector, int kind, QWidget *parent)
    : QDialog(parent), FConnector(connector), FKind(kind)
{
    setWindowTitle(AddAccountCaption(kind));
    edtCode = new QLineEdit(this);
    edtCode->setMaxLength(20);
    edtDescription = new QLineEdit(this);
    cbCategory = new QComboBox(this);
    cbCategory->setEditable(true);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    auto *form = new QFormLayout;
    auto *codeLabel = new QLabel(QStringLiteral("Code"), this);
    form->addRow(codeLabel, edtCode);
    QString nextCode;
    // Only this connector type proposes a code. With any other the text stays empty and the code
    // row is hidden below.
    if (auto *books = dynamic_cast<TdmSage1 *>(&FConnector))
        Guarded([&] { nextCode = books->NextFreeCode(kind); });
    edtCode->setText(nextCode);
    codeLabel->setVisible(!nextCode.isEmpty());
    edtCode->setVisible(!nextCode.isEmpty());
    form->addRow(QStringLiteral("Description"), edtDescription);
    auto *categoryLabel = new QLabel(QStringLiteral("Category"), this);
    form->addRow(categoryLabel, cbCategory);
    categoryLabel->setVisible(kind == akLedger);
    cbCategory->setVisible(kind == akLedger);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    if (kind == akLedger) {
        Guarded([&] {
            TQueryPtr q = FConnector.CreateQuery(QStringLiteral("select Distinct SCATEGORY from Account order by 1"));
            q->Open();
            while (q->Next()) {
                const QString category = q->Value(0).toString().trimmed();
                if (!category.isEmpty())
                    cbCategory->addItem(category);
            }
        });
        // Filling the box selects its first entry, which would then be saved for a user who never
        // chose a category.
        cbCategory->setCurrentText(QString());
    }
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { OkClick(); }); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmAddAccount::OkClick()
{
    TAccRecord record;
    record.Description = edtDescription->text().trimmed();
    if (record.Description.isEmpty()) {
        ShowErrorMsg(QStringLiteral("Please enter a description"), 0);
        return;
    }
    if (FKind == akLedger)
        record.Category = cbCategory->currentText().trimmed().left(80);
    // A hidden code box leaves the code empty, and AddAccount receives the record without one.
    // isVisible is also false while the window itself is not shown.
    if (edtCode->isVisible())
        record.Code = edtCode->text().trimmed();
    // An exception here skips accept, so the window stays open with what was typed.
    FConnector.AddAccount(FKind, record);
    accept();
}

bool AddAccountDialog(TfdmdbBase &connector, int kind, QWidget *owner)
{
    TfrmAddAccount window(connector, kind, owner);
    return window.exec() == QDialog::Accepted;
}

// The answer tells whether the window is available for this module, not whether something changed;
// edits are saved as they are made, so the result of exec is ignored.
bool ManageAccounts(TfdmdbBase &connector, QWidget *owner)
{
    if (!IsLocalMasterFamily(connector.ModuleType))
        return false;
    TfmAccMngr window(connector, owner);
    window.exec();
    return true;
}

// ---- master-file window ----

TfrmSageImport::TfrmSageImport(TdmSage1 &connector, QWidget *parent) : QDialog(parent), FConnector(connector)
{
    const int module = connector.ModuleType;
    setWindowTitle(module == mtXero          ? QStringLiteral("Import Xero Master Files")
                       : module == mtTillora ? QStringLiteral("Import Tillora Standalone Master Files")
                                             : QStringLiteral("Import SageONE Master Files"));
    auto *form = new QFormLayout;
    // The hint doubles as the title of the file dialog, which Browse reads from the tooltip. The
    // new box is stored in the member passed in.
    auto row = [&](QLineEdit *&edit, const QString &label, const QString &hint) {
        edit = new QLineEdit(this);
        edit->setToolTip(hint);
        auto *browse = new QToolButton(this);
        browse->setText(QStringLiteral("..."));
        auto *line = new QHBoxLayout;
        line->addWidget(edit, 1);
        line->addWidget(browse);
        form->addRow(label, line);
        QLineEdit *target = edit;
        connect(browse, &QToolButton::clicked, this, [this, target] { Guarded([&] { Browse(target); }); });
    };
    row(edt1, QStringLiteral("Ledger Account File"), QStringLiteral("Select Ledger file to Import"));
    row(edt2, QStringLiteral("Customer File"), QStringLiteral("Select customer file to import"));
    row(edt3, QStringLiteral("Supplier File"), QStringLiteral("Select supplier file to import"));
    btnOpen = new QPushButton(QStringLiteral("Import"), this);
    btnCancel = new QPushButton(QStringLiteral("Exit"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(560, height());
    connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded([this] { ImportClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    LoadSettings();
}

void TfrmSageImport::LoadSettings()
{
    FInitialFolder = FConnector.ReadSetting(0, QStringLiteral("MasterMainFolder")).trimmed();
    if (FInitialFolder.isEmpty())
        FInitialFolder = FConnector.GetDataFolder();
    edt1->setText(FConnector.ReadSetting(0, QStringLiteral("MasterGlFile")).trimmed());
    edt2->setText(FConnector.ReadSetting(0, QStringLiteral("MasterCust")).trimmed());
    edt3->setText(FConnector.ReadSetting(0, QStringLiteral("MasterSupp")).trimmed());
}

// Has the connector copy the file and shows the name it returns, not the picked path. A
// TImportError is reported and empties the box; other exceptions pass through to the caller.
bool TfrmSageImport::TakeFile(QLineEdit *edit, const QString &fileName)
{
    const QFileInfo source(fileName);
    try {
        edit->setText(FConnector.CopyMasterFile(source.absoluteFilePath()));
    } catch (const TImportError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()) + QStringLiteral("<br>"), 0);
        edit->clear();
        return false;
    }
    // The stored folder is written only while it is empty, so later picks do not move it.
    // FInitialFolder follows each accepted file, and the next browse in this window starts there.
    if (FConnector.ReadSetting(0, QStringLiteral("MasterMainFolder")).trimmed().isEmpty())
        FConnector.WriteSetting(0, QStringLiteral("MasterMainFolder"), source.absolutePath(), QString());
    FInitialFolder = source.absolutePath();
    return true;
}

void TfrmSageImport::Browse(QLineEdit *edit)
{
    const QString picked =
        QFileDialog::getOpenFileName(this, edit->toolTip(), QDir(FInitialFolder).filePath(edit->text()),
                                     QStringLiteral("SageONE Master File(*.csv)"));
    if (!picked.isEmpty())
        TakeFile(edit, picked);
}

void TfrmSageImport::ImportClick()
{
    // LoadSettings puts these names back into the boxes next time, and AskMasterImport goes by
    // them to decide whether to open the window.
    FConnector.WriteSetting(0, QStringLiteral("MasterGlFile"), edt1->text().trimmed(), QString());
    FConnector.WriteSetting(0, QStringLiteral("MasterCust"), edt2->text().trimmed(), QString());
    FConnector.WriteSetting(0, QStringLiteral("MasterSupp"), edt3->text().trimmed(), QString());
    // Each file is kept or refused as a whole; the message names the line that stopped it.
    FConnector.ClearMasterList(0);
    FConnector.ClearMasterList(akCustomer);
    FConnector.ClearMasterList(akSupplier);
    accept();
}

// False stands both for a cancelled window and for a connector that is not a TdmSage1.
bool ShowMasterImport(TfdmdbBase &connector, QWidget *owner)
{
    auto *books = dynamic_cast<TdmSage1 *>(&connector);
    if (!books)
        return false;
    TfrmSageImport window(*books, owner);
    return window.exec() == QDialog::Accepted;
}

// The window is built before the check because its constructor loads the stored names. One filled
// box is enough to answer false without showing it.
bool AskMasterImport(TfdmdbBase &connector, QWidget *owner)
{
    auto *books = dynamic_cast<TdmSage1 *>(&connector);
    if (!books)
        return false;
    TfrmSageImport window(*books, owner);
    if (!window.edt1->text().isEmpty() || !window.edt2->text().isEmpty() || !window.edt3->text().isEmpty())
        return false;
    return window.exec() == QDialog::Accepted;
}

} // namespace tillora
