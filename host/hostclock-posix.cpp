// The host clock over POSIX: the local time of day and monotonic sleeps.
#include <cmath>
#include <ctime>

#include "host/hostclock.h"
#include "host/signals.h"

namespace {

double SecondsSinceMidnight() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

}  // namespace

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
    timespec deadline = MonotonicAfterMs(static_cast<long>(std::ceil(wait * 1000)));
    WaitReadable(-1, &deadline);
  }
}

void HostClock::Delay(int ms) {
  timespec deadline = MonotonicAfterMs(ms > 0 ? ms : 0);
  WaitReadable(-1, &deadline);
}
