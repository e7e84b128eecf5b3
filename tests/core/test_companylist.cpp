/*
 * Checks the list of companies kept per package in the configuration: filling and sorting it,
 * carrying the selection over, adding and removing entries, and choosing a package. The fixture
 * loads a configuration from a temporary data folder, and tests put company elements straight into
 * its tree before calling the code. GlobalVars.ModuleType decides which package's list is worked
 * on, so tests set it first. Where a change must have reached the disk, the test unloads and
 * reloads the configuration, since loading alone keeps a tree already in memory.
 */
#include "core/companylist.h"
#include "core/config.h"
#include "core/registry.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

class CompanyList : public ::testing::Test {
protected:
    // FData is a member and so already exists when this runs, which lets LoadConfig work in the
    // temporary folder.
    void SetUp() override
    {
        FSavedModule = GlobalVars.ModuleType;
        LoadConfig();
    }
    // ModuleType is shared by the whole process; left changed, it would steer the tests that run
    // afterwards.
    void TearDown() override { GlobalVars.ModuleType = FSavedModule; }
    // Appends the element directly, without the cleaning and naming done by the real add
    // functions, so a test can plant blank or clashing names. The name is stored as given but
    // trimmed in the path: "  " gets the database "/books/".
    QDomElement Add(TModuleType module, const char *name, const char *server = "localhost")
    {
        QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        c.setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        c.setAttribute(QStringLiteral("server"), QString::fromLatin1(server));
        c.setAttribute(QStringLiteral("database"), QStringLiteral("/books/") + QString::fromLatin1(name).trimmed());
        GetBooksNode(module).appendChild(c);
        return c;
    }
    QStringList Names(const TCompanyList &list)
    {
        QStringList names;
        for (const TCompanyRow &r : list.Rows())
            names << r.Name;
        return names;
    }
    test::TScopedDataDir FData;
    TModuleType FSavedModule = mtnone;
};

} // namespace

TEST_F(CompanyList, FirstStartWritesModuleZero)
{
    TCompanyList list;
    list.Init();
    EXPECT_EQ(GlobalVars.ModuleType, mtnone);
    EXPECT_FALSE(list.AutoOpen);
    EXPECT_EQ(list.Header(), QStringLiteral("Unknown Package"));
    // Reading the file afresh shows that Init saved the module and did not just set it in memory.
    UnloadConfig();
    LoadConfig();
    EXPECT_EQ(GlobalVars.ConfigRoot.attribute(QStringLiteral("module")), QStringLiteral("0"));
    // The header follows the module at the time of the call; the list is not initialised again.
    GlobalVars.ModuleType = mtosf;
    EXPECT_EQ(list.Header(), QStringLiteral(" Plugin for OsFinancials"));
}

TEST_F(CompanyList, BlankEntriesGoAndTheChoiceStaysOnItsCompany)
{
    GlobalVars.ModuleType = mtosf;
    Add(mtosf, "Acme");
    Add(mtosf, "  ");
    Add(mtosf, "Bravo");
    // The stored number counts the blank entry. Once that is gone Bravo moves from position 2 to
    // 1, so keeping the 2 would point past the end of the list.
    GetBooksNode(mtosf).setAttribute(QStringLiteral("selected"), QStringLiteral("2")); // Bravo
    TCompanyList list;
    list.Fill();
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bravo")}));
    // Stops here when nothing is selected, because -1 must not be used as an index on the next
    // line.
    ASSERT_GE(list.Selected, 0);
    EXPECT_EQ(list.Rows()[list.Selected].Name, QStringLiteral("Bravo"));
    UnloadConfig();
    LoadConfig();
    EXPECT_EQ(GetBooksNode(mtosf).elementsByTagName(QStringLiteral("company")).count(), 2)
        << "the blank entry is saved away";
}

TEST_F(CompanyList, ChoosingAfterACleanOpensTheChosenCompany)
{
    // With [Acme, (blank), Bravo, Carla], choosing Bravo must open Bravo, not Carla.
    GlobalVars.ModuleType = mtosf;
    for (const char *n : {"Acme", "", "Bravo", "Carla"})
        Add(mtosf, n);
    TCompanyList list;
    list.Fill();
    // FindRow gives a position among the displayed rows, while the configuration stores a position
    // among its own elements. SaveBooksSelection has to leave a value that GetSelectedCompany
    // resolves to the same company.
    list.Selected = list.FindRow(QStringLiteral("Bravo"));
    list.SaveBooksSelection();
    EXPECT_EQ(GetSelectedCompany(GlobalVars).attribute(QStringLiteral("name")), QStringLiteral("Bravo"));
    UnloadConfig();
    LoadConfig();
    EXPECT_EQ(GetSelectedCompany(GlobalVars).attribute(QStringLiteral("name")), QStringLiteral("Bravo"));
}

