"""Run as root on a drive that a less trusted user owns, while that user keeps swapping names.

The drive belongs to nobody, as a BBS user's would. A small program of nobody's swaps names
in a loop, as fast as it can, each swap atomic (renameat2 with RENAME_EXCHANGE):

- C:\\ZOTH\\3RDPARTY.DAT with a symlink to a root-only file of secrets beside the drive;
- the folder C:\\ZOTH with a symlink to a root-only folder holding a 3RDPARTY.DAT of secrets;
- C:\\VORLAN.CFG with a symlink to the root-only file.

Meanwhile root runs install, uninstall and status, again and again. Afterwards no byte of the
secrets is in any file of the drive or in anything the program printed, the secrets are as
they were, and nothing in the drive belongs to root.
"""

import ctypes
import mmap
import os
import pwd
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")
RENAME_EXCHANGE = 2
AT_FDCWD = -100
RUNS = 150  # rounds of install, uninstall and status
SECRET = b"SECRET root-only line\r\n"


def swapper(pairs, counter):
    """Swaps each pair of names in turn until killed, keeping the number of swaps done in
    the shared memory counter."""
    libc = ctypes.CDLL(None, use_errno=True)
    renameat2 = libc.renameat2
    renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p,
                          ctypes.c_uint]
    swaps = 0
    while True:
        for a, b in pairs:
            if renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0:
                swaps += 1
        counter[0:8] = struct.pack("q", swaps)
        time.sleep(0.0001)  # a short breath, so that the other tests' runs keep their pace


@unittest.skipIf(os.geteuid() != 0, "needs root")
class RootWhileNamesAreSwapped(unittest.TestCase):
    def setUp(self):
        # In memory where there is /dev/shm: the swaps' renames would load the disk's journal
        # and slow the flushes of every other test running meanwhile.
        if os.path.isdir("/dev/shm"):
            tempfile.tempdir = "/dev/shm"
            self.addCleanup(setattr, tempfile, "tempdir", None)
        self.drive = ptylib.Drive()
        self.addCleanup(self.drive.close)
        nobody = pwd.getpwnam("nobody")
        self.nobody = (nobody.pw_uid, nobody.pw_gid)
        os.chmod(self.drive.tmp, 0o755)
        # Root's own, beside the drive.
        self.system = os.path.join(self.drive.tmp, "etc")
        os.makedirs(os.path.join(self.system, "zoth"))
        os.chmod(self.system, 0o700)
        self.secret = os.path.join(self.system, "shadow")
        self.secret_list = os.path.join(self.system, "zoth", "3RDPARTY.DAT")
        for path in (self.secret, self.secret_list):
            with open(path, "wb") as f:
                f.write(SECRET * 20)
            os.chmod(path, 0o600)
        # The user's drive and the names they swap in.
        zoth = os.path.join(self.drive.root, "ZOTH")
        os.symlink(self.secret, os.path.join(zoth, "SWAP.DAT"))
        os.symlink(os.path.join(self.system, "zoth"), os.path.join(self.drive.root, "ZOTHLINK"))
        os.symlink(self.secret, os.path.join(self.drive.root, "CFGLINK"))
        with open(self.drive.config_path, "wb") as f:
            f.write(ptylib.record())
        for d, dirs, files in os.walk(self.drive.root):
            for n in [d] + [os.path.join(d, x) for x in dirs + files]:
                os.lchown(n, *self.nobody)
        self.pairs = [
            (os.path.join(zoth, "3RDPARTY.DAT").encode(), os.path.join(zoth, "SWAP.DAT").encode()),
            (zoth.encode(), os.path.join(self.drive.root, "ZOTHLINK").encode()),
            (self.drive.config_path.encode(), os.path.join(self.drive.root, "CFGLINK").encode()),
        ]
        self.counter = mmap.mmap(-1, 8)

    def start_swapper(self):
        pid = os.fork()
        if pid == 0:
            try:
                os.setgroups([])
                os.setgid(self.nobody[1])
                os.setuid(self.nobody[0])
                swapper(self.pairs, self.counter)
            finally:
                os._exit(1)
        self.addCleanup(self.stop_swapper, pid)
        return pid

    def stop_swapper(self, pid):
        try:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass

    def run_cmd(self, *args):
        r = subprocess.run([BIN, "--drive", "C=" + self.drive.root] + list(args),
                           capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
        return r.returncode, r.stdout + r.stderr

    def test_swapped_names_leak_nothing(self):
        pid = self.start_swapper()
        time.sleep(0.2)
        codes, printed, said = {}, b"", {}
        for _ in range(RUNS):
            for args in (("install", "C:\\ZOTH\\"), ("uninstall",), ("status",)):
                code, out = self.run_cmd(*args)
                codes[(args[0], code)] = codes.get((args[0], code), 0) + 1
                said.setdefault((args[0], code), out[-300:])
                printed += out
        self.stop_swapper(pid)
        swaps = struct.unpack("q", self.counter[0:8])[0]

        at = printed.find(b"SECRET")
        self.assertEqual(at, -1, "printed: %r" % printed[max(0, at - 200):at + 50])
        for d, dirs, files in os.walk(self.drive.root):
            for n in dirs + files:
                path = os.path.join(d, n)
                st = os.lstat(path)
                self.assertNotEqual(st.st_uid, 0, path + " belongs to root")
                if not os.path.islink(path):
                    if os.path.isfile(path):
                        with open(path, "rb") as f:
                            self.assertFalse(b"SECRET" in f.read(), path + " holds secrets")
        for path in (self.secret, self.secret_list):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), SECRET * 20, path)
            st = os.stat(path)
            self.assertEqual((st.st_uid, st.st_mode & 0o777), (0, 0o600), path)
        self.assertEqual(sorted(os.listdir(self.system)), ["shadow", "zoth"])
        self.assertEqual(os.listdir(os.path.join(self.system, "zoth")), ["3RDPARTY.DAT"])
        # Runs that got through and runs refused: both happened, none ended otherwise.
        for (command, code) in codes:
            self.assertIn(code, (0, 1, 2, 3, 5, 32), said[(command, code)])
        done = sum(n for (command, code), n in codes.items() if code == 0)
        refused = sum(n for (command, code), n in codes.items() if code == 5)
        self.assertGreater(swaps, 1000)
        self.assertGreater(refused, 0)
        print("\nroot swaps: %d runs as root against %d name swaps; %d done, %d refused "
              "(error 5), exit codes %s; no secret byte leaked, nothing of root's left"
              % (3 * RUNS, swaps, done, refused,
                 ", ".join("%s %d: %d" % (c, k, n) for (c, k), n in sorted(codes.items()))))


if __name__ == "__main__":
    unittest.main()
