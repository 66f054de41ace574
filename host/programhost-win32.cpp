// What the program's entry needs of Windows: the arguments in UTF-16, the working folder and
// folders through Win32 (D:\DOSBox\C and D:/DOSBox/C alike), a console on standard input and
// output, and the console showing the messages' UTF-8 while the program runs.

#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/hostfiles.h"
#include "host/programhost.h"
#include "host/wide-win32.h"

namespace {

// The arguments as the shell gave them, in UTF-8; argv holds them in the ANSI code page,
// which cannot hold every folder name.
std::vector<std::string> WideArguments(int argc, char** argv) {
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

std::optional<HostFileText> ReadWholeFile(const std::string& path, std::string& why) {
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
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why = "it is not a regular file";
  } else if (!GetFileSizeEx(h, &size)) {
    why = SystemErrorText(GetLastError());
  } else if (static_cast<unsigned long long>(size.QuadPart) > kDosboxConfMaxBytes) {
    why = "it is " + std::to_string(size.QuadPart) + " bytes; a DOSBox configuration of at most " +
          std::to_string(kDosboxConfMaxBytes) + " bytes (1 MiB) is read";
  }
  HostFileText file;
  char buf[65536];
  // At most one byte over the limit: a file that grew meanwhile is refused too.
  while (why.empty() && file.text.size() <= kDosboxConfMaxBytes) {
    DWORD want = static_cast<DWORD>(
        std::min<size_t>(sizeof buf, kDosboxConfMaxBytes + 1 - file.text.size()));
    DWORD got = 0;
    if (!ReadFile(h, buf, want, &got, nullptr)) why = "read error";
    if (got == 0) break;
    file.text.append(buf, got);
  }
  if (why.empty() && file.text.size() > kDosboxConfMaxBytes) {
    why = "it grew beyond " + std::to_string(kDosboxConfMaxBytes) + " bytes while it was read";
  }
  CloseHandle(h);
  if (!why.empty()) return std::nullopt;
  return file;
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

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return WideArguments(argc, argv);
}

bool GetHostAccess(HostAccess& host, std::string& why) {
  std::optional<std::string> cwd = WorkingDirectory();
  if (!cwd) {
    why = SystemErrorText(GetLastError());
    return false;
  }
  host.workingDir = *cwd;
  // DOSBox on Windows takes "~" for the user's profile folder.
  if (const char* home = std::getenv("USERPROFILE")) host.home = home;
  host.resolve = ResolveDirectory;
  host.readFile = ReadWholeFile;
  host.files = MakeHostFileSystem();
  return true;
}

std::string ScreensProblem() {
  if (!IsConsole(STD_INPUT_HANDLE) || !IsConsole(STD_OUTPUT_HANDLE)) {
    return "vorlan-install: standard input and output must be a console";
  }
  return {};
}

int KeyboardFd() {
  return _fileno(stdin);
}

// The console needs nothing more.
void PrepareScreens() {}

// The messages are UTF-8: while the program runs the console shows its output as UTF-8, and
// afterwards it has its own code page back.
ProgramOutput::ProgramOutput() : saved_(GetConsoleOutputCP()) {
  if (saved_ != 0) SetConsoleOutputCP(CP_UTF8);
}

ProgramOutput::~ProgramOutput() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (saved_ != 0) SetConsoleOutputCP(saved_);
}
