#pragma once
// One run at a time: the run lock of this program's own, beside the DOS lock files the game
// and the module see. A job (an install, an uninstall, a mend, the record's read) holds it
// from its first read to its last write, so two runs on one drive never interleave. The
// host gives the lock (host/runlock.h): one the OS lets go of when the process ends, however
// it ends, so a killed run leaves nothing stale behind.

#include <string>

struct Machine;

// What a try for the run lock found.
enum class RunLockState {
  kTaken,        // this run holds it now
  kHeld,         // another run holds it
  kUnsupported,  // the file system cannot lock there: the run goes on without it
};

// The host's run lock of one drive.
class RunLock {
 public:
  virtual ~RunLock() = default;
  // Takes the lock without waiting. For kHeld, holder says which run holds it ("process
  // 1234") where the host can tell, else it stays empty.
  virtual RunLockState TryTake(std::string& holder) = 0;
  // Lets go of a lock taken; never fails.
  virtual void Release() noexcept = 0;
  // What the lock guards, for the message: the drive's host directory.
  virtual std::string Where() const = 0;
};

// How long a run waits for another run's lock, in steps of kRunLockStepMs: a job of the
// other run takes milliseconds, and one held at the screens' "<MORE>" is not waited out.
constexpr int kRunLockWaitMs = 3000;
constexpr int kRunLockStepMs = 20;
constexpr int kRunLockSteps = kRunLockWaitMs / kRunLockStepMs;

// Holds the machine's run lock while it lives (none when the machine has no run lock);
// holds inside it share it. Waits up to kRunLockSteps steps for another run to let go; when
// it still holds the lock then, the program ends with exit code 1 and a line that names that
// run, with nothing done.
class RunLockHold {
 public:
  explicit RunLockHold(Machine& m);
  ~RunLockHold();
  RunLockHold(const RunLockHold&) = delete;
  RunLockHold& operator=(const RunLockHold&) = delete;

 private:
  Machine& machine_;
  bool taken_ = false;  // this hold took it, and lets go of it
};
