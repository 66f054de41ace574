#include "colour/colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace {

using namespace std::literals;

constexpr uint8_t Attr(int fore, int back = 0, bool blink = false) {
  return static_cast<uint8_t>(fore | (back << 4) | (blink ? 0x80 : 0));
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ColourAnsi, StringOfEachRange) {
  const struct {
    uint8_t colour;
    std::string_view ansi;
  } cases[] = {
      {0, "\x1b[0;30m"},
      {2, "\x1b[0;32m"},
      {6, "\x1b[0;33m"},
      {7, "\x1b[0m"},
      {8, "\x1b[1;30m"},
      {12, "\x1b[1;31m"},
      {15, "\x1b[1;37m"},
      {16, "\x1b[0;5;30m"},
      {20, "\x1b[0;5;31m"},
      {23, "\x1b[0;5;37m"},
      {24, "\x1b[1;5;30m"},
      {31, "\x1b[1;5;37m"},
      {32, ""},
      {255, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ColourAnsi(c.colour).view(), c.ansi) << int(c.colour);
  }
}

TEST(TranslateColourCodes, EveryCodeCharacterSelectsItsColour) {
  const struct {
    char code;
    uint8_t colour;
  } codes[] = {{'.', 0},  {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},
               {'6', 6},  {'7', 7},  {'8', 8},  {'9', 9},  {'0', 10}, {'!', 11},
               {'@', 12}, {'#', 13}, {'$', 14}, {'%', 15}, {')', 20}};
  for (const auto& c : codes) {
    std::string text = "`"s + c.code;
    EXPECT_EQ(TranslateColourCodes(Str255(text)), ColourAnsi(c.colour)) << text;
  }
  // Nothing else is a code, letters included.
  for (char other : "ABaz*(^&-+ "sv) {
    EXPECT_EQ(TranslateColourCodes(Str255("x`"s + other + "y")).view(), "xy") << other;
  }
}

TEST(TranslateColourCodes, Texts) {
  const struct {
    std::string_view text;
    std::string_view result;
  } cases[] = {
      {"", ""},
      {"`%Hi", "\x1b[1;37mHi"},
      {"A`xB", "AB"},
      {"``", ""},
      {"``2", "2"},
      {"`0", "\x1b[1;32m"},
      {"`.", "\x1b[0;30m"},
      {"\x1b[1D", "\x1b[1D"},
      {"a\x01\xb0\tb", "a\x01\xb0\tb"},
      {"ab`", "ab"},  // a backtick at the very end has no code
      {"`", ""},
      {"`4Red`2Green", "\x1b[0;31mRed\x1b[0;32mGreen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranslateColourCodes(Str255(c.text)).view(), c.result) << c.text;
  }
}

TEST(TranslateColourCodes, KeepsTheFirst255Characters) {
  // 100 codes would give 700 characters.
  std::string full = Repeat("\x1b[1;37m", 100);
  EXPECT_EQ(TranslateColourCodes(Str255(Repeat("`%", 100))).view(), full.substr(0, 255));

  // Cut in the middle of an ANSI string; the walk goes on without adding anything.
  std::string text = std::string(250, 'x') + "`%ab";
  EXPECT_EQ(TranslateColourCodes(Str255(text)).view(), std::string(250, 'x') + "\x1b[1;3");
}

// The translation read character by character, in its plainest form: the reference for the
// one that copies the runs between backticks.
std::string PlainTranslation(const std::string& text) {
  static const std::string kCodes = ".1234567890!@#$%)";
  static const int kColours[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      out += text[i];
      continue;
    }
    if (i + 1 >= text.size()) break;
    size_t at = kCodes.find(text[++i]);
    if (at != std::string::npos) out += ColourAnsi(static_cast<uint8_t>(kColours[at])).str();
  }
  return out.substr(0, 255);
}

TEST(TranslateColourCodes, AgreesWithAPlainReadingOnRandomTexts) {
  std::mt19937 rng(11);
  const std::string kAlphabet = "``````ab 2.0)%!@#$~x";
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 256, ' ');
    for (char& c : text) c = kAlphabet[rng() % kAlphabet.size()];
    if (round % 3 == 0) text.resize(std::min<size_t>(text.size(), 40));
    EXPECT_EQ(TranslateColourCodes(Str255(text)).str(), PlainTranslation(text)) << text;
  }
}

// Texts of plain runs of up to 40 characters, which span the blocks the translation copies,
// each run followed by a code (or a dropped backtick pair), cut anywhere up to 255.
std::string RunsAndCodes(std::mt19937& rng) {
  const std::string kCodeCharacters = "%2x`.)";
  const size_t length = rng() % 256;
  std::string text;
  while (text.size() < length) {
    text += std::string(rng() % 41, static_cast<char>('a' + rng() % 26));
    text += '`';
    text += kCodeCharacters[rng() % kCodeCharacters.size()];
  }
  text.resize(length);
  return text;
}

