// Files whose bytes are on disk before anybody is told they were written. A write the system
// refuses is seen at once and named with the system's own reason ("No space left on device"),
// a file is synced before it takes its name and its folder after, so neither a full disk nor a
// crash can leave a name that promises bytes the disk does not hold.
#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace tillora {

// The system's text for an error number.
QString SystemErrorText(int error);

// A new file written straight through the system: nothing waits in a buffer where a refused
// write could go unseen until the file is closed.
class TSyncedFile {
public:
    TSyncedFile() = default;
    ~TSyncedFile(); // closes; the file stays where it is
    TSyncedFile(const TSyncedFile &) = delete;
    TSyncedFile &operator=(const TSyncedFile &) = delete;

    // Creates `path`, which must not exist yet; false with the reason.
    bool Create(const QString &path, QString &error);
    // False once the system refused a write; what follows is not written.
    bool Write(const QByteArray &bytes);
    // Every byte on disk and the file closed; false with the reason of the first failure.
    bool SyncAndClose(QString &error);
    bool IsOpen() const { return FFd >= 0; }

private:
    int FFd = -1;
    int FError = 0;
};

// Puts the folder's entries on disk, so a name just given survives a crash.
bool SyncFolder(const QString &folder, QString &error);

// Gives the file `from` the name `to` unless a file of that name exists: 0, or the error
// number (EEXIST when the name is taken).
int RenameNoReplace(const QString &from, const QString &to);

// QSaveFile checked at every step. QSaveFile buffers small writes and loses the error of the
// flush its commit does, and a short write is not an error to it: these see both.
bool WriteAll(QSaveFile &file, const QByteArray &bytes, QString &error);
// Writes what the file still buffers, puts the bytes on disk, gives the file its name and syncs
// its folder; false with the reason (the name keeps what it had).
bool CommitSaveFile(QSaveFile &file, QString &error);
// The whole of `bytes` as the file `path`, through QSaveFile; false with the reason.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString &error);

} // namespace tillora
