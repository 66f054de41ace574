#pragma once
// File systems held in memory, with the primitives of filesystem.h.
//
// MemoryFileSystem is the fake under the file service's rules for tests that need no
// folders. It behaves as a Linux file system does for a user who may write everywhere:
// names are case-sensitive, a symlink leads on to its target, an open file keeps its bytes
// when its name is erased or replaced, and new files can be made unnamed. The rules alone
// refuse read-only files.
//
// OverlayFileSystem is a dry run's: the files it creates, replaces and erases live in
// memory, over another file system that it only reads.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dosfs/filesystem.h"

class MemoryFileSystem : public FileSystem {
 public:
  // The process id this file system reports as its own.
  static constexpr unsigned long kOwnPid = 4242;

  MemoryFileSystem();

  // What a test sets up and looks at. Paths are absolute; symlinks lead on, but for the
  // name of Symlink, Remove and IsLink itself.
  void MakeFolders(const std::string& path);                    // with the folders above
  void Put(const std::string& path, const std::string& bytes);  // creates the folders above
  std::optional<std::string> Get(const std::string& path);      // nullopt: no file there
  void Symlink(const std::string& target, const std::string& path);
  void Remove(const std::string& path);  // a folder with all below it
  void SetReadOnly(const std::string& path, bool readOnly = true);
  bool Exists(const std::string& path);  // an entry of any kind, a dangling symlink too
  bool IsFolder(const std::string& path);
  bool IsLink(const std::string& path);
  std::vector<std::string> Names(const std::string& folder);  // sorted
  // Processes, besides our own, that still run: the leftovers of any other are stale.
  std::set<unsigned long> runningPids;
  // False: no file is made unnamed, as where the file system cannot.
  bool unnamedFiles = true;
  // True: run as by root, so the service confines its writes to the drives.
  bool privileged = false;

  FsResult<FsEntry> Stat(const std::string& path, bool follow) override;
  FsResult<FsTarget> Target(const std::string& path) override;
  FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) override;
  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override;
  FsResult<FsEntry> StatOpen(FsHandle file) override;
  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override;
  FsError Sync(FsHandle file) override;
  FsError Close(FsHandle file) override;
  FsResult<FsFolder> OpenFolder(const std::string& path) override;
  void CloseFolder(FsFolder& folder) override;
  FsError SyncFolder(const FsFolder& folder) override;
  bool OpenedPath(const FsFolder& folder, std::string& real) override;
  std::string RealPath(const std::string& path) override;
  FsResult<std::vector<std::string>> List(const FsFolder& folder) override;
  FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name, bool follow) override;
  FsError Unlink(const FsFolder& folder, const std::string& name) override;
  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override;
  FsHandle CreateUnnamed(const FsFolder& folder) override;
  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override;
  FsError Adopt(FsHandle file, const FsFolder& folder, const FsEntry* old,
                bool folderOwner) override;
  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override;
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override;
  void Pause(int) override {}
  unsigned long ProcessId() override { return kOwnPid; }
  bool ProcessGone(unsigned long pid) override { return !runningPids.count(pid); }
  bool Privileged() override { return privileged; }

 private:
  struct Node {
    FsKind kind = FsKind::kRegular;
    std::string bytes;  // a file's content, a symlink's target
    bool readOnly = false;
    uint32_t mode = 0644;
  };
  struct OpenNode {
    std::shared_ptr<Node> node;
    size_t at = 0;
    std::string path;  // a file opened for reading: where it lies, symlinks resolved
  };

  // The path that path leads to, the symlinks on the way resolved (the last one only with
  // follow); the error of a folder on the way that is missing or no folder.
  FsResult<std::string> Walk(const std::string& path, bool follow);
  std::shared_ptr<Node> Find(const std::string& path, bool follow, FsError& error);
  FsResult<std::string> FolderPath(const FsFolder& folder);
  FsHandle Open(std::shared_ptr<Node> node);
  OpenNode* Opened(FsHandle file);

  std::map<std::string, std::shared_ptr<Node>> nodes_;  // by path, "/" the root folder
  std::map<FsHandle, OpenNode> files_;
  std::map<FsHandle, std::string> folders_;  // the open folders' paths, symlinks resolved
  FsHandle next_ = 3;
};

