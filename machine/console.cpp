#include "machine/console.h"

#include <cassert>

namespace {
Machine* current = nullptr;
constexpr size_t kMaxLineInput = 126;
}  // namespace

Machine& Sys() {
  assert(current && "no machine installed");
  return *current;
}

void SetMachine(Machine* machine) {
  current = machine;
}

void ClearScreen() {
  Sys().screen.Clear();
}
void ClearToEol() {
  Sys().screen.ClearToEol();
}
void MoveCursor(int x, int y) {
  Sys().screen.MoveCursor(x, y);
}
int CursorX() {
  return Sys().screen.cursorX;
}
int CursorY() {
  return Sys().screen.cursorY;
}
void SetTextColour(int c) {
  Sys().screen.SetTextColour(c);
}
void SetBackColour(int c) {
  Sys().screen.SetBackColour(c);
}
void WriteChar(uint8_t c) {
  Sys().screen.PutChar(c);
}
void WriteText(std::string_view s) {
  Sys().screen.PutText(s);
}

void WriteLine(std::string_view s) {
  WriteText(s);
  WriteText("\r\n");
}

void ShowScreen() {
  if (Sys().display) Sys().display->Show(Sys().screen);
}

uint8_t ReadKey() {
  ShowScreen();
  return Sys().keys->NextKey();
}

Str255 ReadLine() {
  Str255 line;
  for (;;) {
    uint8_t key = ReadKey();
    if (key == 13) break;
    if (key == 0) {
      ReadKey();  // the scan code of a key without a character
      continue;
    }
    if (key == 8) {
      if (line.empty()) continue;
      Str255 shorter(line.view().substr(0, line.size() - 1));
      line = shorter;
      WriteText("\b \b");
      continue;
    }
    if (key < 32 || key == 127) continue;
    if (line.size() >= kMaxLineInput) continue;
    line.Append(static_cast<char>(key));
    WriteChar(key);
  }
  WriteText("\r\n");
  return line;
}

void Delay(int ms) {
  ShowScreen();
  Sys().clock->Delay(ms);
}

uint32_t TickCount() {
  return Sys().clock->TickCount();
}

void WaitForTick() {
  ShowScreen();
  Sys().clock->WaitForTick();
}
