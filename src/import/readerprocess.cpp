/*
 * Runs a program as a child process under limits and collects what it writes to standard output,
 * with one deadline over the whole run. RunReaderProcess makes the arguments and descriptors
 * first, then forks; the child goes straight into BecomeReader, which ends in exec or _exit and
 * never returns. The parent then works in two stages: it reads the pipe until it ends or a limit
 * is passed, and after that it reaps the child, killing it first if it must.
 */
#include "import/readerprocess.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tillora {

namespace {

using TClock = std::chrono::steady_clock;

// Owns one descriptor and closes it on every way out of the scope; -1 means none. It can't be
// copied, since two owners would close the same number twice.
struct TFd {
    int Fd = -1;
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
};

// A passed deadline gives 0, never a negative number, which poll would take as waiting without
// end.
int MillisecondsLeft(TClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 60000));
}

// Only async-signal-safe calls between fork and exec: the parent may have threads of its own.
[[noreturn]] void BecomeReader(const char *path, char *const *argv, int out, int passed, int devNull,
                               const TReaderLimits &limits)
{
    // The signal mask and an ignored SIGPIPE both survive exec, so the reader would otherwise
    // inherit the parent's settings.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const rlim_t memory = rlim_t(limits.MemoryBytes);
    const rlimit as{memory, memory};
    // With 30 seconds, SIGXCPU comes at 30 seconds of processor time and SIGKILL at 31, should the
    // first be caught.
    const rlimit cpu{rlim_t(limits.Seconds), rlim_t(limits.Seconds) + 1};
    const rlimit core{0, 0};
    if (setrlimit(RLIMIT_AS, &as) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0)
        _exit(126);
    setrlimit(RLIMIT_CORE, &core);
    // dup2 onto another number leaves the copy without close-on-exec, so these stay open in the
    // reader.
    if (dup2(devNull, 0) < 0 || dup2(out, 1) < 0 || dup2(devNull, 2) < 0)
        _exit(126);
    if (passed >= 0 && dup2(passed, 3) < 0)
        _exit(126);
    // Nothing else of the parent's is the reader's business.
    syscall(SYS_close_range, passed >= 0 ? 4 : 3, ~0U, 0);
    execve(path, argv, environ);
    // Reached only when exec failed. The parent sees this as Exited with status 127, and a failed
    // setup step above as 126; neither fills Error.
    _exit(127);
}

} // namespace

TReaderRun RunReaderProcess(const QString &program, const QStringList &args, int passFd, const TReaderLimits &limits)
{
    TReaderRun run;
    // Everything the child needs is made before it exists.
    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> argBytes{path};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    // The pointers lead into argBytes, which must be complete by now and outlive the fork.
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the pipe out of other children the program may start meanwhile; one
    // holding the write end would delay the end of the output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.Error = QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    TFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
    TFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    // Above 3, so that dup2 onto 3 always makes a descriptor that stays open across exec.
    TFd passed(passFd >= 0 ? ::fcntl(passFd, F_DUPFD_CLOEXEC, 10) : -1);
    if (devNull.Fd < 0 || (passFd >= 0 && passed.Fd < 0)) {
        run.Error = QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    const auto deadline = TClock::now() + std::chrono::seconds(limits.Seconds);
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.Error = QString::fromLocal8Bit(std::strerror(errno));
        return run;
    }
    if (pid == 0)
        BecomeReader(path.constData(), argv.data(), writeEnd.Fd, passed.Fd, devNull.Fd, limits);
    ::close(writeEnd.Fd);
    // Without closing the parent's own write end, read would never report the end. The -1 stops
    // the destructor from closing the number again.
    writeEnd.Fd = -1;

    bool stopped = false;
    char chunk[65536];
    for (;;) {
        pollfd p{readEnd.Fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            run.End = TReaderRun::TimedOut;
            stopped = true;
            break;
        }
        const ssize_t n = ::read(readEnd.Fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Tested before appending, so Output never grows past the cap; output of exactly the cap
        // is accepted.
        if (run.Output.size() + n > limits.MaxOutputBytes) {
            run.End = TReaderRun::OutputTooLarge;
            stopped = true;
            break;
        }
        run.Output.append(chunk, qsizetype(n));
    }
    // The output ended: the child has closed it and is ending, or is still at work without it.
    int status = 0;
    for (;;) {
        // A stopped child skips the check and goes directly to the kill below.
        const pid_t done = stopped ? 0 : ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            status = 0;
            break;
        }
        if (stopped || MillisecondsLeft(deadline) == 0) {
            ::kill(pid, SIGKILL);
            // SIGKILL can't be caught, so this wait is short; it also reaps the child, which would
            // otherwise stay as a zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // When the reading loop stopped the child, End already holds the reason.
            if (!stopped)
                run.End = TReaderRun::TimedOut;
            return run;
        }
        ::poll(nullptr, 0, 5);
    }
    if (WIFSIGNALED(status)) {
        run.End = TReaderRun::Killed;
        run.Status = WTERMSIG(status);
    } else {
        run.End = TReaderRun::Exited;
        run.Status = WEXITSTATUS(status);
    }
    return run;
}

} // namespace tillora
