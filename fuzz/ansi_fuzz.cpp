// AnsiWrite on arbitrary bytes split over several calls: each piece is a length byte and
// that many bytes, so sequences may begin in one call and end in a later one.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ansi/ansi.h"
#include "fuzz/fuzzmachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestMachine m(TestDrive::kNone);
  size_t i = 0;
  while (i < size) {
    size_t n = data[i++];
    if (n > size - i) n = size - i;
    AnsiWrite(m.machine, Str255(std::string_view(reinterpret_cast<const char*>(data + i), n)));
    i += n;
    CheckScreen(m.machine.screen);
  }
  return 0;
}
