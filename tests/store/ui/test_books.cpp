/*
 * Drives the choice and opening of a set of books through the real dialogs, against configuration
 * and files in a scratch data folder. A typical test fills the company list, queues a handler with
 * WhenShown, then calls OpenBooks, which blocks in the modal dialog until the handler closes it.
 * The results are then read from the data module's connection, the current connector and the books
 * nodes of the configuration. A handler has to be queued before the call that shows its dialog,
 * and the fixture resets the shared globals around each test.
 */
#include "core/companylist.h"
#include "core/config.h"
#include "core/logins.h"
#include "store/ui/fopenbooks.h"
#include "store/ui/fsage1add.h"
#include "store/ui/startup.h"
#include "store/dmmaindb.h"
#include "store/fpasteldatabase.h"
#include "store/localcompany.h"
#include "workspace/ui/fbanksmain.h"

#include "btrvfix.h"
#include "support/fakebroker.h"
#include "support/testdb.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QTableWidget>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tillora;
using namespace tillora::test;

namespace {

// Runs `action` on the modal dialog of type T once it shows; counts how many showed.
template <typename T>
void WhenShown(std::function<void(T *)> action, int *shown = nullptr)
{
    // The zero timer fires in the next event loop that runs, normally the one the modal dialog
    // starts, so the action runs while the calling test is still blocked. It fires once and does
    // not wait for a later dialog: if the active modal widget is absent or of another type,
    // nothing happens and the counter stays as it was.
    QTimer::singleShot(0, [action, shown] {
        auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        // Counted before the action, so the count holds even when an ASSERT ends the action early.
        if (shown)
            ++*shown;
        action(dlg);
    });
}

// Gives each test a data module registered as the main one and a configuration loaded from its own
// data folder. FData is a member, so it already exists when SetUp loads the configuration.
class BooksStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadConfig();
        // The copy is taken after loading and before the two flags are cleared, so TearDown puts
        // back the values they had here.
        FSaved = GlobalVars;
        GlobalVars.ForceBooksDialog = false;
        GlobalVars.CmdLineComplete = false;
        Dm = std::make_unique<TdmMaindb>();
        SetMainDataModule(Dm.get());
    }
    void TearDown() override
    {
        // The order matters: the connector goes while the data module still exists, and the global
        // pointer is cleared before Dm frees the object it points to.
        SetCurrentConnector(nullptr);
        SetMainDataModule(nullptr);
        Dm.reset();
        GlobalVars.ModuleType = FSaved.ModuleType;
        GlobalVars.ForceBooksDialog = FSaved.ForceBooksDialog;
        GlobalVars.CmdLineComplete = FSaved.CmdLineComplete;
    }
    int CompanyCount(TModuleType module)
    {
        // elementsByTagName counts descendants at every depth, not just direct children of the
        // books node.
        return GetBooksNode(module).elementsByTagName(QStringLiteral("company")).count();
    }

    // Declared first and therefore destroyed last, after the members that may still refer to files
    // in the folder.
    TScopedDataDir FData;
    TGlobalVars FSaved;
    // Owns the data module; SetMainDataModule receives just the raw pointer.
    std::unique_ptr<TdmMaindb> Dm;
};

// Embedded Firebird files made by the tests belong to SYSDBA; the engine checks no password.
void SetFirebirdLoginForEmbedded() { SetFirebirdLogin({QStringLiteral("SYSDBA"), QString()}); }

} // namespace

