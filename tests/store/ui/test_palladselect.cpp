// The Palladium company selection: what a new company starts with (no login made up), the list
// refreshed from the server, the entry written on Select with its password in the secret store,
// an entry edited, and a server that cannot be reached.
#include "core/config.h"
#include "core/globals.h"
#include "store/ui/fpalladselect.h"

#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class PalladSelect : public ::testing::Test {
protected:
    void SetUp() override { LoadConfig(); }
    // A server with two companies that records the login it was given.
    void Serve(TfmPalladSelect &w)
    {
        w.Lister = [this](const QString &host, int port, const QString &user, const QString &password,
                          QStringList &companies, QString &error) {
            Asked << QStringLiteral("%1:%2 %3/%4").arg(host).arg(port).arg(user, password);
            if (host == QLatin1String("nowhere")) {
                error = QStringLiteral("Unable to connection to server \"nowhere\"");
                return false;
            }
            companies = {QStringLiteral("ACME"), QStringLiteral("Beta Co")};
            return true;
        };
    }
    TScopedDataDir Data;
    TScopedFakeBroker Broker;
    QStringList Asked;
};

} // namespace

TEST_F(PalladSelect, NewCompanyStartsWithoutALoginAndIsWrittenOnSelect)
{
    TfmPalladSelect w{QDomElement()};
    Serve(w);
    EXPECT_EQ(w.edtHost->text(), QStringLiteral("localhost\\SQLEXPRESS"));
    EXPECT_EQ(w.edtuser->text(), QString());
    EXPECT_EQ(w.edtpass->text(), QString());
    EXPECT_EQ(w.edtConf->currentText(), QStringLiteral("Tillora"));
    EXPECT_EQ(w.edtPort->value(), 1433);
    EXPECT_FALSE(w.btnSelectClick()) << "no company chosen yet";

    w.edtHost->setText(QStringLiteral("db.local"));
    w.edtPort->setValue(1500);
    w.edtuser->setText(QStringLiteral("clerk"));
    w.edtpass->setText(QStringLiteral("p;w}d"));
    w.btnRefreshClick();
    EXPECT_EQ(Asked, QStringList{QStringLiteral("db.local:1500 clerk/p;w}d")});
    ASSERT_EQ(w.lv->rowCount(), 2);
    EXPECT_EQ(w.lv->item(1, 0)->text(), QStringLiteral("Beta Co"));
    w.lv->selectRow(1);
    ASSERT_TRUE(w.btnSelectClick());

    const QDomElement c = GetBooksNode(mtpallad).firstChildElement(QStringLiteral("company"));
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c.attribute(QStringLiteral("name")), QStringLiteral("Beta Co"));
    EXPECT_EQ(c.attribute(QStringLiteral("database")), QStringLiteral("paldbBeta Co"));
    EXPECT_EQ(c.attribute(QStringLiteral("server")), QStringLiteral("db.local"));
    EXPECT_EQ(c.attribute(QStringLiteral("port")), QStringLiteral("1500"));
    EXPECT_EQ(c.attribute(QStringLiteral("user")), QStringLiteral("clerk"));
    EXPECT_EQ(ReadSecretAttribute(c, QStringLiteral("pwd")), QStringLiteral("p;w}d"));
    // The password is nowhere in the saved configuration file.
    QFile cfg(Data.Path() + QStringLiteral("bostand.cfg"));
    if (cfg.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(cfg.readAll().contains("p;w}d"));
    }

    // The next new company starts from what was typed, the password included.
    TfmPalladSelect next{QDomElement()};
    EXPECT_EQ(next.edtHost->text(), QStringLiteral("db.local"));
    EXPECT_EQ(next.edtuser->text(), QStringLiteral("clerk"));
    EXPECT_EQ(next.edtpass->text(), QStringLiteral("p;w}d"));
}

