/*
 * Checks how character and attribute bytes become console cells, and which parts of a screen are
 * written again after a change. ChangedSpans compares two screens by what the console would show,
 * not by their raw bytes, and gives each changed row one span from its first to its last changed
 * column.
 */
#include "display/consolemirror.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

TEST(ConsoleMirror, CellsAreGlyphsAndThePcAttributeWithoutBlink) {
  EXPECT_EQ(ConsoleCellOf({'A', 0x1E}), (ConsoleCell{u'A', 0x1E}));  // yellow on blue
  EXPECT_EQ(ConsoleCellOf({0xDB, 0x4F}), (ConsoleCell{u'█', 0x4F}));
  EXPECT_EQ(ConsoleCellOf({0xC9, 0x07}), (ConsoleCell{u'╔', 0x07}));
  EXPECT_EQ(ConsoleCellOf({27, 0x07}), (ConsoleCell{u'←', 0x07}));  // a lone ESC shows its glyph
  EXPECT_EQ(ConsoleCellOf({0, 0x07}), (ConsoleCell{u' ', 0x07}));
  // The top bit of the attribute is dropped, so 0x8C becomes 0x0C.
  EXPECT_EQ(ConsoleCellOf({'*', 0x8C}), (ConsoleCell{u'*', 0x0C}));  // blinking light red
}

TEST(ConsoleMirror, OnlyWhatShowsDifferentlyIsWritten) {
  struct Case {
    const char* what;
    std::function<void(ScreenModel&)> change;
    // A span is row, first column, last column, counted from 1, while At takes the column first: a
    // change at At(10, 5) gives {5, 10, 10}.
    std::vector<RowSpan> spans;
  } cases[] = {
      {"nothing", [](ScreenModel&) {}, {}},
      {"one cell", [](ScreenModel& s) { s.At(10, 5).ch = 'x'; }, {{5, 10, 10}}},
      {"the first and the last cell of a row",
       [](ScreenModel& s) {
         s.At(1, 25).ch = 'a';
         s.At(80, 25).ch = 'z';
       },
       {{25, 1, 80}}},
      {"two cells apart in one row, and one in another",
       [](ScreenModel& s) {
         s.At(3, 2) = {'x', 0x0E};
         s.At(70, 2).ch = '!';
         s.At(40, 9).attr = 0x70;
       },
       {{2, 3, 70}, {9, 40, 40}}},
      {"a blink that the console cannot show", [](ScreenModel& s) { s.At(6, 6).attr |= 0x80; }, {}},
      {"the foreground of a blank", [](ScreenModel& s) { s.At(7, 7).attr = 0x0C; }, {}},
      {"a NUL for a blank", [](ScreenModel& s) { s.At(8, 8).ch = 0; }, {}},
      {"the background of a blank", [](ScreenModel& s) { s.At(9, 9).attr = 0x17; }, {{9, 9, 9}}},
      {"the cursor alone", [](ScreenModel& s) { s.MoveCursor(40, 12); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenModel last;
    last.Clear();
    // A copy of the cleared screen, so the case's change is the only difference and the cells it
    // touches start as blanks.
    ScreenModel next = last;
    c.change(next);
    EXPECT_EQ(ChangedSpans(&last, next), c.spans);
  }
}

TEST(ConsoleMirror, WithNoFrameShownEveryRowGoesWhole) {
  ScreenModel next;
  std::vector<RowSpan> spans = ChangedSpans(nullptr, next);
  // A wrong count must stop the test here, since the loop would index past the end of a shorter
  // vector.
  ASSERT_EQ(spans.size(), static_cast<size_t>(kScreenRows));
  for (int y = 1; y <= kScreenRows; ++y) EXPECT_EQ(spans[y - 1], (RowSpan{y, 1, kScreenCols}));
}

}  // namespace
