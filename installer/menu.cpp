// The main menu, the one-key menu prompt, the credits and the exit screen.

#include "colour/colour.h"
#include "installer/installer.h"
#include "machine/console.h"

namespace {

// R and Q are absent here, yet MenuPrompt can still return Q for this set, so MainMenu needs a
// default case.
constexpr CharSet kMainMenuKeys{'?', 'C', 'E', 'I'};

constexpr Str255 kSeparator =
    "  `2-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

// The bracketed letters are plain text: a choice added here also needs its key in kMainMenuKeys
// and a case in MainMenu.
constexpr Str255 kMainMenuScreen[] = {
    "",
    "  `%Installing The Vorlan Quessel. . .`2",
    kSeparator,
    "  `2This is going to be extremely easy.  This installation program",
    "  `2simply amends to your 3rdparty.Dat file.  The only problem that may",
    "  `2arise here is if you do not have any IGM slots left, if you do not,",
    "  `2then the installation will tell you.  All files for this IGM should",
    "  `2be in the `0same `2directory as your `4Z.O.T.H. `2files. If you are interested",
    "  `2in writing your own IGM, please read the credits.",
    "",
    "    `2(`5I`2)nstall `#T`5he `#V`5orlan `#Q`5uessel`2",
    "    `2(`5C`2)redits",
    "    `2(`5E`2)xit Installation",
    "",
};

// Eleven lines of thanks, each at most 76 characters with its codes; the drink on the tenth.
constexpr Str255 kCreditsScreen[] = {
    "",
    "  `%The Credits. . .`2",
    kSeparator,
    "  `2Our thanks go first to Hollis Varn, who wrote Z.O.T.H. and kept the",
    "  `2door alive through more years than any of us can count.  We are also",
    "  `2grateful to the makers of the Mirefield Module Kit, whose notes on the",
    "  `2host's data files made writing an IGM possible at all, and to Oda",
    "  `2Brenn, whose IGM programming unit did the heavy lifting in every",
    "  `2screen you see here.  The Quillon door driver toolkit, by Pell and",
    "  `2Anwick Sorrel, carried every keystroke between the BBS and our code.",
    "  `2Last of all we thank the Greywater Bottling Co., whose drink kept the",
    "  `2lights on through the long nights of coding.  To anyone who would write",
    "  `2an IGM: pour a glass of `0Nettle `4Fizz`2, read the kit's notes, begin.",
    "  `2We wish you as much fun with it as we had.",
    "  `2                  `1-`7= `1Tessarine Software `7=`1-",
    "  `2               `7Maren `8Holt`2, & `1Ivo `5Lasker`2",
    "  `2              `#The Lantern Loft BBS  (555) 013-2277`2",
    "",
};

void ExitScreen(Machine& m) {
  ClearScreen(m);
  ColourWriteLn(m, "");
  ColourWriteLn(m, "  ");
  ColourWriteLn(m, "  `2Be on the lookout for our next Production of \"`0Ostrevane!`2\"");
  ColourWriteLn(m, "  `2  -= `7Maren `8Holt `2=-");
  ColourWriteLn(m, "");
  // MainMenu returns straight after this screen, so the pause is what holds the farewell in view.
  PauseMore(m);
}

}  // namespace

// Returns a capital from allowedKeys, or Q even when the set lacks it, so callers must handle Q.
// Other keys are echoed and read again.
char MenuPrompt(Machine& m, bool showPrompt, const Str255& menuName, CharSet allowedKeys) {
  if (showPrompt) {
    ColourWriteLn(m, "");
    ColourWrite(m, Str255("`5  ") + menuName);
    if (allowedKeys.Has('?')) ColourWriteLn(m, "(? for Menu)");
    Str255 letters;
    // Walking A to Z lists the keys alphabetically and passes over '?': the main menu's set gives
    // "C,E,I,", then "(C,E,I)".
    for (uint8_t c = 'A'; c <= 'Z'; ++c) {
      if (allowedKeys.Has(c)) {
        letters += static_cast<char>(c);
        letters += ',';
      }
    }
    // Drops the last comma; a set without capital letters leaves nothing to pop.
    if (!letters.empty()) letters.pop_back();
    ColourWriteLn(m, Str255("  (") + letters + ")");
    ColourWriteLn(m, "");
    ColourWrite(m, "`2  Your command, ");
    ColourWrite(m, "`4Master");
    ColourWrite(m, "`2 : ");
  } else {
    ColourWrite(m, "  ");
  }

  char key;
  for (;;) {
    // Folding to upper case means allowedKeys must hold capitals; a lower-case letter in it would
    // never match.
    key = AsciiUpper(static_cast<char>(ReadKey(m)));
    ColourWrite(m, Str255("`2") + key);
    // Steps the cursor back one column, so the next echo overwrites a refused key.
    ColourWrite(m, "\x1b[1D");
    if (key == 'R' && !allowedKeys.Has('R')) key = 'Q';
    if (allowedKeys.Has(static_cast<uint8_t>(key)) || key == 13 || key == 'Q' || key == 'R') break;
  }
  if (key == 13) key = 'Q';
  // Enter has become Q by now. With R but not Q allowed, both Q and Enter give R; with neither
  // allowed, as in the main menu, r, q and Enter all give Q.
  if (key == 'Q' && !allowedKeys.Has('Q') && allowedKeys.Has('R')) key = 'R';
  ColourWriteLn(m, "");
  return key;
}

void ShowCredits(Machine& m) {
  ClearScreen(m);
  for (const Str255& line : kCreditsScreen) ColourWriteLn(m, line);
  PauseMore(m);
}

void MainMenu(Machine& m) {
  // One session serves the whole loop, so repeated installs from the menu work on the same object.
  InstallSession session(m);
  bool redraw = true;
  bool done = false;
  while (!done) {
    if (redraw) {
      ClearScreen(m);
      for (const Str255& line : kMainMenuScreen) ColourWriteLn(m, line);
      redraw = false;
    }
    switch (MenuPrompt(m, true, "Install ", kMainMenuKeys)) {
      case '?':
        redraw = true;
        break;
      case 'I':
        RunInstall(session);
        redraw = true;
        break;
      case 'C':
        ShowCredits(m);
        redraw = true;
        break;
      case 'E':
        ExitScreen(m);
        // A break here leaves only the switch; the flag is what ends the loop.
        done = true;
        break;
      // Q lands here, from Enter or R too: the menu stays open and only the prompt is written
      // again, since redraw is still false.
      default:
        break;
    }
  }
}
