#pragma once
// The local ANSI display in its plainest form, kept as the reference that the display's fast
// path is tested against: a flat 80x25 screen that moves every row up on a scroll, and an
// interpreter that collects each sequence byte by byte and reads its numbers afterwards. It
// stands alone: it shares no state and no code with the display it checks.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/screen.h"
#include "machine/console.h"

class ReferenceDisplay {
 public:
  static constexpr int kCols = kScreenCols;
  static constexpr int kRows = kScreenRows;

  struct Screen {
    std::array<uint8_t, kCols * kRows> ch;
    std::array<uint8_t, kCols * kRows> attr;
    int cursorX = 1;
    int cursorY = 1;
    uint8_t textAttr = 0x07;
    int bells = 0;
    Screen() {
      ch.fill(' ');
      attr.fill(0x07);
    }
  };

  // The interpreter's state between writes.
  struct State {
    bool collecting = false;
    bool blinkOn = false;
    bool boldOn = false;
    bool resetSeen = false;
    bool attrSeen = false;
    bool foreSeen = false;
    bool backSeen = false;
    std::string escSequence;  // at most 255 characters
    bool afterEsc = false;
    int savedX = 0;
    int savedY = 0;
    int colourIndex = 0;
  };

  // What AnsiWrite does with text (at most 255 bytes).
  void Write(std::string_view text);

  Screen screen;
  State state;

 private:
  // The console.
  void Clear();
  void ClearToEol();
  void MoveCursor(int x, int y);
  void SetTextColour(int c);
  void SetBackColour(int c);
  void LineFeed();
  void PutChar(uint8_t c);
  void PutText(std::string_view s);
  // The interpreter.
  void WriteTab();
  void Collect(uint8_t c);
  void Command(const std::string& sequence);
  void CursorMove(char command, int n);
  void CursorPosition(const std::string& sequence);
  void Sgr(int number);
  void ColourSequence(const std::string& sequence);
};

// Where machine's display and the reference first differ (a cell, the cursor, the colours,
// the bells, a field of the interpreter's state, the sequence so far), or "" when they agree.
std::string ReferenceDifference(const Machine& m, const ReferenceDisplay& ref);
// The bytes of s with control characters and bytes above 126 written as \xNN.
std::string ShownBytes(std::string_view s);
