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
#include "ansi/ansi_state.h"
#include "machine/console.h"

namespace {

// The screen the display knows, whatever the console's size.
constexpr int kRows = 25;
constexpr int kCols = 80;

// The count of a cursor move: the number at position 2, or 1 when there is none.
int MoveCount(const Str255& sequence) {
  SeqNumber n = SeqNumberAt(sequence, 2);
  return n.digits ? n.value : 1;
}

void CursorMove(char command, int n) {
  int x = CursorX();
  int y = CursorY();
  switch (command) {
    case 'A':
      if (y - n >= 1) MoveCursor(x, y - n);
      break;
    case 'B':
      if (y + n <= kRows) MoveCursor(x, y + n);
      break;
    case 'C':
      if (x + n <= kCols) MoveCursor(x + n, y);
      break;
    case 'D':
      if (x - n >= 1) MoveCursor(x - n, y);
      break;
  }
}

void CursorPosition(const Str255& sequence) {
  SeqNumber row = SeqNumberAt(sequence, 2);
  int y = row.digits ? row.value : 1;
  size_t columnPos = 3 + row.digits;
  int x = 1;
  if (columnPos < sequence.size()) {
    SeqNumber column = SeqNumberAt(sequence, columnPos);
    if (column.digits) x = column.value;
  }
  MoveCursor(x, y);
}

}  // namespace

void AnsiCommand(const Str255& sequence) {
  if (sequence.empty()) return;
  char command = sequence.back();
  switch (command) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      CursorMove(command, MoveCount(sequence));
      break;
    case 'H':
    case 'f':
      CursorPosition(sequence);
      break;
    case 'J':
    case 'm':
      AnsiColourSequence(sequence);
      break;
    case 'K':
    case 'k':
      ClearToEol();
      break;
    case 's':
      Ansi.savedX = static_cast<int16_t>(CursorX());
      Ansi.savedY = static_cast<int16_t>(CursorY());
      break;
    case 'u':
      MoveCursor(Ansi.savedX, Ansi.savedY);
      break;
    default:
      WriteLine(sequence.view());
      break;
  }
}
