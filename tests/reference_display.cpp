/*
 * Interprets a byte stream with ANSI sequences and draws it on a flat array of characters and
 * attributes. Write sends plain bytes to PutChar; after an ESC it hands them to Collect, which
 * gathers them up to a final byte and passes the whole sequence to Command. Command moves the
 * cursor, clears, or lets ColourSequence and Sgr work out the text attribute. The state outlives a
 * Write, so a sequence may be split over calls. ReferenceDifference compares screen and state with
 * a Machine's.
 */
#include "tests/reference_display.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kShiftOut = 14;
constexpr uint8_t kEsc = 27;
constexpr int kBlink = 128;
// ANSI counts red as 1 and blue as 4, the console the other way round, so 1 maps to 4 and 3 to 6.
// The upper eight are the bright forms: Bright(1) is 12.
constexpr int kAnsiToConsole[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

bool IsFinal(uint8_t c) {
  return c == kShiftOut ||
         std::string_view("ABCDHJKfkmsu").find(static_cast<char>(c)) != std::string_view::npos;
}

int Normal(int k) {
  return kAnsiToConsole[k & 7];
}
int Bright(int k) {
  return kAnsiToConsole[(k & 7) + 8];
}

// The number at position pos (from 1; position 1 holds the "["): one or two digits.
struct Number {
  int value = 0;
  size_t digits = 0;
};
bool DigitAt(const std::string& s, size_t pos) {
  return pos >= 1 && pos <= s.size() && s[pos - 1] >= '0' && s[pos - 1] <= '9';
}
// No digit at pos gives digits 0, which lets callers tell a missing number from a written 0. A
// third digit is left for the next read: in "[123m" position 2 gives 12 and position 4 gives 3.
Number NumberAt(const std::string& s, size_t pos) {
  Number n;
  if (!DigitAt(s, pos)) return n;
  n.value = s[pos - 1] - '0';
  n.digits = 1;
  if (DigitAt(s, pos + 1)) {
    n.value = n.value * 10 + (s[pos] - '0');
    n.digits = 2;
  }
  return n;
}

}  // namespace

void ReferenceDisplay::Clear() {
  screen.ch.fill(' ');
  screen.attr.fill(screen.textAttr);
  screen.cursorX = 1;
  screen.cursorY = 1;
}

void ReferenceDisplay::ClearToEol() {
  for (int x = screen.cursorX; x <= kCols; ++x) {
    screen.ch[(screen.cursorY - 1) * kCols + x - 1] = ' ';
    screen.attr[(screen.cursorY - 1) * kCols + x - 1] = screen.textAttr;
  }
}

void ReferenceDisplay::MoveCursor(int x, int y) {
  // A target off the screen is ignored, not clamped. This also covers "u" before any "s", when the
  // saved position is still 0,0.
  if (x < 1 || x > kCols || y < 1 || y > kRows) return;
  screen.cursorX = x;
  screen.cursorY = y;
}

void ReferenceDisplay::SetTextColour(int c) {
  // Colours 0 to 15 fill the low four bits; a low byte of 16 or more also sets the blink bit, and
  // the background stays. With attribute 0x17, colour 140 (12 + 128) gives 0x9C.
  uint8_t fore = static_cast<uint8_t>(c & 0x0F);
  bool blink = (c & 0xFF) >= 16;
  screen.textAttr = static_cast<uint8_t>((screen.textAttr & 0x70) | fore | (blink ? 0x80 : 0));
}

void ReferenceDisplay::SetBackColour(int c) {
  screen.textAttr = static_cast<uint8_t>((screen.textAttr & 0x8F) | ((c & 0x07) << 4));
}

void ReferenceDisplay::LineFeed() {
  if (screen.cursorY < kRows) {
    ++screen.cursorY;
    return;
  }
  std::copy(screen.ch.begin() + kCols, screen.ch.end(), screen.ch.begin());
  std::copy(screen.attr.begin() + kCols, screen.attr.end(), screen.attr.begin());
  std::fill(screen.ch.end() - kCols, screen.ch.end(), ' ');
  std::fill(screen.attr.end() - kCols, screen.attr.end(), screen.textAttr);
}

void ReferenceDisplay::PutChar(uint8_t c) {
  switch (c) {
    case 13:
      screen.cursorX = 1;
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (screen.cursorX > 1) --screen.cursorX;
      return;
    case 7:
      ++screen.bells;
      return;
    default:
      break;
  }
  screen.ch[(screen.cursorY - 1) * kCols + screen.cursorX - 1] = c;
  screen.attr[(screen.cursorY - 1) * kCols + screen.cursorX - 1] = screen.textAttr;
  // The wrap comes at once after column 80, so a character written at 80,25 already scrolls the
  // screen.
  if (++screen.cursorX > kCols) {
    screen.cursorX = 1;
    LineFeed();
  }
}

