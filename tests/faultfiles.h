#pragma once
// Test doubles that fail the N-th operation: of the DOS file services, and of a file system's
// primitives as a full or failing disk does.

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/filelayer.h"
#include "dosfs/filesystem.h"

// A wrapper for tests: the failAt-th operation (counted from 1, every call of the interface
// counts, Abandon and Locate excepted) fails with the given DOS error, and every later one passes
// through. A failed Close abandons the file, and a created file whose Write failed is
// abandoned at its Close, which fails too, as after a real failure.
class FaultInjectingFiles : public FileLayer {
 public:
  explicit FaultInjectingFiles(FileService& inner) : FileLayer(inner) {}
  void FailAt(int failAt, int dosCode) {
    failAt_ = failAt;
    failCode_ = dosCode;
  }
  int operations() const { return count_; }

  DosError Write(FileHandle h, const void* buf, size_t n) override;
  DosError Close(FileHandle h) override;
  void Abandon(FileHandle h) noexcept override;

 protected:
  // Counts the call, and fails the failAt-th.
  DosError Before(const char* op, const Str255& dosName) override;

 private:
  int failAt_ = 0;
  int failCode_ = 0;
  int count_ = 0;
  bool injected_ = false;  // the last call counted was failed on purpose
  std::set<FileHandle> failedWrites_;
};

// How a disk fails: the error its calls give, and whether the disk is full from then on.
struct DiskFault {
  const char* name;
  FsError error;
  bool full;  // every later write of data, flush, creation and new name fails alike
};
// A full disk (ENOSPC), a full quota (EDQUOT) and a failing disk (EIO, once).
extern const DiskFault kDiskFaults[3];

// A file system that hands every primitive on to another; a test overrides what it watches.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(std::shared_ptr<FileSystem> inner) : inner_(std::move(inner)) {}

  DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map) override {
    return inner_->HostPathOf(path, map);
  }
  FsResult<FsEntry> Stat(const std::string& path, bool follow) override {
    return inner_->Stat(path, follow);
  }
  FsResult<FsTarget> Target(const std::string& path) override { return inner_->Target(path); }
  FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) override {
    return inner_->OpenRead(path, kind);
  }
  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override {
    return inner_->Read(file, buf, n);
  }
  FsResult<FsEntry> StatOpen(FsHandle file) override { return inner_->StatOpen(file); }
  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override {
    return inner_->Write(file, buf, n);
  }
  FsError Sync(FsHandle file) override { return inner_->Sync(file); }
  FsError Close(FsHandle file) override { return inner_->Close(file); }
  FsResult<FsFolder> OpenFolder(const std::string& path) override {
    return inner_->OpenFolder(path);
  }
  void CloseFolder(FsFolder& folder) override { inner_->CloseFolder(folder); }
  FsError SyncFolder(const FsFolder& folder) override { return inner_->SyncFolder(folder); }
  bool OpenedPath(const FsFolder& folder, std::string& real) override {
    return inner_->OpenedPath(folder, real);
  }
  std::string RealPath(const std::string& path) override { return inner_->RealPath(path); }
  FsResult<std::vector<std::string>> List(const FsFolder& folder) override {
    return inner_->List(folder);
  }
  FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name, bool follow) override {
    return inner_->StatAt(folder, name, follow);
  }
  FsError Unlink(const FsFolder& folder, const std::string& name) override {
    return inner_->Unlink(folder, name);
  }
  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override {
    return inner_->CreateExclusive(folder, name);
  }
  FsHandle CreateUnnamed(const FsFolder& folder) override { return inner_->CreateUnnamed(folder); }
  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override {
    return inner_->Link(file, folder, name);
  }
  FsError Adopt(FsHandle file, const FsFolder& folder, const FsEntry* old,
                bool folderOwner) override {
    return inner_->Adopt(file, folder, old, folderOwner);
  }
  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override {
    return inner_->Replace(folder, from, to, old);
  }
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override {
    return inner_->Exchange(folder, a, b);
  }
  void Pause(int ms) override { inner_->Pause(ms); }
  unsigned long ProcessId() override { return inner_->ProcessId(); }
  bool ProcessGone(unsigned long pid) override { return inner_->ProcessGone(pid); }
  bool Privileged() override { return inner_->Privileged(); }

 protected:
  std::shared_ptr<FileSystem> inner_;
};

// A file system over another whose failAt-th write point (counted from 1: each Write, Sync,
// Close, SyncFolder, CreateExclusive, Link, Replace and Exchange) fails with fault. A Close
// that fails closes the file all the same, as the OS does.
class FaultyFileSystem : public ForwardingFileSystem {
 public:
  FaultyFileSystem(std::shared_ptr<FileSystem> inner, int failAt, const DiskFault& fault)
      : ForwardingFileSystem(std::move(inner)), failAt_(failAt), fault_(fault) {}
  int points() const { return count_; }
  bool failed() const { return count_ >= failAt_ && failAt_ > 0; }

  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override;
  FsError Sync(FsHandle file) override;
  FsError Close(FsHandle file) override;
  FsError SyncFolder(const FsFolder& folder) override;
  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override;
  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override;
  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override;
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override;

 private:
  // Whether this write point fails; needsSpace: it fails too once the disk is full.
  bool Fails(bool needsSpace);
  int failAt_;
  DiskFault fault_;
  int count_ = 0;
};
