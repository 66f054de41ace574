// What the program's entry needs of POSIX: the arguments as they come, the working directory
// and folders through the POSIX calls, a terminal on fds 0 and 1 with a usable TERM.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "host/hostfiles.h"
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

constexpr int kMaxSymlinkHops = 40;

// The components of path, without empty ones and ".".
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  return parts;
}

constexpr int kFolderPathOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Follows the symlink open path-only as link, which lies in the folder dir: its target goes in
// front of parts, and dir becomes "/" for an absolute one. 0, or an errno.
int FollowLink(int link, int& dir, std::deque<std::string>& parts) {
  char target[PATH_MAX];
  ssize_t len = ::readlinkat(link, "", target, sizeof target);
  if (len < 0) return errno;
  std::deque<std::string> more = Components(std::string(target, static_cast<size_t>(len)));
  parts.insert(parts.begin(), more.begin(), more.end());
  if (len > 0 && target[0] == '/') {
    ::close(dir);
    dir = ::open("/", kFolderPathOnly);
    if (dir < 0) return errno;
  }
  return 0;
}

// Looks part up path-only in the folder dir: a symlink is followed and its owner goes to
// owners; anything else becomes dir, its owner going to owners when it is the last. 0, or an
// errno.
int Step(const std::string& part, int& dir, std::deque<std::string>& parts, int& hops,
         std::set<unsigned>& owners) {
  int fd = ::openat(dir, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int err = ::fstat(fd, &st) != 0 ? errno : 0;
  if (err == 0 && S_ISLNK(st.st_mode)) {
    owners.insert(st.st_uid);
    err = ++hops > kMaxSymlinkHops ? ELOOP : FollowLink(fd, dir, parts);
  } else if (err == 0) {
    if (parts.empty()) owners.insert(st.st_uid);
    std::swap(fd, dir);  // the next part is looked up in it
  }
  ::close(fd);
  return err;
}

// Opens path path-only (O_PATH), a component at a time from the folder before it and a symlink
// at a time, so that nothing it names is opened itself and the owner of every symlink on the
// way is seen: they go to owners, with the owner of what path names. A descriptor, or -1 with
// errno set.
int OpenPathOnly(const std::string& path, std::set<unsigned>& owners) {
  int dir = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kFolderPathOnly);
  std::deque<std::string> parts = Components(path);
  int hops = 0;
  while (dir >= 0 && !parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (int err = Step(part, dir, parts, hops, owners); err != 0) {
      if (dir >= 0) ::close(dir);
      errno = err;
      return -1;
    }
  }
  if (dir >= 0 && owners.empty()) {
    struct stat st {};
    if (::fstat(dir, &st) == 0) owners.insert(st.st_uid);
  }
  return dir;
}

// Why a file of st is not read as a DOSBox configuration; empty when it is.
std::string Refusal(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (static_cast<unsigned long long>(st.st_size) > kDosboxConfMaxBytes) {
    return "it is " + std::to_string(st.st_size) + " bytes; a DOSBox configuration of at most " +
           std::to_string(kDosboxConfMaxBytes) + " bytes (1 MiB) is read";
  }
  return {};
}

// The regular file open path-only as fd, opened to be read: through the descriptor's own link,
// or without /proc by its name again, when that still is the same file. -1, with why, else.
int OpenToRead(int fd, const struct stat& st, const std::string& path, std::string& why) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  int file = ::open(link, O_RDONLY | O_CLOEXEC);
  if (file < 0 && errno == ENOENT) {
    file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat now {};
    if (file >= 0 &&
        (::fstat(file, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
      ::close(file);
      why = "it was replaced while it was opened";
      return -1;
    }
  }
  if (file < 0) why = std::strerror(errno);
  return file;
}

std::optional<HostFileText> ReadWholeFile(const std::string& path, std::string& why) {
  // Path-only first: a FIFO or a device bearing the name is never opened. Only a regular
  // file is read.
  std::set<unsigned> owners;
  int pathOnly = OpenPathOnly(path, owners);
  if (pathOnly < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  why = ::fstat(pathOnly, &st) != 0 ? std::strerror(errno) : Refusal(st);
  int fd = why.empty() ? OpenToRead(pathOnly, st, path, why) : -1;
  ::close(pathOnly);
  if (fd < 0) return std::nullopt;
  HostFileText file;
  // Root's only when root owns the name, every symlink on the way and the file; else the
  // one other user among them, and with two others no user's.
  owners.erase(0);
  file.owner = owners.empty() ? 0 : owners.size() == 1 ? *owners.begin() : kSeveralUsers;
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
  host.files = MakeHostFileSystem();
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
