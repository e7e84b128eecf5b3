/*
 * Checks loading and saving of the configuration file: first start, files that cannot be read,
 * saves that fail, passwords kept out of the file, and text surviving repeated saves. LoadConfig
 * fills the shared tree in GlobalVars, tests change that tree, and SaveConfig writes it to
 * bostand.cfg in the data folder. Since a load keeps a tree already in memory, UnloadConfig must
 * come before a load that is meant to read the disk. Messages to the user are caught by a fake
 * broker, so tests can count them and look at their text.
 */
#include "core/config.h"
#include "core/secrets.h"

#include "support/fakebroker.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using namespace tillora;

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so tests that care
// about the difference also ask QFile::exists.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content, and closing the file on return flushes it before the test goes on. A
// failed ASSERT leaves only this helper, not the test that called it.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Parses the file on its own, apart from the tree in GlobalVars, so a test sees what was really
// written.
QDomDocument ParseFile(const QString &path)
{
    QDomDocument doc;
    doc.setContent(ReadAll(path));
    return doc;
}

// Changes only the tree in memory, which LoadConfig must have set up; nothing reaches the file
// before SaveConfig.
void AddCompany(const char *name)
{
    QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
    c.setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
    GetBooksNode(mtosf).appendChild(c);
}

class Config : public ::testing::Test {
protected:
    QString CfgPath() const { return FData.Path() + QStringLiteral("bostand.cfg"); }

    // A company list saved in `folder`, then a save while `breakDisk` makes writes fail: the
    // save says the system's `reason` once, the file keeps every byte it had and no temporary
    // file stays behind; once `mendDisk` ran, the next save writes the new list.
    void CheckFailedSaveKeepsTheFile(const QString &folder, const std::function<void()> &breakDisk,
                                     const std::function<void()> &mendDisk, const QString &reason)
    {
        // The folder comes from the environment, so the old value is kept for the guard to put
        // back.
        const QByteArray dataDir = qgetenv("TILLORA_DATA_DIR");
        qputenv("TILLORA_DATA_DIR", folder.toUtf8());
        // Drops a tree loaded from the previous folder, which LoadConfig would otherwise keep
        // using.
        UnloadConfig();
        // A guard, because a failed ASSERT returns early and the next test must find neither this
        // tree nor this folder.
        const auto restore = qScopeGuard([&] {
            UnloadConfig();
            qputenv("TILLORA_DATA_DIR", dataDir);
        });
        test::TScopedFakeBroker broker;
        const QString cfg = folder + QStringLiteral("bostand.cfg");
        LoadConfig();
        AddCompany("First");
        ASSERT_TRUE(SaveConfig());
        // The exact bytes that must still be there after the failed saves.
        const QByteArray before = ReadAll(cfg);
        ASSERT_TRUE(before.contains("First"));

        // Second exists only in memory while the disk is broken, so finding it in the file at the
        // end proves that the later save went through.
        AddCompany("Second");
        breakDisk();
        EXPECT_FALSE(SaveConfig());
        // The repeated attempt fails for the same reason and must not add another message.
        EXPECT_FALSE(SaveConfig());
        mendDisk();
        ASSERT_EQ(broker->Messages.size(), 1) << "one message for the same reason in a row";
        EXPECT_TRUE(broker->Messages[0].Text.contains(reason)) << broker->Messages[0].Text.toStdString();
        // Compared after the mend but before the next save, so this is what the failed saves left
        // behind.
        EXPECT_EQ(ReadAll(cfg), before);
        // Hidden files are listed too, since a temporary file whose name starts with a dot would
        // otherwise go unnoticed.
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*bostand*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("bostand.cfg")});

        ASSERT_TRUE(SaveConfig());
        EXPECT_TRUE(ReadAll(cfg).contains("Second"));
    }

    test::TScopedDataDir FData;
};

} // namespace

