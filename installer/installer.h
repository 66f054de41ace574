#pragma once
// The installer: program entry, main menu, install and uninstall screen, and the module's
// registration in the host list with its configuration record.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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
// empty when there is no such file or it stores none. A file that is no record ends the
// program with the run-time error report, which says what the operator can do.
Str255 ReadStoredHostDir(InstallSession& s);

// What "\\Vorlan.Cfg" holds. A file of another size than a record is none of this program's
// writing, or was cut short: it may hold what the operator put there, so it is neither read
// nor replaced nor erased unless the operator says so.
struct StoredRecord {
  Str255 dir;                         // the directory stored; empty for none
  std::optional<uint64_t> wrongSize;  // the size of a file that is no record
  std::string hostPath;               // where that file is
};
// Reads "\\Vorlan.Cfg" as ReadStoredHostDir does, but a file that is no record is told in
// wrongSize, not ended with.
StoredRecord ReadStoredRecord(InstallSession& s);
// What is wrong with a configuration file that is no record, in words for a message:
// "\\Vorlan.Cfg (HOSTPATH) is N bytes, not a record of 406".
std::string WrongRecordText(const StoredRecord& stored);
// What the operator can do about it, for a message.
extern const char kWrongRecordRemedy[];
// Copies "\\Vorlan.Cfg", under its lock, to the first of "\\VORLAN.001" to "\\VORLAN.999"
// that is not there, so that its bytes are kept when it is replaced; the copy's name, empty
// when there is no configuration file. A failure ends the program with the run-time error
// report, before anything is replaced.
Str255 KeepConfigCopy(Machine& m);
