/*
 * Runs the command-line program as a separate process and checks it from outside, by its exit
 * code, its standard output and error, and the files and database rows it leaves. Each test works
 * in its own temporary folder, which carries state from one run to the next, so the runs inside a
 * test depend on their order. The exit codes form a contract: 0 for success, 1 for a well-formed
 * request that failed, 2 for wrong usage and 3 for a check that found breaks. Books are also
 * opened directly through Qt's SQLite driver, under a named connection that is dropped before the
 * program runs again. Helpers near the end build books with numbered lines and count marks and
 * files, for the tests that fill the disk or kill an export half way.
 */
#include "core/filesync.h"
#include "core/version.h"

#include "btrvfix.h"
#include "support/booksprobe.h"
#include "support/cliprocess.h"
#include "support/testenv.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tillora;

namespace {

using TRun = test::TCliRun;
using test::RunCli;

// A file that cannot be opened gives an empty array, just as an empty file does. Checks that some
// text is present therefore fail on an absent file, while checks that some text is absent hold for
// it, so the latter need a companion check that demands content.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Two runs that need no books: the version text goes to standard output with exit code 0, while a
// command the program does not know ends with 2 and puts the usage text on standard error.
TEST(Cli, VersionAndUsage)
{
    QTemporaryDir dir;
    const TRun version = RunCli({QStringLiteral("--version")}, dir.path());
    EXPECT_EQ(version.ExitCode, 0);
    // The text is trimmed because the program ends its output with a line break that the macro
    // does not hold.
    EXPECT_EQ(version.Out.trimmed(), QStringLiteral(TILLORA_VERSION_TEXT));

    const TRun unknown = RunCli({QStringLiteral("frobnicate")}, dir.path());
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_TRUE(unknown.Err.contains(QStringLiteral("Usage:"))) << unknown.Err.toStdString();
}

// Starts from an empty folder, so the configuration file that is parsed afterwards can only have
// come from the command itself. The same default is looked for twice, once in the file and once in
// the printed text.
TEST(Cli, ConfigShowCreatesAndPrints)
{
    QTemporaryDir dir;
    const QString cfg = dir.path() + QStringLiteral("/bostand.cfg");
    const TRun run = RunCli({QStringLiteral("config"), QStringLiteral("show")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Section 0 to 0 is the text before the first line break, so the path must stand alone on the
    // first line. The comparison is textual: a path to the same file written in another way would
    // fail.
    EXPECT_EQ(run.Out.section(QLatin1Char('\n'), 0, 0), cfg);

    QDomDocument doc;
    // This also proves that the file was created: ReadAll gives an empty array for an absent file,
    // which is not well-formed XML, so the assertion stops the test here.
    ASSERT_TRUE(doc.setContent(ReadAll(cfg)));
    const QDomElement root = doc.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("bo"));
    EXPECT_FALSE(root.firstChildElement(QStringLiteral("books")).isNull());
    EXPECT_EQ(root.firstChildElement(QStringLiteral("defaults")).attribute(QStringLiteral("selectbooks")),
              QStringLiteral("1"));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("selectbooks=\"1\"")));
}

// Two repairs in one folder. A readable file with a password in clear text keeps its company but
// loses the password, both on disk and in the printed text. A file cut off in the middle of a tag
// is then replaced by a well-formed one with the defaults, and the command still ends with 0.
TEST(Cli, ConfigShowMendsCorruptFileAndMovesPasswords)
{
    QTemporaryDir dir;
    const QString cfg = dir.path() + QStringLiteral("/bostand.cfg");
    {
        // The block ends the life of the QFile, which flushes and closes it, so the program
        // started next reads the whole content.
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<bo><books><osf><company name=\"A\" pwd=\"t0ps3cret\"/></osf></books></bo>");
    }
    TRun run = RunCli({QStringLiteral("config"), QStringLiteral("show")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(ReadAll(cfg).contains("t0ps3cret"));
    EXPECT_FALSE(run.Out.contains(QStringLiteral("t0ps3cret")));
    // Guards the two checks above: an emptied or deleted file would not contain the password
    // either, so the company's name must still be there.
    EXPECT_TRUE(ReadAll(cfg).contains("name=\"A\""));

    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<bo><books><osf");
    }
    run = RunCli({QStringLiteral("config"), QStringLiteral("show")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadAll(cfg)));
    // A null element gives an empty attribute in Qt, so a file without a defaults element fails
    // this comparison instead of crashing the test.
    EXPECT_EQ(
        doc.documentElement().firstChildElement(QStringLiteral("defaults")).attribute(QStringLiteral("selectbooks")),
        QStringLiteral("1"));
}

// When the configuration cannot be written, the command must say so with exit code 1 and leave the
// old file byte for byte as it was.
TEST(Cli, ConfigShowInUnwritableFolderKeepsOldFile)
{
    QTemporaryDir dir;
    const QString cfg = dir.path() + QStringLiteral("/bostand.cfg");
    // The value of selectbooks is 0 here, whereas a newly made file carries 1, so a file replaced
    // by the defaults could not pass for the old one.
    const QByteArray old = "<bo autoopen=\"1\"><books/><defaults selectbooks=\"0\"/></bo>";
    {
        QFile f(cfg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // The result is declared outside the block so that it outlives the read-only guard. The
    // guard's life ends before the checks, and before the temporary folder, declared earlier, is
    // removed at the end of the test.
    TRun run;
    {
        test::TReadOnlyFolder readOnly(dir.path());
        // Without this assertion the run could happen in a folder that is still writable, and the
        // expected failure would say nothing about the case under test.
        ASSERT_TRUE(readOnly.Active()) << "could not make the folder read-only";
        run = RunCli({QStringLiteral("config"), QStringLiteral("show")}, dir.path());
    }
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Could not write"))) << run.Err.toStdString();
    EXPECT_EQ(ReadAll(cfg), old);
}

// The same command must create a database that is not there and open one that is, with identical
// output both times. The runs after that separate the two kinds of failure: arguments that cannot
// be accepted end with 2, while acceptable arguments whose work fails end with 1.
TEST(Cli, UpgradeCreatesEmbeddedBooksOnceAndReopensThem)
{
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/new.fdb");
    const QStringList args{QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("3"),
                           QStringLiteral("--database"), db};
    TRun run = RunCli(args, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("version 160\n"));
    EXPECT_TRUE(QFile::exists(db));
    run = RunCli(args, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("version 160\n"));

    // The database exists and has just opened as module 3, so the exit code 2 comes from the
    // module number alone.
    run = RunCli(
        {QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("42"), QStringLiteral("--database"), db},
        dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    run = RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("3")}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("--database"))) << run.Err.toStdString();
    // Nothing is wrong with the form of these arguments; the folder of the database does not
    // exist. That makes it a failure of the work, hence 1 and not 2.
    run = RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("3"),
                  QStringLiteral("--database"), dir.path() + QStringLiteral("/missing/dir/x.fdb")},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Error"))) << run.Err.toStdString();
}

// Each row pairs a module with the reason the user must be shown. All rows share the path
// books.fdb, which must still not exist after the refusal, so the check on the arguments has to
// come before any file is created.
TEST(Cli, BooksThatCannotBeNamedSoAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    const struct {
        const char *Module;
        const char *Reason;
    } cases[] = {{"5", "Palladium books need --database NAME of a company in the books list"}};
    for (const auto &c : cases) {
        const TRun run = RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QString::fromLatin1(c.Module),
                                 QStringLiteral("--database"), dir.filePath(QStringLiteral("books.fdb"))},
                                dir.path());
        EXPECT_EQ(run.ExitCode, 2) << c.Module;
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Reason))) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("books.fdb")))) << "nothing is made for such books";
    }
}

// Lays out a company folder from the JSON fixture and upgrades it twice with the same arguments.
// The first run has to add the program's own data file beside the company's files, the second has
// to accept the folder with that file in it, and both report the same version.
TEST(Cli, PastelBooksOpenInTheCompanyFolder)
{
    QTemporaryDir dir;
    const QString company = dir.path() + QStringLiteral("/Mini");
    btrvfix::UseBuiltRecordManager();
    btrvfix::WriteFixtureFile(test::TestDataPath(QStringLiteral("btrieve/pastel-mini/pastel-mini.json")), company);
    const QStringList args{QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("1"),
                           QStringLiteral("--books"), company};
    for (int run = 1; run <= 2; ++run) {
        const TRun upgrade = RunCli(args, dir.path());
        ASSERT_EQ(upgrade.ExitCode, 0) << "run " << run << ": " << upgrade.Err.toStdString();
        EXPECT_EQ(upgrade.Out.trimmed(), QStringLiteral("version 150")) << "run " << run;
    }
    EXPECT_TRUE(QFile::exists(company + QStringLiteral("/obbnkdnl.dat")));

    // A folder without the company's dictionary is no Pastel company.
    const TRun refused = RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("1"),
                                 QStringLiteral("--books"), dir.path()},
                                dir.path());
    EXPECT_EQ(refused.ExitCode, 2);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Pastel books need --books FOLDER of a Pastel company")))
        << refused.Err.toStdString();
    // The refused folder is the parent of the company folder, so this also shows that the program
    // neither searched downwards for a company nor left its data file behind before refusing.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/obbnkdnl.dat")));
}