TEST_F(Config, FirstStartWritesRootBooksAndDefaults)
{
    LoadConfig();
    EXPECT_EQ(GlobalVars.ConfigFileName, CfgPath());
    ASSERT_TRUE(SaveConfig());

    // Read back from disk: the tree in memory would look right even if the save had left something
    // out.
    const QDomElement root = ParseFile(CfgPath()).documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("bo"));
    EXPECT_FALSE(root.firstChildElement(QStringLiteral("books")).isNull());
    const QDomElement defaults = root.firstChildElement(QStringLiteral("defaults"));
    ASSERT_FALSE(defaults.isNull());
    EXPECT_EQ(defaults.attribute(QStringLiteral("selectbooks")), QStringLiteral("1"));
    EXPECT_TRUE(defaults.hasAttribute(QStringLiteral("username")));
    // The fallback "absent" tells an attribute that is there but empty from one that is missing.
    EXPECT_EQ(defaults.attribute(QStringLiteral("password"), QStringLiteral("absent")), QString());

    // A second load keeps the tree already in memory.
    GlobalVars.ConfigRoot.setAttribute(QStringLiteral("module"), QStringLiteral("3"));
    LoadConfig();
    EXPECT_EQ(GlobalVars.ConfigRoot.attribute(QStringLiteral("module")), QStringLiteral("3"));
}

TEST_F(Config, CorruptOrForeignFileGivesFreshTree)
{
    // A file that does not read is kept aside under the time of the load and said; it is not
    // written over, not even by a command that only reads.
    SetNowProvider([] { return QDateTime(QDate(2027, 1, 3), QTime(23, 59, 59)); });
    const auto unpin = qScopeGuard([] { SetNowProvider(nullptr); });
    const QString kept = CfgPath() + QStringLiteral(".bad-20270103-235959");
    // Well-formed XML, but nested 5000 levels deep inside books; it must be set aside like a
    // damaged file.
    const QByteArray deep = QByteArray("<bo><books>") + QByteArray("<x>").repeated(5000)
        + QByteArray("</x>").repeated(5000) + QByteArray("</books></bo>");
    // In turn: elements left open, bytes that are not XML, a foreign root element, the deep
    // nesting, and a file with no content at all.
    for (const QByteArray &content : {QByteArray("<bo><books><osf selected=\"0\">"), QByteArray("\xff\xfe garbage"),
                                      QByteArray("<other><books/></other>"), deep, QByteArray()}) {
        SCOPED_TRACE(content.left(40).toStdString());
        // The round before left a tree in memory, and with it LoadConfig would not look at the new
        // content.
        UnloadConfig();
        test::TScopedFakeBroker broker;
        WriteAll(CfgPath(), content);
        LoadConfig();
        EXPECT_EQ(GlobalVars.ConfigRoot.tagName(), QStringLiteral("bo"));
        EXPECT_TRUE(GlobalVars.ConfigRoot.firstChildElement(QStringLiteral("books")).firstChildElement().isNull());
        EXPECT_EQ(GlobalVars.ConfigDefaults.attribute(QStringLiteral("selectbooks")), QStringLiteral("1"));

        ASSERT_TRUE(QFile::exists(kept));
        EXPECT_EQ(ReadAll(kept), content);
        // The file was moved, not copied, so its old name is free for the next save.
        EXPECT_FALSE(QFile::exists(CfgPath()));
        ASSERT_EQ(broker->Messages.size(), 1);
        EXPECT_EQ(broker->Messages[0].Kind, mkWarning);
        EXPECT_TRUE(broker->Messages[0].Text.contains(QStringLiteral("bostand.cfg.bad-20270103-235959")))
            << broker->Messages[0].Text.toStdString();
        // A second file kept in the same second does not take the place of the first.
        UnloadConfig();
        WriteAll(CfgPath(), "<bo");
        LoadConfig();
        EXPECT_EQ(ReadAll(kept), content);
        // The name for this second is taken, so the newer file gets "-2" added and both contents
        // survive.
        EXPECT_EQ(ReadAll(kept + QStringLiteral("-2")), QByteArray("<bo"));
        ASSERT_TRUE(SaveConfig());
        EXPECT_EQ(ReadAll(kept), content) << "a save writes bostand.cfg, not what was kept";
        // The clock stands still, so without this the next round would find the plain name taken
        // and its file would be kept under another one.
        QFile::remove(kept);
        QFile::remove(kept + QStringLiteral("-2"));
    }
}

