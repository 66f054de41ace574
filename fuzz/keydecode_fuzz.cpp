// The key decoder on arbitrary terminal bytes. The input's first byte is a marker: where it
// comes again, the Esc wait runs out instead of a byte arriving. Whatever came before, the
// keys must hold: a 0 only before a scan code the decoder knows, never a byte a terminal sends
// for a key that DOS gets as another (LF, DEL) or the Ctrl-C that ends the program, at most
// two keys a byte; and once the wait has run out the decoder is back at the start, so an Up
// arrow and a letter then decode as exactly those.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>

#include "display/keydecode.h"
#include "fuzz/fuzzmachine.h"

namespace {

// F1-F10, F11, F12, the cursor block, Shift-Tab and Ctrl-@.
const std::set<uint8_t> kScanCodes = {3,  15, 59, 60, 61, 62, 63, 64, 65, 66, 67,  68,
                                      71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};

void CheckKeys(const std::deque<uint8_t>& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) {
      FUZZ_CHECK(i + 1 < keys.size() && kScanCodes.count(keys[i + 1]));
      ++i;
      continue;
    }
    FUZZ_CHECK(keys[i] != 3 && keys[i] != 10 && keys[i] != 127);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t marker = data[0];
  KeyDecoder decoder;
  size_t fed = 0;
  size_t timeouts = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == marker) {
      decoder.Timeout();
      ++timeouts;
      FUZZ_CHECK(!decoder.Pending());
    } else {
      decoder.Feed(data[i]);
      ++fed;
    }
    // A byte gives at most a 0 and a scan code; a wait run out, the Esc it gave up on.
    FUZZ_CHECK(decoder.keys().size() <= 2 * fed + timeouts);
  }
  decoder.Timeout();
  FUZZ_CHECK(!decoder.Pending());
  CheckKeys(decoder.keys());

  const size_t before = decoder.keys().size();
  for (uint8_t byte : {uint8_t{27}, uint8_t{'['}, uint8_t{'A'}, uint8_t{'x'}}) decoder.Feed(byte);
  const std::deque<uint8_t>& keys = decoder.keys();
  FUZZ_CHECK(keys.size() == before + 3);
  FUZZ_CHECK(keys[before] == 0 && keys[before + 1] == 72 && keys[before + 2] == 'x');
  return 0;
}
