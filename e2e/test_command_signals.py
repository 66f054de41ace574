"""Signals in the commands for scripts. strace delivers a signal at each system call of an
install and of an uninstall, one run a call, from the first call after the signal handlers
are set up to the last before they are put back: SIGTERM at every call and, in turn, SIGINT,
SIGHUP and every other signal that ends the program. Each run ends with 128 + the signal's
number (SIGINT, SIGTERM, SIGHUP) or by the signal itself (the others), and both files are as
before, byte for byte, unless the signal came at the very call that put the record in place
(or erased it) or later: then the operation is whole. No new file or lock is left behind.

The signals that a fault raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT)
count as ends asked for only when another process sent them: sent by kill() while an install
waits for a lock with the list already written, they put the list back; the same SIGSEGV
delivered by strace, which the program cannot tell from a fault of its own, leaves the files
as they are."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")
STRACE = shutil.which("strace")
BY_CODE = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
# The others that end the program, taken in turn one a call besides SIGTERM.
OTHERS = [signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2,
          signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ,
          signal.SIGPWR, signal.SIGIO, signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]
FAULTS = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
          signal.SIGSYS, signal.SIGABRT]
CALL = re.compile(r"^(\w+)\(")


def command(drive, *args):
    env = {k: v for k, v in os.environ.items() if k != "TERM"}
    return [BIN, "--drive", "C=" + drive.root] + list(args), env


BASE = ptylib.read_file(os.path.join(os.environ.get("VORLAN_EXAMPLES", ""), "C", "ZOTH",
                                     "3RDPARTY.DAT"))
BEFORE_INSTALL = (BASE, None)
INSTALLED = ((BASE or b"") + ptylib.ENTRY, ptylib.record())


class Operation:
    def __init__(self, name, args, installed_before, commit):
        self.name = name
        self.args = args
        self.installed_before = installed_before
        self.commit = commit  # matches the trace line that puts the record in place or erases it

    def drive(self):
        d = ptylib.Drive()
        if self.installed_before:
            d.installed()
        return d

    def files(self, done):
        """The host list and the record before the operation, or after it when done."""
        return INSTALLED if self.installed_before != done else BEFORE_INSTALL


OPERATIONS = [
    Operation("install", ["install", "C:\\zoth"], False,
              re.compile(r'^rename\w*\(.*"VORLAN\.CFG"\)')),
    Operation("uninstall", ["uninstall"], True, re.compile(r'^unlink\w*\(.*"VORLAN\.CFG"')),
]


def trace(op):
    """The system calls of a clean run, one line a call."""
    d = op.drive()
    out = os.path.join(d.tmp, "trace")
    try:
        args, env = command(d, *op.args)
        r = subprocess.run([STRACE, "-qq", "-o", out] + args, env=env, capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=30)
        assert r.returncode == 0, r.stderr
        assert (d.read_list(), d.read_config()) == op.files(True)
        with open(out) as f:
            return [ln for ln in f.read().splitlines() if CALL.match(ln)]
    finally:
        d.close()


def window(lines):
    """The calls' names, and the range of those made while the handlers are set: after the
    first block of rt_sigaction that follows the wake pipe, up to the next rt_sigaction."""
    names = [CALL.match(ln).group(1) for ln in lines]
    start = names.index("pipe2") + 1
    while names[start] in ("rt_sigaction", "sigaltstack"):
        start += 1
    return names, start, names.index("rt_sigaction", start)


def run(op, strace_args=(), prepare=None):
    """One run, under strace with strace_args when given: its return code, stderr, the host
    list and the record, and the names left beside them."""
    d = op.drive()
    try:
        if prepare:
            prepare(d)
        args, env = command(d, *op.args)
        if strace_args:
            args = [STRACE, "-qq", "-o", "/dev/null"] + list(strace_args) + args
        r = subprocess.run(args, env=env, capture_output=True, stdin=subprocess.DEVNULL,
                           timeout=30)
        return r.returncode, r.stderr.decode(), (d.read_list(), d.read_config()), d.stray()
    finally:
        d.close()


def inject(name, nth, sig):
    """strace's arguments that deliver sig at the nth call of name."""
    return ["-e", "trace=" + name, "-e", "inject=%s:signal=%d:when=%d" % (name, sig, nth)]


# The call that puts the new list in place: a rename over it, or where the file system can, an
# exchange with it (the old list then goes under the new file's name and is erased).
LIST_IN_PLACE = r'^rename\w*\(.*"3RDPARTY\.DAT"(, RENAME_EXCHANGE)?\)'
LEFTOVER = re.compile(r"^\.3RDPARTY\.DAT\.new-\d+-\d+$")


