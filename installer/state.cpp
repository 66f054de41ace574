/*
 * Keeps two program-wide values and returns both to their initial state.
 */
#include "installer/installer.h"

Str255 HostDir;
ModuleConfig ConfigBuffer{};

void InstallerReset() {
  HostDir.clear();
  ConfigBuffer = ModuleConfig{};
}
