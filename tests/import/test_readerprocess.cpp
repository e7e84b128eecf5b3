// The child process a reader of untrusted files runs in: its limits are in place before it
// reads, and whatever way it ends (an answer, a crash, a hang, a flood) is told apart.
#include "import/readerprocess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tillora;

namespace {

// Runs the script as the reader program through sh -c. With passFd left at -1 no file is handed
// over, and limits left out are those of a default TReaderLimits.
TReaderRun Shell(const QString &script, const TReaderLimits &limits = {}, int passFd = -1)
{
    return RunReaderProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, passFd, limits);
}

} // namespace

TEST(ReaderProcess, LimitsAreInPlaceBeforeTheReaderRuns)
{
    TReaderLimits limits;
    limits.MemoryBytes = 256LL * 1024 * 1024;
    limits.Seconds = 7;
    // ulimit prints the memory limit in KiB, so 256 * 1024 * 1024 bytes come back as 262144. The
    // last value, 0, is the core file size: a crashing reader leaves no core file, though the test
    // sets no such limit.
    const TReaderRun run = Shell(QStringLiteral("ulimit -v; ulimit -t; ulimit -c"), limits);
    ASSERT_EQ(run.End, TReaderRun::Exited) << run.Error.toStdString();
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output.toStdString(), "262144\n7\n0\n");
}

TEST(ReaderProcess, EachWayOfEndingIsToldApart)
{
    struct TCase {
        const char *Name;
        QString Script;
        TReaderRun::TEnd End;
        int Status;
    };
    // Status holds the exit code for Exited and the signal number for Killed (SIGSEGV is 11), and
    // stays 0 for the other two ends. The script that closes its output shows that the end of the
    // output is not taken for the end of the process.
    const TCase cases[] = {
        {"answer", QStringLiteral("printf 'cells'"), TReaderRun::Exited, 0},
        {"exit status", QStringLiteral("printf 'half'; exit 3"), TReaderRun::Exited, 3},
        {"crash", QStringLiteral("kill -SEGV $$"), TReaderRun::Killed, 11},
        {"hang", QStringLiteral("sleep 30"), TReaderRun::TimedOut, 0},
        {"hang with its output closed", QStringLiteral("exec >&-; sleep 30"), TReaderRun::TimedOut, 0},
        {"flood", QStringLiteral("yes"), TReaderRun::OutputTooLarge, 0},
    };
    TReaderLimits limits;
    limits.Seconds = 1;
    limits.MaxOutputBytes = 1024 * 1024;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const TReaderRun run = Shell(c.Script, limits);
        EXPECT_EQ(run.End, c.End);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_LE(run.Output.size(), limits.MaxOutputBytes);
    }
    EXPECT_EQ(Shell(QStringLiteral("printf 'cells'")).Output.toStdString(), "cells");

    // A program that cannot be started is no separate kind of end: it shows as an exit with 127,
    // the status a shell gives for a command not found.
    const TReaderRun missing = RunReaderProcess(QStringLiteral("/nonexistent/reader"), {}, -1, limits);
    EXPECT_EQ(missing.End, TReaderRun::Exited);
    EXPECT_EQ(missing.Status, 127);
}

TEST(ReaderProcess, TheReaderGetsThePassedFileAndNothingElse)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("workbook.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the workbook's bytes");
    file.close();
    // Close-on-exec is set on the parent's descriptor, yet the child must still find the file,
    // under the fixed number 3 that the script reads.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An inherited descriptor of the parent's, which the reader must not see.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    const TReaderRun run =
        Shell(QStringLiteral("cat /proc/self/fd/3; echo; ls /proc/self/fd | sort -n | tr '\\n' ' '"), {}, fd);
    ::close(fd);
    ::close(stray);
    ASSERT_EQ(run.End, TReaderRun::Exited);
    // 0, 1, 2 and the file; the listing itself opens one more.
    const QList<QByteArray> lines = run.Output.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).toStdString(), "the workbook's bytes");
    EXPECT_EQ(lines.at(1).trimmed().split(' ').size(), 5) << lines.at(1).toStdString();
}
