#include "store/ui/fopenbooks.h"
#include "store/ui/fcorvanaddcomp.h"
#include "store/ui/fpalladselect.h"
#include "store/ui/fsage1add.h"

#include "core/bookscollection.h"
#include "core/broker.h"
#include "core/config.h"
#include "core/logins.h"
#include "core/registry.h"
#include "store/dmmaindb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QIntValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tillora {

namespace {

// "Choose a folder" of Pastel books: its name becomes the company's name.
bool ChoosePastelFolder(QWidget *owner, QString &name, QString &server, QString &database)
{
    const QString folder = QFileDialog::getExistingDirectory(
        owner, QStringLiteral("Please select the folder containing your Pastel data"), QDir::homePath());
    if (folder.isEmpty())
        return false;
    if (!IsPastelFolder(folder)) {
        ShowErrorMsg(
            QStringLiteral("This folder doesn't contain a valid Pastel Company<br>Please Change the Selection"), 0);
        return false;
    }
    server = QStringLiteral("localhost");
    database = folder;
    name = QFileInfo(folder).fileName().trimmed();
    return !name.isEmpty();
}

} // namespace

TfmOpenBooks::TfmOpenBooks(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Open Company"));
    resize(520, 400);
    lblt2 = new QLabel(this);
    QFont bold = lblt2->font();
    bold.setBold(true);
    lblt2->setFont(bold);
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setToolTip(QStringLiteral("Choose the accounting package"));

    dgBooks = new QTableWidget(0, 4, this);
    dgBooks->setObjectName(QStringLiteral("dgBooks"));
    dgBooks->setHorizontalHeaderLabels(
        {QStringLiteral("Company"), QStringLiteral("Server"), QStringLiteral("Database"), QStringLiteral("Server")});
    dgBooks->setColumnWidth(0, 250);
    dgBooks->setColumnWidth(1, 172);
    dgBooks->setColumnHidden(2, true);
    dgBooks->setColumnHidden(3, true);
    dgBooks->setSelectionBehavior(QAbstractItemView::SelectRows);
    dgBooks->setSelectionMode(QAbstractItemView::SingleSelection);
    dgBooks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dgBooks->verticalHeader()->hide();
    dgBooks->horizontalHeader()->setStretchLastSection(true);

    btnInsert = new QToolButton(this);
    btnInsert->setText(QStringLiteral("Add Company"));
    btnEdit = new QToolButton(this);
    btnEdit->setText(QStringLiteral("Edit Company"));
    btnDelete = new QToolButton(this);
    btnDelete->setText(QStringLiteral("Remove Company"));
    cbAuto = new QCheckBox(QStringLiteral("Auto-Open when Starting Tillora"), this);
    btnOpen = new QPushButton(QStringLiteral("Open"), this);
    btnOpen->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Exit"), this);

    auto *header = new QHBoxLayout;
    header->addWidget(lblt2, 1);
    header->addWidget(btnSelect);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btnInsert);
    tools->addWidget(btnEdit);
    tools->addWidget(btnDelete);
    tools->addStretch();
    auto *footer = new QHBoxLayout;
    footer->addWidget(cbAuto);
    footer->addStretch();
    footer->addWidget(btnOpen);
    footer->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    auto *companies = new QLabel(QStringLiteral("Companies"), this);
    layout->addWidget(companies);
    layout->addLayout(tools);
    layout->addWidget(dgBooks, 1);
    layout->addLayout(footer);

    connect(btnSelect, &QPushButton::clicked, this, &TfmOpenBooks::SelectPackageClick);
    connect(btnInsert, &QToolButton::clicked, this, &TfmOpenBooks::btnInsertClick);
    connect(btnEdit, &QToolButton::clicked, this, &TfmOpenBooks::btnEditClick);
    connect(btnDelete, &QToolButton::clicked, this, &TfmOpenBooks::btnDeleteClick);
    connect(btnOpen, &QPushButton::clicked, this, &TfmOpenBooks::btnOpenClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(dgBooks, &QTableWidget::cellDoubleClicked, this, &TfmOpenBooks::btnOpenClick);
    connect(cbAuto, &QCheckBox::toggled, this, [this](bool on) { FList.AutoOpen = on; });

    FList.Init();
    cbAuto->setChecked(FList.AutoOpen);
}

