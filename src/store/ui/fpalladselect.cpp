#include "store/ui/fpalladselect.h"

#include "core/broker.h"
#include "core/config.h"
#include "core/globals.h"
#include "core/palladlib.h"
#include "store/dmmaindb.h"

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tillora {

namespace {

constexpr int kDefaultPort = 1433;

int PortOf(const QDomElement &e, const char *name)
{
    bool ok = false;
    const int port = e.attribute(QString::fromLatin1(name)).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : kDefaultPort;
}

} // namespace

QString PalladiumSettingsFolder()
{
    QString folder = GetProgramDataFolder();
    folder.replace(QLatin1String("Tillora"), QLatin1String("Palladium"));
    return folder;
}

QStringList ReadPalladiumConfigurations(const QString &folder)
{
    QStringList names;
    const QDateTime oldest(QDate(2000, 1, 1), QTime(0, 0));
    QString chosen;
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        if (info.fileName().toLower().contains(QLatin1String("serverset")) && info.lastModified() > oldest)
            chosen = info.filePath();
    }
    if (chosen.isEmpty())
        return names;
    QFile file(chosen);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file))
        return names;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("SettingSets"))
        return names;
    for (QDomElement s = root.firstChildElement(QStringLiteral("Setting")); !s.isNull();
         s = s.nextSiblingElement(QStringLiteral("Setting"))) {
        QString name = s.attribute(QStringLiteral("Name"));
        if (name.isEmpty())
            name = s.firstChildElement(QStringLiteral("Name")).text();
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

TfmPalladSelect::TfmPalladSelect(QDomElement entry, QWidget *parent)
    : QDialog(parent), FEntry(entry), FEditing(!entry.isNull())
{
    setWindowTitle(QStringLiteral("Select Palladium Company"));
    auto *layout = new QVBoxLayout(this);

    auto *api = new QGroupBox(QStringLiteral("API Settings"), this);
    auto *apiLayout = new QHBoxLayout(api);
    apiLayout->addWidget(new QLabel(QStringLiteral("API Config Name"), api));
    edtConf = new QComboBox(api);
    edtConf->setEditable(true);
    apiLayout->addWidget(edtConf, 1);
    CorvanButton1 = new QPushButton(QStringLiteral("Manage Configuration"), api);
    apiLayout->addWidget(CorvanButton1);
    label5 = new QLabel(api);
    apiLayout->addWidget(label5);
    layout->addWidget(api);

    auto *server = new QGroupBox(QStringLiteral("Tillora SQLServer  Settings"), this);
    auto *form = new QFormLayout(server);
    edtHost = new QLineEdit(server);
    edtPort = new QSpinBox(server);
    edtPort->setRange(1, 65535);
    edtuser = new QLineEdit(server);
    edtpass = new QLineEdit(server);
    edtpass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Server Address"), edtHost);
    form->addRow(QStringLiteral("Port"), edtPort);
    form->addRow(QStringLiteral("UserName"), edtuser);
    form->addRow(QStringLiteral("Password"), edtpass);
    lv = new QTableWidget(0, 1, server);
    lv->setHorizontalHeaderLabels({QStringLiteral("List of Companies")});
    lv->horizontalHeader()->setStretchLastSection(true);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->addRow(lv);
    btnRefresh = new QPushButton(QStringLiteral("Refresh List"), server);
    form->addRow(btnRefresh);
    layout->addWidget(server, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnOpen1 = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnOpen1);
    layout->addLayout(buttons);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnSelect, &QPushButton::clicked, this, [this] {
        if (btnSelectClick())
            accept();
    });
    connect(btnOpen1, &QPushButton::clicked, this, &QDialog::reject);
    connect(CorvanButton1, &QPushButton::clicked, this, [this] { ManageConfigurationClick(); });

    Lister = [](const QString &host, int port, const QString &user, const QString &password, QStringList &companies,
                QString &error) {
        TdmMaindb *dm = dmMaindb();
        if (!dm) {
            error = QStringLiteral("Unable to connection to server \"") + host + QLatin1Char('"');
            return false;
        }
        return dm->ListPalladiumCompanies(host, port, user, password, companies, error);
    };

    FillConfigurations();
    if (FEditing) {
        edtHost->setText(entry.attribute(QStringLiteral("server")));
        edtConf->setCurrentText(entry.attribute(QStringLiteral("configname")));
        edtuser->setText(entry.attribute(QStringLiteral("user")));
        edtpass->setText(ReadSecretAttribute(entry, QStringLiteral("pwd")));
        edtPort->setValue(PortOf(entry, "port"));
        FCompanyCode = entry.attribute(QStringLiteral("company"));
    } else {
        const QDomElement defaults = GetBooksNode(mtpallad);
        FCompanyCode = defaults.attribute(QStringLiteral("company"));
        QString host = defaults.attribute(QStringLiteral("host"));
        QString config = defaults.attribute(QStringLiteral("configname"));
        if (config.isEmpty())
            config = QStringLiteral("Tillora");
        // No login is made up: user and password stay as the user last gave them, or empty.
        QString user = defaults.attribute(QStringLiteral("user"));
        QString password = ReadSecretAttribute(defaults, QStringLiteral("pwd"));
        if (host.trimmed().isEmpty()) {
            host = QStringLiteral("localhost\\SQLEXPRESS");
            user.clear();
            password.clear();
            config = QStringLiteral("Tillora");
        }
        edtHost->setText(host);
        edtuser->setText(user);
        edtpass->setText(password);
        edtConf->setCurrentText(config);
        edtPort->setValue(PortOf(defaults, "port"));
    }
    resize(520, 520);
}

void TfmPalladSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FShown || !FEditing)
        return;
    FShown = true;
    btnRefreshClick();
    const QString name = FEntry.attribute(QStringLiteral("name"));
    for (int row = 0; row < lv->rowCount(); ++row)
        if (lv->item(row, 0)->text().compare(name, Qt::CaseInsensitive) == 0)
            lv->selectRow(row);
}

void TfmPalladSelect::FillConfigurations()
{
    const QString current = edtConf->currentText();
    edtConf->clear();
    edtConf->addItems(ReadPalladiumConfigurations(PalladiumSettingsFolder()));
    edtConf->setCurrentText(current);
}

void TfmPalladSelect::ManageConfigurationClick()
{
    // The configuration window is the package's own, shown by its integration library.
    QString why;
    if (!ShowPalladiumSettings(PalladiumSettingsFolder(), why))
        ShowErrorMsg(QStringLiteral("Palladium API not found"), 0);
    FillConfigurations();
}

void TfmPalladSelect::btnRefreshClick()
{
    QDomElement defaults = GetBooksNode(mtpallad);
    defaults.setAttribute(QStringLiteral("host"), edtHost->text().trimmed());
    defaults.setAttribute(QStringLiteral("user"), edtuser->text().trimmed());
    WriteSecretAttribute(defaults, QStringLiteral("pwd"), edtpass->text());
    defaults.setAttribute(QStringLiteral("configname"), edtConf->currentText().trimmed());
    defaults.setAttribute(QStringLiteral("port"), edtPort->value());
    SaveConfig();

    lv->setRowCount(0);
    QStringList companies;
    QString error;
    ShowWait(0, nullptr, QStringLiteral("Refreshing list"));
    // The window stays alive while the server answers; a second click meanwhile would list twice.
    btnRefresh->setEnabled(false);
    const bool ok = Lister
        && Lister(edtHost->text().trimmed(), edtPort->value(), edtuser->text().trimmed(), edtpass->text(), companies,
                  error);
    btnRefresh->setEnabled(true);
    HideWait();
    if (!ok) {
        ShowErrorMsg(HtmlEscape(error), 0);
        return;
    }
    lv->setRowCount(int(companies.size()));
    for (int row = 0; row < companies.size(); ++row)
        lv->setItem(row, 0, new QTableWidgetItem(companies.at(row)));
}

bool TfmPalladSelect::btnSelectClick()
{
    const int row = lv->currentRow();
    if (row < 0 || !lv->item(row, 0))
        return false;
    const QString name = lv->item(row, 0)->text().trimmed();
    if (name.isEmpty())
        return false;
    QDomElement node = GetBooksNode(mtpallad);
    if (!FEditing || FEntry.isNull()) {
        FEntry = node.ownerDocument().createElement(QStringLiteral("company"));
        node.appendChild(FEntry);
    }
    FEntry.setAttribute(QStringLiteral("name"), name);
    FEntry.setAttribute(QStringLiteral("server"), edtHost->text().trimmed());
    FEntry.setAttribute(QStringLiteral("database"), QStringLiteral("paldb") + name);
    FEntry.setAttribute(QStringLiteral("user"), edtuser->text().trimmed());
    WriteSecretAttribute(FEntry, QStringLiteral("pwd"), edtpass->text());
    FEntry.setAttribute(QStringLiteral("configname"), edtConf->currentText().trimmed());
    FEntry.setAttribute(QStringLiteral("port"), edtPort->value());
    FEntry.setAttribute(QStringLiteral("company"), FCompanyCode);
    SaveConfig();
    return true;
}

bool EditPalladiumCompany(QWidget *parent, QDomElement entry)
{
    TfmPalladSelect window(entry, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace tillora