void ReferenceDisplay::PutText(std::string_view s) {
  for (char c : s) PutChar(static_cast<uint8_t>(c));
}

void ReferenceDisplay::WriteTab() {
  // At least one blank is written: from column 1 the cursor goes to 8, from 8 to 16, and from 80
  // it wraps and runs to 8 on the next row.
  do {
    PutChar(' ');
  } while (screen.cursorX % 8 != 0);
}

void ReferenceDisplay::Collect(uint8_t c) {
  // An ESC not followed by "[" is drawn as character 27 and the byte after it is dropped. afterEsc
  // stays true here, and ReferenceDifference compares it.
  if (state.afterEsc && c != '[') {
    state.blinkOn = false;
    state.boldOn = false;
    state.collecting = false;
    state.escSequence.clear();
    PutChar(kEsc);
    return;
  }
  state.afterEsc = false;
  // Past 255 characters nothing more is stored, not even the final byte, so Command then takes the
  // 255th character for the command.
  if (state.escSequence.size() < 255) state.escSequence += static_cast<char>(c);
  if (c == kReturn) {
    state.collecting = false;
    state.escSequence.clear();
    return;
  }
  if (IsFinal(c)) {
    state.collecting = false;
    std::string sequence = state.escSequence;
    state.escSequence.clear();
    Command(sequence);
  }
}

void ReferenceDisplay::Write(std::string_view text) {
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Form feed and tab act at once even inside a sequence, which then goes on collecting.
    bool plain = c != kFormFeed && c != kTab && c != kEsc;
    if (!state.collecting && plain) {
      PutChar(c);
    } else if (c == kFormFeed) {
      Clear();
    } else if (c == kTab) {
      WriteTab();
    } else if (c == kEsc) {
      // The sequence so far is not cleared, so the bytes after a second ESC join it: ESC "[3" ESC
      // "[1m" reaches Command as "[3[1m".
      state.collecting = true;
      state.afterEsc = true;
    } else {
      Collect(c);
    }
  }
}

void ReferenceDisplay::CursorMove(char command, int n) {
  int x = screen.cursorX, y = screen.cursorY;
  switch (command) {
    case 'A':
      if (y - n >= 1) MoveCursor(x, y - n);
      break;
    case 'B':
      if (y + n <= kRows) MoveCursor(x, y + n);
      break;
    case 'C':
      if (x + n <= kCols) MoveCursor(x + n, y);
      break;
    case 'D':
      if (x - n >= 1) MoveCursor(x - n, y);
      break;
  }
}

void ReferenceDisplay::CursorPosition(const std::string& sequence) {
  Number row = NumberAt(sequence, 2);
  int y = row.digits ? row.value : 1;
  // Skips the one byte after the row, whatever it is: in "[5;10H" the row has one digit, so the
  // column is read at position 4 and gives 10. A missing number counts as 1.
  size_t columnPos = 3 + row.digits;
  int x = 1;
  if (columnPos < sequence.size()) {
    Number column = NumberAt(sequence, columnPos);
    if (column.digits) x = column.value;
  }
  MoveCursor(x, y);
}

void ReferenceDisplay::Command(const std::string& sequence) {
  if (sequence.empty()) return;
  char command = sequence.back();
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      Number n = NumberAt(sequence, 2);
      CursorMove(command, n.digits ? n.value : 1);
      break;
    }
    case 'H':
    case 'f':
      CursorPosition(sequence);
      break;
    // "J" is read like "m": "[2J" clears the screen because Sgr takes 2 as a clear.
    case 'J':
    case 'm':
      ColourSequence(sequence);
      break;
    case 'K':
    case 'k':
      ClearToEol();
      break;
    case 's':
      state.savedX = screen.cursorX;
      state.savedY = screen.cursorY;
      break;
    case 'u':
      MoveCursor(state.savedX, state.savedY);
      break;
    default:
      PutText(sequence);
      PutText("\r\n");
      break;
  }
}

void ReferenceDisplay::Sgr(int number) {
  if (number == 0) {
    state.attrSeen = true;
    state.blinkOn = false;
    state.boldOn = false;
    state.resetSeen = true;
  } else if (number == 1) {
    // Bold acts on the foreground numbers after it. With bold off before, "[1;31m" gives 12, while
    // "[31;1m" leaves 4 and brightens the colour of a later sequence.
    state.boldOn = true;
  } else if (number == 2) {
    Clear();
    state.attrSeen = true;
  } else if (number == 5) {
    state.blinkOn = true;
    state.attrSeen = true;
  } else if (number >= 30 && number <= 37) {
    int k = number - 30;
    state.attrSeen = true;
    state.foreSeen = true;
    state.colourIndex = k;
    int colour = state.boldOn ? Bright(k) : Normal(k);
    if (state.blinkOn) colour += kBlink;
    SetTextColour(colour);
  } else if (number >= 40 && number <= 47) {
    state.attrSeen = true;
    SetBackColour(Normal(number - 40));
    state.backSeen = true;
  }
}

