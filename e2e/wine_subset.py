"""The end-to-end subset of the Windows build: the .exe under wine in an 80x25 tmux session,
where wine shows the Windows console on the terminal.

The journeys of the Linux tests that hold unchanged on Windows run as they are: the main
menu, Page Up, Page Down and F9 as scan codes, the install and uninstall journey with the
files compared byte for byte, a full host list, Ctrl-C in a lock wait. The cases below them
check what differs in how it is checked, not in what the program does:

- wine's console in a terminal does not repaint the operator's screen buffer when the
  program gives it back (it never had what the terminal showed before the start): the
  program wipes its last frame first, so the screen after the end is blank. A Unix signal
  (SIGTERM, SIGHUP) ends a wine process without the program's own ending, so the Linux tests
  of those are not run here.
- wine's console sends light grey on black as the terminal's own colours, so the colour
  check compares each cell's colours, not the bytes of the codes.
- wine sends no resize to the console, so the small console's notice is checked at start.
- wine's console takes the terminal (no line input, no echo) when the program first reads a
  key, a few milliseconds after its first screen is drawn; a key sent in between is echoed
  by the terminal as text and held for a line (Page Down's ESC [ 6 ~ shown as text). Every
  session's first key waits until the console has the terminal.
- The program runs on Windows paths: --drive gets them with backslashes and with slashes.
- The commands for scripts run with no console at all.
- The Windows tests make no symlinks (wine makes none); the find command's test makes them on
  the Linux side, where wine shows them to the program as Windows symbolic links.

VORLAN_BIN names e2e/wine-run, VORLAN_EXE the .exe and WINEPREFIX a prefix wineboot made.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docblocks  # noqa: E402
import test_install  # noqa: E402
import test_menu  # noqa: E402
import tmuxlib  # noqa: E402
from ptylib import ENTRY, read_file, record  # noqa: E402

MENU = tmuxlib.expected_screen("main_menu.txt")
tmuxlib.Session.keys_wait_for_the_terminal = True

# Run as the Linux tests wrote them.
UNCHANGED = [
    (test_menu.MainMenu, ["test_page_down_acts_as_q",
                          "test_f9_shows_the_credits_and_a_key_comes_back",
                          "test_page_up_acts_as_i",
                          "test_exit_ends_with_code_0_and_the_terminal_restored"]),
    (test_menu.EndingBySignal, ["test_ctrl_c_at_the_menu"]),
    (test_install.Journeys, ["test_install_then_install_again_and_uninstall",
                             "test_a_full_host_list_is_refused",
                             "test_ctrl_c_ends_a_lock_wait"]),
]

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
# ANSI colour numbers (red is 1) to the PC's (red is 4), both ways alike.
_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def cell_colours(line):
    """The (character, foreground, background) of each cell of a `capture-pane -e` line, in
    the PC's colour numbers; None for the terminal's own colours."""
    cells, fore, back, bold = [], None, None, False
    pos = 0
    for m in list(_SGR.finditer(line)) + [None]:
        end = m.start() if m else len(line)
        for ch in line[pos:end]:
            f = fore if fore is None or not bold or fore >= 8 else fore + 8
            cells.append((ch, f, back))
        if not m:
            break
        pos = m.end()
        params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] or [0]
        for p in params:
            if p == 0:
                fore, back, bold = None, None, False
            elif p == 1:
                bold = True
            elif p == 22:
                bold = False
            elif 30 <= p <= 37:
                fore = _PC[p - 30]
            elif p == 39:
                fore = None
            elif 90 <= p <= 97:
                fore = _PC[p - 90] + 8
            elif 40 <= p <= 47:
                back = _PC[p - 40]
            elif p == 49:
                back = None
    return cells


class WineScreens(unittest.TestCase):
    def test_main_menu_screen_cursor_and_colours(self):
        with tmuxlib.Session() as s:
            s.wait_for(lambda r: r == MENU, "the main menu")
            rows = s.wait_stable()
            self.assertEqual(rows, MENU, "\n" + tmuxlib.diff(MENU, rows))
            self.assertEqual(s.cursor(), (len("  Your command, Master : ") + 1, 19))
            coloured = s.capture(colours=True)
            # (row, the text, where it starts, its PC colour); light grey on black may show
            # as the terminal's own colours.
            spots = [(2, "Installing The Vorlan Quessel", 3, 15),
                     (3, "-=-=-=", 3, 2),
                     (8, "same", 13, 10),
                     (8, "Z.O.T.H.", 36, 4),
                     (11, "I", 6, 5),
                     (11, "nstall", 8, 2),
                     (11, "T", 15, 13),
                     (16, "Install", 3, 5),
                     (19, "Master", 17, 4)]
            for row, text, col, colour in spots:
                cells = cell_colours(coloured[row - 1])
                got = cells[col - 1:col - 1 + len(text)]
                self.assertEqual("".join(c[0] for c in got), text, "row %d" % row)
                for ch, fore, back in got:
                    self.assertEqual(fore, colour, "row %d %r: %r" % (row, text, ch))
                    self.assertIn(back, (None, 0), "row %d %r: %r" % (row, text, ch))

    def test_small_console_gets_the_notice(self):
        with tmuxlib.Session(width=60, height=20) as s:
            rows = s.wait_for_text("It is 60 x 20 now.")
            self.assertIn("The terminal is too small.", "\n".join(rows))
            self.assertNotIn("Vorlan", "\n".join(rows))
            # Keys typed under it are not acted on: Exit would end the program.
            s.send_keys("e")
            s.send_keys("Space")
            s.wait_stable()
            self.assertTrue(s.running())
            s.send_keys("C-c")
            self.assertEqual(s.exit_code(), 130)


class WineEndings(unittest.TestCase):
    def setUp(self):
        self.s = tmuxlib.Session()
        self.addCleanup(self.s.close)
        self.list = os.path.join(self.s.drive, "C", "ZOTH", "3RDPARTY.DAT")
        self.config = os.path.join(self.s.drive, "C", "VORLAN.CFG")
        with open(self.list, "rb") as f:
            self.original = f.read()

    def test_exit_leaves_no_frame_behind(self):
        self.s.start()
        self.s.wait_for(lambda r: r == MENU, "the main menu")
        self.s.send_keys("e")
        rows = self.s.wait_for_text("<MORE>")
        frame = [r for r in rows if r.strip()]
        self.s.send_keys("Space")
        self.assertEqual(self.s.exit_code(), 0)
        # What the program prints at its end may follow; no row of its last frame does.
        self.s.wait_for(lambda r: not set(frame) & set(r), "the last frame to go away")

    def test_ctrl_c_at_the_pause_completes_the_install(self):
        # The host list is written before the pause, the record after it; "Installed!" is on
        # the screen, so Ctrl-C there completes the install: the entry, the record, no lock
        # and no stray file.
        self.s.start()
        self.s.wait_for(lambda r: r == MENU, "the main menu")
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_keys("Enter")
        self.s.wait_for_text("<MORE>")
        self.s.send_keys("C-c")
        self.assertEqual(self.s.exit_code(), 130)
        self.assertEqual(read_file(self.list), self.original + ENTRY)
        self.assertEqual(read_file(self.config), record(b"C:\\zoth\\"))
        self.assertEqual(sorted(os.listdir(os.path.join(self.s.drive, "C"))),
                         ["VORLAN.CFG", "ZOTH"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.s.drive, "C", "ZOTH"))),
                         ["3RDPARTY.DAT", "ZOTH.TXT"])

    def test_a_read_only_host_list_ends_with_the_run_time_error(self):
        os.chmod(self.list, 0o444)  # wine shows a file without write permission as read-only
        self.s.start()
        self.s.wait_for(lambda r: r == MENU, "the main menu")
        self.s.send_keys("i")
        self.s.wait_for_text("Please enter your ZOTH path")
        self.s.send_keys("Enter")
        self.assertEqual(self.s.exit_code(), 5)
        self.s.wait_for(lambda r: re.search(r"Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.",
                                            "\n".join(r)), "the report")
        self.assertEqual(read_file(self.list), self.original)


def install_and_leave(test, s, start_timeout=tmuxlib.DEFAULT_TIMEOUT):
    """Install with the default answer, then Exit; the exit code and the files of drive C:."""
    s.wait_for(lambda r: r == MENU, "the main menu", timeout=start_timeout)
    s.send_keys("i")
    s.wait_for_text("Please enter your ZOTH path")
    s.send_keys("Enter")
    s.wait_for_text("<MORE>")
    s.send_keys("Space")
    s.wait_for(lambda r: r == MENU, "the main menu again")
    s.send_keys("e")
    s.wait_for_text("<MORE>")
    s.send_keys("Space")
    test.assertEqual(s.exit_code(), 0)
    c = os.path.join(s.drive, "C")
    test.assertEqual(read_file(os.path.join(c, "ZOTH", "3RDPARTY.DAT"))[-len(ENTRY):], ENTRY)
    test.assertEqual(read_file(os.path.join(c, "VORLAN.CFG")), record(b"C:\\zoth\\"))


class WinePaths(unittest.TestCase):
    def install_through(self, drive_arg):
        # The program starts outside drive C:, which only the option maps.
        session = tmuxlib.Session(cwd=".")
        session.args = ["--drive", drive_arg(os.path.join(session.drive, "C"))]
        with session as s:
            install_and_leave(self, s)

    def test_drive_with_backslashes(self):
        # wine's drive Z: is the root of the Linux file system.
        self.install_through(lambda d: "C=Z:" + d.replace("/", "\\"))

    def test_drive_with_slashes(self):
        self.install_through(lambda d: "C=Z:" + d)


class WineCommands(unittest.TestCase):
    """The commands for scripts, with no console: the same lines, exit codes and files."""

    def run_program(self, cwd, *args):
        # Output goes to files, not pipes: the wine server that a run may start stays a while
        # after it, holding whatever the run had open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([os.environ["VORLAN_BIN"], *args], cwd=cwd, stdout=out,
                                  stderr=err, stdin=subprocess.DEVNULL, timeout=60).returncode
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(args, code, out.read(), err.read())

    def sample_drive(self, tmp):
        """A copy of the sample drive C: in tmp: its folder, its host list's path and bytes."""
        c = os.path.join(tmp, "C")
        shutil.copytree(os.path.join(os.environ["VORLAN_EXAMPLES"], "C"), c)
        listed = os.path.join(c, "ZOTH", "3RDPARTY.DAT")
        return c, listed, read_file(listed)

    def test_install_status_uninstall(self):
        with tempfile.TemporaryDirectory(prefix="vorlan-wine-") as tmp:
            c, listed, original = self.sample_drive(tmp)
            # A script's install maps C: itself; without it the command refuses.
            self.assertEqual(self.run_program(c, "install", "C:\\zoth").returncode, 64)
            self.assertEqual(read_file(listed), original)
            r = self.run_program(c, "--drive", "C=.", "install", "C:\\zoth")
            self.assertEqual(r.returncode, 0, r.stderr)
            out = r.stdout.decode().splitlines()
            self.assertEqual(out[0], "added line: Vorlan * C:\\zoth\\")
            self.assertEqual(out[-1], "installed in C:\\zoth\\")
            self.assertEqual(read_file(listed), original + ENTRY)
            self.assertEqual(read_file(os.path.join(c, "VORLAN.CFG")), record(b"C:\\zoth\\"))
            r = self.run_program(c, "status")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("state: installed", r.stdout.decode().splitlines())
            r = self.run_program(c, "--drive", "C=.", "uninstall")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(read_file(listed), original)
            self.assertEqual(sorted(os.listdir(c)), ["ZOTH"])
            r = self.run_program(c, "--drive", "C=.", "uninstall")
            self.assertEqual(r.returncode, 1)
            self.assertEqual(self.run_program(c, "--bogus").returncode, 64)

    def test_an_end_before_the_success_puts_the_list_back(self):
        # A folder named as the record is in the way: the host list is written, then the
        # record's create fails before "installed in" is printed, so the run ends with the
        # list put back, no record and no stray file.
        with tempfile.TemporaryDirectory(prefix="vorlan-wine-") as tmp:
            c, listed, original = self.sample_drive(tmp)
            os.mkdir(os.path.join(c, "VORLAN.CFG"))
            r = self.run_program(c, "--drive", "C=.", "install", "C:\\zoth")
            self.assertEqual(r.returncode, 5, r.stderr)
            self.assertNotIn(b"installed in", r.stdout)
            self.assertIn(b"the host list C:\\zoth\\3rdparty.dat was put back as it was before "
                          b"this run", r.stderr)
            self.assertEqual(read_file(listed), original)
            self.assertEqual(sorted(os.listdir(c)), ["VORLAN.CFG", "ZOTH"])
            self.assertEqual(os.listdir(os.path.join(c, "VORLAN.CFG")), [])
            self.assertEqual(sorted(os.listdir(os.path.join(c, "ZOTH"))),
                             ["3RDPARTY.DAT", "ZOTH.TXT"])

    def test_find_follows_symlinks_inside_the_drive_once_and_no_further(self):
        # Links made on the Linux side, which wine shows the program as Windows symbolic
        # links: one back up to the root, one to a folder found by its name, one to a folder
        # deeper than the search goes by names, one out of the drive, a list that is a link
        # and a dangling one. Only the deep folder is reached through its link.
        with tempfile.TemporaryDirectory(prefix="vorlan-wine-") as tmp:
            c = os.path.join(tmp, "C")
            deep = os.path.join(c, "deep", *["d%d" % i for i in range(1, 35)])
            for folder in (os.path.join(c, "BBS", "ZOTH"), os.path.join(deep, "GAME"),
                           os.path.join(tmp, "outside", "ZOTH")):
                os.makedirs(folder)
                open(os.path.join(folder, "3RDPARTY.DAT"), "wb").close()
            open(os.path.join(c, "linked.dat"), "wb").close()
            for target, link in ((c, "BBS/loop"), ("ZOTH", "BBS/zlink"), (deep, "shortcut"),
                                 (os.path.join(tmp, "outside"), "out"),
                                 ("../linked.dat", "BBS/3rdparty.dat"), ("nowhere", "BBS/gone")):
                os.symlink(target, os.path.join(c, link))
            r = self.run_program(c, "--drive", "C=.", "find")
            self.assertEqual(r.returncode, 0, r.stderr)
            found = [line.split(" (")[0] for line in r.stdout.decode().splitlines()
                     if line.startswith("game folder: ")]
            self.assertEqual(found, ["game folder: C:\\BBS\\", "game folder: C:\\BBS\\ZOTH\\",
                                     "game folder: C:\\SHORTCUT\\GAME\\"], r.stdout)


