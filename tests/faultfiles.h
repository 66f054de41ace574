#pragma once
// A test double of the DOS file services that fails the N-th operation.

#include <set>
#include <string>

#include "dosfs/dosfiles.h"
#include "dosfs/filelayer.h"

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
  void Abandon(FileHandle h) override;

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
