#include "ansi/ansi.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture.h"

namespace {

// The text with each "~" turned into ESC, so sequences read as they are written.
std::string E(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '~') c = '\x1b';
  }
  return out;
}

void Write(Machine& m, std::string_view s) {
  AnsiWrite(m, Str255(E(s)));
}

bool ScreenBlank(const TestMachine& tm) {
  for (int y = 1; y <= kScreenRows; ++y) {
    if (!tm.Row(y).empty()) return false;
  }
  return true;
}

// PC attribute byte: foreground, background, blink.
constexpr uint8_t Attr(int fore, int back = 0, bool blink = false) {
  return static_cast<uint8_t>(fore | (back << 4) | (blink ? 0x80 : 0));
}

struct ColourCase {
  const char* before;  // written first
  const char* text;
  uint8_t attr;  // the colours of later output afterwards
};

TEST(AnsiColours, SequencesLeaveTheseColours) {
  const ColourCase cases[] = {
      {"", "~[0m", Attr(7)},
      {"~[1;33;44m", "~[0m", Attr(7)},
      {"~[1;33;44m", "~[0J", Attr(7)},  // J is a colour command like m
      {"~[0;44m", "", Attr(7, 1)},
      {"", "~[0;1m", Attr(15)},
      {"", "~[0;5m", Attr(7, 0, true)},
      {"", "~[0;1;5m", Attr(15)},  // the last fix-up takes blinking off again
      {"", "~[0;44;5m", Attr(7, 1, true)},
      {"", "~[0;32;44m", Attr(2, 1)},
      // Bold and blink act only on the colours after them.
      {"", "~[1;33m", Attr(14)},
      {"", "~[33;1m", Attr(6)},
      {"~[33;1m", "~[32m", Attr(10)},
      // With bold off, 5 alone shows nothing; the next colour blinks.
      {"", "~[5m", Attr(7)},
      {"~[5m", "~[33m", Attr(6, 0, true)},
      // No attribute but 1, or none known: the bright form of the current colour.
      {"", "~[m", Attr(8)},
      {"", "~[J", Attr(8)},
      {"", "~[1m", Attr(8)},
      {"", "~[4m", Attr(8)},
      {"~[0;5;31m", "~[m", Attr(12)},
      {"~[0;5;31m~[m", "~[32m", Attr(2, 0, true)},  // blink stayed on for later colours
      // Two digits at most: 100 is 10 and then 0.
      {"~[1;33;44m", "~[100m", Attr(7)},
      {"~[1;33;44m", "~[333m", Attr(14, 1)},  // 33 and 3
      // The strings of the colour codes.
      {"~[0;44m", "~[0;31m", Attr(4)},
      {"~[0;44m", "~[1;36m", Attr(11, 1)},
      {"~[0;5;31m", "~[1;36m", Attr(11, 0, true)},
      {"~[0;44m", "~[0;5;35m", Attr(5, 0, true)},
      {"~[0;44m", "~[1;5;37m", Attr(15, 1, true)},
      {"", "~[1;5;34m", Attr(9, 0, true)},
      {"~[1;5;34m", "~[1;32m", Attr(10, 0, true)},
      {"~[1;5;34m", "~[0;32m", Attr(2)},
      {"~[1;5;34m", "~[2J", Attr(9)},
      // ESC ESC [ is still a sequence.
      {"", "~~[1;32m", Attr(10)},
  };
  for (const ColourCase& c : cases) {
    TestMachine tm;
    Write(tm, c.before);
    Write(tm, c.text);
    EXPECT_EQ(tm.screen().textAttr, c.attr) << c.before << " then " << c.text;
    EXPECT_TRUE(ScreenBlank(tm)) << c.text;
    EXPECT_EQ(tm.screen().cursorX, 1) << c.text;
    EXPECT_EQ(tm.screen().cursorY, 1) << c.text;
  }
}

struct CursorCase {
  int x, y;
  const char* text;
  int endX, endY;
};

