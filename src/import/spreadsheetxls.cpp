// XLS workbooks (BIFF) through FreeXL, which runs in a child process (tillora-xlsread): on some
// damaged files it reads outside its buffers, and such a fault must end the child, not the
// program. The child's answer (xlsread/xlscells.h) is read here as untrusted as the file.
#include "import/spreadsheetparts.h"

#include "core/errors.h"
#include "import/readerprocess.h"
#include "import/xlsread/xlscells.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <freexl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tillora::sheetparts {

namespace {

using namespace tillora::xlscells;

QDateTime FromFreexlText(const QString &s, int type)
{
    if (type == FREEXL_CELL_DATE)
        return QDateTime(QDate::fromString(s, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (type == FREEXL_CELL_DATETIME)
        return QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? QDateTime(KSerialEpoch, t) : QDateTime();
}

// The first directory sector of the compound file, read the way the XLS library reads it to
// find the workbook stream: an entry's name size is taken from the file and the library copies
// that many bytes out of a 64-byte field, so a larger size would make it read far past its
// buffer. The entries it looks at (up to and including the workbook's) must name no more than
// the field holds. Anything else about the file is left to the library to judge.
bool DirectoryNamesFit(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray header = f.read(512);
    if (header.size() < 512)
        return true;
    auto word16 = [](const QByteArray &b, qsizetype at) {
        return unsigned(uchar(b[at])) | unsigned(uchar(b[at + 1])) << 8;
    };
    auto word32 = [&word16](const QByteArray &b, qsizetype at) {
        return quint32(word16(b, at)) | quint32(word16(b, at + 2)) << 16;
    };
    const unsigned shift = word16(header, 30);
    if (shift != 9 && shift != 12)
        return true;
    const quint32 sectorSize = quint32(1) << shift;
    // The library works the offset out in 32 bits, wrapping as it does.
    const quint32 offset = (word32(header, 48) + 1) * sectorSize;
    if (!f.seek(qint64(offset)))
        return true;
    const QByteArray block = f.read(qint64(sectorSize));
    if (block.size() < qsizetype(sectorSize))
        return true;
    constexpr qsizetype kEntry = 128;
    constexpr unsigned kNameField = 64;
    const int entries = sectorSize == 4096 ? 32 : 4;
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = i * kEntry;
        const unsigned nameSize = word16(block, at + kNameField);
        if (nameSize > kNameField)
            return false;
        // The name is UTF-16 (little-endian), compared up to its first NUL.
        QString name;
        for (unsigned c = 0; c + 1 < nameSize; c += 2) {
            const char16_t unit = char16_t(word16(block, at + qsizetype(c)));
            if (unit == 0)
                break;
            name += QChar(unit);
        }
        const bool workbook = name == QLatin1String("Workbook") || name == QLatin1String("Book");
        if (workbook && word32(block, at + 116) != 0xFFFFFFFFu)
            break;
    }
    return true;
}

QString XlsReaderName() { return QStringLiteral("tillora-xlsread"); }

// The reader beside the running program (bin/, installed and in the build tree), or in the
// programs' folder next to the one it runs from (the build tree's benchmarks and fuzz replays);
// TILLORA_XLS_READER names another (the tests name the one they were built with).
QString XlsReaderProgram()
{
    const QString fromEnv = qEnvironmentVariable("TILLORA_XLS_READER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        for (const QString &candidate :
             {folder + QLatin1Char('/') + XlsReaderName(), folder + QStringLiteral("/../bin/") + XlsReaderName()})
            if (QFileInfo(candidate).isExecutable())
                return QFileInfo(candidate).canonicalFilePath();
    }
    return QString();
}

// The child's answer, read with every length checked against what is there.
class TAnswerReader {
public:
    TAnswerReader(const QByteArray &bytes, const QString &file) : FBytes(bytes), FFile(file) {}

