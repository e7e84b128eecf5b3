// Files the program reads and writes whole: its own settings, rule files, master files. A read
// stops at a cap, whatever size the file claims (a device or a pipe claims none), so no file can
// fill the memory; a write replaces the file only once every byte of the new one is on disk, so
// a full disk or a crash leaves the old file as it was.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tillora {

// The largest file read whole, as for statements: a busy year of any of these is a few
// megabytes, so far more than this is not such a file.
constexpr int64_t MaxWholeFileBytes = int64_t(64) << 20;

struct TFileRead {
    bool Ok = false;
    bool Missing = false;  // there is no file of that name
    bool TooLarge = false; // it holds more than the cap
    QByteArray Bytes;
    QString Error; // why it was not read, for a message: "No such file or directory"
};

// The bytes of the file, read in pieces up to `maxBytes`; one byte more refuses it.
TFileRead ReadWholeFile(const QString &path, int64_t maxBytes = MaxWholeFileBytes);

// The reason a file too large to read gives, "it holds more than 64 MB".
QString TooLargeText(int64_t maxBytes = MaxWholeFileBytes);

// False for bytes no text file holds: NUL and the other control characters but TAB, line and
// page ends and the old end-of-file mark. Archives, workbooks and random bytes all have them.
bool LooksLikeText(const QByteArray &bytes);

// Writes the bytes to a temporary file beside `path`, flushes and syncs it, renames it over
// `path` and syncs the folder. On failure the temporary file goes, `path` is as it was (unless
// only the folder's sync failed) and `error` gets the system's reason ("No space left on
// device"). A link is followed: the file it names is replaced. A replaced file keeps its
// permissions.
bool WriteWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace tillora
