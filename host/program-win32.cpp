// The real program on Windows: the command line in UTF-16, the console, the keyboard, the
// clock and the host files over Win32, set up before body runs and restored on every way out.
// The flow is that of the POSIX program, step for step; what differs is where each thing
// comes from (the console instead of a terminal and TERM, USERPROFILE instead of HOME).

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/cmdline.h"
#include "host/hostclock.h"
#include "host/hostfiles.h"
#include "host/message.h"
#include "host/program.h"
#include "host/signals.h"
#include "host/terminal.h"
#include "host/terminalkeys.h"
#include "host/wide-win32.h"
#include "machine/console.h"
#include "machine/runerror.h"

namespace {

// The arguments as the shell gave them, in UTF-8; argv holds them in the ANSI code page,
// which cannot hold every folder name.
std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < n; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

// Opens what path names (a folder too) for reading its attributes only.
HANDLE OpenForAttributes(const std::string& path) {
  std::wstring native = WideFromUtf8(path);
  for (wchar_t& c : native) {
    if (c == L'/') c = L'\\';
  }
  return CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The canonical path of an existing folder (D:\DOSBox\C and D:/DOSBox/C alike, relative ones
// from the working folder): links resolved, each name in the letter case it is stored in.
std::optional<std::string> ResolveDirectory(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  HANDLE h = OpenForAttributes(dir);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  std::wstring path(32768, L'\0');
  bool ok =
      GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  DWORD len = ok ? GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                 : 0;
  CloseHandle(h);
  if (len == 0 || len >= path.size()) return std::nullopt;
  path.resize(len);
  return HostPathFromNative(path);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& why) {
  HANDLE h = OpenForAttributes(path);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info;
    bool dir =
        GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (dir) {
      why = "it is a directory";
      return std::nullopt;
    }
  }
  std::wstring native = NativePath(path);
  h = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = SystemErrorText(GetLastError());
    return std::nullopt;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      why = "read error";
      CloseHandle(h);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buf, got);
  }
  CloseHandle(h);
  return text;
}

std::optional<std::string> WorkingDirectory() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring cwd(n, L'\0');
  n = GetCurrentDirectoryW(n, cwd.data());
  if (n == 0 || n >= cwd.size()) return std::nullopt;
  cwd.resize(n);
  return ResolveDirectory(Utf8FromWide(cwd));
}

bool IsConsole(DWORD stdHandle) {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

// The messages are UTF-8; while the program runs the console shows its output as UTF-8, and
// afterwards it has its own code page back.
class Utf8Console {
 public:
  Utf8Console() : saved_(GetConsoleOutputCP()) {
    if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8Console() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_ != 0) SetConsoleOutputCP(saved_);
  }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT saved_;
};

int Run(int argc, char** argv, void (*body)(Machine& m)) {
  std::vector<std::string> args = Arguments(argc, argv);
  std::optional<std::string> cwd = WorkingDirectory();
  if (!cwd) {
    PrintMessage(stderr, "vorlan-install: cannot read the working directory: " +
                             SystemErrorText(GetLastError()));
    return 2;
  }
  HostAccess host;
  host.workingDir = *cwd;
  if (const char* home = std::getenv("USERPROFILE")) host.home = home;
  host.resolve = ResolveDirectory;
  host.readFile = ReadWholeFile;
  CommandLine cl = ParseCommandLine(args, host);
  switch (cl.action) {
    case CommandLine::Action::kError:
      PrintMessage(stderr, cl.error);
      if (cl.showUsage) std::fputs(kUsage, stderr);
      return 2;
    case CommandLine::Action::kHelp:
      std::fputs(kHelp, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("%s\n", kVersionLine);
      return 0;
    case CommandLine::Action::kRun:
      break;
  }
  if (!IsConsole(STD_INPUT_HANDLE) || !IsConsole(STD_OUTPUT_HANDLE)) {
    PrintMessage(stderr, "vorlan-install: standard input and output must be a console");
    return 2;
  }

  if (!InstallSignalHandlers()) {
    PrintMessage(stderr, "vorlan-install: cannot set up the console's control handler");
    return 2;
  }
  std::unique_ptr<TerminalMirror> mirror = TerminalMirror::Open();
  if (!mirror) {
    RestoreSignalHandlers();
    PrintMessage(stderr, "vorlan-install: cannot set up the console");
    return 2;
  }
  TerminalKeys keys(0);
  keys.IgnoreWhile([&mirror] { return mirror->TooSmall(); });
  SetResizeHandler([shown = mirror.get(), &keys] {
    bool wasTooSmall = shown->TooSmall();
    shown->Resized();
    // What was typed while the notice was up was typed blind: it is not acted on.
    if (wasTooSmall && !shown->TooSmall()) keys.DropTyped();
  });
  HostClock clock;
  std::unique_ptr<FileService> files = MakeHostFileService(cl.map);
  Machine machine;
  machine.keys = &keys;
  machine.clock = &clock;
  machine.files = files.get();
  machine.display = mirror.get();

  ProgramEnd end;
  bool internalError = false;
  std::string internalText;
  try {
    body(machine);
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception& e) {
    internalError = true;
    internalText = e.what();
  }
  // The console is given back on every way out, after the last frame was shown.
  mirror->Show(machine.screen);
  SetResizeHandler({});
  files.reset();  // created files that were never closed go, the old ones stay
  mirror->Close();
  mirror.reset();
  RestoreSignalHandlers();

  if (internalError) {
    PrintMessage(stderr, "vorlan-install: internal error: " + internalText);
    return 1;
  }
  PrintProgramEnd(end, stdout, stderr);
  return end.exitCode;
}

}  // namespace

void PrintProgramEnd(const ProgramEnd& end, std::FILE* out, std::FILE* err) {
  for (const std::string& line : end.restoredLines) PrintMessage(out, line);
  for (const std::string& line : end.stderrLines) PrintMessage(err, line);
}

int RunProgram(int argc, char** argv, void (*body)(Machine& m)) {
  Utf8Console console;
  return Run(argc, argv, body);
}
