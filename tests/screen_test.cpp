#include "machine/screen.h"

#include <gtest/gtest.h>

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
