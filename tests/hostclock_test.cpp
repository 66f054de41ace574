/*
 * Checks seconds-to-tick conversion around tick boundaries and midnight, then a real wait on the
 * host clock.
 */
#include "host/hostclock.h"

#include <gtest/gtest.h>

TEST(HostClock, TicksSinceMidnight) {
  EXPECT_EQ(TicksAt(0), 0u);
  EXPECT_EQ(TicksAt(1.0), 18u);
  EXPECT_EQ(TicksAt(3600.0), 65543u);  // 18.2064699 * 3600 = 65543.29
  EXPECT_EQ(TicksAt(86399.99), 1573038u);
  EXPECT_LT(TicksAt(86400.5), 20u);  // a leap second wraps, it never reaches 1,573,040
  // Starting at 1 keeps the unsigned t - 1 from wrapping.
  for (uint32_t t : {1u, 18u, 65543u, 1573038u}) {
    EXPECT_EQ(TicksAt(TickStart(t) + 1e-6), t);
    EXPECT_EQ(TicksAt(TickStart(t) - 1e-6), t - 1);
  }
}

TEST(HostClock, WaitForTickSleepsToTheNextTick) {
  HostClock clock;
  uint32_t before = clock.TickCount();
  clock.WaitForTick();
  uint32_t after = clock.TickCount();
  EXPECT_NE(after, before);
  // Holds across midnight: with before at kTicksPerDay - 1 and after at 0, the difference is 1.
  EXPECT_LE((after + kTicksPerDay - before) % kTicksPerDay, 2u);
}