TEST(AnsiCursor, MovesAndPositions) {
  const CursorCase cases[] = {
      {1, 3, "~[5A", 1, 3},  // would leave the screen: no move, no stop at row 1
      {1, 3, "~[2A", 1, 1},
      {4, 9, "~[A", 4, 8},
      {4, 9, "~[0A", 4, 9},
      {1, 25, "~[B", 1, 25},
      {1, 24, "~[B", 1, 25},
      {2, 1, "~[79C", 2, 1},
      {1, 1, "~[79C", 80, 1},
      {1, 1, "~[1D", 1, 1},
      {5, 1, "~[D", 4, 1},
      {5, 20, "~[123A", 5, 8},  // only two digits are read
      {7, 7, "~[H", 1, 1},
      {7, 7, "~[f", 1, 1},
      {7, 7, "~[10;5H", 5, 10},
      {7, 7, "~[3;12f", 12, 3},
      {7, 7, "~[5H", 1, 5},
      {7, 7, "~[5;H", 1, 5},
      {7, 7, "~[;10H", 10, 1},
      {7, 7, "~[10x5H", 5, 10},  // the column is read behind the row's digits, whatever is there
      {7, 7, "~[2;3;4H", 3, 2},
      {7, 7, "~[0;0H", 7, 7},
      {7, 7, "~[26;1H", 7, 7},
      {7, 7, "~[10;81H", 7, 7},
      {7, 7, "~[u", 7, 7},  // nothing saved yet: column 0, row 0
      {7, 7, "~[3;4H~[s~[20;30H~[u", 4, 3},
      {1, 20, "~[12~[5A", 1, 8},  // one sequence [12[5A
  };
  for (const CursorCase& c : cases) {
    TestMachine tm;
    MoveCursor(tm, c.x, c.y);
    Write(tm, c.text);
    EXPECT_EQ(tm.screen().cursorX, c.endX) << c.text << " from " << c.x << "," << c.y;
    EXPECT_EQ(tm.screen().cursorY, c.endY) << c.text << " from " << c.x << "," << c.y;
    EXPECT_TRUE(ScreenBlank(tm)) << c.text;
  }
}

TEST(AnsiCommands, ClearScreenThroughAttribute2) {
  for (const char* seq : {"~[2J", "~[2m"}) {
    TestMachine tm;
    Write(tm, "hello\r\nworld");
    Write(tm, seq);
    EXPECT_TRUE(ScreenBlank(tm)) << seq;
    EXPECT_EQ(tm.screen().cursorX, 1);
    EXPECT_EQ(tm.screen().cursorY, 1);
  }
}

TEST(AnsiCommands, EraseToEndOfRowIgnoresParameters) {
  for (const char* seq : {"~[K", "~[2K", "~[1k"}) {
    TestMachine tm;
    Write(tm, "abcdef\r\nnext");
    MoveCursor(tm, 3, 1);
    Write(tm, seq);
    EXPECT_EQ(tm.Row(1), "ab") << seq;
    EXPECT_EQ(tm.Row(2), "next") << seq;
    EXPECT_EQ(tm.screen().cursorX, 3);
    EXPECT_EQ(tm.screen().cursorY, 1);
  }
}

TEST(AnsiCommands, ShiftOutEndsASequenceThatIsWrittenAsALine) {
  TestMachine tm;
  MoveCursor(tm, 5, 1);
  Write(tm, "~[1;2\x0e");
  EXPECT_EQ(tm.Row(1), "    [1;2\x0e");
  EXPECT_EQ(tm.screen().cursorX, 1);
  EXPECT_EQ(tm.screen().cursorY, 2);
  Write(tm, "~[1;33mZ");  // the display goes on normally
  EXPECT_EQ(tm.screen().At(1, 2), (Cell{'Z', Attr(14)}));
}

struct TabCase {
  int x;
  int spaces;
  int endX, endY;
};

TEST(AnsiText, TabStopsAtMultiplesOfEight) {
  const TabCase cases[] = {
      {1, 7, 8, 1}, {8, 8, 16, 1}, {9, 7, 16, 1}, {79, 1, 80, 1}, {80, 8, 8, 2}};
  for (const TabCase& c : cases) {
    TestMachine tm;
    Write(tm, "~[0;44m");
    MoveCursor(tm, c.x, 1);
    Write(tm, "\t");
    EXPECT_EQ(tm.screen().cursorX, c.endX) << "from column " << c.x;
    EXPECT_EQ(tm.screen().cursorY, c.endY) << "from column " << c.x;
    int written = 0;
    for (int y = 1; y <= kScreenRows; ++y) {
      for (int x = 1; x <= kScreenCols; ++x)
        written += tm.screen().At(x, y) == Cell{' ', Attr(7, 1)};
    }
    EXPECT_EQ(written, c.spaces) << "from column " << c.x;
  }
}

TEST(AnsiText, FormFeedAndTabActInsideASequence) {
  TestMachine tm;
  Write(tm, "old text");
  Write(tm, "~[0;3\f1m");
  EXPECT_TRUE(ScreenBlank(tm));
  EXPECT_EQ(tm.screen().textAttr, Attr(4));
  Write(tm, "~[1;\t32mX");
  EXPECT_EQ(tm.Row(1), "       X");
  EXPECT_EQ(tm.screen().At(8, 1).attr, Attr(10));
}

