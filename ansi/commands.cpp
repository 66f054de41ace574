// The commands of the ANSI display, one handler for each final character.
//
// What a reader might not expect:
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

#include "ansi/commands.h"

#include <array>

#include "ansi/ansi_number.h"

namespace {

constexpr int kBlink = 128;

// The console colour of each ANSI colour number, then of its bright form: the index with bits 0
// and 2 exchanged.
constexpr uint8_t kAnsiToConsole[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr int Normal(int k) {
  return kAnsiToConsole[k & 7];
}
constexpr int Bright(int k) {
  return kAnsiToConsole[(k & 7) + 8];
}

// ---- The colours
//
// What the attribute numbers and the fix-ups act on, packed into one word so that each number
// and the fix-ups are one step of a table: the colours of later output (textAttr), the
// current colour's number, bold and blink, and the four marks of the sequence being carried
// out. The rules are written once, below, as the functions the tables are made from.

constexpr uint32_t kAttrBits = 0xFF;
constexpr int kStateShift = 8;  // AnsiState::colours above the attribute
constexpr int kIndexShift = kStateShift;
constexpr uint32_t kIndexBits = uint32_t{AnsiState::kColourIndex} << kStateShift;
constexpr uint32_t kBold = uint32_t{AnsiState::kBoldOn} << kStateShift;
constexpr uint32_t kBlinkOn = uint32_t{AnsiState::kBlinkOn} << kStateShift;
constexpr uint32_t kResetSeen = uint32_t{AnsiState::kResetSeen} << kStateShift;
constexpr uint32_t kAttrSeen = uint32_t{AnsiState::kAttrSeen} << kStateShift;
constexpr uint32_t kForeSeen = uint32_t{AnsiState::kForeSeen} << kStateShift;
constexpr uint32_t kBackSeen = uint32_t{AnsiState::kBackSeen} << kStateShift;
constexpr uint32_t kMarks = kResetSeen | kAttrSeen | kForeSeen | kBackSeen;

// The packed word as a value to reason with.
struct Colours {
  uint8_t attr = 0x07;
  int index = 0;
  bool bold = false, blink = false, resetSeen = false, attrSeen = false, foreSeen = false,
       backSeen = false;

  static constexpr Colours From(uint32_t w) {
    Colours c;
    c.attr = static_cast<uint8_t>(w & kAttrBits);
    c.index = static_cast<int>((w & kIndexBits) >> kIndexShift);
    c.bold = w & kBold;
    c.blink = w & kBlinkOn;
    c.resetSeen = w & kResetSeen;
    c.attrSeen = w & kAttrSeen;
    c.foreSeen = w & kForeSeen;
    c.backSeen = w & kBackSeen;
    return c;
  }
  constexpr uint32_t Word() const {
    return attr | static_cast<uint32_t>(index) << kIndexShift | (bold ? kBold : 0) |
           (blink ? kBlinkOn : 0) | (resetSeen ? kResetSeen : 0) | (attrSeen ? kAttrSeen : 0) |
           (foreSeen ? kForeSeen : 0) | (backSeen ? kBackSeen : 0);
  }
  // As ScreenModel::SetTextColour and SetBackColour.
  constexpr void SetText(int c) {
    const auto blinking = static_cast<uint8_t>((c & 0xFF) >= 16 ? 0x80 : 0);
    attr = static_cast<uint8_t>((attr & 0x70) | (c & 0x0F) | blinking);
  }
  constexpr void SetBack(int c) { attr = static_cast<uint8_t>((attr & 0x8F) | ((c & 0x07) << 4)); }
};

// One attribute number. Attribute 2 also clears the screen, which the command does itself.
constexpr Colours ApplyNumber(Colours c, int number) {
  if (number == 0) {
    c.attrSeen = true;
    c.blink = false;
    c.bold = false;
    c.resetSeen = true;
  } else if (number == 1) {
    c.bold = true;
  } else if (number == 2) {
    c.attrSeen = true;
  } else if (number == 5) {
    c.blink = true;
    c.attrSeen = true;
  } else if (number >= 30 && number <= 37) {
    const int k = number - 30;
    c.attrSeen = true;
    c.foreSeen = true;
    c.index = k;
    c.SetText((c.bold ? Bright(k) : Normal(k)) + (c.blink ? kBlink : 0));
  } else if (number >= 40 && number <= 47) {
    c.attrSeen = true;
    c.SetBack(Normal(number - 40));
    c.backSeen = true;
  }
  return c;
}

// The fix-ups after the numbers, each a test of its own, in this order; then the marks go.
constexpr Colours Settle(Colours c) {
  if (c.resetSeen) {
    if (!c.foreSeen && !c.backSeen) {
      c.SetText(7);
      c.SetBack(0);
      c.index = 7;
    }
    if (c.backSeen && !c.foreSeen) {
      c.SetText(7);
      c.index = 7;
    }
    if (c.bold && !c.foreSeen) c.SetText(Bright(c.index));
    if (c.blink && !c.foreSeen) c.SetText(Normal(c.index) + kBlink);
    if (c.blink && c.bold && !c.foreSeen) c.SetText(Bright(c.index) + kBlink);
    if (c.foreSeen && !c.backSeen) c.SetBack(0);
  }
  if (!c.attrSeen) c.SetText(Bright(c.index));
  if (c.bold && !c.foreSeen) c.SetText(Bright(c.index));
  c.resetSeen = c.attrSeen = c.foreSeen = c.backSeen = false;
  return c;
}

// What a rule does to the packed word, for the inputs it is looked up by: the bits it keeps
// and the bits it sets. Every bit a rule does not set it keeps as it was, so the step is
// learned from two words that agree in the looked-up bits and differ in all others.
struct Step {
  uint32_t keep = ~0u;
  uint32_t add = 0;
};

constexpr uint32_t kAllBits = kAttrBits | kIndexBits | kBold | kBlinkOn | kMarks;

template <typename Rule>
constexpr Step StepOf(Rule rule, uint32_t inputs, uint32_t lookedUp) {
  const uint32_t low = rule(Colours::From(inputs)).Word();
  const uint32_t high = rule(Colours::From(inputs | (kAllBits & ~lookedUp))).Word();
  Step step;
  step.keep = ~low & high;
  step.add = low & ~step.keep;
  return step;
}

// A number's step, looked up by the number and by bold and blink (the foreground numbers
// depend on them).
constexpr int kNumbers = 100;  // two digits at most
constexpr int kBoldShift = kStateShift + 3;
static_assert(kBold == 1u << kBoldShift && kBlinkOn == 2u << kBoldShift);

constexpr auto kNumberSteps = [] {
  std::array<std::array<Step, 4>, kNumbers> table{};
  for (int n = 0; n < kNumbers; ++n) {
    for (uint32_t boldBlink = 0; boldBlink < 4; ++boldBlink) {
      table[n][boldBlink] = StepOf([n](Colours c) { return ApplyNumber(c, n); },
                                   boldBlink << kBoldShift, kBold | kBlinkOn);
    }
  }
  return table;
}();

// The fix-ups' step, looked up by everything but the attribute.
constexpr auto kSettleSteps = [] {
  std::array<Step, (kAllBits >> kIndexShift) + 1> table{};
  for (uint32_t i = 0; i < table.size(); ++i) {
    table[i] = StepOf(Settle, i << kIndexShift, kAllBits & ~kAttrBits);
  }
  return table;
}();

// The numbers of colour string i (as numbered in commands.h), 99 (no attribute) after the
// last.
constexpr std::array<int, 3> ColourStringNumbers(int i) {
  if (i == 0) return {0, 99, 99};
  const int k = (i - 1) % 16;
  if (i < 17) return {k / 8, 30 + k % 8, 99};
  return {k / 8, 5, 30 + k % 8};
}

// Each colour string's numbers and the fix-ups as one step, looked up by the string and by
// bold and blink; a sequence begins without marks.
constexpr auto kColourStringSteps = [] {
  std::array<std::array<Step, 4>, kColourStrings> table{};
  for (int i = 0; i < kColourStrings; ++i) {
    auto rule = [i](Colours c) {
      for (int n : ColourStringNumbers(i)) c = ApplyNumber(c, n);
      return Settle(c);
    };
    for (uint32_t boldBlink = 0; boldBlink < 4; ++boldBlink) {
      table[i][boldBlink] = StepOf(rule, boldBlink << kBoldShift, kBold | kBlinkOn | kMarks);
    }
  }
  return table;
}();

uint32_t Pack(const Machine& m) {
  return m.screen.textAttr | uint32_t{m.ansiDisplay.colours} << kStateShift;
}

void Unpack(Machine& m, uint32_t word) {
  m.screen.textAttr = static_cast<uint8_t>(word & kAttrBits);
  m.ansiDisplay.colours = static_cast<uint16_t>(word >> kStateShift);
}

uint32_t ApplyStep(uint32_t word, const Step& step) {
  return (word & step.keep) | step.add;
}

// One attribute number on the packed word; 2 clears the screen in the colours so far.
uint32_t ApplyPacked(Machine& m, uint32_t word, uint8_t number) {
  if (number == 2) {
    m.screen.textAttr = static_cast<uint8_t>(word & kAttrBits);
    m.screen.Clear();
  }
  return ApplyStep(word, kNumberSteps[number][(word >> kBoldShift) & 3]);
}

// Each number of seq in turn, then the fix-ups.
[[gnu::noinline]] void ApplyNumbers(Machine& m, const AnsiSequence& seq) {
  uint32_t word = Pack(m);
  for (size_t k = 0; k < seq.count; ++k) word = ApplyPacked(m, word, seq.numbers[k]);
  Unpack(m, ApplyStep(word, kSettleSteps[word >> kIndexShift]));
}

// "A" to "D": the count is the number at position 2, 1 when there is none.
int MoveCount(const AnsiSequence& seq) {
  SeqNumber n = SeqNumberAt(seq.text, 2);
  return n.digits ? n.value : 1;
}

void CursorUp(Machine& m, const AnsiSequence& seq) {
  ScreenModel& s = m.screen;
  const int n = MoveCount(seq);
  if (s.cursorY - n >= 1) s.MoveCursor(s.cursorX, s.cursorY - n);
}

void CursorDown(Machine& m, const AnsiSequence& seq) {
  ScreenModel& s = m.screen;
  const int n = MoveCount(seq);
  if (s.cursorY + n <= kScreenRows) s.MoveCursor(s.cursorX, s.cursorY + n);
}

void CursorRight(Machine& m, const AnsiSequence& seq) {
  ScreenModel& s = m.screen;
  const int n = MoveCount(seq);
  if (s.cursorX + n <= kScreenCols) s.MoveCursor(s.cursorX + n, s.cursorY);
}

void CursorLeft(Machine& m, const AnsiSequence& seq) {
  ScreenModel& s = m.screen;
  const int n = MoveCount(seq);
  if (s.cursorX - n >= 1) s.MoveCursor(s.cursorX - n, s.cursorY);
}

// "H" and "f".
void CursorPosition(Machine& m, const AnsiSequence& seq) {
  SeqNumber row = SeqNumberAt(seq.text, 2);
  const int y = row.digits ? row.value : 1;
  const size_t columnPos = 3 + row.digits;
  int x = 1;
  if (columnPos < seq.text.size()) {
    SeqNumber column = SeqNumberAt(seq.text, columnPos);
    if (column.digits) x = column.value;
  }
  m.screen.MoveCursor(x, y);
}

// "K" and "k".
void EraseToEndOfRow(Machine& m, const AnsiSequence&) {
  m.screen.ClearToEol();
}

void SavePosition(Machine& m, const AnsiSequence&) {
  m.ansiDisplay.savedX = static_cast<int16_t>(m.screen.cursorX);
  m.ansiDisplay.savedY = static_cast<int16_t>(m.screen.cursorY);
}

void RestorePosition(Machine& m, const AnsiSequence&) {
  m.screen.MoveCursor(m.ansiDisplay.savedX, m.ansiDisplay.savedY);
}

// Any other last character: the sequence is written out as one line.
void WriteAsLine(Machine& m, const AnsiSequence& seq) {
  m.screen.PutText(seq.text);
  m.screen.PutText("\r\n");
}

using Handler = void (*)(Machine&, const AnsiSequence&);

constexpr std::array<Handler, 256> kHandlers = [] {
  std::array<Handler, 256> table{};
  table.fill(WriteAsLine);
  table['A'] = CursorUp;
  table['B'] = CursorDown;
  table['C'] = CursorRight;
  table['D'] = CursorLeft;
  table['H'] = table['f'] = CursorPosition;
  table['J'] = table['m'] = ColourCommand;
  table['K'] = table['k'] = EraseToEndOfRow;
  table['s'] = SavePosition;
  table['u'] = RestorePosition;
  return table;
}();

}  // namespace

void ColourCommand(Machine& m, const AnsiSequence& seq) {
  if (seq.colourString < 0) return ApplyNumbers(m, seq);
  const uint32_t word = Pack(m);
  Unpack(m, ApplyStep(word, kColourStringSteps[seq.colourString][(word >> kBoldShift) & 3]));
}

void Dispatch(Machine& m, const AnsiSequence& sequence) {
  if (sequence.text.empty()) return;
  kHandlers[static_cast<uint8_t>(sequence.text.back())](m, sequence);
}
