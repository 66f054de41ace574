/*
 * Checks how a text screen is mirrored to a terminal, from cell attributes down to the bytes sent.
 * Two ScreenModel frames go through DiffFrames, which gives the cells that look different and the
 * cursor, and EncodeUpdate turns that update into terminal strings, starting from what a
 * TerminalPen says of the terminal's colours and cursor. The ColourPair tests pin the pair numbers
 * the expected looks are written in. The TerminalOffer constants choose colours, UTF-8 and the
 * foreground of pair 0, so the same attribute may be expected as different pairs. Columns and rows
 * count from 1, up to 80 and 25.
 */
#include "display/mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pair 0 is green on black (baseFore 2).
constexpr TerminalOffer kSixteen{MirrorColours::kSixteen, true, 2};
constexpr TerminalOffer kEight{MirrorColours::kEight, true, 2};
// In monochrome the tables expect pair 0 throughout; brightness and background show as bold and
// reverse instead.
constexpr TerminalOffer kMono{MirrorColours::kMonochrome, true, 7};
constexpr TerminalOffer kAscii{MirrorColours::kSixteen, false, 2};
// Pair 0 as curses keeps it, white on black.
constexpr TerminalOffer kPlainPairZero{MirrorColours::kSixteen, true, 7};

// The pair is given as a plain number, not taken from ColourPair, so a mistake there cannot hide
// in the expected values.
CellLook Look(char32_t glyph, short pair, bool bold = false, bool blink = false,
              bool reverse = false) {
  return CellLook{glyph, pair, bold, blink, reverse};
}

// Sets column x, row y of s to character ch in attribute attr.
void Put(ScreenModel& s, int x, int y, uint8_t ch, uint8_t attr) {
  s.At(x, y) = Cell{ch, attr};
}

// One cell of the new frame: character ch in attribute attr at column x, row y.
struct Change {
  int x, y;
  uint8_t ch, attr;
};

struct DiffCase {
  const char* name;
  TerminalOffer offer;
  std::vector<Change> changes;  // turn the frame last shown into the new one
  int cursorX, cursorY;         // the new frame's cursor; the last one's is 1,1
  // Compared as a whole and in order, so a cell too many or out of row order fails the case as a
  // missing one does.
  std::vector<CellUpdate> cells;
  // Not the same as having cells: a cursor that moved alone must be sent too, with cells empty.
  bool send;
};

