#pragma once
// Signals and the waits. A handler only records its signal and writes a self-pipe; every
// wait of the program watches that pipe, so a signal wakes it at once. SIGINT, SIGTERM and
// SIGHUP end the program from the wait (ProgramEnd with 128 + the signal's number), which is
// never inside a file write; SIGWINCH calls the resize handler and the wait goes on.

#include <ctime>
#include <functional>

// Installs the handlers and the self-pipe and ignores SIGPIPE. False when the pipe cannot be
// made.
bool InstallSignalHandlers();
// Puts the signals back as they were and closes the pipe.
void RestoreSignalHandlers();

// Called in a wait after the terminal was resized; an empty function for none.
void SetResizeHandler(std::function<void()> handler);

// Waits until fd (or nothing when fd < 0) is readable or the deadline on CLOCK_MONOTONIC has
// passed (never when deadline is nullptr). True when fd is readable, false at the deadline.
// Ends the program on SIGINT, SIGTERM and SIGHUP, and like SIGHUP when fd is closed or fails.
bool WaitReadable(int fd, const timespec* deadline);

// The CLOCK_MONOTONIC time ms milliseconds from now.
timespec MonotonicAfterMs(long ms);
