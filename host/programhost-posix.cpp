// What the program's entry needs of POSIX: the arguments as they come, the working directory
// and folders through std::filesystem, a terminal on fds 0 and 1 with a usable TERM.

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "host/programhost.h"
#include "host/terminal.h"

namespace {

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
  text << in.rdbuf();
  if (in.bad()) {
    why = "read error";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool GetHostAccess(HostAccess& host, std::string& why) {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  host.workingDir = cwd.string();
  if (const char* home = std::getenv("HOME")) host.home = home;
  host.resolve = ResolveDirectory;
  host.readFile = ReadWholeFile;
  return true;
}

std::string ScreensProblem() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "vorlan-install: standard input and output must be a terminal";
  }
  return TerminalProblem(std::getenv("TERM"));
}

int KeyboardFd() {
  return STDIN_FILENO;
}

void PrepareScreens() {
  std::setlocale(LC_ALL, "");
}

// Messages go out as the bytes they are.
ProgramOutput::ProgramOutput() = default;
ProgramOutput::~ProgramOutput() = default;
