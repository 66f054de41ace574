// The terminal mirror over the Windows console: the screen model goes into a console screen
// buffer of the program's own, made the active one while the program runs, so the operator's
// console comes back as it was. Only the changed part of each row is written, with
// WriteConsoleOutputW. CP437 glyphs are shown as their Unicode code points, and a PC
// attribute is a console attribute, bit for bit, but for blink: the console has no blinking
// text, and its bit 7 would brighten the background, so blinking cells show steady.

#include <windows.h>

#include <memory>

#include "display/consolemirror.h"
#include "host/terminal.h"

namespace {

CHAR_INFO CharInfo(const Cell& cell) {
  ConsoleCell c = ConsoleCellOf(cell);
  CHAR_INFO ci;
  ci.Char.UnicodeChar = static_cast<WCHAR>(c.ch);
  ci.Attributes = c.attr;
  return ci;
}

}  // namespace

// The console needs no terminal description.
std::string TerminalProblem(const char*) {
  return {};
}

struct TerminalMirror::State : StateBase {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE original = INVALID_HANDLE_VALUE;  // the operator's screen buffer
  HANDLE buffer = INVALID_HANDLE_VALUE;    // ours
  DWORD inputMode = 0;
  bool shown = false;      // the frame below is in the buffer
  int cols = 0, rows = 0;  // the console window's size
  ScreenModel last;        // the frame last shown

  // Learns the window's size and makes the buffer exactly as large, at its top-left, so it
  // has nothing to scroll.
  void Measure() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    cols = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (info.dwSize.X != cols || info.dwSize.Y != rows || info.srWindow.Left != 0 ||
        info.srWindow.Top != 0) {
      SMALL_RECT window = {0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
      SetConsoleWindowInfo(buffer, TRUE, &window);
      SetConsoleScreenBufferSize(buffer, {static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
    }
  }

  void Fill(int width, int height) {
    DWORD done;
    DWORD count = static_cast<DWORD>(width) * static_cast<DWORD>(height);
    FillConsoleOutputCharacterW(buffer, L' ', count, {0, 0}, &done);
    FillConsoleOutputAttribute(buffer, 0x07, count, {0, 0}, &done);
  }

  void Notice() {
    Fill(cols, rows);
    std::array<std::string, 3> lines = TooSmallNotice(cols, rows);
    for (int i = 0; i < 3 && i < rows; ++i) {
      CHAR_INFO row[80];
      int n = 0;
      for (; n < static_cast<int>(lines[i].size()) && n < cols && n < 80; ++n) {
        row[n].Char.UnicodeChar = static_cast<WCHAR>(lines[i][n]);
        row[n].Attributes = 0x07;
      }
      SMALL_RECT rect = {0, static_cast<SHORT>(i), static_cast<SHORT>(n - 1),
                         static_cast<SHORT>(i)};
      if (n > 0) WriteConsoleOutputW(buffer, row, {static_cast<SHORT>(n), 1}, {0, 0}, &rect);
    }
    SetConsoleCursorPosition(buffer, {0, 0});
  }

  // The console sounds BEL without showing it or moving the cursor.
  void Ring() override {
    DWORD done;
    WriteConsoleW(buffer, L"\a", 1, &done, nullptr);
  }

  void Draw(const ScreenModel& s, bool everything) override {
    if (cols < kScreenCols || rows < kScreenRows) {
      if (!tooSmall) Notice();
      tooSmall = true;
      last = s;
      shown = false;
      return;
    }
    if (tooSmall || !shown) {
      Fill(cols, rows);
      everything = true;
      tooSmall = false;
    }
    CHAR_INFO row[kScreenCols];
    for (const RowSpan& span : ChangedSpans(everything ? nullptr : &last, s)) {
      for (int x = span.first; x <= span.last; ++x) row[x - span.first] = CharInfo(s.At(x, span.y));
      SMALL_RECT rect = {static_cast<SHORT>(span.first - 1), static_cast<SHORT>(span.y - 1),
                         static_cast<SHORT>(span.last - 1), static_cast<SHORT>(span.y - 1)};
      WriteConsoleOutputW(buffer, row, {static_cast<SHORT>(span.last - span.first + 1), 1}, {0, 0},
                          &rect);
    }
    if (everything || s.cursorX != last.cursorX || s.cursorY != last.cursorY) {
      SetConsoleCursorPosition(
          buffer, {static_cast<SHORT>(s.cursorX - 1), static_cast<SHORT>(s.cursorY - 1)});
    }
    last = s;
    shown = true;
  }
};

std::unique_ptr<TerminalMirror> TerminalMirror::Open() {
  std::unique_ptr<TerminalMirror> mirror(new TerminalMirror);
  auto st = std::make_unique<State>();
  st->in = GetStdHandle(STD_INPUT_HANDLE);
  st->original = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD outputMode;
  if (!GetConsoleMode(st->in, &st->inputMode) || !GetConsoleMode(st->original, &outputMode)) {
    return nullptr;
  }
  st->buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (st->buffer == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetConsoleActiveScreenBuffer(st->buffer)) {
    CloseHandle(st->buffer);
    return nullptr;
  }
  st->open = true;
  // Keys as events with their scan codes, Ctrl-C as a control event, resizes as events; no
  // mouse, no line editing, no echo, no terminal sequences.
  SetConsoleMode(st->in, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT |
                             (st->inputMode & (ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE |
                                               ENABLE_INSERT_MODE)));
  SetConsoleMode(st->buffer, ENABLE_PROCESSED_OUTPUT);
  CONSOLE_CURSOR_INFO cursor = {25, TRUE};
  SetConsoleCursorInfo(st->buffer, &cursor);
  st->Measure();
  mirror->state_ = std::move(st);
  return mirror;
}

void TerminalMirror::Resized() {
  if (!state_ || !state_->open) return;
  State& st = static_cast<State&>(*state_);
  st.Measure();
  st.shown = false;
  st.tooSmall = false;
  st.Draw(st.last, true);
}

void TerminalMirror::Close() {
  if (!state_ || !state_->open) return;
  State& st = static_cast<State&>(*state_);
  // The last frame is wiped before the operator's buffer comes back. A Windows console then
  // shows that buffer as it was; wine's console in a terminal shows nothing of it until it is
  // written to, and would leave the last frame on the terminal.
  st.Fill(st.cols, st.rows);
  SetConsoleCursorPosition(st.buffer, {0, 0});
  SetConsoleMode(st.in, st.inputMode);
  SetConsoleActiveScreenBuffer(st.original);
  CloseHandle(st.buffer);
  st.open = false;
}
