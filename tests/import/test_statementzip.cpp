// Statements inside ZIP archives: only plain files are extracted, by base name, into a private
// folder that goes away; climbing names, folders and links are skipped; passwords and limits.
#include "import/statementzip.h"

#include "core/errors.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

using namespace tillora;

namespace {

struct TEntry {
    const char *Name;
    // Not used for a name ending in a slash, since WriteZip then adds a folder entry. For a link
    // entry it holds the path the link points to.
    QByteArray Content;
    bool Link = false;
};

// Writes an archive of `entries`; with a password every file entry is AES-encrypted.
void WriteZip(const QString &path, const std::vector<TEntry> &entries, const char *password = nullptr)
{
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the path already exists, so an archive
    // holds exactly the entries passed in.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const TEntry &e : entries) {
        zip_int64_t index;
        // The trailing slash alone decides between a folder entry and a file entry, so
        // "statements/" becomes a folder while "statements/march.csv" is a file.
        if (QByteArray(e.Name).endsWith('/')) {
            index = zip_dir_add(z, e.Name, ZIP_FL_ENC_UTF_8);
        } else {
            // libzip copies the buffer only when the archive is closed: keep it alive until then.
            auto *copy = new QByteArray(e.Content);
            // The last argument, 0, tells libzip not to free the buffer, so the ownership stays on
            // this side.
            zip_source_t *src = zip_source_buffer(z, copy->constData(), zip_uint64_t(copy->size()), 0);
            // ZIP_FL_OVERWRITE replaces an entry of the same full name instead of failing.
            // "statements/march.csv" and "other/march.csv" differ in full name, so both end up in
            // the archive.
            index = zip_file_add(z, e.Name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // Static, so the buffers outlive this loop and the zip_close below, where libzip reads
            // them. They are released when the program ends.
            static std::vector<std::unique_ptr<QByteArray>> keep;
            keep.emplace_back(copy);
            if (password) {
                ASSERT_EQ(zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256, password), 0);
            }
        }
        // An ASSERT macro returns from the function it stands in, which is why this helper returns
        // void. A failure here is reported, but it does not end the calling test by itself.
        ASSERT_GE(index, 0) << e.Name;
        // The Unix mode sits in the upper 16 bits of the external attributes: S_IFLNK | 0777 is
        // 0xA1FF, stored as 0xA1FF0000. Without it the entry would be an ordinary file holding a
        // path as its text.
        if (e.Link)
            zip_file_set_external_attributes(z, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    // The archive is written to disk only here, so callers can open it once this has succeeded.
    // The handle is freed on success and stays valid on failure, and the message is built only in
    // the failing case.
    ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
}

} // namespace

TEST(StatementZip, ExtractsPlainFilesByBaseNameAndNothingElse)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("statements.zip"));
    // Eight entries, of which two may come out. The other six are each refused for a reason of
    // their own: climbing, folder, link, leading dot, leading colon, and a base name already
    // taken.
    WriteZip(archive,
             {{"../evil.csv", "evil"},
              {"statements/", {}},
              {"statements/march.csv", "Date,Amount\n"},
              {"link.csv", "/etc/passwd", true},
              {".hidden", "x"},
              // Qt takes a name beginning with ':' for one of the program's resources.
              {"statements/:resource.csv", "x"},
              {"other/march.csv", "second of that name"},
              {"april.ofx", "OFXHEADER:100"}});
    EXPECT_TRUE(IsZipArchive(archive));
    // Declared outside the block so that the path is still known after the extracting object has
    // been destroyed.
    QString folder;
    {
        TExtractedStatements extracted;
        extracted.Extract(archive);
        folder = extracted.Folder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_FALSE(folder.startsWith(dir.path())) << "a private folder, not beside the archive";
        QStringList names;
        for (const QString &file : extracted.Files())
            names << QFileInfo(file).fileName();
        // The names come in the order of the archive, not sorted: march.csv stands before
        // april.ofx.
        EXPECT_EQ(names, (QStringList{QStringLiteral("march.csv"), QStringLiteral("april.ofx")}));
        EXPECT_EQ(extracted.Skipped().size(), 6) << extracted.Skipped().join(QLatin1Char('\n')).toStdString();
        // Hidden and system entries are listed too, so a dot file or a special file written
        // without being reported in Files() would raise the count above 2.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
        QFile march(extracted.Files().first());
        ASSERT_TRUE(march.open(QIODevice::ReadOnly));
        // The content tells the two entries called march.csv apart: the first one is kept, and
        // "second of that name" must not have overwritten it.
        EXPECT_EQ(march.readAll(), QByteArray("Date,Amount\n"));
        EXPECT_FALSE(QFile::exists(QDir(folder).absoluteFilePath(QStringLiteral("../evil.csv"))));
    }
    EXPECT_FALSE(QDir(folder).exists()) << "the folder goes with the object";
    // A path where no file exists gives false rather than an exception.
    EXPECT_FALSE(IsZipArchive(dir.filePath(QStringLiteral("nothing.zip"))));

    // The archive's bytes in memory extract alike.
    QFile bytes(archive);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    TExtractedStatements fromMemory;
    fromMemory.ExtractData(archive, bytes.readAll());
    QStringList names;
    for (const QString &file : fromMemory.Files())
        names << QFileInfo(file).fileName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("march.csv"), QStringLiteral("april.ofx")}));
    EXPECT_EQ(fromMemory.Skipped().size(), 6);
}

