#include "machine/ending.h"

#include <atomic>

#include "machine/runerror.h"

namespace {

// The request as signal * 2 + raiseAgain, 0 for none: one word, so that a signal handler and
// the console's control thread set it with one lock-free exchange.
std::atomic<int> requested{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
static_assert(std::atomic<int>::is_always_lock_free);
// Touched only by the program's own thread.
bool actedOn = false;
int holds = 0;

}  // namespace

void RequestEnd(int signal, bool raiseAgain) {
  int none = 0;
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
  actedOn = true;
  EndProgram(128 + RequestedEnd().signal);
}

HoldEnds::HoldEnds() {
  ++holds;
}

HoldEnds::~HoldEnds() {
  --holds;
}

DosError EndCheckedFiles::Before(const char* /*op*/, const Str255& /*dosName*/) {
  ActOnRequestedEnd();
  return {};
}

DosError EndCheckedFiles::Close(FileHandle h) {
  if (EndIsDue()) {
    inner_.Abandon(h);
    ActOnRequestedEnd();
  }
  return inner_.Close(h);
}
