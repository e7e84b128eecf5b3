#include "core/ui/filepick.h"

#include "core/config.h"
#include "core/globals.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tillora {

namespace {

const QString kLastFolder = QStringLiteral("laststatementfolder");

} // namespace

QString StatementFileFilter()
{
    static const char *const kinds[] = {"csv", "txt", "ofx", "ofc", "qfx",   "xls", "xlsx",
                                        "ods", "zip", "sta", "940", "mt940", "xml", "qif"};
    QStringList patterns;
    // Both cases: banks name their files in capitals as often as not, and a file dialog may
    // match case-sensitively.
    for (const char *kind : kinds)
        patterns << QStringLiteral("*.") + QLatin1String(kind)
                 << QStringLiteral("*.") + QString::fromLatin1(kind).toUpper();
    return QStringLiteral("Bank statements (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(");;All files (*)");
}

QString LastStatementFolder()
{
    LoadConfig();
    const QString folder = GlobalVars.ConfigDefaults.attribute(kLastFolder);
    // A stored folder that no longer exists also falls back to the home folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

void RememberStatementFolder(const QString &file)
{
    if (file.isEmpty())
        return;
    LoadConfig();
    const QString folder = QFileInfo(file).absolutePath();
    // An unchanged folder needs no write of the configuration.
    if (GlobalVars.ConfigDefaults.attribute(kLastFolder) == folder)
        return;
    GlobalVars.ConfigDefaults.setAttribute(kLastFolder, folder);
    SaveConfig();
}

QString PickStatementFile(QWidget *owner, const QString &caption)
{
    const QString path = QFileDialog::getOpenFileName(owner, caption, LastStatementFolder(), StatementFileFilter());
    // A cancelled dialog gives an empty path, which RememberStatementFolder ignores, so the
    // earlier folder is kept.
    RememberStatementFolder(path);
    return path;
}

} // namespace tillora
