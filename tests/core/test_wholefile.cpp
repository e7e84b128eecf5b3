// Files read whole up to a cap and written whole or not at all.
#include "core/wholefile.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tillora;

namespace {

// Gives the nine permission bits, or 0 if stat fails, so a missing file shows up as a failed
// comparison.
mode_t Mode(const QString &path)
{
    struct stat st {};
    return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : mode_t(0);
}

} // namespace

TEST(WholeFile, AReadStopsAtTheCapWhateverSizeTheFileClaims)
{
    QTemporaryDir dir;
    const QString exact = dir.filePath(QStringLiteral("exact"));
    const QString over = dir.filePath(QStringLiteral("over"));
    test::WriteFileBytes(exact, QByteArray(1000, 'a'));
    test::WriteFileBytes(over, QByteArray(1001, 'a'));
    // The cap itself still fits: 1000 bytes pass and 1001 do not. A refused read hands back no
    // bytes at all, not the first 1000, and an absent file is told apart from other failures by
    // Missing.
    const struct {
        QString Path;
        bool Ok, Missing, TooLarge;
        qsizetype Size;
    } cases[] = {
        {exact, true, false, false, 1000},
        {over, false, false, true, 0},
        // A device has no size and no end: what arrives is counted.
        {QStringLiteral("/dev/zero"), false, false, true, 0},
        {QStringLiteral("/dev/null"), true, false, false, 0},
        {dir.filePath(QStringLiteral("absent")), false, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        const TFileRead read = ReadWholeFile(c.Path, 1000);
        EXPECT_EQ(read.Ok, c.Ok);
        EXPECT_EQ(read.Missing, c.Missing);
        EXPECT_EQ(read.TooLarge, c.TooLarge);
        EXPECT_EQ(read.Bytes.size(), c.Size);
        // An error text is present exactly when the read failed.
        EXPECT_EQ(read.Error.isEmpty(), c.Ok) << read.Error.toStdString();
    }
    // Without a second argument the default cap applies, and the message names it.
    EXPECT_EQ(ReadWholeFile(QStringLiteral("/dev/zero")).Error, QStringLiteral("it holds more than 64 MB"));
}

TEST(WholeFile, TextIsToldFromArchivesWorkbooksAndNoise)
{
    // Form feed and 0x1A pass although they are control characters, while an escape does not. The
    // two binary rows state their length because a QByteArray made from a bare C string would end
    // at the first zero byte.
    const struct {
        const char *Name;
        QByteArray Bytes;
        bool Text;
    } cases[] = {
        {"csv", "Code,Name,Type\r\n1000,Sales,Revenue\r\n", true},
        {"utf-8 and tabs", "Caf\xC3\xA9\tR 12,50\n", true},
        {"page end and end-of-file mark", "a\fb\x1a", true},
        {"empty", QByteArray(), true},
        {"zip", QByteArray("PK\x03\x04\x14\x00\x00\x00", 8), false},
        {"xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00", 10), false},
        {"escape", "a\x1b[0m", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LooksLikeText(c.Bytes), c.Text) << c.Name;
}

TEST(WholeFile, AWriteReplacesTheFileAndKeepsItsPermissionsAndLink)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rules.csv"));
    test::WriteFileBytes(file, "old");
    // 0640 differs from the 0644 that a new file gets further down, so finding it after the write
    // shows that the old mode was carried over.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
    QString error;
    ASSERT_TRUE(WriteWholeFile(file, "new", &error)) << error.toStdString();
    EXPECT_EQ(test::ReadFileBytes(file), QByteArray("new"));
    EXPECT_EQ(Mode(file), mode_t(0640));

    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(file, link));
    // The write has to land in the file the link points to; renaming a new file over the link's
    // own name would turn the link into a plain file.
    ASSERT_TRUE(WriteWholeFile(link, "through the link", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::ReadFileBytes(file), QByteArray("through the link"));

    // A new file gets what the umask leaves of read and write for all.
    const mode_t mask = umask(022);
    const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
    EXPECT_TRUE(WriteWholeFile(fresh, "x"));
    // The mask belongs to the whole process, so it is put back straight after the write. 0666
    // without the bits of 022 leaves 0644.
    umask(mask);
    EXPECT_EQ(Mode(fresh), mode_t(0644));
    // The three are rules.csv, link.csv and fresh.csv. Hidden files are listed too, so a temporary
    // name with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "no temporary file stays";
}

TEST(WholeFile, AWriteThatFailsLeavesTheFileAndNoTemporary)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bostand.cfg"));
    test::WriteFileBytes(file, "kept");
    QString error;
    {
        // The limit covers only this block: 100 bytes run into the cap of 10, and the checks after
        // it work without a limit.
        test::TFileSizeLimit limit(10);
        EXPECT_FALSE(WriteWholeFile(file, QByteArray(100, 'x'), &error));
    }
    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(test::ReadFileBytes(file), QByteArray("kept"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bostand.cfg")});

    // A missing folder is not created; the system's reason is passed on.
    EXPECT_FALSE(WriteWholeFile(dir.filePath(QStringLiteral("no/such/folder/x")), "x", &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));
}