TEST_F(BooksStartup, DialogOpensTheChosenPersonalBooks)
{
    GlobalVars.ModuleType = mtnone;
    // Bravo is added before Acme on purpose. The dialog shows Acme in row 0, so row 1, which the
    // handler selects, is Bravo: the list follows the names, not the order of adding.
    AddPersonalCompany(QStringLiteral("Bravo"), FData.Path() + QStringLiteral("dbData/Bravo"));
    AddPersonalCompany(QStringLiteral("Acme"), FData.Path() + QStringLiteral("dbData/Acme"));
    SaveConfig();
    int shown = 0;
    WhenShown<TfmOpenBooks>(
        [](TfmOpenBooks *dlg) {
            // An ASSERT in a handler returns from the lambda, not from the test.
            ASSERT_EQ(dlg->dgBooks->rowCount(), 2);
            EXPECT_EQ(dlg->dgBooks->item(0, 0)->text(), QStringLiteral("Acme"));
            EXPECT_EQ(dlg->lblt2->text(), QStringLiteral("Unknown Package"));
            dlg->dgBooks->selectRow(1);
            QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
        },
        &shown);
    ASSERT_TRUE(OpenBooks(nullptr));
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(Dm->MainCon.isOpen());
    EXPECT_TRUE(Dm->MainCon.databaseName().endsWith(QStringLiteral("dbData/Bravo/obbnkdnl.dat")));
    ASSERT_NE(CurrentConnector(), nullptr);
    // The connector's database is opened explicitly before its version is read. Personal books are
    // expected to report 150, while the osf file in a later test reports 160.
    CurrentConnector()->OpenDatabase();
    EXPECT_EQ(CurrentConnector()->DbVersion, 150);
    EXPECT_EQ(GetSelectedCompany(GlobalVars).attribute(QStringLiteral("name")), QStringLiteral("Bravo"));

    // Leaving the dialog opens nothing.
    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) { QTest::mouseClick(dlg->btnCancel, Qt::LeftButton); });
    EXPECT_FALSE(OpenBooks(nullptr));
}

TEST_F(BooksStartup, AddCompanyWithoutAChosenPackageSaysWhy)
{
    // Collects the program's messages in broker->Messages, where the test can read them.
    TScopedFakeBroker broker;
    GlobalVars.ModuleType = mtnone;
    TfmOpenBooks dlg;
    // Shown with show() rather than exec(), so the test keeps control and can click directly,
    // without a queued handler.
    dlg.show();
    QTest::mouseClick(dlg.btnInsert, Qt::LeftButton);
    ASSERT_EQ(broker->Messages.size(), 1);
    EXPECT_EQ(broker->Messages.back().Text, NothingToAddText(mtnone));
    // The previous check compares with the same function that supplies the text; this one pins
    // down that the text really names the "Select" button.
    EXPECT_TRUE(broker->Messages.back().Text.contains(QStringLiteral("\"Select\"")));
    EXPECT_EQ(dlg.dgBooks->rowCount(), 0) << "nothing was added";
}

TEST_F(BooksStartup, DialogOpensAPastelCompanyAndItsFilesAnswer)
{
    btrvfix::UseBuiltRecordManager();
    const QString folder = FData.Path() + QStringLiteral("Pastel/Mini");
    // Builds the package's files from the JSON description; the folder has to be recognised as a
    // Pastel folder before a company can be added for it.
    btrvfix::WriteFixtureFile(TestDataPath(QStringLiteral("btrieve/pastel-mini/pastel-mini.json")), folder);
    ASSERT_TRUE(IsPastelFolder(folder));
    StorePackageChoice(mtPastel);
    // A null element means refused. The second call repeats the folder and changes only the letter
    // case of name and server, so the dialog must still list one row.
    ASSERT_FALSE(AddPastelCompany(QStringLiteral("Mini"), QStringLiteral("localhost"), folder).isNull());
    // The same folder again is refused, as the dialog's Add reports it.
    EXPECT_TRUE(AddPastelCompany(QStringLiteral("mini"), QStringLiteral("LOCALHOST"), folder).isNull());
    SaveConfig();
    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) {
        ASSERT_EQ(dlg->dgBooks->rowCount(), 1);
        dlg->dgBooks->selectRow(0);
        QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    });
    GlobalVars.ForceBooksDialog = true;
    ASSERT_TRUE(OpenBooks(nullptr));
    // The program's own database lies in the company's Pastel folder, beside the package files
    // that the connector reads.
    EXPECT_TRUE(Dm->MainCon.databaseName().endsWith(QStringLiteral("Pastel/Mini/obbnkdnl.dat")));
    // The account and period checks go through the Pastel connector itself. A null result here
    // also prints the last connector error, which tells why no connector was made.
    auto *pastel = dynamic_cast<TdmPastel *>(CurrentConnector());
    ASSERT_NE(pastel, nullptr) << LastConnectorError().toStdString();
    pastel->OpenDatabase();
    QString description;
    EXPECT_TRUE(
        pastel->ValidateAccount(QStringLiteral("ACCOUNT"), akBankTransfer, QStringLiteral("8400000"), description));
    EXPECT_EQ(description, QStringLiteral("Bank Current"));
    TPeriodInfo period;
    EXPECT_EQ(pastel->GetPeriodOfDate(period, QDate(2025, 2, 10)), 12);
}

