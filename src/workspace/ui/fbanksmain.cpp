#include "workspace/ui/fbanksmain.h"

#include "core/broker.h"
#include "core/globals.h"
#include "core/ui/startup.h"
#include "core/config.h"
#include "store/dmmaindb.h"
#include "store/fdatabase.h"
#include "workspace/bankgrid.h"
#include "workspace/bankview.h"
#include "workspace/gridcolumns.h"
#include "workspace/lookups.h"
#include "workspace/ui/fbankgrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tillora {

TfmBanksMain::TfmBanksMain(QWidget *parent) : QMainWindow(parent)
{
    resize(1100, 700);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(file->addAction(QStringLiteral("&Open Company")), &QAction::triggered, this, &TfmBanksMain::OpenCompanyCommand);
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(help->addAction(QStringLiteral("&About")), &QAction::triggered, this, &TfmBanksMain::ShowAbout);

    FPages = new QStackedWidget(this);
    FStatus = new QLabel(QStringLiteral("No books are open."), FPages);
    FStatus->setAlignment(Qt::AlignCenter);
    FPages->addWidget(FStatus);
    FBooksPage = new QWidget(FPages);
    cbBankAccList = new QComboBox(FBooksPage);
    cbBankAccList->setObjectName(QStringLiteral("cbBankAccList"));
    cbBankAccList->setMinimumContentsLength(30);
    cbOrder = new QComboBox(FBooksPage);
    cbOrder->addItems({QStringLiteral("Show All Transactions"), QStringLiteral("Deposits Only"), QStringLiteral("Withdrawals Only")});
    cbBatch = new QComboBox(FBooksPage);
    cbBatch->addItems({QStringLiteral("Show All Batches Imported"), QStringLiteral("Show Only the last Batch")});
    edtFrom = new QDateEdit(FBooksPage);
    edtTo = new QDateEdit(FBooksPage);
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
    FPages->addWidget(FBooksPage);
    setCentralWidget(FPages);

    auto guarded = [this](auto action) {
        if (FLoading || !FView)
            return;
        try {
            action();
        } catch (const TTilloraError &e) {
            ShowErrorMsg(HtmlEscape(e.Message()), 0);
        }
    };
    connect(cbBankAccList, qOverload<int>(&QComboBox::activated), this, [this, guarded](int) {
        guarded([this] {
            FView->SelectAccount(cbBankAccList->currentData().toString(), true);
            ShowPeriod();
        });
    });
    connect(cbOrder, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, guarded](int index) { guarded([&] { FView->SetShowOption(index); }); });
    connect(cbBatch, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, guarded](int index) { guarded([&] { FView->SetBatchMode(index); }); });
    connect(edtFrom, &QDateEdit::editingFinished, this,
            [this, guarded] { guarded([this] { FView->SetPeriod(edtFrom->date(), edtTo->date()); }); });
    connect(edtTo, &QDateEdit::editingFinished, this,
            [this, guarded] { guarded([this] { FView->SetPeriod(FView->From(), edtTo->date()); }); });
    SetDatabaseName(QString());
}

TfmBanksMain::~TfmBanksMain()
{
    // The grid shows the model: it goes first.
    delete FGrid;
    FGrid = nullptr;
}

void TfmBanksMain::ShowBooks()
{
    TfdmdbBase *connector = CurrentConnector();
    FLoading = true;
    try {
        delete FGrid;
        FGrid = nullptr;
        FView.reset();
        FModel = std::make_unique<TBankGridModel>(
            *connector,
            LoadGridColumns(GlobalVars.ConfigDocument.documentElement().firstChildElement(QStringLiteral("maingrid")),
                            connector->ModuleType));
        FView = std::make_unique<TBankView>(*connector, *FModel);
        FGrid = new TBankGridView(*FModel, FBooksPage);
        auto *page = static_cast<QVBoxLayout *>(FBooksPage->layout());
        page->insertWidget(1, FGrid);
        if (page->indexOf(lblRowAccount) < 0) {
            auto *status = new QHBoxLayout;
            status->addWidget(lblRowAccount);
            status->addStretch();
            status->addWidget(lblSplitTotal);
            page->addLayout(status);
        }
        connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowCurrentRow(); });
        FView->ReadSettings();
        cbOrder->setCurrentIndex(FView->ShowOption());
        cbBatch->setCurrentIndex(FView->BatchMode());
        cbBankAccList->clear();
        for (const TBankAccountEntry &entry : FView->LoadAccounts()) {
            QString text = entry.StatementAccount + QStringLiteral("  ") + entry.Name;
            if (!entry.LedgerCode.isEmpty())
                text += QStringLiteral("  ") + entry.LedgerCode + QStringLiteral("  ") + entry.LedgerDescription;
            cbBankAccList->addItem(text, entry.StatementAccount);
        }
        int selected = cbBankAccList->findData(FView->StoredAccount());
        if (selected < 0 && cbBankAccList->count() > 0)
            selected = 0;
        cbBankAccList->setCurrentIndex(selected);
        FView->SelectAccount(selected >= 0 ? cbBankAccList->itemData(selected).toString() : QString(), false);
        ShowPeriod();
        FPages->setCurrentWidget(FBooksPage);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
}

void TfmBanksMain::ShowCurrentRow()
{
    if (!FGrid || !FModel)
        return;
    const int row = FGrid->currentIndex().row();
    if (row < 0) {
        lblRowAccount->clear();
        lblSplitTotal->hide();
        return;
    }
    lblRowAccount->setText(FModel->FieldText(row, QStringLiteral("SAllocate")) + QLatin1Char(' ')
                           + FModel->FieldText(row, QStringLiteral("SAccountDesc")));
    if (FModel->rowCount() > 1 && FModel->IsSplitRow(row)) {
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
    const bool loading = FLoading;
    FLoading = true;
    edtFrom->setDate(FView->From());
    edtTo->setDate(FView->To());
    FLoading = loading;
}

void TfmBanksMain::StoreLayout()
{
    if (!FModel || !FView)
        return;
    try {
        // The columns in the order and widths the user left them.
        std::vector<TGridColumn> columns;
        QHeaderView *header = FGrid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            TGridColumn column = FModel->Columns()[size_t(logical)];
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

QString TfmBanksMain::CaptionFor(const QString &version, const QString &databaseName)
{
    return QStringLiteral("Tillora ") + version + QStringLiteral(" -  [") + databaseName + QStringLiteral("]");
}

void TfmBanksMain::SetDatabaseName(const QString &name) { setWindowTitle(CaptionFor(GlobalVars.AppVersion, name)); }

bool TfmBanksMain::OpenCompany()
{
    TfdmdbBase *connector = CurrentConnector();
    if (!connector || !connector->Connection.isOpen()) {
        FStatus->setText(QStringLiteral("No books are open."));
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
    FStatus->setText(QStringLiteral("%1 books (version %2)").arg(ModuleDisplayName(connector->ModuleType)).arg(connector->DbVersion));
    try {
        ShowBooks();
    } catch (const TTilloraError &e) {
        ShowErrorMsg(HtmlEscape(e.Message()), 0);
        FPages->setCurrentWidget(FStatus);
        return false;
    }
    return true;
}

void TfmBanksMain::OpenCompanyCommand()
{
    GlobalVars.ForceBooksDialog = true;
    if (OpenBooks(this))
        OpenCompany();
}

void TfmBanksMain::ShowAbout()
{
    ShowMsg(QStringLiteral("<b>Tillora</b> ") + HtmlEscape(GlobalVars.AppVersion)
                + QStringLiteral("<br>Bank statements into your books."),
            mkInformation);
}

} // namespace tillora
