"""Hostile bytes from the files and folders the installer reads: nothing of them reaches the
terminal raw (an OSC sequence would set the title or the clipboard), and no control
character reaches the host list. The terminal's own needs: a terminal that cannot place the
cursor is refused with one line naming TERM."""

import os
import shutil
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

# Sets the terminal's title, then its clipboard, then forges a line of the host list.
OSC_TITLE = b"\x1b]2;pwned\x07"
OSC_CLIPBOARD = b"\x1b]52;c;cHduZWQ=\x07"
HOSTILE_DIR = b"C:\\zoth" + OSC_TITLE + OSC_CLIPBOARD + b"\r\nGRIM * C:\\\\"


def osc_sequences(data):
    """The OSC sequences (ESC ]) in data; curses itself sends none to an xterm."""
    return data.count(b"\x1b]")


class HostileBytes(unittest.TestCase):
    def run_to_end(self, drive, keys, **kw):
        run = ptylib.PtyRun(drive, **kw)
        try:
            run.wait_output(b"Your command")
            run.send(keys)
            code = run.wait()
            run._reader.join(timeout=2)
            return code, bytes(run.output)
        finally:
            run.close()

    def test_stored_directory_with_escape_sequences_and_line_ends(self):
        drive = ptylib.Drive()
        try:
            with open(drive.config_path, "wb") as f:
                f.write(ptylib.record(HOSTILE_DIR))
            code, out = self.run_to_end(drive, b"I")
            self.assertEqual(code, 3)  # path not found
            self.assertEqual(osc_sequences(out), 0, out[-400:])
            self.assertNotIn(b"\x07", out)
            # The explanation shows the bytes, on one line.
            self.assertIn(b"\\x1B]2;pwned\\x07\\x1B]52;c;cHduZWQ=\\x07\\x0D\\x0AGRIM", out)
            self.assertIn(b"holds a control character", out)
            self.assertEqual(drive.read_list(), drive.base)
            self.assertEqual(drive.read_config(), ptylib.record(HOSTILE_DIR))
            self.assertEqual(drive.stray(), [])
        finally:
            drive.close()

    def test_stored_directory_that_exists_with_a_line_end_in_its_name(self):
        # The folder is there, list and all: only the refusal keeps the forged line out.
        drive = ptylib.Drive()
        try:
            folder = os.path.join(drive.root.encode(), b"zo\r\nGRIM * C:")
            os.mkdir(folder)
            shutil.copy(drive.list_path, os.path.join(folder, b"3RDPARTY.DAT"))
            stored = b"C:\\zo\r\nGRIM * C:\\"
            with open(drive.config_path, "wb") as f:
                f.write(ptylib.record(stored))
            code, out = self.run_to_end(drive, b"I")
            self.assertEqual(code, 3)
            self.assertIn(b"C:\\zo\\x0D\\x0AGRIM * C:\\ failed", out)
            with open(os.path.join(folder, b"3RDPARTY.DAT"), "rb") as f:
                self.assertEqual(f.read(), drive.base)
            self.assertEqual(drive.read_config(), ptylib.record(stored))
        finally:
            drive.close()

    def test_drive_folder_whose_name_holds_escape_sequences(self):
        drive = ptylib.Drive()
        try:
            hostile = os.path.join(drive.tmp.encode(), b"d" + OSC_TITLE + b"\n" + OSC_CLIPBOARD)
            shutil.copytree(drive.root.encode(), hostile)
            # The stored directory's list is over 1 MiB: the explanation of the run-time error
            # names the host folder.
            big = os.path.join(hostile, b"BIG")
            os.mkdir(big)
            with open(os.path.join(big, b"3RDPARTY.DAT"), "wb") as f:
                f.write(b"x" * (1 << 20) + b"\r\n")
            with open(os.path.join(hostile, b"Vorlan.Cfg"), "wb") as f:
                f.write(ptylib.record(b"C:\\BIG\\"))
            code, out = self.run_to_end(drive, b"I", args=[b"--drive", b"C=" + hostile],
                                        cwd=hostile)
            self.assertEqual(code, 8)
            self.assertEqual(osc_sequences(out), 0, out[-400:])
            self.assertIn(b"d\\x1B]2;pwned\\x07\\x0A\\x1B]52;c;cHduZWQ=\\x07", out)
        finally:
            drive.close()

    def test_usage_error_shows_the_argument_visibly(self):
        drive = ptylib.Drive()
        try:
            run = ptylib.PtyRun(drive, args=[b"--x" + OSC_TITLE])
            try:
                self.assertEqual(run.wait(), 64)
                run._reader.join(timeout=2)
                out = bytes(run.output)
            finally:
                run.close()
            self.assertEqual(osc_sequences(out), 0, out)
            self.assertIn(b"unknown option '--x\\x1B]2;pwned\\x07'", out)
        finally:
            drive.close()


