// The local ANSI display: plain characters go to the screen, form feed and TAB act at once,
// and each escape sequence is collected from its ESC to its final character and handed to
// the command of that character (ansi/commands.cpp).
//
// The collector is a state table: for each of its three states (outside a sequence, just
// after an ESC, inside the parameters) and each byte, the one action that byte takes. Two
// fast paths stand in front of it, and both end in what the table would have done: a run of
// glyphs is written to the screen's row as it stands, and the colour strings the colour layer
// writes are recognised from one load and handed to the colour command with their numbers.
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
#include "machine/charset.h"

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
// and the ones the display acts on, all below 28.
constexpr uint32_t kActingMask = 1u << kBell | 1u << kBackspace | 1u << kTab | 1u << kLineFeed |
                                 1u << kFormFeed | 1u << kReturn | 1u << kEsc;
constexpr bool Acts(uint8_t c) {
  return c < 28 && ((kActingMask >> c) & 1u);
}

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "the words below are read and written for a machine of one byte order");

// Eight bytes at p as a number whose lowest byte is p[0], and back: the words below are
// worked on in that order on a machine of either byte order.
uint64_t LoadBytes(const void* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}
void StoreBytes(void* p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(p, &word, 8);
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// The bytes of word below 28 marked by their top bit. The lowest mark is exact; a mark above
// it may stand on a byte that is not below 28.
constexpr uint64_t Below28(uint64_t word) {
  return (word - kOnes * 28) & ~word & (kOnes * 0x80);
}

// Four characters (the low half of a word from LoadBytes) as four cells in attribute attr,
// Cell's layout in LoadBytes order: the character first, then the attribute.
constexpr uint64_t FourCells(uint64_t four, uint8_t attr) {
  uint64_t x = four & 0xFFFFFFFF;
  x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
  x = (x | x << 8) & 0x00FF00FF00FF00FFULL;
  return x | 0x0100010001000100ULL * attr;
}

// Where the run of glyphs from p ends: the first byte that acts, or end. Eight bytes at a
// time: a word with no byte below 28 holds no byte that acts; each mark is looked at in turn.
const uint8_t* GlyphRunEnd(const uint8_t* p, const uint8_t* end) {
  for (; end - p >= 8; p += 8) {
    for (uint64_t below = Below28(LoadBytes(p)); below; below &= below - 1) {
      const auto k = static_cast<size_t>(std::countr_zero(below)) / 8;
      if (Acts(p[k])) return p + k;
    }
  }
  while (p < end && !Acts(*p)) ++p;
  return p;
}

// The n characters at p as cells in attribute attr from dst on. Short runs are the common
// case between colour changes: they are stored as two overlapping words, with one test of the
// length and no loop.
void StoreCells(Cell* dst, const uint8_t* p, size_t n, uint8_t attr) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  auto* out = reinterpret_cast<unsigned char*>(dst);
  auto put4 = [&](size_t k) {
    uint32_t four;
    std::memcpy(&four, p + k, 4);
    if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
    StoreBytes(out + 2 * k, FourCells(four, attr));
  };
  if (n >= 8) {
    // Eight cells at a time; the last eight end where the run ends, over what came before.
    for (size_t k = 0; k + 8 < n; k += 8) {
      put4(k);
      put4(k + 4);
    }
    put4(n - 8);
    put4(n - 4);
  } else if (n >= 4) {
    put4(0);
    put4(n - 4);
  } else {
    for (size_t k = 0; k < n; ++k) dst[k] = Cell{p[k], attr};
  }
}

// Writes the glyphs from p up to the first byte that acts; returns where they end.
const uint8_t* WriteGlyphs(ScreenModel& s, const uint8_t* p, const uint8_t* end) {
  const uint8_t* runEnd = GlyphRunEnd(p, end);
  const auto n = static_cast<size_t>(runEnd - p);
  if (n == 0) return p;
  if (n <= static_cast<size_t>(kScreenCols - s.cursorX)) {
    // The run ends inside the row: no wrap, no scroll.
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
// ESC[1;5;3Xm, X in 0-7. When the eight bytes in w (from the "[", as LoadBytes reads them)
// begin with one of them, its numbers go to numbers (filled up with 99, no attribute), its
// number (as commands.h numbers them) to index, and its length from the "[" is the result; 0
// when they begin with none.
constexpr size_t kColourNumbers = 3;

size_t ColourString(uint64_t w, uint8_t (&numbers)[kColourNumbers], int& index) {
  // The strings come in any order: what is read is worked out without a branch on it.
  auto byte = [w](int at) { return static_cast<int>((w >> (8 * at)) & 0xFF); };
  const int lead = byte(1) - '0';  // 0 or 1
  const int hue5 = byte(4) - '0';
  const int hue7 = byte(6) - '0';
  const int reset = (w & Bytes({0xFF, 0xFF, 0xFF})) == Bytes({'[', '0', 'm'});
  const int five =
      (static_cast<unsigned>(lead) <= 1) & (static_cast<unsigned>(hue5) < 8) &
      ((w & Bytes({0xFF, 0, 0xFF, 0xFF, 0, 0xFF})) == Bytes({'[', 0, ';', '3', 0, 'm'}));
  const int seven = (static_cast<unsigned>(lead) <= 1) & (static_cast<unsigned>(hue7) < 8) &
                    ((w & Bytes({0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF})) ==
                     Bytes({'[', 0, ';', '5', ';', '3', 0, 'm'}));
  // At most one of reset, five and seven holds; 99 is no attribute.
  numbers[0] = static_cast<uint8_t>(lead);  // 0 for the reset too
  numbers[1] = static_cast<uint8_t>(99 + five * (30 + hue5 - 99) + seven * (5 - 99));
  numbers[2] = static_cast<uint8_t>(99 + seven * (30 + hue7 - 99));
  index = five * (1 + 8 * lead + hue5) + seven * (17 + 8 * lead + hue7);
  return static_cast<size_t>(3 * reset + 6 * five + 8 * seven);
}

// At an ESC outside a sequence, with at least nine bytes of storage from it: one of the colour
// layer's strings that lies whole in the text (left bytes from the ESC) carried out, as the
// state table would; returns the bytes it took, 0 when none.
size_t ColourFastPath(Machine& m, const uint8_t* esc, size_t left) {
  uint8_t numbers[kColourNumbers];
  int index = 0;
  const size_t used = ColourString(LoadBytes(esc + 1), numbers, index);
  if (used == 0 || used >= left) return 0;
  m.ansiDisplay.afterEsc = false;  // as after collecting its "["
  Dispatch(m, {std::string_view(reinterpret_cast<const char*>(esc + 1), used), numbers,
               kColourNumbers, index});
  return used + 1;
}

}  // namespace

void AnsiWrite(Machine& m, const Str255& text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  // Looking ahead past the text stays inside the string's storage, whose every byte is set.
  const uint8_t* const limit = reinterpret_cast<const uint8_t*>(text.data()) + Str255::kMax;
  while (p < end) {
    if (!m.ansiDisplay.collecting) {
      p = WriteGlyphs(m.screen, p, end);
      if (p == end) break;
      if (*p == kEsc && limit - p >= 9) {
        if (size_t used = ColourFastPath(m, p, static_cast<size_t>(end - p))) {
          p += used;
          continue;
        }
      }
    }
    TakeByte(m, *p++);
  }
}