// Run from the build tree as from an installation, the program loads the record manager of its
// own library folder, with no override naming it.
TEST(Cli, PastelBooksOpenThroughTheRecordManagerOfTheProgramsLibraryFolder)
{
    QTemporaryDir dir;
    const QString company = dir.path() + QStringLiteral("/Mini");
    btrvfix::UseBuiltRecordManager();
    btrvfix::WriteFixtureFile(test::TestDataPath(QStringLiteral("btrieve/pastel-mini/pastel-mini.json")), company);
    // LD_DEBUG=libs makes the Linux dynamic loader write its library searches and initialisations
    // to standard error. This lets the test see which library file was really loaded, which
    // neither the exit code nor the version could tell.
    const TRun upgrade = RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("1"),
                                 QStringLiteral("--books"), company},
                                dir.path(), {QStringLiteral("TILLORA_BTRIEVE_LIB="), QStringLiteral("LD_DEBUG=libs")});
    ASSERT_EQ(upgrade.ExitCode, 0) << upgrade.Err.toStdString();
    EXPECT_EQ(upgrade.Out.trimmed(), QStringLiteral("version 150"));
    // The macro has to expand to a string literal, because it is joined to the text before it at
    // compile time. The loader prints the path it used, so the macro must spell that path in the
    // same way.
    EXPECT_TRUE(upgrade.Err.contains(QStringLiteral("calling init: " TILLORA_TEST_BTRIEVE_LIB)))
        << "the record manager loaded is not " TILLORA_TEST_BTRIEVE_LIB;
}

// The books folder does not exist at the start, so the first run must make both the folder and the
// data file, and the second must accept them. The tables are then read straight from the file,
// without the program's help, and a call without the folder option ends as a usage error.
TEST(Cli, UpgradeCreatesPersonalBooks)
{
    QTemporaryDir dir;
    const QString books = dir.path() + QStringLiteral("/Acme");
    const QString file = books + QStringLiteral("/obbnkdnl.dat");
    const QStringList args{QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("0"),
                           QStringLiteral("--books"), books};
    for (int run = 1; run <= 2; ++run) {
        const TRun upgrade = RunCli(args, dir.path());
        ASSERT_EQ(upgrade.ExitCode, 0) << "run " << run << ": " << upgrade.Err.toStdString();
        EXPECT_EQ(upgrade.Out.trimmed(), QStringLiteral("version 150")) << "run " << run;
        // Asserted in every round because the SQLite driver creates a database file that is absent
        // when asked to open it. Without this check, the inspection below could end up looking at
        // an empty file of its own making.
        ASSERT_TRUE(QFile::exists(file));
    }

    QStringList tables;
    {
        // The connection has a name of its own and lives in an inner block. Qt wants all
        // QSqlDatabase and QSqlQuery objects of a connection gone before removeDatabase is called;
        // otherwise it warns that the connection is still in use and the queries stop working.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-books"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")));
        while (q.next())
            tables << q.value(0).toString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-books"));
    // Only the presence of these tables is required, so the program may add further tables without
    // breaking the test.
    for (const char *t :
         {"DnlBanks", "ObkParams", "ObkSplit", "Balances", "ObkOpenItem", "Account", "TaxAccount", "Abreviation"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;

    const TRun missing =
        RunCli({QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("0")}, dir.path());
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("--books"))) << missing.Err.toStdString();
}

// One list of companies is taken through its whole life: two companies added, one selected, a
// third refused, one removed together with its data. Later steps rely on earlier ones, which is
// why the preparing runs are asserted rather than merely expected.
TEST(Cli, BooksAddListSelectRemove)
{
    QTemporaryDir dir;
    const QString cfg = dir.path() + QStringLiteral("/bostand.cfg");
    TRun run = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"), QStringLiteral("0"),
                       QStringLiteral("--name"), QStringLiteral("Demo"), QStringLiteral("--books"),
                       dir.path() + QStringLiteral("/demo")},
                      dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/demo/obbnkdnl.dat")));
    // The database path is one that this test never creates, and the add must still succeed: for
    // this module the entry in the list is what counts here.
    run = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"), QStringLiteral("3"),
                  QStringLiteral("--name"), QStringLiteral("Acme"), QStringLiteral("--database"),
                  QStringLiteral("/d/acme.fdb")},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    // The company was added as "Demo" and is selected as "demo", so names are matched without
    // regard to case. The listing below still has to show the spelling given when it was added.
    run =
        RunCli({QStringLiteral("books"), QStringLiteral("select"), QStringLiteral("--module"), QStringLiteral("0"),
                QStringLiteral("--name"), QStringLiteral("demo"), QStringLiteral("--auto-open"), QStringLiteral("yes")},
               dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(ReadAll(cfg).contains("autoopen=\"1\""));
    run = RunCli({QStringLiteral("books"), QStringLiteral("list")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("package 0 ")));
    // The star marks the selected company. After it come name, host and folder, separated by tabs;
    // the host was not given on the command line, so localhost is what the program fills in.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("* Demo\tlocalhost\t") + dir.path() + QStringLiteral("/demo")))
        << run.Out.toStdString();

    // The Firebird company's password went to the secret store, not into bostand.cfg.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(ReadAll(cfg)));
    const QDomElement acme = doc.documentElement()
                                 .firstChildElement(QStringLiteral("books"))
                                 .firstChildElement(QStringLiteral("osf"))
                                 .firstChildElement();
    EXPECT_EQ(acme.attribute(QStringLiteral("name")), QStringLiteral("Acme"));
    // A QString without a value equals an empty one, so this holds whether the attribute is absent
    // or empty. The next check asks for a reference in pwdref even though no password was passed
    // to the add command.
    EXPECT_EQ(acme.attribute(QStringLiteral("pwd")), QString());
    EXPECT_FALSE(acme.attribute(QStringLiteral("pwdref")).isEmpty());
    EXPECT_FALSE(ReadAll(cfg).contains("bolgrivet"));

    run = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"), QStringLiteral("5"),
                  QStringLiteral("--name"), QStringLiteral("X"), QStringLiteral("--database"), QStringLiteral("y")},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("not installed in this build"))) << run.Err.toStdString();

    // Removal with the data must delete the file on disk as well as the entry. The same name is
    // then removed once more: the request is well formed but the company is no longer listed, so
    // it ends with 1 and not with 2.
    run = RunCli({QStringLiteral("books"), QStringLiteral("remove"), QStringLiteral("--module"), QStringLiteral("0"),
                  QStringLiteral("--name"), QStringLiteral("Demo"), QStringLiteral("--delete-data"),
                  QStringLiteral("yes")},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/demo/obbnkdnl.dat")));
    run = RunCli({QStringLiteral("books"), QStringLiteral("remove"), QStringLiteral("--module"), QStringLiteral("0"),
                  QStringLiteral("--name"), QStringLiteral("Demo")},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 1);
}

// The number on standard output is meant for scripts: a layout code for a statement, or 60 for a
// readable file that is none, both with exit code 0. When there is no answer to give, standard
// output has to stay empty so that nothing can be taken for a code.
TEST(Cli, DetectPrintsTheLayoutCode)
{
    QTemporaryDir dir;
    const QString fixtures = test::TestDataPath(QStringLiteral("import/detect/"));

    TRun run = RunCli({QStringLiteral("detect"), fixtures + QStringLiteral("own-statement-41.csv")}, dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("41\n"));

    // A PDF saved under a statement's name is not a statement, and not a failure either.
    run = RunCli({QStringLiteral("detect"), fixtures + QStringLiteral("pdf-renamed.csv")}, dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("60\n"));

    // A workbook that brings the XLS reader down is no statement either, and the command says
    // so instead of going down with it; reading it names the damage.
    const QString damaged = test::TestDataPath(QStringLiteral("import/damaged/fnb-list-second-dimensions-33.xls"));
    run = RunCli({QStringLiteral("detect"), damaged}, dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("60\n"));
    // The layout is named on purpose. Detection gives 60 for this workbook, and parse without a
    // layout ends with 2 on such a file, as the test of parse below shows; only with a layout does
    // the reader reach the damage and report it with 1.
    run = RunCli({QStringLiteral("parse"), damaged, QStringLiteral("--layout"), QStringLiteral("33")}, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("The workbook fnb-list-second-dimensions-33.xls is damaged")))
        << run.Err.toStdString();

    run = RunCli({QStringLiteral("detect"), dir.path() + QStringLiteral("/missing.csv")}, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("missing.csv"))) << run.Err.toStdString();

    run = RunCli({QStringLiteral("detect")}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
}

