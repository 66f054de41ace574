// Colour-coded output: a backtick and one code character select a colour, and each code
// becomes the ANSI string that the local display carries out.
//
// What a reader might not expect:
// - The code "0" is light green, not black; black is ".". Colour 7 is ESC[0m, not ESC[0;37m.
// - A backtick and a character that is no code are both dropped, a second backtick included:
//   two backticks followed by 2 give the plain 2. A backtick at the very end gives nothing.
// - Every write starts with the default green code, even when the text begins with a code.
// - Texts are cut at 255 characters after the prefix, after the translation (even in the
//   middle of an ANSI string) and after the line end, so a long line may lose its CR LF.

#include "colour/colour.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#include "ansi/ansi.h"
#include "display/bytes16.h"
#include "machine/console.h"

using namespace std::literals;

namespace {

constexpr char kBacktick = '`';

// The ANSI foreground digits of each hue, in the console's order of hues.
constexpr std::string_view kAnsiColourDigits[8] = {"30", "34", "32", "36", "31", "35", "33", "37"};

struct ColourCode {
  char code;
  uint8_t colour;
};

// The code characters accepted after a backtick and the colour number each selects.
constexpr ColourCode kColourCodes[] = {
    {'.', 0}, {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},  {'8', 8},
    {'9', 9}, {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15}, {')', 20},
};

constexpr Str255 kDefaultCode = "`2";

// The last count of a day. A delay that crosses midnight has this much taken off its target,
// one short of the counts of a day, so it lasts one tick longer.
constexpr int32_t kLastCountOfDay = static_cast<int32_t>(kTicksPerDay) - 1;

int32_t Ticks(Machine& m) {
  return static_cast<int32_t>(TickCount(m));
}

// The translation copies whole blocks into the slack behind what it has written so far: the
// plain characters are searched for a backtick and copied kRun at a time, and each ANSI string
// goes out as a block of kBlock.
constexpr size_t kBlock = 16;
constexpr size_t kRun = 32;

// The ANSI string of a colour (at most 9 bytes) and slack up to a block.
struct AnsiBlock {
  std::array<char, kBlock> bytes{};
  uint8_t size = 0;