TEST_F(CompanyList, SortingPreselectionAndCommandLineRow)
{
    GlobalVars.ModuleType = mtosf;
    Add(mtosf, "zulu");
    Add(mtosf, "Alpha", "srv");
    Add(mtosf, "alpha", "localhost");
    TCompanyList list;
    // Stored numbers count in the order added: zulu 0, Alpha 1, alpha 2. The sorted rows are
    // alpha, Alpha, zulu, so "0" becomes row 2 and "1" stays row 1. "x" reads as 0 and also lands
    // on zulu, "9" is past the end and falls back to the first row, and "-1" means no selection.
    for (const auto &[stored, expected] : {std::pair{"-1", -1}, {"9", 0}, {"x", 2}, {"0", 2}, {"1", 1}}) {
        GetBooksNode(mtosf).setAttribute(QStringLiteral("selected"), QString::fromLatin1(stored));
        list.Fill();
        EXPECT_EQ(list.Selected, expected) << stored;
    }
    EXPECT_EQ(Names(list), (QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("zulu")}));

    TSetupCommandLine cl;
    // Two companies match this name when case is ignored, so the server has to tell them apart.
    // Name and server are in another case than the stored ones, yet they must still find Alpha on
    // srv, at row 1.
    cl.BooksName = QStringLiteral("ALPHA");
    cl.Server = QStringLiteral("SRV");
    cl.Database = QStringLiteral("/books/Alpha");
    GlobalVars.CmdLineComplete = true;
    list.Fill(&cl);
    EXPECT_EQ(GlobalVars.SelectedBooksIndex, 1);
    // The flag is global and the fixture does not reset it, so it is cleared here.
    GlobalVars.CmdLineComplete = false;
}

TEST_F(CompanyList, UniqueNamesAndAdding)
{
    GlobalVars.ModuleType = mtosf;
    QDomElement node = GetBooksNode(mtosf);
    const QDomElement acme = Add(mtosf, "Acme");
    // A taken name gets the first free number: Acme1 now, then Acme2 once Acme1 exists as well. A
    // free name comes back unchanged.
    EXPECT_EQ(MakeUniqueCompanyName(node, QStringLiteral("Acme")), QStringLiteral("Acme1"));
    EXPECT_EQ(MakeUniqueCompanyName(node, QStringLiteral("acme"), 0, acme), QStringLiteral("acme")); // editing itself
    Add(mtosf, "Acme1");
    EXPECT_EQ(MakeUniqueCompanyName(node, QStringLiteral("Acme")), QStringLiteral("Acme2"));
    EXPECT_EQ(MakeUniqueCompanyName(node, QStringLiteral("Bravo")), QStringLiteral("Bravo"));

    const QDomElement fb =
        AddFirebirdCompany(QStringLiteral("Osf Co"), QStringLiteral("localhost"), QStringLiteral("/d/b.fdb"));
    EXPECT_EQ(fb.attribute(QStringLiteral("user")), QStringLiteral("SYSDBA"));
    // The password is readable through the helper, yet the saved file checked below must not
    // contain it.
    EXPECT_EQ(ReadSecretAttribute(fb, QStringLiteral("pwd")), QStringLiteral("bolgrivet"));
    SaveConfig();
    QFile cfg(GlobalVars.ConfigFileName);
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cfg.readAll().contains("bolgrivet"));
}

TEST_F(CompanyList, PersonalBooksCanBeRemovedWithOrWithoutTheirFile)
{
    GlobalVars.ModuleType = mtnone;
    const QString folder = FData.Path() + QStringLiteral("dbData/Demo");
    QDomElement demo = AddPersonalCompany(QStringLiteral(" Demo "), folder);
    EXPECT_EQ(demo.attribute(QStringLiteral("name")), QStringLiteral("Demo"));
    // GetBooksDataFile is given the folder with its closing slash, whereas AddPersonalCompany took
    // it without.
    const QString file = GetBooksDataFile(folder + QLatin1Char('/'));
    ASSERT_TRUE(QFile::exists(file));
    // Without the second argument set, the entry goes but the data file stays, and the result is
    // false. The entry can then be added again on the same folder. The last check finds no element
    // left, so both removals took their entry out.
    EXPECT_FALSE(RemoveCompany(demo, false));
    EXPECT_TRUE(QFile::exists(file));
    demo = AddPersonalCompany(QStringLiteral("Demo"), folder);
    EXPECT_TRUE(RemoveCompany(demo, true));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(GetBooksNode(mtnone).firstChildElement().isNull());
}

