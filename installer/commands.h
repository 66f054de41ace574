#pragma once
// The commands for scripts: status [DIR], install [DIR], uninstall [DIR] and find, with no
// screens and no terminal. They run the registration of the screens (same rules, lock and
// rewrites), mend what a kill can leave (an entry without its record, a record without its entry),
// and report in plain lines and the exit code: 0 done, 1 nothing done (the reason printed),
// kExitUsage for a command line that cannot run as given, else the DOS error number of a
// failing file operation.

#include <map>
#include <string>
#include <vector>

#include "dosfs/dosfiles.h"
#include "installer/shellquote.h"
#include "machine/console.h"

// The exit codes of a run besides 0 and the DOS error numbers (2 to 101), which they stay
// clear of, as a script must tell them apart.
constexpr int kExitNothingDone = 1;  // refused or nothing to do, the reason printed
constexpr int kExitUsage = 64;       // the command line cannot run as given (sysexits' EX_USAGE)

struct CommandRequest {
  enum class Kind { kStatus, kInstall, kUninstall, kFind };
  Kind kind = Kind::kStatus;
  std::string dir;      // the command's DIR as an absolute DOS directory; empty when not given
  std::string dirNote;  // said with a refusal of dir: a DIR that looked like a host path
  bool dryRun = false;
  bool backup = false;  // install keeps a copy of the configuration file it replaces
  DriveMap map;         // as the machine's file services use it
  std::map<char, std::string> unmappable;  // drives with no directory, and what they are
  bool cIsWorkingDir = false;              // nothing mapped C:
  // What a command line the run suggests begins with, to run with the same drive map from
  // any folder: the program as it was started, then the --dosbox-conf and --drive options
  // that make this run's map, their paths absolute.
  std::string program = "vorlan-install";
  std::vector<std::string> mapOptions;
  Shell shell = Shell::kPosix;  // the shell the operator pastes a suggested line into
};

// The command line of request's program and drive map followed by words, quoted for its
// shell: one that can be pasted as it is.
std::string SuggestedCommand(const CommandRequest& request, const std::vector<std::string>& words);

struct CommandResult {
  int exitCode = 0;
  std::vector<std::string> out;  // for stdout
  std::vector<std::string> err;  // for stderr
};

// Runs one command on m, whose keyboard is never read and whose screen nobody sees. A dry
// run, and status always, go through a file service that writes nothing. Never ends the
// program: a run-time error becomes its exit code and lines, after the lines of the files
// it changed before.
CommandResult RunCommand(Machine& m, const CommandRequest& request);
