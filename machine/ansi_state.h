#pragma once
// The state of the machine's ANSI display, kept between writes so a sequence may span them;
// zero (false, empty) on a fresh machine.

#include <cstdint>

#include "machine/str255.h"

struct AnsiState {
  bool collecting = false;
  bool blinkOn = false;
  bool boldOn = false;
  bool resetSeen = false;
  bool attrSeen = false;
  bool foreSeen = false;
  bool backSeen = false;
  Str255 escSequence;
  bool afterEsc = false;
  int16_t savedX = 0;
  int16_t savedY = 0;
  int16_t colourIndex = 0;
};
