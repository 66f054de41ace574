// TranslateColourCodes and the two write operations on arbitrary text. Each piece is an
// operation byte, a length byte and that many bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colour/colour.h"
#include "fuzz/fuzzmachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestMachine m(TestDrive::kNone);
  size_t i = 0;
  while (i + 2 <= size) {
    uint8_t op = data[i++];
    size_t n = data[i++];
    if (n > size - i) n = size - i;
    Str255 text = Str255(std::string_view(reinterpret_cast<const char*>(data + i), n));
    i += n;
    switch (op % 3) {
      case 0: {
        Str255 out = TranslateColourCodes(text);
        // A text without a backtick comes back as it stands.
        if (!text.Contains("`")) FUZZ_CHECK(out == text);
        break;
      }
      case 1:
        ColourWrite(m.machine, text);
        break;
      default:
        ColourWriteLn(m.machine, text);
        break;
    }
    CheckScreen(m.machine.screen);
  }
  return 0;
}
