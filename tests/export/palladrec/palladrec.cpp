// A recording Palladium integration library for the tests. It keeps every document it is
// given (TILLORA_PALLAD_RECORD names the log) and the document numbers it took before (the log
// + ".posted"), and answers per item as the package would: a number taken before is a
// duplicate key; a comment holding "[FAIL]", "[DUP]", "[INVALID]" or "[VENDONLY]" asks for a
// failure, a duplicate, an invalid item or a reply keyed by the vendor; "[INCOMPATIBLE]"
// anywhere gets the whole document refused. TILLORA_PALLAD_NOAPI=1 makes creation fail. Its
// configuration window shows nothing and writes one settings set, "Recorded", into the folder.
#include "core/palladapi.h"

#include <QDomDocument>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <cstring>

namespace {

// The text crosses a C interface, so it is allocated with malloc and the receiver gives it back
// through tillora_pallad_free_text. The extra byte copies the terminating zero that QByteArray
// keeps behind its data.
char *Copy(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    char *out = static_cast<char *>(std::malloc(size_t(bytes.size()) + 1));
    std::memcpy(out, bytes.constData(), size_t(bytes.size()) + 1);
    return out;
}

// The ampersand has to go first. In the other order "<" would become "&lt;" and then "&amp;lt;",
// and the reader would see the entity instead of the sign.
QString Escape(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return text;
}

void Append(const QString &path, const QString &text)
{
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(text.toUtf8());
}

// Any method other than the two named here is treated as the journal, so an unknown name raises no
// error.
QString ItemName(const QString &method)
{
    if (method == QLatin1String("ProcessPayments"))
        return QStringLiteral("payment");
    if (method == QLatin1String("ProcessReceipts"))
        return QStringLiteral("receipt");
    return QStringLiteral("receiptAndPaymentJournal");
}

const char *kDuplicate =
    "Violation of PRIMARY KEY constraint 'PK_Doc'. Cannot insert duplicate key in object 'dbo.tblDocs'.";

} // namespace

extern "C" {

// The default visibility keeps the function findable in the shared library even when the build
// hides symbols.
__attribute__((visibility("default"))) void *tillora_pallad_create(void)
{
    if (qEnvironmentVariable("TILLORA_PALLAD_NOAPI") == QLatin1String("1"))
        return nullptr;
    // The handle only has to be a non-null address. Nothing is allocated for it, so all callers
    // share it and freeing it does nothing.
    static int object = 0;
    return &object;
}

__attribute__((visibility("default"))) void tillora_pallad_free(void *) {}

// Returns 0 once the file is open and written to, and 1 when it cannot be opened, for instance
// because the folder does not exist. An earlier file is replaced.
__attribute__((visibility("default"))) int tillora_pallad_settings(const char *folder)
{
    QFile f(QString::fromUtf8(folder) + QStringLiteral("/RecServerSettings.xml"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    f.write("<SettingSets><Setting Name=\"Recorded\" ServerName=\"rec.local\"/></SettingSets>\n");
    return 0;
}

__attribute__((visibility("default"))) void tillora_pallad_free_text(char *text) { std::free(text); }

// Answers with a reply text, or with null and a text in *error when the document cannot be parsed.
// Either text is allocated by Copy and belongs to the caller.
__attribute__((visibility("default"))) char *
tillora_pallad_process(void *, const char *methodText, const char *documentText, const char *companyText, char **error)
{
    const QString method = QString::fromUtf8(methodText);
    const QString document = QString::fromUtf8(documentText);
    const QString record = qEnvironmentVariable("TILLORA_PALLAD_RECORD");
    // Logged before anything is checked, so the record also holds documents that are refused
    // afterwards.
    Append(record, QStringLiteral("== %1 %2\n%3\n").arg(method, QString::fromUtf8(companyText), document));

    QDomDocument doc;
    if (!doc.setContent(document)) {
        *error = Copy(QStringLiteral("the document is not XML"));
        return nullptr;
    }
    // Refused before the item loop, so no number of this document is noted as taken and the same
    // document can be sent again.
    if (document.contains(QLatin1String("[INCOMPATIBLE]")))
        return Copy(QStringLiteral(
            "<incompatible>The company Tillora is not set up for this interface version</incompatible>"));

    // The numbers are read from the file on each call instead of being kept in memory, so they
    // also count after the library is loaded anew or used by another process.
    QFile postedFile(record + QStringLiteral(".posted"));
    QStringList posted;
    if (postedFile.open(QIODevice::ReadOnly))
        posted = QString::fromUtf8(postedFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    postedFile.close();

    const QString root = doc.documentElement().tagName();
    const QString itemName = ItemName(method);
    QString reply = QLatin1Char('<') + root + QLatin1Char('>');
    // Items are answered in the order of the document, one reply element for each, under the same
    // root and item names.
    for (QDomElement item = doc.documentElement().firstChildElement(itemName); !item.isNull();
         item = item.nextSiblingElement(itemName)) {
        const QString docNo = item.firstChildElement(QStringLiteral("docNo")).text();
        const QString comment = item.firstChildElement(QStringLiteral("comment")).text();
        QString status = QStringLiteral("SUCCESS"), message;
        bool vendorKey = false;
        // A number taken before wins over the markers in the comment. The spelling "Failed" here
        // differs from "FAILED" below, so a reader of the replies meets both.
        if (posted.contains(docNo) || comment.contains(QLatin1String("[DUP]"))) {
            status = QStringLiteral("Failed");
            message = QString::fromLatin1(kDuplicate);
        } else if (comment.contains(QLatin1String("[FAIL]"))) {
            status = QStringLiteral("FAILED");
            message = QStringLiteral("Account ") + item.firstChildElement(QStringLiteral("docNo")).text()
                + QStringLiteral(" not found");
        } else if (comment.contains(QLatin1String("[INVALID]"))) {
            status = QStringLiteral("Invalid XML");
            message = QStringLiteral("Element comment is not valid");
        } else {
            vendorKey = comment.contains(QLatin1String("[VENDONLY]"));
            // Only an accepted item has its number noted, so one that failed can be sent again
            // under the same number. The list in memory grows too: of two items numbered 7 in one
            // document, the first succeeds and the second is a duplicate.
            Append(record + QStringLiteral(".posted"), docNo + QLatin1Char('\n'));
            posted << docNo;
        }
        reply += QLatin1Char('<') + itemName + QStringLiteral("><status>") + status
            + QStringLiteral("</status><errorMessage>") + Escape(message) + QStringLiteral("</errorMessage>");
        // A reply keyed by the vendor leaves out docNo altogether, so the caller has to match the
        // item without its number.
        if (vendorKey)
            reply += QStringLiteral("<vendNumber>")
                + Escape(item.firstChildElement(QStringLiteral("vendNumber")).text()) + QStringLiteral("</vendNumber>");
        else
            reply += QStringLiteral("<docNo>") + Escape(docNo) + QStringLiteral("</docNo>");
        reply += QStringLiteral("</") + itemName + QLatin1Char('>');
    }
    reply += QStringLiteral("</") + root + QLatin1Char('>');
    return Copy(reply);
}

} // extern "C"
