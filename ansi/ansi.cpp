// The local ANSI display: plain characters go to the screen, form feed and TAB act at once,
// and each escape sequence is carried out from its ESC to its final character.
//
// Each byte is looked at once. A run of glyphs is written to the screen's row as it stands;
// a sequence that lies whole in the text is carried out where it lies; only one cut off by
// the end of the text, or broken by a control character, is collected into the state byte by
// byte, to be finished by the next write.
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
//
// The commands:
// - A number has one or two digits; a third begins the next number (ESC[123A moves by 12).
// - A cursor move that would leave the 80x25 screen does nothing at all; it does not stop at
//   the edge. ESC[0A moves by none, ESC[A by one.
// - The column of ESC[row;colH is read one character behind the row's digits, whatever that
//   character is. A row or column outside the screen leaves the cursor where it is.
// - ESC[u before any ESC[s does nothing: the saved position starts as column 0, row 0.
// - "J" is a colour command like "m" (ESC[2J clears through attribute 2); ESC[2K erases to
//   the end of the row like ESC[K.
// - A sequence whose last character is no command (character 14, or a sequence cut at 255
//   characters) is written out as one line.
//
// The colours:
// - Attributes 1 and 5 act only on the colours that come after them: ESC[1;33m gives yellow,
//   ESC[33;1m brown and makes later colours bright. 0 and 5 set no colour themselves.
// - Attribute 2 clears the screen (ESC[2m as well as ESC[2J).
// - After the numbers, fix-ups settle the colours, in a fixed order, a later one overriding an
//   earlier one: ESC[0;1;5m gives white without blinking; ESC[0;44m light grey on blue.
// - A sequence with no attribute other than 1 (ESC[m, ESC[J, ESC[1m, or one of unknown numbers
//   like ESC[4m) makes the current colour bright and takes blinking off the screen, though
//   blink stays on for later colours. At start the current colour is 0, so that gives dark grey.

#include "ansi/ansi.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ansi/ansi_number.h"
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

// The bytes that are not written as glyphs outside a sequence: the ones the screen acts on
// and the ones the display acts on, all below 28.
constexpr uint32_t kActingMask = 1u << kBell | 1u << kBackspace | 1u << kTab | 1u << kLineFeed |
                                 1u << kFormFeed | 1u << kReturn | 1u << kEsc;
constexpr bool Acts(uint8_t c) {
  return c < 28 && ((kActingMask >> c) & 1u);
}

// Where the run of glyphs from i ends: the first byte from i on that acts, or size. Eight
// bytes at a time: a word with no byte below 28 holds no byte that acts. The test marks the
// first byte below 28 and perhaps later ones that are not; each mark is looked at in turn.
size_t GlyphRunEnd(const uint8_t* p, size_t i, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  while (i + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    uint64_t below = (word - kOnes * 28) & ~word & (kOnes * 0x80);
    while (below) {
      size_t k = static_cast<size_t>(std::countr_zero(below)) / 8;
      if (Acts(p[i + k])) return i + k;
      below &= below - 1;
    }
    i += 8;
  }
  while (i < size && !Acts(p[i])) ++i;
  return i;
}

// The bytes that end the parameters of a sequence lying whole in the text: its final
// character, or one that is not collected (form feed, TAB, ESC) or abandons it (CR).
constexpr CharSet kEndsParameters = [] {
  CharSet set = kFinalChars;
  for (uint8_t c : {kTab, kFormFeed, kReturn, kEsc}) set.Add(c);
  return set;
}();

// The numbers of a colour sequence read as it is passed; one with more is read again whole.
constexpr int kMaxNumbers = 16;

