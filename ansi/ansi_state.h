#pragma once
// The display's state, kept between calls; zero (false, empty) at program start.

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

extern AnsiState Ansi;
