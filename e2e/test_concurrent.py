"""Two installers at once on the same drive. The configuration file, read all the while by a
third party, is never torn; two installs at once leave one entry and the record, and each
copy showed either "Installed!" or, finding the entry there already, the uninstall menu; two
uninstalls at once leave neither, and each copy showed "Uninstalled!", that the module was
not installed, or (the record gone already) the directory prompt. One copy never erases the
record between the other's look for it and its read: neither the missing-file report nor a
run-time error ends a copy."""

import os
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

ROUNDS = 4

# What would end a copy had the other copy's uninstall erased the record just after this copy
# found it: between its look and its lock, the missing-file report; between its lock and its
# open, the run-time error of the open. The run lock holds the uninstall off until the read
# is done.
ENDINGS = (b"does not exist!", b"Runtime error")


class TwoCopies(unittest.TestCase):
    def setUp(self):
        self.drive = ptylib.Drive()
        self.addCleanup(self.drive.close)
        self.torn = []
        self.reads = 0
        self.stop = threading.Event()
        self.reader = threading.Thread(target=self.watch_config, daemon=True)
        self.reader.start()
        self.addCleanup(self.reader.join)
        self.addCleanup(self.stop.set)

    def watch_config(self):
        while not self.stop.is_set():
            cfg = self.drive.read_config()
            self.reads += 1
            if cfg not in (None, ptylib.record()):
                self.torn.append(cfg)

    def both(self, keys_a, keys_b, outcomes, expected):
        """Runs two copies at once; expected(shown) gives the files that must result when
        the copies showed the texts in shown."""
        a, b = ptylib.PtyRun(self.drive), ptylib.PtyRun(self.drive)
        try:
            a.wait_output(b"Your command")
            b.wait_output(b"Your command")
            a.send(keys_a)
            b.send(keys_b)
            # Each copy shows what it did before the files are looked at; on a loaded machine
            # that may take a while.
            shown = [run.wait_any(outcomes) for run in (a, b)]
            lst, cfg = expected(shown)
            settled = self.drive.settle(lst, cfg)
            time.sleep(0.5)  # let both finish their pauses and draw their next screen
            outputs = (ptylib.plain(bytes(a.output)), ptylib.plain(bytes(b.output)))
            for run in (a, b):
                for text in ENDINGS:
                    self.assertFalse(run.shows(text), text)
                self.assertIsNone(run.proc.poll(), "a copy ended")
                run.kill(signal.SIGTERM)
        finally:
            a.close()
            b.close()
        self.assertTrue(settled, (self.drive.read_list(), self.drive.read_config()))
        self.assertEqual(self.drive.read_list(), lst)
        self.assertEqual(self.drive.read_config(), cfg)
        self.assertEqual(self.drive.stray(), [])
        return outputs

    def test_installs_and_uninstalls_at_once(self):
        installed = self.drive.base + ptylib.ENTRY
        for _ in range(ROUNDS):
            self.both(b"I\r ", b"I\r ", (b"Installed!", b"ninstall The Vorlan Quessel"),
                      lambda shown: (installed, ptylib.record()))
            # A copy that looked after the other had erased the record asks for the
            # directory, and stays there. One that read the record just before the other
            # took the entry out finds no entry and installs again, truly: the two undo
            # each other, as the README says.
            self.both(b"IU ", b"IU ",
                      (b"Uninstalled!", b"has not been installed yet!",
                       b"Please enter your ZOTH path", b"Installed!") + ENDINGS,
                      lambda shown: (installed, ptylib.record())
                      if b"Installed!" in shown else (self.drive.base, None))
        self.assertGreater(self.reads, 100)
        self.assertEqual(self.torn, [])
        print("\nconcurrent: %d rounds of two copies, %d reads of the record, none torn"
              % (2 * ROUNDS, self.reads))


if __name__ == "__main__":
    unittest.main()