void TfmOpenBooks::FillCompanyList(const TSetupCommandLine *commandLine)
{
    FList.Fill(commandLine);
    lblt2->setText(FList.Header());
    dgBooks->setRowCount(0);
    for (const TCompanyRow &r : FList.Rows()) {
        const int row = dgBooks->rowCount();
        dgBooks->insertRow(row);
        dgBooks->setItem(row, 0, new QTableWidgetItem(r.Name));
        dgBooks->setItem(row, 1, new QTableWidgetItem(r.Server));
        dgBooks->setItem(row, 2, new QTableWidgetItem(r.Database));
        dgBooks->setItem(row, 3, new QTableWidgetItem(r.Server));
    }
    SelectRow(FList.Selected);
}

void TfmOpenBooks::SelectRow(int row)
{
    if (row >= 0 && row < dgBooks->rowCount())
        dgBooks->selectRow(row);
    else
        dgBooks->clearSelection();
}

int TfmOpenBooks::CurrentRow() const
{
    const auto rows = dgBooks->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TfmOpenBooks::SaveBooksSelection()
{
    FList.Selected = CurrentRow();
    FList.AutoOpen = cbAuto->isChecked();
    FList.SaveBooksSelection();
}

void TfmOpenBooks::SelectPackageClick()
{
    if (tillora::SelectPackage(this))
        FillCompanyList();
}

QString NothingToAddText(int module)
{
    if (module == mtnone)
        return QStringLiteral("No accounting package is chosen yet, so there is no company to add.<br>"
                              "Click \"Select\" to choose the package your books are kept in, then add its company.");
    return HtmlEscape(ModuleDisplayName(module))
        + QStringLiteral(" keeps no list of companies: there is nothing to add.<br>"
                         "Click \"Select\" to choose another package.");
}

void TfmOpenBooks::btnInsertClick()
{
    const int module = GlobalVars.ModuleType;
    if (module == mtPastel) {
        QString name, server, database;
        if (!ChoosePastelFolder(this, name, server, database))
            return;
        if (AddPastelCompany(name, server, database).isNull()) {
            ShowErrorMsg(QStringLiteral("This Company is Already in the List<br>Please Change the Selection"), 0);
            return;
        }
    } else if (IsOsfFamily(module)) {
        if (!AddOsfBooks(this))
            return;
    } else if (IsLocalMasterFamily(module)) {
        QString chosen;
        const int before = CurrentRow();
        if (!ManageLocalCompanies(module, this, &chosen) && before >= 0 && before < int(FList.Rows().size()))
            chosen = FList.Rows()[before].Name;
        // The window may have deleted companies even when nothing was chosen: the list shows
        // the books as they are now.
        CleanCompanyList();
        SaveConfig();
        FillCompanyList();
        SelectRow(FList.FindRow(chosen));
        return;
    } else if (module == mtCorvan) {
        if (!AddCorvanBooks(this))
            return;
    } else if (module == mtpallad) {
        if (!EditPalladiumCompany(this, QDomElement()))
            return;
    } else {
        ShowMsg(NothingToAddText(module), mkInformation);
        return;
    }
    CleanCompanyList();
    SaveConfig();
    FillCompanyList();
}

void TfmOpenBooks::btnEditClick()
{
    const int row = CurrentRow();
    if (row < 0 || FList.Rows()[row].Name.trimmed().isEmpty())
        return;
    QDomElement c = FList.Rows()[row].Element;
    const int module = GlobalVars.ModuleType;
    if (module == mtPastel) {
        QString name, server, database;
        if (!ChoosePastelFolder(this, name, server, database))
            return;
        c.setAttribute(QStringLiteral("name"), MakeUniqueCompanyName(GetBooksNode(module), name, 0, c));
        c.setAttribute(QStringLiteral("server"), server);
        c.setAttribute(QStringLiteral("database"), database);
    } else if (IsOsfFamily(module) || IsLocalMasterFamily(module) || module == mtCorvan) {
        QString server = c.attribute(QStringLiteral("server")), database = c.attribute(QStringLiteral("database"));
        QString name = c.attribute(QStringLiteral("name")), user = c.attribute(QStringLiteral("user"));
        QString password = ReadSecretAttribute(c, QStringLiteral("pwd"));
        int port = c.attribute(QStringLiteral("port")).toInt();
        const bool accepted = module == mtCorvan
            ? EditCorvanCompany(this, server, database, name, password, user)
            : EditFirebirdCompany(this, server, database, port, name, password, user);
        if (!accepted)
            return;
        c.setAttribute(QStringLiteral("name"), MakeUniqueCompanyName(GetBooksNode(module), name, 0, c));
        c.setAttribute(QStringLiteral("server"), server);
        c.setAttribute(QStringLiteral("database"), database);
        c.setAttribute(QStringLiteral("user"), user);
        c.setAttribute(QStringLiteral("port"), port);
        WriteSecretAttribute(c, QStringLiteral("pwd"), password);
    } else if (module == mtpallad) {
        if (!EditPalladiumCompany(this, c))
            return;
    } else {
        return;
    }
    CleanCompanyList();
    SaveConfig();
    FillCompanyList();
    SelectRow(row);
}

void TfmOpenBooks::btnDeleteClick()
{
    const int row = CurrentRow();
    if (row < 0 || FList.Rows()[row].Name.trimmed().isEmpty())
        return;
    if (AskYesNo(QStringLiteral("Do you want to remove this company from the list?"), mkConfirmation) != mrYes)
        return;
    if (dmMaindb())
        dmMaindb()->DisconnectAll();
    bool deleteData = false;
    if (GlobalVars.ModuleType == mtnone
        && AskYesNo(QStringLiteral("Do you want to delete data files?"), mkConfirmation) == mrYes
        && AskYesNo(
               QStringLiteral("The data files will be removed Permanently from the disk<br>Do you want to cancel now?"),
               mkConfirmation)
            == mrNo)
        deleteData = true;
    if (RemoveCompany(FList.Rows()[row].Element, deleteData))
        ShowMsg(QStringLiteral("Company data deleted"), mkInformation);
    FillCompanyList();
}

void TfmOpenBooks::btnOpenClick()
{
    if (dgBooks->rowCount() == 0)
        return;
    const int row = CurrentRow();
    if (row >= 0 && !FList.Rows()[row].Name.trimmed().isEmpty()) {
        accept();
        return;
    }
    ShowErrorMsg(QStringLiteral("Please Select One Set of Books<br>If list empty Please add one First"), 0);
}

TfrmSelectSoft::TfrmSelectSoft(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Integration Option"));
    auto *text = new QLabel(QStringLiteral("Select which Accounting Software you want to link Tillora with."), this);
    cbMainApp = new QComboBox(this);
    for (int m : OfferedPackages(CorvanInstalled()))
        cbMainApp->addItem(ModuleDisplayName(m), m);
    locationRow = new QWidget(this);
    auto *row = new QHBoxLayout(locationRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Your accounting Package Location"), locationRow));
    auto *btnChange = new QPushButton(QStringLiteral("Change"), locationRow);
    row->addWidget(btnChange);
    label3 = new QLabel(locationRow);
    row->addWidget(label3, 1);
    locationRow->hide();
    auto *btnok = new QPushButton(QStringLiteral("Open"), this);
    auto *btnCancel = new QPushButton(QStringLiteral("Exit"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnok);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(cbMainApp);
    layout->addWidget(locationRow);
    layout->addLayout(buttons);

    const int preselect = cbMainApp->findData(PreselectedPackage());
    cbMainApp->setCurrentIndex(preselect >= 0 ? preselect : 0);
    cbMainAppSelect();
    connect(cbMainApp, &QComboBox::currentIndexChanged, this, &TfrmSelectSoft::cbMainAppSelect);
    connect(btnok, &QPushButton::clicked, this, &TfrmSelectSoft::btnokClick);
    connect(btnChange, &QPushButton::clicked, this, &TfrmSelectSoft::btnChangeClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmSelectSoft::SelectedPackage() const { return cbMainApp->currentData().toInt(); }

void TfrmSelectSoft::cbMainAppSelect()
{
    const int m = SelectedPackage();
    const bool located = m == mtosf || m == mttc || m == mtOsfDistro1 || m == mtCorvan;
    locationRow->setVisible(located);
    label3->setText(located ? GetBooksNode(m).attribute(QStringLiteral("dir")) : QString());
    adjustSize();
}

bool TfrmSelectSoft::CheckPackageFolder(bool force)
{
    const int m = SelectedPackage();
    QDomElement node = GetBooksNode(m);
    QString dir = node.attribute(QStringLiteral("dir")).trimmed();
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    bool ok = false;
    if (dir.size() > 1 && QDir(dir).exists() && !force) {
        ok = QDir(dir + QStringLiteral("books")).exists();
    } else {
        const QString picked = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Please Select where ") + ModuleDisplayName(m) + QStringLiteral(" is installed"),
            dir.isEmpty() ? QDir::homePath() : dir);
        if (!picked.isEmpty() && QDir(picked + QStringLiteral("/books")).exists()) {
            node.setAttribute(QStringLiteral("dir"), picked + QLatin1Char('/'));
            SaveConfig();
            ok = true;
        }
    }
    if (ok)
        label3->setText(node.attribute(QStringLiteral("dir")));
    return ok;
}

void TfrmSelectSoft::btnokClick()
{
    const int m = SelectedPackage();
    if (PackageAcceptedAsIs(m)) {
        accept();
        return;
    }
    if (m == mtCorvan) {
        locationRow->show();
        if (CheckCorvanFolder(false)) {
            accept();
            return;
        }
    } else if (IsOsfFamily(m)) {
        locationRow->show();
        if (!CheckPackageFolder(false))
            ShowErrorMsg(
                QStringLiteral("You did not select yet an Accounting Software to link to or the Software is not "
                               "install or the Version not supported"),
                0);
        accept(); // the books dialog still opens; the folder can be set later
        return;
    }
    ShowErrorMsg(
        QStringLiteral("You did not select yet an Accounting Software to link to or the Software is not install "
                       "or the Version not supported"),
        0);
}

void TfrmSelectSoft::btnChangeClick()
{
    if (SelectedPackage() == mtCorvan)
        CheckCorvanFolder(true);
    else
        CheckPackageFolder(true);
}

bool TfrmSelectSoft::CheckCorvanFolder(bool force)
{
    QDomElement node = GetBooksNode(mtCorvan);
    const QString folder = CorvanInstallFolder();
    const bool installed = QFileInfo(CorvanLedgerLibrary(folder)).isFile();
    bool ok = installed;
    if (installed && node.attribute(QStringLiteral("dir")).compare(folder, Qt::CaseInsensitive) != 0) {
        node.setAttribute(QStringLiteral("dir"), folder);
        SaveConfig();
    }
    if (!installed || force) {
        QString picked = QFileDialog::getExistingDirectory(
            this,
            QStringLiteral("Please Select where ") + ModuleDisplayName(mtCorvan) + QStringLiteral(" is installed"),
            folder);
        if (!picked.isEmpty()) {
            if (!picked.endsWith(QLatin1Char('/')))
                picked += QLatin1Char('/');
            if (QFileInfo(CorvanLedgerLibrary(picked)).isFile()) {
                node.setAttribute(QStringLiteral("dir"), picked);
                SaveConfig();
                ok = true;
            }
        }
    }
    if (ok)
        label3->setText(node.attribute(QStringLiteral("dir")));
    return ok;
}

bool SelectPackage(QWidget *owner)
{
    TfrmSelectSoft chooser(owner);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    StorePackageChoice(chooser.SelectedPackage());
    // A first choice of local books comes with a company to open, so that a new user is not
    // left in front of an empty list.
    EnsureFirstLocalCompany(chooser.SelectedPackage());
    // The dialog stays usable either way; the bookkeeper learns at once why that package's
    // books will not open.
    CreateCurrentConnector();
    if (!CurrentConnector())
        ShowErrorMsg(HtmlEscape(LastConnectorError()), 0);
    return true;
}

TfmeditFBComp::TfmeditFBComp(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Edit Company"));
    edtComp = new QLineEdit(this);
    edtServer = new QLineEdit(QStringLiteral("localhost"), this);
    edtdb = new QLineEdit(this);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    edtUser = new QLineEdit(QStringLiteral("SYSDBA"), this);
    edtPwd = new QLineEdit(this);
    edtPwd->setEchoMode(QLineEdit::Password);
    edtPort = new QLineEdit(this);
    edtPort->setValidator(new QIntValidator(0, 65535, edtPort));
    FDbRow = new QWidget(this);
    auto *dbRow = new QHBoxLayout(FDbRow);
    dbRow->setContentsMargins(0, 0, 0, 0);
    dbRow->addWidget(edtdb, 1);
    dbRow->addWidget(browse);
    FGroup = new QGroupBox(this);
    auto *form = new QFormLayout(FGroup);
    form->addRow(QStringLiteral("Company"), edtComp);
    form->addRow(QStringLiteral("Server"), edtServer);
    form->addRow(QStringLiteral("database path"), FDbRow);
    form->addRow(QStringLiteral("Username"), edtUser);
    form->addRow(QStringLiteral("Password"), edtPwd);
    form->addRow(QStringLiteral("Port"), edtPort);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Change"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    FLayout = new QVBoxLayout(this);
    FLayout->addWidget(FGroup);
    FLayout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("database path"), QFileInfo(edtdb->text()).path());
        if (!file.isEmpty())
            edtdb->setText(file);
    });
}

TfmeditCorvanComp::TfmeditCorvanComp(QWidget *parent) : TfmeditFBComp(parent)
{
    FGroup->setTitle(QStringLiteral("Database"));
    auto *form = static_cast<QFormLayout *>(FGroup->layout());
    form->setRowVisible(FDbRow, false);
    edtUser->setText(QStringLiteral("postgres"));
    for (QLineEdit *e : {edtUser, edtPwd, edtComp})
        e->setReadOnly(true);
    auto *app = new QGroupBox(QStringLiteral("Corvan User"), this);
    auto *appForm = new QFormLayout(app);
    edtAppUser = new QLineEdit(app);
    edtAppPwd = new QLineEdit(app);
    edtAppPwd->setEchoMode(QLineEdit::Password);
    appForm->addRow(QStringLiteral("Username"), edtAppUser);
    appForm->addRow(QStringLiteral("Password"), edtAppPwd);
    FLayout->insertWidget(1, app);
}

bool EditFirebirdCompany(QWidget *owner, QString &server, QString &database, int &port, QString &name,
                         QString &password, QString &user)
{
    TfmeditFBComp dlg(owner);
    dlg.edtComp->setText(name);
    if (!server.isEmpty())
        dlg.edtServer->setText(server);
    dlg.edtdb->setText(database);
    dlg.edtUser->setText(user.isEmpty() ? QStringLiteral("SYSDBA") : user);
    dlg.edtPwd->setText(password.isEmpty() ? FirebirdLogin().Password : password);
    dlg.edtPort->setText(QString::number(port));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.edtComp->text();
    server = dlg.edtServer->text();
    database = dlg.edtdb->text();
    user = dlg.edtUser->text();
    password = dlg.edtPwd->text();
    port = dlg.edtPort->text().toInt();
    return true;
}

bool EditCorvanCompany(QWidget *owner, QString &server, QString &database, QString &name, QString &password,
                       QString &user)
{
    TfmeditCorvanComp dlg(owner);
    dlg.edtComp->setText(name);
    if (!server.isEmpty())
        dlg.edtServer->setText(server);
    dlg.edtdb->setText(database);
    dlg.edtPwd->setText(PostgresLogin().Password);
    dlg.edtAppUser->setText(user);
    dlg.edtAppPwd->setText(password);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    name = dlg.edtComp->text();
    server = dlg.edtServer->text();
    database = dlg.edtdb->text();
    user = dlg.edtAppUser->text();
    password = dlg.edtAppPwd->text();
    return true;
}

bool AddOsfBooks(QWidget *owner)
{
    QDialog dlg(owner);
    dlg.setWindowTitle(QStringLiteral("Add set of books"));
    QString folder = GetBooksNode(GlobalVars.ModuleType).attribute(QStringLiteral("dir")).trimmed();
    TBooksCollection books;
    books.LoadFromPackageFolder(folder);
    auto *ListView1 = new QListWidget(&dlg);
    for (const TBooksCollectionItem &item : books.Items())
        ListView1->addItem(item.Name);
    auto *edtsrv = new QLineEdit(&dlg);
    auto *edtUser = new QLineEdit(QStringLiteral("SYSDBA"), &dlg);
    auto *edtPwd = new QLineEdit(FirebirdLogin().Password, &dlg);
    edtPwd->setEchoMode(QLineEdit::Password);
    auto *edtFile = new QLineEdit(&dlg);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server"), edtsrv);
    form->addRow(QStringLiteral("User Name"), edtUser);
    form->addRow(QStringLiteral("Password"), edtPwd);
    form->addRow(QStringLiteral("Data File"), edtFile);
    auto *buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(&dlg);
    layout->addWidget(ListView1, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);
    QObject::connect(ListView1, &QListWidget::currentRowChanged, &dlg, [&](int row) {
        edtsrv->setText(row >= 0 ? books.Items()[row].Server : QString());
        edtFile->setText(row >= 0 ? books.Items()[row].Database : QString());
    });
    QObject::connect(ListView1, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const int row = ListView1->currentRow();
    const QString chosen = row >= 0 ? books.Items()[row].Name : QString();
    return !AddOsfCompany(chosen, edtsrv->text(), edtFile->text(), edtUser->text(), edtPwd->text()).isNull();
}

} // namespace tillora
