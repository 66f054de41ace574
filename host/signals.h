#pragma once
// Signals and the waits. A handler only records its signal (machine/ending.h) and writes a
// self-pipe; every wait of the program watches that pipe, so a signal wakes it at once.
// SIGINT, SIGTERM and SIGHUP end the program from the next wait or file call (ProgramEnd with
// 128 + the signal's number), never inside a file write; SIGWINCH calls the resize handler
// and the wait goes on. A signal that whoever started the program ignored (nohup's SIGHUP)
// stays ignored.

#ifndef _WIN32
#include <termios.h>
#endif

#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>

// Every other signal whose default action ends the process (SIGQUIT, SIGUSR1, SIGALRM,
// SIGXFSZ, the real-time signals, ..., and SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS
// and SIGABRT when another process sent them) is recorded the same way, to be raised again
// at the end: the program ends at the next wait or file call, puts back what was changed,
// gives the terminal back and then ends by that same signal, so the exit status still tells
// what happened. A fault of the program itself (one of those seven, not sent) gives the
// terminal back in the handler, with only calls that are safe there (write, tcsetattr), and
// ends the process by the signal at once, the files as they are.

// The handlers and the self-pipe, installed while it lives; when it goes, the signals are put
// back as they were and the pipe is closed. One at a time.
class SignalHandlers {
 public:
  SignalHandlers();
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;
  // False when the pipe could not be made: nothing was installed.
  bool installed() const { return replaced_ != nullptr; }

 private:
  struct Replaced;  // what the handlers took the place of, in each OS's terms
  std::unique_ptr<Replaced> replaced_;
};

#ifndef _WIN32  // Windows has no fatal signals to catch: the console gives itself back
// What a fatal signal does to give the terminal back: write bytes (at most 1024) to fd 1 as
// they stand, and put modes back on fd 0.
void ArmTerminalRestore(const char* bytes, size_t n, const termios& modes);
// From now on a fatal signal leaves the terminal alone.
void DisarmTerminalRestore();
#endif

// Ends the process by sig, its default action restored and the signal unblocked: for an end
// that raiseAgain asked for (machine/ending.h). Never asked for on Windows, where it does
// nothing.
void EndBySignal(int sig);

// Called in a wait after the terminal was resized; an empty function for none.
void SetResizeHandler(std::function<void()> handler);

// Waits until fd (or nothing when fd < 0) is readable or the deadline on CLOCK_MONOTONIC has
// passed (never when deadline is nullptr). True when fd is readable, false at the deadline.
// Acts on a requested end (ActOnRequestedEnd), and ends the program like SIGHUP when fd is
// closed or fails.
bool WaitReadable(int fd, const timespec* deadline);

// The CLOCK_MONOTONIC time ms milliseconds from now.
timespec MonotonicAfterMs(long ms);
