/*
 * Builds binary settings files and folder trees inside a data folder of the test's own, then
 * checks which sets of books are read back from them. The byte builder at the top writes a
 * component file piece by piece, and a helper turns a list of entries into a complete file. The
 * fixture sets a known Firebird login and makes the package folder before a test body runs. The
 * tests then go by two routes, the list in the settings file and the search of the folders below
 * the package, and through the loader that tries the list first and falls back to the search.
 */
#include "core/bookscollection.h"
#include "core/logins.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace tillora;

namespace {

// Writes the package's binary component layout: a name is a length byte and its letters, a
// string value a type marker, its length (one byte, or four for the long kinds) and its bytes,
// a collection item a list between byte 1 and byte 0.
class TComponentFile {
public:
    TComponentFile()
    {
        // The signature must come first, then the class name and the component's own name as bare
        // names without a string marker. Properties follow until a zero byte.
        FBytes += "TPF0";
        Ident("TfmSettings").Ident("fmSettings");
        Prop("Caption", "Settings");
    }
    // The length goes into a single byte, so a name may have at most 255 letters: "Books" becomes
    // byte 5 and five letters. Returning the object lets calls be chained in file order.
    TComponentFile &Ident(const QByteArray &name)
    {
        FBytes += static_cast<char>(name.size());
        FBytes += name;
        return *this;
    }
    // Limited to 255 bytes by its one length byte. "Acme" is written as 6, 4 and the four letters.
    TComponentFile &ShortString(const QByteArray &value)
    {
        FBytes += '\x06';
        FBytes += static_cast<char>(value.size());
        FBytes += value;
        return *this;
    }
    // The caller picks the marker, because several string kinds share this layout of a four-byte
    // length and the bytes.
    TComponentFile &LongString(char marker, const QByteArray &value)
    {
        FBytes += marker;
        const auto size = static_cast<quint32>(value.size());
        // Lowest byte first: a length of 313 is 0x139 and goes out as 0x39, 0x01, 0x00, 0x00.
        for (int shift = 0; shift < 32; shift += 8)
            FBytes += static_cast<char>((size >> shift) & 0xFF);
        FBytes += value;
        return *this;
    }
    TComponentFile &Prop(const QByteArray &name, const QByteArray &value) { return Ident(name).ShortString(value); }
    // Items follow directly after the collection marker, and the list stays open until a matching
    // End.
    TComponentFile &BeginBooks()
    {
        Ident("Books");
        FBytes += '\x0E';
        return *this;
    }
    TComponentFile &BeginItem()
    {
        FBytes += '\x01';
        return *this;
    }
    // The same zero byte closes an item, a collection or a property list, so the calls have to be
    // nested correctly by the caller. It is appended as a character; the string "\0" would count
    // as empty and add nothing.
    TComponentFile &End()
    {
        FBytes += '\0';
        return *this;
    }
    // Closes the collection and the component, with one property after the list.
    QByteArray Finish()
    {
        End();
        Prop("Version", "5.2");
        // The first zero ends the component's properties, the second its empty list of child
        // components.
        End().End();
        // The builder keeps its bytes, so Finish is to be called once and last: a second call
        // would append the closing part again.
        return FBytes;
    }

private:
    QByteArray FBytes;
};

// A null Name means the entry has no Name property at all, which differs from a name that is
// empty.
struct TBookEntry {
    QByteArray Name, Server, Database, UserName, Password;
};

// Writes the entries in the order given. Apart from a null Name, fields are written even when
// empty, so a reader meets a property with a string of length 0.
QByteArray SettingsWithBooks(const QList<TBookEntry> &entries)
{
    TComponentFile file;
    file.BeginBooks();
    for (const TBookEntry &e : entries) {
        file.BeginItem();
        if (!e.Name.isNull())
            file.Prop("Name", e.Name);
        file.Prop("Server", e.Server).Prop("Database", e.Database);
        file.Prop("UserName", e.UserName).Prop("Password", e.Password);
        file.End();
    }
    return file.Finish();
}

// Makes the parent folders first, by cutting the last part off the path: "pkg/Bravo/books.fdb"
// needs "pkg/Bravo". Without bytes the file is created empty, which is enough for the folder
// search. A failed ASSERT leaves just this helper, and the calling test runs on with the failure
// recorded.
void WriteFile(const QString &path, const QByteArray &bytes = QByteArray())
{
    ASSERT_TRUE(QDir().mkpath(path.section(QLatin1Char('/'), 0, -2))) << qPrintable(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(path);
    // The file is closed when the function returns, so the bytes are on hand for the code under
    // test.
    f.write(bytes);
}

// Keeps the order of the collection, so comparing the result checks the order as well as the
// names.
QStringList Names(const TBooksCollection &books)
{
    QStringList names;
    for (const TBooksCollectionItem &item : books.Items())
        names << item.Name;
    return names;
}

class BooksCollection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A login unlike the built-in one shows that the defaults come from the setting.
        SetFirebirdLogin({QStringLiteral("fbclerk"), QStringLiteral("ledger-key")});
        // Bin is left out on purpose of this step: a test without a settings file needs it
        // missing.
        ASSERT_TRUE(QDir().mkpath(Package()));
    }
    // Ends in "/", so the tests append relative names to it directly.
    QString Package() const { return FData.Path() + QStringLiteral("pkg/"); }
    QString SettingsPath() const { return Package() + QStringLiteral("Bin/Settings.dfm"); }
    // The tree of the folder-search cases: books two levels down, one level down, below books
    // already found (not listed), and folders and files that hold none.
    void MakeSearchTree()
    {
        WriteFile(Package() + QStringLiteral("2019/Acme/books.fdb"));
        WriteFile(Package() + QStringLiteral("Bravo/books.fdb"));
        WriteFile(Package() + QStringLiteral("Bravo/Archive/books.fdb"));
        WriteFile(Package() + QStringLiteral("Bravo/notes.txt"));
        ASSERT_TRUE(QDir().mkpath(Package() + QStringLiteral("Empty/Deeper")));
        WriteFile(Package() + QStringLiteral("readme.txt"));
    }

