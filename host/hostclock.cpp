// The tick arithmetic every host clock shares.
#include "host/hostclock.h"

uint32_t TicksAt(double secondsSinceMidnight) {
  if (secondsSinceMidnight < 0) secondsSinceMidnight = 0;
  auto ticks = static_cast<uint64_t>(secondsSinceMidnight * kTicksPerSecond);
  return static_cast<uint32_t>(ticks % kTicksPerDay);
}

double TickStart(uint32_t tick) {
  return tick / kTicksPerSecond;
}