    bool AtEnd() const { return FAt >= FBytes.size(); }
    std::uint8_t U8() { return uchar(Take(1)[0]); }
    std::uint16_t U16()
    {
        const char *b = Take(2);
        return std::uint16_t(uchar(b[0]) | uchar(b[1]) << 8);
    }
    std::uint32_t U32()
    {
        const char *b = Take(4);
        return std::uint32_t(uchar(b[0])) | std::uint32_t(uchar(b[1])) << 8 | std::uint32_t(uchar(b[2])) << 16
            | std::uint32_t(uchar(b[3])) << 24;
    }
    std::int32_t I32() { return std::int32_t(U32()); }
    double F64()
    {
        const std::uint64_t low = U32();
        const std::uint64_t bits = low | std::uint64_t(U32()) << 32;
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QString Text()
    {
        const std::uint32_t n = U32();
        if (n > std::uint32_t(FBytes.size() - FAt))
            Short();
        return QString::fromUtf8(Take(qsizetype(n)), qsizetype(n));
    }
    // The next record's tag, which must be `tag`.
    void Expect(TTag tag)
    {
        if (U8() != tag)
            FailDamaged(FFile, QStringLiteral("the XLS reader's answer is out of order"));
    }

private:
    const char *Take(qsizetype n)
    {
        if (n > FBytes.size() - FAt)
            Short();
        const char *at = FBytes.constData() + FAt;
        FAt += n;
        return at;
    }
    [[noreturn]] void Short() const { FailDamaged(FFile, QStringLiteral("the XLS reader's answer is cut short")); }

    const QByteArray &FBytes;
    const QString &FFile;
    qsizetype FAt = 0;
};

[[noreturn]] void FailUnopened(const QString &file, const QString &path, int rc)
{
    // A password-protected XLSX or ODS file is an OLE2 container too, holding only the
    // encrypted package.
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        // The size was checked against the cap before.
        const QByteArray all = f.readAll();
        const QString marker = QStringLiteral("EncryptedPackage");
        const QByteArray utf16(reinterpret_cast<const char *>(marker.utf16()), marker.size() * 2);
        if (all.contains(utf16))
            FailEncrypted(file);
    }
    if (rc == FREEXL_BIFF_WORKBOOK_NOT_FOUND || rc == FREEXL_INVALID_CFBF_HEADER)
        Fail(file, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
    FailDamaged(file, QStringLiteral("its XLS contents cannot be read (reader error %1)").arg(rc));
}

// Runs the reader over the workbook at `path`; it gets the file as its descriptor 3, so no
// name of the user's reaches its command line.
TReaderRun ReadInChild(const QString &path, TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    const QString program = XlsReaderProgram();
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        Fail(file,
             QStringLiteral("The workbook %1 cannot be read: the XLS reader ")
                 + (program.isEmpty() ? XlsReaderName() : program) + QStringLiteral(" is missing beside the program."));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TImportError(QStringLiteral("The file %1 cannot be opened: %2.")
                               .arg(ShortName(file), QString::fromLocal8Bit(strerror(errno))),
                           file);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    TReaderLimits limits;
    limits.MemoryBytes = out.Limits().ReaderMemoryBytes;
    limits.Seconds = out.Limits().ReaderSeconds;
    TReaderRun run = RunReaderProcess(
        program, {QStringLiteral("/proc/self/fd/3"), QString::number(out.Limits().MaxCells)}, fd, limits);
    switch (run.End) {
    case TReaderRun::Exited:
        if (run.Status == 0)
            return run;
        FailDamaged(file, QStringLiteral("the XLS reader stopped on it (status %1)").arg(run.Status));
    case TReaderRun::Killed:
        FailDamaged(file, QStringLiteral("the XLS reader broke down on it (signal %1)").arg(run.Status));
    case TReaderRun::TimedOut:
        FailDamaged(file, QStringLiteral("the XLS reader took more than %1 seconds").arg(limits.Seconds));
    case TReaderRun::OutputTooLarge:
        FailTooLarge(file, QStringLiteral("more than %1 MiB of cells").arg(limits.MaxOutputBytes / (1024 * 1024)));
    case TReaderRun::NotStarted:
        break;
    }
    Fail(file,
         QStringLiteral("The workbook %1 cannot be read: the XLS reader did not start (") + run.Error
             + QStringLiteral(")."));
}

void AddCells(TAnswerReader &in, std::uint32_t rows, std::uint16_t cols, TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    QStringList texts;
    std::vector<std::int32_t> added; // the builder's index of each text, -1 until a cell shows it
    for (;;) {
        const std::uint8_t tag = in.U8();
        if (tag == TagEnd)
            return;
        if (tag == TagCapped)
            FailTooLarge(file, QStringLiteral("more than %1 cells").arg(out.Limits().MaxCells));
        if (tag == TagText) {
            texts.append(in.Text());
            added.push_back(-1);
            continue;
        }
        if (tag != TagCell)
            FailDamaged(file, QStringLiteral("the XLS reader's answer is out of order"));
        const std::uint32_t r = in.U32();
        const std::uint16_t c = in.U16();
        const std::uint8_t type = in.U8();
        if (r >= rows || c >= cols)
            FailDamaged(file, QStringLiteral("a cell lies outside its worksheet's dimensions"));
        switch (type) {
        case FREEXL_CELL_INT:
            out.Add(r, c, TCellKind::Number, in.I32(), -1);
            break;
        case FREEXL_CELL_DOUBLE:
            out.Add(r, c, TCellKind::Number, in.F64(), -1);
            break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            const std::uint32_t index = in.U32();
            if (index >= std::uint32_t(texts.size()))
                FailDamaged(file, QStringLiteral("the XLS reader's answer names a text it never gave"));
            const QString &text = texts.at(qsizetype(index));
            if (type == FREEXL_CELL_TEXT || type == FREEXL_CELL_SST_TEXT) {
                if (text.isEmpty())
                    break;
                if (added[index] < 0)
                    added[index] = out.AddText(text);
                out.Add(r, c, TCellKind::Text, 0, added[index]);
                break;
            }
            const QDateTime when = FromFreexlText(text, type);
            if (when.isValid())
                out.Add(r, c, TCellKind::DateTime, TSpreadsheet::DateTimeToSerial(when), -1);
            break;
        }
        default:
            FailDamaged(file, QStringLiteral("the XLS reader's answer holds a cell of an unknown kind"));
        }
    }
}

} // namespace

