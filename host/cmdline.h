#pragma once
// The command line: vorlan-install [--drive X=DIR]... [--help] [--version]

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/dosfiles.h"

extern const char kUsage[];
extern const char kVersionLine[];

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };
  Action action = Action::kRun;
  DriveMap map;
  std::string error;  // one line, for kError
};

// The canonical absolute path of an existing directory, or nothing.
using DirectoryResolver = std::function<std::optional<std::string>(const std::string&)>;

// Reads the arguments after the program name. workingDir is the canonical working directory;
// resolve checks and resolves each DIR. C: is the working directory unless a --drive maps it;
// the current directory is the DOS path of the working directory inside C:, else C:\.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& workingDir,
                             const DirectoryResolver& resolve);

// The DOS path ("\", "\ZOTH\DATA") of hostDir inside driveRoot, or nothing when it lies
// outside. Both are canonical absolute paths.
std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir);