// Texts of 236 to 255 characters with a code at each place near the end, the ANSI string then
// straddling the cut at 255 or the code character cut off. Behind plain characters the
// translation reaches 255 before the text's end; behind dropped codes ("`x", which give
// nothing) it stays short, and only the cut of the text itself applies.
std::vector<std::string> CodesNearTheEnd() {
  std::vector<std::string> texts;
  for (std::string_view filler : {"y"sv, "`x"sv}) {
    for (size_t length = 236; length <= 255; ++length) {
      std::string base = Repeat(filler, 240 / static_cast<int>(filler.size()));
      base.resize(length, 'y');
      for (size_t at = length - 18; at < length; ++at) {
        for (char code : "%x`"sv) {
          std::string text = base;
          text[at] = '`';
          if (at + 1 < length) text[at + 1] = code;
          texts.push_back(text);
        }
      }
    }
  }
  return texts;
}

TEST(TranslateColourCodes, AgreesWithAPlainReadingOnLongRunsAndNearTheCut) {
  std::vector<std::string> texts = CodesNearTheEnd();
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) texts.push_back(RunsAndCodes(rng));
  for (const std::string& text : texts) {
    EXPECT_EQ(TranslateColourCodes(Str255(text)).str(), PlainTranslation(text)) << text;
  }
}

TEST(ColourWrite, ShowsThePlainReadingOfTheDefaultCodeAndTheText) {
  std::vector<std::string> texts = CodesNearTheEnd();
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) texts.push_back(RunsAndCodes(rng));
  for (const std::string& text : texts) {
    for (bool lineEnd : {false, true}) {
      TestMachine shown(TestDrive::kNone);
      TestMachine expected(TestDrive::kNone);
      if (lineEnd) {
        ColourWriteLn(shown, Str255(text));
      } else {
        ColourWrite(shown, Str255(text));
      }
      std::string bytes = PlainTranslation(("`2" + text).substr(0, 255));
      if (lineEnd) bytes = (bytes + "\r\n").substr(0, 255);
      AnsiWrite(expected, Str255(bytes));
      // An ANSI string cut at the end is still being collected: the next write ends it.
      AnsiWrite(shown, "7mZ");
      AnsiWrite(expected, "7mZ");
      EXPECT_TRUE(shown.screen() == expected.screen()) << lineEnd << " " << text;
    }
  }
}

TEST(ColourWrite, DefaultGreenComesFirst) {
  TestMachine tm;
  AnsiWrite(tm, "\x1b[1;33;44m");
  ColourWrite(tm, "ab`4Master");
  EXPECT_EQ(tm.Row(1), "abMaster");
  EXPECT_EQ(tm.screen().At(1, 1).attr, Attr(2));
  EXPECT_EQ(tm.screen().At(3, 1).attr, Attr(4));
  EXPECT_EQ(tm.screen().cursorX, 9);
  EXPECT_EQ(tm.screen().textAttr, Attr(4));  // the last code stays in force
  ColourWrite(tm, "");
  EXPECT_EQ(tm.screen().textAttr, Attr(2));
  EXPECT_EQ(tm.screen().cursorX, 9);
}

TEST(ColourWrite, PrefixCutsAt255Characters) {
  // Pairs of a backtick and "x" vanish, so what survives the cut shows on the screen.
  const struct {
    std::string text;
    std::string_view shown;
  } cases[] = {
      {Repeat("`x", 125) + "abc", "abc"},  // 253: all of it fits behind "`2"
      {Repeat("`x", 126) + "ab", "a"},     // 254 loses its last character
      {Repeat("`x", 126) + "abc", "a"},    // 255 loses its last two
  };
  for (const auto& c : cases) {
    TestMachine tm;
    ColourWrite(tm, Str255(c.text));
    EXPECT_EQ(tm.Row(1), c.shown) << c.text.size();
  }
}

TEST(ColourWriteLn, EndsTheLine) {
  TestMachine tm;
  ColourWriteLn(tm, "");
  EXPECT_EQ(tm.screen().cursorX, 1);
  EXPECT_EQ(tm.screen().cursorY, 2);
  EXPECT_EQ(tm.screen().textAttr, Attr(2));
  ColourWriteLn(tm, "`%ab");
  EXPECT_EQ(tm.Row(2), "ab");
  EXPECT_EQ(tm.screen().At(1, 2).attr, Attr(15));
  EXPECT_EQ(tm.screen().cursorX, 1);
  EXPECT_EQ(tm.screen().cursorY, 3);
}

TEST(ColourWriteLn, LineEndIsCutAt255Characters) {
  // The translation is the 7 characters of the green string and the text.
  const struct {
    int length;  // of the plain text
    int endX, endY;
  } cases[] = {
      {246, 1, 5},  // 253: CR and LF
      {247, 1, 4},  // 254: CR alone
      {248, 9, 4},  // 255: no line end
  };
  for (const auto& c : cases) {
    TestMachine tm;
    ColourWriteLn(tm, Str255(std::string(c.length, 'y')));
    EXPECT_EQ(tm.screen().cursorX, c.endX) << c.length;
    EXPECT_EQ(tm.screen().cursorY, c.endY) << c.length;
  }
}

