#include "core/programfolders.h"

#include "core/installdirs.h"

#include <QCoreApplication>
#include <QDir>

namespace tillora {

namespace {

QString Below(const QString &programFolder, const char *relative)
{
    if (programFolder.isEmpty())
        return {};
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(relative));
}

} // namespace

QString ExecutableFolder() { return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString(); }

QString ProgramLibraryFolder(const QString &programFolder)
{
    return Below(programFolder, TILLORA_LIBRARY_FOLDER_FROM_PROGRAM);
}

QString ProgramShareFolder(const QString &programFolder)
{
    return Below(programFolder, TILLORA_SHARE_FOLDER_FROM_PROGRAM);
}

} // namespace tillora