// The expected pairs fit background * 16 + (foreground ^ baseFore), or * 8 with the foreground's
// low three bits in 8 colours. For 0x1E that is 16 + (14 ^ 2) = 28, and in 8 colours 8 + (6 ^ 2) =
// 12 with bold. A blank between glyphs on its own background takes the look of the glyph before
// it: after 0x1E a blank in 0x17 is 28, not 21. Other blanks take the erasing colours, foreground
// 2, so on background 4 they are 64.
TEST(DiffFrames, SendsWhatLooksDifferent) {
  // The frame last shown is blank but for a "y" in light grey at 1,2.
  // clang-format off
  const DiffCase cases[] = {
      {"nothing changed", kSixteen, {}, 1, 1, {}, false},
      {"a changed cell", kSixteen, {{5, 3, 'A', 0x1E}}, 1, 1,
       {{5, 3, Look(U'A', 28)}}, true},
      {"two cells, row by row", kSixteen, {{80, 25, 'z', 0x07}, {2, 1, 'y', 0x07}}, 1, 1,
       {{2, 1, Look(U'y', 5)}, {80, 25, Look(U'z', 5)}}, true},
      {"a blank's foreground cannot be seen", kSixteen, {{10, 10, ' ', 0x0E}}, 1, 1, {}, false},
      {"nor a blank's blink, nor a NUL's", kSixteen, {{10, 10, ' ', 0x87}, {11, 10, 0, 0x8F}},
       1, 1, {}, false},
      {"a blank's background can, drawn in the colours of erasing", kSixteen,
       {{10, 10, ' ', 0x4E}}, 1, 1, {{10, 10, Look(U' ', 64)}}, true},
      {"green on black alone is drawn in pair 0", kSixteen, {{3, 2, 'g', 0x02}}, 1, 1,
       {{3, 2, Look(U'g', 0)}}, true},
      {"beside other colours green stays in pair 0", kSixteen,
       {{3, 2, 'g', 0x02}, {4, 2, 'r', 0x04}}, 1, 1,
       {{3, 2, Look(U'g', 0)}, {4, 2, Look(U'r', 6)}}, true},
      {"blinking green is pair 0, blinking", kSixteen, {{3, 2, 'b', 0x82}}, 1, 1,
       {{3, 2, Look(U'b', 0, false, true)}}, true},
      {"a blank between glyphs looks like the glyph before it", kSixteen,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1C}}, 1, 1,
       {{1, 3, Look(U'a', 28)}, {2, 3, Look(U' ', 28)},
        {3, 3, Look(U'b', 30)}}, true},
      {"so in 8 colours it is bold too", kEight,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 12, true)}, {2, 3, Look(U' ', 12, true)},
        {3, 3, Look(U'b', 12, true)}}, true},
      {"and blinking", kSixteen,
       {{1, 3, 'a', 0x9E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 28, false, true)},
        {2, 3, Look(U' ', 28, false, true)}, {3, 3, Look(U'b', 28)}},
       true},
      {"on another background it has the colours of erasing", kSixteen,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x47}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 28)}, {2, 3, Look(U' ', 64)},
        {3, 3, Look(U'b', 28)}}, true},
      {"blanks before the first and after the last glyph too", kSixteen,
       {{1, 4, ' ', 0x1E}, {2, 4, 'c', 0x1E}, {3, 4, ' ', 0x1E}, {80, 4, 0, 0x1A}}, 1, 1,
       {{1, 4, Look(U' ', 16)}, {2, 4, Look(U'c', 28)}, {3, 4, Look(U' ', 16)},
        {80, 4, Look(U' ', 16)}}, true},
      {"8 colours: bright is bold on the dark pair", kEight, {{1, 1, 'x', 0x1E}}, 1, 1,
       {{1, 1, Look(U'x', 12, true)}}, true},
      {"8 colours: white is light grey made bold", kEight, {{1, 1, 'x', 0x0F}}, 1, 1,
       {{1, 1, Look(U'x', 5, true)}}, true},
      {"monochrome: bright is bold, a background is reverse", kMono, {{1, 1, 'x', 0x4F}}, 1, 1,
       {{1, 1, Look(U'x', 0, true, false, true)}}, true},
      {"monochrome: two dark colours look alike", kMono, {{1, 1, 'x', 0x07}, {1, 2, 'y', 0x01}},
       1, 1, {{1, 1, Look(U'x', 0)}}, true},
      {"CP437 glyphs become Unicode", kSixteen, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'\u2591', 5)}}, true},
      {"without UTF-8 they show as ?", kAscii, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'?', 5)}}, true},
      {"the cursor alone moved", kSixteen, {}, 40, 12, {}, true},
      {"a cell and the cursor", kSixteen, {{1, 1, 'q', 0x07}}, 7, 25,
       {{1, 1, Look(U'q', 5)}}, true},
  };
  // clang-format on
  for (const DiffCase& c : cases) {
    ScreenModel last;
    // The case of two dark colours in monochrome turns this cell from 0x07 to 0x01; both look the
    // same there, so only the "x" is expected.
    Put(last, 1, 2, 'y', 0x07);
    // Starting from a copy leaves the listed changes and the cursor as the only differences.
    ScreenModel next = last;
    // One case lists 80,25 before 2,1 on purpose: the row order of the result must come from the
    // screen, not from the order of the writes.
    for (const Change& ch : c.changes) Put(next, ch.x, ch.y, ch.ch, ch.attr);
    next.MoveCursor(c.cursorX, c.cursorY);
    MirrorUpdate u = DiffFrames(&last, next, c.offer);
    EXPECT_EQ(u.cells, c.cells) << c.name;
    EXPECT_EQ(u.send, c.send) << c.name;
    // The cursor is expected in the update even when nothing is to be sent.
    EXPECT_EQ(u.cursorX, c.cursorX) << c.name;
    EXPECT_EQ(u.cursorY, c.cursorY) << c.name;
  }
}

