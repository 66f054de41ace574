#pragma once
// What the terminal mirror sends, decided without a terminal: how a cell of the screen model
// looks on a terminal with the given colours, and which cells and which cursor position go
// out between the frame last shown and the new one. The curses code (host/terminal-posix.cpp)
// only applies the result.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/screen.h"

// The colours a terminal offers the mirror.
enum class MirrorColours {
  kMonochrome,  // none: bright is bold, a background other than black is reverse video
  kEight,       // 8 colours in 64 pairs: bright foregrounds are bold
  kSixteen,     // 16 colours in 128 pairs
};

// What the terminal offers. The colour pairs number the looks of cells (ColourPair); the
// mirror writes the colours themselves, each only where it changes. Pair 0 is the colours the
// screen is erased in: green on black in colours of its own (never the terminal's own, so
// DOS black stays black on a light terminal), baseFore 2; where curses cannot set them,
// baseFore is 7, white on black as curses keeps it.
struct TerminalOffer {
  MirrorColours colours = MirrorColours::kMonochrome;
  bool utf8 = false;  // glyphs beyond ASCII can be shown; else they show as "?"
  int baseFore = 7;   // the foreground that makes pair 0 on black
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
// out. A glyph is drawn as LookOf gives it. A blank shows only its background, so it is drawn as
// costs least: between two glyphs as the glyph before it (its pair, bold and blink), so a
// space between words changes no colour; before the first and after the last glyph of its
// row, and on a monochrome terminal, as LookOf gives it in baseFore, the colours the
// terminal is erased in.
MirrorUpdate DiffFrames(const ScreenModel* last, const ScreenModel& next,
                        const TerminalOffer& offer);

// The terminal's own strings, from its terminfo entry, that the mirror writes its changes
// with; the ones with parameters as functions. An empty string or function: the terminal has
// none.
struct TerminalStrings {
  std::function<std::string(int x, int y)> moveTo;    // cup: column x, row y, from 1
  std::function<std::string(int n)> right;            // cuf: n columns to the right
  std::function<std::string(int colour)> fore, back;  // setaf, setab: a terminal colour
  std::string left;                                   // cub1: one column to the left
  std::string down;                                   // cud1: one row down
  std::string carriageReturn;                         // cr: to column 1
  std::string reset;                                  // sgr0: every attribute and colour off
  std::string clear;  // clear: the screen erased, the cursor to column 1, row 1
  std::string bold, blink, reverse;
  bool lastCellSafe = true;  // writing the bottom-right cell does not scroll the screen
};

// What the terminal shows as set: the colours and attributes the mirror last wrote, and where
// the cursor stands.
struct TerminalPen {
  bool known = false;        // false: as after another program wrote, nothing is known
  int fore = -1, back = -1;  // terminal colour numbers; -1 for the terminal's own
  bool bold = false, blink = false, reverse = false;
  int x = 0, y = 0;  // the cursor, from 1; 0 when it is not known
};

// The terminal colour of a DOS colour (0-15 as a foreground, 0-7 as a background): the ANSI
// hue, and 8 more for a bright one where the terminal has 16.
int TerminalColour(int dosColour, const TerminalOffer& offer);

// The bytes that show update on the terminal, with pen as the terminal stands; pen is moved
// on as the bytes leave it. Colours and attributes are written only where they change, the
// cursor only where it must move, the shortest way: back one column, over blank cells of next
// (the frame the update shows) as spaces, to column 1 and down, or by cup.
std::string EncodeUpdate(const MirrorUpdate& update, const ScreenModel& next,
                         const TerminalOffer& offer, const TerminalStrings& strings,
                         TerminalPen& pen);

// The bytes that erase the screen to black, with pen as the terminal stands, and pen moved
// on: the cursor is then in column 1, row 1.
std::string EncodeClear(const TerminalOffer& offer, const TerminalStrings& strings,
                        TerminalPen& pen);
