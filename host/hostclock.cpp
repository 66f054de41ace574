// The tick arithmetic and the waits every host clock shares; the OS gives the time of day.
#include "host/hostclock.h"

#include "host/signals.h"

uint32_t TicksAt(double secondsSinceMidnight) {
  if (secondsSinceMidnight < 0) secondsSinceMidnight = 0;
  auto ticks = static_cast<uint64_t>(secondsSinceMidnight * kTicksPerSecond);
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}

double TickStart(uint32_t tick) {
  return tick / kTicksPerSecond;
}

uint32_t HostClock::TickCount() {
  return TicksAt(SecondsSinceMidnight());
}

void HostClock::WaitForTick() {
  const uint32_t start = TickCount();
  for (;;) {
    double now = SecondsSinceMidnight();
    if (TicksAt(now) != start) return;
    // Sleep to the next boundary; a wrong guess (the clock was set) is corrected by the loop.
    double wait = TickStart(start + 1) - now;
    if (wait < 0 || wait > 1) wait = 1 / kTicksPerSecond;
    const double ms = wait * 1000;
    auto whole = static_cast<long>(ms);
    if (whole < ms) ++whole;  // up to the next whole millisecond
    timespec deadline = MonotonicAfterMs(whole);
    WaitReadable(-1, &deadline);
  }
}

void HostClock::Delay(int ms) {
  timespec deadline = MonotonicAfterMs(ms > 0 ? ms : 0);
  WaitReadable(-1, &deadline);
}
