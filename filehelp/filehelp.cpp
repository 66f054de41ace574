// File existence, erase-if-present, the lock files and the missing-file report.
//
// Run-time error places of this unit (segment 2000), all in the missing-file report:
//   2000:0010 creating "error.log"   2000:0020 writing "error.log"
//   2000:0030 closing "error.log" (the line is buffered: a failing write mostly shows here)

#include "filehelp/filehelp.h"

#include <cstdint>

#include "machine/console.h"
#include "machine/dosfiles.h"
#include "machine/runerror.h"
#include "machine/textfile.h"

namespace {

constexpr int kLockWaitMs = 50;
// A lock still there when the counter reaches this (after nine waits) is taken as stale.
constexpr uint16_t kStaleCount = 10;

constexpr ErrorPlace kCreateErrorLog{0x2000, 0x0010};
constexpr ErrorPlace kWriteErrorLog{0x2000, 0x0020};
constexpr ErrorPlace kCloseErrorLog{0x2000, 0x0030};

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

// Creates the lock file empty; a failure is of no concern, as the protocol is advisory.
void CreateLock(Machine& m, const Str255& lockName) {
  FileService& files = *m.files;
  DosResult<FileHandle> lock = files.Create(lockName);
  if (lock.ok()) files.Close(lock.value);
}

}  // namespace

bool FileExists(Machine& m, Str255 name) {
  DosResult<FileAttr> attr = m.files->GetAttr(name);
  return attr.ok() && !attr.value.directory && !attr.value.volumeLabel;
}

void DeleteIfExists(Machine& m, Str255 name) {
  if (FileExists(m, name)) m.files->Erase(name);
}

Str255 LockName(Str255 name) {
  if (name.empty()) return name;
  std::string lock = name.str();
  lock.back() = 'X';
  return Str255(lock);
}

void LockFile(Machine& m, Str255 name, bool mustExist) {
  if (mustExist && !FileExists(m, name)) ReportMissingFile(m, name);
  Str255 lock = LockName(name);
  if (FileExists(m, lock)) {
    // 16 bits, wrapping: a lock that cannot be erased is tried again 65,536 waits later.
    uint16_t counter = 1;
    do {
      Delay(m, kLockWaitMs);
      ++counter;
      if (counter == kStaleCount) DeleteIfExists(m, lock);
    } while (FileExists(m, lock));
  }
  CreateLock(m, lock);
}

void UnlockFile(Machine& m, Str255 name) {
  DeleteIfExists(m, LockName(name));
}
