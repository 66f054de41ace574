"""The operator's main journeys: install, install again and uninstall, a full host list."""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmuxlib  # noqa: E402
from ptylib import ENTRY, read_file, record  # noqa: E402

MENU = tmuxlib.expected_screen("main_menu.txt")


class Journeys(unittest.TestCase):
    def setUp(self):
        self.s = tmuxlib.Session()
        self.addCleanup(self.s.close)
        self.list = os.path.join(self.s.drive, "C", "ZOTH", "3RDPARTY.DAT")
        self.root = os.path.join(self.s.drive, "C")
        self.config = os.path.join(self.root, "VORLAN.CFG")
        with open(self.list, "rb") as f:
            self.original = f.read()

    def wait_rows(self, expected, what):
        """Waits until the screen begins with the expected rows (a frame may arrive in
        pieces) and checks them."""
        rows = self.s.wait_for(lambda r: r[:len(expected)] == expected, what)
        self.assertEqual(rows[:len(expected)], expected)

    def at_menu(self):
        rows = self.s.wait_for(lambda r: r == MENU, "the main menu")
        self.assertEqual(rows, MENU)

    def leave(self):
        self.s.send_keys("e")
        self.s.wait_for_text("Be on the lookout")
        self.s.wait_for_text("<MORE>")
        self.s.send_keys("Space")
        self.assertEqual(self.s.exit_code(), 0)
        before, after = self.s.stty()
        self.assertEqual(before, after)

    def install_with_default_answer(self):
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_keys("Enter")
        self.wait_rows(tmuxlib.screen_start("installed.txt"), "the install screen")
        # The configuration file is written after the pause.
        self.assertIsNone(read_file(self.config))
        self.s.send_keys("Space")
        self.at_menu()

    def test_install_then_install_again_and_uninstall(self):
        self.s.start()
        self.at_menu()
        self.install_with_default_answer()
        self.assertEqual(read_file(self.list), self.original + ENTRY)
        self.assertEqual(read_file(self.config), record(b"C:\\zoth\\"))
        # Created under the name DOS gives it; the list keeps its own.
        self.assertEqual(sorted(os.listdir(self.root)), ["VORLAN.CFG", "ZOTH"])
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.list))), ["3RDPARTY.DAT", "ZOTH.TXT"])

        # Install again: the directory comes from the configuration file, the module is
        # listed, so the uninstall menu follows.
        self.s.send_keys("PageUp")
        self.wait_rows(tmuxlib.screen_start("uninstall_menu.txt"), "the uninstall menu")
        self.s.send_keys("u")
        self.s.wait_for_text("Uninstalled!")
        self.s.wait_for_text("<MORE>")
        self.assertEqual(read_file(self.list), self.original)
        self.assertIsNone(read_file(self.config))
        self.s.send_keys("Space")
        self.s.wait_for(lambda r: "Uninstalled!" not in "\n".join(r)
                        and r[4] == "  (U)ninstall The Vorlan Quessel", "the uninstall menu again")
        self.s.send_keys("q")
        self.at_menu()
        self.leave()
        self.assertEqual(read_file(self.list), self.original)
        self.assertFalse(os.path.exists(self.config[:-1] + "X"))
        self.assertEqual(sorted(os.listdir(self.root)), ["ZOTH"])

    def test_a_refused_path_says_why_and_the_prompt_follows(self):
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_text("D:\\ZOTH")
        self.s.send_keys("Enter")
        self.s.wait_for_text("D: is not a mapped drive")
        self.s.send_keys("Enter")
        self.wait_rows(tmuxlib.screen_start("refused_path.txt"), "the refused path screen")
        self.s.send_keys("Space")
        self.at_menu()
        self.leave()
        self.assertEqual(read_file(self.list), self.original + ENTRY)

    def test_a_moved_game_with_a_stale_record_is_asked_for(self):
        # The game moved from D: to C:, list and all; the record still names D:\ZOTH\, a
        # drive no longer mapped. The screen says so and asks; the entry then names C:\ZOTH\.
        title = ENTRY.split(b"\r\n")[1] + b"\r\n"
        with open(self.list, "wb") as f:
            f.write(self.original + b"Vorlan * D:\\ZOTH\\\r\n" + title)
        with open(self.config, "wb") as f:
            f.write(record(b"D:\\ZOTH\\"))
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_text("C:\\ZOTH")
        self.s.send_keys("Enter")
        self.wait_rows(tmuxlib.screen_start("stale_record.txt"), "the stale record screen")
        self.s.send_keys("Space")
        self.at_menu()
        self.leave()
        self.assertEqual(read_file(self.list), self.original + b"Vorlan * C:\\ZOTH\\\r\n" + title)
        self.assertEqual(read_file(self.config), record(b"C:\\ZOTH\\"))

    def test_a_full_host_list_is_refused(self):
        full = b"".join(b"MOD%d * C:\\ZOTH\\M%d\\\r\n" % (i, i) for i in range(17))
        with open(self.list, "wb") as f:
            f.write(full)
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_keys("Enter")
        self.wait_rows([
            "You currently have too many Zoth Utils installed!",
            "",
            "Please remove one (from the 3RDPARTY.DAT file in the ZOTH directory).",
            "",
            "<MORE>",
        ], "the refusal")
        self.s.send_keys("Space")
        self.at_menu()
        self.leave()
        self.assertEqual(read_file(self.list), full)
        self.assertIsNone(read_file(self.config))

    def test_a_read_only_host_list_ends_with_the_run_time_error(self):
        os.chmod(self.list, 0o444)
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_keys("Enter")
        self.assertEqual(self.s.exit_code(), 5)
        report = re.compile(r"Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.(.|\n)*3rdparty\.dat")
        self.s.wait_for(lambda r: report.search("\n".join(r)), "the report on the terminal")
        before, after = self.s.stty()
        self.assertEqual(before, after)
        self.assertEqual(read_file(self.list), self.original)

    def test_a_stale_lock_that_cannot_be_erased_ends_the_run(self):
        # A read-only lock cannot be erased as stale: after the nine waits the run ends
        # with the erase's error, naming the lock, instead of waiting about 55 minutes.
        with open(self.config, "wb") as f:
            f.write(record(b"C:\\ZOTH\\"))
        lock = self.config[:-1] + "X"
        open(lock, "wb").close()
        os.chmod(lock, 0o444)
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.assertEqual(self.s.exit_code(), 5)
        rows = self.s.wait_for_text("Runtime error 005 at 2000:0040.")
        self.assertIn("erase the stale lock \\Vorlan.CfX (%s)" % lock, "".join(rows))
        before, after = self.s.stty()
        self.assertEqual(before, after)
        self.assertEqual(read_file(self.list), self.original)
        self.assertEqual(read_file(self.config), record(b"C:\\ZOTH\\"))
        self.assertTrue(os.path.exists(lock))

    def test_ctrl_c_ends_a_lock_wait(self):
        # Another program holds the lock; Ctrl-C well before it counts as stale (450 ms).
        with open(self.config, "wb") as f:
            f.write(record(b"C:\\ZOTH\\"))
        lock = self.config[:-1] + "X"
        open(lock, "wb").close()
        self.s.start()
        self.at_menu()
        self.s.send_keys("i")
        self.s.wait_for_text("Vorlan Quessel Instalation!")
        time.sleep(0.15)
        self.assertTrue(self.s.running())
        self.s.send_keys("C-c")
        self.assertEqual(self.s.exit_code(), 130)
        before, after = self.s.stty()
        self.assertEqual(before, after)
        self.assertEqual(read_file(self.list), self.original)
        self.assertEqual(read_file(self.config), record(b"C:\\ZOTH\\"))


if __name__ == "__main__":
    unittest.main()