// Standard output has to be exactly the JSON, since it is compared as a whole with stored results.
// Remarks about the encoding therefore belong on standard error. The later runs cover how a layout
// is chosen, and which mistakes count as usage and which as failures.
TEST(Cli, ParsePrintsTheStatementAsJson)
{
    QTemporaryDir dir;
    const QString statements = test::TestDataPath(QStringLiteral("import/statements/"));

    TRun run = RunCli({QStringLiteral("parse"), statements + QStringLiteral("capitec-journal-49.csv")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The stored result is opened with an assertion rather than through ReadAll, which would turn
    // an absent file into an empty text and blur the reason for the failure.
    QFile expected(statements + QStringLiteral("capitec-journal-49.json"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(run.Out, QString::fromUtf8(expected.readAll()));
    EXPECT_FALSE(run.Err.contains(QStringLiteral("Encoding"))) << "plain text says nothing of it";

    // A statement in another encoding gives its records alike; the encoding is said beside them.
    run = RunCli({QStringLiteral("parse"), statements + QStringLiteral("absa-windows1252-34.csv")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QFile expected1252(statements + QStringLiteral("absa-windows1252-34.json"));
    ASSERT_TRUE(expected1252.open(QIODevice::ReadOnly));
    EXPECT_EQ(run.Out, QString::fromUtf8(expected1252.readAll()));
    // Full equality, not a search: a statement in this encoding must produce this one line and no
    // further warning.
    EXPECT_EQ(run.Err, QStringLiteral("Encoding: Windows-1252\n"));
    run = RunCli({QStringLiteral("parse"), statements + QStringLiteral("fnb-history-unicode-text-26.txt")}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Err, QStringLiteral("Encoding: UTF-16LE\n"));

    // Bidvest's layout has no signature: its files are read when the layout is named.
    const QString bidvest = statements + QStringLiteral("bidvest-card-7.txt");
    // Detection recognises no layout here, so parse stops with 2 and names the code 60 in its
    // message. The file itself is in order, as the next run with the layout given proves.
    run = RunCli({QStringLiteral("parse"), bidvest}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("60"))) << run.Err.toStdString();
    run = RunCli({QStringLiteral("parse"), bidvest, QStringLiteral("--layout"), QStringLiteral("7")}, dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\"layout\": 7,"))) << run.Out.toStdString();
    // Compared with the output of the run just before, so run must still hold that result when the
    // next check is reached.
    const QString layoutFirst =
        RunCli({QStringLiteral("parse"), QStringLiteral("--layout"), QStringLiteral("7"), bidvest}, dir.path()).Out;
    EXPECT_EQ(layoutFirst, run.Out) << "the option may come first";
    EXPECT_EQ(RunCli({QStringLiteral("parse"), bidvest, bidvest}, dir.path()).ExitCode, 2) << "one file at a time";

    run = RunCli({QStringLiteral("parse"), test::TestDataPath(QStringLiteral("import/detect/pdf-renamed.csv"))},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    // The value of the layout option has to be a number. The run after it names a valid layout for
    // a file that does not exist, which leaves the file as the cause and moves the exit code from
    // 2 to 1.
    run = RunCli({QStringLiteral("parse"), bidvest, QStringLiteral("--layout"), QStringLiteral("seven")}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    run = RunCli({QStringLiteral("parse"), dir.path() + QStringLiteral("/missing.csv"), QStringLiteral("--layout"),
                  QStringLiteral("34")},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("missing.csv"))) << run.Err.toStdString();
}

// The file holds statements of two accounts. Without a choice the first one is read, both are
// listed, and a warning names the one passed over; with a choice only the lines of that account
// may appear. The same option is then tried on import.
TEST(Cli, ParseAndImportReadTheStatementAccountAsked)
{
    QTemporaryDir dir;
    const QString file = test::TestDataPath(QStringLiteral("import/ofx/acctid-check-digit.ofx"));
    TRun run = RunCli({QStringLiteral("parse"), file}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\"account\": \"455000-5\","))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\"statementAccounts\": [\"455000-5\", \"123456-5\"],")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Warning: The file also holds statements of account 123456-5")))
        << run.Err.toStdString();
    run = RunCli({QStringLiteral("parse"), QStringLiteral("--statement-account"), QStringLiteral("123456-5"), file},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\"account\": \"123456-5\","))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("SAVINGS INTEREST")));
    EXPECT_FALSE(run.Out.contains(QStringLiteral("ELECTRICITY")));
    // Account 777 is not in the file. The message must list the accounts that are, in the order of
    // the file, so that the user can correct the option.
    run = RunCli({QStringLiteral("parse"), file, QStringLiteral("--statement-account"), QStringLiteral("777")},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no statement of account 777; it holds 455000-5, 123456-5")))
        << run.Err.toStdString();

    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    // The folder is empty at this point, so import has to make the data file itself before it can
    // store anything.
    const QStringList import{QStringLiteral("import"), QStringLiteral("--books"), books};
    run = RunCli(import + QStringList{file}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral(": account 455000-5, 2 new, 0 already stored")))
        << run.Out.toStdString();
    // Counting 2 new and 0 already stored shows two things: the first import took only the lines
    // of its own account, and lines of one account are not mistaken for duplicates when the other
    // account of the same file follows.
    run = RunCli(import + QStringList{QStringLiteral("--statement-account"), QStringLiteral("123456-5"), file},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral(": account 123456-5, 2 new, 0 already stored")))
        << run.Out.toStdString();
    run = RunCli(import + QStringList{QStringLiteral("--statement-account"), QStringLiteral("777"), file}, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
}

// Adds two rules, offers the second again in other letters, and follows the list through refusal
// and replacement. Rules are told apart by their search text without regard to case, and an
// existing rule gives way only to an explicit yes.
TEST(Cli, RulesAreSavedListedAndReplacedOnlyWhenConfirmed)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const QStringList where{QStringLiteral("--books"), books};

    TRun run = RunCli(QStringList{QStringLiteral("rules"), QStringLiteral("add")} + where
                          + QStringList{QStringLiteral("--text"), QStringLiteral("@LOOK(DEBIT)CASH DEP AND()SPAR"),
                                        QStringLiteral("--gcs"), QStringLiteral("g"), QStringLiteral("--account"),
                                        QStringLiteral("4000"), QStringLiteral("--tax"), QStringLiteral("V"),
                                        QStringLiteral("--apply"), QStringLiteral("Cash")},
                      dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    run = RunCli(QStringList{QStringLiteral("rules"), QStringLiteral("add")} + where
                     + QStringList{QStringLiteral("--text"), QStringLiteral("INSURANCE AND()POLICY"),
                                   QStringLiteral("--gcs"), QStringLiteral("S"), QStringLiteral("--account"),
                                   QStringLiteral("SUP01")},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    // The same text again: without an answer the rule that is there stays; with --yes it is replaced.
    const QStringList again = QStringList{QStringLiteral("rules"), QStringLiteral("add")} + where
        + QStringList{QStringLiteral("--text"),    QStringLiteral("insurance AND()policy"),
                      QStringLiteral("--gcs"),     QStringLiteral("C"),
                      QStringLiteral("--account"), QStringLiteral("CUS01")};
    // No answer is given to the question whether to replace, which counts as a refusal: exit code
    // 1, and the listing that follows must show the old rule unchanged.
    run = RunCli(again, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("same search criteria"))) << run.Err.toStdString();
    run = RunCli(QStringList{QStringLiteral("rules"), QStringLiteral("list")} + where, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The fields after the word "rule" are text, kind, account, tax and apply. The first rule was
    // entered with a lower-case g and is listed with G; the second has neither tax nor apply, so
    // its row ends in two tabs. The whole output is compared, which also rules out a third row.
    EXPECT_EQ(run.Out,
              QStringLiteral("rule\t@LOOK(DEBIT)CASH DEP AND()SPAR\tG\t4000\tV\tCash\n"
                             "rule\tINSURANCE AND()POLICY\tS\tSUP01\t\t\n"));

    // The answer goes in front of the command name here. The replacement takes over everything
    // from the new entry, including the lower-case spelling of its text.
    run = RunCli(QStringList{QStringLiteral("--yes")} + again, dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    run = RunCli(QStringList{QStringLiteral("rules"), QStringLiteral("list")} + where, dir.path());
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("rule\tinsurance AND()policy\tC\tCUS01\t\t\n")))
        << run.Out.toStdString();

    // Three unusable entries: a kind that is not known, a text of 51 characters, which is too
    // long, and an entry without an account. All of them must end as usage errors.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("--gcs"), QStringLiteral("Q"), QStringLiteral("--text"), QStringLiteral("X"),
                      QStringLiteral("--account"), QStringLiteral("1")},
          QStringList{QStringLiteral("--gcs"), QStringLiteral("G"), QStringLiteral("--text"), QString(51, u'X'),
                      QStringLiteral("--account"), QStringLiteral("1")},
          QStringList{QStringLiteral("--gcs"), QStringLiteral("G"), QStringLiteral("--text"), QStringLiteral("X")}}) {
        run = RunCli(QStringList{QStringLiteral("rules"), QStringLiteral("add")} + where + bad, dir.path());
        EXPECT_EQ(run.ExitCode, 2) << bad.join(u' ').toStdString();
    }
}

