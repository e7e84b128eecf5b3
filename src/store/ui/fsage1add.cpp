#include "store/ui/fsage1add.h"

#include "core/broker.h"
#include "core/config.h"
#include "core/globals.h"
#include "store/fsage1database.h"
#include "store/localcompany.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tillora {

TfmSage1Add::TfmSage1Add(int module, QWidget *parent) : QDialog(parent), FModule(module)
{
    setWindowTitle(QStringLiteral("Manage Companies"));
    lvCompanies = new QTableWidget(0, 3, this);
    lvCompanies->setObjectName(QStringLiteral("lvCompanies"));
    lvCompanies->setHorizontalHeaderLabels(
        {QStringLiteral("Company"), QStringLiteral("Server"), QStringLiteral("Database")});
    lvCompanies->setColumnWidth(0, 210);
    lvCompanies->setColumnWidth(1, 210);
    lvCompanies->setColumnHidden(2, true);
    lvCompanies->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvCompanies->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCompanies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCompanies->verticalHeader()->hide();

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setToolTip(QStringLiteral("Enter New Company Name"));
    btnCreate = new QPushButton(QStringLiteral("Create New"), this);
    btnSelect = new QPushButton(QStringLiteral("Select Existing"), this);
    btnDelAll = new QPushButton(QStringLiteral("Delete all Files"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("company Name"), this));
    nameRow->addWidget(edtName, 1);
    nameRow->addWidget(btnCreate);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDelAll);
    buttons->addStretch();
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvCompanies, 1);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    resize(480, 360);

    connect(btnCreate, &QPushButton::clicked, this, &TfmSage1Add::btnCreateClick);
    connect(btnSelect, &QPushButton::clicked, this, &TfmSage1Add::btnSelectClick);
    connect(btnDelAll, &QPushButton::clicked, this, &TfmSage1Add::btnDelAllClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lvCompanies, &QTableWidget::cellDoubleClicked, this, &TfmSage1Add::btnSelectClick);
    RefreshList();
}

void TfmSage1Add::RefreshList()
{
    lvCompanies->setRowCount(0);
    for (const TLocalCompany &c : ListLocalCompanies(FModule)) {
        const int row = lvCompanies->rowCount();
        lvCompanies->insertRow(row);
        lvCompanies->setItem(row, 0, new QTableWidgetItem(c.Name));
        lvCompanies->setItem(row, 1, new QTableWidgetItem(QStringLiteral("(this computer)")));
        lvCompanies->setItem(row, 2, new QTableWidgetItem(c.Database));
    }
}

void TfmSage1Add::btnCreateClick()
{
    TLocalCompany company;
    QString error;
    if (!CreateLocalCompany(FModule, edtName->text(), company, error)) {
        // A refused name says why; the message of an existing company is HTML already.
        ShowErrorMsg(error.startsWith(QLatin1Char('<')) ? error : HtmlEscape(error), 0);
        return;
    }
    FChosen = company.Name;
    accept();
}

void TfmSage1Add::btnSelectClick()
{
    const auto rows = lvCompanies->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ShowErrorMsg(QStringLiteral("Please select a company in the list first"), 0);
        return;
    }
    const int row = rows.first().row();
    TLocalCompany company;
    company.Name = lvCompanies->item(row, 0)->text();
    company.Database = lvCompanies->item(row, 2)->text();
    if (!QFileInfo::exists(company.Database)) {
        ShowErrorMsg(QStringLiteral("The company ") + HtmlEscape(company.Name) + QStringLiteral(" has no books file"),
                     0);
        return;
    }
    RegisterLocalCompany(FModule, company);
    FChosen = company.Name;
    accept();
}

void TfmSage1Add::btnDelAllClick()
{
    const auto rows = lvCompanies->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        ShowErrorMsg(QStringLiteral("Please select a company in the list first"), 0);
        return;
    }
    const QString name = lvCompanies->item(rows.first().row(), 0)->text();
    QString error = DeleteCompanyProblem(FModule, name);
    if (!error.isEmpty()) {
        ShowErrorMsg(HtmlEscape(error), 0);
        return;
    }
    if (AskYesNo(QStringLiteral("Do you want to delete all Files for <br><b>") + HtmlEscape(name)
                     + QStringLiteral("</b><br><font color=\"red\">This will be lost permanently</font>"),
                 mkConfirmation)
        != mrYes)
        return;
    if (DeleteLocalCompanyFolder(FModule, name, error))
        ShowMsg(HtmlEscape(name) + QStringLiteral(" DELETED"), mkInformation);
    else
        ShowErrorMsg(HtmlEscape(error), 0);
    RefreshList();
}

bool ManageLocalCompanies(int module, QWidget *owner, QString *chosenName)
{
    TfmSage1Add window(module, owner);
    const bool ok = window.exec() == QDialog::Accepted;
    if (ok && chosenName)
        *chosenName = window.ChosenName();
    return ok;
}

QString EnsureFirstLocalCompany(int module)
{
    if (!IsLocalMasterFamily(module))
        return QString();
    QDomElement node = GetBooksNode(module);
    if (!node.firstChildElement(QStringLiteral("company")).isNull())
        return QString();
    const QString name = QStringLiteral("My Company");
    TLocalCompany company;
    QString error;
    if (!CreateLocalCompany(module, name, company, error)) {
        // Books of that name from an earlier run are taken up again rather than refused.
        company.Name = name;
        company.Database =
            QFileInfo(LocalBooksDataFolder(module) + name + QStringLiteral("/Company/tilloradata.fdb")).filePath();
        if (!QFileInfo::exists(company.Database)) {
            ShowErrorMsg(error.startsWith(QLatin1Char('<')) ? error : HtmlEscape(error), 0);
            return QString();
        }
        RegisterLocalCompany(module, company);
    }
    node.setAttribute(QStringLiteral("selected"), QStringLiteral("0"));
    SaveConfig();
    return name;
}

} // namespace tillora
