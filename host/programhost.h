#pragma once
// What the program's entry (app/program.cpp) needs of the operating system, one file per OS
// (programhost-posix.cpp, programhost-win32.cpp): the arguments, the working directory and
// the folders of the command line, and whether standard input and output can show the
// screens. Everything else of the run is the same on every host.

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The canonical absolute path of an existing directory, or nothing.
using DirectoryResolver = std::function<std::optional<std::string>(const std::string&)>;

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
// needs for its messages (on Windows the console's output code page).
class ProgramOutput {
 public:
  ProgramOutput();
  ~ProgramOutput();
  ProgramOutput(const ProgramOutput&) = delete;
  ProgramOutput& operator=(const ProgramOutput&) = delete;

 private:
  unsigned saved_ = 0;
};
