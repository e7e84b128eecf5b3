// The program's command line: the set-up mode, in which an accounting package names the
// Firebird books to open, the preview mode for statement files given as arguments, and the
// statement to import once books are open ("--import FILE", the desktop's "Open with").
#pragma once

#include "core/globals.h"

#include <QString>
#include <QStringList>

namespace tillora {

struct TSetupCommandLine {
    bool SetupMode = false; // "-su" or "/su" was given
    QString Database;       // -db
    QString BooksName;      // -bo
    QString Server;         // -sv
    QString Folder;         // -fd
    QString Pk;             // -pk
    int32_t Wh = 0;         // -wh
    bool Complete = false;  // -bo, -pk, -db and -fd all have values
};

// True when an argument is the set-up switch ("-su" or "/su", any case).
bool HasSetupSwitch(const QStringList &args);

// Reads the value switches of the set-up mode (`args` without the program name). A switch is
// a whole argument, so a path such as /home/susan/a.ofx is never taken for one, and a path
// after "-db" is its value. A switch followed by another switch gets no value.
TSetupCommandLine ReadSetupCommandLine(const QStringList &args);

// Reads the set-up switches and keeps the package's values in GlobalVars (folder, -pk, -wh,
// complete); the books values go to the main data module.
TSetupCommandLine ParseSetupCommandLine(const QStringList &args);

// The statement files to preview: every argument whose name holds ".OFX", ".QFX" or ".OFC" in any
// case.
QStringList FindPreviewFiles(const QStringList &args);

// True when "--import" is given, with or without a file; the program then previews nothing.
bool HasImportSwitch(const QStringList &args);
// The statement file of "--import FILE" or "--import=FILE", made absolute: the program opens the
// import assistant on it once books are open. Empty without the switch or without a file after it
// (a desktop entry's "%f" gives nothing when the program is started without a file).
QString FindImportFile(const QStringList &args);

} // namespace tillora
