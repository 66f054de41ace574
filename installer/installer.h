#pragma once
// The installer: program entry, main menu, install and uninstall screen, and the module's
// registration in the host list with its configuration record.

#include <array>
#include <cstdint>

#include "base/asciicase.h"
#include "base/charset.h"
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
  kRefused,  // the host list has too many active lines; nothing was written
  kListed,   // the module was listed already; nothing was written
};

// The main menu loop over a fresh install session; returns after the exit screen.
void MainMenu(Machine& m);
// The one-key prompt: writes the prompt block (or two spaces) and returns an accepted key.
char MenuPrompt(Machine& m, bool showPrompt, const Str255& menuName, CharSet allowedKeys);
// The credits screen; returns after the operator's key.
void ShowCredits(Machine& m);
// The install and uninstall screen.
void RunInstall(InstallSession& s);
// Adds the module's entry to the host list of s.HostDir and writes the configuration file.
RegisterResult RegisterModule(InstallSession& s);
// Takes the module's entry out of the host list and erases the configuration file.
void UnregisterModule(InstallSession& s);
