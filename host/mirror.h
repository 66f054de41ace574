#pragma once
// What the terminal mirror sends, decided without a terminal: how a cell of the screen model
// looks on a terminal with the given colours, and which cells and which cursor position go
// out between the frame last shown and the new one. The curses code (terminal-posix.cpp)
// only applies the result.

#include <cstdint>
#include <vector>

#include "machine/screen.h"

// The colours a terminal offers the mirror.
enum class MirrorColours {
  kMonochrome,  // none: bright is bold, a background other than black is reverse video
  kEight,       // 8 colours in 64 pairs: bright foregrounds are bold
  kSixteen,     // 16 colours in 128 pairs
};

// What the terminal offers.
//
// What the colours cost on the wire decides the pairs. Curses goes back to pair 0 after every
// refresh: from another pair that costs a reset and the colours again, but a refresh that
// draws only in pair 0 sends no colour at all. So pair 0 is set to the program's most used
// colour, green on black, in colours of its own (never the terminal's own, so DOS black
// stays black on a light terminal), and baseFore is 2: an echoed key in green costs its
// character and a cursor move. A refresh that draws other colours as well draws green in
// basePair, a copy of pair 0, so that going from colour to colour costs only the colours.
// Where pair 0 cannot be set, baseFore is 7: pair 0 is white on black as curses keeps it.
struct TerminalOffer {
  MirrorColours colours = MirrorColours::kMonochrome;
  bool utf8 = false;   // glyphs beyond ASCII can be shown; else they show as "?"
  int baseFore = 7;    // the foreground that makes pair 0 on black
  short basePair = 0;  // the copy of pair 0; 0 when there is no pair to spare
};

// How a cell looks on the terminal: its glyph, its colour pair and the attributes.
struct CellLook {
  char32_t glyph = U' ';
  short pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};

// One cell to send: column x and row y from 1.
struct CellUpdate {
  int x = 1;
  int y = 1;
  CellLook look;
  bool operator==(const CellUpdate&) const = default;
};

// What goes to the terminal for a new frame.
struct MirrorUpdate {
  std::vector<CellUpdate> cells;  // row by row, left to right
  int cursorX = 1;                // where the cursor is placed, last
  int cursorY = 1;
  bool send = false;  // false: no cell changed and the cursor stayed, nothing goes out
};

// The colour pair of an attribute, numbered from the background and the foreground so that
// all fit in the 64 or 128 offered and baseFore on black is pair 0. 0 on a monochrome
// terminal.
short ColourPair(uint8_t attr, const TerminalOffer& offer);

// How cell is drawn: its glyph and its attribute as the terminal offers them.
CellLook LookOf(Cell cell, const TerminalOffer& offer);

// What the user sees of a cell: a blank (space or NUL) shows only its background, so its
// foreground and blink are set to one value.
Cell Visible(Cell cell);

// The cells of next that the user would see differently from last, and next's cursor. Two
// cells that look alike on this terminal (LookOf of their Visible forms agree) are not sent
// again. With no last frame (nothing shown yet, or the terminal was cleared) every cell goes
// out. A glyph is drawn as LookOf gives it, in basePair instead of pair 0 when the update
// holds a glyph of other colours. A blank shows only its background, so it is drawn as
// costs least: between two glyphs as the glyph before it (its pair, bold and blink), so a
// space between words changes no colour; before the first and after the last glyph of its
// row, and on a monochrome terminal, as LookOf gives it in baseFore, the colours the
// terminal is erased in, so curses can skip it.
MirrorUpdate DiffFrames(const ScreenModel* last, const ScreenModel& next,
                        const TerminalOffer& offer);