TEST_F(BooksStartup, AutoOpenSkipsTheDialogUntilItIsForced)
{
    GlobalVars.ModuleType = mtnone;
    AddPersonalCompany(QStringLiteral("Acme"), FData.Path() + QStringLiteral("dbData/Acme"));
    // The selection is stored as the row number in text form, so "0" is the only company here.
    // Together with "autoopen" it lets OpenBooks go straight to the books.
    GetBooksNode(mtnone).setAttribute(QStringLiteral("selected"), QStringLiteral("0"));
    GlobalVars.ConfigRoot.setAttribute(QStringLiteral("autoopen"), QStringLiteral("1"));
    SaveConfig();
    int shown = 0;
    // A trap: should the dialog appear after all, it is rejected instead of blocking the test, and
    // the counter shows it.
    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) { dlg->reject(); }, &shown);
    ASSERT_TRUE(OpenBooks(nullptr));
    // Lets the unused handler fire now, while no dialog is open. Left pending, it would fire in
    // the forced dialog below and reject it.
    QApplication::processEvents();
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(Dm->MainCon.isOpen());

    // The flag wins over "autoopen", which stays set and shows up as the ticked box. The handler
    // selects no row, so Open acts on the row the dialog has chosen itself.
    GlobalVars.ForceBooksDialog = true;
    WhenShown<TfmOpenBooks>(
        [](TfmOpenBooks *dlg) {
            EXPECT_TRUE(dlg->cbAuto->isChecked());
            QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
        },
        &shown);
    ASSERT_TRUE(OpenBooks(nullptr));
    EXPECT_EQ(shown, 1);
}

TEST_F(BooksStartup, AddSetOfBooksFromThePackageFolderAndOpenIt)
{
    const QString package = FData.Path() + QStringLiteral("osf/");
    // The package folder holds a year folder, then a company folder with books.fdb. The add window
    // is expected to offer the company folder's name, Acme.
    QDir().mkpath(package + QStringLiteral("2019/Acme"));
    const QString books = package + QStringLiteral("2019/Acme/books.fdb");
    CreateEmbeddedFirebirdFile(books);
    StorePackageChoice(mtosf);
    GetBooksNode(mtosf).setAttribute(QStringLiteral("dir"), package);
    SetFirebirdLoginForEmbedded();

    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) {
        // The inner handler is queued before the click on Insert, because that click returns only
        // when the add window has closed. The grid can therefore be checked straight after it. The
        // window is matched as a plain QDialog and its list is found by widget type.
        WhenShown<QDialog>([](QDialog *add) {
            auto *list = add->findChild<QListWidget *>();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 1);
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Acme"));
            list->setCurrentRow(0);
            add->accept();
        });
        QTest::mouseClick(dlg->btnInsert, Qt::LeftButton);
        ASSERT_EQ(dlg->dgBooks->rowCount(), 1);
        EXPECT_EQ(dlg->dgBooks->item(0, 1)->text(), QStringLiteral("localhost"));
        dlg->reject();
    });
    // Rejecting the dialog opens nothing, yet the company added in it stays in the books node, as
    // the next checks show.
    EXPECT_FALSE(OpenBooks(nullptr));
    QDomElement acme = GetBooksNode(mtosf).firstChildElement(QStringLiteral("company"));
    EXPECT_EQ(acme.attribute(QStringLiteral("name")), QStringLiteral("Acme"));
    EXPECT_EQ(acme.attribute(QStringLiteral("database")), books);
    EXPECT_EQ(acme.attribute(QStringLiteral("user")), QStringLiteral("SYSDBA"));

    // The package's books normally sit behind its Firebird server; without a server name the
    // same file opens locally.
    acme.setAttribute(QStringLiteral("server"), QString());
    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) {
        dlg->dgBooks->selectRow(0);
        QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    });
    ASSERT_TRUE(OpenBooks(nullptr));
    ASSERT_TRUE(Dm->MainCon.isOpen());
    EXPECT_EQ(Dm->MainCon.databaseName(), books);
    ASSERT_NE(CurrentConnector(), nullptr);
    CurrentConnector()->OpenDatabase();
    EXPECT_EQ(CurrentConnector()->DbVersion, 160);
}