TEST(TickDelay, RoundsMillisecondsToTicks) {
  const struct {
    int32_t ms;
    int ticks;
  } cases[] = {{0, 0},  {-5, 0}, {-100000, 0}, {27, 0},  {28, 1},   {50, 1},
               {82, 1}, {83, 2}, {137, 2},     {138, 3}, {1099, 20}};
  for (const auto& c : cases) {
    TestMachine tm;
    TickDelay(tm, c.ms);
    EXPECT_EQ(tm.clock.tickWaits, c.ticks) << c.ms;
    EXPECT_EQ(tm.clock.ticks, 1000u + c.ticks) << c.ms;  // returns on the tick boundary
  }
}

TEST(TickDelay, AcrossMidnightLastsOneTickMore) {
  TestMachine tm;
  tm.clock.ticks = kTicksPerDay - 1 - 9;
  TickDelay(tm, 1099);  // 20 ticks
  EXPECT_EQ(tm.clock.ticks, 11u);
  EXPECT_EQ(tm.clock.tickWaits, 21);
}

// The delay's ticks are rounded as the maths library's lround rounds, halves away from zero:
// every millisecond count up to a few minutes either way, the counts next to each half tick,
// and the ends of the range.
TEST(TickDelay, TicksAreRoundedLikeLround) {
  std::vector<int32_t> counts = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX};
  for (int32_t ms = -300000; ms <= 300000; ++ms) counts.push_back(ms);
  for (int32_t half = 1; half < 2000000; half += 2) {
    const auto near = static_cast<int32_t>(half * kMsPerTick / 2);
    for (int32_t d = -1; d <= 1; ++d) {
      counts.push_back(near + d);
      counts.push_back(-(near + d));
    }
  }
  for (int32_t ms : counts) {
    ASSERT_EQ(DelayTicks(ms), std::lround(ms / kMsPerTick)) << ms << " ms";
  }
}

// A clock that gives up instead of waiting for a count that never comes.
class ImpatientClock : public FakeClock {
 public:
  void WaitForTick() override {
    if (tickWaits >= 100) throw ScriptEnded{};
    FakeClock::WaitForTick();
  }
};

TEST(TickDelay, RefusesADelayBeyondTheNextDay) {
  TestMachine tm;
  ImpatientClock clock;
  tm.machine.clock = &clock;
  int32_t twoDays = static_cast<int32_t>(std::lround(2 * kTicksPerDay * 54.925529502));
  EXPECT_NO_THROW(TickDelay(tm, twoDays));
  EXPECT_EQ(clock.tickWaits, 0);
}

// A keyboard that notes the screen row and the ticks waited at the moment of the key.
class WatchingKeys : public ScriptedKeys {
 public:
  explicit WatchingKeys(TestMachine& tm) : tm_(tm) {}
  uint8_t NextKey() override {
    rowAtKey = tm_.Row(row);
    waitsAtKey = tm_.clock.tickWaits;
    return ScriptedKeys::NextKey();
  }
  int row = 1;
  std::string rowAtKey;
  int waitsAtKey = -1;

 private:
  TestMachine& tm_;
};

TEST(PauseMore, DrawsTheWordWaitsAndWipesIt) {
  TestMachine tm;
  WatchingKeys keys(tm);
  tm.machine.keys = &keys;
  keys.row = 2;
  keys.Type("q");
  PauseMore(tm);
  EXPECT_EQ(keys.rowAtKey, "<MORE>");
  EXPECT_EQ(keys.waitsAtKey, 6);  // one tick a letter
  EXPECT_EQ(tm.clock.tickWaits, 12);
  EXPECT_EQ(keys.reads, 1);
  EXPECT_TRUE(tm.Row(1).empty());
  EXPECT_TRUE(tm.Row(2).empty());
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(tm.screen().At(x, 2), (Cell{' ', Attr(2)})) << x;
  EXPECT_EQ(tm.screen().cursorX, 7);
  EXPECT_EQ(tm.screen().cursorY, 2);
  EXPECT_EQ(tm.screen().textAttr, Attr(2));
}

TEST(PauseMore, StartsOnANewLineAfterText) {
  TestMachine tm;
  ColourWrite(tm, "`%text");
  tm.keys.Type("x");
  PauseMore(tm);
  EXPECT_EQ(tm.Row(1), "text");
  EXPECT_EQ(tm.screen().cursorX, 7);
  EXPECT_EQ(tm.screen().cursorY, 2);
  ColourWrite(tm, "next");  // continues on the prompt's line
  EXPECT_EQ(tm.Row(2), "      next");
}

TEST(PauseMore, ReadsOnlyTheFirstCharacterOfAnExtendedKey) {
  TestMachine tm;
  tm.keys.Extended(59);
  PauseMore(tm);
  EXPECT_EQ(tm.keys.reads, 1);
  ASSERT_EQ(tm.keys.keys.size(), 1u);
  EXPECT_EQ(tm.keys.keys.front(), 59);
}

}  // namespace
