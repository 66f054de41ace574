#pragma once
// Ends asked for from outside the program, by a signal. The host's handler only records the
// request (RequestEnd); the next wait or file call acts on it (ActOnRequestedEnd) by ending
// the program with a ProgramEnd, so that the way out puts back what was changed before the
// program goes. A put-back, or a lock's release, runs in a ScopeGuard: requests are held off
// until it has run, and nothing it throws leaves the destructor.

#include <functional>
#include <string>
#include <utility>

#include "dosfs/dosfiles.h"
#include "dosfs/filelayer.h"

struct Machine;

// What was asked for: the signal's number, and whether the program is to end by that signal
// itself (raised again once all is put back and the terminal given back) or by the exit code
// 128 + the number.
struct EndRequest {
  int signal = 0;  // 0: none
  bool raiseAgain = false;
};

// Records a request; the first one stands until ClearRequestedEnd. Safe in a signal handler
// and from another thread.
void RequestEnd(int signal, bool raiseAgain);
// The request recorded since the last ClearRequestedEnd, whether acted on or not.
EndRequest RequestedEnd();
// Forgets the request: at the start of a run, and in tests.
void ClearRequestedEnd();
// Whether an end was requested, no HoldEnds lives and the request was not acted on yet.
bool EndIsDue();
// Ends the program with exit code 128 + the signal's number when an end is due. Every wait
// and file call comes here.
void ActOnRequestedEnd();

// While one lives, ActOnRequestedEnd does nothing.
class HoldEnds {
 public:
  HoldEnds();
  ~HoldEnds();
  HoldEnds(const HoldEnds&) = delete;
  HoldEnds& operator=(const HoldEnds&) = delete;
};

// Work that must be done on every way out of a scope: a rollback, a lock's release. Every
// destructor of the program with such work to do is this one, so the rule the work needs is
// kept once: an end asked for by a signal waits until the work has run (HoldEnds), and
// nothing the work throws leaves the destructor, where it would end the process in
// std::terminate. A run-time error or any other exception in the work is told in the
// machine's closing lines ("vorlan-install: " + failed + ": " + why), and the way out goes on
// as it was, so the guards further out still do their work.
class ScopeGuard {
 public:
  // Does nothing until armed.
  ScopeGuard() = default;
  ScopeGuard(Machine& m, std::string failed, std::function<void()> work) {
    Arm(m, std::move(failed), std::move(work));
  }
  ~ScopeGuard() { Run(); }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The end of the scope runs work from now on; failed begins the line that tells of its
  // failure.
  void Arm(Machine& m, std::string failed, std::function<void()> work);
  // The end of the scope does nothing.
  void Dismiss() { work_ = nullptr; }

 private:
  void Run() noexcept;
  Machine* machine_ = nullptr;
  std::string failed_;
  std::function<void()> work_;
};

// A file service over another whose calls act on a requested end before they start: every
// call but Abandon and Locate, so that a way out can always let go of what it opened. A Close
// that ends the program abandons the file first: a created file then never takes the old
// one's place. A call under way is never cut short.
class EndCheckedFiles : public FileLayer {
 public:
  explicit EndCheckedFiles(FileService& inner) : FileLayer(inner) {}
  DosError Close(FileHandle h) override;

 protected:
  DosError Before(const char* op, const Str255& dosName) override;
};