  constexpr void Put(std::string_view s) {
    for (char c : s) bytes[size++] = c;
  }
};

constexpr AnsiBlock AnsiOf(uint8_t colour) {
  AnsiBlock block;
  if (colour > 31) return block;
  if (colour == 7) {
    block.Put("\x1b[0m");
    return block;
  }
  if (colour <= 6) {
    block.Put("\x1b[0;");
  } else if (colour <= 15) {
    block.Put("\x1b[1;");
  } else if (colour <= 23) {
    block.Put("\x1b[0;5;");
  } else {
    block.Put("\x1b[1;5;");
  }
  block.Put(kAnsiColourDigits[colour % 8]);
  block.Put("m");
  return block;
}

// The ANSI string of each character after a backtick: empty for a character that is no code.
constexpr std::array<AnsiBlock, 256> kCodeAnsi = [] {
  std::array<AnsiBlock, 256> table{};
  for (const ColourCode& entry : kColourCodes) {
    table[static_cast<uint8_t>(entry.code)] = AnsiOf(entry.colour);
  }
  return table;
}();

constexpr AnsiBlock kGreen = AnsiOf(2);

// The place of the first backtick in the kRun bytes at p, or kRun when they have none.
unsigned FirstBacktick(const char* p) {
  static_assert(kRun == 32);
  const uint32_t ticks = Marks32(p, [](Bytes16 v) { return v == static_cast<uint8_t>(kBacktick); });
  return ticks == 0 ? kRun : static_cast<unsigned>(std::countr_zero(ticks));
}

// A translation being made: a Str255 written in place, with room for one run's block behind.
using Translation = Str255InPlace<kRun>;

// The translation of the first count characters of text appended to out from n on, as long
// as n is short of 255; returns the new n, which may pass 255 (out has room for one more
// block behind). The text is read kRun bytes at a time, which may reach past its end but never past
// its storage: a text that ends too near the end of its storage is read from a padded copy.
size_t TranslateInto(const Str255& text, size_t count, Translation& out, size_t n) {
  const char* p = text.data();
  std::array<char, Str255::kMax + kRun> padded;
  if (count + kRun - 1 > Str255::kMax) {
    std::memcpy(padded.data(), text.data(), Str255::kMax);
    std::memset(padded.data() + Str255::kMax, 0, kRun);
    p = padded.data();
  }
  const char* const end = p + count;
  while (p < end && n < Str255::kMax) {
    // The characters up to the next backtick go as they are, a block at a time.
    std::memcpy(out.At(n), p, kRun);
    const size_t run = std::min<size_t>(FirstBacktick(p), end - p);
    n += run;
    p += run;
    if (run == kRun || p == end) continue;
    // A backtick at the very end has no code character: it yields nothing.
    if (n >= Str255::kMax || p + 1 == end) break;
    const AnsiBlock& code = kCodeAnsi[static_cast<uint8_t>(p[1])];
    std::memcpy(out.At(n), code.bytes.data(), kBlock);
    n += code.size;
    p += 2;
  }
  return n;
}

// "`2" and the text, translated in out, and then CR LF when lineEnd: each step cut at 255
// characters. The default code comes whole before the text, so its string goes first and the
// text, cut to what fits behind the two characters, is translated after it.
const Str255& Translated(const Str255& text, bool lineEnd, Translation& out) {
  std::memcpy(out.At(0), kGreen.bytes.data(), kBlock);
  const size_t room = Str255::kMax - kDefaultCode.size();
  size_t n = TranslateInto(text, std::min(text.size(), room), out, kGreen.size);
  if (lineEnd) {
    n = std::min(n, Str255::kMax);
    std::memcpy(out.At(n), "\r\n", 2);
    n += 2;
  }
  return out.Cut(n);
}

}  // namespace

Str255 ColourAnsi(uint8_t colour) {
  const AnsiBlock block = AnsiOf(colour);
  return Str255(std::string_view(block.bytes.data(), block.size));
}

Str255 TranslateColourCodes(const Str255& text) {
  // The translation is cut at 255 characters at the end, which keeps what appending each
  // piece to a Str255 would keep.
  Translation out;
  return out.Cut(TranslateInto(text, text.size(), out, 0));
}

void ColourWrite(Machine& m, const Str255& text) {
  Translation out;
  AnsiWrite(m, Translated(text, false, out));
}

void ColourWriteLn(Machine& m, const Str255& text) {
  Translation out;
  AnsiWrite(m, Translated(text, true, out));
}

void TickDelay(Machine& m, int32_t milliseconds) {
  const int32_t ticks = DelayTicks(milliseconds);
  int32_t target =
      static_cast<int32_t>(static_cast<uint32_t>(Ticks(m)) + static_cast<uint32_t>(ticks));
  if (target > kLastCountOfDay) {
    target -= kLastCountOfDay;
    // Only one midnight is handled: a target still beyond the day (a delay of more than about
    // a day) could never be reached by a count that wraps, so such a delay is refused.
    if (target > kLastCountOfDay) return;
    // Wait for the count to pass midnight and return to 0.
    while (Ticks(m) > target) WaitForTick(m);
  }
  while (Ticks(m) < target) WaitForTick(m);
}

void PauseMore(Machine& m) {
  ColourWriteLn(m, "");
  for (char c : std::string_view("<MORE>")) {
    Str255 letter;
    letter += c;
    ColourWrite(m, letter);
    TickDelay(m, 50);
  }
  ReadKey(m);
  const Str255 left = "\x1b[1D";
  for (int i = 0; i < 6; ++i) ColourWrite(m, left);
  for (int i = 0; i < 6; ++i) {
    ColourWrite(m, " ");
    TickDelay(m, 50);
  }
  ColourWrite(m, "");
}