// The console colour of each ANSI colour number, then of its bright form: the index with bits 0
// and 2 exchanged.
constexpr uint8_t kAnsiToConsole[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr int kBlink = 128;

int Normal(int k) {
  return kAnsiToConsole[k & 7];
}
int Bright(int k) {
  return kAnsiToConsole[(k & 7) + 8];
}

// Four characters at p as four cells in attribute attr, laid out as Cell is in memory on a
// little-endian machine: the character in the low byte of each 16-bit cell.
uint64_t FourCells(const uint8_t* p, uint64_t attrs) {
  uint32_t four;
  std::memcpy(&four, p, 4);
  uint64_t x = four;
  x = (x | x << 16) & 0x0000FFFF0000FFFFULL;
  x = (x | x << 8) & 0x00FF00FF00FF00FFULL;
  return x | attrs;
}

// The n characters at p as cells in attribute attr from dst on. Short runs are the common
// case between colour changes: they are stored as two overlapping words or halves, with one
// test of the length and no loop.
void StoreCells(Cell* dst, const uint8_t* p, size_t n, uint8_t attr) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0 && offsetof(Cell, attr) == 1);
  if constexpr (std::endian::native != std::endian::little) {
    for (size_t k = 0; k < n; ++k) dst[k] = Cell{p[k], attr};
    return;
  }
  auto* out = reinterpret_cast<unsigned char*>(dst);
  const uint64_t attrs = 0x0100010001000100ULL * attr;
  auto put4 = [&](size_t k) {
    uint64_t cells = FourCells(p + k, attrs);
    std::memcpy(out + 2 * k, &cells, 8);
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
  } else if (n >= 2) {
    auto put2 = [&](size_t k) {
      auto cells = static_cast<uint32_t>(p[k] | attr << 8 | p[k + 1] << 16 | attr << 24);
      std::memcpy(out + 2 * k, &cells, 4);
    };
    put2(0);
    put2(n - 2);
  } else if (n == 1) {
    dst[0] = Cell{p[0], attr};
  }
}

// Spaces up to the next column that is a multiple of 8, at least one.
void WriteTab(ScreenModel& s) {
  do {
    s.PutChar(' ');
  } while (s.cursorX % 8 != 0);
}

void Sgr(Machine& m, int number) {
  AnsiState& a = m.ansiDisplay;
  ScreenModel& s = m.screen;
  if (number == 0) {
    a.attrSeen = true;
    a.blinkOn = false;
    a.boldOn = false;
    a.resetSeen = true;
  } else if (number == 1) {
    a.boldOn = true;
  } else if (number == 2) {
    s.Clear();
    a.attrSeen = true;
  } else if (number == 5) {
    a.blinkOn = true;
    a.attrSeen = true;
  } else if (number >= 30 && number <= 37) {
    int k = number - 30;
    a.attrSeen = true;
    a.foreSeen = true;
    a.colourIndex = static_cast<int16_t>(k);
    int colour = a.boldOn ? Bright(k) : Normal(k);
    if (a.blinkOn) colour += kBlink;
    s.SetTextColour(colour);
  } else if (number >= 40 && number <= 47) {
    a.attrSeen = true;
    s.SetBackColour(Normal(number - 40));
    a.backSeen = true;
  }
}

void SettleColours(Machine& m);

// A colour sequence ("J" or "m"): each number through Sgr, then the fix-ups that settle the
// colours.
void ColourSequence(Machine& m, std::string_view sequence) {
  // The numbers, from position 2 up to the character before the command: one digit, or two
  // when the next character is a digit too.
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* q = sequence.data() + 1;
  const char* const end = sequence.data() + sequence.size() - 1;
  while (q < end) {
    if (!digit(*q)) {
      ++q;
      continue;
    }
    int value = *q++ - '0';
    if (q < end && digit(*q)) value = value * 10 + (*q++ - '0');
    Sgr(m, value);
  }
  SettleColours(m);
}

// The fix-ups after the numbers of a colour sequence, each a test of its own, in this order.
void SettleColours(Machine& m) {
  AnsiState& a = m.ansiDisplay;
  ScreenModel& s = m.screen;
  if (a.resetSeen) {
    if (!a.foreSeen && !a.backSeen) {
      s.SetTextColour(7);
      s.SetBackColour(0);
      a.colourIndex = 7;
    }
    if (a.backSeen && !a.foreSeen) {
      s.SetTextColour(7);
      a.colourIndex = 7;
    }
    if (a.boldOn && !a.foreSeen) s.SetTextColour(Bright(a.colourIndex));
    if (a.blinkOn && !a.foreSeen) s.SetTextColour(Normal(a.colourIndex) + kBlink);
    if (a.blinkOn && a.boldOn && !a.foreSeen) s.SetTextColour(Bright(a.colourIndex) + kBlink);
    if (a.foreSeen && !a.backSeen) s.SetBackColour(0);
  }
  if (!a.attrSeen) s.SetTextColour(Bright(a.colourIndex));
  if (a.boldOn && !a.foreSeen) s.SetTextColour(Bright(a.colourIndex));

  a.resetSeen = false;
  a.attrSeen = false;
  a.foreSeen = false;
  a.backSeen = false;
}

