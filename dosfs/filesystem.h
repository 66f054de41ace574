#pragma once
// The primitives of a file system that the DOS file services (fileservice.h) are built on.
// Each OS gives them in host/hostfiles-*.cpp, and the tests have them in memory
// (memoryfs.h). They know nothing of DOS names, guards or rewrites: paths are host paths
// with '/', and a failure is told in the portable terms of FsError.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/dospath.h"

// What went wrong in a primitive.
enum class FsFault {
  kNone,
  kNotFound,      // no entry of that name
  kPathNotFound,  // a folder on the way is missing or no folder, a name is too long, a loop
  kTooManyOpen,
  kDenied,  // no permission, a read-only file system, a directory where a file is wanted
  kExists,  // an entry of that name is there already
  kBadHandle,
  kNoSpace,      // the disk or the quota is full, or the file too large
  kUnsupported,  // the file system cannot do this
  kDosNumber,    // the OS gave a DOS error number itself: dosCode
  kOther,        // none of these: the operation's own DOS error
};

struct FsError {
  FsFault fault = FsFault::kNone;
  int dosCode = 0;   // for kDosNumber
  std::string text;  // the system's error text
  bool ok() const { return fault == FsFault::kNone; }
};

template <class T>
struct FsResult {
  T value{};
  FsError error;
  bool ok() const { return error.ok(); }
};

// The DOS error number of error; fallback for kOther (a read or a write failure, by the
// operation).
int DosCodeOf(const FsError& error, int fallback);

enum class FsKind { kRegular, kDirectory, kLink, kOther };

// One entry as a query sees it, with what a rewrite of it keeps.
struct FsEntry {
  FsKind kind = FsKind::kRegular;
  bool readOnly = false;  // nobody may write it: no write permission at all, the DOS attribute
  // Kept by a file that replaces this one: the permission bits, owner and group where the OS
  // has them, the attributes where it has those.
  uint32_t mode = 0;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t attributes = 0;
  uint64_t size = 0;
  // Which file it is, the same for every name of it: device and inode, or volume and file
  // index. Filled in by StatOpen; 0 where a query cannot tell.
  uint64_t device = 0;
  uint64_t inode = 0;
};

// The file a rewrite of a path replaces: the path itself, or the target its symlinks lead to.
struct FsTarget {
  std::string path;     // also on failure: where the search stopped
  bool exists = false;  // false: no file there yet, and a new one goes to path
  FsEntry entry;        // when it exists
};

// An open file or folder of a file system; kNoFile for none.
using FsHandle = std::intptr_t;
inline constexpr FsHandle kNoFile = -1;

// A name in a folder and the kind of entry it is, as the listing tells it (known false where
// it cannot: a query of the name then tells).
struct FsName {
  std::string name;
  FsKind kind = FsKind::kOther;
  bool known = false;
};

// An open folder: its handle where the OS opens folders, and its path.
struct FsFolder {
  FsHandle handle = kNoFile;
  std::string path;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The host path of path under map. By default each component is matched without regard to
  // letter case through Stat and List (SearchHostPath in hostpath.h); an OS that matches
  // names itself gives its own.
  virtual DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map);

  // What path names; follow: through symlinks (a dangling one is not found), else the link
  // itself.
  virtual FsResult<FsEntry> Stat(const std::string& path, bool follow) = 0;
  // The file a rewrite of path replaces.
  virtual FsResult<FsTarget> Target(const std::string& path) = 0;
  // Opens path for reading without blocking on what is no file; kind tells what it is.
  virtual FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) = 0;
  // Opens path path-only where the OS can: nothing that it names is opened itself, no FIFO
  // and no device, and the handle serves StatOpen, OpenedPath and Close until ReadFrom makes
  // it one to read. Elsewhere it opens path as OpenRead does.
  virtual FsResult<FsHandle> OpenPathOnly(const std::string& path, FsKind& kind) {
    return OpenRead(path, kind);
  }
  // Makes file, opened path-only, a regular file open for reading, the same file; on failure
  // it stays as it was.
  virtual FsError ReadFrom(FsHandle& file) {
    (void)file;
    return {};
  }
  // Up to n bytes; 0 at the end.
  virtual FsResult<size_t> Read(FsHandle file, void* buf, size_t n) = 0;
  // What the open file is, its size and identity (device and inode) included.
  virtual FsResult<FsEntry> StatOpen(FsHandle file) = 0;
  // At least one byte of the n, or an error (kNoSpace for none written).
  virtual FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) = 0;
  // Flushes the file to the disk.
  virtual FsError Sync(FsHandle file) = 0;
  virtual FsError Close(FsHandle file) = 0;

  // Opens the folder path, in which the calls below create, rename and erase: a folder
  // swapped for a symlink after it was opened cannot redirect them where the OS opens
  // folders.
  virtual FsResult<FsFolder> OpenFolder(const std::string& path) = 0;
  virtual void CloseFolder(FsFolder& folder) = 0;
  virtual FsError SyncFolder(const FsFolder& folder) = 0;
  // The path of the folder actually opened, symlinks resolved; false when it cannot tell.
  // Where the OS can, a file open for reading is told likewise (handle and path as a folder).
  virtual bool OpenedPath(const FsFolder& folder, std::string& real) = 0;
  // path with its symlinks resolved; path itself when that fails.
  virtual std::string RealPath(const std::string& path) = 0;
  // The names in folder, "." and ".." left out; empty when it cannot be listed.
  virtual FsResult<std::vector<std::string>> List(const FsFolder& folder) = 0;
  virtual FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name,
                                   bool follow) = 0;
  // The names in folder with their kinds where the listing gives them; by default List's
  // names, their kinds unknown.
  virtual FsResult<std::vector<FsName>> ListKinds(const FsFolder& folder);
  // Opens the folder name inside folder, never through a symlink: a name that is one now (a
  // folder swapped for a symlink since it was listed) is not opened, so what is opened lies
  // where folder lies. By default the name is looked at first, then opened by its path.
  virtual FsResult<FsFolder> OpenFolderIn(const FsFolder& folder, const std::string& name);
  // Removes the name (a symlink as a name: its target stays).
  virtual FsError Unlink(const FsFolder& folder, const std::string& name) = 0;
  // A new empty file of that name for writing; kExists when any entry has the name, a
  // symlink included (it is never followed).
  virtual FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) = 0;
  // A new file for writing in folder that has no name yet; kNoFile where the file system
  // cannot make one (the caller makes a named one then).
  virtual FsHandle CreateUnnamed(const FsFolder& folder) = 0;
  // Gives the unnamed file its name in folder.
  virtual FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) = 0;
  // Gives the new file what it keeps: of old, the file it replaces, or else (folderOwner) the
  // owner of its folder. Where the OS keeps attributes instead, Replace gives them.
  virtual FsError Adopt(FsHandle file, const FsFolder& folder, const FsEntry* old,
                        bool folderOwner) = 0;
  // Moves the closed new file from over to in folder. old: the file it replaces, or null
  // when there was none (where the OS can, a file made meanwhile then stays, and this fails).
  virtual FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                          const FsEntry* old) = 0;

  // Swaps the names a and b in folder atomically, both staying; kUnsupported where the file
  // system cannot (the caller then looks and renames in two steps).
  virtual FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b);

  // Waits about ms milliseconds.
  virtual void Pause(int ms) = 0;

  // The id of this process, and whether the process pid has ended.
  virtual unsigned long ProcessId() = 0;
  virtual bool ProcessGone(unsigned long pid) = 0;
  // Run with the rights to write anywhere (by root): writes are then confined to the drives.
  virtual bool Privileged() = 0;
};