    // googletest builds a new fixture object for each test, so files from one test are not seen by
    // the next.
    test::TScopedDataDir FData;
};

} // namespace

// Of the three entries the third has no name and must be left out, while the other two keep their
// order in the file.
TEST_F(BooksCollection, SettingsFileWithTwoBooks)
{
    WriteFile(SettingsPath(),
              SettingsWithBooks({
                  {"Acme Trading", "localhost", "(C:\\Books\\acme.fdb)", "ALICE", "pw1"},
                  {"Bravo", "fbhost", "C:\\Books\\bravo.fdb", "", ""},
                  {QByteArray(), "localhost", "C:\\Books\\orphan.fdb", "BOB", "pw2"},
              }));
    WriteFile(Package() + QStringLiteral("Other/books.fdb")); // the list wins over the search

    TBooksCollection books;
    // Put in before loading to show that the load replaces what the collection held instead of
    // adding to it.
    books.Add({QStringLiteral("Stale"), {}, QStringLiteral("/old.fdb"), {}, {}});
    books.LoadFromPackageFolder(Package());

    ASSERT_EQ(Names(books), (QStringList{QStringLiteral("Acme Trading"), QStringLiteral("Bravo")}));
    const TBooksCollectionItem &acme = books.Items().at(0);
    // The file holds this path in parentheses, and they are gone after reading.
    EXPECT_EQ(acme.Database, QStringLiteral("C:\\Books\\acme.fdb"));
    EXPECT_EQ(acme.UserName, QStringLiteral("ALICE"));
    EXPECT_EQ(acme.Password, QStringLiteral("pw1"));
    const TBooksCollectionItem &bravo = books.Items().at(1);
    EXPECT_EQ(bravo.Database, QStringLiteral("C:\\Books\\bravo.fdb"));
    // An empty user name in the list reads as SYSDBA, not as the fbclerk of the setting, whereas
    // the empty password does take the setting's value.
    EXPECT_EQ(bravo.UserName, QStringLiteral("SYSDBA"));
    EXPECT_EQ(bravo.Password, QStringLiteral("ledger-key"));
    // "Server" is six letters long, so its length byte reads as a string marker and eats the
    // "S": the package's list never yields a server, and "Add set of books" falls back to
    // localhost.
    EXPECT_EQ(acme.Server, QString());
    EXPECT_EQ(bravo.Server, QString());
}

