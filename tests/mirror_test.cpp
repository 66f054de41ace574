#include "host/mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pair 0 is green on black (baseFore 2), its copy the first spare pair.
constexpr TerminalOffer kSixteen{MirrorColours::kSixteen, true, 2, 128};
constexpr TerminalOffer kEight{MirrorColours::kEight, true, 2, 64};
constexpr TerminalOffer kMono{MirrorColours::kMonochrome, true, 7, 0};
constexpr TerminalOffer kAscii{MirrorColours::kSixteen, false, 2, 128};
// Pair 0 as curses keeps it, white on black, and no pair to spare.
constexpr TerminalOffer kPlainPairZero{MirrorColours::kSixteen, true, 7, 0};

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
  std::vector<CellUpdate> cells;
  bool send;
};

TEST(DiffFrames, SendsWhatLooksDifferent) {
  // The frame last shown is blank but for a "y" in light grey at 1,2.
  // clang-format off
  const DiffCase cases[] = {
      {"nothing changed", kSixteen, {}, 1, 1, {}, false},
      {"a changed cell", kSixteen, {{5, 3, 'A', 0x1E}}, 1, 1,
       {{5, 3, Look(U'A', 1 * 16 + (14 ^ 2))}}, true},
      {"two cells, row by row", kSixteen, {{80, 25, 'z', 0x07}, {2, 1, 'y', 0x07}}, 1, 1,
       {{2, 1, Look(U'y', 7 ^ 2)}, {80, 25, Look(U'z', 7 ^ 2)}}, true},
      {"a blank's foreground cannot be seen", kSixteen, {{10, 10, ' ', 0x0E}}, 1, 1, {}, false},
      {"nor a blank's blink, nor a NUL's", kSixteen, {{10, 10, ' ', 0x87}, {11, 10, 0, 0x8F}},
       1, 1, {}, false},
      {"a blank's background can, drawn in the colours of erasing", kSixteen,
       {{10, 10, ' ', 0x4E}}, 1, 1, {{10, 10, Look(U' ', 4 * 16)}}, true},
      {"green on black alone is drawn in pair 0", kSixteen, {{3, 2, 'g', 0x02}}, 1, 1,
       {{3, 2, Look(U'g', 0)}}, true},
      {"beside other colours green is drawn in pair 0's copy", kSixteen,
       {{3, 2, 'g', 0x02}, {4, 2, 'r', 0x04}}, 1, 1,
       {{3, 2, Look(U'g', 128)}, {4, 2, Look(U'r', 4 ^ 2)}}, true},
      {"blinking green is another look, so pair 0's copy", kSixteen, {{3, 2, 'b', 0x82}}, 1, 1,
       {{3, 2, Look(U'b', 128, false, true)}}, true},
      {"without a copy green stays in pair 0", TerminalOffer{MirrorColours::kSixteen, true, 2, 0},
       {{3, 2, 'g', 0x02}, {4, 2, 'r', 0x04}}, 1, 1,
       {{3, 2, Look(U'g', 0)}, {4, 2, Look(U'r', 4 ^ 2)}}, true},
      {"a blank between glyphs looks like the glyph before it", kSixteen,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1C}}, 1, 1,
       {{1, 3, Look(U'a', 16 + (14 ^ 2))}, {2, 3, Look(U' ', 16 + (14 ^ 2))},
        {3, 3, Look(U'b', 16 + (12 ^ 2))}}, true},
      {"so in 8 colours it is bold too", kEight,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 8 + (6 ^ 2), true)}, {2, 3, Look(U' ', 8 + (6 ^ 2), true)},
        {3, 3, Look(U'b', 8 + (6 ^ 2), true)}}, true},
      {"and blinking", kSixteen,
       {{1, 3, 'a', 0x9E}, {2, 3, ' ', 0x17}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 16 + (14 ^ 2), false, true)},
        {2, 3, Look(U' ', 16 + (14 ^ 2), false, true)}, {3, 3, Look(U'b', 16 + (14 ^ 2))}},
       true},
      {"on another background it has the colours of erasing", kSixteen,
       {{1, 3, 'a', 0x1E}, {2, 3, ' ', 0x47}, {3, 3, 'b', 0x1E}}, 1, 1,
       {{1, 3, Look(U'a', 16 + (14 ^ 2))}, {2, 3, Look(U' ', 4 * 16)},
        {3, 3, Look(U'b', 16 + (14 ^ 2))}}, true},
      {"blanks before the first and after the last glyph too", kSixteen,
       {{1, 4, ' ', 0x1E}, {2, 4, 'c', 0x1E}, {3, 4, ' ', 0x1E}, {80, 4, 0, 0x1A}}, 1, 1,
       {{1, 4, Look(U' ', 16)}, {2, 4, Look(U'c', 16 + (14 ^ 2))}, {3, 4, Look(U' ', 16)},
        {80, 4, Look(U' ', 16)}}, true},
      {"8 colours: bright is bold on the dark pair", kEight, {{1, 1, 'x', 0x1E}}, 1, 1,
       {{1, 1, Look(U'x', 1 * 8 + (6 ^ 2), true)}}, true},
      {"8 colours: white is light grey made bold", kEight, {{1, 1, 'x', 0x0F}}, 1, 1,
       {{1, 1, Look(U'x', 7 ^ 2, true)}}, true},
      {"monochrome: bright is bold, a background is reverse", kMono, {{1, 1, 'x', 0x4F}}, 1, 1,
       {{1, 1, Look(U'x', 0, true, false, true)}}, true},
      {"monochrome: two dark colours look alike", kMono, {{1, 1, 'x', 0x07}, {1, 2, 'y', 0x01}},
       1, 1, {{1, 1, Look(U'x', 0)}}, true},
      {"CP437 glyphs become Unicode", kSixteen, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'\u2591', 7 ^ 2)}}, true},
      {"without UTF-8 they show as ?", kAscii, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'?', 7 ^ 2)}}, true},
      {"the cursor alone moved", kSixteen, {}, 40, 12, {}, true},
      {"a cell and the cursor", kSixteen, {{1, 1, 'q', 0x07}}, 7, 25,
       {{1, 1, Look(U'q', 7 ^ 2)}}, true},
  };
  // clang-format on
  for (const DiffCase& c : cases) {
    ScreenModel last;
    Put(last, 1, 2, 'y', 0x07);
    ScreenModel next = last;
    for (const Change& ch : c.changes) Put(next, ch.x, ch.y, ch.ch, ch.attr);
    next.MoveCursor(c.cursorX, c.cursorY);
    MirrorUpdate u = DiffFrames(&last, next, c.offer);
    EXPECT_EQ(u.cells, c.cells) << c.name;
    EXPECT_EQ(u.send, c.send) << c.name;
    EXPECT_EQ(u.cursorX, c.cursorX) << c.name;
    EXPECT_EQ(u.cursorY, c.cursorY) << c.name;
  }
}

