"""Signals and a lost terminal at each place where the installer waits: the main menu, the
directory prompt, the "<MORE>" pause after "Installed!", the wait for a lock another program
holds before the record is read, and the same wait before the record is written. The program
ends and the terminal settings are as before. Before "Installed!" is shown, the host list and
the configuration file are as before the run, byte for byte: a host list already written is
put back; once it is shown, the install is completed first: the entry and the record are
there. Nothing half-written is left beside them. Every other signal that ends the program,
sent at the prompt or at "<MORE>", gives the terminal back, puts back a host list written
before "Installed!" or completes the install after it, and then ends the process by that
same signal."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402
import tmuxlib  # noqa: E402

ENDINGS = [("SIGINT", signal.SIGINT, 130), ("SIGTERM", signal.SIGTERM, 143),
           ("SIGHUP", signal.SIGHUP, 129), ("closed terminal", None, None)]


def at_menu(s):
    s.wait_for_text("Your command, Master :")


def at_prompt(s):
    at_menu(s)
    s.send_keys("I")
    s.wait_for_text("Please enter your ZOTH path")


def at_more(s):
    at_prompt(s)
    s.send_keys("Enter")
    s.wait_for_text("<MORE>")


def in_lock_wait(s):
    # Another program's lock file: the signal comes well before it counts as stale (450 ms).
    at_menu(s)
    s.send_keys("I")
    s.wait_for_text("Vorlan Quessel Instalation!")
    time.sleep(0.15)


def in_install_lock_wait(s):
    # The host list is written; another program takes the record's lock during the pause.
    at_more(s)
    open(os.path.join(s.drive, "C", "Vorlan.CfX"), "wb").close()
    s.send_keys("Enter")
    time.sleep(0.15)


# Where, how it is reached, whether a record is there from the start, and whether
# "Installed!" has been shown there.
PLACES = [("menu", at_menu, False, False), ("prompt", at_prompt, False, False),
          ("<MORE>", at_more, False, True),
          ("lock wait before reading", in_lock_wait, True, False),
          ("lock wait before writing", in_install_lock_wait, False, True)]

# The install of the prompt's default directory, as the screens complete it.
INSTALLED = (ptylib.ENTRY, ptylib.record())


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie is gone as far as the files go; so is one reaped between the open and the read
    # (ESRCH).
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


class FilesAsBefore:
    def check_files(self, drive_root, base, record_before, shown=False):
        lst_path = os.path.join(drive_root, "C", "ZOTH", "3RDPARTY.DAT")
        with open(lst_path, "rb") as f:
            lst = f.read()
        # One configuration file at most: a new one as VORLAN.CFG, an old one as it was named.
        cfgs = [n for n in os.listdir(os.path.join(drive_root, "C")) if n.lower() == "vorlan.cfg"]
        self.assertLessEqual(len(cfgs), 1, cfgs)
        cfg = None
        for name in cfgs:
            with open(os.path.join(drive_root, "C", name), "rb") as f:
                cfg = f.read()
        # No signal here comes after the install is done: both files are as before, or, once
        # "Installed!" is shown, both are installed.
        if shown:
            self.assertEqual((lst, cfg), (base + INSTALLED[0], INSTALLED[1]))
        else:
            self.assertEqual((lst, cfg), (base, record_before))
        for d in (os.path.join(drive_root, "C"), os.path.join(drive_root, "C", "ZOTH")):
            self.assertEqual([n for n in os.listdir(d) if ".new-" in n], [])


class EndingSignals(unittest.TestCase, FilesAsBefore):
    def test_each_ending_at_each_wait(self):
        for place, reach, locked, shown in PLACES:
            for name, sig, code in ENDINGS:
                with self.subTest(place=place, ending=name):
                    s = tmuxlib.Session()
                    try:
                        c = os.path.join(s.drive, "C")
                        with open(os.path.join(c, "ZOTH", "3RDPARTY.DAT"), "rb") as f:
                            base = f.read()
                        if locked:
                            with open(os.path.join(c, "Vorlan.Cfg"), "wb") as f:
                                f.write(ptylib.record())
                            lock = os.path.join(c, "Vorlan.CfX")
                            open(lock, "wb").close()
                        s.start()
                        pid = s.pid()
                        reach(s)
                        self.assertTrue(alive(pid), "still waiting at the %s" % place)
                        if sig is not None:
                            os.kill(pid, sig)
                            self.assertEqual(s.exit_code(timeout=5), code)
                            before, after = s.stty()
                            self.assertEqual(before, after)
                        else:
                            s.tmux("kill-session", "-t", "e2e")
                            deadline = time.monotonic() + 5
                            while alive(pid) and time.monotonic() < deadline:
                                time.sleep(0.05)
                            self.assertFalse(alive(pid), "the program outlived its terminal")
                        self.check_files(s.drive, base, ptylib.record() if locked else None,
                                         shown)
                        if locked:
                            self.assertTrue(os.path.exists(lock), "the foreign lock stays")
                    finally:
                        s.close()


# Every other signal whose default action ends the process; the real-time ones by number.
FATAL = [signal.SIGSEGV, signal.SIGBUS, signal.SIGABRT, signal.SIGFPE, signal.SIGILL,
         signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU,
         signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGSYS, signal.SIGTRAP,
         signal.SIGIO, signal.SIGPWR, signal.SIGRTMIN, signal.SIGRTMAX]


class FatalSignals(unittest.TestCase, FilesAsBefore):
    def test_each_gives_the_terminal_back_and_ends_the_process_by_itself(self):
        # At the prompt nothing is written yet; at "<MORE>" "Installed!" is shown, and the
        # install is completed before the process ends: kill() sends the fault signals too
        # (si_code SI_USER), so they count as sent from outside, like the rest.
        for place, reach, shown in (("prompt", at_prompt, False), ("<MORE>", at_more, True)):
            for sig in FATAL:
                with self.subTest(place=place, signal=sig):
                    self.end_by(reach, sig, shown)

    def end_by(self, reach, sig, shown):
        s = tmuxlib.Session()
        try:
            with open(os.path.join(s.drive, "C", "ZOTH", "3RDPARTY.DAT"), "rb") as f:
                base = f.read()
            s.start()
            pid = s.pid()
            reach(s)
            os.kill(pid, sig)
            # The shell's 128 + n: the process ended by that signal, not by exit().
            self.assertEqual(s.exit_code(timeout=5), 128 + sig)
            before, after = s.stty()
            self.assertEqual(before, after)
            alternate, cursor = s.tmux("display-message", "-t", "e2e", "-p",
                                       "#{alternate_on} #{cursor_flag}").split()
            self.assertEqual(alternate, "0", "still on the alternate screen")
            self.assertEqual(cursor, "1", "the cursor is hidden")
            self.assertEqual([n for n in os.listdir(os.path.join(s.drive, "C"))
                              if n.startswith("core")], [])
            self.check_files(s.drive, base, None, shown)
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
