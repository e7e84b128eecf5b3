// Adding Corvan books from the books dialog: the companies the ledger library lists, the
// chosen one stored with its server and the package login, and a missing library reported.
#include "core/companylist.h"
#include "core/config.h"
#include "store/ui/fcorvanaddcomp.h"
#include "store/ui/fopenbooks.h"
#include "store/dmmaindb.h"

#include "support/corvanfolder.h"
#include "support/fakebroker.h"
#include "support/modalwindow.h"
#include "support/testenv.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

class CorvanAddCompany : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedModule = GlobalVars.ModuleType;
        Dm = std::make_unique<TdmMaindb>();
        SetMainDataModule(Dm.get());
        StorePackageChoice(mtCorvan);
        FFolder.WriteIni(
            QStringLiteral("[Repository1]\nId=3\nServer=ledger.local\n"
                           "[Company1]\nDatabase=acme_db\nName=Acme Trading\nDescription=Head office\nRepository=3\n"
                           "[Company2]\nDatabase=bolt_db\nName=Bolt Hardware\nDescription=Branch\nRepository=3\n"));
    }
    void TearDown() override
    {
        SetMainDataModule(nullptr);
        Dm.reset();
        GlobalVars.ModuleType = FSavedModule;
    }
    QDomElement Companies() { return GetBooksNode(mtCorvan); }

    TScopedDataDir FData;
    TCorvanFolder FFolder;
    std::unique_ptr<TdmMaindb> Dm;
    TModuleType FSavedModule = mtnone;
};

} // namespace

TEST_F(CorvanAddCompany, TheChosenCompanyIsAddedWithItsServerAndLogin)
{
    Companies().setAttribute(QStringLiteral("dir"), FFolder.Path());
    TScopedFakeBroker broker;
    TfmOpenBooks dlg;
    dlg.show();
    WhenModalShown<TfmCorvanAddComp>([](TfmCorvanAddComp *w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Select Corvan Company"));
        ASSERT_EQ(w->ListView1->topLevelItemCount(), 2);
        EXPECT_EQ(w->ListView1->topLevelItem(1)->text(0), QStringLiteral("Bolt Hardware"));
        EXPECT_EQ(w->ListView1->topLevelItem(1)->text(1), QStringLiteral("Branch"));
        EXPECT_TRUE(w->ListView1->isColumnHidden(2));
        QTest::mouseClick(w->btnOpen, Qt::LeftButton); // nothing chosen yet: stays open
        EXPECT_TRUE(w->isVisible());
        w->ListView1->setCurrentItem(w->ListView1->topLevelItem(1));
        w->edtUser->setText(QStringLiteral("thandi"));
        w->edtPwd->setText(QStringLiteral("s3cret"));
        QTest::mouseClick(w->btnOpen, Qt::LeftButton);
    });
    QTest::mouseClick(dlg.btnInsert, Qt::LeftButton);
    EXPECT_TRUE(broker->Messages.isEmpty());
    EXPECT_FALSE(TCorvanLedger::Loaded()) << "the window lets the library go";

    LoadConfig(); // what was saved, not only what is in memory
    const QDomElement c = Companies().firstChildElement(QStringLiteral("company"));
    ASSERT_FALSE(c.isNull());
    EXPECT_EQ(c.attribute(QStringLiteral("name")), QStringLiteral("Bolt Hardware"));
    EXPECT_EQ(c.attribute(QStringLiteral("database")), QStringLiteral("bolt_db"));
    EXPECT_EQ(c.attribute(QStringLiteral("server")), QStringLiteral("ledger.local"));
    EXPECT_EQ(c.attribute(QStringLiteral("user")), QStringLiteral("thandi"));
    EXPECT_EQ(ReadSecretAttribute(c, QStringLiteral("pwd")), QStringLiteral("s3cret"));
    EXPECT_TRUE(c.nextSiblingElement(QStringLiteral("company")).isNull());
    EXPECT_EQ(dlg.dgBooks->rowCount(), 1);
}

TEST_F(CorvanAddCompany, AMissingLedgerLibraryIsReportedAndNothingAdded)
{
    const QString empty = FData.Path() + QStringLiteral("nocorvan/");
    Companies().setAttribute(QStringLiteral("dir"), empty);
    TScopedFakeBroker broker;
    TfmOpenBooks dlg;
    dlg.show();
    QTest::mouseClick(dlg.btnInsert, Qt::LeftButton);
    ASSERT_EQ(broker->Messages.size(), 1);
    EXPECT_TRUE(broker->Messages.back().Text.startsWith(QStringLiteral("Can not load Corvan Ledger library")))
        << broker->Messages.back().Text.toStdString();
    EXPECT_EQ(broker->Messages.back().Kind, mkError);
    EXPECT_TRUE(Companies().firstChildElement(QStringLiteral("company")).isNull());
    EXPECT_FALSE(TCorvanLedger::Loaded());
}
