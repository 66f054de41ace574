#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/runlock.h"

namespace {

class PosixRunLock : public RunLock {
 public:
  explicit PosixRunLock(std::string dir) : dir_(std::move(dir)) {}
  ~PosixRunLock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixRunLock(const PosixRunLock&) = delete;
  PosixRunLock& operator=(const PosixRunLock&) = delete;

  RunLockState TryTake(std::string& holder) override {
    // O_DIRECTORY: what is no folder (a FIFO, a device) is not even opened.
    if (fd_ < 0) fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return RunLockState::kUnsupported;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return RunLockState::kTaken;
      if (errno == EINTR) continue;
      // A file system without locks (some network ones): the run goes on as it did without.
      if (errno != EWOULDBLOCK) return RunLockState::kUnsupported;
      holder = Holder();
      return RunLockState::kHeld;
    }
  }

  void Release() noexcept override {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  }

  std::string Where() const override { return dir_; }

 private:
  // "process N" of the flock on the folder in /proc/locks ("1: FLOCK  ADVISORY  WRITE 1234
  // 08:01:5678 0 EOF"); empty where there is none.
  std::string Holder() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return {};
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return {};
    std::string holder;
    char line[256];
    while (holder.empty() && std::fgets(line, sizeof line, locks) != nullptr) {
      char kind[16], mode[16], file[64];
      long pid = 0;
      // A waiter's line has "->" before its kind, and never matches.
      if (std::sscanf(line, "%*s %15s %*s %15s %ld %63s", kind, mode, &pid, file) == 4 &&
          std::strcmp(kind, "FLOCK") == 0 && std::strcmp(mode, "WRITE") == 0 &&
          std::strcmp(file, id) == 0 && pid > 0) {
        holder = "process " + std::to_string(pid);
      }
    }
    std::fclose(locks);
    return holder;
  }

  std::string dir_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<RunLock> MakeHostRunLock(const std::string& hostDir) {
  return std::make_unique<PosixRunLock>(hostDir);
}
