#pragma once
// One run's install session: the host directory and the configuration record it works on,
// shared by the screens, the registration and the commands.

#include <cstdint>

#include "base/str255.h"
#include "machine/console.h"

// The configuration record of "\Vorlan.Cfg", 406 bytes as they lie in the file.
struct ModuleConfig {
  uint8_t hostPathLength;
  char hostPath[255];  // the first hostPathLength bytes are the host directory
  uint8_t reserved[150];
};
static_assert(sizeof(ModuleConfig) == 406);

// The configuration file's DOS name, in the root of the current drive.
constexpr Str255 kConfigName = "\\Vorlan.Cfg";

// One run of the installer on a machine: the host directory and the configuration record it
// works on. Both last for the whole run, from one install to the next.
struct InstallSession {
  explicit InstallSession(Machine& machine) : machine(machine) {}
  Machine& machine;
  Str255 HostDir;               // the host game's directory, ending in a backslash
  ModuleConfig configRecord{};  // the record last read from or written to "\Vorlan.Cfg"
};

// What RegisterModule did.
enum class RegisterResult {
  kAdded,    // the entry is in the host list and the configuration file is written
  kMoved,    // the entry named another folder and now names this one; the configuration file
             // is written
  kRefused,  // the host list has too many active lines; nothing was written
  kListed,   // the module was listed already; nothing was written
};