TEST(AnsiText, PlainCharactersGoToTheConsole) {
  TestMachine tm;
  Write(tm, "ab\r\ncd");
  EXPECT_EQ(tm.Row(1), "ab");
  EXPECT_EQ(tm.Row(2), "cd");
  EXPECT_EQ(tm.screen().At(1, 1).attr, Attr(7));
}

TEST(AnsiText, LoneEscIsWrittenAndSwallowsTheNextCharacter) {
  TestMachine tm;
  Write(tm, "~[1;5;34m");
  Write(tm, "a~xb~\rc");
  EXPECT_EQ(tm.Row(1),
            "a\x1b"
            "b\x1b"
            "c");
  EXPECT_EQ(tm.screen().At(2, 1).attr, Attr(9, 0, true));  // the colour stays on the screen
  Write(tm, "~[32m");                                      // but bold and blink are off
  EXPECT_EQ(tm.screen().textAttr, Attr(2));
}

TEST(AnsiText, LoneEscInsideASequenceDropsIt) {
  TestMachine tm;
  Write(tm, "~[1;3~x2m");
  EXPECT_EQ(tm.Row(1),
            "\x1b"
            "2m");
}

TEST(AnsiText, SequenceSplitOverCalls) {
  TestMachine tm;
  Write(tm, "~[1;3");
  Write(tm, "");  // an empty text changes nothing
  Write(tm, "2mG");
  EXPECT_EQ(tm.screen().At(1, 1), (Cell{'G', Attr(10)}));
  EXPECT_EQ(tm.Row(1), "G");
}

TEST(AnsiText, EscAloneAtTheEndOfACallWaitsForTheNext) {
  TestMachine tm;
  Write(tm, "a~");
  Write(tm, "[1;33mb");
  EXPECT_EQ(tm.Row(1), "ab");
  EXPECT_EQ(tm.screen().At(2, 1).attr, Attr(14));
}

TEST(AnsiText, CarriageReturnAbandonsASequence) {
  TestMachine tm;
  Write(tm, "abcd~[0;3\r\nA");
  EXPECT_EQ(tm.Row(1), "abcd");
  EXPECT_EQ(tm.screen().At(5, 2), (Cell{'A', Attr(7)}));  // the CR was not written
  Write(tm, "~[1;33mB");
  EXPECT_EQ(tm.screen().At(6, 2), (Cell{'B', Attr(14)}));
  // Nothing of the abandoned sequence is left to join the next one.
  MoveCursor(tm, 1, 10);
  Write(tm, "~[5\r~[A");
  EXPECT_EQ(tm.screen().cursorY, 9);
}

TEST(AnsiText, OverlongSequenceIsWrittenAsALineOfItsFirst255Characters) {
  TestMachine tm;
  Write(tm, "~[" + std::string(200, '1'));
  Write(tm, std::string(100, '1') + "m");
  std::string line = "[" + std::string(254, '1');
  EXPECT_EQ(tm.Row(1), line.substr(0, 80));
  EXPECT_EQ(tm.Row(2), line.substr(80, 80));
  EXPECT_EQ(tm.Row(3), line.substr(160, 80));
  EXPECT_EQ(tm.Row(4), line.substr(240));  // the final "m" was dropped
  EXPECT_EQ(tm.screen().cursorX, 1);
  EXPECT_EQ(tm.screen().cursorY, 5);
  EXPECT_EQ(tm.screen().textAttr, Attr(7));
  Write(tm, "~[1;33mZ");
  EXPECT_EQ(tm.screen().At(1, 5), (Cell{'Z', Attr(14)}));
}

TEST(AnsiText, SequenceOf255CharactersIsStillCarriedOut) {
  TestMachine tm;
  // "[", 252 semicolons, "1", "m": the "m" is the 255th character.
  Write(tm, "~[" + std::string(100, ';'));
  Write(tm, std::string(152, ';') + "1m");
  EXPECT_TRUE(ScreenBlank(tm));
  EXPECT_EQ(tm.screen().textAttr, Attr(8));
}

TEST(AnsiText, CarriageReturnAbandonsAnOverlongSequence) {
  TestMachine tm;
  Write(tm, "~[" + std::string(253, '1'));
  Write(tm, "111\rX");
  EXPECT_EQ(tm.Row(1), "X");
  EXPECT_TRUE(tm.Row(2).empty());
}

}  // namespace
