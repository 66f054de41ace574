#pragma once
// What the fuzz targets add to the shared test support (tests/support/), whose TestMachine
// they run on: the check that stops a run, and what must hold of every screen.

#include <cstdio>
#include <cstdlib>

#include "display/screen.h"
#include "tests/support/testmachine.h"

// Stops the run with a message when an invariant fails, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Checks what must hold of the screen model after any output.
inline void CheckScreen(const ScreenModel& s) {
  FUZZ_CHECK(s.cursorX >= 1 && s.cursorX <= kScreenCols);
  FUZZ_CHECK(s.cursorY >= 1 && s.cursorY <= kScreenRows);
}
