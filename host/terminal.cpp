// What the terminal mirror of every OS shows alike.
#include "host/terminal.h"

#include <cstdio>

// Passes frames to the OS's own State while the terminal is open, and words the notice that Draw
// shows on too small a window.
std::array<std::string, 3> TooSmallNotice(int cols, int rows) {
  char least[64];
  std::snprintf(least, sizeof least, "Please make it at least %d x %d.", kScreenCols, kScreenRows);
  char size[64];
  std::snprintf(size, sizeof size, "It is %d x %d now.", cols, rows);
  return {"The terminal is too small.", least, size};
}

TerminalMirror::~TerminalMirror() {
  // Returns at once after an earlier Close, which cleared open.
  Close();
}

void TerminalMirror::Show(const ScreenModel& screen) {
  if (!state_ || !state_->open) return;
  state_->Draw(screen, false);
  // Rings once however many bells were added, as when the count goes from 2 to 5.
  if (screen.bells > state_->lastBells) state_->Ring();
  state_->lastBells = screen.bells;
}

bool TerminalMirror::TooSmall() const {
  return state_ && state_->open && state_->tooSmall;
}
