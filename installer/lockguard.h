#pragma once
// Releases a data file's lock when the scope ends, on every way out, an end asked for by a
// signal included: that one waits until the lock is released. A release that fails is told
// in the closing lines and the way out goes on (ScopeGuard).

#include "filehelp/filehelp.h"
#include "machine/ending.h"

class LockGuard {
 public:
  LockGuard(Machine& m, const Str255& name)
      : release_(m, "the lock " + LockName(name).str() + " could not be released",
                 [&m, name] { UnlockFile(m, name); }) {}

 private:
  ScopeGuard release_;
};
