"""How a run ends when its own output goes nowhere, and when it was told to ignore a signal.

A closed pipe on standard output or standard error never ends the program by SIGPIPE: the
job is done whole, a run that would have ended with 0 ends with 101 (the DOS error of a
failing write) and one that fails for another reason keeps its status; a failure on standard
output is told on standard error. So for every command, --help, --version and the screens.

A signal that whoever started the program ignored stays ignored, as nohup (SIGHUP) and a
shell's job in the background (SIGINT) expect: sent while an install waits for another
program's lock with the host list written, it neither ends the run nor undoes the install."""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")


def closed_pipe():
    """The write end of a pipe whose reader is gone, as in `vorlan-install status | true`."""
    r, w = os.pipe()
    os.close(r)
    return w


def env_without_term():
    return {k: v for k, v in os.environ.items() if k != "TERM"}


class ClosedPipe(unittest.TestCase):
    def run_closed(self, drive, args, stream, mapped=True):
        """One run with stdout or stderr a closed pipe: its exit code and what it told on the
        other stream."""
        w = closed_pipe()
        other = subprocess.PIPE
        try:
            cmd = [BIN] + (["--drive", "C=" + drive.root] if mapped else []) + args
            r = subprocess.run(cmd, cwd=drive.root, env=env_without_term(),
                               stdin=subprocess.DEVNULL,
                               stdout=w if stream == "stdout" else other,
                               stderr=w if stream == "stderr" else other, timeout=30)
        finally:
            os.close(w)
        told = r.stderr if stream == "stdout" else r.stdout
        return r.returncode, (told or b"").decode()

    def test_every_command_with_a_closed_output(self):
        installed = lambda d: ((d.base + ptylib.ENTRY), ptylib.record())  # noqa: E731
        # Arguments, the stream closed, whether the drive is installed before, whether C: is
        # mapped, the exit code, and whether the job was done (the files after).
        cases = [
            (["--help"], "stdout", False, True, 101, False),
            (["--version"], "stdout", False, True, 101, False),
            (["status"], "stdout", True, True, 101, False),
            (["status"], "stdout", False, True, 1, False),
            (["install", "C:\\zoth"], "stdout", False, True, 101, True),
            (["uninstall"], "stdout", True, True, 101, True),
            # The note that C: is the working directory goes to stderr.
            (["status"], "stderr", True, False, 101, False),
            (["--bad-option"], "stderr", False, True, 64, False),
        ]
        for args, stream, before, mapped, code, done in cases:
            with self.subTest(args=args, closed=stream):
                d = ptylib.Drive()
                try:
                    if before:
                        d.installed()
                    start = (d.read_list(), d.read_config())
                    got, told = self.run_closed(d, args, stream, mapped)
                    self.assertEqual(got, code, told)
                    if stream == "stdout" and code == 101:
                        self.assertIn("vorlan-install: write error on standard output", told)
                    after = (installed(d) if not before else (d.base, None)) if done else start
                    self.assertEqual((d.read_list(), d.read_config()), after, told)
                    self.assertEqual(d.stray(), [])
                finally:
                    d.close()

    def test_the_screens_with_standard_error_a_closed_pipe(self):
        # An install on the screens, then Exit: the lines that tell what was changed go to
        # standard error once the terminal is given back.
        d = ptylib.Drive()
        w = closed_pipe()
        run = ptylib.PtyRun(d, ["--drive", "C=" + d.root], stderr=w)
        try:
            os.close(w)
            run.wait_output(b"Your command")
            run.send(b"I\r ")
            self.assertTrue(d.settle(d.base + ptylib.ENTRY, ptylib.record()))
            run.wait_output(b"Your command")
            run.send(b"E")
            run.wait_output(b"Ostrevane!")
            run.send(b" ")
            self.assertEqual(run.wait(), 101, bytes(run.output[-400:]))
            self.assertEqual((d.read_list(), d.read_config()),
                             (d.base + ptylib.ENTRY, ptylib.record()))
        finally:
            run.close()
            d.close()


class IgnoredSignals(unittest.TestCase):
    def test_a_signal_ignored_at_start_does_not_undo_an_install(self):
        for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig):
                d = ptylib.Drive()
                try:
                    # Another program's lock on the record: the install writes the list, then
                    # waits until the lock counts as stale (450 ms).
                    open(os.path.join(d.root, "VORLAN.CFX"), "wb").close()
                    p = subprocess.Popen(
                        [BIN, "--drive", "C=" + d.root, "install", "C:\\zoth"],
                        env=env_without_term(), stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                        preexec_fn=lambda: signal.signal(sig, signal.SIG_IGN))
                    deadline = time.monotonic() + 5
                    while d.read_list() == d.base and time.monotonic() < deadline:
                        time.sleep(0.005)
                    self.assertNotEqual(d.read_list(), d.base, "the list was never written")
                    p.send_signal(sig)
                    out, err = p.communicate(timeout=10)
                    self.assertEqual(p.returncode, 0, err)
                    self.assertEqual((d.read_list(), d.read_config()),
                                     (d.base + ptylib.ENTRY, ptylib.record()), err)
                finally:
                    d.close()


if __name__ == "__main__":
    unittest.main()