TEST_F(CompanyList, PackageChooser)
{
    EXPECT_EQ(OfferedPackages(false),
              (QList<int>{mtPastel, mtquickb, mtosf, mttc, mtpallad, mtSageOne, mtXero, mtTillora}));
    EXPECT_TRUE(OfferedPackages(true).contains(mtCorvan));
    EXPECT_EQ(PreselectedPackage(), int(mtTillora)); // module 0 or missing
    // The choice must reach both the module in use and the value PreselectedPackage reads.
    StorePackageChoice(mtosf);
    EXPECT_EQ(GlobalVars.ModuleType, mtosf);
    EXPECT_EQ(PreselectedPackage(), int(mtosf));
    EXPECT_FALSE(PackageAcceptedAsIs(mtquickb));
    EXPECT_TRUE(PackageAcceptedAsIs(mtPastel));

    const QString pastel = FData.Path() + QStringLiteral("pastel");
    QDir().mkpath(pastel);
    EXPECT_FALSE(IsPastelFolder(pastel));
    // The files are created empty: the folder is recognised by the names in it, not by their
    // content.
    for (const char *f : {"File.ddf", "Field.ddf", "Accfcat.dat"}) {
        QFile file(pastel + QLatin1Char('/') + QString::fromLatin1(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(IsPastelFolder(pastel));

    // A company copied from Windows keeps the case its files were given there.
    const QString upper = FData.Path() + QStringLiteral("PASTEL2");
    QDir().mkpath(upper);
    for (const char *f : {"FILE.DDF", "FIELD.DDF", "ACCFCAT.DAT"}) {
        QFile file(upper + QLatin1Char('/') + QString::fromLatin1(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(IsPastelFolder(upper));
    // Two of the three files are not enough.
    QFile::remove(upper + QStringLiteral("/ACCFCAT.DAT"));
    EXPECT_FALSE(IsPastelFolder(upper));
}

TEST_F(CompanyList, CorvanCountsAsInstalledWhenItsLedgerLibraryIsWhereTheRegistrySays)
{
    EXPECT_FALSE(CorvanInstalled());
    // With nothing in the registry a default folder is returned, which does not count as
    // installed.
    EXPECT_EQ(CorvanInstallFolder(), QStringLiteral("C:\\Corvan\\"));
    const QString folder = FData.Path() + QStringLiteral("corvan");
    QDir().mkpath(folder);
    {
        // The inner block destroys the QSettings object, which writes its pending values to the
        // file before the folder is looked up.
        QSettings ini(FData.Path() + QStringLiteral("registry.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Software/CorvanSoft/Corvan Accounting/InstallPath"), folder);
    }
    // The path is stored without a closing slash and comes back with one, so a file name can be
    // appended directly.
    EXPECT_EQ(CorvanInstallFolder(), folder + QLatin1Char('/'));
    // The folder alone is not enough; an empty file at the library's path is what turns the answer
    // to true.
    EXPECT_FALSE(CorvanInstalled());
    QFile lib(CorvanLedgerLibrary(folder + QLatin1Char('/')));
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.close();
    EXPECT_TRUE(CorvanInstalled());
}

TEST_F(CompanyList, AddingPastelAndOsfCompanies)
{
    GlobalVars.ModuleType = mtPastel;
    const QDomElement first =
        AddPastelCompany(QStringLiteral("Acme"), QStringLiteral("localhost"), QStringLiteral("/p/Acme"));
    EXPECT_EQ(first.attribute(QStringLiteral("name")), QStringLiteral("Acme"));
    // Name, server and folder all match when case is ignored, so this is the same company and a
    // null element is returned.
    EXPECT_TRUE(
        AddPastelCompany(QStringLiteral("acme"), QStringLiteral("LOCALHOST"), QStringLiteral("/P/ACME")).isNull());
    // The same name in another folder is another company.
    EXPECT_EQ(AddPastelCompany(QStringLiteral("Acme"), QStringLiteral("localhost"), QStringLiteral("/q/Acme"))
                  .attribute(QStringLiteral("name")),
              QStringLiteral("Acme1"));

    GlobalVars.ModuleType = mtosf;
    // A blank server becomes localhost and the blanks around the path are cut off before they are
    // stored.
    QDomElement known = AddOsfCompany(QStringLiteral("Bravo"), QStringLiteral("  "), QStringLiteral(" /d/bravo.fdb "),
                                      QStringLiteral("SYSDBA"), QStringLiteral("secret"));
    EXPECT_EQ(known.attribute(QStringLiteral("server")), QStringLiteral("localhost"));
    EXPECT_EQ(known.attribute(QStringLiteral("database")), QStringLiteral("/d/bravo.fdb"));
    EXPECT_EQ(ReadSecretAttribute(known, QStringLiteral("pwd")), QStringLiteral("secret"));
    // Without a name the company is called after its database file, without folder and extension:
    // /d/2024/charlie.fdb gives charlie.
    const QDomElement typed = AddOsfCompany(QString(), QStringLiteral("fb.local"),
                                            QStringLiteral("/d/2024/charlie.fdb"), QStringLiteral("SYSDBA"), QString());
    EXPECT_EQ(typed.attribute(QStringLiteral("name")), QStringLiteral("charlie"));
    EXPECT_EQ(typed.attribute(QStringLiteral("server")), QStringLiteral("fb.local"));
    EXPECT_TRUE(AddOsfCompany(QString(), QString(), QString(), QString(), QString()).isNull());
}
