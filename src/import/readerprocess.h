// Runs a reader of untrusted files in a child process under limits of memory and time, and
// hands back what it wrote to its standard output. A fault of the reader (a crash, memory
// without end, a loop) ends the child, never the program.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tillora {

struct TReaderLimits {
    std::int64_t MemoryBytes = 1024LL * 1024 * 1024; // the child's address space
    int Seconds = 30;                                // wall clock, and as much processor time
    std::int64_t MaxOutputBytes = 256LL * 1024 * 1024;
};

struct TReaderRun {
    enum TEnd {
        Exited,         // Status is the exit status
        Killed,         // Status is the signal that ended it
        TimedOut,       // killed when its time was up
        OutputTooLarge, // killed when it wrote more than the cap
        NotStarted,     // Error says why
    };
    TEnd End = NotStarted;
    int Status = 0;
    QByteArray Output;
    QString Error;
};

// Runs `program` with `args`; its standard input and error are /dev/null. When `passFd` is not
// -1 the child gets that descriptor as its descriptor 3 (a file it may read).
TReaderRun RunReaderProcess(const QString &program, const QStringList &args, int passFd, const TReaderLimits &limits);

} // namespace tillora
