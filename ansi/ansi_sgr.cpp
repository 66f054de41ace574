// The colour attributes of the local ANSI display.
//
// What a reader might not expect:
// - Attributes 1 and 5 act only on the colours that come after them: ESC[1;33m gives yellow,
//   ESC[33;1m brown and makes later colours bright. 0 and 5 set no colour themselves.
// - Attribute 2 clears the screen (ESC[2m as well as ESC[2J).
// - After the numbers, fix-ups settle the colours, in a fixed order, a later one overriding an
//   earlier one: ESC[0;1;5m gives white without blinking; ESC[0;44m light grey on blue.
// - A sequence with no attribute other than 1 (ESC[m, ESC[J, ESC[1m, or one of unknown numbers
//   like ESC[4m) makes the current colour bright and takes blinking off the screen, though
//   blink stays on for later colours. At start the current colour is 0, so that gives dark grey.

#include "ansi/ansi.h"
#include "ansi/ansi_colour.h"
#include "ansi/ansi_number.h"
#include "machine/console.h"

namespace {

// The console colour of each ANSI colour number, then of its bright form: the index with bits 0
// and 2 exchanged.
constexpr uint16_t kAnsiToConsole[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr int kBlink = 128;

int Normal(int k) {
  return kAnsiToConsole[k & 7];
}
int Bright(int k) {
  return kAnsiToConsole[(k & 7) + 8];
}

}  // namespace

void AnsiSgr(Machine& m, int16_t number) {
  if (number == 0) {
    m.ansiDisplay.attrSeen = true;
    m.ansiDisplay.blinkOn = false;
    m.ansiDisplay.boldOn = false;
    m.ansiDisplay.resetSeen = true;
  } else if (number == 1) {
    m.ansiDisplay.boldOn = true;
  } else if (number == 2) {
    ClearScreen(m);
    m.ansiDisplay.attrSeen = true;
  } else if (number == 5) {
    m.ansiDisplay.blinkOn = true;
    m.ansiDisplay.attrSeen = true;
  } else if (number >= 30 && number <= 37) {
    int k = number - 30;
    m.ansiDisplay.attrSeen = true;
    m.ansiDisplay.foreSeen = true;
    m.ansiDisplay.colourIndex = static_cast<int16_t>(k);
    int colour = m.ansiDisplay.boldOn ? Bright(k) : Normal(k);
    if (m.ansiDisplay.blinkOn) colour += kBlink;
    SetTextColour(m, colour);
  } else if (number >= 40 && number <= 47) {
    m.ansiDisplay.attrSeen = true;
    SetBackColour(m, Normal(number - 40));
    m.ansiDisplay.backSeen = true;
  }
}

void AnsiColourSequence(Machine& m, const Str255& sequence) {
  // The numbers, from position 2 up to the character before the command.
  size_t pos = 2;
  while (pos < sequence.size()) {
    SeqNumber n = SeqNumberAt(sequence, pos);
    if (n.digits) {
      AnsiSgr(m, static_cast<int16_t>(n.value));
      pos += n.digits;
    } else {
      ++pos;
    }
  }

  // The fix-ups, each a test of its own, in this order.
  if (m.ansiDisplay.resetSeen) {
    if (!m.ansiDisplay.foreSeen && !m.ansiDisplay.backSeen) {
      SetTextColour(m, 7);
      SetBackColour(m, 0);
      m.ansiDisplay.colourIndex = 7;
    }
    if (m.ansiDisplay.backSeen && !m.ansiDisplay.foreSeen) {
      SetTextColour(m, 7);
      m.ansiDisplay.colourIndex = 7;
    }
    if (m.ansiDisplay.boldOn && !m.ansiDisplay.foreSeen)
      SetTextColour(m, Bright(m.ansiDisplay.colourIndex));
    if (m.ansiDisplay.blinkOn && !m.ansiDisplay.foreSeen)
      SetTextColour(m, Normal(m.ansiDisplay.colourIndex) + kBlink);
    if (m.ansiDisplay.blinkOn && m.ansiDisplay.boldOn && !m.ansiDisplay.foreSeen) {
      SetTextColour(m, Bright(m.ansiDisplay.colourIndex) + kBlink);
    }
    if (m.ansiDisplay.foreSeen && !m.ansiDisplay.backSeen) SetBackColour(m, 0);
  }
  if (!m.ansiDisplay.attrSeen) SetTextColour(m, Bright(m.ansiDisplay.colourIndex));
  if (m.ansiDisplay.boldOn && !m.ansiDisplay.foreSeen)
    SetTextColour(m, Bright(m.ansiDisplay.colourIndex));

  m.ansiDisplay.resetSeen = false;
  m.ansiDisplay.attrSeen = false;
  m.ansiDisplay.foreSeen = false;
  m.ansiDisplay.backSeen = false;
}
