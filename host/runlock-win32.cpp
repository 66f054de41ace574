/*
 * Keeps two runs off the same drive directory with a named mutex, and lets the run that loses name
 * the one that holds it. Both object names derive from the directory's path, so separate processes
 * meet at the same objects without writing to the drive. TryTake polls the mutex without waiting;
 * on success it publishes the process id in a small shared mapping, and on a timeout it reads the
 * other run's id there.
 */
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "base/asciicase.h"
#include "host/runlock.h"
#include "host/wide-win32.h"

namespace {

// The objects' names: the directory's path without regard to letter case, hashed (FNV-1a)
// to a fixed length, as object names may not hold backslashes.
std::wstring ObjectName(const std::string& dir, const char* what) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : dir) {
    // Both slashes count as one, so D:/DOSBox/C and D:\DOSBox\C give the same hash; the cast keeps
    // a byte above 127 from sign-extending into the upper bits.
    hash ^= static_cast<unsigned char>(c == '/' ? '\\' : AsciiLower(c));
    hash *= 1099511628211ull;
  }
  char name[96];
  std::snprintf(name, sizeof name, "Local\\vorlan-install-%s-%016llx", what,
                static_cast<unsigned long long>(hash));
  return WideFromUtf8(name);
}

class Win32RunLock : public RunLock {
 public:
  explicit Win32RunLock(std::string dir)
      : dir_(std::move(dir)),
        mutexName_(ObjectName(dir_, "run")),
        holderName_(ObjectName(dir_, "holder")) {}
  ~Win32RunLock() override {
    Release();
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  Win32RunLock(const Win32RunLock&) = delete;
  Win32RunLock& operator=(const Win32RunLock&) = delete;

  RunLockState TryTake(std::string& holder) override {
    // Created unowned, or opened if another run already made it; ownership comes from the wait
    // alone. The handle stays open for later tries.
    if (mutex_ == nullptr) mutex_ = CreateMutexW(nullptr, FALSE, mutexName_.c_str());
    if (mutex_ == nullptr) return RunLockState::kUnsupported;
    // Abandoned: its holder ended without letting go, and now this run holds it.
    DWORD got = WaitForSingleObject(mutex_, 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
      owned_ = true;
      Publish();
      return RunLockState::kTaken;
    }
    if (got != WAIT_TIMEOUT) return RunLockState::kUnsupported;
    holder = Holder();
    return RunLockState::kHeld;
  }

  // Must run on the thread that took the lock, as Windows ties a mutex to its thread. The id is
  // cleared and unpublished before the mutex goes, else this could wipe the id of the next holder.
  void Release() noexcept override {
    if (!owned_) return;
    if (view_ != nullptr) {
      *view_ = 0;
      UnmapViewOfFile(view_);
      view_ = nullptr;
    }
    if (published_ != nullptr) CloseHandle(published_);
    published_ = nullptr;
    ReleaseMutex(mutex_);
    owned_ = false;
  }

  std::string Where() const override { return dir_; }

 private:
  // The holder's process id, where waiting runs read it.
  void Publish() {
    published_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                    holderName_.c_str());
    // The lock holds even if publishing fails; others then get an empty holder.
    if (published_ == nullptr) return;
    view_ = static_cast<DWORD*>(MapViewOfFile(published_, FILE_MAP_WRITE, 0, 0, sizeof(DWORD)));
    if (view_ != nullptr) *view_ = GetCurrentProcessId();
  }

  std::string Holder() const {
    HANDLE map = OpenFileMappingW(FILE_MAP_READ, FALSE, holderName_.c_str());
    if (map == nullptr) return {};
    DWORD pid = 0;
    if (void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
      pid = *static_cast<const DWORD*>(view);
      UnmapViewOfFile(view);
    }
    CloseHandle(map);
    // Zero means the id is not yet written or already cleared.
    return pid == 0 ? std::string() : "process " + std::to_string(pid);
  }

  // Declared before the two names, whose initializers read it.
  std::string dir_;
  std::wstring mutexName_;
  std::wstring holderName_;
  HANDLE mutex_ = nullptr;
  HANDLE published_ = nullptr;
  DWORD* view_ = nullptr;
  bool owned_ = false;
};

}  // namespace

std::unique_ptr<RunLock> MakeHostRunLock(const std::string& hostDir) {
  return std::make_unique<Win32RunLock>(hostDir);
}