// ProgramColour for eight bytes or more at p, on a little-endian machine: the five strings
// are told apart and carried out from one load, without a branch on which one it is.
size_t ProgramColourInWord(Machine& m, const uint8_t* p) {
  AnsiState& a = m.ansiDisplay;
  ScreenModel& s = m.screen;
  uint64_t w;
  std::memcpy(&w, p, 8);
  auto byte = [&](int at) { return static_cast<unsigned>((w >> (8 * at)) & 0xFF); };
  const bool lead = (byte(0) & ~1u) == '0';  // "0" or "1"
  const bool bold = byte(0) == '1';
  // "0m"
  const bool reset = (w & 0xFFFF) == ('0' | 'm' << 8);
  // "d;3Xm": bytes 1, 2 and 4 fixed, X in byte 3
  constexpr uint64_t kMask5 = 0xFF00FFFF00ULL;
  constexpr uint64_t kWant5 = uint64_t{';'} << 8 | uint64_t{'3'} << 16 | uint64_t{'m'} << 32;
  const bool five = lead && (w & kMask5) == kWant5 && byte(3) - '0' < 8;
  // "d;5;3Xm": bytes 1, 2, 3, 4 and 6 fixed, X in byte 5
  constexpr uint64_t kMask7 = 0xFF00FFFFFFFF00ULL;
  constexpr uint64_t kWant7 = uint64_t{';'} << 8 | uint64_t{'5'} << 16 | uint64_t{';'} << 24 |
                              uint64_t{'3'} << 32 | uint64_t{'m'} << 48;
  const bool seven = lead && (w & kMask7) == kWant7 && byte(5) - '0' < 8;
  const size_t used = reset ? 2 : five ? 5 : seven ? 7 : 0;
  if (used == 0) return 0;
  const int k = static_cast<int>((five ? byte(3) : byte(5)) - '0') & 7;
  // Bold keeps the background and, without its own 5, the blink from before; a reset takes
  // both, and the 5 after it sets blink.
  const bool blink = bold ? (a.blinkOn || seven) : seven;
  const int colour = reset ? 7 : bold ? Bright(k) : Normal(k);
  const int back = bold ? (s.textAttr & 0x70) : 0;
  s.textAttr = static_cast<uint8_t>(back | colour | (blink ? 0x80 : 0));
  a.colourIndex = static_cast<int16_t>(reset ? 7 : k);
  a.boldOn = bold && !reset;
  a.blinkOn = blink;
  return used;
}

// The colour strings the colour layer writes: ESC[0m, ESC[0;3Xm, ESC[1;3Xm, ESC[0;5;3Xm and
// ESC[1;5;3Xm, X in 0-7. For the bytes after the "[" at p (n of them), carries one out as
// ColourSequence would and returns how many bytes it took; 0 when they hold none of them or
// an earlier AnsiSgr left a mark for the fix-ups.
size_t ProgramColour(Machine& m, const uint8_t* p, size_t n) {
  AnsiState& a = m.ansiDisplay;
  ScreenModel& s = m.screen;
  if (a.resetSeen || a.attrSeen || a.foreSeen || a.backSeen) return 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 8) return ProgramColourInWord(m, p);
  }
  if (n < 2 || (p[0] != '0' && p[0] != '1')) return 0;
  const bool bold = p[0] == '1';
  if (p[1] == 'm') {
    if (bold) return 0;  // ESC[1m is no string of the colour layer
    // Reset: light grey on black, bold and blink off.
    a.boldOn = false;
    a.blinkOn = false;
    a.colourIndex = 7;
    s.textAttr = 0x07;
    return 2;
  }
  if (p[1] != ';' || n < 5) return 0;
  bool blink = false;
  size_t at = 2;
  if (p[2] == '5') {
    if (n < 7 || p[3] != ';') return 0;
    blink = true;
    at = 4;
  }
  if (p[at] != '3' || p[at + 1] < '0' || p[at + 1] > '7' || p[at + 2] != 'm') return 0;
  const int k = p[at + 1] - '0';
  a.colourIndex = static_cast<int16_t>(k);
  if (bold) {
    // Bold, perhaps blink, then the colour: the background stays, the colour is bright and
    // blinks when blink is on, now or from before.
    a.boldOn = true;
    if (blink) a.blinkOn = true;
    s.textAttr = static_cast<uint8_t>((s.textAttr & 0x70) | Bright(k) | (a.blinkOn ? 0x80 : 0));
  } else {
    // Reset first: the colour on black, blinking when 5 came after the reset.
    a.boldOn = false;
    a.blinkOn = blink;
    s.textAttr = static_cast<uint8_t>(Normal(k) | (blink ? 0x80 : 0));
  }
  return at + 3;
}

