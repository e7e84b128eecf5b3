// What tillora-cli does with the files it keeps and the files it is given: the settings file
// on a disk that takes no more and when it does not read; files read whole only up to a cap
// and refused when they hold nothing of what they should.
#include "support/cliprocess.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <functional>
#include <memory>

using namespace tillora;
using namespace tillora::test;

namespace {

QStringList BooksAdd(const QString &name, const QString &folder)
{
    return {QStringLiteral("books"),    QStringLiteral("add"),
            QStringLiteral("--module"), QStringLiteral("0"),
            QStringLiteral("--name"),   name,
            QStringLiteral("--books"),  folder};
}

// An archive of the entries (name, bytes), each encrypted when `password` is given.
void WriteArchive(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries,
                  const char *password = nullptr)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, bytes] : entries) {
        const zip_int64_t index = zip_file_add(
            z, name.constData(), zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), 0);
        ASSERT_GE(index, 0);
        if (password) {
            ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256, password), 0);
        }
    }
    ASSERT_EQ(zip_close(z), 0);
}

const QStringList kBooksList{QStringLiteral("books"), QStringLiteral("list"), QStringLiteral("--module"),
                             QStringLiteral("0")};

// A company added in `dataDir`, then one more while `breakDisk` (given the size of the file
// so far) makes writes fail: the command fails with the system's `reason`, says nothing of
// an addition, and the list on disk keeps the first company whole.
void CheckBooksAddOnAFailingDisk(const QString &dataDir, const std::function<TCliOptions(qint64)> &breakDisk,
                                 const std::function<void()> &mendDisk, const QString &reason)
{
    QTemporaryDir books;
    const QString cfg = dataDir + QStringLiteral("bostand.cfg");
    TCliRun run = RunCliIn(dataDir, BooksAdd(QStringLiteral("First"), books.filePath(QStringLiteral("a"))));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray before = test::ReadFileBytes(cfg);

    run = RunCliIn(dataDir, BooksAdd(QStringLiteral("Second"), books.filePath(QStringLiteral("b"))),
                   breakDisk(before.size()));
    mendDisk();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(run.Out.contains(QStringLiteral("added"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(reason)) << run.Err.toStdString();
    EXPECT_EQ(test::ReadFileBytes(cfg), before);
    EXPECT_EQ(QDir(dataDir).entryList({QStringLiteral("*bostand*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("bostand.cfg")});

    run = RunCliIn(dataDir, kBooksList);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("First"))) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Second"))) << run.Out.toStdString();
}

} // namespace

TEST(CliFiles, BooksAddPastTheFileSizeLimitFailsAndKeepsTheList)
{
    QTemporaryDir dir;
    CheckBooksAddOnAFailingDisk(
        dir.path() + QLatin1Char('/'),
        [](qint64 size) {
            TCliOptions options;
            options.ChildSetup = [size] { LimitChildFileSize(size); };
            return options;
        },
        [] {}, QStringLiteral("File too large"));
}

TEST(CliFiles, BooksAddOnAFullDiskFailsAndKeepsTheList)
{
    TFullFileSystem disk(-1);
    if (!disk.Active())
        GTEST_SKIP() << "no small disk can be mounted here (needs root)";
    CheckBooksAddOnAFailingDisk(
        disk.Folder() + QLatin1Char('/'),
        [&](qint64) {
            disk.Fill();
            return TCliOptions();
        },
        [&] { disk.Free(); }, QStringLiteral("No space left on device"));
}

// A read-only command on a settings file that does not read keeps the file aside, says so and
// goes on with the defaults; a file nested far too deep is one of them, not a crash.
TEST(CliFiles, ASettingsFileThatDoesNotReadIsKeptAsideAndSaid)
{
    const QByteArray deep = QByteArray("<bo><books>") + QByteArray("<x>").repeated(5000)
        + QByteArray("</x>").repeated(5000) + QByteArray("</books></bo>");
    for (const QByteArray &content :
         {QByteArray("<bo module=\"0\"><books><personaltl><company name=\"Acme\" server=\"localhost\" datab"),
          QByteArray("\x1f\x8b\x08\x00 not xml at all"), deep}) {
        SCOPED_TRACE(content.left(30).toStdString());
        QTemporaryDir dir;
        const QString cfg = dir.filePath(QStringLiteral("bostand.cfg"));
        test::WriteFileBytes(cfg, content);
        const TCliRun run = RunCliIn(dir.path(), kBooksList);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(QStringLiteral("package 0"))) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("could not be read"))) << run.Err.toStdString();
        const QStringList kept = QDir(dir.path()).entryList({QStringLiteral("bostand.cfg.bad-*")}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_TRUE(run.Err.contains(kept.first())) << run.Err.toStdString();
        EXPECT_EQ(test::ReadFileBytes(dir.filePath(kept.first())), content);
    }
}

// A master file is checked before it is copied beside the books: what is larger than any
// master file (a sparse file that claims gigabytes) or lists no accounts (a statement) is
// refused with the reason, and neither the books nor their master-files folder change.
TEST(CliFiles, MastersImportRefusesWhatIsNoMasterFileBeforeCopyingIt)
{
    QTemporaryDir dir;
    TCliRun run = RunCliIn(dir.path(),
                           {QStringLiteral("books"), QStringLiteral("add"), QStringLiteral("--module"),
                            QStringLiteral("15"), QStringLiteral("--name"), QStringLiteral("Own")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString folder = dir.filePath(QStringLiteral("Standalone/Own"));
    const QStringList books{QStringLiteral("--module"), QStringLiteral("15"), QStringLiteral("--books"), folder};
    const QStringList accounts = QStringList{QStringLiteral("accounts"), QStringLiteral("list")} + books
        + QStringList{QStringLiteral("--kind"), QStringLiteral("G")};
    run = RunCliIn(dir.path(), accounts);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString chart = run.Out;
    ASSERT_TRUE(chart.contains(QStringLiteral("Sales"))) << "the starter chart is in";
    const QStringList kept = QDir(folder + QStringLiteral("/Master Files")).entryList(QDir::Files);

    const QString sparse = dir.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(2) << 30));
    }
    const struct {
        QString File;
        const char *Reason;
    } cases[] = {
        {sparse, "it holds more than 64 MB"},
        {TestDataPath(QStringLiteral("import/statements/absa-header-34.csv")), "is not a list of ledger accounts"},
        {TestDataPath(QStringLiteral("import/archives/windows.zip")), "is not text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        run = RunCliIn(dir.path(),
                       QStringList{QStringLiteral("masters"), QStringLiteral("import")} + books
                           + QStringList{QStringLiteral("--kind"), QStringLiteral("ledger"), c.File});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        EXPECT_TRUE(run.Err.contains(QString::fromLatin1(c.Reason))) << run.Err.toStdString();
        EXPECT_EQ(QDir(folder + QStringLiteral("/Master Files")).entryList(QDir::Files), kept);
        EXPECT_EQ(RunCliIn(dir.path(), accounts).Out, chart);
    }
}