TEST_F(BooksStartup, CommandLineBooksAreListedOnce)
{
    const QString db = FData.Path() + QStringLiteral("cmd.fdb");
    CreateEmbeddedFirebirdFile(db);
    SetFirebirdLoginForEmbedded();
    // The empty value after "-sv" leaves the server name blank, so the file opens locally. "-fd"
    // ends up as the "dir" attribute of the osf books node, and "-bo" and "-db" describe the
    // company to list.
    const QStringList args{QStringLiteral("-su"),
                           QStringLiteral("-bo"),
                           QStringLiteral("Package Books"),
                           QStringLiteral("-pk"),
                           QStringLiteral("1"),
                           QStringLiteral("-db"),
                           db,
                           QStringLiteral("-fd"),
                           FData.Path(),
                           QStringLiteral("-sv"),
                           QString()};
    // The first run adds the company and the second must find it again: the count is 1 after both.
    for (int run = 0; run < 2; ++run) {
        const TSetupCommandLine cl = ParseSetupCommandLine(args);
        ASSERT_TRUE(cl.Complete);
        int shown = 0;
        WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) { dlg->reject(); }, &shown);
        ASSERT_TRUE(OpenBooks(nullptr, &cl)) << "run " << run;
        // Uses up the handler within this run, since it holds a pointer to `shown`, which ends
        // with the loop body.
        QApplication::processEvents();
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(CompanyCount(mtosf), 1) << "run " << run;
        EXPECT_TRUE(Dm->MainCon.isOpen());
        EXPECT_EQ(GetBooksNode(mtosf).attribute(QStringLiteral("dir")), FData.Path());
    }
}

TEST_F(BooksStartup, CorvanEditKeepsTheDatabaseLoginApartFromTheAppLogin)
{
    // The arguments are passed in and read back after the dialog. Only the application password
    // changes, from app-old to app-new; `user` is the application user, not the "postgres" shown
    // as the database login.
    QString server = QStringLiteral("db.local"), database = QStringLiteral("corvan1"),
            name = QStringLiteral("Corvan Co");
    QString password = QStringLiteral("app-old"), user = QStringLiteral("clerk");
    WhenShown<TfmeditCorvanComp>([](TfmeditCorvanComp *dlg) {
        EXPECT_EQ(dlg->edtUser->text(), QStringLiteral("postgres"));
        EXPECT_TRUE(dlg->edtUser->isReadOnly());
        EXPECT_TRUE(dlg->edtComp->isReadOnly());
        // isVisibleTo asks whether the field itself is hidden, whatever the state of the dialog
        // around it.
        EXPECT_FALSE(dlg->edtdb->isVisibleTo(dlg));
        EXPECT_EQ(dlg->edtAppUser->text(), QStringLiteral("clerk"));
        EXPECT_EQ(dlg->edtAppPwd->echoMode(), QLineEdit::Password);
        dlg->edtAppPwd->setText(QStringLiteral("app-new"));
        dlg->accept();
    });
    ASSERT_TRUE(EditCorvanCompany(nullptr, server, database, name, password, user));
    EXPECT_EQ(password, QStringLiteral("app-new"));
    EXPECT_EQ(user, QStringLiteral("clerk"));
    EXPECT_EQ(database, QStringLiteral("corvan1"));
}

