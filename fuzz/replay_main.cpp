// Runs a fuzz entry point over files and folders without libFuzzer, so that the seed corpus is
// replayed by every ordinary build and test run. Each file is one input, as libFuzzer would
// hand it over; with --statements (the statement target, whose seeds are plain statement files)
// each file is instead tried behind the target's selector bytes.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// Called first when the target has one, as libFuzzer does.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

// The extensions of the statement entry point, in the order of its first input byte.
const char *const ExtensionNames[] = {"csv", "txt", "ofx", "ofc",   "xls", "xlsx", "ods",
                                      "",    "sta", "940", "mt940", "xml", "qif"};
constexpr int kExtensions = int(std::size(ExtensionNames));
// How many readers the entry point tries after the detected one (its ReaderLayouts).
constexpr int kReaders = 46;

void Run(const QByteArray &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), static_cast<size_t>(input.size()));
}

// Each file is tried under its own extension with the layout detection finds and with every
// reader, and under each other extension with detection alone.
void RunStatement(const QString &file, const QByteArray &content)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    int own = 0;
    for (int e = 0; e < kExtensions; ++e)
        if (suffix == QLatin1String(ExtensionNames[e]))
            own = e;
    for (int extension = 0; extension < kExtensions; ++extension) {
        for (int pick = 0; pick <= (extension == own ? kReaders : 0); ++pick) {
            QByteArray input;
            input.append(static_cast<char>(extension)).append(static_cast<char>(pick)).append(content);
            Run(input);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int files = 0;
    bool statements = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--statements") == 0) {
            statements = true;
            continue;
        }
        const QString path = QString::fromLocal8Bit(argv[i]);
        QStringList paths;
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                paths.append(it.next());
        } else {
            paths.append(path);
        }
        paths.sort();
        for (const QString &file : paths) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 1;
            }
            const QByteArray content = f.readAll();
            if (statements)
                RunStatement(file, content);
            else
                Run(content);
            ++files;
        }
    }
    std::printf("replayed %d files\n", files);
    return files > 0 ? 0 : 1;
}
