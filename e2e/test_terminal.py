"""The terminal side: a too small terminal, resizing, and the command line."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmuxlib  # noqa: E402

MENU = tmuxlib.expected_screen("main_menu.txt")


class Resizing(unittest.TestCase):
    def test_small_terminal_gets_a_notice_until_it_is_resized(self):
        with tmuxlib.Session(width=60, height=20) as s:
            rows = s.wait_for_text("It is 60 x 20 now.")
            self.assertIn("The terminal is too small.", "\n".join(rows))
            self.assertNotIn("Vorlan", "\n".join(rows))
            s.resize(80, 25)
            s.wait_for(lambda r: r == MENU, "the main menu after the resize")
            # Keys still work after it, and a larger terminal keeps the model at the top-left.
            s.resize(100, 30)
            s.send_keys("PageDown")
            rows = s.wait_for(lambda r: r[23] == "  Your command, Master :", "the prompt again")
            self.assertEqual(rows[:18], MENU[:18])
            s.resize(70, 25)
            s.wait_for_text("It is 70 x 25 now.")
            s.resize(80, 25)
            rows = s.wait_for(lambda r: r[18] == "  Your command, Master : Q",
                              "the screen drawn again")
            self.assertEqual(rows[:18], MENU[:18])

    def test_keys_typed_while_the_notice_is_up_are_not_acted_on(self):
        with tmuxlib.Session(width=60, height=20) as s:
            s.wait_for_text("It is 60 x 20 now.")
            # Quit, Credits, Install: each would leave the main menu.
            s.send_keys("Q")
            s.send_keys("C")
            s.send_keys("I")
            s.send_keys("Enter")
            s.resize(70, 25)
            s.wait_for_text("It is 70 x 25 now.")
            s.send_keys("Q")
            s.send_keys("PageDown")
            s.wait_stable()
            s.resize(80, 25)
            s.wait_for(lambda r: r == MENU, "the main menu after the resize")
            self.assertEqual(s.wait_stable(), MENU)
            self.assertTrue(s.running())
            # Keys typed once it is big enough are taken.
            s.send_keys("Q")
            s.wait_for(lambda r: r[18] == "  Your command, Master : Q", "the key echoed")


class CommandLine(unittest.TestCase):
    def run_program(self, *args, stdin=None):
        return subprocess.run([os.environ["VORLAN_BIN"], *args], capture_output=True, text=True,
                              stdin=stdin or subprocess.DEVNULL, timeout=10)

    def test_version_and_help(self):
        for flag in ("--version", "-V"):
            r = self.run_program(flag)
            self.assertEqual((r.returncode, r.stdout, r.stderr),
                             (0, "vorlan-install %s\n" % os.environ["VORLAN_VERSION"], ""))
        for args in (["--help"], ["-h"], ["--drive=C=/", "-h", "--"]):
            r = self.run_program(*args)
            self.assertEqual((r.returncode, r.stderr), (0, ""), args)
            self.assertTrue(r.stdout.startswith("usage: vorlan-install [OPTION]..."), r.stdout)
            self.assertLess(r.stdout.count("\n"), 25)
            self.assertIn("vorlan-install(1)", r.stdout)

    def test_bad_options_exit_64_with_the_usage(self):
        for args in (["--bogus"], ["--drive", "C=/no/such/dir"], ["--drive"], ["stray"],
                     ["--", "--help"], ["-x"]):
            r = self.run_program(*args)
            self.assertEqual(r.returncode, 64, args)
            self.assertEqual(r.stdout, "", args)
            first, rest = r.stderr.split("\n", 1)
            self.assertTrue(first.startswith("vorlan-install: "), r.stderr)
            self.assertTrue(rest.startswith("usage: "), r.stderr)

    def test_no_terminal_exits_69(self):
        r = self.run_program()
        self.assertEqual(r.returncode, 69)
        self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
        self.assertIn("terminal", r.stderr)

    def test_a_removed_working_directory_exits_71(self):
        # The command line is fine and a command needs no terminal: the system fails the run.
        for args in ("", "status"):
            script = 'd=$(mktemp -d) && cd "$d" && rmdir "$d" && exec "$0" ' + args
            r = subprocess.run(["sh", "-c", script, os.environ["VORLAN_BIN"]],
                               capture_output=True, text=True, stdin=subprocess.DEVNULL,
                               timeout=30)
            self.assertEqual(r.returncode, 71, r.stderr)
            self.assertEqual((r.stdout, r.stderr.count("\n")), ("", 1), r.stderr)
            self.assertIn("cannot read the working directory", r.stderr)

    def test_unknown_terminal_exits_69(self):
        s = tmuxlib.Session(env={"TERM": "no-such-terminal"})
        try:
            s.start()
            self.assertEqual(s.exit_code(), 69)
            rows = s.wait_for_text("TERM=no-such-terminal is not known")
            self.assertEqual(sum("vorlan-install:" in r for r in rows), 1)
            before, after = s.stty()
            self.assertEqual(before, after)
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
