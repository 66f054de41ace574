// The file primitives over POSIX.
//
// Every folder is opened as a descriptor, and what is created, renamed or erased in it goes
// through that descriptor. On Linux a rewrite's new file is made unnamed (O_TMPFILE) and
// linked through /proc/self/fd when it is put in place; where a folder's file system cannot
// make unnamed files, or /proc is missing, CreateUnnamed makes none. A read-only file has
// no write bit at all, whoever runs us. Run by root (effective user id 0), the service
// confines its reads and writes, and the file or folder actually opened is told by its
// /proc/self/fd path; what it reads is opened path-only (O_PATH) until it is known to lie
// inside, so that no FIFO or device outside is ever opened. Two names are exchanged with renameat2
// (RENAME_EXCHANGE) where the kernel and the file system can.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>  // renameat2, RENAME_EXCHANGE
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dosfs/fileservice.h"
#include "dosfs/hostpath.h"
#include "host/hostfiles.h"

// Set by the build for every POSIX target (CMakeLists.txt): a 32-bit ino_t or off_t ends a
// folder's search early on file systems with wide inode numbers or directory offsets.
static_assert(sizeof(ino_t) == 8 && sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

// The entries of one getdents64 buffer of got bytes, "." and ".." left out, each with the
// kind its folder records where the file system keeps it there.
void AppendEntries(const char* buffer, size_t got, std::vector<FsName>& out) {
  for (size_t at = 0; at < got;) {
    const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
    at += e->d_reclen;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FsName entry{std::move(name)};
    entry.known = e->d_type != DT_UNKNOWN;
    entry.kind = e->d_type == DT_REG   ? FsKind::kRegular
                 : e->d_type == DT_DIR ? FsKind::kDirectory
                 : e->d_type == DT_LNK ? FsKind::kLink
                                       : FsKind::kOther;
    out.push_back(std::move(entry));
  }
}

constexpr int kMaxSymlinkHops = 40;

FsFault FaultOf(int err) {
  switch (err) {
    case ENOENT:
      return FsFault::kNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return FsFault::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return FsFault::kTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return FsFault::kDenied;
    case EEXIST:
      return FsFault::kExists;
    case EBADF:
      return FsFault::kBadHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FsFault::kNoSpace;
    default:
      return FsFault::kOther;
  }
}

FsError ErrorOf(int err) {
  return FsError{FaultOf(err), 0, std::strerror(err)};
}

FsError LastError() {
  return ErrorOf(errno);
}

template <class T>
FsResult<T> Failed(int err) {
  FsResult<T> result;
  result.error = ErrorOf(err);
  return result;
}

FsEntry EntryOf(const struct stat& st) {
  FsEntry entry;
  entry.kind = S_ISREG(st.st_mode)   ? FsKind::kRegular
               : S_ISDIR(st.st_mode) ? FsKind::kDirectory
               : S_ISLNK(st.st_mode) ? FsKind::kLink
                                     : FsKind::kOther;
  entry.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  entry.mode = st.st_mode & 07777;
  entry.uid = st.st_uid;
  entry.gid = st.st_gid;
  entry.size = static_cast<uint64_t>(st.st_size);
  entry.device = static_cast<uint64_t>(st.st_dev);
  entry.inode = static_cast<uint64_t>(st.st_ino);
  return entry;
}

// Opens path with flags and learns what it is: the descriptor, or the error with nothing left
// open.
FsResult<FsHandle> OpenKnowingKind(const std::string& path, int flags, FsKind& kind) {
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return Failed<FsHandle>(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return Failed<FsHandle>(err);
  }
  kind = EntryOf(st).kind;
  return {fd, {}};
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path of the open descriptor fd, as the kernel resolved it; false when it cannot tell.
bool DescriptorPath(int fd, std::string& path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buf[PATH_MAX + 1];
  ssize_t len = ::readlink(link, buf, PATH_MAX);
  if (len <= 0 || buf[0] != '/') return false;
  path.assign(buf, static_cast<size_t>(len));
  return true;
}

int Fd(FsHandle h) {
  return static_cast<int>(h);
}

// Ignores the failures of a flush that the file system cannot do.
FsError Synced(int rc) {
  if (rc != 0 && errno != EINVAL && errno != EROFS) return LastError();
  return {};
}

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(HostFileOptions options) : options_(options) {}

  FsResult<FsEntry> Stat(const std::string& path, bool follow) override {
    struct stat st;
    int rc = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return Failed<FsEntry>(errno);
    return {EntryOf(st), {}};
  }

  FsResult<FsTarget> Target(const std::string& path) override {
    FsResult<FsTarget> result;
    std::string host = path;
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
      result.value.path = host;
      struct stat st;
      if (::lstat(host.c_str(), &st) != 0) {
        if (errno != ENOENT) result.error = LastError();
        return result;
      }
      if (!S_ISLNK(st.st_mode)) {
        result.value.exists = true;
        result.value.entry = EntryOf(st);
        return result;
      }
      std::string target(static_cast<size_t>(st.st_size) + 256, '\0');
      ssize_t len = ::readlink(host.c_str(), target.data(), target.size());
      if (len < 0) {
        result.error = LastError();
        return result;
      }
      target.resize(static_cast<size_t>(len));
      host = (!target.empty() && target[0] == '/') ? target : ParentOf(host) + "/" + target;
    }
    result.value.path = host;
    result.error = ErrorOf(ELOOP);
    return result;
  }

  FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) override {
    // O_NONBLOCK so that a FIFO bearing the name cannot hang the open.
    FsResult<FsHandle> opened = OpenKnowingKind(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK, kind);
    if (opened.ok() && kind == FsKind::kRegular) {
      int fd = static_cast<int>(opened.value);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return opened;
  }

#ifdef O_PATH
  FsResult<FsHandle> OpenPathOnly(const std::string& path, FsKind& kind) override {
    return OpenKnowingKind(path, O_PATH | O_CLOEXEC, kind);
  }

  FsError ReadFrom(FsHandle& file) override {
    // Through the descriptor's own link: the very file opened path-only, whatever its name
    // holds by now.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd(file));
    int fd = ::open(link, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    ::close(Fd(file));
    file = fd;
    return {};
  }
#endif

  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override {
    for (;;) {
      ssize_t got = ::read(Fd(file), buf, n);
      if (got >= 0) return {static_cast<size_t>(got), {}};
      if (errno != EINTR) return Failed<size_t>(errno);
    }
  }

  FsResult<FsEntry> StatOpen(FsHandle file) override {
    struct stat st;
    if (::fstat(Fd(file), &st) != 0) return Failed<FsEntry>(errno);
    return {EntryOf(st), {}};
  }

  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override {
    for (;;) {
      ssize_t put = ::write(Fd(file), buf, n);
      if (put > 0) return {static_cast<size_t>(put), {}};
      if (put < 0 && errno == EINTR) continue;
      return Failed<size_t>(put < 0 ? errno : ENOSPC);
    }
  }

  FsError Sync(FsHandle file) override {
    return Synced(::fsync(Fd(file)));
  }

  FsError Close(FsHandle file) override {
    if (::close(Fd(file)) != 0 && errno != EINTR) return LastError();
    return {};
  }

  FsResult<FsFolder> OpenFolder(const std::string& path) override {
    int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Failed<FsFolder>(errno);
    return {FsFolder{dir, path}, {}};
  }

  void CloseFolder(FsFolder& folder) override {
    if (folder.handle != kNoFile) ::close(Fd(folder.handle));
    folder = FsFolder{};
  }

  FsError SyncFolder(const FsFolder& folder) override {
    return Synced(::fsync(Fd(folder.handle)));
  }

  bool OpenedPath(const FsFolder& folder, std::string& real) override {
    return DescriptorPath(Fd(folder.handle), real);
  }

  std::string RealPath(const std::string& path) override {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
  }

  FsResult<std::vector<std::string>> List(const FsFolder& folder) override {
    FsResult<std::vector<FsName>> entries = ListKinds(folder);
    FsResult<std::vector<std::string>> result;
    result.error = entries.error;
    for (FsName& entry : entries.value) result.value.push_back(std::move(entry.name));
    return result;
  }

  // Read straight from the folder's descriptor, from its start: no second descriptor and no
  // stream, which a search of a whole drive would pay for in every folder.
  FsResult<std::vector<FsName>> ListKinds(const FsFolder& folder) override {
    FsResult<std::vector<FsName>> result;
    int fd = Fd(folder.handle);
    if (::lseek(fd, 0, SEEK_SET) < 0) return Failed<std::vector<FsName>>(errno);
    alignas(dirent64) char buffer[32768];
    for (;;) {
      ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Failed<std::vector<FsName>>(errno);
      if (got == 0) return result;
      AppendEntries(buffer, static_cast<size_t>(got), result.value);
    }
  }

  FsResult<FsFolder> OpenFolderIn(const FsFolder& folder, const std::string& name) override {
    int dir =
        ::openat(Fd(folder.handle), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return Failed<FsFolder>(errno);
    return {FsFolder{dir, JoinPath(folder.path, name)}, {}};
  }

  FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name, bool follow) override {
    struct stat st;
    if (::fstatat(Fd(folder.handle), name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
      return Failed<FsEntry>(errno);
    }
    return {EntryOf(st), {}};
  }

  FsError Unlink(const FsFolder& folder, const std::string& name) override {
    if (::unlinkat(Fd(folder.handle), name.c_str(), 0) != 0) return LastError();
    return {};
  }

  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override {
    // O_EXCL with O_CREAT never follows a symlink: a dangling one makes no file anywhere.
    int fd = ::openat(Fd(folder.handle), name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return Failed<FsHandle>(errno);
    return {fd, {}};
  }

  FsHandle CreateUnnamed(const FsFolder& folder) override {
#ifdef O_TMPFILE
    if (options_.namedNewFiles) return kNoFile;
    int fd = ::openat(Fd(folder.handle), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return kNoFile;  // EOPNOTSUPP, EISDIR (no O_TMPFILE), EINVAL...: a named file
    std::string ignored;
    if (!DescriptorPath(fd, ignored)) {
      ::close(fd);  // no /proc to link it through
      return kNoFile;
    }
    return fd;
#else
    (void)folder;
    return kNoFile;
#endif
  }

  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", Fd(file));
    if (::linkat(AT_FDCWD, link, Fd(folder.handle), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return LastError();
    }
    return {};
  }

  FsError Adopt(FsHandle file, const FsFolder& folder, const FsEntry* old,
                bool folderOwner) override {
    if (!old) {
      struct stat st;
      if (folderOwner && ::fstat(Fd(folder.handle), &st) == 0) {
        [[maybe_unused]] int ignored = ::fchown(Fd(file), st.st_uid, st.st_gid);
      }
      return {};
    }
    if (::fchmod(Fd(file), old->mode) != 0) return LastError();
    // Keeping the owner works only with the right to; without it the file is ours.
    if (::fchown(Fd(file), old->uid, old->gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(Fd(file), static_cast<uid_t>(-1), old->gid);
    }
    return {};
  }

  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry*) override {
    if (::renameat(Fd(folder.handle), from.c_str(), Fd(folder.handle), to.c_str()) != 0) {
      return LastError();
    }
    return {};
  }

  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override {
#ifdef RENAME_EXCHANGE
    if (::renameat2(Fd(folder.handle), a.c_str(), Fd(folder.handle), b.c_str(), RENAME_EXCHANGE) ==
        0) {
      return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastError();
#endif
    return FileSystem::Exchange(folder, a, b);
  }

  void Pause(int ms) override {
    ::usleep(static_cast<useconds_t>(ms) * 1000);
  }

  unsigned long ProcessId() override {
    return static_cast<unsigned long>(::getpid());
  }

  bool ProcessGone(unsigned long pid) override {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  }

  bool Privileged() override {
    return ::geteuid() == 0;
  }

 private:
  HostFileOptions options_;
};

}  // namespace

std::shared_ptr<FileSystem> MakeHostFileSystem(HostFileOptions options) {
  return std::make_shared<PosixFileSystem>(options);
}
