// The program's entry, the same on every host: the command line, then a command word on a
// machine without a terminal, or the screens on a machine bound to the terminal, given back
// on every way out. What differs between the operating systems is in programhost.h.

#include "app/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/message.h"
#include "dosfs/memoryfs.h"
#include "dosfs/trackedfiles.h"
#include "host/hostclock.h"
#include "host/hostfiles.h"
#include "host/programhost.h"
#include "host/runlock.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/terminalkeys.h"
#include "installer/commands.h"
#include "installer/installer.h"
#include "machine/console.h"
#include "machine/ending.h"
#include "machine/runerror.h"

namespace {

// The keyboard of a run without a terminal: a command never reads a key.
class NoKeys : public KeySource {
 public:
  uint8_t NextKey() override { throw std::logic_error("a command tried to read a key"); }
};

// The run lock of the drive C: of map, where the record lies; none without a C:.
std::unique_ptr<RunLock> DriveRunLock(const DriveMap& map) {
  auto c = map.drives.find('C');
  return c == map.drives.end() ? nullptr : MakeHostRunLock(c->second);
}

// Runs a command word on a machine with no terminal: no keyboard, no display, the host clock.
int RunWithoutTerminal(const CommandRequest& request) {
  auto signals = std::make_unique<SignalHandlers>();
  if (!signals->installed()) {
    PrintMessage(stderr, "vorlan-install: cannot set up the signal handlers");
    return kExitSystem;
  }
  NoKeys keys;
  HostClock clock;
  std::shared_ptr<FileSystem> host = MakeHostFileSystem();
  std::unique_ptr<FileService> files = MakeFileService(host, request.map);
  // A dry run and status read the real files and hold what they change in memory.
  std::unique_ptr<FileService> dryRunFiles =
      MakeFileService(std::make_shared<OverlayFileSystem>(host), request.map);
  EndCheckedFiles checked(*files);
  EndCheckedFiles dryRunChecked(*dryRunFiles);
  std::unique_ptr<RunLock> runLock = DriveRunLock(request.map);
  Machine machine;
  machine.runLock = runLock.get();
  machine.keys = &keys;
  machine.clock = &clock;
  machine.files = &checked;
  machine.dryRunFiles = &dryRunChecked;
  CommandResult result;
  result.exitCode = 1;
  try {
    result = RunCommand(machine, request);
  } catch (const std::exception& e) {
    result.err.push_back(std::string("vorlan-install: internal error: ") + e.what());
    for (const std::string& line : machine.closingLines) result.err.push_back(line);
  }
  machine.files = nullptr;
  machine.dryRunFiles = nullptr;
  files.reset();
  dryRunFiles.reset();
  signals.reset();
  for (const std::string& line : result.out) PrintMessage(stdout, line);
  for (const std::string& line : result.err) PrintMessage(stderr, line);
  return result.exitCode;
}

// Standard output flushed. A write to it or to standard error that failed (a full disk, a
// closed pipe) makes a run that would end with 0 end with 101, the DOS error of a failing
// write; one to standard output is told on standard error.
int FinishStandardOutput(int code) {
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int error = errno;
  bool outFailed = failed || std::ferror(stdout);
  if (outFailed) {
    std::string why = failed && error != 0 ? std::string(": ") + std::strerror(error) : "";
    PrintMessage(stderr, "vorlan-install: write error on standard output" + why);
  }
  if (!outFailed && !std::ferror(stderr)) return code;
  return code == 0 ? kDosDiskWriteError : code;
}

// The run of the command line, the commands or the screens, without the ending.
int RunArguments(int argc, char** argv) {
  std::vector<std::string> args = ProgramArguments(argc, argv);
  HostAccess host;
  std::string why;
  if (!GetHostAccess(host, why)) {
    PrintMessage(stderr, "vorlan-install: cannot read the working directory: " + why);
    return kExitSystem;
  }
  CommandLine cl = ParseCommandLine(args, host);
  cl.request.program = InvokedProgram(argc > 0 ? argv[0] : nullptr, host.workingDir);
#ifdef _WIN32
  cl.request.shell = Shell::kCmd;  // a program started from the console
#endif
  switch (cl.action) {
    case CommandLine::Action::kError:
      PrintMessage(stderr, cl.error);
      if (cl.showUsage) std::fputs(kUsage, stderr);
      return kExitUsage;
    case CommandLine::Action::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("%s\n", kVersionLine);
      return 0;
    case CommandLine::Action::kRun:
      break;
  }
  if (!cl.screens) return RunWithoutTerminal(cl.request);
  std::string unusable = ScreensProblem();
  if (!unusable.empty()) {
    PrintMessage(stderr, unusable);
    return kExitNoTerminal;
  }

  PrepareScreens();
  // The handlers go in before curses starts, so curses installs none of its own.
  auto signals = std::make_unique<SignalHandlers>();
  if (!signals->installed()) {
    PrintMessage(stderr, "vorlan-install: cannot set up the signal handlers");
    return kExitSystem;
  }
  std::unique_ptr<TerminalMirror> mirror = TerminalMirror::Open();
  if (!mirror) {
    signals.reset();
    PrintMessage(stderr, "vorlan-install: cannot set up the terminal");
    return kExitNoTerminal;
  }
  TerminalKeys keys(KeyboardFd());
  keys.IgnoreWhile([&mirror] { return mirror->TooSmall(); });
  SetResizeHandler([shown = mirror.get(), &keys] {
    bool wasTooSmall = shown->TooSmall();
    shown->Resized();
    // What was typed while the notice was up was typed blind: it is not acted on.
    if (wasTooSmall && !shown->TooSmall()) keys.DropTyped();
  });
  HostClock clock;
  std::unique_ptr<FileService> files = MakeHostFileService(cl.request.map);
  EndCheckedFiles checked(*files);
  TrackedFiles tracked(checked);
  std::unique_ptr<RunLock> runLock = DriveRunLock(cl.request.map);
  Machine machine;
  machine.runLock = runLock.get();
  machine.keys = &keys;
  machine.clock = &clock;
  machine.files = &tracked;
  machine.display = mirror.get();

  ProgramEnd end;
  bool internalError = false;
  std::string internalText;
  try {
    MainMenu(machine);
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    internalError = true;
    internalText = e.what();
  }
  // The terminal is given back on every way out, after the last frame was shown.
  mirror->Show(machine.screen);
  SetResizeHandler({});
  std::vector<std::string> changed;
  for (const TrackedFiles::Change& change : tracked.Changes()) {
    changed.push_back("vorlan-install: " + ChangeLine(change, false));
  }
  // Told after every run on a guessed C:, whatever it wrote and however it ended.
  if (cl.request.cIsWorkingDir) {
    changed.push_back("vorlan-install: C: was the working directory, " +
                      cl.request.map.drives.at('C') +
                      ", as nothing mapped it; map the emulator's C: with --drive C=DIR or "
                      "--dosbox-conf FILE");
  }
  machine.files = nullptr;
  files.reset();  // created files that were never closed go, the old ones stay
  mirror->Close();
  mirror.reset();
  signals.reset();

  if (internalError) {
    PrintMessage(stderr, "vorlan-install: internal error: " + internalText);
    for (const std::string& line : machine.closingLines) PrintMessage(stderr, line);
    for (const std::string& line : changed) PrintMessage(stderr, line);
    return 1;
  }
  PrintProgramEnd(end, stdout, stderr);
  for (const std::string& line : machine.closingLines) PrintMessage(stderr, line);
  for (const std::string& line : changed) PrintMessage(stderr, line);
  return end.exitCode;
}

}  // namespace

void PrintProgramEnd(const ProgramEnd& end, std::FILE* out, std::FILE* err) {
  for (const std::string& line : end.restoredLines) PrintMessage(out, line);
  for (const std::string& line : end.stderrLines) PrintMessage(err, line);
}

int RunProgram(int argc, char** argv) {
  ProgramOutput output;
  int code = RunArguments(argc, argv);
  // An end asked for by a signal decides how the program ends, wherever it was acted on, or
  // when it came after the last wait and file call.
  EndRequest requested = RequestedEnd();
  if (requested.signal != 0) code = 128 + requested.signal;
  code = FinishStandardOutput(code);
  if (requested.raiseAgain) EndBySignal(requested.signal);
  return code;
}