def index_of(lines, start, end, pattern):
    found = [i for i in range(start, end) if re.match(pattern, lines[i])]
    assert len(found) == 1, (pattern, found)
    return found[0]


@unittest.skipIf(STRACE is None, "needs strace (in the list of .ci/run)")
class SignalAtEachCall(unittest.TestCase):
    def test_each_call_of_install_and_uninstall(self):
        runs, calls, put_back = 0, 0, 0
        for op in OPERATIONS:
            lines = trace(op)
            names, start, end = window(lines)
            self.assertGreater(end - start, 50)
            calls += end - start
            listed = index_of(lines, start, end, LIST_IN_PLACE)
            commit = index_of(lines, start, end, op.commit)
            done_from = None
            for i in range(start, end):
                nth = names[:i + 1].count(names[i])
                for sig in (signal.SIGTERM, OTHERS[i % len(OTHERS)]):
                    with self.subTest(op=op.name, call=i - start, line=lines[i][:70],
                                      signal=sig):
                        code, err, files, stray = run(op, inject(names[i], nth, sig))
                        runs += 1
                        self.assertEqual(code, 128 + sig if sig in BY_CODE else -sig, err)
                        self.assertIn(files, (op.files(False), op.files(True)), err)
                        done = files == op.files(True)
                        # Whole from one call on: the one that puts the record in place
                        # or erases it, or a call of the same file operation before it,
                        # which a signal does not cut short. Never before the list's rename.
                        if done and done_from is None:
                            done_from = i
                        self.assertEqual(done, done_from is not None, "call %d: %s"
                                         % (i - start, err))
                        self.assertEqual(stray, [], err)
                        self.assertNotIn("internal error", err)
                        put_back += "was put back as it was before this run" in err
            self.assertIsNotNone(done_from)
            self.assertGreater(done_from, listed)
            self.assertLessEqual(done_from, commit)
            print("\n%s: %d calls; a signal at any of the first %d ends it with nothing "
                  "changed, from %d calls before the record's own call on it is whole"
                  % (op.name, end - start, done_from - start, commit - done_from))
        print("signals at each call: %d runs over %d calls of install and uninstall, each "
              "ended by its signal with nothing lost (%d with the host list put back)"
              % (runs, calls, put_back))
        self.assertGreater(put_back, 0)

    def test_a_fault_leaves_the_files_as_they_are(self):
        # SIGSEGV from strace comes as the kernel's own (si_code SI_KERNEL): a fault of the
        # program, which ends at once. Delivered at the call after the list was put in place,
        # the list stays written and no record is made; after an exchange the old list may
        # stay under the new file's name, which the next rewrite removes.
        op = OPERATIONS[0]
        lines = trace(op)
        names, start, end = window(lines)
        i = index_of(lines, start, end, LIST_IN_PLACE) + 1
        nth = names[:i + 1].count(names[i])
        code, err, files, stray = run(op, inject(names[i], nth, signal.SIGSEGV))
        self.assertEqual(code, -signal.SIGSEGV, err)
        self.assertEqual(files, (INSTALLED[0], None))
        self.assertEqual([n for n in stray if not LEFTOVER.match(os.path.basename(n))], [], err)


def take_lock(d):
    """Another program's lock on the record: an install writes the list, then waits."""
    open(os.path.join(d.root, "VORLAN.CFX"), "wb").close()


class SentWhileWaitingForTheLock(unittest.TestCase):
    def test_each_ending_signal_sent_puts_the_list_back(self):
        op = OPERATIONS[0]
        for sig in BY_CODE + FAULTS + [signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM]:
            with self.subTest(signal=sig):
                d = op.drive()
                try:
                    take_lock(d)
                    args, env = command(d, *op.args)
                    p = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    # The list is written, the lock is waited for (it counts as stale only
                    # after 450 ms): now the signal.
                    deadline = time.monotonic() + 5
                    while d.read_list() == BASE and time.monotonic() < deadline:
                        time.sleep(0.005)
                    self.assertNotEqual(d.read_list(), BASE, "the list was never written")
                    p.send_signal(sig)
                    out, err = p.communicate(timeout=10)
                    self.assertEqual(p.returncode, 128 + sig if sig in BY_CODE else -sig, err)
                    self.assertEqual((d.read_list(), d.read_config()), BEFORE_INSTALL, err)
                    self.assertIn(b"was put back as it was before this run", err)
                    self.assertEqual(d.stray(), ["VORLAN.CFX"], "the other program's lock stays")
                finally:
                    d.close()


if __name__ == "__main__":
    unittest.main()
