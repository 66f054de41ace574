/*
 * Turns the terminal's bytes into DOS keys: NextKey waits, reads and feeds the decoder until its
 * queue holds a key, then hands out the oldest.
 */
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/signals.h"
#include "host/terminalkeys.h"
#include "machine/runerror.h"

void TerminalKeys::DropTyped() {
  // Unread bytes go from the kernel's queue first, then the keys already decoded from earlier
  // ones.
  tcflush(fd_, TCIFLUSH);
  decoder_.keys().clear();
}

uint8_t TerminalKeys::NextKey() {
  auto& keys = decoder_.keys();
  while (keys.empty()) {
    timespec escDeadline;
    bool pending = decoder_.Pending();
    // Only an unfinished sequence gets a deadline; otherwise the wait for a key has no limit.
    if (pending) escDeadline = MonotonicAfterMs(kEscTimeoutMs);
    if (!WaitReadable(fd_, pending ? &escDeadline : nullptr)) {
      decoder_.Timeout();
      if (ignore_ && ignore_()) keys.clear();
      continue;
    }
    uint8_t buf[256];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) EndProgram(128 + SIGHUP);
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(buf[i]);
    if (decoder_.interrupted()) EndProgram(128 + SIGINT);
    if (ignore_ && ignore_()) keys.clear();
  }
  uint8_t key = keys.front();
  keys.pop_front();
  return key;
}
