#pragma once
// The 80x25 text screen, like the PC's video memory: 2000 cells of a CP437 character and an
// attribute, the cursor and the current colours. It is the one truth the terminal mirror shows
// and the tests read.
//
// An attribute byte is the PC's: bits 0-3 the foreground (0-15), bits 4-6 the background
// (0-7), bit 7 blink.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  constexpr bool operator==(const Cell&) const = default;
};

// Attribute helpers.
constexpr uint8_t AttrForeground(uint8_t attr) {
  return attr & 0x0F;
}
constexpr uint8_t AttrBackground(uint8_t attr) {
  return (attr >> 4) & 0x07;
}
constexpr bool AttrBlink(uint8_t attr) {
  return attr & 0x80;
}

// The rows are kept as a ring: scrolling moves the ring's start instead of the other 24 rows,
// so a line feed at the bottom costs one row's blanking. Only the rows' order on the screen
// can be seen from outside.
//
// The rows lie one after the other, and kSpareCells cells of no row follow the last one, so
// that a wide store from any cell of a row stays inside the model: a writer that stores
// whole words of cells past the end of its run puts back what it found there.
struct ScreenModel {
  int cursorX = 1;          // column 1-80
  int cursorY = 1;          // row 1-25
  uint8_t textAttr = 0x07;  // colours of later output: light grey on black at start
  int bells = 0;            // how many times character 7 sounded

  // Equal when they show the same: the cells row by row, the cursor, the colours, the bells.
  bool operator==(const ScreenModel& other) const;

  // The cell at column x, row y (both from 1).
  Cell& At(int x, int y) { return Row(y)[x - 1]; }
  const Cell& At(int x, int y) const { return Row(y)[x - 1]; }
  // Row y's 80 cells, column 1 first.
  Cell* Row(int y) { return cells_.data() + RingIndex(y) * kScreenCols; }
  const Cell* Row(int y) const { return cells_.data() + RingIndex(y) * kScreenCols; }
  static constexpr int kSpareCells = 32;

  // All cells blank in the current colours; cursor to column 1, row 1.
  void Clear();
  // Blank from the cursor to column 80; the cursor stays.
  void ClearToEol();
  // Moves to column x, row y; outside 1-80 or 1-25 the cursor stays where it is.
  void MoveCursor(int x, int y);
  // Foreground of later output; 16 or more gives c mod 16, blinking.
  void SetTextColour(int c) {
    auto fore = static_cast<uint8_t>(c & 0x0F);
    bool blink = (c & 0xFF) >= 16;
    textAttr = static_cast<uint8_t>((textAttr & 0x70) | fore | (blink ? 0x80 : 0));
  }
  // Background c mod 8 of later output and clearing.
  void SetBackColour(int c) {
    textAttr = static_cast<uint8_t>((textAttr & 0x8F) | ((c & 0x07) << 4));
  }
  // One character at the cursor: CR, LF, 8 and 7 act; every other byte shows its glyph.
  // After column 80 the cursor wraps to the next row; below row 25 the screen scrolls.
  void PutChar(uint8_t c);
  // Each byte of s through PutChar.
  void PutText(std::string_view s);
  // Writes the n glyphs at text from the cursor on, in the current colours, as PutChar does
  // with bytes that are none of CR, LF, 8 and 7 (those are written as glyphs here).
  void PutGlyphs(const uint8_t* text, size_t n);
  // The cursor to the next row; below row 25 the screen scrolls.
  void LineFeed();

  // Row y's 80 characters as CP437 bytes.
  std::string RowText(int y) const;
  // Row y without its trailing blanks.
  std::string RowTrimmed(int y) const;

 private:
  int RingIndex(int y) const {
    int i = top_ + y - 1;
    return i >= kScreenRows ? i - kScreenRows : i;
  }

  std::array<Cell, kScreenCols * kScreenRows + kSpareCells> cells_{};
  int top_ = 0;  // the ring index of row 1
};
