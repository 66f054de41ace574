// The DOS file services over POSIX.
//
// Rewrites are atomic: Create writes to a new file in the folder of the one it replaces
// (beside a symlink's target, which is what gets replaced) with that one's permissions and
// owner, and Close syncs it and renames it over the old one, then syncs the folder. Until
// then the old file is untouched; a created file that is abandoned, or whose Close fails, is
// removed. A read-only file (no write bit at all, whoever runs us) is never replaced or
// erased: access denied, as on DOS.
//
// On Linux the new file has no name while it is written (O_TMPFILE), so an emulator showing
// the folder to DOS never lists it: Close links it as ".NAME.new-PID-N" (through
// /proc/self/fd) and renames that over NAME at once. Where a folder's file system cannot
// make unnamed files, or /proc is missing, the new file has that name from Create on.
//
// Every write, creation and erase goes through a descriptor of the folder it happens in, so a
// folder swapped for a symlink after it was found cannot redirect it. Run by root (effective
// user id 0), the program writes, creates and erases nothing outside the mapped drives'
// folders, symlinks resolved: the folder actually opened is checked (its /proc/self/fd path),
// and a file root creates gets the owner and group of its folder, so the BBS user, who runs
// the door, can still replace it. For other users symlinks may lead anywhere they may write.
//
// A kill during a rewrite leaves the new file ".NAME.new-PID-N" beside NAME when it had its
// name already (an unnamed one just goes). The next Create of NAME in that folder removes
// such files whose process is gone.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/hostfilebase.h"
#include "host/hostfiles.h"

namespace {

constexpr int kMaxSymlinkHops = 40;

// The DOS error number of errno err; fallback for what has no DOS counterpart (a read or
// a write failure, by the operation).
int DosCodeOf(int err, int fallback) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskWriteError;
    default:
      return fallback;
  }
}

