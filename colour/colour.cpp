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
#include <cmath>
#include <cstring>
#include <string_view>

#include "ansi/ansi.h"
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

}  // namespace

Str255 ColourAnsi(uint8_t colour) {
  Str255 result;
  if (colour > 31) return result;
  if (colour == 7) {
    result += "\x1b[0m"sv;
    return result;
  }
  if (colour <= 6) {
    result += "\x1b[0;"sv;
  } else if (colour <= 15) {
    result += "\x1b[1;"sv;
  } else if (colour <= 23) {
    result += "\x1b[0;5;"sv;
  } else {
    result += "\x1b[1;5;"sv;
  }
  result += kAnsiColourDigits[colour % 8];
  result += 'm';
  return result;
}

namespace {

// The colour each code character selects, or -1 for a character that is no code.
constexpr std::array<int8_t, 256> kCodeColour = [] {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (const ColourCode& entry : kColourCodes) {
    table[static_cast<uint8_t>(entry.code)] = static_cast<int8_t>(entry.colour);
  }
  return table;
}();

// The ANSI string of every colour a code selects, made once, each in a block that is copied
// whole: the string (at most 9 bytes), then slack.
struct AnsiString {
  std::array<char, 16> bytes{};
  uint8_t size = 0;
};

const std::array<AnsiString, 32>& AnsiStrings() {
  static const std::array<AnsiString, 32> strings = [] {
    std::array<AnsiString, 32> made;
    for (uint8_t colour = 0; colour < 32; ++colour) {
      const Str255 ansi = ColourAnsi(colour);
      std::memcpy(made[colour].bytes.data(), ansi.data(), ansi.size());
      made[colour].size = static_cast<uint8_t>(ansi.size());
    }
    return made;
  }();
  return strings;
}

// A translation being made: 255 characters, and room for one ANSI string's block behind.
using TranslationBuffer = std::array<char, Str255::kMax + sizeof(AnsiString::bytes)>;

// The translation of source appended to out from n on, as long as n is short of 255; returns
// the new n, which may pass 255 (out has room for one more ANSI string behind).
size_t TranslateInto(std::string_view source, TranslationBuffer& out, size_t n) {
  const std::array<AnsiString, 32>& ansi = AnsiStrings();
  const char* p = source.data();
  const char* const end = p + source.size();
  while (p < end && n < Str255::kMax) {
    // The characters up to the next backtick go as they are.
    const auto* tick = static_cast<const char*>(std::memchr(p, kBacktick, end - p));
    const char* stop = tick ? tick : end;
    const size_t run = std::min(static_cast<size_t>(stop - p), Str255::kMax - n);
    std::memcpy(out.data() + n, p, run);
    n += run;
    // A backtick at the very end has no code character: it yields nothing.
    if (!tick || tick + 1 >= end) break;
    const int colour = kCodeColour[static_cast<uint8_t>(tick[1])];
    if (colour >= 0) {
      const AnsiString& code = ansi[static_cast<size_t>(colour)];
      std::memcpy(out.data() + n, code.bytes.data(), code.bytes.size());
      n += code.size;
    }
    p = tick + 2;
  }
  return n;
}

// "`2" and the text, translated, and then tail: each step cut at 255 characters. The
// default code comes whole before the text, so its string goes first and the text, cut to
// what fits behind the two characters, is translated after it.
Str255 Translated(const Str255& text, std::string_view tail = {}) {
  TranslationBuffer out;
  const AnsiString& green = AnsiStrings()[2];
  std::memcpy(out.data(), green.bytes.data(), green.size);
  const size_t room = Str255::kMax - kDefaultCode.size();
  size_t n = TranslateInto(text.view().substr(0, room), out, green.size);
  n = std::min(n, Str255::kMax);
  const size_t more = std::min(tail.size(), Str255::kMax - n);
  if (more > 0) std::memcpy(out.data() + n, tail.data(), more);  // an empty tail may be null
  return Str255(std::string_view(out.data(), n + more));
}

}  // namespace

Str255 TranslateColourCodes(const Str255& text) {
  // The translation is made in a buffer and cut at 255 characters at the end, which keeps
  // what appending each piece to a Str255 would keep.
  TranslationBuffer out;
  const size_t n = TranslateInto(text.view(), out, 0);
  return Str255(std::string_view(out.data(), std::min(n, Str255::kMax)));
}

void ColourWrite(Machine& m, const Str255& text) {
  AnsiWrite(m, Translated(text));
}

void ColourWriteLn(Machine& m, const Str255& text) {
  AnsiWrite(m, Translated(text, "\r\n"));
}

void TickDelay(Machine& m, int32_t milliseconds) {
  int32_t ticks = static_cast<int32_t>(std::lround(milliseconds / kMsPerTick));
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