// Each row writes one item in a special form and checks one field of the book read from it. Rows
// about another field write a name too, because a book without one is not listed.
TEST_F(BooksCollection, SettingsValueEncodings)
{
    using Field = QString TBooksCollectionItem::*;
    // Read is a pointer to a member, so one loop can check a different field for each row.
    struct Row {
        const char *Case;
        std::function<void(TComponentFile &)> WriteItem;
        Field Read;
        QString Expected;
    };
    // 3 + 300 + 10 makes 313 bytes, too long for a one-byte length. Its second length byte is 1,
    // the same value that opens an item, and must not be taken for one.
    const QByteArray longPath = "C:\\" + QByteArray(300, 'x') + "\\books.fdb";
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so the first
    // row tells the two apart. The last two rows fix the comma rule: "p=,q" is read as "p=.q",
    // while "p,q" ends at the comma and gives "p".
    const Row rows[] = {
        {"Windows-1252 letters", [](TComponentFile &f) { f.Prop("Name", "Caf\xE9 \x80"); }, &TBooksCollectionItem::Name,
         QStringLiteral("Caf\u00E9 \u20AC")},
        {"long string: four length bytes, one of them 1",
         [&](TComponentFile &f) { f.Prop("Name", "Long").Ident("Database").LongString('\x0C', longPath); },
         &TBooksCollectionItem::Database, QString::fromLatin1(longPath)},
        {"UTF-8 string marker", [](TComponentFile &f) { f.Ident("Name").LongString('\x14', "Zulu"); },
         &TBooksCollectionItem::Name, QStringLiteral("Zulu")},
        {"blanks around a value", [](TComponentFile &f) { f.Prop("Name", "  Padded  "); }, &TBooksCollectionItem::Name,
         QStringLiteral("Padded")},
        {"only one pair of parentheses goes",
         [](TComponentFile &f) { f.Prop("Name", "P").Prop("Database", " ((D:\\a.fdb)) "); },
         &TBooksCollectionItem::Database, QStringLiteral("(D:\\a.fdb)")},
        {"half a pair of parentheses", [](TComponentFile &f) { f.Prop("Name", "P").Prop("Database", "(D:\\a.fdb"); },
         &TBooksCollectionItem::Database, QStringLiteral("D:\\a.fdb")},
        {"\"=,\" inside a value", [](TComponentFile &f) { f.Prop("Name", "P").Prop("Password", "p=,q"); },
         &TBooksCollectionItem::Password, QStringLiteral("p=.q")},
        {"a comma cuts a value", [](TComponentFile &f) { f.Prop("Name", "P").Prop("Password", "p,q"); },
         &TBooksCollectionItem::Password, QStringLiteral("p")},
    };
    for (const Row &row : rows) {
        TComponentFile file;
        file.BeginBooks().BeginItem();
        row.WriteItem(file);
        file.End();
        WriteFile(SettingsPath(), file.Finish());

        TBooksCollection books;
        EXPECT_TRUE(ReadSettingsBooks(Package(), books)) << row.Case;
        // Stops the test here, since the next line takes the first item and needs one to be there.
        ASSERT_EQ(books.Count(), 1) << row.Case;
        EXPECT_EQ(books.Items().at(0).*row.Read, row.Expected) << row.Case;
    }
}