bool ReadOnly(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string DirName(const std::string& path) {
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

bool ProcessGone(unsigned long pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

struct OpenFile {
  int fd = -1;
  bool created = false;
  std::string dosName;
  std::string hostPath;  // the file read, or the one a created file replaces
  std::string tempPath;  // created files: where the new content is written
  int dirFd = -1;        // created files: the folder they are written in
  std::string baseName;  // created files: the name they get there
  std::string tempName;  // created files: the new file's name there until it is put in place
  bool unnamed = false;  // created files: the new file has no name yet (O_TMPFILE)
  bool replaces = false;
  struct stat old {};
  DosError writeFailure;  // a created file that failed a write is never put in place
};

class HostFileService : public FileService {
 public:
  HostFileService(DriveMap map, HostFileOptions options)
      : map_(std::move(map)), options_(options), confined_(::geteuid() == 0) {
    for (const auto& [letter, dir] : map_.drives) {
      char real[PATH_MAX];
      roots_.push_back(::realpath(dir.c_str(), real) ? std::string(real) : dir);
    }
  }
  ~HostFileService() override {
    for (auto& [handle, file] : open_) Discard(file);
  }

  DosResult<FileAttr> GetAttr(const Str255& dosName) override {
    DosResult<FileAttr> result;
    DosResult<std::string> host = Find("get attributes", dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    struct stat st;
    // stat follows symlinks: a dangling one does not exist.
    if (::stat(host.value.c_str(), &st) != 0) {
      result.error = Failure(DosCodeOf(errno, kDosDiskReadError), "get attributes", dosName,
                             host.value, errno);
      return result;
    }
    result.value.directory = S_ISDIR(st.st_mode);
    result.value.readOnly = ReadOnly(st);
    return result;
  }

  DosError Erase(const Str255& dosName) override {
    const char* op = "erase";
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) return host.error;
    int dir = -1;
    DosError error = OpenFolder(op, dosName.str(), host.value, DirName(host.value), dir);
    if (!error.ok()) return error;
    std::string base = BaseName(host.value);
    struct stat st;
    // Follows a symlink, as a query does: a dangling one does not exist.
    if (::fstatat(dir, base.c_str(), &st, 0) != 0) {
      error = Failure(DosCodeOf(errno, kDosDiskReadError), op, dosName, host.value, errno);
    } else if (S_ISDIR(st.st_mode)) {
      error = Failure(kDosAccessDenied, op, dosName, host.value, EISDIR);
    } else if (ReadOnly(st)) {
      error = Failure(kDosAccessDenied, op, dosName, host.value, "read-only file");
    } else if (::unlinkat(dir, base.c_str(), 0) != 0) {
      // A symlink is erased as a name: its target stays.
      error = Failure(DosCodeOf(errno, kDosDiskWriteError), op, dosName, host.value, errno);
    }
    ::close(dir);
    return error;
  }

  DosResult<FileHandle> OpenRead(const Str255& dosName) override {
    const char* op = "open";
    DosResult<FileHandle> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    // O_NONBLOCK so that a FIFO bearing the name cannot hang the open; it is refused below.
    int fd = ::open(host.value.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      result.error = Failure(DosCodeOf(errno, kDosDiskReadError), op, dosName, host.value, errno);
      return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      int err = errno;
      ::close(fd);
      result.error = Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host.value, err);
      return result;
    }
    if (!S_ISREG(st.st_mode)) {
      int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
      ::close(fd);
      result.error = Failure(kDosAccessDenied, op, dosName, host.value, err);
      return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    OpenFile file;
    file.fd = fd;
    file.dosName = dosName.str();
    file.hostPath = host.value;
    result.value = open_.Add(std::move(file));
    return result;
  }

  DosResult<FileHandle> Create(const Str255& dosName) override {
    const char* op = "create";
    DosResult<FileHandle> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    OpenFile file;
    file.created = true;
    file.dosName = dosName.str();
    DosError error = FollowLinks(op, dosName, host.value, file);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    if (file.replaces) {
      int err = 0;
      const char* why = nullptr;
      if (S_ISDIR(file.old.st_mode)) {
        err = EISDIR;
      } else if (!S_ISREG(file.old.st_mode)) {
        why = "not a regular file";
      } else if (ReadOnly(file.old)) {
        why = "read-only file";
      }
      if (err || why) {
        result.error = why ? Failure(kDosAccessDenied, op, dosName, file.hostPath, why)
                           : Failure(kDosAccessDenied, op, dosName, file.hostPath, err);
        return result;
      }
    }
    error = OpenTemp(op, file);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    result.value = open_.Add(std::move(file));
    return result;
  }

  DosError CreateNew(const Str255& dosName) override {
    const char* op = "create";
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) return host.error;
    int dir = -1;
    DosError error = OpenFolder(op, dosName.str(), host.value, DirName(host.value), dir);
    if (!error.ok()) return error;
    std::string base = BaseName(host.value);
    // O_EXCL with O_CREAT never follows a symlink: a dangling one makes no file anywhere.
    int fd =
        ::openat(dir, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      int err = errno;
      error = err == EEXIST
                  ? Failure(kDosAccessDenied, op, dosName, host.value, "it exists")
                  : Failure(DosCodeOf(err, kDosDiskWriteError), op, dosName, host.value, err);
    } else {
      GiveToFolderOwner(fd, dir);
      if (::close(fd) != 0 && errno != EINTR) {
        error = Failure(kDosDiskWriteError, op, dosName, host.value, errno);
      }
    }
    ::close(dir);
    return error;
  }

  DosResult<size_t> Read(FileHandle h, void* buf, size_t n) override {
    const char* op = "read";
    DosResult<size_t> result;
    OpenFile* file = open_.Find(h);
    if (!file) {
      result.error = BadHandle(op);
      return result;
    }
    if (file->created) {
      result.error =
          Failure(kDosAccessDenied, op, file->dosName, file->tempPath, "file is open for writing");
      return result;
    }
    for (;;) {
      ssize_t got = ::read(file->fd, buf, n);
      if (got >= 0) {
        result.value = static_cast<size_t>(got);
        return result;
      }
      if (errno == EINTR) continue;
      int code = errno == EBADF ? kDosInvalidHandle : kDosDiskReadError;
      result.error = Failure(code, op, file->dosName, file->hostPath, errno);
      return result;
    }
  }

  DosError Write(FileHandle h, const void* buf, size_t n) override {
    const char* op = "write";
    OpenFile* file = open_.Find(h);
    if (!file) return BadHandle(op);
    if (!file->created) {
      return Failure(kDosAccessDenied, op, file->dosName, file->hostPath,
                     "file is open for reading");
    }
    if (!file->writeFailure.ok()) return file->writeFailure;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      ssize_t put = ::write(file->fd, p, n);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        int err = put < 0 ? errno : ENOSPC;
        int code = err == EBADF ? kDosInvalidHandle : kDosDiskWriteError;
        file->writeFailure = Failure(code, op, file->dosName, file->hostPath, err);
        return file->writeFailure;
      }
      p += put;
      n -= static_cast<size_t>(put);
    }
    return {};
  }

  DosError Close(FileHandle h) override {
    OpenFile* file = open_.Find(h);
    if (!file) return BadHandle("close");
    DosError error = file->created ? PutInPlace(*file) : DosError{};
    if (!file->created && ::close(file->fd) != 0 && errno != EINTR) {
      error = Failure(kDosDiskReadError, "close", file->dosName, file->hostPath, errno);
    }
    file->fd = -1;
    Discard(*file);
    open_.Remove(h);
    return error;
  }

  void Abandon(FileHandle h) override {
    OpenFile* file = open_.Find(h);
    if (!file) return;
    Discard(*file);
    open_.Remove(h);
  }

  DosResult<FileLocation> Locate(const Str255& dosName) override {
    return LocateHostFile(dosName, map_);
  }

 private:
  static DosError Failure(int code, const char* op, const std::string& dosName,
                          const std::string& hostPath, int err) {
    return DosError{code, op, dosName, hostPath, std::strerror(err)};
  }
  static DosError Failure(int code, const char* op, const std::string& dosName,
                          const std::string& hostPath, const char* why) {
    return DosError{code, op, dosName, hostPath, why};
  }
  static DosError Failure(int code, const char* op, const Str255& dosName,
                          const std::string& hostPath, int err) {
    return Failure(code, op, dosName.str(), hostPath, err);
  }
  static DosError Failure(int code, const char* op, const Str255& dosName,
                          const std::string& hostPath, const char* why) {
    return Failure(code, op, dosName.str(), hostPath, why);
  }
  DosResult<std::string> Find(const char* op, const Str255& dosName) {
    return FindHostFile(op, dosName, map_);
  }

  // Follows a chain of symlinks from host to the file that a rewrite replaces; fills in
  // file.hostPath, file.replaces and file.old.
  DosError FollowLinks(const char* op, const Str255& dosName, std::string host, OpenFile& file) {
    for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
      struct stat st;
      if (::lstat(host.c_str(), &st) != 0) {
        if (errno != ENOENT) {
          return Failure(DosCodeOf(errno, kDosDiskReadError), op, dosName, host, errno);
        }
        file.hostPath = host;
        file.replaces = false;
        return {};
      }
      if (!S_ISLNK(st.st_mode)) {
        file.hostPath = host;
        file.replaces = true;
        file.old = st;
        return {};
      }
      std::string target(static_cast<size_t>(st.st_size) + 256, '\0');
      ssize_t len = ::readlink(host.c_str(), target.data(), target.size());
      if (len < 0) return Failure(DosCodeOf(errno, kDosDiskReadError), op, dosName, host, errno);
      target.resize(static_cast<size_t>(len));
      host = (!target.empty() && target[0] == '/') ? target : DirName(host) + "/" + target;
    }
    return Failure(kDosPathNotFound, op, dosName, host, ELOOP);
  }

  // Opens the folder dirPath for writing in it. Run by root, the folder actually opened must
  // lie inside a mapped drive (error 5 else); path is the file's, for the explanation.
  DosError OpenFolder(const char* op, const std::string& dosName, const std::string& path,
                      const std::string& dirPath, int& dir) {
    dir = ::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      // The folder of a symlink's target may be missing.
      int code = errno == ENOENT ? kDosPathNotFound : DosCodeOf(errno, kDosDiskWriteError);
      return Failure(code, op, dosName, path, errno);
    }
    if (!confined_) return {};
    std::string real;
    if (!DescriptorPath(dir, real)) {
      ::close(dir);
      dir = -1;
      return Failure(kDosAccessDenied, op, dosName, path,
                     "run as root, the program writes only inside the mapped drives, and the "
                     "folder of this file cannot be checked (no /proc/self/fd)");
    }
    if (!InsideDrives(real)) {
      ::close(dir);
      dir = -1;
      std::string why =
          "run as root, the program writes only inside the mapped drives, and "
          "this file's folder, symlinks resolved, is " +
          real + ", outside them";
      return DosError{kDosAccessDenied, op, dosName, path, why};
    }
    return {};
  }

  bool InsideDrives(const std::string& real) const {
    for (const std::string& root : roots_) {
      if (root == "/" || real == root) return true;
      if (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
          real[root.size()] == '/') {
        return true;
      }
    }
    return false;
  }

  // Run by root, a new file takes the owner and group of the folder it is made in.
  void GiveToFolderOwner(int fd, int dir) const {
    if (!confined_) return;
    struct stat st;
    if (::fstat(dir, &st) == 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
  }

  // Removes the new files that killed runs left beside the file named base: the exact name
  // pattern of OpenTemp, a regular file, and a process id that is gone.
  static void RemoveLeftovers(int dir, const std::string& stem) {
    int scan = ::dup(dir);
    if (scan < 0) return;
    DIR* d = ::fdopendir(scan);
    if (!d) {
      ::close(scan);
      return;
    }
    std::vector<std::string> gone;
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      unsigned long pid = LeftoverPid(name, stem);
      if (pid == 0 || pid == static_cast<unsigned long>(::getpid()) || !ProcessGone(pid)) continue;
      struct stat st;
      if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        gone.push_back(name);
      }
    }
    ::closedir(d);
    for (const std::string& name : gone) ::unlinkat(dir, name.c_str(), 0);
  }

  // Gives the new file fd the old file's permissions and owner, or a new file the owner of
  // its folder when root makes it; the errno of a failure, 0 when done.
  int TakeOwnership(int fd, int dir, const OpenFile& file) const {
    if (!file.replaces) {
      GiveToFolderOwner(fd, dir);
      return 0;
    }
    if (::fchmod(fd, file.old.st_mode & 07777) != 0) return errno;
    // Keeping the owner works only with the right to; without it the file is ours.
    if (::fchown(fd, file.old.st_uid, file.old.st_gid) != 0) {
      [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), file.old.st_gid);
    }
    return 0;
  }

  // The next name for a new file of stem.
  std::string NextTempName(const std::string& stem) {
    return NewFileName(stem, static_cast<unsigned long>(::getpid()), ++tempSerial_);
  }

  // On Linux, an unnamed new file in the folder dir, owned as it is to be; -1 where the file
  // system cannot make one or /proc cannot name it later.
  int OpenUnnamed(int dir, const OpenFile& file) const {
#ifdef O_TMPFILE
    if (options_.namedNewFiles) return -1;
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;  // EOPNOTSUPP, EISDIR (no O_TMPFILE), EINVAL...: a named file
    std::string ignored;
    if (!DescriptorPath(fd, ignored) || TakeOwnership(fd, dir, file) != 0) {
      ::close(fd);  // no /proc to link it through; a failure is met again with the name
      return -1;
    }
    return fd;
#else
    (void)dir;
    (void)file;
    return -1;
#endif
  }

  // Makes the new file in the folder of the one it replaces, with that one's permissions and
  // owner: unnamed where it can be, else under its temporary name.
  DosError OpenTemp(const char* op, OpenFile& file) {
    std::string base = BaseName(file.hostPath);
    std::string stem = base.substr(0, 64);
    int dir = -1;
    DosError error = OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), dir);
    if (!error.ok()) return error;
    RemoveLeftovers(dir, stem);
    file.dirFd = dir;
    file.baseName = base;
    int fd = OpenUnnamed(dir, file);
    if (fd >= 0) {
      file.fd = fd;
      file.unnamed = true;
      file.tempPath = file.hostPath;
      return {};
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = NextTempName(stem);
      fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) {
        int err = errno;
        ::close(dir);
        file.dirFd = -1;
        return Failure(DosCodeOf(err, kDosDiskWriteError), op, file.dosName, file.hostPath, err);
      }
      if (int err = TakeOwnership(fd, dir, file); err != 0) {
        ::close(fd);
        ::unlinkat(dir, temp.c_str(), 0);
        ::close(dir);
        file.dirFd = -1;
        return Failure(DosCodeOf(err, kDosDiskWriteError), op, file.dosName, file.hostPath, err);
      }
      file.fd = fd;
      file.tempName = temp;
      file.tempPath = DirName(file.hostPath) + "/" + temp;
      return {};
    }
    ::close(dir);
    file.dirFd = -1;
    return Failure(kDosAccessDenied, op, file.dosName, file.hostPath, EEXIST);
  }

  // Gives the unnamed new file fd its temporary name in its folder, through /proc.
  DosError LinkUnnamed(const char* op, OpenFile& file, int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::string stem = file.baseName.substr(0, 64);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = NextTempName(stem);
      if (::linkat(AT_FDCWD, link, file.dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file.tempName = temp;
        file.tempPath = DirName(file.hostPath) + "/" + temp;
        return {};
      }
      if (errno != EEXIST) break;
    }
    return Failure(DosCodeOf(errno, kDosDiskWriteError), op, file.dosName, file.hostPath, errno);
  }

  // Flushes a created file and renames it over the old one; on failure the new file goes.
  DosError PutInPlace(OpenFile& file) {
    const char* op = "close";
    if (!file.writeFailure.ok()) {
      DosError error = file.writeFailure;
      error.op = op;
      return error;
    }
    if (::fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, errno);
    }
    if (file.unnamed) {
      // The name exists only from here to the rename.
      DosError error = LinkUnnamed(op, file, file.fd);
      if (!error.ok()) return error;
    }
    int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, errno);
    }
    // Within the folder opened at Create: whatever the name now is there, a symlink
    // included, is replaced as a name.
    if (::renameat(file.dirFd, file.tempName.c_str(), file.dirFd, file.baseName.c_str()) != 0) {
      return Failure(DosCodeOf(errno, kDosDiskWriteError), op, file.dosName, file.hostPath, errno);
    }
    file.tempName.clear();  // it is the file now
    file.tempPath.clear();
    if (::fsync(file.dirFd) != 0 && errno != EINVAL && errno != EROFS) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, errno);
    }
    return {};
  }

  // Closes the file's descriptor and removes a new file that was not put in place.
  static void Discard(OpenFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (file.created && file.dirFd >= 0 && !file.tempName.empty()) {
      ::unlinkat(file.dirFd, file.tempName.c_str(), 0);
    }
    if (file.dirFd >= 0) ::close(file.dirFd);
    file.dirFd = -1;
    file.tempName.clear();
    file.tempPath.clear();
  }

  DriveMap map_;
  HostFileOptions options_;
  bool confined_;                   // run by root: no write outside the drives
  std::vector<std::string> roots_;  // the drives' folders, symlinks resolved
  OpenFiles<OpenFile> open_;
  unsigned long tempSerial_ = 0;
};

}  // namespace

std::unique_ptr<FileService> MakeHostFileService(DriveMap map, HostFileOptions options) {
  return std::make_unique<HostFileService>(std::move(map), options);
}
