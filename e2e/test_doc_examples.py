"""The interactive examples of the README and the manual page, run as they are written in an
80x25 tmux session, in a home directory set up as they describe: ~/dos/c is DOSBox's C:,
the game is in ~/dos/c/BBS/ZOTH, a second game on D: in ~/dos/d/ZOTH, and
~/.dosbox/dosbox-0.74-3.conf (and ~/.dosbox/zoth.conf) mounts both. The operator does what
the text around the block says; the files must then be what it says. Also the README's
block that mends a half install."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docblocks  # noqa: E402
import tmuxlib  # noqa: E402
from ptylib import read_file, record  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")
EXAMPLES = os.environ.get("VORLAN_EXAMPLES")
TITLE = b"`#T`5he `#V`5orlan `#Q`5uessel\r\n"


def entry(directory):
    return b"Vorlan * " + directory + b"\r\n" + TITLE


class Home:
    """A home directory as the examples have it, with the program on the PATH."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="vorlan-doc-")
        self.c = os.path.join(self.path, "dos", "c")
        self.lists = {}
        for drive, game in (("c", "BBS/ZOTH"), ("d", "ZOTH")):
            folder = os.path.join(self.path, "dos", drive, game)
            os.makedirs(folder)
            shutil.copy(os.path.join(EXAMPLES, "C", "ZOTH", "3RDPARTY.DAT"), folder)
            self.lists[drive] = os.path.join(folder, "3RDPARTY.DAT")
        self.original = read_file(self.lists["c"])
        os.makedirs(os.path.join(self.path, ".dosbox"))
        for name in ("dosbox-0.74-3.conf", "zoth.conf"):
            with open(os.path.join(self.path, ".dosbox", name), "w") as f:
                f.write("[sdl]\nfullscreen=false\n\n[autoexec]\nmount c ~/dos/c\n"
                        "mount d ~/dos/d\nc:\n")
        bin_dir = os.path.join(self.path, "bin")
        os.mkdir(bin_dir)
        os.symlink(BIN, os.path.join(bin_dir, "vorlan-install"))
        self.env = {"HOME": self.path, "PATH": bin_dir + ":" + os.environ["PATH"]}

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def config(self, root=None):
        return read_file(os.path.join(root or self.c, "VORLAN.CFG"))


class Examples(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.close)

    def start(self, block):
        """The block run by sh in tmux, from the home directory, as an operator pastes it."""
        s = tmuxlib.Session(cwd=self.home.path, env=self.home.env)
        self.addCleanup(s.close)
        s.bin = "/bin/sh"
        s.args = ["-c", block]
        s.start()
        s.wait_for_text("Your command")
        return s

    def install(self, s, answer):
        s.send_keys("i")
        s.wait_for_text("Please enter your ZOTH path")
        s.send_text(answer)
        s.send_keys("Enter")
        s.wait_for_text("Installed!")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        s.wait_for_text("Your command")

    def leave(self, s):
        s.send_keys("e")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        return s.exit_code()

    def test_the_readme_use_on_linux_with_dosbox(self):
        # Press I, type C:\BBS\ZOTH, Enter; then I again and U.
        s = self.start(docblocks.readme_block("On Linux, with DOSBox"))
        self.install(s, "C:\\BBS\\ZOTH")
        self.assertEqual(read_file(self.home.lists["c"]),
                         self.home.original + entry(b"C:\\BBS\\ZOTH\\"))
        self.assertEqual(self.home.config(), record(b"C:\\BBS\\ZOTH\\"))
        s.send_keys("i")
        s.wait_for_text("(U)ninstall")
        s.send_keys("u")
        s.wait_for_text("Uninstalled!")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        s.wait_for_text("(U)ninstall")
        s.send_keys("q")
        s.wait_for_text("Your command")
        self.assertEqual(self.leave(s), 0)
        self.assertEqual(read_file(self.home.lists["c"]), self.home.original)
        self.assertEqual(sorted(os.listdir(self.home.c)), ["BBS"])

    def test_the_manual_pages_interactive_examples(self):
        # (where, which block there, what the operator types, the list and record expected)
        cases = [
            ("EMULATORS/DOSBox", 1, "D:\\ZOTH", "d", b"D:\\ZOTH\\"),
            ("EMULATORS/DOSBox", 2, "C:\\BBS\\ZOTH", "c", b"C:\\BBS\\ZOTH\\"),
            ("EXAMPLES", 0, "C:\\BBS\\ZOTH", "c", b"C:\\BBS\\ZOTH\\"),
            ("EXAMPLES", 1, "D:\\ZOTH", "d", b"D:\\ZOTH\\"),
        ]
        for where, n, answer, drive, stored in cases:
            with self.subTest(where=where, n=n):
                home = Home()
                self.addCleanup(home.close)
                self.home = home
                s = self.start(docblocks.manpage_block(where, n))
                self.install(s, answer)
                self.assertEqual(self.leave(s), 0)
                self.assertEqual(read_file(home.lists[drive]), home.original + entry(stored))
                self.assertEqual(home.config(), record(stored))

    def test_the_manual_pages_example_on_a_copy(self):
        # The install goes to the copy; diff then shows what it changed (exit code 1).
        s = self.start(docblocks.manpage_block("EXAMPLES", 2))
        self.install(s, "C:\\BBS\\ZOTH")
        self.assertEqual(self.leave(s), 1)
        self.assertEqual(read_file(self.home.lists["c"]), self.home.original)
        self.assertIsNone(self.home.config())
        copy = self.home.c + "-copy"
        self.assertEqual(read_file(os.path.join(copy, "BBS", "ZOTH", "3RDPARTY.DAT")),
                         self.home.original + entry(b"C:\\BBS\\ZOTH\\"))
        self.assertEqual(self.home.config(copy), record(b"C:\\BBS\\ZOTH\\"))
        shown = s.tmux("capture-pane", "-t", "e2e", "-p", "-J", "-S", "-200")
        self.assertIn("Only in %s: VORLAN.CFG" % copy, shown)

    def test_the_readme_mends_a_half_install(self):
        with open(self.home.lists["c"], "ab") as f:
            f.write(entry(b"C:\\BBS\\ZOTH\\"))
        listed = read_file(self.home.lists["c"])
        # The README's example writes the missing record and says so.
        r = subprocess.run(["sh", "-e", "-c", docblocks.readme_block("Troubleshooting", 1)],
                           cwd=self.home.path, env=dict(os.environ, **self.home.env),
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("completed", r.stdout)
        self.assertEqual(self.home.config(), record(b"C:\\BBS\\ZOTH\\"))
        self.assertEqual(read_file(self.home.lists["c"]), listed)


if __name__ == "__main__":
    unittest.main()
