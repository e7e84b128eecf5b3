// Where the Palladium integration library is found, and its configuration window. The library
// speaks the C interface of palladapi.h; the documents go through it from the export, the
// configuration window is asked for by the company selection.
#pragma once

#include <QString>

namespace tillora {

// TILLORA_PALLADIUM_API, else the "palladiumapi" attribute of the configuration's defaults,
// else "tillorapalladium" (found where the system finds shared libraries).
QString PalladiumApiLibraryName();

// Shows the package's configuration window, which keeps its settings sets in `folder`. False
// with the reason in `error` when the library cannot be loaded or offers no such window.
bool ShowPalladiumSettings(const QString &folder, QString &error);

} // namespace tillora