void CursorMove(ScreenModel& s, char command, int n) {
  int x = s.cursorX;
  int y = s.cursorY;
  switch (command) {
    case 'A':
      if (y - n >= 1) s.MoveCursor(x, y - n);
      break;
    case 'B':
      if (y + n <= kScreenRows) s.MoveCursor(x, y + n);
      break;
    case 'C':
      if (x + n <= kScreenCols) s.MoveCursor(x + n, y);
      break;
    case 'D':
      if (x - n >= 1) s.MoveCursor(x - n, y);
      break;
  }
}

void CursorPosition(ScreenModel& s, std::string_view sequence) {
  SeqNumber row = SeqNumberAt(sequence, 2);
  int y = row.digits ? row.value : 1;
  size_t columnPos = 3 + row.digits;
  int x = 1;
  if (columnPos < sequence.size()) {
    SeqNumber column = SeqNumberAt(sequence, columnPos);
    if (column.digits) x = column.value;
  }
  s.MoveCursor(x, y);
}

// Carries out one sequence, "[" first and its last character the command.
void Command(Machine& m, std::string_view sequence) {
  if (sequence.empty()) return;
  ScreenModel& s = m.screen;
  char command = sequence.back();
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      SeqNumber n = SeqNumberAt(sequence, 2);
      CursorMove(s, command, n.digits ? n.value : 1);
      break;
    }
    case 'H':
    case 'f':
      CursorPosition(s, sequence);
      break;
    case 'J':
    case 'm':
      ColourSequence(m, sequence);
      break;
    case 'K':
    case 'k':
      s.ClearToEol();
      break;
    case 's':
      m.ansiDisplay.savedX = static_cast<int16_t>(s.cursorX);
      m.ansiDisplay.savedY = static_cast<int16_t>(s.cursorY);
      break;
    case 'u':
      s.MoveCursor(m.ansiDisplay.savedX, m.ansiDisplay.savedY);
      break;
    default:
      s.PutText(sequence);
      s.PutText("\r\n");
      break;
  }
}

// One character while a sequence is being collected.
void Collect(Machine& m, uint8_t c) {
  AnsiState& a = m.ansiDisplay;
  if (a.afterEsc && c != '[') {
    // A lone ESC: written as a character; the one after it is dropped.
    a.blinkOn = false;
    a.boldOn = false;
    a.collecting = false;
    a.escSequence.clear();
    m.screen.PutChar(kEsc);
    return;
  }
  a.afterEsc = false;
  a.escSequence.Append(static_cast<char>(c));
  if (c == kReturn) {
    a.collecting = false;
    a.escSequence.clear();
    return;
  }
  if (kFinalChars.Has(c)) {
    a.collecting = false;
    Command(m, a.escSequence.view());
    a.escSequence.clear();
  }
}

}  // namespace

