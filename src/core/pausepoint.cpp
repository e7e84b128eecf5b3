/*
 * Holds the calling thread at a named point by trading marker files with whoever watches the
 * folder.
 */
#include "core/pausepoint.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace tillora {

void PauseAt(const char *point)
{
    const QString folder = qEnvironmentVariable("TILLORA_PAUSE_DIR");
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    const QString name = QString::fromLatin1(point);
    {
        // The inner block closes the file before the wait, so the process number can be read while
        // the run is held.
        QFile reached(dir.filePath(name + QStringLiteral(".reached")));
        if (reached.open(QIODevice::WriteOnly))
            reached.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
    const QString go = dir.filePath(name + QStringLiteral(".go"));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(go) && clock.elapsed() < 120000)
        QThread::msleep(5);
}

} // namespace tillora