TEST_F(BooksStartup, ScratchBooksForPreviewsLiveApartFromEveryCompany)
{
    OpenScratchBooks();
    EXPECT_EQ(GlobalVars.ModuleType, mtnone);
    ASSERT_TRUE(Dm->MainCon.isOpen());
    EXPECT_EQ(Dm->MainCon.databaseName(), FData.Path() + QStringLiteral("dbData/Loc_Prev_db/obbnkdnl.dat"));
    ASSERT_NE(CurrentConnector(), nullptr);
    EXPECT_EQ(CurrentConnector()->DbVersion, 150);
    // Looks for a child element of any name, so the node must be quite empty.
    EXPECT_TRUE(GetBooksNode(mtnone).firstChildElement().isNull()) << "no company is listed for them";
}

TEST_F(BooksStartup, ANewUsersStandaloneChoiceOpensTheMainWindowOnNewBooks)
{
    TScopedFakeBroker broker;
    SetFirebirdLoginForEmbedded();
    int chooserShown = 0;
    WhenShown<TfmOpenBooks>([&chooserShown](TfmOpenBooks *dlg) {
        EXPECT_EQ(dlg->dgBooks->rowCount(), 0) << "a new user has no companies";
        WhenShown<TfrmSelectSoft>([&chooserShown](TfrmSelectSoft *chooser) {
            ++chooserShown;
            // The stand-alone package is preselected, so the handler only has to press the button,
            // which it finds by its caption.
            EXPECT_EQ(chooser->SelectedPackage(), int(mtTillora));
            for (QPushButton *b : chooser->findChildren<QPushButton *>())
                if (b->text() == QLatin1String("Open")) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    break;
                }
        });
        // Returns once the chooser has closed; by then the first company has been made and listed.
        QTest::mouseClick(dlg->btnSelect, Qt::LeftButton);
        ASSERT_EQ(dlg->dgBooks->rowCount(), 1);
        EXPECT_EQ(dlg->dgBooks->item(0, 0)->text(), QStringLiteral("My Company"));
        QTest::mouseClick(dlg->btnOpen, Qt::LeftButton);
    });
    ASSERT_TRUE(OpenBooks(nullptr));
    EXPECT_EQ(chooserShown, 1);
    ASSERT_TRUE(Dm->MainCon.isOpen()) << Dm->MainCon.lastError().text().toStdString();
    EXPECT_EQ(Dm->MainCon.databaseName(),
              FData.Path() + QStringLiteral("Standalone/My Company/Company/tilloradata.fdb"));

    // The main window works on the books that OpenBooks has just opened.
    TfmBanksMain main;
    ASSERT_TRUE(main.OpenCompany());
    TfdmdbBase *books = CurrentConnector();
    ASSERT_NE(books, nullptr);
    EXPECT_EQ(books->ModuleType, mtTillora);
    EXPECT_EQ(books->ReadSetting(0, QStringLiteral("First_Time_DB")), QStringLiteral("1"));
    EXPECT_GT(books->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Account")), 0) << "the starter chart is in";
    EXPECT_TRUE(broker->Messages.isEmpty()) << broker->Messages.value(0).Text.toStdString();

    // Choosing the package again keeps the one company rather than making another.
    EXPECT_TRUE(EnsureFirstLocalCompany(mtTillora).isEmpty());
    // The call above returns an empty string and adds no entry when a company is already listed.
    EXPECT_EQ(CompanyCount(mtTillora), 1);
}

