// The local ANSI display: plain characters go to the screen, form feed and TAB act at once,
// and each escape sequence is collected from its ESC to its final character and handed to
// the command of that character (ansi/commands.cpp).
//
// The collector is a state table: for each of its three states (outside a sequence, just
// after an ESC, inside the parameters) and each byte, the one action that byte takes. Two
// fast paths stand in front of it, and both end in what the table would have done: a run of
// glyphs is found and written to the screen's row 32 bytes at a time, and the colour strings
// the colour layer writes are recognised from one load and handed to the colour command.
//
// What a reader might not expect:
// - A form feed clears the screen and a TAB pads with spaces even in the middle of a sequence;
//   neither is collected, and collection goes on.
// - A TAB stops in column 8, 16, ..., 80, not 9, 17, ...: in column 80 it wraps first and
//   writes eight spaces.
// - An ESC not followed by "[" writes the escape character, swallows the character after it
//   and turns bold and blink off, though the colour on the screen stays as it is.
// - An ESC inside an unfinished sequence does not restart it: ESC[12 ESC[5A is read as the
//   one sequence [12[5A.
// - A carriage return abandons a sequence and is not written.
// - The sequence holds at most 255 characters. A longer one loses the rest, its final
//   character too, but still ends there; its 255 characters are then written as one line.
// - Character 14 ends a sequence without being a command, so "[" and it are written as a line.

#include "ansi/ansi.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "ansi/commands.h"
#include "base/charset.h"
#include "display/bytes16.h"

namespace {

constexpr uint8_t kBell = 7;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kShiftOut = 14;
constexpr uint8_t kEsc = 27;

// The characters that end a sequence. Every other character, digits and ";" included, is
// collected as a parameter.
constexpr CharSet kFinalChars{'A', 'B', 'C', 'D', 'H', 'J',      'K',
                              'f', 'k', 'm', 's', 'u', kShiftOut};

// ---- The collector's state table

enum class Mode : uint8_t { kText, kAfterEsc, kParameters };

enum class Action : uint8_t {
  kPut,      // to the screen as PutChar takes it
  kTab,      // spaces up to the next column that is a multiple of 8
  kClear,    // form feed: the screen cleared
  kEscape,   // a sequence begins, or goes on behind the unfinished one
  kLoneEsc,  // ESC not followed by "[": the escape character written, this byte dropped
  kCollect,  // one more character of the sequence
  kFinish,   // the final character: collected, and the sequence carried out
  kAbandon,  // carriage return: the sequence dropped
};

constexpr std::array<std::array<Action, 256>, 3> kActions = [] {
  std::array<std::array<Action, 256>, 3> table{};
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<uint8_t>(c);
    table[0][c] = Action::kPut;
    table[1][c] = byte == '[' ? Action::kCollect : Action::kLoneEsc;
    table[2][c] = byte == kReturn         ? Action::kAbandon
                  : kFinalChars.Has(byte) ? Action::kFinish
                                          : Action::kCollect;
  }
  for (auto& row : table) {
    row[kTab] = Action::kTab;
    row[kFormFeed] = Action::kClear;
    row[kEsc] = Action::kEscape;
  }
  return table;
}();

Mode ModeOf(const AnsiState& a) {
  if (!a.collecting) return Mode::kText;
  return a.afterEsc ? Mode::kAfterEsc : Mode::kParameters;
}

void WriteTab(ScreenModel& s) {
  do {
    s.PutChar(' ');
  } while (s.cursorX % 8 != 0);
}

void ForgetSequence(AnsiState& a) {
  a.escSequence.clear();
  a.numberCount = 0;
  a.numberOpen = false;
}

void CollectCharacter(AnsiState& a, uint8_t c) {
  a.afterEsc = false;
  if (a.escSequence.size() == Str255::kMax) return;  // a full sequence drops the rest
  a.escSequence.Append(static_cast<char>(c));
  ReadNumberCharacter(a, c);
}

