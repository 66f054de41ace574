// The host clock over Win32: the local time of day.
#include <windows.h>

#include "host/hostclock.h"

namespace {

constexpr long long kFileTimeUnitsPerSecond = 10000000;  // FILETIME counts 100 ns
constexpr long long kFileTimeUnitsPerDay = 86400 * kFileTimeUnitsPerSecond;

}  // namespace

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
