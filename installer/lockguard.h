#pragma once
// Releases a data file's lock when the scope ends, on every way out, an end asked for by a
// signal included: that one waits until the lock is released.

#include "filehelp/filehelp.h"
#include "machine/ending.h"

class LockGuard {
 public:
  LockGuard(Machine& m, const Str255& name) : machine_(m), name_(name) {}
  ~LockGuard() {
    HoldEnds hold;
    UnlockFile(machine_, name_);
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Machine& machine_;
  Str255 name_;
};