// One byte through the state table.
void TakeByte(Machine& m, uint8_t c) {
  AnsiState& a = m.ansiDisplay;
  switch (kActions[static_cast<size_t>(ModeOf(a))][c]) {
    case Action::kPut:
      m.screen.PutChar(c);
      break;
    case Action::kTab:
      WriteTab(m.screen);
      break;
    case Action::kClear:
      m.screen.Clear();
      break;
    case Action::kEscape:
      a.collecting = true;
      a.afterEsc = true;
      break;
    case Action::kLoneEsc:
      a.colours &= static_cast<uint16_t>(~(AnsiState::kBoldOn | AnsiState::kBlinkOn));
      a.collecting = false;
      ForgetSequence(a);
      m.screen.PutChar(kEsc);
      break;
    case Action::kCollect:
      CollectCharacter(a, c);
      break;
    case Action::kFinish:
      CollectCharacter(a, c);
      a.collecting = false;
      Dispatch(m, {a.escSequence.view(), a.numbers.data(), a.numberCount});
      ForgetSequence(a);
      break;
    case Action::kAbandon:
      a.afterEsc = false;
      a.collecting = false;
      ForgetSequence(a);
      break;
  }
}

// ---- The fast path

// The bytes that are not written as glyphs outside a sequence: the ones the screen acts on
// and the ones the display acts on, all below 28. ActsBelow28 tells them from the other bytes
// below 28.
constexpr uint32_t kActingMask = 1u << kBell | 1u << kBackspace | 1u << kTab | 1u << kLineFeed |
                                 1u << kFormFeed | 1u << kReturn | 1u << kEsc;
constexpr bool ActsBelow28(uint8_t c) {
  return (kActingMask >> c) & 1u;
}

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the words below are read for a machine of one byte order");

// Eight bytes at p as a number whose lowest byte is p[0], on a machine of either byte order.
uint64_t LoadBytes(const void* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Marks of the bytes below 28 among the 32 at p: bit k for byte k.
uint32_t Below28Marks(const uint8_t* p) {
  return Marks32(p, [](Bytes16 v) { return v < 28; });
}

// Where the run of glyphs from p ends: the first byte that acts, or end. 32 bytes past p are
// read whatever end is.
const uint8_t* GlyphRunEnd(const uint8_t* p, const uint8_t* end) {
  for (;; p += 32) {
    for (uint32_t below = Below28Marks(p); below; below &= below - 1) {
      const auto k = static_cast<size_t>(std::countr_zero(below));
      if (ActsBelow28(p[k])) return p + k < end ? p + k : end;
    }
    if (end - p <= 32) return end;
  }
}

// Masks of the cells of a block: 64 bytes set, then 64 clear. The 64 bytes from
// kCellMasks + 64 - 2n keep the first n cells of a block of 32.
constexpr auto kCellMasks = [] {
  std::array<uint8_t, 128> masks{};
  for (size_t k = 0; k < 64; ++k) masks[k] = 0xFF;
  return masks;
}();

// The first n (at most 32) of the 32 characters at p as cells in attribute attr from dst on;
// the rest of the 32 cells from dst are stored again as they were.
void StoreBlock(Cell* dst, const uint8_t* p, size_t n, uint8_t attr) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  auto* out = reinterpret_cast<unsigned char*>(dst);
  const uint8_t* keep = kCellMasks.data() + 64 - 2 * n;
  const Bytes16 colour = Bytes16{} + attr;
  auto put = [&](size_t at, Bytes16 cells) {
    Bytes16 old;
    std::memcpy(&old, out + at, 16);
    const Bytes16 mask = Load16(keep + at);
    const Bytes16 merged = (cells & mask) | (old & ~mask);
    std::memcpy(out + at, &merged, 16);
  };
  for (size_t half = 0; half < 2; ++half) {
    const Bytes16 chars = Load16(p + 16 * half);
    put(32 * half, __builtin_shufflevector(chars, colour, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21,
                                           6, 22, 7, 23));
    put(32 * half + 16, __builtin_shufflevector(chars, colour, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                13, 29, 14, 30, 15, 31));
  }
}

// The n characters at p as cells in attribute attr from dst on, 32 at a time: 32 bytes past
// the last block's start are read, and 32 cells past it are stored (those past the run as
// they were).
void StoreCells(Cell* dst, const uint8_t* p, size_t n, uint8_t attr) {
  static_assert(ScreenModel::kSpareCells >= 32, "a block stored from a row's last cell");
  for (; n > 32; n -= 32, p += 32, dst += 32) StoreBlock(dst, p, 32, attr);
  StoreBlock(dst, p, n, attr);
}