void ReferenceDisplay::ColourSequence(const std::string& sequence) {
  size_t pos = 2;
  while (pos < sequence.size()) {
    Number n = NumberAt(sequence, pos);
    if (n.digits) {
      Sgr(n.value);
      pos += n.digits;
    } else {
      ++pos;
    }
  }
  // After a reset, what the sequence did not name falls back to 7 on 0: "[0m" gives 7 on 0,
  // "[0;44m" 7 on 1, "[0;31m" 4 on 0.
  if (state.resetSeen) {
    if (!state.foreSeen && !state.backSeen) {
      SetTextColour(7);
      SetBackColour(0);
      state.colourIndex = 7;
    }
    if (state.backSeen && !state.foreSeen) {
      SetTextColour(7);
      state.colourIndex = 7;
    }
    if (state.boldOn && !state.foreSeen) SetTextColour(Bright(state.colourIndex));
    if (state.blinkOn && !state.foreSeen) SetTextColour(Normal(state.colourIndex) + kBlink);
    if (state.blinkOn && state.boldOn && !state.foreSeen) {
      SetTextColour(Bright(state.colourIndex) + kBlink);
    }
    if (state.foreSeen && !state.backSeen) SetBackColour(0);
  }
  // A sequence without numbers comes here too, so a bare "[m" brightens the last colour. "[1m"
  // before any colour gives Bright(0), which is 8.
  if (!state.attrSeen) SetTextColour(Bright(state.colourIndex));
  if (state.boldOn && !state.foreSeen) SetTextColour(Bright(state.colourIndex));
  // These four describe a single sequence and must be false when the next one starts; blinkOn,
  // boldOn and colourIndex carry over.
  state.resetSeen = false;
  state.attrSeen = false;
  state.foreSeen = false;
  state.backSeen = false;
}

std::string ShownBytes(std::string_view s) {
  std::ostringstream out;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 32 && c < 127) {
      out << ch;
    } else {
      static const char* hex = "0123456789abcdef";
      out << "\\x" << hex[c >> 4] << hex[c & 15];
    }
  }
  return out.str();
}

std::string ReferenceDifference(const Machine& m, const ReferenceDisplay& ref) {
  std::ostringstream why;
  const ScreenModel& s = m.screen;
  for (int y = 1; y <= kScreenRows; ++y) {
    for (int x = 1; x <= kScreenCols; ++x) {
      const Cell& cell = s.At(x, y);
      size_t i = static_cast<size_t>((y - 1) * kScreenCols + x - 1);
      if (cell.ch != ref.screen.ch[i] || cell.attr != ref.screen.attr[i]) {
        why << "cell " << x << "," << y << " is " << int{cell.ch} << "/" << int{cell.attr}
            << ", the reference has " << int{ref.screen.ch[i]} << "/" << int{ref.screen.attr[i]};
        return why.str();
      }
    }
  }
  // Keeps the first difference only: once why holds text, later calls add nothing, so the calls
  // below stand in the order of report.
  auto field = [&](const char* name, long ours, long theirs) {
    if (ours != theirs && why.str().empty()) {
      why << name << " is " << ours << ", the reference has " << theirs;
    }
  };
  field("cursorX", s.cursorX, ref.screen.cursorX);
  field("cursorY", s.cursorY, ref.screen.cursorY);
  field("textAttr", s.textAttr, ref.screen.textAttr);
  field("bells", s.bells, ref.screen.bells);
  const ReferenceDisplay::State& r = ref.state;
  const AnsiState& ansi = m.ansiDisplay;
  field("collecting", ansi.collecting, r.collecting);
  field("afterEsc", ansi.afterEsc, r.afterEsc);
  field("blinkOn", ansi.blinkOn(), r.blinkOn);
  field("boldOn", ansi.boldOn(), r.boldOn);
  field("resetSeen", ansi.resetSeen(), r.resetSeen);
  field("attrSeen", ansi.attrSeen(), r.attrSeen);
  field("foreSeen", ansi.foreSeen(), r.foreSeen);
  field("backSeen", ansi.backSeen(), r.backSeen);
  field("savedX", ansi.savedX, r.savedX);
  field("savedY", ansi.savedY, r.savedY);
  field("colourIndex", ansi.colourIndex(), r.colourIndex);
  if (why.str().empty() && ansi.escSequence.view() != r.escSequence) {
    why << "the sequence so far is \"" << ShownBytes(ansi.escSequence.view())
        << "\", the reference has \"" << ShownBytes(r.escSequence) << "\"";
  }
  return why.str();
}
