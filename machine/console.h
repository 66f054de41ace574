#pragma once
// The console, keyboard and clock services the rest of the program calls. They act on the
// current Machine: the screen model, a key source, a clock and the file services. The real
// program installs one bound to the terminal (host/program.h); tests install their own
// with a scripted keyboard and an injected clock.

#include <cstdint>
#include <string_view>

#include "machine/screen.h"
#include "machine/str255.h"

class FileService;

// Where keys come from. NextKey blocks until a key is there and returns one DOS key byte:
// a key without a character gives 0 and then its PC scan code on the next call.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual uint8_t NextKey() = 0;
};

// The BIOS tick counter and the waits.
class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since local midnight, 18.2064699 a second, wrapping at 1,573,040.
  virtual uint32_t TickCount() = 0;
  // Sleeps until the tick count has moved on by at least one.
  virtual void WaitForTick() = 0;
  // Sleeps about ms milliseconds.
  virtual void Delay(int ms) = 0;
};

// What shows the screen model to the user. Show is called whenever the program waits.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Show(const ScreenModel& screen) = 0;
};

struct Machine {
  ScreenModel screen;
  KeySource* keys = nullptr;
  Clock* clock = nullptr;
  FileService* files = nullptr;
  Display* display = nullptr;  // none in tests
};

// The machine the services act on; SetMachine(nullptr) leaves none.
Machine& Sys();
void SetMachine(Machine* machine);

// Console operations on the screen model.
void ClearScreen();
void ClearToEol();
void MoveCursor(int x, int y);
int CursorX();
int CursorY();
void SetTextColour(int c);
void SetBackColour(int c);
// Character output of one byte.
void WriteChar(uint8_t c);
// Character output of every byte of s.
void WriteText(std::string_view s);
// Line output: s, then CR LF.
void WriteLine(std::string_view s);

// Shows the screen model on the display, if there is one.
void ShowScreen();
// Waits for one key, no echo; a key without a character gives 0, then its scan code.
uint8_t ReadKey();
// Line input: echoed in the current colours, Backspace deletes, Enter ends it and moves to
// the next line, other control characters and keys without a character are ignored; at
// most 126 characters.
Str255 ReadLine();
// Waits about ms milliseconds.
void Delay(int ms);
// The BIOS tick count.
uint32_t TickCount();
// Sleeps until the next timer tick.
void WaitForTick();
