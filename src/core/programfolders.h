// The folders of the program's own files, found from the folder the program runs from: the
// shared libraries it loads at run time (lib/<arch>/tillora) and the files it ships
// (share/tillora). The build tree keeps the installed layout, so one rule finds them in both.
#pragma once

#include <QString>

namespace tillora {

// The folder of the running program; empty before the application object exists.
QString ExecutableFolder();

// Of a program in `programFolder`: the folder of its run-time libraries and of its shipped files.
// Empty when `programFolder` is.
QString ProgramLibraryFolder(const QString &programFolder = ExecutableFolder());
QString ProgramShareFolder(const QString &programFolder = ExecutableFolder());

} // namespace tillora
