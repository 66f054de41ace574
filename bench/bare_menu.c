/* The yardstick of the start-up figures: a bare ncurses program that draws the installer's
 * first main menu, the same text in the same colours, and waits for a key. bench/measure.py
 * starts it beside the installer on a fresh 80x25 pty. */
#include <curses.h>
#include <locale.h>

/* A piece of the menu: row and column from 0, its colour pair and whether bold, its text. */
struct Piece {
  int row, col, pair, bold;
  const char* text;
};

enum { kGreen = 1, kWhite = 2, kRed = 3, kMagenta = 4 };

static const struct Piece kMenu[] = {
    {1, 2, kWhite, 1, "Installing The Vorlan Quessel. . ."},
    {2, 2, kGreen, 0, "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-"},
    {3, 2, kGreen, 0, "This is going to be extremely easy.  This installation program"},
    {4, 2, kGreen, 0, "simply amends to your 3rdparty.Dat file.  The only problem that may"},
    {5, 2, kGreen, 0, "arise here is if you do not have any IGM slots left, if you do not,"},
    {6, 2, kGreen, 0, "then the installation will tell you.  All files for this IGM should"},
    {7, 2, kGreen, 0, "be in the "},
    {7, 12, kGreen, 1, "same "},
    {7, 17, kGreen, 0, "directory as your "},
    {7, 35, kRed, 0, "Z.O.T.H. "},
    {7, 44, kGreen, 0, "files. If you are interested"},
    {8, 2, kGreen, 0, "in writing your own IGM, please read the credits."},
    {10, 4, kGreen, 0, "("},
    {10, 5, kMagenta, 0, "I"},
    {10, 6, kGreen, 0, ")nstall "},
    {10, 14, kMagenta, 1, "T"},
    {10, 15, kMagenta, 0, "he "},
    {10, 18, kMagenta, 1, "V"},
    {10, 19, kMagenta, 0, "orlan "},
    {10, 25, kMagenta, 1, "Q"},
    {10, 26, kMagenta, 0, "uessel"},
    {11, 4, kGreen, 0, "("},
    {11, 5, kMagenta, 0, "C"},
    {11, 6, kGreen, 0, ")redits"},
    {12, 4, kGreen, 0, "("},
    {12, 5, kMagenta, 0, "E"},
    {12, 6, kGreen, 0, ")xit Installation"},
    {15, 2, kMagenta, 0, "Install "},
    {15, 10, kGreen, 0, "(? for Menu)"},
    {16, 2, kGreen, 0, "(C,E,I)"},
    {18, 2, kGreen, 0, "Your command, "},
    {18, 16, kRed, 0, "Master "},
    {18, 23, kGreen, 0, ":"},
};

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  start_color();
  init_pair(kGreen, COLOR_GREEN, COLOR_BLACK);
  init_pair(kWhite, COLOR_WHITE, COLOR_BLACK);
  init_pair(kRed, COLOR_RED, COLOR_BLACK);
  init_pair(kMagenta, COLOR_MAGENTA, COLOR_BLACK);
  for (unsigned i = 0; i < sizeof kMenu / sizeof kMenu[0]; ++i) {
    const struct Piece* p = &kMenu[i];
    attrset(COLOR_PAIR(p->pair) | (p->bold ? A_BOLD : A_NORMAL));
    mvaddstr(p->row, p->col, p->text);
  }
  move(18, 25);
  refresh();
  getch();
  endwin();
  return 0;
}