TEST(StatementZip, PasswordsAndLimits)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("locked.zip"));
    WriteZip(archive, {{"statement.csv", "Date,Amount\n2021-03-01,5.00\n"}}, "s3cret");
    // One object serves the whole test, so each call also shows that the object can be used again
    // after a failure or an earlier success.
    TExtractedStatements extracted;
    EXPECT_THROW(extracted.Extract(archive), TZipPasswordError);
    // A missing password and a wrong one raise the same exception type, so a caller can ask again
    // in both cases.
    EXPECT_THROW(extracted.Extract(archive, QStringLiteral("wrong")), TZipPasswordError);
    extracted.Extract(archive, QStringLiteral("s3cret"));
    ASSERT_EQ(extracted.Files().size(), 1);

    const QString big = dir.filePath(QStringLiteral("big.zip"));
    // Each file is 4096 bytes and fits under the cap of 6000 alone; together they make 8192, so
    // only a limit on the sum refuses the archive.
    WriteZip(big, {{"a.csv", QByteArray(4096, 'a')}, {"b.csv", QByteArray(4096, 'b')}});
    TZipLimits limits;
    limits.MaxTotalBytes = 6000;
    EXPECT_THROW(extracted.Extract(big, QString(), limits), TImportError);
    // The object still held statement.csv from the locked archive before this call, so an empty
    // list shows that a refused archive also clears the earlier result.
    EXPECT_TRUE(extracted.Files().isEmpty()) << "nothing is left of a refused archive";
    // Back to the defaults first, so that the cap on bytes no longer applies and only the number
    // of entries, 2 against 1, can cause the refusal.
    limits = {};
    limits.MaxEntries = 1;
    EXPECT_THROW(extracted.Extract(big, QString(), limits), TImportError);

    // The name ends in .zip but the content is plain text, so the answer has to come from the
    // bytes and not from the suffix.
    const QString notZip = dir.filePath(QStringLiteral("statement.zip"));
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Date,Amount\n");
    // Closing flushes the text to disk; before that the checks below could find an empty file.
    f.close();
    EXPECT_FALSE(IsZipArchive(notZip));
    EXPECT_THROW(extracted.Extract(notZip), TImportError);
    EXPECT_THROW(extracted.ExtractData(notZip, "Date,Amount\n"), TImportError);

    // In memory, the password and the caps hold as they do for the file.
    QFile locked(archive);
    ASSERT_TRUE(locked.open(QIODevice::ReadOnly));
    const QByteArray lockedBytes = locked.readAll();
    EXPECT_THROW(extracted.ExtractData(archive, lockedBytes), TZipPasswordError);
    extracted.ExtractData(archive, lockedBytes, QStringLiteral("s3cret"));
    EXPECT_EQ(extracted.Files().size(), 1);
    QFile bigFile(big);
    ASSERT_TRUE(bigFile.open(QIODevice::ReadOnly));
    limits = {};
    limits.MaxTotalBytes = 6000;
    EXPECT_THROW(extracted.ExtractData(big, bigFile.readAll(), QString(), limits), TImportError);
    // As with the file on disk, the one statement read from the locked bytes just before is gone
    // after the refusal.
    EXPECT_TRUE(extracted.Files().isEmpty());
}

