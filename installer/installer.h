#pragma once
// The installer: program entry, main menu, install and uninstall screen, and the module's
// registration in the host list with its configuration record.

#include <array>
#include <cstdint>

#include "base/asciicase.h"
#include "base/charset.h"
#include "base/str255.h"
#include "installer/session.h"
#include "machine/console.h"

// The main menu loop over a fresh install session; returns after the exit screen.
void MainMenu(Machine& m);
// The one-key prompt: writes the prompt block (or two spaces) and returns an accepted key.
char MenuPrompt(Machine& m, bool showPrompt, const Str255& menuName, CharSet allowedKeys);
// The credits screen; returns after the operator's key.
void ShowCredits(Machine& m);
// The install and uninstall screen.
void RunInstall(InstallSession& s);
// The directory stored in "\\Vorlan.Cfg", its record read under its lock into s.configRecord;
// empty when there is no such file or it stores none.
Str255 ReadStoredHostDir(InstallSession& s);
