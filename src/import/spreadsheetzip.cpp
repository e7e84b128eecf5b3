// The helpers every workbook format shares: refusals, XML attribute access and the ZIP container.
#include "import/spreadsheetparts.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

namespace tillora::sheetparts {

QString ShortName(const QString &file) { return QFileInfo(file).fileName(); }

// The message must hold %1, which becomes the file name without its folder; the exception also
// receives the full path.
[[noreturn]] void Fail(const QString &file, const QString &message)
{
    throw TImportError(message.arg(ShortName(file)), file);
}

[[noreturn]] void FailDamaged(const QString &file, const QString &why)
{
    // Reasons often come from a library and may end in a full stop. It is removed because the
    // sentence adds its own.
    QString reason = why.trimmed();
    while (reason.endsWith(u'.'))
        reason.chop(1);
    // Both values go into one arg call, so a %2 inside a file name is not taken for a placeholder.
    throw TImportError(QStringLiteral("The workbook %1 is damaged: %2.").arg(ShortName(file), reason), file);
}

[[noreturn]] void FailEncrypted(const QString &file)
{
    Fail(file,
         QStringLiteral("The workbook %1 is protected by a password; save it without a "
                        "password and import it again."));
}

[[noreturn]] void FailTooLarge(const QString &file, const QString &what)
{
    throw TImportError(QStringLiteral("The workbook %1 is too large to import (%2).").arg(ShortName(file), what), file);
}

// Compares the name without its prefix, so r:id is found as id. An absent attribute gives an empty
// view, which toInt turns into 0.
QStringView Attr(const QXmlStreamReader &x, QStringView localName)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == localName)
            return a.value();
    return {};
}

// For elements where attributes of different namespaces share a local name and Attr would return
// whichever comes first.
QStringView AttrNs(const QXmlStreamReader &x, QStringView nsUri, QStringView localName)
{
    for (const QXmlStreamAttribute &a : x.attributes())
        if (a.name() == localName && a.namespaceUri() == nsUri)
            return a.value();
    return {};
}

// Meant to be called after a read loop, which ends on errors too. A document that merely breaks
// off is accepted with what was read up to there; other errors throw.
void CheckXml(const QXmlStreamReader &x, const QString &file, const QString &part)
{
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        FailDamaged(file, QStringLiteral("%1 line %2: %3").arg(part).arg(x.lineNumber()).arg(x.errorString()));
}

// ---------------------------------------------------------------- ZIP parts

TZipArchive::TZipArchive(const QString &file, const TSpreadsheetLimits &limits) : FFile(file), FLimits(limits)
{
    int error = 0;
    FZip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!FZip)
        FailOpen(error);
}

TZipArchive::TZipArchive(const QString &file, const QByteArray &bytes, const TSpreadsheetLimits &limits)
    : FFile(file), FLimits(limits), FBytes(bytes)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the bytes in our ownership: libzip reads them in place, so FBytes must live as
    // long as the archive.
    zip_source_t *source = zip_source_buffer_create(FBytes.constData(), zip_uint64_t(FBytes.size()), 0, &ze);
    if (source)
        FZip = zip_open_from_source(source, ZIP_RDONLY, &ze);
    // The code is taken out before the error object is released, since FailOpen needs it
    // afterwards.
    const int error = zip_error_code_zip(&ze);
    zip_error_fini(&ze);
    if (!FZip) {
        // The archive did not take the source over.
        if (source)
            zip_source_free(source);
        FailOpen(error);
    }
}

void TZipArchive::FailOpen(int error) const
{
    // These codes mean that the bytes form no proper archive, so the user is told about the file
    // type. Other errors carry the library's own text.
    if (error == ZIP_ER_NOZIP || error == ZIP_ER_INCONS)
        Fail(FFile, QStringLiteral("The file %1 is not a workbook (XLS, XLSX or ODS)."));
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const QString why = QString::fromUtf8(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    FailDamaged(FFile, why);
}

// Closes the archive without writing anything. The member FBytes is destroyed after this body, so
// the source can still refer to it here.
TZipArchive::~TZipArchive() { zip_discard(FZip); }

bool TZipArchive::Has(const QString &name) const { return Locate(name) >= 0; }

// Throws when the part is absent instead of returning empty data, so optional parts need a Has
// check first.
QByteArray TZipArchive::Read(const QString &name) const
{
    const zip_int64_t index = Locate(name);
    if (index < 0)
        FailDamaged(FFile, QStringLiteral("the part %1 is missing").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &st) != 0)
        FailDamaged(FFile, QString::fromUtf8(zip_strerror(FZip)));
    // A field of st counts only if its bit in valid is set. Checking before the entry is opened
    // lets the user read about the password instead of a general library error.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        FailEncrypted(FFile);
    const auto cap = zip_uint64_t(FLimits.MaxEntryBytes);
    // An entry that declares too large a size is refused before any of it is inflated.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > cap)
        FailTooLarge(FFile, TooLargeEntry(name));

    zip_file_t *entry = zip_fopen_index(FZip, zip_uint64_t(index), 0);
    if (!entry)
        FailDamaged(FFile, QString::fromUtf8(zip_strerror(FZip)));
    // The declared size is only a claim; the inflated bytes are counted as they come.
    QByteArray data;
    // The reservation cannot exceed the cap, because larger declared sizes were refused above.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > 0)
        data.reserve(qsizetype(st.size));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
        if (n < 0) {
            // The text belongs to the entry, so it is copied before the entry is closed; closing
            // must come before the throw, as nothing else releases it.
            const QString why = QString::fromUtf8(zip_file_strerror(entry));
            zip_fclose(entry);
            FailDamaged(FFile, QStringLiteral("%1: %2").arg(name, why));
        }
        if (n == 0)
            break;
        // Tested before appending, so data never grows past the cap.
        if (zip_uint64_t(data.size()) + zip_uint64_t(n) > cap) {
            zip_fclose(entry);
            FailTooLarge(FFile, TooLargeEntry(name));
        }
        data.append(buffer, qsizetype(n));
    }
    zip_fclose(entry);
    return data;
}

std::int64_t TZipArchive::Locate(const QString &name) const
{
    // Part names of both formats compare without regard to case.
    return zip_name_locate(FZip, name.toUtf8().constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

QString TZipArchive::TooLargeEntry(const QString &name) const
{
    // Four significant digits: a limit of 1572864 bytes is shown as 1.5 MiB.
    return QStringLiteral("%1 unpacks to more than %2 MiB")
        .arg(name)
        .arg(FLimits.MaxEntryBytes / (1024.0 * 1024.0), 0, 'g', 4);
}

} // namespace tillora::sheetparts