// A statement archive reads on the command line as in the import assistant: parse reads the
// statement it holds (one of several by --entry), import imports each in archive order and
// names it by archive and entry; entries refused by name, and a letter beside the statements,
// are left out with a warning; an encrypted archive opens with the password on standard input
// only. The extracted files go with the command.
TEST(CliFiles, ParseAndImportReadAnArchiveAsTheAssistantDoes)
{
    QTemporaryDir dir;
    QTemporaryDir temp; // the children's temporary folder, to see that nothing stays in it
    const QStringList env{QStringLiteral("TMPDIR=") + temp.path()};
    const QString statements = TestDataPath(QStringLiteral("import/statements/"));
    const QByteArray fnb = test::ReadFileBytes(statements + QStringLiteral("fnb-advanced-24.csv"));
    const QByteArray capitec = test::ReadFileBytes(statements + QStringLiteral("capitec-journal-49.csv"));
    const QString one = dir.filePath(QStringLiteral("one.zip"));
    const QString two = dir.filePath(QStringLiteral("two.ZIP"));
    const QString locked = dir.filePath(QStringLiteral("locked.zip"));
    WriteArchive(one, {{"march.csv", fnb}});
    WriteArchive(two,
                 {{"../evil.csv", "x"}, {"march.csv", fnb}, {"letter.txt", "Dear customer"}, {"april.csv", capitec}});
    WriteArchive(locked, {{"march.csv", fnb}}, "s3cret");
    auto run = [&](const QStringList &args, const QByteArray &input = {}) {
        TCliOptions options;
        options.Env = env;
        options.Input = input;
        return RunCliIn(dir.path(), args, options);
    };

    const TCliRun plain = run({QStringLiteral("parse"), statements + QStringLiteral("fnb-advanced-24.csv")});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err.toStdString();
    TCliRun r = run({QStringLiteral("parse"), one});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, plain.Out);

    r = run({QStringLiteral("parse"), two});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.contains(QStringLiteral("holds 2 statements (march.csv, april.csv)"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("--entry NAME"))) << r.Err.toStdString();
    r = run({QStringLiteral("parse"), QStringLiteral("--entry"), QStringLiteral("MARCH.CSV"), two});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, plain.Out);

    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    const QStringList import{QStringLiteral("import"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                             QStringLiteral("4000123")};
    r = run(import + QStringList{two});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    const QStringList lines = r.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(two + QStringLiteral(": march.csv: account 62512345678, 5 new")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(two + QStringLiteral(": april.csv: account "))) << lines[1].toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("left out ../evil.csv: not a plain file name"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("letter.txt: left out: not a statement of a known layout")))
        << r.Err.toStdString();

    // The encrypted archive: refused without the password and with a wrong one, read with it.
    r = run(import + QStringList{locked});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("protected by a password"))) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("--password-stdin"))) << r.Err.toStdString();
    r = run(import + QStringList{QStringLiteral("--password-stdin"), locked}, "wrong\n");
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("The password does not open the archive"))) << r.Err.toStdString();
    r = run({QStringLiteral("parse"), locked, QStringLiteral("--password-stdin")}, "s3cret\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, plain.Out);
    r = run(import + QStringList{QStringLiteral("--password-stdin"), locked}, "s3cret\n");
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.contains(QStringLiteral("locked.zip: march.csv: account 62512345678, 0 new, 5 already stored")))
        << r.Out.toStdString();

    // An archive that does not open, or holds no statement file, says why.
    const QString damaged = dir.filePath(QStringLiteral("damaged.zip"));
    test::WriteFileBytes(damaged, QByteArray("PK\x03\x04 cut short", 14));
    const QString refused = dir.filePath(QStringLiteral("refused.zip"));
    WriteArchive(refused, {{"../evil.csv", "x"}, {"/etc/passwd", "x"}});
    for (const auto &[archive, reason] : {std::pair{damaged, QStringLiteral("The archive cannot be read")},
                                          std::pair{refused, QStringLiteral("the archive holds no statement file")}}) {
        r = run(import + QStringList{archive});
        EXPECT_EQ(r.ExitCode, 1) << archive.toStdString();
        EXPECT_TRUE(r.Err.contains(reason)) << r.Err.toStdString();
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

// The QuickBooks file goes into a folder that is not there yet, as every other export file.
TEST(CliFiles, TheQuickBooksExportMakesAMissingFolder)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    TCliRun run = RunCliIn(dir.path(),
                           {QStringLiteral("import"), QStringLiteral("--books"), books,
                            TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv"))});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString out = dir.filePath(QStringLiteral("exports/quickbooks"));
    run = RunCliIn(dir.path(),
                   {QStringLiteral("export"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                    QStringLiteral("62512345678"), QStringLiteral("--type"), QStringLiteral("2"),
                    QStringLiteral("--out"), out});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QStringList files = QDir(out).entryList({QStringLiteral("*.iif")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("wrote ") + out + QLatin1Char('/') + files.first()))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("5 lines exported\n"))) << run.Out.toStdString();
}

// Books that cannot be written are refused with the reason said once, not once by the books
// and again by the command.
// Read-only books: a list reads them (opening books at their version writes nothing), and an
// import, which must write, says its error once.
TEST(CliFiles, ReadOnlyBooksListAndAnImportSaysItsErrorOnce)
{
    QTemporaryDir dir;
    const QString books = dir.filePath(QStringLiteral("books"));
    QDir().mkpath(books);
    TCliRun run = RunCliIn(dir.path(), {QStringLiteral("upgrade"), QStringLiteral("--books"), books});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    TReadOnlyFolder file(books + QStringLiteral("/obbnkdnl.dat"));
    TReadOnlyFolder folder(books);
    if (!folder.Active())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    run = RunCliIn(dir.path(), {QStringLiteral("list"), QStringLiteral("--books"), books});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
    run =
        RunCliIn(dir.path(),
                 {QStringLiteral("import"), QStringLiteral("--books"), books, QStringLiteral("--account"),
                  QStringLiteral("4012345678"), TestDataPath(QStringLiteral("import/statements/fnb-advanced-24.csv"))});
    EXPECT_EQ(run.ExitCode, 1);
    const QStringList said = run.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 1) << run.Err.toStdString();
    EXPECT_TRUE(said.first().contains(QStringLiteral("nothing was imported: attempt to write a readonly database")))
        << run.Err.toStdString();
}