class WineReadme(unittest.TestCase):
    """The README's Windows block, saved as a batch file and run by wine's cmd, which expands
    %LOCALAPPDATA%: DOSBox's configuration there mounts the sample drive as C:."""

    def localappdata(self):
        r = subprocess.run(["wine", "cmd", "/c", "echo", "%LOCALAPPDATA%"], capture_output=True,
                           text=True, timeout=60)
        windows = r.stdout.strip()
        self.assertRegex(windows, r"^C:\\", r.stderr)
        return os.path.join(os.environ["WINEPREFIX"], "drive_c",
                            *windows[3:].split("\\"))

    def test_the_readme_windows_block(self):
        block = docblocks.readme_block("On Windows, with DOSBox")
        session = tmuxlib.Session(cwd=".")
        self.addCleanup(session.close)
        folder = os.path.join(self.localappdata(), "DOSBox")
        os.makedirs(folder, exist_ok=True)
        conf = os.path.join(folder, "dosbox-0.74-3.conf")
        self.assertFalse(os.path.exists(conf), "a DOSBox configuration of someone else's")
        self.addCleanup(os.remove, conf)
        c = os.path.join(session.drive, "C")
        with open(conf, "w") as f:
            f.write("[autoexec]\r\nmount c \"Z:%s\"\r\n" % c.replace("/", "\\"))
        # cmd finds the program in the folder the batch file runs in.
        os.symlink(os.environ["VORLAN_EXE"], os.path.join(session.tmp, "vorlan-install.exe"))
        with open(os.path.join(session.tmp, "readme.bat"), "w") as f:
            f.write(block.replace("\n", "\r\n"))
        session.cwd = session.tmp
        session.bin = "wine"
        session.args = ["cmd", "/c", "readme.bat"]
        with session as s:
            # cmd starts first, then the program: more to start than the other runs here.
            install_and_leave(self, s, start_timeout=60)


def suite():
    return tmuxlib.subset_suite(
        UNCHANGED, [WineScreens, WineEndings, WinePaths, WineCommands, WineReadme])


if __name__ == "__main__":
    if not os.environ.get("VORLAN_EXE") or not os.environ.get("WINEPREFIX"):
        sys.exit("VORLAN_EXE and WINEPREFIX must be set")
    result = unittest.TextTestRunner(verbosity=2).run(suite())
    sys.exit(0 if result.wasSuccessful() else 1)