// A null last frame stands for a terminal whose contents are not known, so blanks go out too: 80 *
// 25 = 2000 cells.
TEST(DiffFrames, WithNoFrameShownEveryCellGoesOut) {
  ScreenModel next;
  next.PutText("Hi");
  MirrorUpdate u = DiffFrames(nullptr, next, kSixteen);
  // Fatal on a wrong size, because the checks below index into the cells.
  ASSERT_EQ(u.cells.size(), static_cast<size_t>(kScreenCols * kScreenRows));
  EXPECT_EQ(u.cells[0], (CellUpdate{1, 1, Look(U'H', 5)}));
  EXPECT_EQ(u.cells[1], (CellUpdate{2, 1, Look(U'i', 5)}));
  // A blank is drawn in the erasing colours, so it is pair 0 and not the 5 of the light grey text.
  EXPECT_EQ(u.cells.back(), (CellUpdate{80, 25, Look(U' ', 0)}));
  EXPECT_TRUE(u.send);
  EXPECT_EQ(u.cursorX, 3);
  EXPECT_EQ(u.cursorY, 1);
}

// With 16 colours the values fit background * 16 + (foreground ^ baseFore): 0x70 gives 112 + (0 ^
// 2) = 114 and 0x7D gives 112 + (13 ^ 2) = 127. The exclusive or swaps foregrounds about, so that
// baseFore on black lands on pair 0 and no two foregrounds meet.
TEST(ColourPair, FitsTheOfferedPairs) {
  const struct {
    uint8_t attr;
    TerminalOffer offer;
    short pair;
  } cases[] = {
      {0x02, kSixteen, 0},        // green on black: pair 0
      {0x07, kSixteen, 5},        // light grey on black
      {0x07, kPlainPairZero, 0},  // pair 0 as curses keeps it
      {0x0F, kSixteen, 13},       // white
      {0x70, kSixteen, 114},      // black on light grey
      {0x7D, kSixteen, 127},      // the highest pair
      {0x87, kSixteen, 5},        // blink is no part of the pair
      {0x0F, kEight, 5},          // white is light grey, made bold
      {0x7E, kEight, 60},         // yellow on light grey
      {0x4F, kMono, 0},
  };
  for (const auto& c : cases) {
    // The attribute is widened to int because a uint8_t would be printed as a character.
    EXPECT_EQ(ColourPair(c.attr, c.offer), c.pair) << int{c.attr};
    EXPECT_LT(ColourPair(c.attr, c.offer), c.offer.colours == MirrorColours::kSixteen ? 129 : 65);
  }
}

// The colours that can be told apart number exactly as many as the pairs allowed, 16 * 8 = 128 or
// 8 * 8 = 64. Being in range and never shared therefore means that each pair is used once.
TEST(ColourPair, EveryColourHasAPairOfItsOwn) {
  // Monochrome is left out, since its attributes share pair 0.
  for (const TerminalOffer& offer : {kSixteen, kEight, kPlainPairZero}) {
    const int fores = offer.colours == MirrorColours::kSixteen ? 16 : 8;
    // Holds the attribute that took each pair, -1 while it is free, so that a clash can name both.
    std::vector<int> owner(static_cast<size_t>(fores * 8), -1);
    // Stops at 127 because bit 7 is blink, which has no part in the pair.
    for (int attr = 0; attr < 128; ++attr) {
      // With 8 colours a bright foreground shares the pair of its dark one and differs by bold:
      // 0x0F and 0x07 are both 5. Only the dark ones can have a pair of their own.
      if (AttrForeground(static_cast<uint8_t>(attr)) >= fores) continue;
      short pair = ColourPair(static_cast<uint8_t>(attr), offer);
      // Both range checks are fatal because pair indexes owner next.
      ASSERT_GE(pair, 0);
      ASSERT_LT(pair, fores * 8);
      EXPECT_EQ(owner[static_cast<size_t>(pair)], -1)
          << "attributes " << owner[static_cast<size_t>(pair)] << " and " << attr;
      owner[static_cast<size_t>(pair)] = attr;
    }
  }
}