// Importing the same statement again must recognise each line as already stored and open no new
// batch. The result is confirmed in the database and through the JSON listing. The test then turns
// to files that no reader accepts and to a statement that does not name its account.
TEST(Cli, ImportTwiceAddsNothingTheSecondTimeAndListShowsTheLines)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const QString statement = test::TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv"));
    const QStringList import{QStringLiteral("import"), QStringLiteral("--books"), books, statement};

    TRun run = RunCli(import, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(
        QStringLiteral(": account 62512345678, 5 new, 0 already stored, 0 allocated by rules, batch 100\n")))
        << run.Out.toStdString();
    run = RunCli(import, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(
        QStringLiteral(": account 62512345678, 0 new, 5 already stored, 0 allocated by rules, no new batch\n")))
        << run.Out.toStdString();
    {
        // Counts the rows independently of what the program reported: after two imports of five
        // lines there must be 5 rows and not 10.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-import-check"));
        db.setDatabaseName(books + QStringLiteral("/obbnkdnl.dat"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM DnlBanks")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 5);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-import-check"));

    run = RunCli({QStringLiteral("list"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                  QStringLiteral("62512345678"), QStringLiteral("--json")},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.Out.toUtf8()).array();
    // Text that is not valid JSON gives an empty array, so this assertion both checks the count
    // and protects the access to the first element below.
    ASSERT_EQ(rows.size(), 5) << run.Out.toStdString();
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("date")).toString(), QStringLiteral("2021-03-01"));
    // The amount is a JSON number with its sign, here negative. Exact comparison of doubles is
    // sound because -500 has an exact binary form.
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("amount")).toDouble(), -500.0);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("batch")).toInt(), 100);

    // A file no reader reads, and a file without a bank account when none is given.
    const QString unknown = dir.filePath(QStringLiteral("notes.csv"));
    QFile f(unknown);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("just some notes\n");
    // Closed explicitly because the object lives on to the end of the test; without the close, the
    // text could still be in its buffer when the program opens the file.
    f.close();
    run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books, unknown}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Unable to import the selected file format"))) << run.Err.toStdString();
    const QString noAccount = test::TestDataPath(QStringLiteral("import/sheets/own-statement-41.csv"));
    QFile own(noAccount);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    QByteArray content = own.readAll();
    // Derives a statement without an account by cutting one line from the fixture. The bytes must
    // match exactly, including the line break; if they did not, the account would stay in the file
    // and the run expecting exit code 2 would fail. With account 999 given, the same file imports
    // its 4 lines.
    content.replace("Bank Account Number,\"62512345678\"\n", "");
    const QString withoutAccount = dir.filePath(QStringLiteral("own.csv"));
    QFile out(withoutAccount);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    out.close();
    run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books, withoutAccount}, dir.path());
    EXPECT_EQ(run.ExitCode, 2);
    run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                  QStringLiteral("999"), withoutAccount},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral(": account 999, 4 new"))) << run.Out.toStdString();
}

// One set of books goes through several export types in turn, with SQL in between to put the lines
// into the state that the next part needs. Each part checks three things together: what was
// reported, which files exist, and which lines are marked. The parts build on each other and
// cannot be reordered.
TEST(Cli, ExportWritesOnceAndReportsFailuresAndUsage)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(books);
    const QString account = QStringLiteral("62512345678");
    const QStringList pinned{QStringLiteral("SOURCE_DATE_EPOCH=1709388309")};
    // The command puts the time into its file names, so the clock is pinned through the
    // environment and the same stamp is worked out here. It has to be local time: 1709388309 is
    // 14:05:09 UTC, so on a machine set to UTC the stamp ends in 14-05-09, and in other zones it
    // is shifted accordingly.
    const QString stamp = QDateTime::fromSecsSinceEpoch(1709388309, Qt::UTC)
                              .toLocalTime()
                              .toString(QStringLiteral("dd-MM-yyyy HH-mm-ss"));
    TRun run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books,
                       test::TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv"))},
                      dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList base{QStringLiteral("export"),
                           QStringLiteral("--books"),
                           books,
                           QStringLiteral("--account"),
                           account,
                           QStringLiteral("--out"),
                           out};
    // Serves for queries and for updates, whose empty result is ignored. A fresh connection is
    // opened and removed on every call, so the test holds no connection to the books while the
    // command runs. EXPECT is used because the ASSERT macros return without a value and cannot
    // stand in a function that returns one.
    auto sql = [&](const QString &statement) {
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-export-check"));
            db.setDatabaseName(books + QStringLiteral("/obbnkdnl.dat"));
            EXPECT_TRUE(db.open());
            rows = test::SqlRows(db, statement);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cli-export-check"));
        return rows;
    };
    // Hidden files are included so that a leftover under a hidden name would be noticed too. A
    // folder that does not exist gives an empty list, so an expected empty list holds in both
    // cases.
    auto outFiles = [&] { return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name); };

    // The statement CSV: every line of the view, named with the pinned time, nothing marked.
    run = RunCli(base
                     + QStringList{QStringLiteral("--type"), QStringLiteral("15"), QStringLiteral("--name"),
                                   QStringLiteral("stmt")},
                 dir.path(), pinned);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The given name, the stamp and the ending are joined with a space before the dot. The path is
    // compared as part of the whole output.
    const QString statementFile = out + QStringLiteral("/stmt") + stamp + QStringLiteral(" .csv");
    EXPECT_EQ(run.Out, QStringLiteral("wrote ") + statementFile + QStringLiteral("\n5 lines exported\n"));
    EXPECT_TRUE(ReadAll(statementFile).startsWith("Tillora Statement\r\n"));

    // A narrower period for one run; the saved period is left as it was.
    const QString periodSql = QStringLiteral("SELECT SSEARCH||'='||SAPPLY FROM ObkParams WHERE SSEARCH LIKE 'saveAs%' "
                                             "AND SAPPLY<>'' ORDER BY SSEARCH");
    // The stored period is read as sorted "key=value" rows before the run and compared with the
    // same query afterwards, so any value that is added, changed or lost shows up as a difference.
    const QStringList savedPeriod = sql(periodSql);
    run = RunCli(base
                     + QStringList{QStringLiteral("--type"), QStringLiteral("15"), QStringLiteral("--name"),
                                   QStringLiteral("day"), QStringLiteral("--from"), QStringLiteral("2021-03-01"),
                                   QStringLiteral("--to"), QStringLiteral("2021-03-01")},
                 dir.path(), pinned);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // One of the five lines lies on the chosen day. The wording does not change for a count of
    // one.
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("\n1 lines exported\n"))) << run.Out.toStdString();
    EXPECT_EQ(sql(periodSql), savedPeriod);

    // Xero: the allocated lines once; the next run finds nothing and writes nothing.
    sql(QStringLiteral("UPDATE DnlBanks SET SAllocate='4000' WHERE WRecordNo IN (SELECT WRecordNo FROM DnlBanks ORDER "
                       "BY WRecordNo LIMIT 4)"));
    // Starting without the folder makes the later count of files begin at zero, and shows that
    // this export type creates its folder itself.
    QDir(out).removeRecursively();
    run = RunCli(base + QStringList{QStringLiteral("--type"), QStringLiteral("14")}, dir.path(), pinned);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out,
              QStringLiteral("wrote ") + out + QStringLiteral("/BankFiles ") + account + stamp
                  + QStringLiteral(" .csv\n4 lines exported\n"));
    // Four of the five lines were given an account above, and just those may carry the marks of an
    // export. All three columns are tested in one condition, so a line that was only partly marked
    // would not be counted.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BExported=1 AND BCanExport=0 AND BUSEFORBATCH=-1")),
        QStringList{QStringLiteral("4")});
    // A later time is pinned on purpose: if this run wrongly wrote a file, it would get another
    // name, and the count below would be 2. With the same time it could have overwritten the first
    // file unnoticed.
    run = RunCli(base + QStringList{QStringLiteral("--type"), QStringLiteral("14")}, dir.path(),
                 {QStringLiteral("SOURCE_DATE_EPOCH=1709388400")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("0 lines exported\n"));
    EXPECT_EQ(outFiles().size(), 1);

    // Pastel: the 40-character question holds without --yes; with it the run goes on and
    // fails on the missing financial period of personal books, keeping nothing.
    sql(QStringLiteral("UPDATE DnlBanks SET BCanExport=1, BExported=0, BUSEFORBATCH=0, "
                       "SDescription='A DESCRIPTION THAT IS LONGER THAN FORTY CHARACTERS'"));
    QDir(out).removeRecursively();
    run = RunCli(base + QStringList{QStringLiteral("--type"), QStringLiteral("1")}, dir.path(), pinned);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("--yes"))) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QString());
    // The yes answers only the question about the length. The run then goes on and meets the next
    // obstacle, the date check, which it must not override.
    run = RunCli(base + QStringList{QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--yes")}, dir.path(),
                 pinned);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Date out of financial Year"))) << run.Err.toStdString();
    EXPECT_EQ(outFiles(), QStringList());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BExported=1")), QStringList{QStringLiteral("0")});

    // Usage errors and types without a writer.
    for (const QStringList &extra :
         {QStringList{QStringLiteral("--type"), QStringLiteral("3")},
          QStringList{QStringLiteral("--type"), QStringLiteral("8")}, QStringList{},
          QStringList{QStringLiteral("--type"), QStringLiteral("15"), QStringLiteral("--from"),
                      QStringLiteral("2021-03-01")},
          QStringList{QStringLiteral("--type"), QStringLiteral("15"), QStringLiteral("stray")}}) {
        run = RunCli(base + extra, dir.path(), pinned);
        EXPECT_EQ(run.ExitCode, 2) << extra.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(run.Err.isEmpty());
    }
    // Repeats the first variant to look at its message: for type 3 it has to point the user to the
    // option that does apply.
    run = RunCli(base + QStringList{QStringLiteral("--type"), QStringLiteral("3")}, dir.path(), pinned);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("--direct"))) << run.Err.toStdString();
    EXPECT_EQ(outFiles(), QStringList());

    // Palladium documents need the package's document counter, which personal books lack:
    // nothing is written, sent or marked.
    const struct {
        QStringList Extra;
        const char *Says;
    } palladium[] = {{{QStringLiteral("--type"), QStringLiteral("5")}, "No document number could be kept"},
                     {{QStringLiteral("--type"), QStringLiteral("5"), QStringLiteral("--direct")},
                      "Palladium Integration API Not Found"}};
    for (const auto &p : palladium) {
        run = RunCli(base + p.Extra, dir.path(), pinned);
        EXPECT_EQ(run.ExitCode, 1) << p.Extra.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(p.Says))) << run.Err.toStdString();
    }
    EXPECT_EQ(outFiles(), QStringList());
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BExported=1")), QStringList{QStringLiteral("0")});
}

