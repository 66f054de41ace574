#include "host/mirror.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr TerminalOffer kSixteen{MirrorColours::kSixteen, true, 128};
constexpr TerminalOffer kEight{MirrorColours::kEight, true, 64};
constexpr TerminalOffer kMono{MirrorColours::kMonochrome, true, 0};
constexpr TerminalOffer kAscii{MirrorColours::kSixteen, false, 128};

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
       {{5, 3, Look(U'A', 1 * 16 + (14 ^ 7))}}, true},
      {"two cells, row by row", kSixteen, {{80, 25, 'z', 0x07}, {2, 1, 'y', 0x07}}, 1, 1,
       {{2, 1, Look(U'y', 128)}, {80, 25, Look(U'z', 128)}}, true},
      {"a blank's foreground cannot be seen", kSixteen, {{10, 10, ' ', 0x0E}}, 1, 1, {}, false},
      {"nor a blank's blink, nor a NUL's", kSixteen, {{10, 10, ' ', 0x87}, {11, 10, 0, 0x8F}},
       1, 1, {}, false},
      {"a blank's background can, drawn as it stands", kSixteen, {{10, 10, ' ', 0x4E}}, 1, 1,
       {{10, 10, Look(U' ', 4 * 16 + (14 ^ 7))}}, true},
      {"blink", kSixteen, {{3, 2, 'b', 0x82}}, 1, 1,
       {{3, 2, Look(U'b', 0 * 16 + (2 ^ 7), false, true)}}, true},
      {"8 colours: bright is bold on the dark pair", kEight, {{1, 1, 'x', 0x1E}}, 1, 1,
       {{1, 1, Look(U'x', 1 * 8 + (6 ^ 7), true)}}, true},
      {"8 colours: white is light grey made bold", kEight, {{1, 1, 'x', 0x0F}}, 1, 1,
       {{1, 1, Look(U'x', 64, true)}}, true},
      {"monochrome: bright is bold, a background is reverse", kMono, {{1, 1, 'x', 0x4F}}, 1, 1,
       {{1, 1, Look(U'x', 0, true, false, true)}}, true},
      {"monochrome: two dark colours look alike", kMono, {{1, 1, 'x', 0x07}, {1, 2, 'y', 0x01}},
       1, 1, {{1, 1, Look(U'x', 0)}}, true},
      {"CP437 glyphs become Unicode", kSixteen, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'\u2591', 128)}}, true},
      {"without UTF-8 they show as ?", kAscii, {{1, 1, 0xB0, 0x07}}, 1, 1,
       {{1, 1, Look(U'?', 128)}}, true},
      {"the cursor alone moved", kSixteen, {}, 40, 12, {}, true},
      {"a cell and the cursor", kSixteen, {{1, 1, 'q', 0x07}}, 7, 25,
       {{1, 1, Look(U'q', 128)}}, true},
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
  EXPECT_EQ(u.cells[0], (CellUpdate{1, 1, Look(U'H', 128)}));
  EXPECT_EQ(u.cells[1], (CellUpdate{2, 1, Look(U'i', 128)}));
  EXPECT_EQ(u.cells.back(), (CellUpdate{80, 25, Look(U' ', 128)}));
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
      {0x07, kSixteen, 128},  // light grey on black: the grey pair
      {0x07, TerminalOffer{MirrorColours::kSixteen, true, 0}, 0},
      {0x0F, kSixteen, 8},              // white: 15 ^ 7
      {0x70, kSixteen, 7 * 16 + 7},     // black on light grey
      {0x7F, kSixteen, 7 * 16 + 8},     // the highest background and foreground
      {0x87, kSixteen, 128},            // blink is no part of the pair
      {0x0F, kEight, 64},               // white is light grey, made bold
      {0x7E, kEight, 7 * 8 + (6 ^ 7)},  // yellow on light grey
      {0x4F, kMono, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourPair(c.attr, c.offer), c.pair) << int{c.attr};
    EXPECT_LT(ColourPair(c.attr, c.offer), c.offer.colours == MirrorColours::kSixteen ? 129 : 65);
  }
}

}  // namespace
