/*
 * Runs the main menu, the credits and the command prompt on a TestMachine with typed keys, then
 * compares rows, cell colours, the cursor and the number of key reads. The menu keeps asking until
 * the exit key, so its tests run it inside RunUntilEnd and mostly expect the keys to run out at
 * the next read; what is on the screen at that moment is what they check. The expected menu comes
 * from one shared screen, while the prompt's own tests call MenuPrompt directly and look at its
 * result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "installer/installer.h"
#include "tests/fixture.h"

namespace {

// The main menu's screen as the end-to-end tests expect it on the terminal.
const std::vector<std::string>& MenuRows() {
  // Loaded on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<std::string> rows = ExpectedScreen("main_menu.txt");
  return rows;
}

// Rows 1 to 18: the menu and the prompt block up to the command line.
void ExpectMenuScreen(const TestMachine& t) {
  // Screen rows count from 1 and the vector from 0. Row 19 is left to the callers, because the
  // echoed key makes it differ from test to test.
  for (int y = 1; y <= 18; ++y) EXPECT_EQ(t.Row(y), MenuRows()[y - 1]) << "row " << y;
}

TEST(MainMenu, DrawsTheMenuInColourAndWaitsAtThePrompt) {
  TestMachine t;
  // No key is typed, so the menu stops at its first read with the screen just drawn.
  EXPECT_TRUE(RunUntilEnd([&] { MainMenu(t); }).keysRanOut());
  ExpectMenuScreen(t);
  EXPECT_EQ(t.Row(19), MenuRows()[18]);
  EXPECT_EQ(t.Row(20), "");
  EXPECT_EQ(t.screen().At(3, 2), (Cell{'I', 0x0F}));    // title in white
  EXPECT_EQ(t.screen().At(3, 4), (Cell{'T', 0x02}));    // text in green
  EXPECT_EQ(t.screen().At(13, 8), (Cell{'s', 0x0A}));   // "same" in light green
  EXPECT_EQ(t.screen().At(6, 11), (Cell{'I', 0x05}));   // the key letter in magenta
  EXPECT_EQ(t.screen().At(15, 11), (Cell{'T', 0x0D}));  // module name initials
  EXPECT_EQ(t.screen().At(3, 16), (Cell{'I', 0x05}));   // prompt name in magenta
  EXPECT_EQ(t.screen().At(17, 19), (Cell{'M', 0x04}));  // "Master" in red
  // The prompt text ends with its colon in column 24 and a blank in 25, so the key will be echoed
  // in column 26.
  EXPECT_EQ(t.screen().cursorX, 26);
  EXPECT_EQ(t.screen().cursorY, 19);
}

TEST(MainMenu, QuitKeysWriteThePromptAgainBelowWithoutClearing) {
  struct Case {
    const char* key;
    const char* row19;  // the echo shows the key before it is mapped
  } cases[] = {
      {"Q", "  Your command, Master : Q"},        {"q", "  Your command, Master : Q"},
      {"R", "  Your command, Master : R"},        {"r", "  Your command, Master : R"},
      {"\r", "  Your command, Master :"},          // the echoed CR returns to column 1
      {"\x00\x51", "  Your command, Master : Q"},  // Page Down: 0, then 81 = "Q"
  };
  for (const Case& c : cases) {
    TestMachine t;
    // Page Down begins with a zero byte, where strlen would give 0; its length 2 is passed
    // instead.
    t.keys.Type(std::string_view(c.key, c.key[0] ? std::strlen(c.key) : 2));
    EXPECT_TRUE(RunUntilEnd([&] { MainMenu(t); }).keysRanOut());
    ExpectMenuScreen(t);
    EXPECT_EQ(t.Row(19), c.row19);
    EXPECT_EQ(t.Row(20), "");
    // The second prompt block ends on row 24 of 25, so nothing has scrolled and rows 1 to 18 can
    // still be compared with the first drawing.
    EXPECT_EQ(t.Row(21), "  Install (? for Menu)") << c.row19;
    EXPECT_EQ(t.Row(22), "  (C,E,I)");
    EXPECT_EQ(t.Row(23), "");
    EXPECT_EQ(t.Row(24), "  Your command, Master :");
  }
}

TEST(MainMenu, RedrawKeysClearAndDrawTheWholeMenu) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;
  } cases[] = {
      {"?", {'?'}},
      {"F5 is the code of ?", {0, 63}},
      {"credits then a key", {'c', 'x'}},
      {"F9 is the code of C", {0, 67, 'x'}},
  };
  for (const Case& c : cases) {
    TestMachine t;
    for (uint8_t k : c.keys) t.keys.keys.push_back(k);
    EXPECT_TRUE(RunUntilEnd([&] { MainMenu(t); }).keysRanOut());
    ExpectMenuScreen(t);
    EXPECT_EQ(t.Row(20), "") << c.name;
    // An extended key costs two reads: F9 is 0 and 67, and the "x" after it answers the pause of
    // the credits, which makes 3. The read that finds no key left is not counted.
    EXPECT_EQ(t.keys.reads, static_cast<int>(c.keys.size())) << c.name;
  }
}

TEST(MainMenu, RejectedKeyStaysEchoedWithTheCursorOnIt) {
  TestMachine t;
  t.keys.Type("x");
  EXPECT_TRUE(RunUntilEnd([&] { MainMenu(t); }).keysRanOut());
  EXPECT_EQ(t.Row(19), "  Your command, Master : X");
  EXPECT_EQ(t.screen().At(26, 19), (Cell{'X', 0x02}));
  // The cursor is back on the echoed letter, so text written next would cover it.
  EXPECT_EQ(t.screen().cursorX, 26);
  EXPECT_EQ(t.Row(20), "");
}

TEST(MainMenu, ExitShowsTheExitScreenAndReturnsAfterAKey) {
  TestMachine t;
  // The "e" chooses the exit and the blank answers the pause on the exit screen.
  t.keys.Type("e ");
  EXPECT_TRUE(RunUntilEnd([&] { MainMenu(t); }).returned());
  EXPECT_EQ(t.Row(1), "");
  EXPECT_EQ(t.Row(2), "");
  EXPECT_EQ(t.Row(3), "  Be on the lookout for our next Production of \"Ostrevane!\"");
  EXPECT_EQ(t.Row(4), "    -= Maren Holt =-");
  EXPECT_EQ(t.Row(5), "");
  EXPECT_EQ(t.Row(6), "");
  EXPECT_EQ(t.Row(7), "");  // "<MORE>" wiped
  // One column past the six that "<MORE>" took up.
  EXPECT_EQ(t.screen().cursorX, 7);
  EXPECT_EQ(t.screen().cursorY, 7);
}

TEST(ShowCredits, KeepsTheLayoutAndWaitsForAKey) {
  TestMachine t;
  t.keys.Type(" ");
  ShowCredits(t);
  EXPECT_EQ(t.Row(2), "  The Credits. . .");
  EXPECT_EQ(t.Row(3), MenuRows()[2]);
  EXPECT_EQ(t.Row(15), "                    -= Tessarine Software =-");
  // Compared only up to the first letter: 17 blanks and the M make 18 characters.
  EXPECT_EQ(t.Row(16).substr(0, 18), "                 M");
  EXPECT_EQ(t.Row(17).substr(0, 17), "                T");
  for (int y = 4; y <= 14; ++y) EXPECT_EQ(t.Row(y).substr(0, 2), "  ") << y;
  EXPECT_EQ(t.keys.reads, 1);
}

// Enter, Q and R answer for each other: Enter or Q gives R when the set holds R but no Q, and Q
// comes back when it holds neither, even though Q is not in the set. Other keys outside the set
// are read and passed over, so "xz1a" with only A allowed takes 4 reads.
TEST(MenuPrompt, ReturnsByTheTableOfKeys) {
  struct Case {
    const char* keys;  // pressed in turn
    CharSet set;
    char result;
    int reads;
  } cases[] = {
      {"c", {'C', 'E'}, 'C', 1}, {"\r", {'Q'}, 'Q', 1}, {"q", {'Q', 'R'}, 'Q', 1},
      {"\r", {'R'}, 'R', 1},     {"Q", {'R'}, 'R', 1},  {"\r", {'A'}, 'Q', 1},
      {"Q", {}, 'Q', 1},         {"r", {'R'}, 'R', 1},  {"R", {'A'}, 'Q', 1},
      {"xz1a", {'A'}, 'A', 4},   {"`?", {'?'}, '?', 2},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.keys.Type(c.keys);
    EXPECT_EQ(MenuPrompt(t, false, "", c.set), c.result) << c.keys;
    EXPECT_EQ(t.keys.reads, c.reads) << c.keys;
  }
}

TEST(MenuPrompt, BuildsThePromptBlockFromTheSet) {
  {
    TestMachine t;
    t.keys.Type("q");
    // The letters are listed in order and the 1 is left out. The name's own trailing blank and the
    // two before the bracket make the three blanks in the row.
    MenuPrompt(t, true, "Menu ", {'Z', 'B', '1'});
    EXPECT_EQ(t.Row(2), "  Menu   (B,Z)");  // no "?": the letters follow on the name's line
    EXPECT_EQ(t.Row(3), "");
    EXPECT_EQ(t.Row(4), "  Your command, Master : Q");
    EXPECT_EQ(t.screen().cursorY, 5);
  }
  {
    TestMachine t;
    t.keys.Type("\r");
    // With "?" in the set the hint takes the name's line and the letters move to the next row,
    // where the brackets stay empty because "?" is no letter.
    MenuPrompt(t, true, "X", {'?'});
    EXPECT_EQ(t.Row(2), "  X(? for Menu)");
    EXPECT_EQ(t.Row(3), "  ()");
  }
  {
    TestMachine t;
    t.keys.Type("q");
    // Without the prompt block the name is not shown: only two blanks and the echo, then the
    // cursor goes to the start of the next row.
    MenuPrompt(t, false, "ignored", {});
    EXPECT_EQ(t.Row(1), "  Q");
    EXPECT_EQ(t.screen().cursorY, 2);
    EXPECT_EQ(t.screen().cursorX, 1);
  }
}

}  // namespace
