// The only file that talks to curses.
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "display/mirror.h"
#include "host/signals.h"
#include "host/terminal.h"

namespace {

// A terminfo string without its padding ("$<5>").
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      if (const char* end = std::strchr(p, '>')) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Whether the current terminal has the terminfo string cap.
bool HasCapability(const char* cap) {
  char* s = tigetstr(cap);
  return s && s != reinterpret_cast<char*>(-1);
}

// The terminfo string cap of the current terminal, without padding; empty when the terminal
// has none.
std::string Capability(const char* cap) {
  return HasCapability(cap) ? WithoutPadding(tigetstr(cap)) : std::string();
}

// The terminfo string cap with its parameters filled in, without padding; empty when the
// terminal has none.
std::string Parametrised(const char* cap, int a, int b = 0) {
  if (!HasCapability(cap)) return {};
  const char* filled = tiparm(tigetstr(cap), a, b);
  return filled ? WithoutPadding(filled) : std::string();
}

// The strings the mirror writes its changes with, from the terminal's terminfo entry. The
// parametrised ones are filled in once for every value the mirror uses.
TerminalStrings ReadTerminalStrings(bool colours) {
  TerminalStrings t;
  t.moveTo = [](int x, int y) { return Parametrised("cup", y - 1, x - 1); };
  if (HasCapability("cuf")) t.right = [](int n) { return Parametrised("cuf", n); };
  if (colours && HasCapability("setaf") && HasCapability("setab")) {
    std::array<std::string, 16> fore, back;
    for (int c = 0; c < 16; ++c) {
      fore[c] = Parametrised("setaf", c);
      back[c] = Parametrised("setab", c);
    }
    t.fore = [fore](int c) { return c >= 0 && c < 16 ? fore[c] : std::string(); };
    t.back = [back](int c) { return c >= 0 && c < 16 ? back[c] : std::string(); };
  }
  t.left = Capability("cub1");
  t.down = Capability("cud1");
  t.carriageReturn = Capability("cr");
  t.reset = Capability("sgr0");
  t.clear = Capability("clear");
  t.bold = Capability("bold");
  t.blink = Capability("blink");
  t.reverse = Capability("rev");
  // With automatic margins and no glitch to hold the cursor, the bottom-right cell scrolls.
  t.lastCellSafe = tigetflag("am") <= 0 || tigetflag("xenl") > 0;
  return t;
}

// Writes all of bytes to the terminal.
void WriteOut(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

}  // namespace

struct TerminalMirror::State : StateBase {
  SCREEN* screen = nullptr;
  TerminalOffer offer;      // what the terminal offers: colours, UTF-8, the grey pair
  TerminalStrings strings;  // what the frames are written with
  TerminalPen pen;          // how the terminal stands
  bool cleared = false;     // the screen was erased by curses and nothing drawn since
  bool shown = false;       // the frame below is on the terminal
  ScreenModel last;         // the frame last shown

  // Sets up the pairs as TerminalOffer describes them.
  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16) {
      offer.colours = MirrorColours::kSixteen;
    } else if (COLORS >= 8) {
      offer.colours = MirrorColours::kEight;
    } else {
      return;
    }
    // curses erases the screen in pair 0: green on black, colours of its own and never the
    // terminal's own, so DOS black stays black on a terminal with a light background.
    if (assume_default_colors(COLOR_GREEN, COLOR_BLACK) == OK) offer.baseFore = 2;
  }

  // The notice is drawn by curses, which knows nothing of the frames written around it: it
  // erases the whole screen first, and the pen is not known after it.
  void Notice() {
    clearok(curscr, TRUE);
    erase();
    std::array<std::string, 3> notice = TooSmallNotice(COLS, LINES);
    for (int i = 0; i < 3 && i < LINES; ++i) mvaddnstr(i, 0, notice[i].c_str(), COLS);
    move(0, 0);
    refresh();
    pen = TerminalPen{};
  }

  void Ring() override { beep(); }

  void Draw(const ScreenModel& s, bool everything) override {
    if (LINES < kScreenRows || COLS < kScreenCols) {
      Notice();
      tooSmall = true;
      cleared = false;
      last = s;
      shown = false;
      return;
    }
    std::string out;
    static const ScreenModel kBlank;
    const ScreenModel* before = &last;
    if (tooSmall || !shown || everything) {
      if (!cleared) out += EncodeClear(offer, strings, pen);
      before = &kBlank;
      tooSmall = false;
    }
    cleared = false;
    MirrorUpdate update = DiffFrames(before, s, offer);
    if (before == &kBlank) update.send = true;
    out += EncodeUpdate(update, s, offer, strings, pen);
    last = s;
    shown = true;
    // A wait with nothing new to show costs the terminal no byte.
    WriteOut(out);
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
  st->strings = ReadTerminalStrings(st->offer.colours != MirrorColours::kMonochrome);
  // curses sends what the terminal description asks for at the start and erases the screen,
  // in pair 0's colours; the frames are written by the mirror itself from there on.
  refresh();
  st->cleared = true;
  // curses ends each refresh in pair 0 with every attribute off.
  st->pen.known = true;
  if (st->offer.baseFore == 2) {
    st->pen.fore = TerminalColour(2, st->offer);
    st->pen.back = TerminalColour(0, st->offer);
  }
  mirror->state_ = std::move(st);
  return mirror;
}

void TerminalMirror::Resized() {
  if (!state_ || !state_->open) return;
  State& st = static_cast<State&>(*state_);
  winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  clearok(curscr, TRUE);
  st.shown = false;
  st.Draw(st.last, true);
}

void TerminalMirror::Close() {
  if (!state_ || !state_->open) return;
  State& st = static_cast<State&>(*state_);
  DisarmTerminalRestore();
  endwin();
  delscreen(st.screen);
  st.open = false;
}
