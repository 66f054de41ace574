#pragma once
// The DOS machine and its console, keyboard and clock services. Every service acts on the
// Machine it is given: its screen model, its ANSI display's state, a key source, a clock and
// the file services. The real program builds one bound to the terminal (app/program.h);
// tests build their own with a scripted keyboard and an injected clock, as many as they like.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/str255.h"
#include "display/ansi_state.h"
#include "display/screen.h"

class FileService;
class RunLock;

// Where keys come from. NextKey blocks until a key is there and returns one DOS key byte:
// a key without a character gives 0 and then its PC scan code on the next call.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual uint8_t NextKey() = 0;
};

// The BIOS timer: one tick every 54.925529502 ms (18.2064699 ticks a second), counted from
// midnight, wrapping at 1,573,040. The delays convert milliseconds with this figure exactly.
constexpr double kMsPerTick = 54.925529502;
constexpr double kTicksPerSecond = 1000 / kMsPerTick;
constexpr uint32_t kTicksPerDay = 1573040;

// The ticks a delay of ms milliseconds waits: ms / kMsPerTick rounded to the nearest whole
// number, halves away from zero. Written out rather than called from the maths library, which
// the program then does not load at all.
constexpr int32_t DelayTicks(int32_t ms) {
  const double ticks = ms / kMsPerTick;
  auto whole = static_cast<int32_t>(ticks);  // toward zero
  const double rest = ticks - whole;         // exact: whole is 0 or within half of ticks
  if (rest >= 0.5) ++whole;
  if (rest <= -0.5) --whole;
  return whole;
}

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

// The DOS machine: the screen and the ANSI display's state it owns, and the keyboard, clock,
// files and display it was given. A fresh machine is a fresh start: blank screen, nothing
// collected.
struct Machine {
  ScreenModel screen;
  AnsiState ansiDisplay;  // the ANSI display's state between writes (ansi/ansi.h)
  KeySource* keys = nullptr;
  Clock* clock = nullptr;
  FileService* files = nullptr;
  // The same services over the real files read, with every change held in memory
  // (OverlayFileSystem): for the commands that write nothing, a dry run and status.
  FileService* dryRunFiles = nullptr;
  Display* display = nullptr;  // none in tests
  // One run at a time on this drive (machine/runlock.h); none: no lock is taken.
  RunLock* runLock = nullptr;
  int runLockHolds = 0;  // the RunLockHolds alive
  // Lines for stderr once the run has ended, after those of its end: what the way out put
  // back.
  std::vector<std::string> closingLines;
};

// Console operations on the machine's screen model.
void ClearScreen(Machine& m);
void MoveCursor(Machine& m, int x, int y);
void SetTextColour(Machine& m, int c);
// Character output of one byte.
void WriteChar(Machine& m, uint8_t c);
// Character output of every byte of s.
void WriteText(Machine& m, std::string_view s);
// Line output: s, then CR LF.
void WriteLine(Machine& m, std::string_view s);

// Shows the screen model on the display, if there is one.
void ShowScreen(Machine& m);
// Waits for one key, no echo; a key without a character gives 0, then its scan code.
uint8_t ReadKey(Machine& m);
// Line input: echoed in the current colours, Backspace deletes, Enter ends it and moves to
// the next line, other control characters and keys without a character are ignored; at
// most 126 characters.
Str255 ReadLine(Machine& m);
// Waits about ms milliseconds.
void Delay(Machine& m, int ms);
// The BIOS tick count.
uint32_t TickCount(Machine& m);
// Sleeps until the next timer tick.
void WaitForTick(Machine& m);
