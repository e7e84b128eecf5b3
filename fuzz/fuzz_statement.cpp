// Whatever bytes arrive as a statement file, detection and the readers must end with records or
// a clear TTilloraError: no crash, no hang, no unbounded memory.
//
// The first input byte chooses the file's extension (of the 13 below), the second the reader (0 = the
// layout detection found, else one of the reader layouts); the rest is the file.
#include "core/errors.h"
#include "import/bnkstream.h"
#include "import/detect.h"
#include "import/statementjson.h"
#include "import/strhelpers.h"

#include <QBuffer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char *const Extensions[] = {"csv", "txt", "ofx", "ofc",   "xls", "xlsx", "ods",
                                  "",    "sta", "940", "mt940", "xml", "qif"};
constexpr size_t kExtensions = std::size(Extensions);

const int32_t ReaderLayouts[] = {0,  1,  7,  10, 11, 13, 14, 15, 17, 18, 19, 20, 24, 25, 26, 27,
                                 28, 29, 30, 32, 33, 34, 35, 36, 37, 39, 41, 42, 43, 44, 45, 46,
                                 47, 49, 50, 54, 56, 57, 58, 59, 61, 62, 63, 64, 65, 66};

// The Bidvest reader takes its account from the file's name.
const std::array<QString, kExtensions> &FileNames()
{
    static const std::array<QString, kExtensions> names = [] {
        std::array<QString, kExtensions> made;
        for (size_t i = 0; i < made.size(); ++i)
            made[i] = QStringLiteral("/fuzz/Statement ACCOUNT 12 FROM x")
                + (*Extensions[i] ? QStringLiteral(".") + QLatin1String(Extensions[i]) : QString());
        return made;
    }();
    return names;
}

void RunHelpers(const QString &text)
{
    const QString head = text.left(200);
    tillora::ParseStatementDate(head, 2022, false);
    tillora::ParseStatementDate(head, 2022, true);
    tillora::DigitsToAmount(head);
    tillora::NormaliseLine(head);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t pick = data[1];
    // The bytes are read where they lie: nothing is written to disk and nothing is set up per
    // input beyond the reader itself (an XLS workbook alone goes to its reader as a memory
    // file, since that reader opens only named files).
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
    const QString &name = FileNames()[selector % kExtensions];
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        int32_t layout = tillora::DetectFileFormat(name, &buffer);
        if (pick != 0)
            layout = ReaderLayouts[(pick - 1) % std::size(ReaderLayouts)];
        for (const bool headerOnly : {false, true}) {
            tillora::TBnkImport import;
            import.HeaderOnly = headerOnly;
            import.Load(name, &buffer, layout);
            if (import.Reader())
                tillora::StatementToJson(layout, *import.Reader());
        }
    } catch (const tillora::TTilloraError &) {
        // A clear error is a good answer to a bad file.
    }
    RunHelpers(QString::fromLatin1(bytes));
    return 0;
}
