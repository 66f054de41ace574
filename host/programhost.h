#pragma once
// What the program's entry (app/program.cpp) needs of the operating system, one file per OS
// (programhost-posix.cpp, programhost-win32.cpp): the arguments, the working directory and
// the folders of the command line, and whether standard input and output can show the
// screens. Everything else of the run is the same on every host.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dosfs/filesystem.h"

// The canonical absolute path of an existing directory, or nothing.
using DirectoryResolver = std::function<std::optional<std::string>(const std::string&)>;

// A DOSBox configuration is read only from a regular file of at most this many bytes; a
// real one is a few kilobytes.
constexpr size_t kDosboxConfMaxBytes = 1 << 20;

// The owner of a file whose name, symlinks or file belong to two users other than root:
// a user id that no folder has.
constexpr unsigned kSeveralUsers = ~0u;

// A host file read whole, and the user id it counts as owned by (0 where the host has no
// owners).
struct HostFileText {
  std::string text;
  unsigned owner = 0;
};

// A DOSBox configuration read whole from a regular file of at most kDosboxConfMaxBytes; nothing,
// with the reason in why, else. Its owner is root only when root owns the name given, every
// symlink on the way and the file; else the one other user among them, and kSeveralUsers
// when there are two.
using FileReader =
    std::function<std::optional<HostFileText>(const std::string& path, std::string& why)>;

// The user id of the owner of a canonical folder; nothing when it cannot be told.
using OwnerLookup = std::function<std::optional<unsigned>(const std::string& dir)>;

// What the command line needs of the host.
struct HostAccess {
  std::string workingDir;  // canonical
  std::string home;        // for "~" in a DOSBox configuration; may be empty
  DirectoryResolver resolve;
  FileReader readFile;
  // Run as root (effective user id 0), a mount of a configuration that root does not own
  // counts only for a folder of that configuration's owner; ownerOf tells.
  bool root = false;
  OwnerLookup ownerOf;
  // Lists the folders of the drives, for the names DOSBox shows (a host DIR is stored as the
  // DOS path DOSBox shows for it); without it no host DIR has a DOS path.
  std::shared_ptr<FileSystem> files;
};

// The arguments after the program name, in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Fills in what the command line needs of the host: the canonical working directory, the
// home folder, how folders are resolved and files read. False, with why, when the working
// directory cannot be read.
bool GetHostAccess(HostAccess& host, std::string& why);

// Why standard input and output cannot show the screens, as one line for stderr; empty when
// they can.
std::string ScreensProblem();

// The file descriptor the keyboard is read from.
int KeyboardFd();

// Readies the process for the screens, once standard input and output can show them (the
// locale on POSIX).
void PrepareScreens();

// Set up while the program runs, from the start of RunProgram to its end: what the process
// needs for its messages (on POSIX SIGPIPE ignored, on Windows the console's output code
// page).
class ProgramOutput {
 public:
  ProgramOutput();
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

 private:
  unsigned saved_ = 0;
};
