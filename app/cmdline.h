#pragma once
// The command line: vorlan-install [--drive X=DIR]... [--dosbox-conf FILE]... [-h | --help]
// [-V | --version] [--]

#include <optional>
#include <string>
#include <vector>

#include "host/programhost.h"
#include "installer/commands.h"

// The usage, shown after a bad option; the help of --help.
extern const char kUsage[];
extern const char kHelp[];
extern const char kVersionLine[];

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  bool screens = true;  // no command word: the installer's screens; else request.kind runs
  // The command and what it works on, as the installer takes it. Its drive map, unmappable
  // drives and cIsWorkingDir serve the screens too.
  CommandRequest request;
  std::string dirFrom;    // the host path install's DIR was given as, if it was one
  std::string error;      // one line, for kError
  bool showUsage = true;  // with the error: false when the option was right
};

// Reads the arguments after the program name. Each DIR and each directory of a DOSBox
// configuration is checked and resolved through host. The drives of the configurations come
// first, in their order; a --drive overrides a letter. C: is the working directory unless
// something maps it; the current directory is the DOS path of the working directory inside
// C:, else C:\.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const HostAccess& host);

// path made absolute against the working directory, unless it is absolute already.
std::string AbsoluteHostPath(const std::string& path, const std::string& workingDir);
// The program as a suggested command line names it: argv0 as it was started, absolute when
// it names a folder, so that the line runs the same program from any folder.
std::string InvokedProgram(const char* argv0, const std::string& workingDir);
