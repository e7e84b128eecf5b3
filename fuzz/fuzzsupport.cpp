/*
 * Gives a fuzz target its process setup, its scratch folder, its way to abort and its input
 * splitter. PrepareFuzzProcess puts the data folder below the one PrivateFolder makes on its first
 * call and returns unchanged on later ones. Differs and SplitFiles keep no state.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tillora::fuzz {

QString PrivateFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tillora-fuzz-XXXXXX"));
    return folder.path();
}

void PrepareFuzzProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // QCoreApplication holds on to argc and argv by reference, so these are static and outlive
    // this call.
    static int argc = 1;
    static char name[] = "tillora-fuzz";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app(QCoreApplication::instance() ? nullptr
                                                                              : new QCoreApplication(argc, argv));
    qputenv("TILLORA_SECRET_STORE", "file");
    const QString data = PrivateFolder() + QStringLiteral("/data");
    QDir().mkpath(data);
    qputenv("TILLORA_DATA_DIR", QFile::encodeName(data));
}

void Differs(const char *target, const QString &what)
{
    // Control characters shown as escapes, so that a NUL does not end the message.
    QString shown;
    // A NUL shows as \x0; line feeds stay, so messages of several lines remain readable.
    for (const QChar c : what) {
        if (c.category() == QChar::Other_Control && c != u'\n')
            shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16);
        else
            shown += c;
    }
    std::fprintf(stderr, "%s: %s\n", target, shown.toLocal8Bit().constData());
    std::abort();
}

std::vector<std::pair<QString, QByteArray>> SplitFiles(const QByteArray &input)
{
    std::vector<std::pair<QString, QByteArray>> files;
    qsizetype at = input.startsWith("@@ ") ? 0 : input.indexOf("\n@@ ");
    if (at > 0)
        ++at;
    while (at >= 0 && at < input.size()) {
        const qsizetype nameEnd = input.indexOf('\n', at);
        // A last marker line without a line feed yields no file.
        if (nameEnd < 0)
            break;
        const QString name = QString::fromUtf8(input.mid(at + 3, nameEnd - at - 3)).trimmed();
        qsizetype next = input.indexOf("\n@@ ", nameEnd);
        // "@@ a\nxy\n@@ b\nz" gives a with "xy" and b with "z": the line feed before a marker
        // belongs to neither.
        files.emplace_back(name, input.mid(nameEnd + 1, next < 0 ? -1 : next - nameEnd - 1));
        at = next < 0 ? -1 : next + 1;
    }
    return files;
}

} // namespace tillora::fuzz
