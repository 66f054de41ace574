/*
 * Checks how KeyDecoder turns the bytes a terminal sends into the key bytes a DOS program reads.
 * Decode drives a fresh decoder through a whole byte string, pauses included, and hands back the
 * keys it collected, so the table tests compare one input string with one output string. Extended
 * keys are two bytes in that output, a zero and a scan code, built by Ext. The last test feeds a
 * decoder by hand to watch Pending change between bytes.
 */
#include "display/keydecode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds bytes; a '|' in them stands for a pause long enough to time out. Returns the keys.
std::string Decode(std::string_view bytes, bool* interrupted = nullptr) {
  // A new decoder for each call keeps a half-read sequence or an interrupt from reaching the next
  // case.
  KeyDecoder d;
  for (char c : bytes) {
    if (c == '|') {
      if (d.Pending()) d.Timeout();
    } else {
      d.Feed(static_cast<uint8_t>(c));
    }
  }
  // The end of the input counts as a pause too. A lone Esc is still pending here, and only the
  // timeout turns it into a key.
  if (d.Pending()) d.Timeout();
  if (interrupted) *interrupted = d.interrupted();
  return std::string(d.keys().begin(), d.keys().end());
}

// Ext(72) is the bytes 0 and 72. The zero is added by count because a literal "\0" would convert
// to an empty string.
std::string Ext(uint8_t scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

struct Case {
  const char* name;
  std::string bytes;
  std::string keys;
};

TEST(KeyDecoder, TurnsTerminalBytesIntoDosKeys) {
  // A pause drops an unfinished sequence: in "\x1b[1|A" the timeout discards Esc [ 1, so the A
  // after it is plain text.
  const Case cases[] = {
      {"plain text", "aZ 9~", "aZ 9~"},
      {"Enter as CR", "\r", "\r"},
      {"Enter as LF", "\n", "\r"},
      {"Backspace as DEL", "\x7f", "\b"},
      {"Backspace as BS", "\b", "\b"},
      {"Tab", "\t", "\t"},
      {"lone Esc", "\x1b", "\x1b"},
      {"Esc then a key after a pause", "\x1b|x", "\x1bx"},
      {"Esc twice", "\x1b\x1b", "\x1b\x1b"},
      {"Esc Esc starting a sequence", std::string("\x1b\x1b[A"), "\x1b" + Ext(72)},
      {"Alt with a key is dropped",
       "\x1b"
       "x"
       "y",
       "y"},
      {"Ctrl-@ as the PC gives it", std::string(1, '\0'), Ext(3)},
      // xterm and tmux
      {"Up", "\x1b[A", Ext(72)},
      {"Down", "\x1b[B", Ext(80)},
      {"Right", "\x1b[C", Ext(77)},
      {"Left", "\x1b[D", Ext(75)},
      {"Home CSI H", "\x1b[H", Ext(71)},
      {"End CSI F", "\x1b[F", Ext(79)},
      {"Up with a modifier", "\x1b[1;5A", Ext(72)},
      {"Shift-Tab", "\x1b[Z", Ext(15)},
      {"Home 1~", "\x1b[1~", Ext(71)},
      {"Ins", "\x1b[2~", Ext(82)},
      {"Del", "\x1b[3~", Ext(83)},
      {"End 4~", "\x1b[4~", Ext(79)},
      {"PgUp", "\x1b[5~", Ext(73)},
      {"PgDn", "\x1b[6~", Ext(81)},
      {"PgDn with a modifier", "\x1b[6;2~", Ext(81)},
      {"rxvt Home", "\x1b[7~", Ext(71)},
      {"rxvt End", "\x1b[8~", Ext(79)},
      {"F1 11~", "\x1b[11~", Ext(59)},
      {"F5", "\x1b[15~", Ext(63)},
      {"F6", "\x1b[17~", Ext(64)},
      {"F9", "\x1b[20~", Ext(67)},
      {"F10", "\x1b[21~", Ext(68)},
      {"F11", "\x1b[23~", Ext(133)},
      {"F12", "\x1b[24~", Ext(134)},
      // SS3 forms
      {"F1 SS3", "\x1bOP", Ext(59)},
      {"F4 SS3", "\x1bOS", Ext(62)},
      {"Up SS3", "\x1bOA", Ext(72)},
      {"Home SS3", "\x1bOH", Ext(71)},
      {"End SS3", "\x1bOF", Ext(79)},
      {"keypad Enter SS3", "\x1bOM", "\r"},
      {"keypad 7 SS3", "\x1bOw", "7"},
      // the Linux console
      {"Linux F1", "\x1b[[A", Ext(59)},
      {"Linux F5", "\x1b[[E", Ext(63)},
      // dropped
      {"unknown tilde", "\x1b[99~", ""},
      {"unknown letter", "\x1b[5q", ""},
      {"private report", "\x1b[?1;2c", ""},
      {"unknown SS3", "\x1bOz", ""},
      {"sequence cut off by a pause", "\x1b[1|A", "A"},
      {"keys around a sequence", "a\x1b[Ab", "a" + Ext(72) + "b"},
      {"two sequences in one read", "\x1b[5~\x1b[6~", Ext(73) + Ext(81)},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, TurnsUtf8IntoCp437WhereItExists) {
  // Glyphs with CP437 codes below 32 give no key: the left arrow is code 27 and would read as Esc.
  // Overlong forms are dropped as well; C0 AF would otherwise decode to 0x2F, a slash. "b" stands
  // in its own literal because \xa9 would take it as another hex digit.
  const Case cases[] = {
      {"e acute", "\xc3\xa9", "\x82"},
      {"German sharp s", "\xc3\x9f", "\xe1"},
      {"pound sign", "\xc2\xa3", "\x9c"},
      {"box drawing", "\xe2\x95\x94", "\xc9"},
      {"full block", "\xe2\x96\x88", "\xdb"},
      {"no-break space", "\xc2\xa0", "\xff"},
      {"Euro sign is not there", "\xe2\x82\xac", ""},
      {"emoji is not there", "\xf0\x9f\x98\x80", ""},
      {"smiley glyph stays out of the control keys", "\xe2\x98\xba", ""},
      {"left arrow glyph is not Esc", "\xe2\x86\x90", ""},
      {"overlong slash", "\xc0\xaf", ""},
      {"overlong three bytes", "\xe0\x80\xaf", ""},
      {"stray continuation byte", "\x80x", "x"},
      {"cut short by ASCII", "\xc3x", "x"},
      {"cut short by a pause", "\xe2\x95|x", "x"},
      {"text around it",
       "a\xc3\xa9"
       "b",
       "a\x82"
       "b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, CtrlCInterrupts) {
  bool interrupted = false;
  Decode("ab", &interrupted);
  EXPECT_FALSE(interrupted);
  // Byte 3 sets the flag and adds no key.
  EXPECT_EQ(Decode("a\x03", &interrupted), "a");
  EXPECT_TRUE(interrupted);
}

TEST(KeyDecoder, PendingOnlyInsideASequence) {
  KeyDecoder d;
  d.Feed('a');
  EXPECT_FALSE(d.Pending());
  d.Feed(27);
  EXPECT_TRUE(d.Pending());
  d.Feed('[');
  d.Feed('5');
  // Esc [ 5 could still go on with more digits or a modifier; the tilde ends it.
  EXPECT_TRUE(d.Pending());
  d.Feed('~');
  EXPECT_FALSE(d.Pending());
  d.Feed(0xC3);
  EXPECT_TRUE(d.Pending());
  d.Feed(0xA9);
  EXPECT_FALSE(d.Pending());
  // The length 4 is needed because the string holds a zero: a, then 0 and 0x49 (73, PgUp), then
  // 0x82 for the e acute.
  EXPECT_EQ(std::string(d.keys().begin(), d.keys().end()), std::string("a\0\x49\x82", 4));
}

}  // namespace
