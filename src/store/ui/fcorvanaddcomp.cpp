#include "store/ui/fcorvanaddcomp.h"

#include "core/broker.h"
#include "core/config.h"
#include "store/fcorvandatabase.h"
#include "store/ui/guarded.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tillora {

TfmCorvanAddComp::TfmCorvanAddComp(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select Corvan Company"));
    ListView1 = new QTreeWidget(this);
    ListView1->setRootIsDecorated(false);
    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("Company"), QStringLiteral("Description"), QStringLiteral("Database"),
                                QStringLiteral("Repository")});
    ListView1->setColumnHidden(2, true);
    ListView1->setColumnHidden(3, true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *group = new QGroupBox(QStringLiteral("Corvan User login"), this);
    auto *grid = new QVBoxLayout(group);
    edtUser = new QLineEdit(group);
    edtPwd = new QLineEdit(group);
    edtPwd->setEchoMode(QLineEdit::Password);
    grid->addWidget(new QLabel(QStringLiteral("User Name"), group));
    grid->addWidget(edtUser);
    grid->addWidget(new QLabel(QStringLiteral("Password"), group));
    grid->addWidget(edtPwd);

    btnOpen = new QPushButton(QStringLiteral("Select"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListView1, 1);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(btnOpen, &QPushButton::clicked, this, &TfmCorvanAddComp::btnOpenClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TfmCorvanAddComp::btnOpenClick);

    TCorvanLedger::Load(CorvanLibraryFolder());
    FLoaded = true;
    FCompanies = TCorvanLedger::CompanyList();
    for (const TCorvanCompany &c : std::as_const(FCompanies)) {
        auto *item = new QTreeWidgetItem(ListView1, {c.Name, c.Text, c.DatabaseName, QString::number(c.RepositoryId)});
        Q_UNUSED(item);
    }
    ListView1->header()->resizeSections(QHeaderView::ResizeToContents);
    resize(520, 380);
}

TfmCorvanAddComp::~TfmCorvanAddComp()
{
    if (FLoaded)
        TCorvanLedger::Release();
}

void TfmCorvanAddComp::btnOpenClick()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    if (!item)
        return;
    const int row = ListView1->indexOfTopLevelItem(item);
    if (row < 0 || row >= FCompanies.size() || FCompanies.at(row).Name.trimmed().isEmpty())
        return;
    AddCorvanCompany(FCompanies.at(row), edtUser->text(), edtPwd->text());
    SaveConfig();
    accept();
}

bool AddCorvanBooks(QWidget *owner)
{
    bool added = false;
    Guarded([&] {
        TfmCorvanAddComp dlg(owner);
        added = dlg.exec() == QDialog::Accepted;
    });
    return added;
}

} // namespace tillora
