#pragma once
// Releases a data file's lock when the scope ends, on every way out.

#include "filehelp/filehelp.h"

class LockGuard {
 public:
  explicit LockGuard(Str255 name) : name_(name) {}
  ~LockGuard() { UnlockFile(name_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Str255 name_;
};
