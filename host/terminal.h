#pragma once
// The terminal mirror: shows the screen model at the top-left of the user's terminal through
// ncursesw, handing curses only the cells that changed since the frame last shown. CP437
// glyphs become Unicode, the 16 colours and blink become what the terminal offers. A
// terminal smaller than 80x25 gets a notice until it is resized.

#include <array>
#include <memory>
#include <string>

#include "machine/console.h"

// Why the terminal named term (TERM's value, nullptr when unset) cannot show the screens, as
// one line for stderr; empty when it can. The screens need a terminfo entry with cursor
// addressing.
std::string TerminalProblem(const char* term);

// The notice shown instead of the screen on a terminal of only cols x rows cells: three
// lines, the first "The terminal is too small.".
std::array<std::string, 3> TooSmallNotice(int cols, int rows);

class TerminalMirror : public Display {
 public:
  // Sets up the terminal on fds 0 and 1; nullptr when it cannot be set up.
  static std::unique_ptr<TerminalMirror> Open();
  ~TerminalMirror() override;  // gives the terminal back, like Close
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  void Show(const ScreenModel& screen) override;
  // Learns the terminal's new size and draws everything again.
  void Resized();
  // True while the terminal is too small and shows the notice instead of the screen.
  bool TooSmall() const;
  // Shows the last frame once more and gives the terminal back as it was found.
  void Close();

 private:
  TerminalMirror() = default;
  // What the mirror of every OS keeps; each OS's State (terminal-posix.cpp,
  // terminal-win32.cpp) holds the rest and draws and rings its own way.
  struct StateBase {
    virtual ~StateBase() = default;
    // Shows the frame s: every cell when everything, else what changed since the last one.
    virtual void Draw(const ScreenModel& s, bool everything) = 0;
    // Sounds the bell without showing anything.
    virtual void Ring() = 0;
    bool open = false;
    bool tooSmall = false;  // the notice is shown instead of the screen
    int lastBells = 0;      // the screen's bell count when it was last shown
  };
  struct State;
  std::unique_ptr<StateBase> state_;
};
