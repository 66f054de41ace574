#include "machine/runlock.h"

#include "machine/console.h"
#include "machine/runerror.h"

namespace {

// The line of a run that gave up waiting: which run holds the lock, and that nothing was done.
std::string HeldLine(const RunLock& lock, const std::string& holder) {
  return "vorlan-install: another run of vorlan-install" +
         (holder.empty() ? std::string() : " (" + holder + ")") +
         " is installing or uninstalling on the drive " + lock.Where() +
         "; nothing was done here, try again once it has ended";
}

}  // namespace

RunLockHold::RunLockHold(Machine& m) : machine_(m) {
  if (m.runLock == nullptr || m.runLockHolds++ > 0) return;
  std::string holder;
  for (int step = 0;; ++step) {
    RunLockState state = m.runLock->TryTake(holder);
    if (state != RunLockState::kHeld) {
      taken_ = state == RunLockState::kTaken;
      return;
    }
    if (step == kRunLockSteps) break;
    // A signal during the wait ends the program here, with nothing taken or done.
    try {
      Delay(m, kRunLockStepMs);
    } catch (...) {
      --m.runLockHolds;
      throw;
    }
  }
  --m.runLockHolds;
  std::string line = HeldLine(*m.runLock, holder);
  WriteLine(m, line);
  throw ProgramEnd{1, {}, {line}};
}

RunLockHold::~RunLockHold() {
  if (machine_.runLock == nullptr) return;
  if (--machine_.runLockHolds == 0 && taken_) machine_.runLock->Release();
}
