// The collector of the local ANSI display: plain characters go to the console, form feed and
// TAB act at once, and each escape sequence is gathered from its ESC to its final character
// and handed to AnsiCommand.
//
// What a reader might not expect:
// - A form feed clears the screen and a TAB pads with spaces even in the middle of a sequence;
//   neither is collected, and collection goes on.
// - A TAB stops in column 8, 16, ..., 80, not 9, 17, ...: in column 80 it wraps first and
//   writes eight spaces.
// - An ESC not followed by "[" writes the escape character, swallows the character after it
//   and turns bold and blink off, though the colour on the screen stays as it is.
// - An ESC inside an unfinished sequence does not restart it: ESC[12 ESC[5A is read as the
//   one sequence [12[5A.
// - A carriage return abandons a sequence and is not written.
// - The sequence holds at most 255 characters. A longer one loses the rest, its final
//   character too, but still ends there; its 255 characters are then written as one line.
// - Character 14 ends a sequence without being a command, so "[" and it are written as a line.

#include "ansi/ansi.h"

#include "machine/charset.h"
#include "machine/console.h"

namespace {

constexpr uint8_t kTab = 9;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kReturn = 13;
constexpr uint8_t kShiftOut = 14;
constexpr uint8_t kEsc = 27;

// The characters that end a sequence. Every other character, digits and ";" included, is
// collected as a parameter.
constexpr CharSet kFinalChars{'A', 'B', 'C', 'D', 'H', 'J',      'K',
                              'f', 'k', 'm', 's', 'u', kShiftOut};

// Spaces up to the next column that is a multiple of 8, at least one.
void WriteTab(Machine& m) {
  do {
    WriteChar(m, ' ');
  } while (CursorX(m) % 8 != 0);
}

// Whether c is written as it stands outside a sequence.
constexpr bool IsPlain(uint8_t c) {
  return c != kFormFeed && c != kTab && c != kEsc;
}

// One character while a sequence is being collected.
void Collect(Machine& m, uint8_t c) {
  if (m.ansiDisplay.afterEsc && c != '[') {
    // A lone ESC: written as a character; the one after it is dropped.
    m.ansiDisplay.blinkOn = false;
    m.ansiDisplay.boldOn = false;
    m.ansiDisplay.collecting = false;
    m.ansiDisplay.escSequence.clear();
    WriteChar(m, kEsc);
    return;
  }
  m.ansiDisplay.afterEsc = false;
  m.ansiDisplay.escSequence.Append(static_cast<char>(c));
  if (c == kReturn) {
    m.ansiDisplay.collecting = false;
    m.ansiDisplay.escSequence.clear();
    return;
  }
  if (kFinalChars.Has(c)) {
    m.ansiDisplay.collecting = false;
    AnsiCommand(m, m.ansiDisplay.escSequence);
    m.ansiDisplay.escSequence.clear();
  }
}

}  // namespace

void AnsiWrite(Machine& m, const Str255& text) {
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    uint8_t c = text.Byte(i);
    if (!m.ansiDisplay.collecting && IsPlain(c)) {
      // A run of ordinary characters goes to the console in one call.
      size_t end = i + 1;
      while (end < size && IsPlain(text.Byte(end))) ++end;
      WriteText(m, text.view().substr(i, end - i));
      i = end - 1;
    } else if (c == kFormFeed) {
      ClearScreen(m);
    } else if (c == kTab) {
      WriteTab(m);
    } else if (c == kEsc) {
      // The sequence so far stays: a new one is collected behind an unfinished one.
      m.ansiDisplay.collecting = true;
      m.ansiDisplay.afterEsc = true;
    } else if (m.ansiDisplay.collecting) {
      Collect(m, c);
    } else {
      WriteChar(m, c);
    }
  }
}
