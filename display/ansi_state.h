#pragma once
// The state of the machine's ANSI display, kept between writes so a sequence may span them;
// zero (false, empty) on a fresh machine.

#include <array>
#include <cstdint>

#include "base/str255.h"

struct AnsiState {
  bool collecting = false;
  Str255 escSequence;
  bool afterEsc = false;
  int16_t savedX = 0;
  int16_t savedY = 0;

  // The colour state in one word, so that each attribute number is one step of a table
  // (ansi/commands.cpp): the ANSI number of the current foreground (0-7), bold and blink in
  // force, and the four marks of the colour sequence being carried out.
  static constexpr uint16_t kColourIndex = 7;
  static constexpr uint16_t kBoldOn = 1 << 3;
  static constexpr uint16_t kBlinkOn = 1 << 4;
  static constexpr uint16_t kResetSeen = 1 << 5;  // attribute 0 occurred
  static constexpr uint16_t kAttrSeen = 1 << 6;   // 0, 2, 5, 30-37 or 40-47 occurred
  static constexpr uint16_t kForeSeen = 1 << 7;   // 30-37 occurred
  static constexpr uint16_t kBackSeen = 1 << 8;   // 40-47 occurred
  uint16_t colours = 0;

  int colourIndex() const { return colours & kColourIndex; }
  bool boldOn() const { return colours & kBoldOn; }
  bool blinkOn() const { return colours & kBlinkOn; }
  bool resetSeen() const { return colours & kResetSeen; }
  bool attrSeen() const { return colours & kAttrSeen; }
  bool foreSeen() const { return colours & kForeSeen; }
  bool backSeen() const { return colours & kBackSeen; }

  // The numbers of the sequence collected so far, read as its characters arrive: one or two
  // digits each, every other character between them skipped. A sequence of 255 characters
  // holds at most 127 numbers.
  std::array<uint8_t, 128> numbers{};
  uint8_t numberCount = 0;
  bool numberOpen = false;  // the last character was a number's first digit
};
