// The only file that talks to curses.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/mirror.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace {

// DOS colour number (0-7) to the curses colour of the same hue.
constexpr short kCursesHue[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct TerminalMirror::State {
  SCREEN* screen = nullptr;
  TerminalOffer offer;  // what the terminal offers: colours, UTF-8, the grey pair
  bool open = false;
  bool shown = false;     // the frame below is on the terminal
  bool tooSmall = false;  // the notice is on the terminal
  ScreenModel last;       // the frame last shown
  int lastBells = 0;

  // Sets up the pairs as TerminalOffer describes them.
  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      offer.colours = MirrorColours::kSixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      offer.colours = MirrorColours::kEight;
    } else {
      return;
    }
    const bool sixteen = offer.colours == MirrorColours::kSixteen;
    // Pair 0 in colours of its own, sent as colours and never as the terminal's own: DOS
    // black stays black on a terminal with a light background.
    if (assume_default_colors(COLOR_GREEN, COLOR_BLACK) == OK) offer.baseFore = 2;
    for (int back = 0; back < 8; ++back) {
      for (int fore = 0; fore < (sixteen ? 16 : 8); ++fore) {
        uint8_t attr = static_cast<uint8_t>(back << 4 | fore);
        short pair = ColourPair(attr, offer);
        if (pair == 0) continue;
        short cf = static_cast<short>(kCursesHue[fore & 7] + (fore >= 8 ? 8 : 0));
        init_pair(pair, cf, kCursesHue[back]);
      }
    }
    short spare = sixteen ? 128 : 64;
    if (COLOR_PAIRS > spare && init_pair(spare, kCursesHue[offer.baseFore], COLOR_BLACK) == OK) {
      offer.basePair = spare;
    }
  }

  void Put(const CellUpdate& cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cell.look.glyph), 0};
    attr_t a = A_NORMAL;
    if (cell.look.bold) a |= A_BOLD;
    if (cell.look.blink) a |= A_BLINK;
    if (cell.look.reverse) a |= A_REVERSE;
    cchar_t cc;
    setcchar(&cc, glyph, a, cell.look.pair, nullptr);
    // The bottom-right cell reports an error because the cursor cannot move on; it is drawn.
    mvadd_wch(cell.y - 1, cell.x - 1, &cc);
  }

  void Notice() {
    erase();
    std::array<std::string, 3> notice = TooSmallNotice(COLS, LINES);
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, notice[i].c_str(), COLS);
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
    MirrorUpdate update = DiffFrames(everything ? nullptr : &last, s, offer);
    for (const CellUpdate& cell : update.cells) Put(cell);
    last = s;
    shown = true;
    // A wait with nothing new to show costs curses no work and the terminal no byte.
    if (!update.send) return;
    move(update.cursorY - 1, update.cursorX - 1);
    refresh();
  }
};

namespace {

// The terminfo string cap of the current terminal without its padding ("$<5>"); empty when
// the terminal has none.
std::string Capability(const char* cap) {
  char* s = tigetstr(cap);
  if (!s || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

}  // namespace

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
  termios found;
  bool haveModes = tcgetattr(STDIN_FILENO, &found) == 0;
  st->screen = newterm(nullptr, stdout, stdin);
  if (!st->screen) return nullptr;
  st->open = true;
  // What a fatal signal sends to give the terminal back: colours off, the cursor shown, the
  // alternate screen left; then the modes as we found them.
  if (haveModes) {
    std::string restore;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) restore += Capability(cap);
    ArmTerminalRestore(restore.data(), restore.size(), found);
  }
  const char* codeset = nl_langinfo(CODESET);
  st->offer.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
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
  DisarmTerminalRestore();
  if (state_->shown) refresh();
  endwin();
  delscreen(state_->screen);
  state_->open = false;
}