// The books as the command left them: the rows of a query, each as its columns joined by "|".
static QStringList BooksRows(const QString &books, const QString &statement)
{
    // The statement may also be an INSERT or UPDATE, as the tests below use it; the list returned
    // is then of no interest. The connection is opened and removed within the call, with the inner
    // block ending the life of the handle before removeDatabase.
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-books-check"));
        db.setDatabaseName(books + QStringLiteral("/obbnkdnl.dat"));
        EXPECT_TRUE(db.open());
        rows = test::SqlRows(db, statement);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-books-check"));
    return rows;
}

// Follows the link between a statement account and a cash book: absent after the import, refused
// for unsuitable accounts, set, used in the name of an export, and finally removed. Removal
// depends on whether the account still has transactions.
TEST(Cli, BanksAreLinkedListedAndUnlinkedAndTheExportTakesTheCashBook)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(books);
    const QString account = QStringLiteral("62512345678");
    TRun run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books,
                       test::TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv"))},
                      dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Gives the books account 8400, which link accepts as a cash book below. Account 4000 is not
    // inserted here, and link must refuse it.
    BooksRows(books,
              QStringLiteral("INSERT INTO Account (SAccountCode,SDescription,WAccountTypeID,BSubAccounts,WFinCat) "
                             "VALUES ('8400','Cheque Account',0,0,960)"));
    const QStringList where{QStringLiteral("--books"), books};
    // Arguments in "before" are placed ahead of the command name, where the tests put the answers
    // --yes and --no; the books folder is added at the end.
    auto banks = [&](const QStringList &args, const QStringList &before = {}) {
        return RunCli(before + QStringList{QStringLiteral("banks")} + args + where, dir.path());
    };
    const QString header = QStringLiteral("Statement account\tCash book\tDescription\tWithdrawals\tDeposits\n");

    // The import listed the account without a cash book.
    run = banks({QStringLiteral("list")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Cash book and description are empty, which leaves three tabs in a row, and both directions
    // start as G. Comparing the whole output shows that the import listed one account and no more.
    EXPECT_EQ(run.Out, header + account + QStringLiteral("\t\t\tG\tG\n"));

    // Refusals: not a bank account of the books, a kind outside G, C and S, a missing option.
    run = banks({QStringLiteral("link"), QStringLiteral("--account"), account, QStringLiteral("--cashbook"),
                 QStringLiteral("4000")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("4000 is not a bank account of these books"))) << run.Err.toStdString();
    run = banks({QStringLiteral("link"), QStringLiteral("--account"), account, QStringLiteral("--cashbook"),
                 QStringLiteral("8400"), QStringLiteral("--deposits"), QStringLiteral("X")});
    EXPECT_EQ(run.ExitCode, 2);
    run = banks({QStringLiteral("link"), QStringLiteral("--account"), account});
    EXPECT_EQ(run.ExitCode, 2);

    // The lower-case s must come back as S, and the deposits, which are not mentioned, as G.
    run = banks({QStringLiteral("link"), QStringLiteral("--account"), account, QStringLiteral("--cashbook"),
                 QStringLiteral("8400"), QStringLiteral("--withdrawals"), QStringLiteral("s")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Linked 62512345678 to 8400 Cheque Account (withdrawals S, deposits G)\n"));
    run = banks({QStringLiteral("list")});
    EXPECT_EQ(run.Out, header + account + QStringLiteral("\t8400\tCheque Account\tS\tG\n"));

    // The export of the linked account is named after its cash book.
    BooksRows(books, QStringLiteral("UPDATE DnlBanks SET SAllocate='4000'"));
    run = RunCli({QStringLiteral("export"), QStringLiteral("--books"), books, QStringLiteral("--account"), account,
                  QStringLiteral("--out"), out, QStringLiteral("--type"), QStringLiteral("14")},
                 dir.path(), {QStringLiteral("SOURCE_DATE_EPOCH=1709388309")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("wrote ") + out + QStringLiteral("/BankFiles 8400")))
        << run.Out.toStdString();

    // An account with transactions stays; one without goes once the question is answered Yes.
    run = banks({QStringLiteral("unlink"), QStringLiteral("--account"), account}, {QStringLiteral("--yes")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.endsWith(
        QStringLiteral("answered Yes\nPlease Delete all transactions attached to this Bank Statement First\n")))
        << run.Err.toStdString();
    // This account was never imported and has no lines; linking it is enough to enter it in the
    // list. It can therefore show both answers: no keeps it and ends with 1, yes removes it.
    run = banks({QStringLiteral("link"), QStringLiteral("--account"), QStringLiteral("4012345678"),
                 QStringLiteral("--cashbook"), QStringLiteral("8400")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    run = banks({QStringLiteral("unlink"), QStringLiteral("--account"), QStringLiteral("4012345678")},
                {QStringLiteral("--no")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, QStringLiteral("Kept 4012345678\n"));
    run = banks({QStringLiteral("unlink"), QStringLiteral("--account"), QStringLiteral("4012345678")},
                {QStringLiteral("--yes")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Removed 4012345678\n"));
    // Looks past the messages into the table: of the two accounts, only the one with transactions
    // may be left.
    EXPECT_EQ(BooksRows(books, QStringLiteral("SELECT SSEARCH FROM ObkParams WHERE WTypeID=3")), QStringList{account});
}

TEST(Cli, SettingsAreCheckedAsTheWindowChecksThemAndThePasswordNeverShows)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    // The last parameter is fed to the program's standard input, which is the way a password has
    // to be given. Each call names the same books, so a value set by one run is read back by the
    // next.
    auto settings = [&](const QStringList &args, const QByteArray &input = {}) {
        return RunCli(QStringList{QStringLiteral("settings")} + args + QStringList{QStringLiteral("--books"), books},
                      dir.path(), {}, input);
    };
    TRun run = settings({QStringLiteral("set"), QStringLiteral("Date_Fmt"), QStringLiteral("1")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Date_Fmt = 1\n"));
    // The name is written in lower case here although it was set with capitals, so lookup must not
    // depend on case.
    run = settings({QStringLiteral("get"), QStringLiteral("date_fmt")});
    EXPECT_EQ(run.Out, QStringLiteral("1\n"));
    // The grouping symbol may not be the decimal symbol.
    run = settings({QStringLiteral("set"), QStringLiteral("NumGroupSep"), QStringLiteral(".")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("must differ"))) << run.Err.toStdString();
    run = settings({QStringLiteral("get"), QStringLiteral("NumGroupSep")});
    // The refused value must leave the old one in place, which is a single space followed by the
    // line break of the output.
    EXPECT_EQ(run.Out, QStringLiteral(" \n"));
    // This name is refused with 2 whatever the value, unlike the separator above, whose value was
    // rejected with 1.
    run = settings({QStringLiteral("set"), QStringLiteral("GEN_NextBat_NBR"), QStringLiteral("5")});
    EXPECT_EQ(run.ExitCode, 2);

    // The password: never from the command line, never printed, never in the books or
    // bostand.cfg.
    run = settings({QStringLiteral("set"), QStringLiteral("Email_Feed_Password"), QStringLiteral("on-the-line")});
    EXPECT_EQ(run.ExitCode, 2);
    run = settings({QStringLiteral("set"), QStringLiteral("Email_Feed_Password")}, "mailbox-secret\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("mailbox-secret")));
    run = settings({QStringLiteral("get"), QStringLiteral("Email_Feed_Password")});
    EXPECT_EQ(run.Out, QStringLiteral("(stored)\n"));
    // The data file is searched as raw bytes, so the text would be found in any table or column
    // that held it in clear.
    EXPECT_FALSE(ReadAll(books + QStringLiteral("/obbnkdnl.dat")).contains("mailbox-secret"));
    EXPECT_FALSE(ReadAll(dir.filePath(QStringLiteral("bostand.cfg"))).contains("mailbox-secret"));
}

// Local books of module 14 are made by name, filled from a chart file, extended by hand and
// reduced again. Throughout, a refused or failed step must leave nothing behind, which the
// listings at the end confirm together.
TEST(Cli, LocalBooksAreMadeFilledFromMasterFilesAndKeptByAccount)
{
    QTemporaryDir dir;
    const TRun added = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"),
                               QStringLiteral("14"), QStringLiteral("--name"), QStringLiteral("Acme")},
                              dir.path());
    ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
    const QString folder = dir.path() + QStringLiteral("/Xero/Acme");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Company/tilloradata.fdb")));
    // The name becomes a folder below Xero, so "../x" would lead from there to a folder x directly
    // in the test folder. The check after it looks in exactly that place.
    const TRun refused = RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"),
                                 QStringLiteral("14"), QStringLiteral("--name"), QStringLiteral("../x")},
                                dir.path());
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/x")));

    const QStringList books{QStringLiteral("--module"), QStringLiteral("14"), QStringLiteral("--books"), folder};
    const QString chart = dir.path() + QStringLiteral("/chart.csv");
    // Truncates, so a second call replaces the earlier content completely. The assertions inside
    // leave only the lambda, not the test around it.
    auto write = [](const QString &path, const QByteArray &content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    write(chart, "*Code,*Name,*Type,*Tax Code\n200,Sales,Revenue,Standard Rate Sales\n090,Cheque,Bank,\n");
    const QStringList import = QStringList{QStringLiteral("masters"), QStringLiteral("import")} + books
        + QStringList{QStringLiteral("--kind"), QStringLiteral("ledger"), chart};
    // The same file is imported twice and only the expected text changes. Both runs read 2
    // accounts, but the second finds them by their codes and counts 0 as new.
    for (const char *expected :
         {"imported chart.csv: 2 ledger accounts (2 new)", "imported chart.csv: 2 ledger accounts (0 new)"}) {
        const TRun run = RunCli(import, dir.path());
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out.trimmed(), QString::fromLatin1(expected));
    }
    write(chart, "*Code,*Name,*Type,*Tax Code\n300,Rent,Expense,\n\"Broken,Expense,\n");
    const TRun broken = RunCli(import, dir.path());
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_TRUE(broken.Err.contains(QStringLiteral("Line 3"))) << broken.Err.toStdString();

    const QStringList accounts = QStringList{QStringLiteral("accounts")};
    const TRun add = RunCli(accounts + QStringList{QStringLiteral("add")} + books
                                + QStringList{QStringLiteral("--kind"), QStringLiteral("G"), QStringLiteral("--name"),
                                              QStringLiteral("Staff Welfare"), QStringLiteral("--category"),
                                              QStringLiteral("Expense")},
                            dir.path());
    EXPECT_EQ(add.ExitCode, 0) << add.Err.toStdString();
    EXPECT_TRUE(add.Out.startsWith(QStringLiteral("added "))) << add.Out.toStdString();
    // The user's own code, once: the same code again is refused and stores nothing.
    const QStringList typed = accounts + QStringList{QStringLiteral("add")} + books
        + QStringList{QStringLiteral("--kind"),   QStringLiteral("G"),      QStringLiteral("--name"),
                      QStringLiteral("Tea Fund"), QStringLiteral("--code"), QStringLiteral("7150")};
    const TRun own = RunCli(typed, dir.path());
    EXPECT_EQ(own.ExitCode, 0) << own.Err.toStdString();
    EXPECT_EQ(own.Out, QStringLiteral("added 7150\tTea Fund\n"));
    const TRun twice = RunCli(typed, dir.path());
    EXPECT_EQ(twice.ExitCode, 1);
    EXPECT_TRUE(twice.Err.contains(QStringLiteral("The code 7150 is already used"))) << twice.Err.toStdString();
    // A code is what account codes are made of, never markup or a formula for the package.
    for (const char *bad : {"<b>7160</b>", "=SUM(A1)", "-7160"}) {
        QStringList args = typed;
        args.last() = QString::fromLatin1(bad);
        const TRun refused = RunCli(args, dir.path());
        // Only a code other than 0 is asked for: a value that begins with a minus sign may be
        // refused as an argument or as an account code, and either is right.
        EXPECT_NE(refused.ExitCode, 0) << bad;
    }
    const TRun list = RunCli(accounts + QStringList{QStringLiteral("list")} + books
                                 + QStringList{QStringLiteral("--kind"), QStringLiteral("G")},
                             dir.path());
    EXPECT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    EXPECT_TRUE(list.Out.contains(QStringLiteral("200\tSales\tRevenue\n"))) << list.Out.toStdString();
    EXPECT_TRUE(list.Out.contains(QStringLiteral("\tStaff Welfare\tExpense\n"))) << list.Out.toStdString();
    // The code the first add printed is the one stored.
    EXPECT_TRUE(
        list.Out.contains(add.Out.mid(6, add.Out.indexOf(QLatin1Char('\t')) - 6) + QStringLiteral("\tStaff Welfare")))
        << add.Out.toStdString();
    // Exactly one row, so the second add with the same code, which was refused above, stored
    // nothing.
    EXPECT_EQ(list.Out.count(QStringLiteral("\tTea Fund\t")), 1) << list.Out.toStdString();
    EXPECT_FALSE(list.Out.contains(QStringLiteral("Rent"))) << "the broken file left nothing";
    const TRun remove = RunCli(accounts + QStringList{QStringLiteral("remove")} + books
                                   + QStringList{QStringLiteral("--kind"), QStringLiteral("G"),
                                                 QStringLiteral("--code"), QStringLiteral("200")},
                               dir.path());
    EXPECT_EQ(remove.ExitCode, 0) << remove.Err.toStdString();
    // The account went with the first removal, so the same request now finds nothing and ends with
    // 1.
    const TRun again = RunCli(accounts + QStringList{QStringLiteral("remove")} + books
                                  + QStringList{QStringLiteral("--kind"), QStringLiteral("G"), QStringLiteral("--code"),
                                                QStringLiteral("200")},
                              dir.path());
    EXPECT_EQ(again.ExitCode, 1);
    const TRun taxes = RunCli(accounts + QStringList{QStringLiteral("list")} + books
                                  + QStringList{QStringLiteral("--kind"), QStringLiteral("T")},
                              dir.path());
    // No step of this test adds a tax entry directly, yet one with the tax name that the chart
    // gives for Sales must be listed.
    EXPECT_TRUE(taxes.Out.contains(QStringLiteral("15\tStandard Rate Sales\t15.00\n"))) << taxes.Out.toStdString();
}

// Lines whose date or amount did not read are named in parse's JSON and in import's output;
// import stores them as read, or leaves them out when asked, and a file of another layout is
// refused with its reason and nothing stored.
TEST(Cli, StatementProblemsAreNamedOnTheCommandLine)
{
    // The books are kept across all runs below, so the final listing shows the sum of what the
    // accepted and the refused import stored.
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const QString checks = test::TestDataPath(QStringLiteral("import/checks/"));
    const QString malformed = checks + QStringLiteral("malformed-lines-34.csv");

    TRun run = RunCli({QStringLiteral("parse"), malformed}, dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The quotation marks around the quoted line are escaped once more for JSON, hence the
    // backslashes within the text. The date 20120231 has the right form but names 31 February,
    // which does not exist. The command still ends with 0, as the problem is reported and does not
    // stop the reading.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("\"warnings\": [\"Line 3 \\\"20120231,CARD PURCHASE")))
        << run.Out.toStdString();

    run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                  QStringLiteral("4012345678"), QStringLiteral("--leave-out-problem-lines"), malformed},
                 dir.path());
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Warning: Line 4 \"20120301,DEBIT ORDER,,900.00\": it has no amount")))
        << run.Err.toStdString();
    // Three lines stored and two left out. The two are still named on standard error, so leaving
    // them out does not silence the warning.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("3 new, 0 already stored, 0 allocated by rules, 2 left out, batch")))
        << run.Out.toStdString();

    const QString foreign = checks + QStringLiteral("foreign-dates-34.csv");
    // The layout is recognised but the dates contradict it, which makes this a failure with 1
    // rather than an unknown file with 2. The import below must refuse the same file.
    run = RunCli({QStringLiteral("parse"), foreign}, dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("looks like layout 34, but its dates are not in the form YYYYMMDD")))
        << run.Err.toStdString();
    run = RunCli({QStringLiteral("import"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                  QStringLiteral("4012345678"), foreign},
                 dir.path());
    EXPECT_EQ(run.ExitCode, 1);
    run = RunCli({QStringLiteral("list"), QStringLiteral("--books"), books}, dir.path());
    EXPECT_EQ(run.Out.count(QLatin1Char('\n')), 4) << "the header and the three lines kept: " << run.Out.toStdString();
}

// The books' check over months of statements, on personal and on stand-alone (embedded
// Firebird) books: no break while they meet (exit 0), a missing month named (exit 3), and the
// break gone once the month is imported.
TEST(Cli, CheckNamesAMissingStatementUntilItIsImported)
{
    QTemporaryDir dir;
    // Writes a statement with the common header and returns its path. The file is closed when the
    // lambda returns, before the program reads it.
    const auto statement = [&](const char *name, const char *lines) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("Date,Description,Amount,Balance\r\n") + lines);
        return path;
    };
    // The three months form one chain. January opens at 6000 - 1000 = 5000 and closes at 5800;
    // February opens at 5500 + 300 = 5800 and closes at 6200; March opens at 6100 + 100 = 6200.
    // Leaving out February therefore leaves a difference of 400 between 5800 and 6200. Changing
    // any amount breaks the figures expected below.
    const QString january = statement("january.csv",
                                      "20210104,CLIENT PAYMENT,1000.00,6000.00\r\n"
                                      "20210129,RENT,-200.00,5800.00\r\n");
    const QString february = statement("february.csv",
                                       "20210201,DEBIT ORDER,-300.00,5500.00\r\n"
                                       "20210226,CLIENT PAYMENT,700.00,6200.00\r\n");
    const QString march = statement("march.csv",
                                    "20210301,BANK FEES,-100.00,6100.00\r\n"
                                    "20210331,INTEREST,-50.00,6050.00\r\n");
    ASSERT_EQ(RunCli({QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"), QStringLiteral("15"),
                      QStringLiteral("--name"), QStringLiteral("Acme")},
                     dir.path())
                  .ExitCode,
              0);
    const QString personal = dir.filePath(QStringLiteral("personal"));
    QDir().mkpath(personal);
    // Both kinds of books go through the same steps and must print the same text; the list holds
    // the arguments that select the books, and they are put into every command.
    for (const QStringList &books :
         {QStringList{QStringLiteral("--books"), personal},
          QStringList{QStringLiteral("--module"), QStringLiteral("15"), QStringLiteral("--books"),
                      dir.path() + QStringLiteral("/Standalone/Acme")}}) {
        const auto import = [&](const QString &file) {
            return RunCli(QStringList{QStringLiteral("import")} + books
                              + QStringList{QStringLiteral("--account"), QStringLiteral("4012345678"), file},
                          dir.path());
        };
        const QStringList check = QStringList{QStringLiteral("check")} + books;
        ASSERT_EQ(import(january).ExitCode, 0);
        TRun run = RunCli(check, dir.path());
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        // The opening balance is not in the file: it is the balance after the first line less its
        // amount, 6 000.00 - 1 000.00.
        EXPECT_TRUE(run.Out.contains(QStringLiteral(
            "  statement 04/01/2021 - 29/01/2021  opening 5 000.00  closing 5 800.00  2 lines  batch 100\n")))
            << run.Out.toStdString();

        // March follows January directly. The import succeeds and only warns, because the lines
        // themselves are good. The date given for the books is the day before the new statement
        // begins, not the day of January's last line.
        run = import(march);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Warning: The books close at 5 800.00 on 28/02/2021; this "
                                                    "statement opens at 6 200.00 on 01/03/2021 (400.00 apart).")))
            << run.Err.toStdString();
        run = RunCli(check, dir.path());
        // Exit code 3 keeps a check that found breaks apart from one that could not be carried
        // out. The gap runs from the day after January's last line, the 29th, to the day before
        // March's first.
        EXPECT_EQ(run.ExitCode, 3) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_TRUE(
            run.Out.contains(QStringLiteral("  gap: No statement and no line from 30/01/2021 to 28/02/2021.\n")))
            << run.Out.toStdString();
        // The warning was given by an earlier process, so its text must have been kept in the
        // books for this run to repeat it.
        EXPECT_TRUE(run.Out.contains(QStringLiteral("    warned at import: The books close at 5 800.00")))
            << run.Out.toStdString();
        EXPECT_TRUE(run.Out.endsWith(QStringLiteral("2 breaks between the statements.\n"))) << run.Out.toStdString();
        // The same in the report, its balance drawn over time with the gap marked.
        const QString pdf = dir.filePath(QStringLiteral("continuity.pdf"));
        run = RunCli(
            QStringList{QStringLiteral("report"), QStringLiteral("continuity")} + books
                + QStringList{QStringLiteral("--account"), QStringLiteral("4012345678"), QStringLiteral("--pdf"), pdf},
            dir.path());
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        // The content of the PDF is checked only where this tool is installed; elsewhere the exit
        // code of the report has to do. The final dash makes the tool write the text to standard
        // output.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (!pdftotext.isEmpty()) {
            QProcess text;
            text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished());
            const QString out = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(out.contains(QStringLiteral("Statements: 2, breaks: 2"))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("Books 5 800.00, statement 6 200.00"))) << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("No statement, no line"))) << out.toStdString();
        }

        // February arrives after March. The check must order the statements by their dates and not
        // by their import, and the warning kept with March must no longer count as a break once
        // the balances meet.
        EXPECT_EQ(import(february).ExitCode, 0);
        run = RunCli(check, dir.path());
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
        EXPECT_TRUE(run.Out.endsWith(QStringLiteral("No break between the statements.\n"))) << run.Out.toStdString();
    }
}