// Writes the glyphs from p up to the first byte that acts; returns where they end.
const uint8_t* WriteGlyphs(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  const uint8_t* runEnd = GlyphRunEnd(p, end);
  const auto n = static_cast<size_t>(runEnd - p);
  if (n == 0) return p;  // as at the line feed after a carriage return
  if (n <= static_cast<size_t>(kScreenCols - s.cursorX)) {
    // The run ends inside the row: no wrap, no scroll. What the last block stores past the
    // row is what it found there, in the next row or in the spare cells behind the screen.
    Cell* cell = s.Row(s.cursorY) + (s.cursorX - 1);
    s.cursorX += static_cast<int>(n);
    StoreCells(cell, p, n, s.textAttr);
  } else {
    s.PutGlyphs(p, n);
  }
  return runEnd;
}

// Bytes as a number, the first one lowest: what LoadBytes gives for them.
constexpr uint64_t Bytes(std::initializer_list<uint8_t> list) {
  uint64_t v = 0;
  int at = 0;
  for (uint8_t b : list) v |= uint64_t{b} << (8 * at++);
  return v;
}

// The colour strings the colour layer writes: ESC[0m, ESC[0;3Xm, ESC[1;3Xm, ESC[0;5;3Xm and
// ESC[1;5;3Xm, X in 0-7. Each of the three forms is told by its third and fourth byte from
// the "[", and is then one mask and one pattern over the eight bytes from the "[": the fixed
// bytes must match whole, the lead digit in all but its lowest bit, the colour digit in all
// but its lowest three bits.
struct ColourForm {
  uint64_t mask;
  uint64_t pattern;
  uint8_t length;    // from the "[" to the "m"
  uint8_t first;     // the number (as commands.h numbers them) of the form's first string
  uint8_t hueShift;  // where the colour digit is, in bits
  uint8_t hueBits;   // 7, or 0 for the reset, which has none
};

constexpr ColourForm kColourForms[3] = {
    {Bytes({0xFF, 0xFF, 0xFF}), Bytes({'[', '0', 'm'}), 3, 0, 0, 0},
    {Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xF8, 0xFF}), Bytes({'[', '0', ';', '3', '0', 'm'}), 6, 1, 32,
     7},
    {Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF}),
     Bytes({'[', '0', ';', '5', ';', '3', '0', 'm'}), 8, 17, 48, 7},
};

// When the eight bytes in w (from the "[", as LoadBytes reads them) begin with one of the
// colour strings, its number goes to index and its length from the "[" is the result; 0 when
// they begin with none.
size_t ColourString(uint64_t w, int& index) {
  // The strings come in any order: the form is worked out without a branch on it.
  const bool semicolon = ((w >> 16) & 0xFF) == ';';
  const bool five = ((w >> 24) & 0xFF) == '5';
  const ColourForm& form = kColourForms[static_cast<unsigned>(semicolon) << five];
  const auto lead = static_cast<int>((w >> 8) & 1);
  const auto hue = static_cast<int>((w >> form.hueShift) & form.hueBits);
  index = form.first + 8 * lead + hue;
  return (w & form.mask) == form.pattern ? form.length : 0;
}

// At an ESC outside a sequence, with at least nine bytes of the buffer from it: one of the
// colour layer's strings that lies whole in the text (left bytes from the ESC) carried out, as
// the state table would; returns the bytes it took, 0 when none.
size_t ColourFastPath(Machine& m, const uint8_t* esc, size_t left) {
  int index = 0;
  const size_t used = ColourString(LoadBytes(esc + 1), index);
  if (used == 0 || used >= left) return 0;
  m.ansiDisplay.afterEsc = false;  // as after collecting its "["
  ColourCommand(
      m, {std::string_view(reinterpret_cast<const char*>(esc + 1), used), nullptr, 0, index});
  return used + 1;
}

}  // namespace

void AnsiWrite(Machine& m, const Str255& text) {
  // The text in a buffer with room to look 32 bytes past its end.
  uint8_t buffer[Str255::kMax + 32];
  std::memcpy(buffer, text.data(), Str255::kMax);
  std::memset(buffer + Str255::kMax, 0, 32);
  const uint8_t* p = buffer;
  const uint8_t* const end = p + text.size();
  while (p < end) {
    if (!m.ansiDisplay.collecting) {
      p = WriteGlyphs(m.screen, p, end);
      if (p == end) break;
      if (*p == kEsc) {
        if (size_t used = ColourFastPath(m, p, static_cast<size_t>(end - p))) {
          p += used;
          continue;
        }
      }
    }
    TakeByte(m, *p++);
  }
}
