#pragma once
// The unit tests' side of the shared test support (tests/support/): the test machine and the
// rest, and what needs GoogleTest.

#include <gtest/gtest.h>

#include "ansi/ansi.h"
#include "host/hostfiles.h"
#include "tests/support/testmachine.h"

// Runs f; returns the ProgramEnd it ended with, or fails the test when it returned.
template <class F>
ProgramEnd ExpectProgramEnd(F&& f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end;
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}
