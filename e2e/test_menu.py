"""The main menu as the operator sees it in the terminal."""

import os
import re
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmuxlib  # noqa: E402

PROMPT = "Your command, Master :"
TITLE = "Installing The Vorlan Quessel. . ."
MENU = tmuxlib.expected_screen("main_menu.txt")


def at_menu(rows):
    return rows == MENU


class MainMenu(unittest.TestCase):
    def setUp(self):
        self.s = tmuxlib.Session()
        self.addCleanup(self.s.close)
        self.s.start()
        self.s.wait_for(at_menu, "the main menu")

    def assertMenu(self, rows):
        self.assertEqual(rows, MENU, "\n" + tmuxlib.diff(MENU, rows))

    def test_screen_cursor_and_colours(self):
        rows = self.s.wait_stable()
        self.assertMenu(rows)
        self.assertEqual(self.s.cursor(), (len("  " + PROMPT + " ") + 1, 19))
        coloured = self.s.capture(colours=True)
        for row, text in ((2, TITLE), (16, "Install"), (19, "Your command")):
            self.assertRegex(coloured[row - 1], r"\x1b\[[0-9;]*m",
                             "row %d has no colour: %r" % (row, coloured[row - 1]))
            self.assertIn(text, tmuxlib.strip_codes(coloured[row - 1]))
        # The title and the prompt are not in the terminal's plain colours: the title bright
        # white, the prompt green, both on black.
        cells = tmuxlib.cell_colours(coloured)
        self.assertIn(cells[1][rows[1].index("Installing")], ((97, 40), (37, 40)))
        self.assertEqual(cells[18][rows[18].index("Your command")], (32, 40))

    def test_page_down_acts_as_q(self):
        self.s.send_keys("PageDown")
        # The whole screen is waited for: a slow run (under qemu) may be caught mid-frame.
        expected = MENU[:18] + ["  " + PROMPT + " Q", "", "  Install (? for Menu)", "  (C,E,I)",
                                "", "  " + PROMPT, ""]
        rows = self.s.wait_for(lambda r: r == expected, "the prompt block again")
        self.assertEqual(rows, expected)

    def test_f9_shows_the_credits_and_a_key_comes_back(self):
        self.s.send_keys("F9")
        rows = self.s.wait_for_text("The Credits. . .")
        self.assertNotIn(TITLE, "\n".join(rows))
        self.s.wait_for_text("MORE")
        self.s.send_keys("Space")
        self.assertMenu(self.s.wait_for(at_menu, "the main menu after the credits"))

    def test_page_up_acts_as_i(self):
        # Without a configuration file, Install asks for the host directory; its line input
        # echoes what is typed and Backspace takes the last character back.
        self.s.send_keys("PageUp")
        rows = self.s.wait_for_text("Please enter your ZOTH path")
        self.assertNotIn(TITLE, "\n".join(rows))
        self.s.send_text("zoé")
        self.s.wait_for(lambda r: any(row.endswith("): zoé") for row in r), "the echo")
        self.s.send_keys("BSpace", "t")
        self.s.wait_for(lambda r: any(row.endswith("): zot") for row in r), "the typed answer")

    def test_exit_ends_with_code_0_and_the_terminal_restored(self):
        self.s.send_keys("e")
        self.s.wait_for_text("Be on the lookout for our next Production of")
        self.s.wait_for_text("MORE")
        self.assertTrue(self.s.running())
        self.s.send_keys("x")
        self.assertEqual(self.s.exit_code(), 0)
        before, after = self.s.stty()
        self.assertTrue(before)
        self.assertEqual(before, after)


class EndingBySignal(unittest.TestCase):
    def run_until_ended(self, end):
        with tmuxlib.Session() as s:
            s.wait_for(at_menu, "the main menu")
            end(s)
            code = s.exit_code()
            before, after = s.stty()
            self.assertTrue(before)
            self.assertEqual(before, after, "terminal settings not restored")
            # The pane's shell is back on the normal screen: the menu is gone.
            s.wait_for(lambda r: TITLE not in "\n".join(r), "the menu to go away")
            return code

    def test_sigterm_at_the_menu(self):
        self.assertEqual(self.run_until_ended(lambda s: s.kill(signal.SIGTERM)), 143)

    def test_sighup_at_the_menu(self):
        self.assertEqual(self.run_until_ended(lambda s: s.kill(signal.SIGHUP)), 129)

    def test_ctrl_c_at_the_menu(self):
        self.assertEqual(self.run_until_ended(lambda s: s.send_keys("C-c")), 130)


if __name__ == "__main__":
    unittest.main()
