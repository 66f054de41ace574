/*
 * Runs the given body against a real terminal and turns its outcome into an exit status. The
 * command line is settled first, since errors, help and the version need no terminal. Then signal
 * handlers, mirror, keys, clock and files are set up and joined in one Machine, which is published
 * through SetMachine while body runs. Messages wait until the terminal has been given back. A bad
 * command line or failed setup gives 2, an internal error 1, and a finished body the code in its
 * ProgramEnd.
 */
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "host/cmdline.h"
#include "host/hostclock.h"
#include "host/hostfiles.h"
#include "host/program.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/terminalkeys.h"
#include "machine/console.h"
#include "machine/runerror.h"

namespace {

// A global because OnResize takes no argument that could carry the mirror. It does not own the
// mirror, and is null whenever none may be used.
TerminalMirror* activeMirror = nullptr;

void OnResize() {
  if (activeMirror) activeMirror->Resized();
}

// Gives an absolute path with links resolved. The error_code overloads turn file system failures
// into nullopt instead of exceptions.
std::optional<std::string> ResolveDirectory(const std::string& dir) {
  std::error_code ec;
  if (dir.empty() || !std::filesystem::is_directory(dir, ec)) return std::nullopt;
  std::filesystem::path canonical = std::filesystem::canonical(dir, ec);
  if (ec) return std::nullopt;
  return canonical.string();
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& why) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    why = "it is a directory";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file sets failbit on text, which is not tested, so the result is an empty string and
  // not nullopt.
  text << in.rdbuf();
  if (in.bad()) {
    why = "read error";
    return std::nullopt;
  }
  return text.str();
}

void PrintLines(std::FILE* to, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(to, "%s\n", line.c_str());
  // Flushed here so that the stdout lines are out before the stderr lines follow.
  std::fflush(to);
}

}  // namespace

int RunProgram(int argc, char** argv, void (*body)()) {
  // With argc 0 the range is empty; otherwise the program name is skipped.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    std::fprintf(stderr, "vorlan-install: cannot read the working directory: %s\n",
                 ec.message().c_str());
    return 2;
  }
  HostAccess host;
  host.workingDir = cwd.string();
  if (const char* home = std::getenv("HOME")) host.home = home;
  host.resolve = ResolveDirectory;
  host.readFile = ReadWholeFile;
  CommandLine cl = ParseCommandLine(args, host);
  switch (cl.action) {
    case CommandLine::Action::kError:
      std::fprintf(stderr, "%s\n%s", cl.error.c_str(), cl.showUsage ? kUsage : "");
      return 2;
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("%s\n", kVersionLine);
      return 0;
    case CommandLine::Action::kRun:
      break;
  }
  // Tested only now, so that help and version output can still go to a pipe or file.
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "vorlan-install: standard input and output must be a terminal\n");
    return 2;
  }

  // Curses takes its character encoding from the locale, so this has to come before the mirror
  // opens.
  std::setlocale(LC_ALL, "");
  // The handlers go in before curses starts, so curses installs none of its own.
  if (!InstallSignalHandlers()) {
    std::fprintf(stderr, "vorlan-install: cannot set up the signal handlers\n");
    return 2;
  }
  std::unique_ptr<TerminalMirror> mirror = TerminalMirror::Open();
  if (!mirror) {
    RestoreSignalHandlers();
    std::fprintf(stderr, "vorlan-install: cannot set up the terminal\n");
    return 2;
  }
  activeMirror = mirror.get();
  SetResizeHandler(OnResize);

  TerminalKeys keys(STDIN_FILENO);
  HostClock clock;
  std::unique_ptr<FileService> files = MakeHostFileService(cl.map);
  Machine machine;
  // The machine gets bare addresses of these locals, so they must live until it is withdrawn
  // below.
  machine.keys = &keys;
  machine.clock = &clock;
  machine.files = files.get();
  machine.display = mirror.get();
  SetMachine(&machine);

  // When body simply returns, end keeps its initial value and supplies the exit code.
  ProgramEnd end;
  bool internalError = false;
  std::string internalText;
  try {
    body();
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    internalError = true;
    internalText = e.what();
  }
  // The terminal is given back on every way out, after the last frame was shown.
  mirror->Show(machine.screen);
  SetMachine(nullptr);
  files.reset();  // created files that were never closed go, the old ones stay
  // Cleared before the mirror is destroyed, so a late OnResize finds null and does nothing.
  activeMirror = nullptr;
  mirror->Close();
  mirror.reset();
  RestoreSignalHandlers();

  if (internalError) {
    std::fprintf(stderr, "vorlan-install: internal error: %s\n", internalText.c_str());
    return 1;
  }
  PrintLines(stdout, end.restoredLines);
  PrintLines(stderr, end.stderrLines);
  return end.exitCode;
}
