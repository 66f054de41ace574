#include "display/screen.h"

#include <gtest/gtest.h>

#include <string>

TEST(ScreenModel, WrapsAfterColumn80AndScrollsBelowRow25) {
  ScreenModel s;
  s.MoveCursor(80, 25);
  s.SetTextColour(14);
  s.PutChar('x');
  EXPECT_EQ(s.cursorX, 1);
  EXPECT_EQ(s.cursorY, 25);
  EXPECT_EQ(s.At(80, 24), (Cell{'x', 14}));  // scrolled up one row
  EXPECT_EQ(s.RowTrimmed(25), "");
}

TEST(ScreenModel, ControlCharacters) {
  ScreenModel s;
  s.PutText("ab\r");
  EXPECT_EQ(s.cursorX, 1);
  s.PutText("\n");
  EXPECT_EQ(s.cursorY, 2);
  EXPECT_EQ(s.cursorX, 1);
  s.PutText("\b\b");  // not past column 1
  EXPECT_EQ(s.cursorX, 1);
  s.PutText("\x07");
  EXPECT_EQ(s.bells, 1);
  s.PutChar(27);  // shows its glyph
  EXPECT_EQ(s.At(1, 2).ch, 27);
}

TEST(ScreenModel, ColoursAndClearing) {
  ScreenModel s;
  s.SetTextColour(20);  // 16 or more: c mod 16, blinking
  EXPECT_EQ(s.textAttr, 0x84);
  s.SetBackColour(9);  // c mod 8
  EXPECT_EQ(s.textAttr, 0x94);
  s.SetTextColour(7);
  EXPECT_EQ(s.textAttr, 0x17);
  s.PutText("hello");
  s.MoveCursor(3, 1);
  s.ClearToEol();
  EXPECT_EQ(s.RowTrimmed(1), "he");
  EXPECT_EQ(s.cursorX, 3);
  s.MoveCursor(0, 5);
  s.MoveCursor(81, 5);
  s.MoveCursor(5, 26);
  EXPECT_EQ(s.cursorX, 3);
  EXPECT_EQ(s.cursorY, 1);
  s.Clear();
  EXPECT_EQ(s.At(40, 12), (Cell{' ', 0x17}));
  EXPECT_EQ(s.cursorX, 1);
}

TEST(ScreenModel, ScrollingKeepsTheRowsInOrder) {
  ScreenModel s;
  // 60 lines: the screen scrolls 36 times, more than once round its 25 rows.
  for (int i = 1; i <= 60; ++i) {
    s.SetTextColour(i % 16);
    s.PutText("line " + std::to_string(i) + "\r\n");
  }
  for (int y = 1; y <= 24; ++y) {
    EXPECT_EQ(s.RowTrimmed(y), "line " + std::to_string(36 + y)) << "row " << y;
    EXPECT_EQ(s.At(1, y).attr, (36 + y) % 16) << "row " << y;
  }
  // The row that came in last is blank in the colours of the line feed.
  EXPECT_EQ(s.RowText(25), std::string(80, ' '));
  EXPECT_EQ(s.At(80, 25), (Cell{' ', 60 % 16}));
  // A long text wraps and scrolls the same way.
  s.PutText(std::string(170, 'w'));
  EXPECT_EQ(s.RowTrimmed(23), std::string(80, 'w'));
  EXPECT_EQ(s.RowTrimmed(24), std::string(80, 'w'));
  EXPECT_EQ(s.RowTrimmed(25), std::string(10, 'w'));
  EXPECT_EQ(s.cursorX, 11);
}

TEST(ScreenModel, ScreensThatShowTheSameAreEqual) {
  // One screen got its rows by scrolling, the other by being written in place.
  ScreenModel scrolled, written;
  for (int i = 1; i <= 30; ++i) scrolled.PutText("row " + std::to_string(i) + "\r\n");
  for (int y = 1; y <= 24; ++y) {
    written.MoveCursor(1, y);
    written.PutText("row " + std::to_string(y + 6));
  }
  written.MoveCursor(1, 25);
  EXPECT_EQ(scrolled, written);
  written.At(3, 7).attr = 0x1E;
  EXPECT_FALSE(scrolled == written);
  written.At(3, 7).attr = 0x07;
  EXPECT_EQ(scrolled, written);
  written.MoveCursor(2, 25);
  EXPECT_FALSE(scrolled == written);
  // Clearing a scrolled screen blanks every row.
  scrolled.SetBackColour(1);
  scrolled.Clear();
  for (int y = 1; y <= kScreenRows; ++y) {
    EXPECT_EQ(scrolled.Row(y)[0], (Cell{' ', 0x17}));
    EXPECT_EQ(scrolled.RowTrimmed(y), "");
  }
}