TEST_F(PalladSelect, EditedEntryKeepsItsPlaceAndAnUnreachableServerIsSaid)
{
    QDomElement node = GetBooksNode(mtpallad);
    QDomElement c = node.ownerDocument().createElement(QStringLiteral("company"));
    node.appendChild(c);
    c.setAttribute(QStringLiteral("name"), QStringLiteral("acme"));
    c.setAttribute(QStringLiteral("server"), QStringLiteral("nowhere"));
    c.setAttribute(QStringLiteral("user"), QStringLiteral("sa2"));
    c.setAttribute(QStringLiteral("configname"), QStringLiteral("CFG"));
    c.setAttribute(QStringLiteral("company"), QStringLiteral("C7"));
    WriteSecretAttribute(c, QStringLiteral("pwd"), QStringLiteral("old"));

    TfmPalladSelect w(c);
    Serve(w);
    EXPECT_EQ(w.edtHost->text(), QStringLiteral("nowhere"));
    EXPECT_EQ(w.edtpass->text(), QStringLiteral("old"));
    EXPECT_EQ(w.edtConf->currentText(), QStringLiteral("CFG"));
    w.btnRefreshClick();
    EXPECT_EQ(w.lv->rowCount(), 0);
    ASSERT_FALSE(Broker->Messages.isEmpty());
    EXPECT_EQ(Broker->Messages.last().Text, QStringLiteral("Unable to connection to server &quot;nowhere&quot;"));

    w.edtHost->setText(QStringLiteral("db2"));
    w.btnRefreshClick();
    w.lv->selectRow(0);
    ASSERT_TRUE(w.btnSelectClick());
    EXPECT_EQ(node.elementsByTagName(QStringLiteral("company")).size(), 1) << "the entry is edited, not added";
    EXPECT_EQ(c.attribute(QStringLiteral("name")), QStringLiteral("ACME"));
    EXPECT_EQ(c.attribute(QStringLiteral("server")), QStringLiteral("db2"));
    EXPECT_EQ(c.attribute(QStringLiteral("company")), QStringLiteral("C7"));
}

TEST(PalladiumConfigurations, NewestSettingsFileGivesTheNames)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    EXPECT_TRUE(ReadPalladiumConfigurations(dir.path()).isEmpty());
    write("other.xml", "<SettingSets><Setting Name=\"No\"/></SettingSets>");
    write("ServerSettings.xml",
          "<SettingSets><Setting Name=\"Main\" ServerName=\"s1\"/><Setting><Name>Branch</Name></Setting>"
          "<Setting Name=\" \"/></SettingSets>");
    EXPECT_EQ(ReadPalladiumConfigurations(dir.path()), (QStringList{QStringLiteral("Main"), QStringLiteral("Branch")}));
}

// "Manage Configuration" opens the package's own configuration window through its integration
// library and lists the settings sets it keeps; without the library it says so.
TEST_F(PalladSelect, ManageConfigurationShowsThePackagesWindowAndRereadsTheList)
{
    const QByteArray old = qgetenv("TILLORA_PALLADIUM_API");
    TfmPalladSelect w{QDomElement()};
    auto offered = [&] {
        QStringList names;
        for (int i = 0; i < w.edtConf->count(); ++i)
            names << w.edtConf->itemText(i);
        return names;
    };
    qputenv("TILLORA_PALLADIUM_API", QDir(Data.Path()).filePath(QStringLiteral("no-such-library.so")).toUtf8());
    w.CorvanButton1->click();
    ASSERT_EQ(Broker->Messages.size(), 1);
    EXPECT_EQ(Broker->Messages.at(0).Text, QStringLiteral("Palladium API not found"));
    EXPECT_TRUE(offered().isEmpty());

    qputenv("TILLORA_PALLADIUM_API", TILLORA_PALLAD_REC);
    w.CorvanButton1->click();
    EXPECT_EQ(Broker->Messages.size(), 1) << "no message once the window was shown";
    EXPECT_EQ(offered(), QStringList{QStringLiteral("Recorded")});
    EXPECT_EQ(w.edtConf->currentText(), QStringLiteral("Tillora")) << "the name typed is kept";
    qputenv("TILLORA_PALLADIUM_API", old);
}