TEST_F(BooksCollection, NoUsableListFallsBackToFolderSearch)
{
    struct Row {
        const char *Case;
        std::function<void(const QString &settingsPath)> Prepare;
    };
    const Row rows[] = {
        {"no settings file", [](const QString &) {}},
        {"settings path is a folder", [](const QString &p) { ASSERT_TRUE(QDir().mkpath(p)); }},
        {"empty file", [](const QString &p) { WriteFile(p); }},
        {"no Books property",
         [](const QString &p) {
             // The file has a name in it, but under "Lists" and not "Books", so it must not be
             // picked up.
             TComponentFile file;
             file.Ident("Lists").BeginItem().Prop("Name", "Hidden").End();
             WriteFile(p, file.Finish());
         }},
        {"only a book without a name",
         [](const QString &p) {
             WriteFile(p, SettingsWithBooks({{QByteArray(), "s", "C:\\x.fdb", "u", "p"}}));
         }},
    };
    MakeSearchTree();
    for (const Row &row : rows) {
        // Clears what the row before left. One row makes a folder at the settings path, and the
        // next could not write its file there otherwise.
        QDir(Package() + QStringLiteral("Bin")).removeRecursively();
        row.Prepare(SettingsPath());

        TBooksCollection books;
        // A failed read both returns false and leaves the collection empty. The load that follows
        // then has to find the books by searching.
        EXPECT_FALSE(ReadSettingsBooks(Package(), books)) << row.Case;
        EXPECT_EQ(books.Count(), 0) << row.Case;
        books.LoadFromPackageFolder(Package());
        EXPECT_EQ(Names(books), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bravo")})) << row.Case;
    }
}

// A set of books found by the search is named after the folder that holds its file, and gets the
// login of the setting with no server.
TEST_F(BooksCollection, FolderSearchListsAcmeAndBravo)
{
    MakeSearchTree();
    const QString root = Package(); // with a trailing "/"
    // With or without the final "/", the paths found must be the same, with no slash doubled or
    // lost.
    for (const QString &folder : {root, root.chopped(1)}) {
        TBooksCollection books;
        FindBooksDatabases(folder, books);
        ASSERT_EQ(Names(books), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bravo")})) << qPrintable(folder);
        EXPECT_EQ(books.Items().at(0).Database, root + QStringLiteral("2019/Acme/books.fdb"));
        EXPECT_EQ(books.Items().at(1).Database, root + QStringLiteral("Bravo/books.fdb"));
        for (const TBooksCollectionItem &item : books.Items()) {
            EXPECT_EQ(item.UserName, QStringLiteral("fbclerk"));
            EXPECT_EQ(item.Password, QStringLiteral("ledger-key"));
            EXPECT_EQ(item.Server, QString());
        }
    }

    // A folder without books, a missing folder and an empty path all add nothing.
    TBooksCollection none;
    FindBooksDatabases(root + QStringLiteral("Empty"), none);
    FindBooksDatabases(root + QStringLiteral("missing"), none);
    FindBooksDatabases(QString(), none);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(BooksCollection, FolderSearchSkipsKnownDatabases)
{
    MakeSearchTree();
    TBooksCollection books;
    // The same file in capitals and with a server given: the path alone, compared without regard
    // to case, makes it known.
    books.Add({QStringLiteral("Bravo as listed"),
               QStringLiteral("fbhost"),
               (Package() + QStringLiteral("bravo/BOOKS.FDB")).toUpper(),
               {},
               {}});
    FindBooksDatabases(Package(), books);
    // Bravo is known, and the folder holding it is still not searched for Archive's books.
    EXPECT_EQ(Names(books), (QStringList{QStringLiteral("Bravo as listed"), QStringLiteral("Acme")}));

    // Acme was added by the first search, so now both are known and a repeat adds nothing.
    FindBooksDatabases(Package(), books);
    EXPECT_EQ(books.Count(), 2);
}

TEST_F(BooksCollection, FolderSearchSurvivesLinksAndDeepTrees)
{
    MakeSearchTree();
    // These two links lead back up the tree, so a search that followed them without a check would
    // go round in circles.
    ASSERT_TRUE(QFile::link(Package(), Package() + QStringLiteral("Empty/Deeper/top")));
    ASSERT_TRUE(QFile::link(Package() + QStringLiteral("Empty"), Package() + QStringLiteral("Empty/Deeper/loop")));
    // An alias seen after its target must not list the same books a second time.
    ASSERT_TRUE(QFile::link(Package() + QStringLiteral("2019/Acme"), Package() + QStringLiteral("Zeta")));
    // Books lie at two depths: in "Ten" below L10, which must be found, and in L40, which must
    // not. The limit lies somewhere between, and this test does not fix it exactly.
    QString deep = Package() + QStringLiteral("Deep");
    for (int level = 1; level <= 40; ++level) {
        deep += QStringLiteral("/L%1").arg(level);
        if (level == 10)
            WriteFile(deep + QStringLiteral("/Ten/books.fdb"));
    }
    WriteFile(deep + QStringLiteral("/books.fdb"));

    TBooksCollection books;
    FindBooksDatabases(Package(), books);
    EXPECT_EQ(Names(books), (QStringList{QStringLiteral("Acme"), QStringLiteral("Bravo"), QStringLiteral("Ten")}));
}

// Folder and file names are matched without regard to case, even where the file system tells "bin"
// from "Bin".
TEST_F(BooksCollection, WindowsSpellingsOfFileNames)
{
    WriteFile(Package() + QStringLiteral("bin/SETTINGS.DFM"), SettingsWithBooks({{"Acme", "", "C:\\a.fdb", "", ""}}));
    TBooksCollection books;
    EXPECT_TRUE(ReadSettingsBooks(Package(), books));
    EXPECT_EQ(Names(books), QStringList{QStringLiteral("Acme")});

    WriteFile(Package() + QStringLiteral("Copied/Charlie/Books.FDB"));
    TBooksCollection found;
    FindBooksDatabases(Package() + QStringLiteral("Copied"), found);
    ASSERT_EQ(found.Count(), 1);
    // The path keeps the spelling found on disk, which a case-sensitive file system needs to open
    // the file.
    EXPECT_EQ(found.Items().at(0).Database, Package() + QStringLiteral("Copied/Charlie/Books.FDB"));
}

// The lookup ignores case but is otherwise exact: a blank at the end of the path prevents a match,
// and an empty path finds nothing.
TEST_F(BooksCollection, FindByDatabaseAndAssign)
{
    TBooksCollection books;
    books.Add({QStringLiteral("Acme"), QStringLiteral("s1"), QStringLiteral("C:\\Books\\Acme.fdb"), {}, {}});
    books.Add({QStringLiteral("Bravo"), QStringLiteral("s2"), QStringLiteral("C:\\Books\\Bravo.fdb"), {}, {}});
    const TBooksCollectionItem *found = books.FindByDatabase(QStringLiteral("c:\\BOOKS\\bravo.FDB"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name, QStringLiteral("Bravo"));
    EXPECT_EQ(books.FindByDatabase(QStringLiteral("C:\\Books\\Acme.fdb ")), nullptr);
    EXPECT_EQ(books.FindByDatabase(QString()), nullptr);

    // The five values all differ, so a field that is skipped or copied into the wrong place shows
    // up.
    const TBooksCollectionItem source{QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("D"),
                                      QStringLiteral("U"), QStringLiteral("P")};
    TBooksCollectionItem target{QStringLiteral("n"), QStringLiteral("s"), QStringLiteral("d"), QStringLiteral("u"),
                                QStringLiteral("p")};
    target.Assign(source);
    EXPECT_EQ(QStringList({target.Name, target.Server, target.Database, target.UserName, target.Password}),
              QStringList({source.Name, source.Server, source.Database, source.UserName, source.Password}));
}
