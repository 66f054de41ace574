// File existence, erase-if-present, the lock files and the missing-file report.
//
// Where this differs from what a reader might expect, on purpose:
// - A stale lock that cannot be erased ends the program with the erase's run-time error at
//   once: the wait for a lock never goes on with nothing shown.
// - Run as root, the existence test of a name that leads outside the mapped drives (symlinks
//   resolved) ends the program with error 5 instead of saying the file is not there.
// - The lock is created exclusively and never through a symlink: a dangling symlink bearing
//   the lock's name makes no file anywhere, and a lock another program took between the
//   test and the creation is waited for again.
//
// Run-time error places of this unit (segment 2000):
//   2000:0010 creating "error.log"   2000:0020 writing "error.log"
//   2000:0030 closing "error.log" (the line is buffered: a failing write mostly shows here)
//   2000:0040 erasing a stale lock
//   2000:0050 the existence test of a name that leads outside the mapped drives, run as root
//             (error 5)

#include "filehelp/filehelp.h"

#include <cstdint>

#include "dosfs/dosfiles.h"
#include "dosfs/textfile.h"
#include "machine/console.h"
#include "machine/runerror.h"

namespace {

constexpr int kLockWaitMs = 50;
// A lock still there when the counter reaches this (after nine waits) is taken as stale.
constexpr uint16_t kStaleCount = 10;

constexpr ErrorPlace kCreateErrorLog{0x2000, 0x0010};
constexpr ErrorPlace kWriteErrorLog{0x2000, 0x0020};
constexpr ErrorPlace kCloseErrorLog{0x2000, 0x0030};
constexpr ErrorPlace kEraseStaleLock{0x2000, 0x0040};
constexpr ErrorPlace kQueryOutsideDrives{0x2000, 0x0050};

// Tells of the missing file on the console and in "error.log", then ends the program with
// exit code 0. The console line is shown again once the terminal is restored.
[[noreturn]] void ReportMissingFile(Machine& m, const Str255& name) {
  Str255 line = name + std::string_view(" does not exist!");
  WriteLine(m, line.view());
  TextWriter log(*m.files);
  CheckDos(m, log.Create("error.log"), kCreateErrorLog);
  CheckDos(m, log.WriteLine((name + std::string_view(" Did Not Exist!")).view()), kWriteErrorLog);
  CheckDos(m, log.Close(), kCloseErrorLog);
  EndProgram(0, {line.str()});
}

// Erases a lock taken as stale. One gone meanwhile is what was wanted; one that cannot be
// erased would be waited for without end, so that ends the program.
void EraseStaleLock(Machine& m, const Str255& lock) {
  if (!FileExists(m, lock)) return;
  DosError erased = m.files->Erase(lock);
  if (erased.ok() || erased.code == kDosFileNotFound) return;
  erased.op = "erase the stale lock";
  RunError(m, erased, kEraseStaleLock);
}

void WaitWhileLocked(Machine& m, const Str255& lock) {
  // 16 bits, wrapping: a lock taken again by another program is erased 65,536 waits later.
  uint16_t counter = 1;
  do {
    Delay(m, kLockWaitMs);
    ++counter;
    if (counter == kStaleCount) EraseStaleLock(m, lock);
  } while (FileExists(m, lock));
}

}  // namespace

bool FileExists(Machine& m, const Str255& name) {
  DosResult<FileAttr> attr = m.files->GetAttr(name);
  // Run as root, a name that leads outside the mapped drives is refused, not missing.
  if (attr.error.outsideDrives) RunError(m, attr.error, kQueryOutsideDrives);
  return attr.ok() && !attr.value.directory;
}

void DeleteIfExists(Machine& m, const Str255& name) {
  if (FileExists(m, name)) m.files->Erase(name);
}

Str255 LockName(const Str255& name) {
  if (name.empty()) return name;
  Str255 lock = name;
  lock.pop_back();
  lock += 'X';
  return lock;
}

void LockFile(Machine& m, const Str255& name, bool mustExist) {
  if (mustExist && !FileExists(m, name)) ReportMissingFile(m, name);
  Str255 lock = LockName(name);
  for (;;) {
    if (FileExists(m, lock)) WaitWhileLocked(m, lock);
    // Another failure of the creation is of no concern, as the protocol is advisory.
    if (m.files->CreateNew(lock).ok() || !FileExists(m, lock)) return;
  }
}

void UnlockFile(Machine& m, const Str255& name) {
  DeleteIfExists(m, LockName(name));
}
