// What the program's entry needs of POSIX: the arguments as they come, the working directory
// and folders through the POSIX calls, a terminal on fds 0 and 1 with a usable TERM.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/programhost.h"
#include "host/terminal.h"

namespace {

// Where a folder really is, its symlinks resolved. The POSIX calls, not std::filesystem: that
// would bring the library's locales and streams into the program, half its size.
std::optional<std::string> ResolveDirectory(const std::string& dir) {
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string canonical = real;
  std::free(real);
  return canonical;
}

std::optional<HostFileText> ReadWholeFile(const std::string& path, std::string& why) {
  // O_NONBLOCK so that a FIFO cannot hang the open; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  HostFileText file;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    why = "it is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kDosboxConfMaxBytes) {
    why = "it is " + std::to_string(st.st_size) + " bytes; a DOSBox configuration of at most " +
          std::to_string(kDosboxConfMaxBytes) + " bytes (1 MiB) is read";
  } else {
    file.owner = st.st_uid;
    // At most one byte over the limit: a file that grew meanwhile is refused too.
    char buf[65536];
    while (file.text.size() <= kDosboxConfMaxBytes) {
      size_t want = std::min(sizeof buf, kDosboxConfMaxBytes + 1 - file.text.size());
      ssize_t n = ::read(fd, buf, want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::strerror(errno);
      if (n <= 0) break;
      file.text.append(buf, static_cast<size_t>(n));
    }
    if (why.empty() && file.text.size() > kDosboxConfMaxBytes) {
      why = "it grew beyond " + std::to_string(kDosboxConfMaxBytes) + " bytes while it was read";
    }
  }
  ::close(fd);
  if (!why.empty()) return std::nullopt;
  return file;
}

std::optional<unsigned> FolderOwner(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::nullopt;
  return st.st_uid;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool GetHostAccess(HostAccess& host, std::string& why) {
  char* cwd = ::getcwd(nullptr, 0);  // as large as it needs to be
  if (!cwd) {
    why = std::strerror(errno);
    return false;
  }
  host.workingDir = cwd;
  std::free(cwd);
  if (const char* home = std::getenv("HOME")) host.home = home;
  host.resolve = ResolveDirectory;
  host.readFile = ReadWholeFile;
  host.root = ::geteuid() == 0;
  host.ownerOf = FolderOwner;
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

// Messages go out as the bytes they are. A write to a closed pipe fails with EPIPE, which the
// exit code tells, instead of ending the process by SIGPIPE halfway: SIGPIPE is ignored, and
// stays so to the process's end, as the streams are flushed once more by the exit.
ProgramOutput::ProgramOutput() {
  std::signal(SIGPIPE, SIG_IGN);
}
ProgramOutput::~ProgramOutput() = default;
