/*
 * Runs one command line of the program to its end in the given data folder and hands back its exit
 * code, standard output and standard error, with -1 as the code after a crash.
 */
#include "support/clirun.h"

#include "support/testenv.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tillora::test {

TCliRun RunCliIn(const QString &dataDir, const QStringList &args, const TCliOptions &options)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &pair : options.Env)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // Set after the caller's pairs, so an entry in options.Env can't point the run at another
    // folder or store.
    env.insert(QStringLiteral("TILLORA_DATA_DIR"), dataDir);
    env.insert(QStringLiteral("TILLORA_SECRET_STORE"), QStringLiteral("file"));
    p.setProcessEnvironment(env);
    if (options.ChildSetup)
        p.setChildProcessModifier(options.ChildSetup);
    p.start(CliPath(), args);
    if (!options.Input.isEmpty())
        p.write(options.Input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(QLatin1Char(' ')).toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace tillora::test
