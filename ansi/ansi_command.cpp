// The command dispatcher of the local ANSI display: carries out one collected sequence.
//
// What a reader might not expect:
// - A number has one or two digits; a third begins the next number (ESC[123A moves by 12).
// - A cursor move that would leave the 80x25 screen does nothing at all; it does not stop at
//   the edge. ESC[0A moves by none, ESC[A by one.
// - The column of ESC[row;colH is read one character behind the row's digits, whatever that
//   character is. A row or column outside the screen leaves the cursor where it is.
// - ESC[u before any ESC[s does nothing: the saved position starts as column 0, row 0.
// - "J" is a colour command like "m" (ESC[2J clears through attribute 2); ESC[2K erases to
//   the end of the row like ESC[K.
// - A sequence whose last character is no command (character 14, or a sequence cut at 255
//   characters) is written out as one line.

#include "ansi/ansi.h"
#include "ansi/ansi_colour.h"
#include "ansi/ansi_number.h"
#include "machine/console.h"

namespace {

// The count of a cursor move: the number at position 2, or 1 when there is none.
int MoveCount(const Str255& sequence) {
  SeqNumber n = SeqNumberAt(sequence, 2);
  return n.digits ? n.value : 1;
}

void CursorMove(Machine& m, char command, int n) {
  int x = CursorX(m);
  int y = CursorY(m);
  switch (command) {
    case 'A':
      if (y - n >= 1) MoveCursor(m, x, y - n);
      break;
    case 'B':
      if (y + n <= kScreenRows) MoveCursor(m, x, y + n);
      break;
    case 'C':
      if (x + n <= kScreenCols) MoveCursor(m, x + n, y);
      break;
    case 'D':
      if (x - n >= 1) MoveCursor(m, x - n, y);
      break;
  }
}

void CursorPosition(Machine& m, const Str255& sequence) {
  SeqNumber row = SeqNumberAt(sequence, 2);
  int y = row.digits ? row.value : 1;
  size_t columnPos = 3 + row.digits;
  int x = 1;
  if (columnPos < sequence.size()) {
    SeqNumber column = SeqNumberAt(sequence, columnPos);
    if (column.digits) x = column.value;
  }
  MoveCursor(m, x, y);
}

}  // namespace

void AnsiCommand(Machine& m, const Str255& sequence) {
  if (sequence.empty()) return;
  char command = sequence.back();
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      CursorMove(m, command, MoveCount(sequence));
      break;
    case 'H':
    case 'f':
      CursorPosition(m, sequence);
      break;
    case 'J':
    case 'm':
      AnsiColourSequence(m, sequence);
      break;
    case 'K':
    case 'k':
      ClearToEol(m);
      break;
    case 's':
      m.ansiDisplay.savedX = static_cast<int16_t>(CursorX(m));
      m.ansiDisplay.savedY = static_cast<int16_t>(CursorY(m));
      break;
    case 'u':
      MoveCursor(m, m.ansiDisplay.savedX, m.ansiDisplay.savedY);
      break;
    default:
      WriteLine(m, sequence.view());
      break;
  }
}