std::unique_ptr<TSpreadsheet> ReadXlsAnswer(const QByteArray &answer, const QString &path, TSpreadsheetBuilder &out)
{
    const QString &file = out.File();
    TAnswerReader in(answer, file);
    if (answer.size() < qsizetype(sizeof KMagic) || std::memcmp(answer.constData(), KMagic, sizeof KMagic) != 0)
        FailDamaged(file, QStringLiteral("the XLS reader's answer is not one"));
    for (size_t i = 0; i < sizeof KMagic; ++i)
        in.U8();
    in.Expect(TagOpen);
    const int opened = in.I32();
    if (opened != FREEXL_OK)
        FailUnopened(file, path, opened);

    in.Expect(TagPassword);
    const int passwordRc = in.I32();
    const std::uint32_t password = in.U32();
    if (passwordRc == FREEXL_OK && password == FREEXL_BIFF_OBFUSCATED)
        FailEncrypted(file);
    in.Expect(TagSheets);
    const int sheetsRc = in.I32();
    const std::uint32_t sheets = in.U32();
    if (sheetsRc != FREEXL_OK || sheets == 0)
        Fail(file, QStringLiteral("The workbook %1 has no worksheet."));
    in.Expect(TagName);
    const int nameRc = in.I32();
    const QString name = in.Text();
    if (nameRc == FREEXL_OK)
        out.SetSheetName(name);
    in.Expect(TagSelect);
    if (in.I32() != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet cannot be read"));
    in.Expect(TagDimensions);
    const int dimensionsRc = in.I32();
    const std::uint32_t rows = in.U32();
    const std::uint16_t cols = in.U16();
    if (dimensionsRc != FREEXL_OK)
        FailDamaged(file, QStringLiteral("the first worksheet has no dimensions"));
    if (std::uint64_t(rows) * cols > KMaxSheetCells)
        FailDamaged(file, QStringLiteral("the first worksheet claims %1 rows of %2 columns").arg(rows).arg(cols));
    AddCells(in, rows, cols, out);
    return out.Finish();
}

std::unique_ptr<TSpreadsheet> OpenXls(const QString &path, TSpreadsheetBuilder &out)
{
    // `path` is read; messages name the workbook as the builder does (a copy of a workbook
    // read from memory is no name the user knows).
    const QString &file = out.File();
    if (QFileInfo(path).size() > out.Limits().MaxEntryBytes)
        FailTooLarge(file,
                     QStringLiteral("the file is larger than %1 MiB")
                         .arg(out.Limits().MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4));
    if (!DirectoryNamesFit(path))
        FailDamaged(file, QStringLiteral("a name in its directory is longer than the directory holds"));
    const TReaderRun run = ReadInChild(path, out);
    return ReadXlsAnswer(run.Output, path, out);
}

} // namespace tillora::sheetparts
