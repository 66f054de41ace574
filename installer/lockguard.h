#pragma once
// Releases a data file's lock when the scope ends, on every way out.

#include "filehelp/filehelp.h"

class LockGuard {
 public:
  LockGuard(Machine& m, Str255 name) : machine_(m), name_(name) {}
  ~LockGuard() { UnlockFile(machine_, name_); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Machine& machine_;
  Str255 name_;
};
