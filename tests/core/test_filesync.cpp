// Files on disk before anybody is told they were written: a whole file through QSaveFile onto a
// disk that takes none or only part of it fails with the system's own reason and leaves the old
// file and no temporary one; a file written straight through names the refusal when it is
// synced; a new file is never made over an existing one, and a rename never replaces a file.
#include "core/filesync.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using namespace tillora;
using namespace tillora::test;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

struct TFullRow {
    const char *Name;
    qint64 FreeBytes; // after the old file
    qsizetype Size;
};
void PrintTo(const TFullRow &row, std::ostream *os) { *os << row.Name; }

class SaveToFullDisk : public ::testing::TestWithParam<TFullRow> {};

} // namespace

TEST_P(SaveToFullDisk, FailsWithTheSystemsReasonAndKeepsTheOldFile)
{
    const TFullRow &row = GetParam();
    // One page more for the old file.
    TFullFileSystem disk(row.FreeBytes + 4096);
    if (!disk.Active())
        GTEST_SKIP() << "a small file system cannot be mounted here (mounting needs root)";
    const QString path = disk.Folder() + QStringLiteral("/report.html");
    Write(path, "old");

    QString error;
    EXPECT_FALSE(SaveWholeFile(path, QByteArray(row.Size, 'x'), error));
    EXPECT_EQ(error, SystemErrorText(ENOSPC));
    EXPECT_EQ(ReadAll(path), QByteArray("old"));
    EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.html")})
        << "no temporary file is left";

    // A file written piece by piece (a PDF) meets the refusal in its buffer or on the way.
    {
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (qsizetype at = 0; at < row.Size; at += 512)
            file.write(QByteArray(512, 'y'));
        EXPECT_FALSE(CommitSaveFile(file, error));
        EXPECT_EQ(error, SystemErrorText(ENOSPC));
    }
    EXPECT_EQ(ReadAll(path), QByteArray("old"));

    TSyncedFile direct;
    ASSERT_TRUE(direct.Create(disk.Folder() + QStringLiteral("/export.part"), error)) << error.toStdString();
    direct.Write(QByteArray(row.Size, 'z'));
    EXPECT_FALSE(direct.SyncAndClose(error));
    EXPECT_EQ(error, SystemErrorText(ENOSPC));
}

INSTANTIATE_TEST_SUITE_P(Files, SaveToFullDisk,
                         ::testing::Values(TFullRow{"AFewBytes", 0, 100}, TFullRow{"UnderQtsBuffer", 0, 15000},
                                           TFullRow{"PartlyWritten", 8192, 100000}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(Files, ANameIsNeverTakenFromAnotherFile)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    Write(a, "first");
    Write(b, "second");
    EXPECT_EQ(RenameNoReplace(a, b), EEXIST);
    EXPECT_EQ(ReadAll(a), QByteArray("first"));
    EXPECT_EQ(ReadAll(b), QByteArray("second"));
    EXPECT_EQ(RenameNoReplace(a, dir.filePath(QStringLiteral("c"))), 0);
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("c"))), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(a));

    TSyncedFile file;
    QString error;
    EXPECT_FALSE(file.Create(b, error));
    EXPECT_EQ(error, SystemErrorText(EEXIST));
    EXPECT_EQ(ReadAll(b), QByteArray("second"));
    ASSERT_TRUE(file.Create(dir.filePath(QStringLiteral("d")), error));
    EXPECT_TRUE(file.Write("written"));
    EXPECT_TRUE(file.SyncAndClose(error)) << error.toStdString();
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("d"))), QByteArray("written"));
    EXPECT_TRUE(SyncFolder(dir.path(), error)) << error.toStdString();
}