// The changes of a run held in memory over a file system that is only read. A file is read
// from below until the run creates, replaces or erases it; from then on it lives here alone.
// Nothing below is ever written, created or erased: folders are opened there to be read and
// listed only. A file is known by the path the rules reach it by (a symlink below leads on
// to the file it names). Names are looked up below, as no folder is made here: a new file
// gets the name a lookup gives a missing one, the upper-case name, but for one made anew
// after the run erased a file of its name, which keeps that file's letter case. Two names
// are never exchanged, so the rules look, then rename. Whether the run is privileged, its
// process id and its pauses are those of below: a run as root confines what it reads below
// like a real one.
class OverlayFileSystem : public FileSystem {
 public:
  explicit OverlayFileSystem(std::shared_ptr<FileSystem> below) : below_(std::move(below)) {}

  DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map) override {
    return below_->HostPathOf(path, map);
  }
  FsResult<FsEntry> Stat(const std::string& path, bool follow) override;
  FsResult<FsTarget> Target(const std::string& path) override;
  FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) override;
  FsResult<FsHandle> OpenPathOnly(const std::string& path, FsKind& kind) override;
  FsError ReadFrom(FsHandle& file) override;
  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override;
  FsResult<FsEntry> StatOpen(FsHandle file) override;
  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override;
  FsError Sync(FsHandle file) override;
  FsError Close(FsHandle file) override;
  FsResult<FsFolder> OpenFolder(const std::string& path) override;
  void CloseFolder(FsFolder& folder) override;
  FsError SyncFolder(const FsFolder& folder) override;
  bool OpenedPath(const FsFolder& folder, std::string& real) override;
  std::string RealPath(const std::string& path) override { return below_->RealPath(path); }
  FsResult<std::vector<std::string>> List(const FsFolder& folder) override;
  FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name, bool follow) override;
  FsError Unlink(const FsFolder& folder, const std::string& name) override;
  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override;
  FsHandle CreateUnnamed(const FsFolder& folder) override;
  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override;
  FsError Adopt(FsHandle file, const FsFolder& folder, const FsEntry* old,
                bool folderOwner) override;
  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override;
  void Pause(int ms) override { below_->Pause(ms); }
  unsigned long ProcessId() override { return below_->ProcessId(); }
  bool ProcessGone(unsigned long pid) override { return below_->ProcessGone(pid); }
  bool Privileged() override { return below_->Privileged(); }

 private:
  struct File {
    std::string bytes;
    uint32_t mode = 0644;
  };
  // By path: a file of the run's, or null for one the run erased.
  using Files = std::map<std::string, std::shared_ptr<File>>;
  // An open file or folder: open below, or a file of the run's.
  struct Opened {
    FsHandle below = kNoFile;
    std::shared_ptr<File> file;
    size_t at = 0;
    std::string path;  // a folder's, or a file of the run's once it has a name
  };

  // What the run holds for path; end() where below decides.
  Files::iterator Held(const std::string& path, bool follow);
  FsEntry EntryOf(const File& file) const;
  Opened* Find(FsHandle h);
  // The folder open below as folder; false for no open folder.
  bool Below(const FsFolder& folder, FsFolder& below);
  // Whether name is free in folder: an error of kExists when it is taken.
  FsError Free(const FsFolder& folder, const std::string& name);
  // The name in folder is gone for the run: erased where below has it.
  void Drop(const FsFolder& folder, const std::string& name);
  FsHandle Add(Opened opened);

  std::shared_ptr<FileSystem> below_;
  Files files_;
  std::map<FsHandle, Opened> open_;
  FsHandle next_ = 3;
};
