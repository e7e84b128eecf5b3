#include "core/commandline.h"

#include <QFileInfo>

#include <algorithm>

namespace tillora {

namespace {

// Keep this order in step with `targets` in ReadSetupCommandLine: the index found here picks the
// field to fill.
const QStringList kValueSwitches = {
    QStringLiteral("-db"), QStringLiteral("-bo"), QStringLiteral("-sv"),
    QStringLiteral("-fd"), QStringLiteral("-pk"), QStringLiteral("-wh"),
};

bool IsSetupSwitch(const QString &arg)
{
    return arg.compare(QLatin1String("-su"), Qt::CaseInsensitive) == 0
        || arg.compare(QLatin1String("/su"), Qt::CaseInsensitive) == 0;
}

const QString kImportSwitch = QStringLiteral("--import");

bool IsImportSwitch(const QString &arg)
{
    return arg == kImportSwitch || arg.startsWith(kImportSwitch + QLatin1Char('='));
}

bool IsSwitch(const QString &arg)
{
    if (IsSetupSwitch(arg))
        return true;
    for (const QString &s : kValueSwitches) {
        if (arg.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

bool HasSetupSwitch(const QStringList &args)
{
    for (const QString &a : args) {
        if (IsSetupSwitch(a))
            return true;
    }
    return false;
}

TSetupCommandLine ReadSetupCommandLine(const QStringList &args)
{
    TSetupCommandLine cl;
    cl.SetupMode = HasSetupSwitch(args);
    if (!cl.SetupMode)
        return cl;
    QString wh;
    QString *const targets[] = {&cl.Database, &cl.BooksName, &cl.Server, &cl.Folder, &cl.Pk, &wh};
    // The last argument is never a switch: a switch needs a value after it.
    for (int i = 0; i + 1 < args.size(); ++i) {
        const int which = [&] {
            for (int s = 0; s < kValueSwitches.size(); ++s) {
                if (args[i].compare(kValueSwitches[s], Qt::CaseInsensitive) == 0)
                    return s;
            }
            return -1;
        }();
        // With "-su -db -bo Shop", -db meets another switch and stays empty; -bo is then examined
        // in its own turn and takes Shop.
        if (which < 0 || IsSwitch(args[i + 1]))
            continue;
        *targets[which] = args[i + 1].trimmed();
        ++i; // the value is consumed
    }
    bool ok = false;
    cl.Wh = wh.toInt(&ok);
    if (!ok)
        cl.Wh = 0;
    cl.Complete = !cl.BooksName.isEmpty() && !cl.Pk.isEmpty() && !cl.Database.isEmpty() && !cl.Folder.isEmpty();
    return cl;
}

TSetupCommandLine ParseSetupCommandLine(const QStringList &args)
{
    const TSetupCommandLine cl = ReadSetupCommandLine(args);
    // Without a set-up switch this writes empty values over those already in GlobalVars.
    GlobalVars.CmdLineFolder = cl.Folder;
    GlobalVars.CmdLinePk = cl.Pk;
    GlobalVars.CmdLineWh = cl.Wh;
    GlobalVars.CmdLineComplete = cl.Complete;
    return cl;
}

QStringList FindPreviewFiles(const QStringList &args)
{
    QStringList files;
    for (const QString &a : args) {
        const QString upper = a.toUpper();
        if (upper.contains(QLatin1String(".OFX")) || upper.contains(QLatin1String(".OFC"))
            || upper.contains(QLatin1String(".QFX")))
            files.append(a);
    }
    return files;
}

bool HasImportSwitch(const QStringList &args) { return std::any_of(args.begin(), args.end(), IsImportSwitch); }

QString FindImportFile(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (!IsImportSwitch(args[i]))
            continue;
        QString file = args[i] == kImportSwitch ? args.value(i + 1) : args[i].mid(kImportSwitch.size() + 1);
        if (file.isEmpty() || IsImportSwitch(file) || IsSwitch(file))
            return {};
        return QFileInfo(file).absoluteFilePath();
    }
    return {};
}

} // namespace tillora