void AnsiWrite(Machine& m, const Str255& text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t size = text.size();
  AnsiState& a = m.ansiDisplay;
  ScreenModel& s = m.screen;
  size_t i = 0;
  while (i < size) {
    if (a.collecting) {
      // Inside a sequence that began in an earlier write or was broken: byte by byte.
      uint8_t c = p[i++];
      if (c == kFormFeed) {
        s.Clear();
      } else if (c == kTab) {
        WriteTab(s);
      } else if (c == kEsc) {
        // The sequence so far stays: a new one is collected behind an unfinished one.
        a.afterEsc = true;
      } else {
        Collect(m, c);
      }
      continue;
    }
    // A run of glyphs goes to the screen's rows as it stands.
    size_t end = GlyphRunEnd(p, i, size);
    if (end > i) {
      size_t n = end - i;
      if (n <= static_cast<size_t>(kScreenCols - s.cursorX)) {
        // The run ends inside the row: no wrap, no scroll.
        Cell* cell = s.Row(s.cursorY) + (s.cursorX - 1);
        const uint8_t attr = s.textAttr;
        s.cursorX += static_cast<int>(n);
        StoreCells(cell, p + i, n, attr);
      } else {
        s.PutGlyphs(p + i, n);
      }
      i = end;
      if (i == size) break;
    }
    uint8_t c = p[i++];
    switch (c) {
      case kReturn:
        s.cursorX = 1;
        break;
      case kLineFeed:
        s.LineFeed();
        break;
      case kBackspace:
      case kBell:
        s.PutChar(c);
        break;
      case kTab:
        WriteTab(s);
        break;
      case kFormFeed:
        s.Clear();
        break;
      default: {  // ESC
        // A sequence that lies whole in the text is carried out where it lies.
        if (i < size && p[i] == '[') {
          size_t used = ProgramColour(m, p + i + 1, size - i - 1);
          if (used) {
            a.afterEsc = false;  // as after collecting its "["
            i += 1 + used;
            break;
          }
          // Numbers and ";" are read as they are passed: a colour sequence of nothing else
          // is carried out from them.
          size_t last = i + 1;
          int numbers[kMaxNumbers];
          int count = 0;
          int pending = -1;  // a number of one digit that a second digit may still join
          for (; last < size; ++last) {
            uint8_t c = p[last];
            if (c >= '0' && c <= '9') {
              if (pending >= 0) {
                if (count < kMaxNumbers) numbers[count] = pending * 10 + (c - '0');
                ++count;
                pending = -1;
              } else {
                pending = c - '0';
              }
            } else if (c == ';') {
              if (pending >= 0) {
                if (count < kMaxNumbers) numbers[count] = pending;
                ++count;
                pending = -1;
              }
            } else {
              break;
            }
          }
          if (last < size && (p[last] == 'm' || p[last] == 'J') && count + 1 <= kMaxNumbers &&
              last - i + 1 <= Str255::kMax) {
            if (pending >= 0) numbers[count++] = pending;
            a.afterEsc = false;  // as after collecting its "["
            for (int k = 0; k < count; ++k) Sgr(m, numbers[k]);
            SettleColours(m);
            i = last + 1;
            break;
          }
          // The cursor commands the screens send most, ESC[H and ESC[nA to ESC[nD with n of
          // at most two digits, are carried out from the bytes read so far.
          if (last < size) {
            const uint8_t command = p[last];
            const size_t length = last - i;  // from the "[" up to the command
            auto digit = [&](size_t at) { return p[at] >= '0' && p[at] <= '9'; };
            if (command == 'H' && length == 1) {
              a.afterEsc = false;  // as after collecting its "["
              s.MoveCursor(1, 1);
              i = last + 1;
              break;
            }
            if (command >= 'A' && command <= 'D' &&
                (length == 1 || (length == 2 && digit(i + 1)) ||
                 (length == 3 && digit(i + 1) && digit(i + 2)))) {
              int n = length == 1   ? 1
                      : length == 2 ? p[i + 1] - '0'
                                    : (p[i + 1] - '0') * 10 + (p[i + 2] - '0');
              a.afterEsc = false;  // as after collecting its "["
              CursorMove(s, static_cast<char>(command), n);
              i = last + 1;
              break;
            }
          }
          while (last < size && !kEndsParameters.Has(p[last])) ++last;
          if (last < size && kFinalChars.Has(p[last]) && p[last] != kShiftOut &&
              last - i + 1 <= Str255::kMax) {
            a.afterEsc = false;  // as after collecting its "["
            Command(m, std::string_view(text.data() + i, last - i + 1));
            i = last + 1;
            break;
          }
        }
        a.collecting = true;
        a.afterEsc = true;
        break;
      }
    }
  }
}
