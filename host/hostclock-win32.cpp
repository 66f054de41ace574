// The host clock over Win32: the local time of day and sleeps in the program's waits.
#include <windows.h>

#include <cmath>

#include "host/hostclock.h"
#include "host/signals.h"

namespace {

constexpr long long kFileTimeUnitsPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr long long kFileTimeUnitsPerDay = 86400 * kFileTimeUnitsPerSecond;

// FILETIME's epoch is a midnight, so the local time modulo a day is the time since midnight.
double SecondsSinceMidnight() {
  FILETIME utc, local;
  GetSystemTimePreciseAsFileTime(&utc);
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  ULARGE_INTEGER t;
  t.LowPart = local.dwLowDateTime;
  t.HighPart = local.dwHighDateTime;
  return static_cast<double>(t.QuadPart % kFileTimeUnitsPerDay) / kFileTimeUnitsPerSecond;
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
