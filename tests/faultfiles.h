#pragma once
// A test double of the DOS file services that fails the N-th operation.

#include <set>
#include <string>

#include "dosfs/dosfiles.h"

// A wrapper for tests: the failAt-th operation (counted from 1, every call of the interface
// counts, Abandon and Locate excepted) fails with the given DOS error, and every later one passes
// through. A failed Close abandons the file, and a created file whose Write failed is
// abandoned at its Close, which fails too, as after a real failure.
class FaultInjectingFiles : public FileService {
 public:
  explicit FaultInjectingFiles(FileService& inner) : inner_(inner) {}
  void FailAt(int failAt, int dosCode) {
    failAt_ = failAt;
    failCode_ = dosCode;
  }
  int operations() const { return count_; }

  DosResult<FileAttr> GetAttr(const Str255& dosName) override;
  DosError Erase(const Str255& dosName) override;
  DosResult<FileHandle> OpenRead(const Str255& dosName) override;
  DosResult<FileHandle> Create(const Str255& dosName) override;
  DosError CreateNew(const Str255& dosName) override;
  DosResult<size_t> Read(FileHandle h, void* buf, size_t n) override;
  DosResult<uint64_t> FileSize(FileHandle h) override;
  DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                   std::string_view bytes) override;
  DosError Write(FileHandle h, const void* buf, size_t n) override;
  DosError Close(FileHandle h) override;
  void Abandon(FileHandle h) override;
  // Only asks where a name leads: never fails, not counted.
  DosResult<FileLocation> Locate(const Str255& dosName) override { return inner_.Locate(dosName); }

 private:
  bool Fails(DosError& error, const char* op, const Str255& name);
  FileService& inner_;
  int failAt_ = 0;
  int failCode_ = 0;
  int count_ = 0;
  std::set<FileHandle> failedWrites_;
};
