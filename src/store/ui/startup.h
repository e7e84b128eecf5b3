// The start-up's books flow: the books dialog, or the last books without asking when
// "Auto-Open" is ticked, or the books an accounting package names on the command line; and
// the scratch books that statement previews from the command line use.
#pragma once

#include "core/commandline.h"

class QWidget;

namespace tillora {

// Chooses and connects books; false when the user left the dialog or the command-line books
// could not be listed. Afterwards the current connector serves the chosen package.
bool OpenBooks(QWidget *parent, const TSetupCommandLine *commandLine = nullptr);

// Opens the private personal books used while previewing statement files.
void OpenScratchBooks();

} // namespace tillora