namespace {

// The base names of the files, one a line, so that a difference reads in the test's output.
std::string BaseNames(const QStringList &files)
{
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    // No line break follows the last name, and an empty list gives an empty string, which the
    // attribute tests compare against.
    return names.join(u'\n').toStdString();
}

std::string Lines(const QStringList &texts) { return texts.join(u'\n').toStdString(); }

// Both lists are compared as joined text, so their order counts and has to be the order in which
// the extraction reports the entries.
struct TArchiveRow {
    const char *Archive;
    QStringList Files;
    QStringList Skipped;
};
// GoogleTest finds this by the type of its argument and prints the archive's name; otherwise a
// failing row would be shown as raw bytes.
void PrintTo(const TArchiveRow &row, std::ostream *os) { *os << row.Archive; }

class ToolArchive : public ::testing::TestWithParam<TArchiveRow> {};

} // namespace

// Archives as the tools that write most of them do (tests/data/import/make_archives.py): the
// files come out although their attributes name no file type, while folders, climbing and
// absolute names stay out whichever separator they are written with.
TEST_P(ToolArchive, ExtractsItsFilesAndRefusesTheRest)
{
    const TArchiveRow &row = GetParam();
    TExtractedStatements extracted;
    extracted.Extract(test::TestDataPath(QStringLiteral("import/archives/") + QLatin1String(row.Archive)));
    EXPECT_EQ(BaseNames(extracted.Files()), Lines(row.Files));
    EXPECT_EQ(Lines(extracted.Skipped()), Lines(row.Skipped));
    // Stops the test here when nothing came out, because first() must not be called on an empty
    // list.
    ASSERT_FALSE(extracted.Files().isEmpty());
    QFile first(extracted.Files().first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith("Date,Description,Amount,Balance\r\n"));
}

// A skipped entry is listed under its name as the archive has it, separators included, followed by
// the reason. "Empty folder" appears without a trailing separator, so a folder is not recognised
// by its name alone.
INSTANTIATE_TEST_SUITE_P(
    StatementZip, ToolArchive,
    ::testing::Values(TArchiveRow{"writestr.zip",
                                  {QStringLiteral("march.csv"), QStringLiteral("april.csv")},
                                  {QStringLiteral("Statements/: a folder"),
                                   QStringLiteral("../escape.csv: not a plain file name"),
                                   QStringLiteral("/tmp/absolute.csv: not a plain file name")}},
                      TArchiveRow{"windows.zip",
                                  {QStringLiteral("may.csv"), QStringLiteral("june.csv")},
                                  {QStringLiteral("Statements/: a folder"), QStringLiteral("Empty folder: a folder"),
                                   QStringLiteral("..\\escape.csv: not a plain file name"),
                                   QStringLiteral("\\absolute.csv: not a plain file name"),
                                   QStringLiteral("C:\\Users\\absolute.csv: not a plain file name")}}),
    [](const ::testing::TestParamInfo<TArchiveRow> &info) {
        // The part before the dot becomes the test's name, "writestr" or "windows", as GoogleTest
        // accepts only letters, digits and underscores there.
        return QFileInfo(QLatin1String(info.param.Archive)).baseName().toStdString();
    });

namespace {

struct TAttributesRow {
    const char *Name;
    zip_uint8_t Host;
    // The raw 32 bits as stored in the archive: a Unix mode in the upper half, MS-DOS attributes
    // in the lowest byte. One row can set both.
    zip_uint32_t Attributes;
    // Empty when the entry is extracted.
    const char *Refusal;
};
void PrintTo(const TAttributesRow &row, std::ostream *os) { *os << row.Name; }

// Leaves the lower 16 bits zero so that MS-DOS bits can be combined with it: UnixMode(0755) | 0x10
// is 0x01ED0010.
constexpr zip_uint32_t UnixMode(mode_t mode) { return zip_uint32_t(mode) << 16; }

class EntryAttributes : public ::testing::TestWithParam<TAttributesRow> {};

} // namespace

