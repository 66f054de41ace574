// The only file that talks to curses.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/terminal.h"
#include "machine/cp437.h"

namespace {

// DOS colour number (0-7) to the curses colour of the same hue.
constexpr short kCursesHue[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { kNone, kEight, kSixteen };

// What the user sees of a cell: a space shows only its background, so its foreground, blink
// and brightness are set to one value. Cells that look alike compare equal, so a cell that
// changed only in what cannot be seen is not sent again.
Cell Visible(Cell cell) {
  if (cell.ch == ' ' || cell.ch == 0) cell.attr = static_cast<uint8_t>((cell.attr & 0x70) | 0x07);
  return cell;
}

}  // namespace

struct TerminalMirror::State {
  SCREEN* screen = nullptr;
  ColourMode mode = ColourMode::kNone;
  bool utf8 = false;
  bool open = false;
  bool shown = false;     // the frame below is on the terminal
  bool tooSmall = false;  // the notice is on the terminal
  short greyPair = 0;     // the pair of light grey on black when pair 0 is the terminal's own
  ScreenModel last;       // the frame last shown
  int lastBells = 0;

  // The colour pair of an attribute. Light grey on black is pair 0, which curses keeps as
  // white on black, so every pair fits in the 64 or 128 the terminal offers. A terminal with
  // a pair to spare gets light grey on black as greyPair and keeps its own colours as pair
  // 0: curses goes back to pair 0 after every refresh, and the terminal's own colours take
  // the fewest bytes to go back to.
  short Pair(uint8_t attr) const {
    int fore = AttrForeground(attr), back = AttrBackground(attr);
    short pair = mode == ColourMode::kSixteen ? static_cast<short>(back * 16 + (fore ^ 7))
                                              : static_cast<short>(back * 8 + ((fore & 7) ^ 7));
    return pair == 0 ? greyPair : pair;
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      mode = ColourMode::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      mode = ColourMode::kEight;
    } else {
      return;
    }
    for (int back = 0; back < 8; ++back) {
      for (int fore = 0; fore < (mode == ColourMode::kSixteen ? 16 : 8); ++fore) {
        uint8_t attr = static_cast<uint8_t>(back << 4 | fore);
        short pair = Pair(attr);
        if (pair == 0) continue;
        short cf = static_cast<short>(kCursesHue[fore & 7] + (fore >= 8 ? 8 : 0));
        init_pair(pair, cf, kCursesHue[back]);
      }
    }
    short spare = mode == ColourMode::kSixteen ? 128 : 64;
    if (COLOR_PAIRS > spare && use_default_colors() == OK &&
        init_pair(spare, COLOR_WHITE, COLOR_BLACK) == OK) {
      greyPair = spare;
      // Erasing fills with light grey on black, as the screen model's blank does.
      bkgdset(static_cast<chtype>(COLOR_PAIR(greyPair)));
    }
  }

  void Put(int x, int y, const Cell& cell) {
    wchar_t glyph[2] = {L' ', 0};
    char32_t u = Cp437ToUnicode(cell.ch);
    // Outside a UTF-8 locale only ASCII can be trusted to show as itself.
    glyph[0] = static_cast<wchar_t>(utf8 || u < 0x7F ? u : U'?');
    attr_t a = AttrBlink(cell.attr) ? A_BLINK : A_NORMAL;
    short pair = 0;
    int fore = AttrForeground(cell.attr);
    if (mode == ColourMode::kNone) {
      if (fore >= 8) a |= A_BOLD;
      if (AttrBackground(cell.attr) != 0) a |= A_REVERSE;
    } else {
      pair = Pair(cell.attr);
      if (mode == ColourMode::kEight && fore >= 8) a |= A_BOLD;
    }
    cchar_t cc;
    setcchar(&cc, glyph, a, pair, nullptr);
    // The bottom-right cell reports an error because the cursor cannot move on; it is drawn.
    mvadd_wch(y - 1, x - 1, &cc);
  }