TEST_F(Config, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // Permission bits do not hold root back, so the load would succeed and there would be nothing
    // to check.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";
    WriteAll(CfgPath(), "<bo><books><osf><company name=\"Acme\"/></osf></books></bo>");
    // Write permission stays on, so the file mode does not forbid writing; it is up to SaveConfig
    // to refuse.
    QFile::setPermissions(CfgPath(), QFileDevice::WriteOwner);
    const auto readable =
        qScopeGuard([&] { QFile::setPermissions(CfgPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
    test::TScopedFakeBroker broker;
    LoadConfig();
    // The load goes on with an empty list. Saving that would lose Acme, which is why the next save
    // must return false.
    EXPECT_TRUE(GetBooksNode(mtosf).firstChildElement().isNull());
    EXPECT_FALSE(SaveConfig());
    // The test itself has to read the file now; the guard above covers an earlier exit.
    QFile::setPermissions(CfgPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(ReadAll(CfgPath()).contains("Acme"));
    ASSERT_EQ(broker->Messages.size(), 2) << "the load and the refused save each say so";
    EXPECT_TRUE(broker->Messages[1].Text.contains(QStringLiteral("not replaced")));
}

TEST_F(Config, ASavePastTheFileSizeLimitKeepsTheFileAndSaysWhy)
{
    // Lives outside the two lambdas because the first one creates the limit and the second one
    // lifts it.
    std::unique_ptr<test::TFileSizeLimit> limit;
    // The size is measured when the disk is broken, after First was saved. The limit then just
    // fits the old file, and the list with Second added goes past it.
    CheckFailedSaveKeepsTheFile(
        FData.Path(), [&] { limit = std::make_unique<test::TFileSizeLimit>(QFileInfo(CfgPath()).size()); },
        [&] { limit.reset(); }, QStringLiteral("File too large"));
}

TEST_F(Config, ASaveOnAFullDiskKeepsTheFileAndSaysWhy)
{
    test::TFullFileSystem disk(-1);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    // The slash is added because the helper appends the file name straight to the folder.
    CheckFailedSaveKeepsTheFile(
        disk.Folder() + QLatin1Char('/'), [&] { disk.Fill(); }, [&] { disk.Free(); },
        QStringLiteral("No space left on device"));
}

TEST_F(Config, FailedSaveLeavesOldFileIntact)
{
    LoadConfig();
    GetBooksNode(mtosf).setAttribute(QStringLiteral("dir"), QStringLiteral("/opt/first"));
    ASSERT_TRUE(SaveConfig());
    const QByteArray before = ReadAll(CfgPath());

    GetBooksNode(mtosf).setAttribute(QStringLiteral("dir"), QStringLiteral("/opt/second"));
    {
        // Active is asserted because in a folder that is still writable the save would succeed and
        // the test would show nothing.
        test::TReadOnlyFolder readOnly(FData.Path());
        ASSERT_TRUE(readOnly.Active()) << "could not make the data folder read-only";
        EXPECT_FALSE(SaveConfig());
    }
    EXPECT_EQ(ReadAll(CfgPath()), before);

    // The folder can be written again here, so the flag alone makes SaveConfig return false. It is
    // global and has to be cleared afterwards.
    GlobalVars.NoSaveConfig = true;
    EXPECT_FALSE(SaveConfig());
    GlobalVars.NoSaveConfig = false;
    EXPECT_EQ(ReadAll(CfgPath()), before);
}

TEST_F(Config, PasswordsNeverReachTheFile)
{
    // An older file with passwords in the clear: they move out at load and the file is rewritten.
    WriteAll(CfgPath(),
             "<bo module=\"3\"><books><osf selected=\"0\">"
             "<company name=\"Acme\" server=\"localhost\" database=\"/d/acme.fdb\" user=\"SYSDBA\" pwd=\"s3cr&amp;t\"/>"
             "</osf></books><defaults selectbooks=\"1\" username=\"bob\" password=\"hunter2\"/></bo>");
    LoadConfig();
    // Only the part before the ampersand is searched for, so the password is found whether or not
    // it is escaped as in XML.
    EXPECT_FALSE(ReadAll(CfgPath()).contains("s3cr"));
    EXPECT_FALSE(ReadAll(CfgPath()).contains("hunter2"));
    EXPECT_TRUE(ReadAll(CfgPath()).contains("Acme"));

    QDomElement company = GetBooksNode(mtosf).firstChildElement(QStringLiteral("company"));
    // The value comes back with a plain ampersand: the &amp; in the file was decoded before the
    // password was stored.
    EXPECT_EQ(ReadSecretAttribute(company, QStringLiteral("pwd")), QStringLiteral("s3cr&t"));
    EXPECT_EQ(ReadSecretAttribute(GlobalVars.ConfigDefaults, QStringLiteral("password")), QStringLiteral("hunter2"));

    // New passwords, whether written through the helper or set on the tree directly.
    WriteSecretAttribute(company, QStringLiteral("pwd"), QStringLiteral("n3w-pass"));
    // This password is set as an ordinary attribute, past the helper, so SaveConfig itself has to
    // move it out before writing.
    QDomElement other = GetBooksNode(mtCorvan)
                            .appendChild(GlobalVars.ConfigDocument.createElement(QStringLiteral("company")))
                            .toElement();
    other.setAttribute(QStringLiteral("name"), QStringLiteral("Corvan Co"));
    other.setAttribute(QStringLiteral("pwd"), QStringLiteral("pl41n-set"));
    ASSERT_TRUE(SaveConfig());
    const QByteArray saved = ReadAll(CfgPath());
    EXPECT_FALSE(saved.contains("n3w-pass"));
    EXPECT_FALSE(saved.contains("pl41n-set"));

    // The secrets outlive the process: a fresh load with a fresh store finds them.
    UnloadConfig();
    ResetSecretStore();
    LoadConfig();
    company = GetBooksNode(mtosf).firstChildElement(QStringLiteral("company"));
    EXPECT_EQ(ReadSecretAttribute(company, QStringLiteral("pwd")), QStringLiteral("n3w-pass"));
    other = GetBooksNode(mtCorvan).firstChildElement(QStringLiteral("company"));
    EXPECT_EQ(ReadSecretAttribute(other, QStringLiteral("pwd")), QStringLiteral("pl41n-set"));

    const QString secrets = FData.Path() + QStringLiteral("credentials.json");
    ASSERT_TRUE(QFile::exists(secrets));
    // Masks out the owner's bits; what remains must be empty, so neither the group nor others may
    // read or write the passwords.
    EXPECT_EQ(
        QFileInfo(secrets).permissions()
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
        QFileDevice::Permissions());

    // Clearing a password removes it from the store as well.
    WriteSecretAttribute(company, QStringLiteral("pwd"), QString());
    // The pwdref attribute goes along with the secret, so the company does not keep a reference to
    // something deleted. The store's file is changed at once, without a SaveConfig in between.
    EXPECT_FALSE(company.hasAttribute(QStringLiteral("pwdref")));
    EXPECT_FALSE(ReadAll(secrets).contains("n3w-pass"));
}

TEST_F(Config, SelectedCompany)
{
    LoadConfig();
    GlobalVars.ModuleType = mtosf;
    QDomElement node = GetBooksNode(mtosf);
    for (const char *name : {"First", "Second"}) {
        QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        c.setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        node.appendChild(c);
    }
    // There are two companies, so only 0 and 1 are valid positions and 2 is the first one past the
    // end. Text that is not a number counts as 0 and gives First. A nullptr means that no company
    // may be returned.
    const std::pair<const char *, const char *> rows[] = {
        {"1", "Second"}, {"0", "First"}, {"abc", "First"}, {"-1", nullptr}, {"2", nullptr}, {"5", nullptr},
    };
    for (const auto &[selected, expected] : rows) {
        node.setAttribute(QStringLiteral("selected"), QString::fromLatin1(selected));
        const QDomElement c = GetSelectedCompany(GlobalVars);
        if (expected)
            EXPECT_EQ(c.attribute(QStringLiteral("name")), QString::fromLatin1(expected)) << selected;
        else
            EXPECT_TRUE(c.isNull()) << selected;
    }
    // This fixture does not restore the module, so the test does it.
    GlobalVars.ModuleType = mtnone;
}

TEST_F(Config, CleanCompanyListKeepsFirstOfEachNameAndServer)
{
    LoadConfig();
    GlobalVars.ModuleType = mtPastel;
    QDomElement node = GetBooksNode(mtPastel);
    // Names and servers are compared trimmed and without regard to case. Entry 1 is therefore the
    // same as entry 0 and goes, and entry 2 has no name and goes. Entry 3 has a known name but
    // another server and stays, as does 4, which leaves 0, 3 and 4.
    const std::pair<const char *, const char *> companies[] = {
        {"Acme", "localhost"}, {" acme ", "LOCALHOST "}, {"  ", "localhost"},
        {"Acme", "server2"},   {"Beta", "localhost"},
    };
    int i = 0;
    for (const auto &[name, server] : companies) {
        QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
        c.setAttribute(QStringLiteral("name"), QString::fromLatin1(name));
        c.setAttribute(QStringLiteral("server"), QString::fromLatin1(server));
        // The position is stored as a mark, since two of the names that stay are the same and
        // could not show which entry was kept.
        c.setAttribute(QStringLiteral("listindex"), i++);
        node.appendChild(c);
    }
    // Takes no argument: it works on the list of the module set above.
    CleanCompanyList();
    QStringList kept;
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        kept << c.attribute(QStringLiteral("listindex"));
    EXPECT_EQ(kept, (QStringList{QStringLiteral("0"), QStringLiteral("3"), QStringLiteral("4")}));
    GlobalVars.ModuleType = mtnone;
}

TEST_F(Config, PackagesWithBlankInTheirNameSurviveARoundTrip)
{
    // "Other Format" is not a valid XML element name; written as is, the next start could not
    // read the file and every company list would be lost.
    LoadConfig();
    QDomElement c = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
    c.setAttribute(QStringLiteral("name"), QStringLiteral("Sheet books"));
    GetBooksNode(mtExcel).appendChild(c);
    // A second package with an ordinary name shows that the other lists come through the same save
    // as well.
    QDomElement osf = GlobalVars.ConfigDocument.createElement(QStringLiteral("company"));
    osf.setAttribute(QStringLiteral("name"), QStringLiteral("Acme"));
    GetBooksNode(mtosf).appendChild(osf);
    ASSERT_TRUE(SaveConfig());

    UnloadConfig();
    LoadConfig();
    EXPECT_EQ(GetBooksNode(mtExcel).firstChildElement(QStringLiteral("company")).attribute(QStringLiteral("name")),
              QStringLiteral("Sheet books"));
    EXPECT_EQ(GetBooksNode(mtosf).firstChildElement(QStringLiteral("company")).attribute(QStringLiteral("name")),
              QStringLiteral("Acme"));
}

// The tree is written as UTF-8, whatever encoding the file it came from declared: a name
// beyond ASCII reads the same after any number of saves.
TEST_F(Config, AFileDeclaredInAnotherEncodingKeepsItsTextThroughSaves)
{
    WriteAll(CfgPath(),
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
             "<bo><books><osf selected=\"0\"><company name=\"Caf\xe9 M\xfcller\" server=\"x\"/></osf>"
             "</books><defaults selectbooks=\"1\"/></bo>\n");
    // The first pass reads the ISO-8859-1 bytes and the later ones read what the save before them
    // wrote. A save that kept the old declaration but wrote UTF-8 would garble the name from the
    // second pass on.
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        LoadConfig();
        const QDomElement company = GetBooksNode(mtosf).firstChildElement(QStringLiteral("company"));
        EXPECT_EQ(company.attribute(QStringLiteral("name")).toStdString(), "Café Müller");
        ASSERT_TRUE(SaveConfig());
        // Without this the next pass would check the tree in memory and not the file.
        UnloadConfig();
    }
    // In the first file é was the single byte E9; as UTF-8 it is the pair C3 A9, and ü changes
    // from FC to C3 BC.
    EXPECT_TRUE(ReadAll(CfgPath()).contains("Caf\xc3\xa9 M\xc3\xbcller"));
}