// What an entry called "entry.csv" is, by the host that wrote it and its attributes: a Unix
// mode without a file type (permissions only) is a file; the MS-DOS folder bit is a folder on
// the hosts that write MS-DOS attributes; links, folders and devices in a Unix mode stay out.
TEST_P(EntryAttributes, DecideWhetherItIsAPlainFile)
{
    const TAttributesRow &row = GetParam();
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("attributes.zip"));
    {
        int error = 0;
        zip_t *z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        // Static storage keeps the bytes valid until zip_close reads them, so nothing has to be
        // freed.
        static const char content[] = "Date,Amount\n";
        // The size leaves out the terminating null: the array has 13 bytes and the entry gets 12.
        zip_source_t *src = zip_source_buffer(z, content, sizeof content - 1, 0);
        const zip_int64_t index = zip_file_add(z, "entry.csv", src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        ASSERT_EQ(zip_file_set_external_attributes(z, zip_uint64_t(index), 0, row.Host, row.Attributes), 0);
        ASSERT_EQ(zip_close(z), 0) << zip_strerror(z);
    }
    TExtractedStatements extracted;
    extracted.Extract(archive);
    // The first character is read through the pointer, so a row must give a string here and never
    // null.
    if (*row.Refusal == 0) {
        EXPECT_EQ(BaseNames(extracted.Files()), "entry.csv");
        EXPECT_EQ(Lines(extracted.Skipped()), "");
    } else {
        EXPECT_EQ(BaseNames(extracted.Files()), "");
        // The whole text is compared, so the UnixLink row expects exactly "entry.csv: a link" and
        // no further line.
        EXPECT_EQ(Lines(extracted.Skipped()), std::string("entry.csv: ") + row.Refusal);
    }
}

// The same low bits are tried under different hosts. 0x10 makes a folder under DOS, NTFS and VFAT,
// and also under Unix when the mode carries permissions only; VFAT's 0x30 is that bit together
// with 0x20. A Unix mode of 0 names no type and still counts as a file.
INSTANTIATE_TEST_SUITE_P(
    StatementZip, EntryAttributes,
    ::testing::Values(TAttributesRow{"UnixPermissionsOnly", ZIP_OPSYS_UNIX, UnixMode(0600), ""},
                      TAttributesRow{"UnixNothing", ZIP_OPSYS_UNIX, 0, ""},
                      TAttributesRow{"UnixRegular", ZIP_OPSYS_UNIX, UnixMode(S_IFREG | 0644), ""},
                      TAttributesRow{"UnixRegularReadOnlyDos", ZIP_OPSYS_UNIX, UnixMode(S_IFREG | 0444) | 0x01, ""},
                      TAttributesRow{"OsxPermissionsOnly", ZIP_OPSYS_OS_X, UnixMode(0644), ""},
                      TAttributesRow{"UnixLink", ZIP_OPSYS_UNIX, UnixMode(S_IFLNK | 0777), "a link"},
                      TAttributesRow{"OsxLink", ZIP_OPSYS_OS_X, UnixMode(S_IFLNK | 0755), "a link"},
                      TAttributesRow{"UnixFolder", ZIP_OPSYS_UNIX, UnixMode(S_IFDIR | 0755) | 0x10, "a folder"},
                      TAttributesRow{"UnixFolderTypeOnly", ZIP_OPSYS_UNIX, UnixMode(S_IFDIR | 0755), "a folder"},
                      TAttributesRow{"UnixPermissionsAndDosFolder", ZIP_OPSYS_UNIX, UnixMode(0755) | 0x10, "a folder"},
                      TAttributesRow{"UnixFifo", ZIP_OPSYS_UNIX, UnixMode(S_IFIFO | 0644), "not a plain file"},
                      TAttributesRow{"UnixCharDevice", ZIP_OPSYS_UNIX, UnixMode(S_IFCHR | 0644), "not a plain file"},
                      TAttributesRow{"UnixBlockDevice", ZIP_OPSYS_UNIX, UnixMode(S_IFBLK | 0644), "not a plain file"},
                      TAttributesRow{"UnixSocket", ZIP_OPSYS_UNIX, UnixMode(S_IFSOCK | 0644), "not a plain file"},
                      TAttributesRow{"DosArchive", ZIP_OPSYS_DOS, 0x20, ""},
                      TAttributesRow{"DosReadOnly", ZIP_OPSYS_DOS, 0x01, ""},
                      TAttributesRow{"DosNothing", ZIP_OPSYS_DOS, 0, ""},
                      TAttributesRow{"DosFolder", ZIP_OPSYS_DOS, 0x10, "a folder"},
                      TAttributesRow{"NtfsFile", ZIP_OPSYS_WINDOWS_NTFS, 0x20, ""},
                      TAttributesRow{"NtfsFolder", ZIP_OPSYS_WINDOWS_NTFS, 0x10, "a folder"},
                      TAttributesRow{"VfatFolder", ZIP_OPSYS_VFAT, 0x30, "a folder"}),
    [](const ::testing::TestParamInfo<TAttributesRow> &info) { return std::string(info.param.Name); });
