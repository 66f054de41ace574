// AnsiWrite on arbitrary bytes split over several calls: each piece is a length byte and
// that many bytes, so sequences may begin in one call and end in a later one. The reference
// display (tests/reference_display) gets the same writes; after each the two must agree.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ansi/ansi.h"
#include "fuzz/fuzzmachine.h"
#include "tests/reference_display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestMachine m(TestDrive::kNone);
  ReferenceDisplay reference;
  size_t i = 0;
  while (i < size) {
    size_t n = data[i++];
    if (n > size - i) n = size - i;
    const std::string_view text(reinterpret_cast<const char*>(data + i), n);
    AnsiWrite(m.machine, Str255(text));
    reference.Write(text);
    i += n;
    CheckScreen(m.machine.screen);
    const std::string why = ReferenceDifference(m.machine, reference);
    if (!why.empty())
      std::fprintf(stderr, "after \"%s\": %s\n", ShownBytes(text).c_str(), why.c_str());
    FUZZ_CHECK(why.empty());
  }
  return 0;
}
