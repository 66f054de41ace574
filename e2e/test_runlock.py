"""One run at a time: an install and an uninstall by command, started at the same moment on
one drive, round after round. Every round leaves the module whole (the entry and the record,
or neither), and a run that says it did its job left what it says: when both did theirs, the
second undid the first, so the drive is as it was; when one did, the drive is as that one
says. A run that found the other holding the lock all the while says so and exits 1."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptylib import read_file, record  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")
EXAMPLES = os.environ.get("VORLAN_EXAMPLES")
ROUNDS = int(os.environ.get("VORLAN_RACE_ROUNDS", "200"))
ENTRY = b"Vorlan * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n"


class InstallRacingUninstall(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-race-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.c = os.path.join(self.tmp, "C")
        shutil.copytree(os.path.join(EXAMPLES, "C"), self.c)
        self.list = os.path.join(self.c, "ZOTH", "3RDPARTY.DAT")
        self.config = os.path.join(self.c, "VORLAN.CFG")
        self.base = read_file(self.list)

    def start(self, command):
        return subprocess.Popen([BIN, "--drive", "C=" + self.c, command, "C:\\ZOTH\\"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def put(self, installed):
        with open(self.list, "wb") as f:
            f.write(self.base + ENTRY if installed else self.base)
        if installed:
            with open(self.config, "wb") as f:
                f.write(record(b"C:\\ZOTH\\"))
        elif os.path.exists(self.config):
            os.unlink(self.config)

    def state(self):
        """True installed, False not, None half or torn."""
        lst, cfg = read_file(self.list), read_file(self.config)
        if (lst, cfg) == (self.base + ENTRY, record(b"C:\\ZOTH\\")):
            return True
        if (lst, cfg) == (self.base, None):
            return False
        return None

    def test_every_round_whole_and_every_success_true(self):
        held = both = 0
        for n in range(ROUNDS):
            start = n % 2 == 1
            self.put(start)
            runs = {"install": self.start("install"), "uninstall": self.start("uninstall")}
            done = {}
            for name, run in runs.items():
                out, err = run.communicate(timeout=60)
                done[name] = run.returncode == 0
                if run.returncode != 0:
                    self.assertEqual(run.returncode, 1, (n, name, out, err))
                if b"another run of vorlan-install" in err:
                    held += 1
                    self.assertEqual(out, b"", (n, name))
            now = self.state()
            self.assertIsNotNone(now, "round %d left a half install: %r" % (n, done))
            if done["install"] and done["uninstall"]:
                both += 1
                self.assertEqual(now, start, "round %d: the second run undoes the first" % n)
            elif done["install"] or done["uninstall"]:
                self.assertEqual(now, done["install"], "round %d: %r" % (n, done))
            else:
                self.assertEqual(now, start, "round %d: nothing done" % n)
            self.assertEqual(sorted(os.listdir(self.c)),
                             sorted(["ZOTH"] + (["VORLAN.CFG"] if now else [])))
        print("\nrunlock: %d rounds of install racing uninstall, all whole; %d with both "
              "done one after the other, %d runs gave up on the lock" % (ROUNDS, both, held))


if __name__ == "__main__":
    unittest.main()
