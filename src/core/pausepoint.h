// Named points where a run can be held from outside, so that two runs of the program over the
// same books can be interleaved exactly (both load, then both save) instead of by luck.
// Nothing happens unless TILLORA_PAUSE_DIR names a folder.
#pragma once

namespace tillora {

// With TILLORA_PAUSE_DIR set: writes "<point>.reached" there, then waits until "<point>.go"
// appears (for at most two minutes, so a forgotten run ends by itself). Otherwise returns at once.
void PauseAt(const char *point);

} // namespace tillora
