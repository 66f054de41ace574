"""Colours on a terminal whose own background is light: DOS black must show as black.

tmux's window style gives the pane a white background and black text of its own, as a light
terminal theme does. Every cell the program draws must carry an explicit black background:
a cell left in the terminal's own colours would show white.
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmuxlib  # noqa: E402

LIGHT = ['window-style "fg=black,bg=white"', 'window-active-style "fg=black,bg=white"']


class LightTerminal(unittest.TestCase):
    def check_all_black(self, s, what):
        rows = s.tmux("capture-pane", "-t", "e2e", "-p", "-e", "-N").split("\n")[:25]
        cells = tmuxlib.cell_colours(rows)
        self.assertEqual(len(cells), 25)
        for y, row in enumerate(cells, 1):
            # Cells past the end of a captured row were never drawn: the terminal's own colours.
            row = row + [(None, None)] * (80 - len(row))
            for x, (fore, back) in enumerate(row, 1):
                if back != 40:
                    self.fail("%s: cell %d,%d has background %r, not black; the row: %r"
                              % (what, x, y, back, rows[y - 1]))
        return cells

    def run_screens(self, term):
        with tmuxlib.Session(env={"TERM": term}, tmux_options=LIGHT) as s:
            s.wait_for(lambda r: r[18].startswith("  Your command, Master :"), "the main menu")
            s.wait_stable()
            cells = self.check_all_black(s, "the main menu under " + term)
            # The text keeps its colours: the title in white, the body in green.
            title = s.rows()[1].index("Installing")
            self.assertIn(cells[1][title][0], (37, 97), "the title's colour under " + term)
            self.assertEqual(cells[3][2][0], 32, "the body's colour under " + term)
            s.send_keys("x")
            s.wait_for(lambda r: r[18] == "  Your command, Master : X", "the echo")
            s.wait_stable()
            self.check_all_black(s, "the echoed key under " + term)
            s.send_keys("c")
            s.wait_for_text("MORE")
            s.wait_stable()
            self.check_all_black(s, "the credits under " + term)
            s.send_keys("Space")
            s.wait_for(lambda r: r[18].startswith("  Your command, Master :"), "the menu again")
            s.wait_stable()
            self.check_all_black(s, "the main menu again under " + term)

    def test_sixteen_colours(self):
        self.run_screens("tmux-256color")

    def test_eight_colours(self):
        # An entry without back-colour erase, as tmux's own is: curses then draws every
        # blank, and the capture shows each cell's colours.
        self.run_screens("screen")


if __name__ == "__main__":
    unittest.main()