@unittest.skipUnless(os.geteuid() == 0, "needs root")
class RootRun(unittest.TestCase):
    """Root runs the installer on a drive that nobody owns, the BBS user's drive."""

    def setUp(self):
        import pwd
        nobody = pwd.getpwnam("nobody")
        self.owner = (nobody.pw_uid, nobody.pw_gid)
        self.drive = ptylib.Drive()
        self.addCleanup(self.drive.close)
        self.system = os.path.join(self.drive.tmp, "etc")  # root's own, beside the drive
        os.mkdir(self.system)
        self.crontab = os.path.join(self.system, "crontab")
        with open(self.crontab, "wb") as f:
            f.write(b"ORIGINAL\n")
        for d, dirs, files in os.walk(self.drive.root):
            for n in [d] + [os.path.join(d, x) for x in dirs + files]:
                os.lchown(n, *self.owner)

    def install(self, completes):
        run = ptylib.PtyRun(self.drive)
        try:
            run.wait_output(b"Your command")
            run.send(b"I")
            run.wait_output(b"Please enter your ZOTH path")
            run.send(b"\r")
            if completes:
                run.wait_output(b"<MORE>")
                run.send(b" ")
                self.assertTrue(self.drive.settle(self.drive.base + ptylib.ENTRY,
                                                  ptylib.record()))
                return run.kill(signal.SIGTERM), b""
            code = run.wait()
            run._reader.join(timeout=2)
            return code, bytes(run.output)
        finally:
            run.close()

    def test_a_symlink_out_of_the_drive_is_refused(self):
        os.remove(self.drive.list_path)
        os.symlink(self.crontab, self.drive.list_path)
        code, out = self.install(False)
        self.assertEqual(code, 5, out[-300:])
        self.assertIn(b"run as root, the program reads and writes only inside the mapped drives", out)
        with open(self.crontab, "rb") as f:
            self.assertEqual(f.read(), b"ORIGINAL\n")
        self.assertEqual(os.listdir(self.system), ["crontab"])

    def test_what_root_creates_belongs_to_the_drive_owner(self):
        code, out = self.install(True)
        self.assertEqual(code, 143, out[-300:])  # SIGTERM at the menu after the install
        made = [n for n in os.listdir(self.drive.root) if n.lower() == "vorlan.cfg"]
        self.assertEqual(len(made), 1)
        for path in (os.path.join(self.drive.root, made[0]), self.drive.list_path):
            st = os.lstat(path)
            self.assertEqual((st.st_uid, st.st_gid), self.owner, path)


class TerminalNeeds(unittest.TestCase):
    def test_terminal_that_cannot_place_the_cursor(self):
        for term, says in ((None, b"TERM is not set"), ("", b"TERM is not set"),
                           ("dumb", b"TERM=dumb cannot place the cursor"),
                           ("no-such-terminal", b"TERM=no-such-terminal is not known")):
            with self.subTest(term=term):
                drive = ptylib.Drive()
                try:
                    run = ptylib.PtyRun(drive, env={"TERM": term})
                    try:
                        self.assertEqual(run.wait(), 69)
                        run._reader.join(timeout=2)
                        out = bytes(run.output)
                    finally:
                        run.close()
                    self.assertEqual(out.count(b"\n"), 1, out)
                    self.assertTrue(out.startswith(b"vorlan-install: " + says), out)
                    self.assertIn(b"place the cursor", out)
                    self.assertEqual(drive.stray(), [])
                finally:
                    drive.close()


if __name__ == "__main__":
    unittest.main()