namespace {

// Personal books made by the command itself, holding `count` allocated lines of account 111 in
// March 2021, each named "Payment N of" so that the files that hold a line can be counted.
QString BooksWithLines(const QTemporaryDir &dir, int count)
{
    const QString books = dir.filePath(QStringLiteral("books"));
    // The program makes the books itself, so the tables have its real form; only the lines are
    // then put in directly.
    const TRun made = RunCli(
        {QStringLiteral("upgrade"), QStringLiteral("--module"), QStringLiteral("0"), QStringLiteral("--books"), books},
        dir.path());
    EXPECT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cli-lines"));
        db.setDatabaseName(books + QStringLiteral("/obbnkdnl.dat"));
        EXPECT_TRUE(db.open());
        // One transaction for all lines: SQLite would otherwise commit, and wait for the disk,
        // once for every line, which adds up at the 300 lines some tests ask for.
        db.transaction();
        for (int no = 1; no <= count; ++no) {
            test::TBankLine line;
            line.RecordNo = no;
            line.Date = QDate(2021, 3, 1 + no % 28);
            // Odd lines take 12.50 out and even lines bring 40.00 in, so each set of two or more
            // lines has both directions.
            line.Cents = no % 2 ? -1250 : 4000;
            line.Memo = QStringLiteral("Payment %1 of the month").arg(no);
            line.Description = line.Memo;
            // The exports of type 14 take only lines with an account, so every line gets one.
            line.Allocate = QStringLiteral("4000");
            line.DayLine = no;
            test::InsertBankLine(db, line);
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cli-lines"));
    return books;
}

// The account and the period fit the lines that BooksWithLines makes, so a first export has to
// find all of them. The key is the number of the export type.
QStringList ExportArguments(const QString &books, const QString &out, int key)
{
    return {QStringLiteral("export"),
            QStringLiteral("--books"),
            books,
            QStringLiteral("--account"),
            QStringLiteral("111"),
            QStringLiteral("--out"),
            out,
            QStringLiteral("--type"),
            QString::number(key),
            QStringLiteral("--from"),
            QStringLiteral("2021-03-01"),
            QStringLiteral("--to"),
            QStringLiteral("2021-03-31")};
}

// How many of the files in the folder that a package would read hold line `no`.
int FilesHolding(const QString &folder, int no)
{
    // The word "of" closes the number: without it, a search for payment 1 would also match payment
    // 10. Files ending in .part are passed over because they are not finished. The result counts
    // files, not how often the line occurs within one.
    const QByteArray name = QStringLiteral("Payment %1 of").arg(no).toUtf8();
    int files = 0;
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        if (!file.endsWith(QLatin1String(".part")) && ReadAll(folder + QLatin1Char('/') + file).contains(name))
            ++files;
    return files;
}

int MarkedLines(const QString &books)
{
    // A line counts only when all three marks are set together. If the query gave no row, value(0)
    // would be an empty string and the result 0.
    return BooksRows(books,
                     QStringLiteral("SELECT COUNT(*) FROM DnlBanks WHERE BExported=1 AND BCanExport=0 AND "
                                    "BUSEFORBATCH=-1"))
        .value(0)
        .toInt();
}

} // namespace

// Exports of a few kilobytes to a full disk: once only the flush of the file's buffer saw the
// refusal, and the command said "N lines exported" over an empty file. Now it fails with the
// system's reason, keeps no file and marks nothing; once the disk has room it exports each line
// once.
TEST(Cli, ExportToAFullDiskFailsWithTheSystemsReasonAndKeepsNothing)
{
    // Built from the error number instead of being written out, since the wording of the system's
    // message depends on the platform and its language.
    const QString full = SystemErrorText(ENOSPC);
    for (const int key : {2, 10, 14}) {
        SCOPED_TRACE(key);
        // Every type gets a new file system, so the space freed for one does not help the next.
        // Skipping leaves the whole test, not just this round of the loop.
        test::TFullFileSystem disk;
        if (!disk.Active())
            GTEST_SKIP() << "a small file system cannot be mounted here (mounting needs root)";
        QTemporaryDir dir;
        // The books lie in the ordinary temporary folder and only the export goes to the full
        // disk, so the failure can come from the output file and not from the database.
        const QString books = BooksWithLines(dir, 5);
        TRun run = RunCli(ExportArguments(books, disk.Folder(), key), dir.path());
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("lines exported"))) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(full)) << run.Err.toStdString();
        // Hidden files are listed too, so a temporary file left under such a name would also fail
        // the test.
        EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_EQ(MarkedLines(books), 0);

        disk.Free();
        // The same arguments as before: since the failed run marked nothing, all 5 lines must
        // still be waiting. Lines marked too early would be missing here.
        run = RunCli(ExportArguments(books, disk.Folder(), key), dir.path());
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.endsWith(QStringLiteral("\n5 lines exported\n"))) << run.Out.toStdString();
        EXPECT_EQ(MarkedLines(books), 5);
        for (int no = 1; no <= 5; ++no)
            EXPECT_EQ(FilesHolding(disk.Folder(), no), 1) << "line " << no;
    }
}

