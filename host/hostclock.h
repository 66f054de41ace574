#pragma once
// The BIOS tick counter and the waits over the host's clocks: ticks since local midnight at
// the PC timer's 18.2064699 a second; waits sleep (woken by signals), they never spin.

#include <cstdint>

#include "machine/console.h"

// The tick count secondsSinceMidnight into the day, wrapped at kTicksPerDay.
uint32_t TicksAt(double secondsSinceMidnight);
// The seconds into the day at which tick number tick begins.
double TickStart(uint32_t tick);
// The host's local time of day in seconds since midnight (each OS's own file gives it).
double SecondsSinceMidnight();

class HostClock : public Clock {
 public:
  uint32_t TickCount() override;
  void WaitForTick() override;
  void Delay(int ms) override;
};