// xterm's strings, as its terminfo entry gives them.
TerminalStrings Xterm() {
  TerminalStrings t;
  // The row comes first in the sequence, though x is the first argument: column 40, row 12 is
  // "12;40".
  t.moveTo = [](int x, int y) {
    return "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
  };
  t.right = [](int n) { return "\x1b[" + std::to_string(n) + "C"; };
  // Colours 0 to 7 become 30 to 37 and 8 to 15 become 90 to 97, so white, 15, is 82 + 15 = 97. The
  // numbers are in the terminal's order, not the attribute's: background 1 of attribute 0x10 is
  // expected as 44, colour 4.
  t.fore = [](int c) { return "\x1b[" + std::to_string(c < 8 ? 30 + c : 82 + c) + "m"; };
  t.back = [](int c) { return "\x1b[" + std::to_string(40 + c) + "m"; };
  t.left = "\b";
  t.down = "\n";
  t.carriageReturn = "\r";
  // Drops the colours along with bold, blink and reverse, so whatever colours come next must be
  // sent again after it.
  t.reset = "\x1b(B\x1b[m";
  // Homes the cursor before erasing, which is why the pen is at 1,1 after a clear.
  t.clear = "\x1b[H\x1b[2J";
  t.bold = "\x1b[1m";
  t.blink = "\x1b[5m";
  t.reverse = "\x1b[7m";
  return t;
}

// A pen as curses leaves the terminal after its start: green on black, the cursor at x, y.
TerminalPen GreenPen(int x, int y) {
  TerminalPen pen;
  // Without this the pen counts as not known, and the colours below could not be relied on to save
  // bytes.
  pen.known = true;
  pen.fore = 2;
  pen.back = 0;
  pen.x = x;
  pen.y = y;
  return pen;
}

struct EncodeCase {
  const char* name;
  TerminalOffer offer;
  std::vector<Change> before, after;  // the frame shown and the new one, both with cursor x, y
  int penX, penY;                     // where the terminal's cursor stands
  int cursorX, cursorY;               // the new frame's cursor
  // False where writing column 80 of row 25 would scroll the terminal; that cell is then expected
  // to be left out.
  bool lastCellSafe;
  const char* bytes;
};

