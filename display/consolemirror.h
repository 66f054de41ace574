#pragma once
// What the Windows console mirror writes, decided without a console: how a cell of the screen
// model looks in a console cell, and which runs of cells changed between the frame last shown
// and the new one. host/terminal-win32.cpp only writes them with WriteConsoleOutputW.

#include <cstdint>
#include <vector>

#include "display/screen.h"

// A console cell: a UTF-16 character and a console attribute.
struct ConsoleCell {
  char16_t ch = u' ';
  uint16_t attr = 0x07;
  bool operator==(const ConsoleCell&) const = default;
};

// How cell shows in the console: its CP437 glyph as a Unicode character, and its PC
// attribute as the console attribute with the same bits, but for blink: the console has no
// blinking text, and its bit 7 would brighten the background instead.
ConsoleCell ConsoleCellOf(Cell cell);

// The cells of row y from column first to column last (from 1) that go to the console.
struct RowSpan {
  int y = 1;
  int first = 1;
  int last = kScreenCols;
  bool operator==(const RowSpan&) const = default;
};

// The spans of next that show differently in the console from last, one a row at most, from
// its first changed cell to its last, rows in order. Cells that look alike (a blank's
// foreground, blink) are not changes. With no last frame every row goes whole.
std::vector<RowSpan> ChangedSpans(const ScreenModel* last, const ScreenModel& next);
