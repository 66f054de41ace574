/*
 * Feeds made-up Windows console key events to a ConsoleKeyTranslator and compares the bytes it
 * collects with those expected. Key builds one event, and Feed runs a list of them through a new
 * translator, so no state passes from one check to the next. The Ctrl-C test holds its own
 * translator, because it also reads the interrupted flag between events.
 */
#include "display/consolekeys.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Virtual key codes and scan codes as the Windows console reports them.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B, kVkPrior = 0x21,
                   kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                   kVkRight = 0x27, kVkDown = 0x28, kVkInsert = 0x2D, kVkDelete = 0x2E, kVk2 = 0x32,
                   kVkC = 0x43, kVkQ = 0x51, kVkF1 = 0x70, kVkF9 = 0x78, kVkF10 = 0x79,
                   kVkF11 = 0x7A, kVkF12 = 0x7B, kVkSnapshot = 0x2C;

// The down and repeat fields keep their defaults, which the table below needs to mean one press; a
// test of a release or a held key sets them on the returned event.
ConsoleKeyEvent Key(uint16_t vk, uint16_t scan, char16_t ch, uint32_t modifiers = 0) {
  ConsoleKeyEvent e;
  e.virtualKey = vk;
  e.scanCode = scan;
  e.ch = ch;
  e.modifiers = modifiers;
  return e;
}

// The bytes are copied out because the translator that holds them ends with this call.
std::vector<uint8_t> Feed(std::initializer_list<ConsoleKeyEvent> events) {
  ConsoleKeyTranslator t;
  for (const ConsoleKeyEvent& e : events) t.Feed(e);
  return {t.keys().begin(), t.keys().end()};
}

TEST(ConsoleKeys, GiveTheKeysOfTheTerminalDecoder) {
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
    // An extended key gives two bytes, 0 and then a code. The code is often the scan code, as F1
    // with 0x3B gives 0, 59, but F11 with 0x57 (87) must give 133. An empty list means that the
    // event adds nothing.
    std::vector<uint8_t> keys;
  } cases[] = {
      {"letter", Key(kVkQ, 0x10, u'q'), {'q'}},
      {"shifted letter", Key(kVkQ, 0x10, u'Q', kShiftPressed), {'Q'}},
      {"Enter", Key(kVkReturn, 0x1C, u'\r'), {13}},
      {"Ctrl-Enter is Enter", Key(kVkReturn, 0x1C, u'\n', kLeftCtrlPressed), {13}},
      {"Backspace", Key(kVkBack, 0x0E, u'\b'), {8}},
      {"Ctrl-Backspace is Backspace", Key(kVkBack, 0x0E, 0x7F, kRightCtrlPressed), {8}},
      {"Tab", Key(kVkTab, 0x0F, u'\t'), {9}},
      {"Shift-Tab", Key(kVkTab, 0x0F, u'\t', kShiftPressed), {0, 15}},
      {"Esc with its character", Key(kVkEscape, 0x01, 0x1B), {27}},
      {"Esc without one, as wine gives it", Key(kVkEscape, 0x01, 0), {27}},
      {"F1", Key(kVkF1, 0x3B, 0), {0, 59}},
      {"F9", Key(kVkF9, 0x43, 0), {0, 67}},
      {"F10", Key(kVkF10, 0x44, 0), {0, 68}},
      {"F11 has the BIOS's code", Key(kVkF11, 0x57, 0), {0, 133}},
      {"F12 has the BIOS's code", Key(kVkF12, 0x58, 0), {0, 134}},
      {"Home", Key(kVkHome, 0x47, 0), {0, 71}},
      {"Up", Key(kVkUp, 0x48, 0), {0, 72}},
      {"Page Up", Key(kVkPrior, 0x49, 0), {0, 73}},
      {"Left", Key(kVkLeft, 0x4B, 0), {0, 75}},
      {"Right", Key(kVkRight, 0x4D, 0), {0, 77}},
      {"End", Key(kVkEnd, 0x4F, 0), {0, 79}},
      {"Down", Key(kVkDown, 0x50, 0), {0, 80}},
      {"Page Down", Key(kVkNext, 0x51, 0), {0, 81}},
      {"Insert", Key(kVkInsert, 0x52, 0), {0, 82}},
      {"Delete", Key(kVkDelete, 0x53, 0), {0, 83}},
      {"Shift with Page Up is Page Up", Key(kVkPrior, 0x49, 0, kShiftPressed), {0, 73}},
      {"Ctrl-@", Key(kVk2, 0x03, 0, kLeftCtrlPressed), {0, 3}},
      {"a CP437 letter", Key(0, 0, u'é'), {0x82}},
      {"a box-drawing character", Key(0, 0, u'╬'), {0xCE}},
      {"a character CP437 lacks", Key(0, 0, u'€'), {}},
      {"AltGr makes a character",
       Key(kVkQ, 0x10, u'@', kRightAltPressed | kLeftCtrlPressed),
       {'@'}},
      {"Alt with a letter is dropped", Key(kVkQ, 0x10, u'q', kLeftAltPressed), {}},
      {"Shift alone", Key(kVkShift, 0x2A, 0, kShiftPressed), {}},
      {"Ctrl alone", Key(kVkControl, 0x1D, 0, kLeftCtrlPressed), {}},
      {"Alt alone", Key(kVkMenu, 0x38, 0, kLeftAltPressed), {}},
      {"a key DOS has no code for", Key(kVkSnapshot, 0x37, 0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Feed({c.event}), c.keys);
  }
}

TEST(ConsoleKeys, ReleasesRepeatsAndSurrogatePairs) {
  ConsoleKeyEvent up = Key(kVkQ, 0x10, u'q');
  // The event still carries the character q, so only the release can keep the result empty.
  up.down = false;
  EXPECT_EQ(Feed({up}), std::vector<uint8_t>{});
  ConsoleKeyEvent held = Key(kVkDown, 0x50, 0);
  // A held key comes as one event with a count, and its two bytes must repeat as a pair, or a
  // reader could not tell which code follows which 0.
  held.repeat = 3;
  EXPECT_EQ(Feed({held}), (std::vector<uint8_t>{0, 80, 0, 80, 0, 80}));
  // A character outside the first plane comes as two events; neither gives a key, and the
  // key after them is taken as it is.
  EXPECT_EQ(Feed({Key(0, 0, 0xD83D), Key(0, 0, 0xDE00), Key(kVkQ, 0x10, u'q')}),
            std::vector<uint8_t>{'q'});
}

TEST(ConsoleKeys, CtrlCAsAKeyEndsTheProgram) {
  ConsoleKeyTranslator t;
  t.Feed(Key(kVkQ, 0x10, u'q'));
  EXPECT_FALSE(t.interrupted());
  // Ctrl-C arrives with character 3. It must set the flag and add no byte, so the last check finds
  // only the q typed before it.
  t.Feed(Key(kVkC, 0x2E, 3, kLeftCtrlPressed));
  EXPECT_TRUE(t.interrupted());
  EXPECT_EQ(std::vector<uint8_t>(t.keys().begin(), t.keys().end()), std::vector<uint8_t>{'q'});
}

}  // namespace
