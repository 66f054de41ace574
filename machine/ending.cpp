#include "machine/ending.h"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>

#include "machine/console.h"
#include "machine/runerror.h"

namespace {

// The request as signal * 2 + raiseAgain, 0 for none: one word, so that a signal handler and
// the console's control thread set it with one lock-free exchange.
std::atomic<int> requested{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free);
// Touched only by the program's own thread.
bool actedOn = false;
// A count, not a flag, so that an inner hold ending does not release an outer one.
int holds = 0;

}  // namespace

void RequestEnd(int signal, bool raiseAgain) {
  int none = 0;
  // Succeeds only while the word is 0. Signal 15 with raiseAgain is stored as 31, which
  // RequestedEnd splits into 15 and true.
  requested.compare_exchange_strong(none, signal * 2 + (raiseAgain ? 1 : 0));
}

EndRequest RequestedEnd() {
  int r = requested.load();
  return {r / 2, (r & 1) != 0};
}

void ClearRequestedEnd() {
  requested.store(0);
  actedOn = false;
}

bool EndIsDue() {
  return holds == 0 && !actedOn && RequestedEnd().signal != 0;
}

void ActOnRequestedEnd() {
  if (!EndIsDue()) return;
  // Set before leaving, because file calls made on the way out come through here again and must
  // not end the program twice.
  actedOn = true;
  EndProgram(128 + RequestedEnd().signal);
}

HoldEnds::HoldEnds() {
  ++holds;
}

HoldEnds::~HoldEnds() {
  --holds;
}

void ScopeGuard::Arm(Machine& m, std::string failed, std::function<void()> work) {
  machine_ = &m;
  failed_ = std::move(failed);
  work_ = std::move(work);
}

void ScopeGuard::Run() noexcept {
  if (!work_) return;
  std::function<void()> work = std::move(work_);
  work_ = nullptr;
  HoldEnds hold;
  std::string why;
  try {
    work();
    return;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "an unknown failure";
  }
  // The explanation of a run-time error names the program itself already.
  constexpr std::string_view kProgram = "vorlan-install: ";
  if (std::string_view(why).substr(0, kProgram.size()) == kProgram) why.erase(0, kProgram.size());
  try {
    machine_->closingLines.push_back(std::string(kProgram) + failed_ + ": " + why);
  } catch (...) {
    // No memory even for the line: the way out goes on untold.
  }
}

DosError EndCheckedFiles::Before(const char* /*op*/, const Str255& /*dosName*/) {
  ActOnRequestedEnd();
  return {};
}

DosError EndCheckedFiles::Close(FileHandle h) {
  if (EndIsDue()) {
    // Must come first, as the next call does not return here when an end is due.
    inner_.Abandon(h);
    ActOnRequestedEnd();
  }
  return inner_.Close(h);
}
