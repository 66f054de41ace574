#include "machine/console.h"

namespace {
constexpr size_t kMaxLineInput = 126;

// Blanks the character before the cursor and moves back onto it. At column 1 that is the last
// column of the row above, where an echo that wrapped left it: a backspace alone stops at
// the start of the row.
void EraseBack(Machine& m) {
  ScreenModel& s = m.screen;
  if (s.cursorX > 1) {
    WriteText(m, "\b \b");
  } else if (s.cursorY > 1) {
    int row = s.cursorY - 1;
    s.MoveCursor(kScreenCols, row);
    WriteChar(m, ' ');
    s.MoveCursor(kScreenCols, row);
  }
}
}  // namespace

void ClearScreen(Machine& m) {
  m.screen.Clear();
}
void MoveCursor(Machine& m, int x, int y) {
  m.screen.MoveCursor(x, y);
}
void SetTextColour(Machine& m, int c) {
  m.screen.SetTextColour(c);
}
void WriteChar(Machine& m, uint8_t c) {
  m.screen.PutChar(c);
}
void WriteText(Machine& m, std::string_view s) {
  m.screen.PutText(s);
}

void WriteLine(Machine& m, std::string_view s) {
  WriteText(m, s);
  WriteText(m, "\r\n");
}

void ShowScreen(Machine& m) {
  if (m.display) m.display->Show(m.screen);
}

uint8_t ReadKey(Machine& m) {
  ShowScreen(m);
  return m.keys->NextKey();
}

Str255 ReadLine(Machine& m) {
  Str255 line;
  for (;;) {
    uint8_t key = ReadKey(m);
    if (key == 13) break;
    if (key == 0) {
      ReadKey(m);  // the scan code of a key without a character
      continue;
    }
    if (key == 8) {
      if (line.empty()) continue;
      line.pop_back();
      EraseBack(m);
      continue;
    }
    if (key < 32 || key == 127) continue;
    if (line.size() >= kMaxLineInput) continue;
    line.Append(static_cast<char>(key));
    WriteChar(m, key);
  }
  WriteText(m, "\r\n");
  return line;
}

void Delay(Machine& m, int ms) {
  ShowScreen(m);
  m.clock->Delay(ms);
}

uint32_t TickCount(Machine& m) {
  return m.clock->TickCount();
}

void WaitForTick(Machine& m) {
  ShowScreen(m);
  m.clock->WaitForTick();
}
