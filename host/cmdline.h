#pragma once
// The command line: vorlan-install [--drive X=DIR]... [--dosbox-conf FILE]... [-h | --help]
// [-V | --version] [--]

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/dosboxconf.h"
#include "machine/dosfiles.h"

// The usage, shown after a bad option; the help of --help.
extern const char kUsage[];
extern const char kHelp[];
extern const char kVersionLine[];

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  // What to run: the screens, or a command for scripts.
  enum class Command { kScreens, kStatus, kInstall, kUninstall };
  Action action = Action::kRun;
  Command command = Command::kScreens;
  std::string dir;      // install's DIR as a DOS directory ending in "\\"; empty when not given
  std::string dirFrom;  // the host path DIR was given as, if it was one
  bool dryRun = false;
  DriveMap map;
  std::map<char, std::string> unmappable;  // drives of a DOSBox configuration with no directory
  bool cIsWorkingDir = false;              // nothing mapped C:, so it is the working directory
  std::string error;                       // one line, for kError
  bool showUsage = true;                   // with the error: false when the option was right
};

// The whole of a host file, or nothing with the reason in why.
using FileReader =
    std::function<std::optional<std::string>(const std::string& path, std::string& why)>;

// What the command line needs of the host.
struct HostAccess {
  std::string workingDir;  // canonical
  std::string home;        // for "~" in a DOSBox configuration; may be empty
  DirectoryResolver resolve;
  FileReader readFile;
};

// Reads the arguments after the program name. Each DIR and each directory of a DOSBox
// configuration is checked and resolved through host. The drives of the configurations come
// first, in their order; a --drive overrides a letter. C: is the working directory unless
// something maps it; the current directory is the DOS path of the working directory inside
// C:, else C:\.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const HostAccess& host);

// The DOS path ("\", "\ZOTH\DATA") of hostDir inside driveRoot, or nothing when it lies
// outside. Both are canonical absolute paths.
std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir);