// The bytes are compared exactly, so a longer way to the same picture fails. Going from 20,3 to
// 3,4 by CR, LF and two spaces takes 4 bytes where the absolute move takes 6. Spaces may cross
// only blanks on the pen's own background: in the case with "q", the glyph at column 3 is jumped,
// and so is the black blank at column 5, because the pen is on blue by then.
TEST(EncodeUpdate, WritesOnlyWhatChangesTheShortestWay) {
  const TerminalOffer sixteen{MirrorColours::kSixteen, true, 2};
  const TerminalOffer mono{MirrorColours::kMonochrome, true, 7};
  // clang-format off
  const EncodeCase cases[] = {
      {"a key echoed in the pen's colours at the cursor", sixteen, {}, {{5, 3, 'x', 0x02}},
       5, 3, 6, 3, true, "x"},
      {"a key echoed in white: its colour, once", sixteen, {}, {{5, 3, 'x', 0x0F}, {6, 3, 'y', 0x0F}},
       5, 3, 7, 3, true, "\x1b[97mxy"},
      {"the cursor back one column", sixteen, {}, {{5, 3, 'X', 0x02}}, 5, 3, 5, 3, true, "X\b"},
      {"over blank cells as spaces", sixteen, {}, {{2, 3, 'a', 0x02}, {5, 3, 'b', 0x02}},
       1, 3, 6, 3, true, " a  b"},
      {"not over a glyph, nor over another background", sixteen, {{3, 3, 'q', 0x02}},
       {{3, 3, 'q', 0x02}, {2, 3, 'a', 0x02}, {4, 3, ' ', 0x10}, {6, 3, 'b', 0x02}},
       1, 3, 7, 3, true, " a\x1b[1C\x1b[44m \x1b[1C\x1b[40mb"},
      {"to the next row as CR LF and spaces", sixteen, {}, {{3, 4, 'c', 0x02}}, 20, 3, 4, 4,
       true, "\r\n  c"},
      {"far away by cup", sixteen, {}, {{40, 12, 'c', 0x02}}, 1, 1, 41, 12, true, "\x1b[12;40Hc"},
      {"blink off takes a reset, and the colours again", sixteen, {},
       {{1, 1, 'a', 0x8F}, {2, 1, 'b', 0x02}}, 1, 1, 3, 1, true,
       "\x1b[5m\x1b[97ma\x1b(B\x1b[m\x1b[32m\x1b[40mb"},
      {"after the last column the cursor is not known", sixteen, {},
       {{80, 2, 'e', 0x02}}, 80, 2, 1, 3, true, "e\x1b[3;1H"},
      {"the bottom-right cell where it would scroll", sixteen, {}, {{80, 25, 'z', 0x02}},
       1, 1, 1, 1, false, ""},
      {"monochrome: bright is bold, a background reverse", mono, {},
       {{1, 1, 'a', 0x0F}, {2, 1, 'b', 0x10}}, 1, 1, 3, 1, true,
       "\x1b[1ma\x1b(B\x1b[m\x1b[7mb"},
  };
  // clang-format on
  for (const EncodeCase& c : cases) {
    ScreenModel last, next;
    for (const Change& ch : c.before) Put(last, ch.x, ch.y, ch.ch, ch.attr);
    // Both frames start blank, so a glyph that is to stay, like the "q" at 3,3, has to be in both
    // lists; left out here it would count as erased.
    for (const Change& ch : c.after) Put(next, ch.x, ch.y, ch.ch, ch.attr);
    // The shown frame's cursor must agree with the pen's position, or the diff and the encoder
    // would start from different places.
    last.MoveCursor(c.penX, c.penY);
    next.MoveCursor(c.cursorX, c.cursorY);
    TerminalStrings t = Xterm();
    t.lastCellSafe = c.lastCellSafe;
    TerminalPen pen = GreenPen(c.penX, c.penY);
    // No colour is set on a monochrome terminal, and the bytes expected there hold no colour
    // sequence.
    if (c.offer.colours == MirrorColours::kMonochrome) pen.fore = pen.back = -1;
    const MirrorUpdate update = DiffFrames(&last, next, c.offer);
    EXPECT_EQ(EncodeUpdate(update, next, c.offer, t, pen), c.bytes) << c.name;
    // Nothing more to do: the same frame again costs no byte.
    EXPECT_EQ(EncodeUpdate(DiffFrames(&next, next, c.offer), next, c.offer, t, pen), "") << c.name;
  }
}

// The background must be black before the erase, since many terminals fill erased cells with the
// current one. A pen that is not known takes a reset and both colours first.
TEST(EncodeUpdate, ClearErasesToBlackFromAnyPen) {
  const TerminalOffer sixteen{MirrorColours::kSixteen, true, 2};
  TerminalPen pen;  // not known, as after the notice
  EXPECT_EQ(EncodeClear(sixteen, Xterm(), pen), "\x1b(B\x1b[m\x1b[32m\x1b[40m\x1b[H\x1b[2J");
  EXPECT_EQ(pen.x, 1);
  EXPECT_EQ(pen.y, 1);
  pen.back = 4;  // drawn on blue since
  // The pen kept its state from the first clear, so only the background differs: no reset, and
  // green is not sent again.
  EXPECT_EQ(EncodeClear(sixteen, Xterm(), pen), "\x1b[40m\x1b[H\x1b[2J");
}

}  // namespace
