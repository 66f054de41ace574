// Line input on the machine, with a scripted keyboard: what is returned, what is echoed.

#include "machine/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture.h"

namespace {

// One typing session on a fresh machine. What before holds shows in row1 but must not come back in
// line, as with "> " and "x y". A case that leaves row2 out still has that row compared, with the
// empty string, so a stray wrap fails it.
struct LineCase {
  const char* name;
  std::string before;     // written on row 1 first
  std::string keys;       // typed; Enter ends the line
  std::string line;       // what ReadLine returns
  std::string row1;       // row 1 afterwards, without trailing blanks
  std::string row2 = "";  // row 2 afterwards, where a long echo wraps to
};

// The letters run on from a to z and start over, so a lost or doubled character shifts all that
// follow and shows up in the comparison. A shorter result is the beginning of a longer one:
// Chars(126).substr(80) is what 126 typed characters leave on row 2.
std::string Chars(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(ReadLine, LimitFilterAndBackspace) {
  // \x08 and \x0d are left out, since they act as Backspace and Enter, and so is \0, which starts
  // a two-byte key and would swallow the byte after it.
  const std::string control = {'\x01', '\x07', '\x09', '\x0a', '\x1b', '\x1f', '\x7f'};
  const LineCase cases[] = {
      {"typed and echoed", "", "abc\r", "abc", "abc"},
      {"echo after what stood on the row", "> ", "x y\r", "x y", "> x y"},
      {"126 characters are taken", "", Chars(126) + "\r", Chars(126), Chars(80),
       Chars(126).substr(80)},
      {"the 127th and later are dropped, unechoed", "", Chars(130) + "\r", Chars(126), Chars(80),
       Chars(126).substr(80)},
      {"at the limit Backspace makes room again", "", Chars(126) + "\bZ!\r", Chars(125) + "Z",
       Chars(80), (Chars(125) + "Z").substr(80)},
      {"control characters are dropped, unechoed", "", "a" + control + "b\r", "ab", "ab"},
      {"a key without a character is dropped with its scan code", "",
       std::string("a\0\x48"
                   "b\r",
                   5),
       "ab", "ab"},
      {"Backspace erases the last character on the screen", "", "abc\b\r", "ab", "ab"},
      {"Backspace twice, then more", "", "abc\b\bxy\r", "axy", "axy"},
      {"Backspace on an empty line does nothing", "P", "\b\bx\r", "x", "Px"},
      {"DEL is no Backspace", "", "ab\x7f\r", "ab", "ab"},
      {"only Enter", "", "\r", "", ""},
      {"Backspace at the start of the wrapped row erases the row above's last character", "",
       Chars(81) + "\b\b\r", Chars(79), Chars(79), ""},
      {"a wrapped echo erased whole, then a path typed", "P",
       std::string(85, 'A') + std::string(85, '\b') + "C:\\ZOTH\r", "C:\\ZOTH", "PC:\\ZOTH", ""},
      {"typed again after an erase across the wrap, the echo wraps again", "", Chars(80) + "\bXY\r",
       Chars(79) + "XY", Chars(79) + "X", "Y"},
  };
  for (const LineCase& c : cases) {
    TestMachine t;
    WriteText(t, c.before);
    t.keys.Type(c.keys);
    Str255 line = ReadLine(t);
    EXPECT_EQ(line.view(), c.line) << c.name;
    EXPECT_EQ(t.Row(1), c.row1) << c.name;
    EXPECT_EQ(t.Row(2), c.row2) << c.name;
    // The count stays at zero even where \x07 is typed, where the line is full and where Backspace
    // meets an empty line.
    EXPECT_EQ(t.screen().bells, 0) << c.name;
    // Keys past the limit are dropped but still taken from the queue, up to and including Enter.
    EXPECT_TRUE(t.keys.keys.empty()) << c.name << ": Enter ends the line";
  }
}

// On the bottom row the wrap scrolls the screen: Backspace still erases the row above.
TEST(ReadLine, BackspaceAfterAWrapThatScrolled) {
  TestMachine t;
  MoveCursor(t, 1, kScreenRows);
  // Of 82 characters 80 fill the bottom row and two go below it after the scroll. Three Backspaces
  // take those two and then column 80 of the row above, which leaves 79.
  t.keys.Type(Chars(82) + "\b\b\b\r");
  EXPECT_EQ(ReadLine(t).view(), Chars(79));
  EXPECT_EQ(t.Row(kScreenRows - 1), Chars(79));
  EXPECT_EQ(t.Row(kScreenRows), "");
}

TEST(ReadLine, EchoesInTheCurrentColoursAndEndsTheLine) {
  TestMachine t;
  SetTextColour(t, 14);
  // Background 1 in the high four bits and text colour 14 in the low ones make the attribute 0x1E
  // expected below.
  t.screen().SetBackColour(1);
  t.keys.Type("ab\b\r");
  ReadLine(t);
  EXPECT_EQ(t.screen().At(1, 1), (Cell{'a', 0x1E}));
  EXPECT_EQ(t.screen().At(2, 1), (Cell{' ', 0x1E}));  // erased with a blank
  EXPECT_EQ(t.screen().cursorX, 1);
  EXPECT_EQ(t.screen().cursorY, 2);
}

TEST(ReadLine, LongLineWrapsOntoTheNextRow) {
  TestMachine t;
  // The Backspace leaves 99 characters: 80 on row 1 and 19 on row 2. Enter then moves the cursor
  // to row 3.
  t.keys.Type(Chars(100) + "\b\r");
  Str255 line = ReadLine(t);
  EXPECT_EQ(line.view(), Chars(99));
  EXPECT_EQ(t.Row(1), Chars(80));
  EXPECT_EQ(t.Row(2), Chars(99).substr(80));
  EXPECT_EQ(t.screen().cursorY, 3);
}

}  // namespace