TEST(DiffFrames, WithNoFrameShownEveryCellGoesOut) {
  ScreenModel next;
  next.PutText("Hi");
  MirrorUpdate u = DiffFrames(nullptr, next, kSixteen);
  ASSERT_EQ(u.cells.size(), static_cast<size_t>(kScreenCols * kScreenRows));
  EXPECT_EQ(u.cells[0], (CellUpdate{1, 1, Look(U'H', 7 ^ 2)}));
  EXPECT_EQ(u.cells[1], (CellUpdate{2, 1, Look(U'i', 7 ^ 2)}));
  EXPECT_EQ(u.cells.back(), (CellUpdate{80, 25, Look(U' ', 0)}));
  EXPECT_TRUE(u.send);
  EXPECT_EQ(u.cursorX, 3);
  EXPECT_EQ(u.cursorY, 1);
}

TEST(ColourPair, FitsTheOfferedPairs) {
  const struct {
    uint8_t attr;
    TerminalOffer offer;
    short pair;
  } cases[] = {
      {0x02, kSixteen, 0},              // green on black: pair 0
      {0x07, kSixteen, 7 ^ 2},          // light grey on black
      {0x07, kPlainPairZero, 0},        // pair 0 as curses keeps it
      {0x0F, kSixteen, 15 ^ 2},         // white
      {0x70, kSixteen, 7 * 16 + 2},     // black on light grey
      {0x7D, kSixteen, 7 * 16 + 15},    // the highest pair
      {0x87, kSixteen, 7 ^ 2},          // blink is no part of the pair
      {0x0F, kEight, 7 ^ 2},            // white is light grey, made bold
      {0x7E, kEight, 7 * 8 + (6 ^ 2)},  // yellow on light grey
      {0x4F, kMono, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourPair(c.attr, c.offer), c.pair) << int{c.attr};
    EXPECT_LT(ColourPair(c.attr, c.offer), c.offer.colours == MirrorColours::kSixteen ? 129 : 65);
  }
}

TEST(ColourPair, EveryColourHasAPairOfItsOwn) {
  for (const TerminalOffer& offer : {kSixteen, kEight, kPlainPairZero}) {
    const int fores = offer.colours == MirrorColours::kSixteen ? 16 : 8;
    std::vector<int> owner(static_cast<size_t>(fores * 8), -1);
    for (int attr = 0; attr < 128; ++attr) {
      if (AttrForeground(static_cast<uint8_t>(attr)) >= fores) continue;
      short pair = ColourPair(static_cast<uint8_t>(attr), offer);
      ASSERT_GE(pair, 0);
      ASSERT_LT(pair, fores * 8);
      EXPECT_EQ(owner[static_cast<size_t>(pair)], -1)
          << "attributes " << owner[static_cast<size_t>(pair)] << " and " << attr;
      owner[static_cast<size_t>(pair)] = attr;
    }
  }
}

}  // namespace