  void Notice() {
    erase();
    const char* notice[] = {"The terminal is too small.", "Please make it at least 80 x 25.",
                            nullptr};
    char size[64];
    std::snprintf(size, sizeof size, "It is %d x %d now.", COLS, LINES);
    notice[2] = size;
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, notice[i], COLS);
    move(0, 0);
    refresh();
  }

  void Draw(const ScreenModel& s, bool everything) {
    if (LINES < kScreenRows || COLS < kScreenCols) {
      Notice();
      tooSmall = true;
      last = s;
      shown = false;
      return;
    }
    if (tooSmall || !shown) {
      erase();
      everything = true;
      tooSmall = false;
    }
    bool changed = everything || s.cursorX != last.cursorX || s.cursorY != last.cursorY;
    for (int y = 1; y <= kScreenRows; ++y) {
      for (int x = 1; x <= kScreenCols; ++x) {
        if (everything || Visible(s.At(x, y)) != Visible(last.At(x, y))) {
          Put(x, y, s.At(x, y));
          changed = true;
        }
      }
    }
    last = s;
    shown = true;
    // A wait with nothing new to show costs curses no work and the terminal no byte.
    if (!changed) return;
    move(s.cursorY - 1, s.cursorX - 1);
    refresh();
  }
};

std::string TerminalProblem(const char* term) {
  const std::string need = "; the screens need a terminal that can place the cursor";
  if (!term || !*term) return "vorlan-install: TERM is not set" + need + " (such as TERM=xterm)";
  std::string named = std::string("vorlan-install: TERM=") + term;
  int found = 0;
  if (setupterm(term, STDOUT_FILENO, &found) != OK) {
    return named + " is not known to this system's terminfo" + need;
  }
  // cup is cursor addressing; a generic or hardcopy entry ("dumb") has none.
  char* cup = tigetstr("cup");
  bool places = cup != nullptr && cup != reinterpret_cast<char*>(-1) && tigetflag("gn") <= 0 &&
                tigetflag("hc") <= 0;
  del_curterm(cur_term);
  if (!places) return named + " cannot place the cursor" + need + " (such as TERM=xterm)";
  return {};
}

std::unique_ptr<TerminalMirror> TerminalMirror::Open() {
  std::unique_ptr<TerminalMirror> mirror(new TerminalMirror);
  auto st = std::make_unique<State>();
  st->screen = newterm(nullptr, stdout, stdin);
  if (!st->screen) return nullptr;
  st->open = true;
  const char* codeset = nl_langinfo(CODESET);
  st->utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  raw();  // Ctrl-S, Ctrl-Z and Ctrl-\ arrive as keys
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  typeahead(-1);  // every refresh is drawn whole, even with keys waiting
  curs_set(1);
  // Ctrl-C alone raises a signal, so it ends the program in every wait, a lock wait or a
  // delay included, not only while a key is read.
  termios tio;
  if (tcgetattr(STDIN_FILENO, &tio) == 0) {
    tio.c_lflag |= ISIG;
    tio.c_cc[VQUIT] = _POSIX_VDISABLE;
    tio.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    tio.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    def_prog_mode();
  }
  st->SetUpColours();
  mirror->state_ = std::move(st);
  return mirror;
}

TerminalMirror::~TerminalMirror() {
  Close();
}

void TerminalMirror::Show(const ScreenModel& screen) {
  if (!state_ || !state_->open) return;
  state_->Draw(screen, false);
  if (screen.bells != state_->lastBells) {
    if (screen.bells > state_->lastBells) beep();
    state_->lastBells = screen.bells;
  }
}

void TerminalMirror::Resized() {
  if (!state_ || !state_->open) return;
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  clearok(curscr, TRUE);
  state_->shown = false;
  state_->Draw(state_->last, true);
}

bool TerminalMirror::TooSmall() const {
  return state_ && state_->open && state_->tooSmall;
}

void TerminalMirror::Close() {
  if (!state_ || !state_->open) return;
  if (state_->shown) refresh();
  endwin();
  delscreen(state_->screen);
  state_->open = false;
}