// A report written to a full disk, whole or in part: the command said "wrote" over the
// beginning of the report. Now it fails with the system's reason and leaves no file.
TEST(Cli, ReportToAFullDiskFailsWithTheSystemsReason)
{
    // With 0 free bytes even a small report fails at once. With 8192 bytes and 300 lines the
    // beginning fits and the rest does not, so the failure comes after data has already reached
    // the disk, and that part has to be removed again.
    const struct {
        const char *Name;
        const char *Option;
        qint64 FreeBytes;
        int Lines;
    } rows[] = {{"SmallHtml", "--html", 0, 5},
                {"HtmlPartlyWritten", "--html", 8192, 300},
                {"PdfPartlyWritten", "--pdf", 8192, 300}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        test::TFullFileSystem disk(row.FreeBytes);
        if (!disk.Active())
            GTEST_SKIP() << "a small file system cannot be mounted here (mounting needs root)";
        QTemporaryDir dir;
        const QString books = BooksWithLines(dir, row.Lines);
        // The name has no ending: the option alone decides between HTML and PDF, and one path
        // serves for all rows.
        const QString file = disk.Folder() + QStringLiteral("/listing");
        const TRun run = RunCli({QStringLiteral("report"), QStringLiteral("listing"), QStringLiteral("--books"), books,
                                 QStringLiteral("--account"), QStringLiteral("111"), QStringLiteral("--from"),
                                 QStringLiteral("2021-03-01"), QStringLiteral("--to"), QStringLiteral("2021-03-31"),
                                 QString::fromLatin1(row.Option), file},
                                dir.path());
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
        EXPECT_FALSE(run.Out.contains(QStringLiteral("wrote"))) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(SystemErrorText(ENOSPC))) << run.Err.toStdString();
        EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// The export killed (SIGKILL, as a crash or a power cut) at each stage of a file export, then
// run again: whatever the stage, the package finds each line in exactly one file, the books
// mark each line once, and no temporary file and no record of the run remain.
struct TKillRow {
    // Becomes part of the test's name through the generator at the end, so it must be unique and
    // made of letters, digits and underscores only.
    const char *Name;
    int Key;
    // Handed to the program through its environment to say where it shall kill itself; the test
    // also compares it to know which message to expect.
    const char *Stage;
    bool Marked; // the killed run's marks were kept
};
// GoogleTest finds this function through the type of its argument and uses it in its messages.
// Without it, the row would be printed as raw bytes.
void PrintTo(const TKillRow &row, std::ostream *os) { *os << row.Name; }

// Carries no state of its own; it exists because parameterised tests need a fixture class that
// names the type of the parameter.
class CliExportKilled : public ::testing::TestWithParam<TKillRow> {};

TEST_P(CliExportKilled, TheNextRunExportsEachLineExactlyOnce)
{
    const TKillRow &row = GetParam();
    constexpr int kLines = 5;
    QTemporaryDir dir;
    const QString books = BooksWithLines(dir, kLines);
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out); // the QuickBooks file goes only into a folder that exists
    const QStringList args = ExportArguments(books, out, row.Key);

    TRun run = RunCli(args, dir.path(),
                      {QStringLiteral("TILLORA_TEST_KILL_EXPORT_AT=") + QString::fromLatin1(row.Stage),
                       QStringLiteral("SOURCE_DATE_EPOCH=1709388309")});
    // A run that finished normally, perhaps because the stage was never reached, would make
    // everything below pass or fail for the wrong reason, so the test stops here.
    ASSERT_TRUE(run.Crashed) << "the run was to be killed at " << row.Stage << ": " << run.Out.toStdString()
                             << run.Err.toStdString();
    // All lines or none: the kill may fall before or after the commit of the marks, but must never
    // leave some of them marked.
    EXPECT_EQ(MarkedLines(books), row.Marked ? kLines : 0);

    // The time is later than that of the killed run, so a file written a second time would stand
    // beside the first under another name and be counted twice, instead of replacing it unseen.
    run = RunCli(args, dir.path(), {QStringLiteral("SOURCE_DATE_EPOCH=1709388400")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // If the killed run kept its marks, there is nothing left to export and the count is 0,
    // although a file may still have to be put in place. Otherwise the marks were rolled back and
    // all 5 lines are exported now.
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("%1 lines exported\n").arg(row.Marked ? 0 : kLines)))
        << run.Out.toStdString();
    // Only a run killed between its marks and its files leaves one to put in place.
    EXPECT_EQ(run.Out.contains(QStringLiteral("finished an interrupted export: wrote ")),
              QByteArray(row.Stage) == "marks-committed")
        << run.Out.toStdString();
    EXPECT_EQ(MarkedLines(books), kLines);
    for (int no = 1; no <= kLines; ++no)
        EXPECT_EQ(FilesHolding(out, no), 1)
            << "line " << no << " in " << QDir(out).entryList().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(QDir(out).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
    // The table of pending files must be empty, or a later run would try to finish this export
    // again.
    EXPECT_EQ(BooksRows(books, QStringLiteral("SELECT COUNT(*) FROM ObkExportFiles")), QStringList{"0"});

    // A third run compares the entire output: no line is left to export and no interrupted export
    // is reported once more.
    run = RunCli(args, dir.path(), {QStringLiteral("SOURCE_DATE_EPOCH=1709388500")});
    EXPECT_EQ(run.Out, QStringLiteral("0 lines exported\n"));
}

// Three export types are each killed at the same five stages, which gives 15 tests. The
// expectation about the marks changes at one point: false while files and marks are being written,
// true from the commit on. A new stage belongs on the side of that point where it happens.
INSTANTIATE_TEST_SUITE_P(Cli, CliExportKilled,
                         ::testing::Values(TKillRow{"QuickBooksFilesWritten", 2, "files-written", false},
                                           TKillRow{"QuickBooksMarksWritten", 2, "marks-written", false},
                                           TKillRow{"QuickBooksMarksCommitted", 2, "marks-committed", true},
                                           TKillRow{"QuickBooksFilePlaced", 2, "file-placed", true},
                                           TKillRow{"QuickBooksFilesPlaced", 2, "files-placed", true},
                                           TKillRow{"SageOneFilesWritten", 10, "files-written", false},
                                           TKillRow{"SageOneMarksWritten", 10, "marks-written", false},
                                           TKillRow{"SageOneMarksCommitted", 10, "marks-committed", true},
                                           TKillRow{"SageOneFilePlaced", 10, "file-placed", true},
                                           TKillRow{"SageOneFilesPlaced", 10, "files-placed", true},
                                           TKillRow{"XeroFilesWritten", 14, "files-written", false},
                                           TKillRow{"XeroMarksWritten", 14, "marks-written", false},
                                           TKillRow{"XeroMarksCommitted", 14, "marks-committed", true},
                                           TKillRow{"XeroFilePlaced", 14, "file-placed", true},
                                           TKillRow{"XeroFilesPlaced", 14, "files-placed", true}),
                         [](const auto &info) { return std::string(info.param.Name); });
