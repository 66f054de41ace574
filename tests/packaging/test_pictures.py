"""The pictures of the screens: the capture of tmux becomes the PC's colours and CP437 bytes
in the ANSI file, and the pictures in docs/ show the screens the program shows today."""

import os
import sys
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import screenshots  # noqa: E402
import tmuxlib  # noqa: E402

PICTURES = os.path.join(SOURCE, "docs", "pictures")


class Conversion(unittest.TestCase):
    def test_colours_become_the_pcs(self):
        # (captured row, the first cell's PC foreground, background, blink)
        cases = [
            ("\x1b[31mx", 4, 0, False),         # red is PC colour 4
            ("\x1b[34mx", 1, 0, False),         # blue is 1
            ("\x1b[33mx", 6, 0, False),         # yellow is brown, 6
            ("\x1b[93mx", 14, 0, False),        # bright yellow is yellow, 14
            ("\x1b[1;36mx", 11, 0, False),      # bold cyan is light cyan
            ("\x1b[38;5;12mx", 9, 0, False),    # 256-colour 12 is light blue
            ("\x1b[37;44mx", 7, 1, False),      # light grey on blue
            ("\x1b[5;35mx", 5, 0, True),        # blinking magenta
            ("\x1b[7;32mx", 0, 2, False),       # reverse: black on green
            ("\x1b[32m\x1b[0mx", 7, 0, False),  # reset: light grey on black
            ("x", 7, 0, False),                 # nothing set
        ]
        for row, fg, bg, blink in cases:
            cell = screenshots.parse_capture([row])[0][0]
            self.assertEqual((cell.ch, cell.fg, cell.bg, cell.blink), ("x", fg, bg, blink),
                             repr(row))

    def test_colours_carry_over_to_the_next_row(self):
        screen = screenshots.parse_capture(["\x1b[92ma", "b"])
        self.assertEqual((screen[1][0].ch, screen[1][0].fg), ("b", 10))

    def test_ans_file_in_the_pcs_form(self):
        screen = screenshots.parse_capture(["\x1b[31mR\x1b[94mB", "", "\x1b[5;37;41m═☺é"])
        data = screenshots.to_ans(screen)
        self.assertTrue(data.startswith(b"\x1b[1;1H\x1b[0;31;40mR\x1b[0;1;34;40mB"), data)
        # An empty row is left out; glyphs are CP437 bytes.
        self.assertIn(b"\x1b[3;1H\x1b[0;5;37;41m\xcd\x01\x82", data)
        self.assertNotIn(b"\x1b[2;1H", data)
        # The last row is always placed, so the picture is 25 rows high.
        self.assertIn(b"\x1b[25;1H", data)
        self.assertEqual(screenshots.ans_text(data)[:3], ["RB", "", "═☺é"])

    def test_a_blank_shows_only_its_background(self):
        # The same screen as curses may send it: the blanks in whatever foreground it had.
        sent = [
            ["   \x1b[35mI\x1b[32m  x", "\x1b[44m  \x1b[0m y"],
            ["\x1b[31m   \x1b[35mI  \x1b[32mx", "\x1b[37;44m  \x1b[0;32m \x1b[0my"],
        ]
        files = [screenshots.to_ans(screenshots.parse_capture(rows)) for rows in sent]
        self.assertEqual(files[0], files[1])
        # The blue background of the blanks stays.
        self.assertIn(b"\x1b[2;1H\x1b[0;37;44m  ", files[0])

    def test_bytes_an_ans_file_cannot_carry_become_question_marks(self):
        for ch in ("\x1b", "\r", "\n", "\x1a", "\t", "€"):
            self.assertEqual(screenshots.cp437_byte(ch), ord("?"), repr(ch))
        self.assertEqual(screenshots.cp437_byte("▒"), 0xB1)
        self.assertEqual(screenshots.cp437_byte("⌂"), 0x7F)


class CommittedPictures(unittest.TestCase):
    def test_show_the_screens_of_today(self):
        expected = {
            "main-menu": tmuxlib.expected_screen("main_menu.txt"),
            "installed": screenshots.INSTALLED,
            "uninstall-menu": screenshots.UNINSTALL_MENU,
        }
        for name, rows in expected.items():
            self.assertEqual(screenshots.png_size(os.path.join(PICTURES, name + ".png")),
                             (720, 400), name)
            with open(os.path.join(PICTURES, name + ".ans"), "rb") as f:
                text = screenshots.ans_text(f.read())
            self.assertEqual(text[:len(rows)], rows,
                             "%s: run make screenshots to remake the pictures" % name)


if __name__ == "__main__":
    unittest.main()