TEST_F(BooksStartup, DeleteAllFilesRemovesOnlyTheChosenCompanyAndNeverTheOpenOne)
{
    TScopedFakeBroker broker;
    SetFirebirdLoginForEmbedded();
    StorePackageChoice(mtTillora);
    TLocalCompany alpha, beta;
    QString error;
    ASSERT_TRUE(CreateLocalCompany(mtTillora, QStringLiteral("Alpha"), alpha, error)) << error.toStdString();
    ASSERT_TRUE(CreateLocalCompany(mtTillora, QStringLiteral("Beta"), beta, error)) << error.toStdString();
    // Opening for writing creates an empty file, so Beta's folder holds something besides what the
    // program made and the delete has to remove that too.
    QFile(beta.Folder + QStringLiteral("/Master Files/Suppliers.csv")).open(QIODevice::WriteOnly);

    // Alpha is the books open now.
    TConnectionGuard guard(OpenFirebird(UniqueConnectionName(QStringLiteral("alpha")), QString(), 0, alpha.Database,
                                        QStringLiteral("SYSDBA"), QString()));
    // Declared after `guard`, so it runs first on leaving the test: the connector is released
    // before the connection it uses.
    const auto closeBooks = qScopeGuard([] { SetCurrentConnector(nullptr); });
    {
        TGlobalVars vars;
        vars.ModuleType = mtTillora;
        std::unique_ptr<TfdmdbBase> books = CreateConnector(vars);
        books->SetConnection(guard.Db());
        books->OpenDatabase();
        SetCurrentConnector(std::move(books));
    }
    // Taken before the deletions and compared at the end, to show that the open books kept their
    // data.
    const int accounts = CurrentConnector()->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Account"));
    ASSERT_GT(accounts, 0);

    auto names = [](QTableWidget *grid) {
        QStringList list;
        for (int r = 0; r < grid->rowCount(); ++r)
            list << grid->item(r, 0)->text();
        return list;
    };
    TfmOpenBooks dialog;
    dialog.FillCompanyList();
    dialog.show();
    ASSERT_EQ(names(dialog.dgBooks), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // Alpha is selected here so that the last checks can tell whether the selection survives the
    // add window.
    dialog.SelectRow(0);

    int shown = 0;
    // Capturing by reference works because the click on Insert below runs this handler before it
    // returns, while the locals are alive.
    WhenShown<TfmSage1Add>(
        [&](TfmSage1Add *window) {
            ASSERT_EQ(names(window->lvCompanies), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
            // Without a chosen company the button says what it needs.
            QTest::mouseClick(window->btnDelAll, Qt::LeftButton);
            ASSERT_EQ(broker->Messages.size(), 1);
            EXPECT_EQ(broker->Messages.first().Text, QStringLiteral("Please select a company in the list first"));
            broker->Messages.clear();

            // "No" keeps everything.
            window->lvCompanies->selectRow(1);
            // The scripted answer to the next question. Messages are cleared after each step so
            // that the counts start from zero.
            broker->Answers = {mrNo};
            QTest::mouseClick(window->btnDelAll, Qt::LeftButton);
            ASSERT_EQ(broker->Messages.size(), 1);
            EXPECT_EQ(
                broker->Messages.first().Text,
                QStringLiteral("Do you want to delete all Files for <br><b>Beta</b><br><font color=\"red\">This will "
                               "be lost permanently</font>"));
            EXPECT_TRUE(QFile::exists(beta.Database));
            EXPECT_EQ(names(window->lvCompanies).size(), 2);
            broker->Messages.clear();

            // "Yes" removes that company's folder and nothing else; the list shows what is left.
            window->lvCompanies->selectRow(1);
            broker->Answers = {mrYes};
            QTest::mouseClick(window->btnDelAll, Qt::LeftButton);
            EXPECT_FALSE(QFileInfo::exists(beta.Folder));
            EXPECT_TRUE(QFile::exists(alpha.Database));
            // Two messages: the question first, then the confirmation.
            ASSERT_EQ(broker->Messages.size(), 2);
            EXPECT_EQ(broker->Messages.last().Text, QStringLiteral("Beta DELETED"));
            EXPECT_EQ(broker->Messages.last().Kind, int(mkInformation));
            EXPECT_EQ(names(window->lvCompanies), QStringList{QStringLiteral("Alpha")});
            broker->Messages.clear();

            // The books open now are not deleted from under the program: it says why before
            // asking anything, and they stay as they are.
            window->lvCompanies->selectRow(0);
            // "Yes" is ready although no question is expected. The single message must be the
            // error, which proves the refusal comes before any question.
            broker->Answers = {mrYes};
            QTest::mouseClick(window->btnDelAll, Qt::LeftButton);
            ASSERT_EQ(broker->Messages.size(), 1);
            EXPECT_EQ(broker->Messages.first().Kind, int(mkError));
            EXPECT_EQ(broker->Messages.first().Text,
                      QStringLiteral("Alpha is the company open now: open other books first, then delete its files"));
            EXPECT_TRUE(QFile::exists(alpha.Database));
            EXPECT_EQ(names(window->lvCompanies), QStringList{QStringLiteral("Alpha")});
            // Closes the window so that the click on Insert can return.
            QTest::mouseClick(window->btnCancel, Qt::LeftButton);
        },
        &shown);
    QTest::mouseClick(dialog.btnInsert, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    // The books list no longer offers the deleted company, and keeps the one chosen before.
    EXPECT_EQ(names(dialog.dgBooks), QStringList{QStringLiteral("Alpha")});
    // With nothing selected, value(0) gives an invalid index whose row is -1, so 0 proves that
    // Alpha is still selected.
    EXPECT_EQ(dialog.dgBooks->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(CompanyCount(mtTillora), 1);
    EXPECT_EQ(CurrentConnector()->QueryInteger(QStringLiteral("SELECT COUNT(*) FROM Account")), accounts);
}

// A new user's first start on an empty data folder opens the stand-alone "My Company" without
// a dialog; asking for the books dialog (File > Open Company) still shows it.
TEST_F(BooksStartup, AFirstStartOpensTheStandAloneBooksOfANewUser)
{
    GlobalVars.ModuleType = mtnone;
    SetFirebirdLoginForEmbedded();
    int shown = 0;
    // One handler serves both calls. The first OpenBooks shows no dialog and leaves it pending, so
    // `shown` is 0; the forced dialog below then runs it and `shown` becomes 1. Processing events
    // in between would use it up too early.
    WhenShown<TfmOpenBooks>([](TfmOpenBooks *dlg) { QTest::mouseClick(dlg->btnCancel, Qt::LeftButton); }, &shown);
    ASSERT_TRUE(OpenBooks(nullptr)) << LastConnectorError().toStdString();
    EXPECT_EQ(shown, 0) << "no dialog on the first start";
    EXPECT_EQ(GlobalVars.ModuleType, mtTillora);
    EXPECT_EQ(GetSelectedCompany(GlobalVars).attribute(QStringLiteral("name")), QStringLiteral("My Company"));
    ASSERT_NE(CurrentConnector(), nullptr) << LastConnectorError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(FData.Path() + QStringLiteral("Standalone/My Company/Company/tilloradata.fdb")));
    EXPECT_EQ(CompanyCount(mtTillora), 1);

    // The flag brings up the dialog although a company is already selected; Cancel makes OpenBooks
    // return false.
    GlobalVars.ForceBooksDialog = true;
    EXPECT_FALSE(OpenBooks(nullptr));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(CompanyCount(mtTillora), 1) << "no second company";
}
