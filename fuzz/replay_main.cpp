// Runs the fuzz entry point over files and folders without libFuzzer, so that the seed corpus
// (the statement fixtures) is replayed by every ordinary build and test run.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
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
            // Each file is tried behind every selector byte: every extension, and both the
            // detected layout and each reader.
            for (int selector = 0; selector < 256; ++selector) {
                QByteArray input(1, static_cast<char>(selector));
                input += content;
                LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()),
                                       static_cast<size_t>(input.size()));
            }
            ++files;
        }
    }
    std::printf("replayed %d files\n", files);
    return files > 0 ? 0 : 1;
}
