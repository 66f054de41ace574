#pragma once
// The installer: program entry, main menu, install and uninstall screen, and the module's
// registration in the host list with its configuration record.

#include <array>
#include <cstdint>

#include "machine/charset.h"
#include "machine/str255.h"

// The configuration record of "\Vorlan.Cfg", 406 bytes as they lie in the file.
struct ModuleConfig {
  uint8_t hostPathLength;
  char hostPath[255];  // the first hostPathLength bytes are the host directory
  uint8_t reserved[150];
};
static_assert(sizeof(ModuleConfig) == 406);

// The installer's state that lives for the whole run.
extern Str255 HostDir;
extern ModuleConfig ConfigBuffer;

// The key with a to z made A to Z; every other value stays.
inline char UpCase(uint8_t key) {
  return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key);
}

// Puts the installer's state back to what it is at program start.
void InstallerReset();

// The main menu loop; returns after the exit screen.
void MainMenu();
// The one-key prompt: writes the prompt block (or two spaces) and returns an accepted key.
char MenuPrompt(bool showPrompt, Str255 menuName, CharSet allowedKeys);
// The credits screen; returns after the operator's key.
void ShowCredits();
// The install and uninstall screen.
void RunInstall();
// Adds the module's entry to the host list and writes the configuration file. True when
// the module was listed already.
bool RegisterModule();
// Takes the module's entry out of the host list and erases the configuration file.
void UnregisterModule();
