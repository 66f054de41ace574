"""Runs the built installer in an 80x25 tmux session for end-to-end tests.

A Session copies the sample drive to a fresh temporary directory, starts the program there
in a detached tmux session on a private socket, and records the program's exit code and the
terminal settings (`stty -g`) before and after it, taken inside the pane's own shell. The
tmux server and the copy are removed when the session closes, also when a test fails.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

DEFAULT_TIMEOUT = 10.0
POLL = 0.05

_SGR = re.compile(r"\x1b\[[0-9;:]*m")

# The wrapper ignores SIGINT itself, as an interactive shell leaves a Ctrl-C to its
# foreground job, and starts the program with SIGINT at its default, as that shell does: a
# signal ignored at the start stays ignored in the program.
WRAPPER = r"""
trap '' INT
ulimit -c 0
cd "$1" || exit 99
out="$2"; shift 2
stty -g > "$out/stty.before"
sh -c 'echo $$ > "$0/pid"; exec env --default-signal=INT "$@"' "$out" "$@"
echo $? > "$out/rc.tmp"
stty -g > "$out/stty.after"
mv "$out/rc.tmp" "$out/rc"
exec sleep 3600
"""


_COLOUR_CODE = re.compile(r"\x1b\[([0-9;:]*)m")


def cell_colours(rows):
    """(foreground, background) of every cell of a capture with its colour codes; None is the
    terminal's own colour. The codes carry on from row to row."""
    fore = back = None
    cells = []
    for row in rows:
        colours = []
        at = 0
        for m in list(_COLOUR_CODE.finditer(row)) + [None]:
            text = row[at:m.start()] if m else row[at:]
            colours += [(fore, back)] * len(text)
            if not m:
                break
            at = m.end()
            params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fore = back = None
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fore = p
                elif p == 39:
                    fore = None
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    back = p
                elif p == 49:
                    back = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fore = "256:%d" % params[i + 2]
                    else:
                        back = "256:%d" % params[i + 2]
                    i += 2
                elif p == 7:
                    back = "reversed"
                i += 1
        cells.append(colours)
    return cells


def strip_codes(text):
    """Text of a capture without its colour codes."""
    return _SGR.sub("", text)


class Timeout(AssertionError):
    pass


class Session:
    """One run of the program in tmux. Use as a context manager."""

    # A program that takes the terminal over (no line input, no echo) only when it first reads
    # a key, after its first screen is drawn (the Windows console under wine): a key sent
    # before would be echoed by the terminal and held for a whole line. Set, the first key of
    # each session waits until the program has the terminal.
    keys_wait_for_the_terminal = False

    def __init__(self, args=(), cwd="C", width=80, height=25, env=None, tmux_options=()):
        self.bin = os.environ.get("VORLAN_BIN")
        examples = os.environ.get("VORLAN_EXAMPLES")
        if not self.bin or not examples:
            raise RuntimeError("VORLAN_BIN and VORLAN_EXAMPLES must be set")
        self.tmp = tempfile.mkdtemp(prefix="vorlan-e2e-")
        self.drive = os.path.join(self.tmp, "drive")
        shutil.copytree(examples, self.drive)
        self.out = os.path.join(self.tmp, "out")
        os.mkdir(self.out)
        self.socket = "vorlan-e2e-%d-%s" % (os.getpid(), os.path.basename(self.tmp))
        self.args = list(args)
        self.cwd = os.path.join(self.drive, cwd)
        self.width = width
        self.height = height
        self.env = dict(env or {})  # set for the program only
        self.tmux_options = list(tmux_options)  # more "set-option -g" lines for the server
        self._started = False

    # -- lifetime

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def start(self):
        wrapper = os.path.join(self.tmp, "run.sh")
        with open(wrapper, "w") as f:
            f.write(WRAPPER)
        conf = os.path.join(self.tmp, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set-option -g default-terminal tmux-256color\n"
                    "set-option -g status off\n"
                    "set-option -g remain-on-exit on\n")
            for option in self.tmux_options:
                f.write("set-option -g %s\n" % option)
        self._tmux_env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self._tmux_env.pop("TMUX", None)
        self._started = True
        self._terminal_taken = False
        self.tmux("-f", conf, "new-session", "-d", "-s", "e2e",
                  "-x", str(self.width), "-y", str(self.height),
                  "env", *("%s=%s" % kv for kv in self.env.items()),
                  "sh", wrapper, self.cwd, self.out, self.bin, *self.args)

    def close(self):
        if self._started:
            subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._started = False
        shutil.rmtree(self.tmp, ignore_errors=True)

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-u", "-L", self.socket] + list(args),
                                env=getattr(self, "_tmux_env", None), capture_output=True,
                                text=True)
        if result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], result.stderr.strip()))
        return result.stdout

    # -- input

    def send_keys(self, *keys):
        """tmux key names (PageUp, PageDown, F9, Enter, C-c) or text, in order."""
        self._wait_for_the_terminal()
        self.tmux("send-keys", "-t", "e2e", *keys)

    def send_text(self, text):
        self._wait_for_the_terminal()
        self.tmux("send-keys", "-t", "e2e", "-l", text)

    def terminal_taken(self):
        """Whether the pane's terminal is in the program's hands: no line input, no echo."""
        fd = os.open(self.tmux("display-message", "-t", "e2e", "-p", "#{pane_tty}").strip(),
                     os.O_RDWR | os.O_NOCTTY)
        try:
            return termios.tcgetattr(fd)[3] & (termios.ICANON | termios.ECHO) == 0
        finally:
            os.close(fd)

    def _wait_for_the_terminal(self, timeout=DEFAULT_TIMEOUT):
        if not self.keys_wait_for_the_terminal or self._terminal_taken:
            return
        deadline = time.monotonic() + timeout
        while not self.terminal_taken():
            if time.monotonic() > deadline:
                raise Timeout("the program did not take the terminal; the screen:\n" + self.text())
            time.sleep(POLL)
        self._terminal_taken = True

    def resize(self, width, height):
        self.width, self.height = width, height
        self.tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))

    # -- output

    def capture(self, colours=False):
        """The visible screen, one string a row; with colours, with the SGR codes in."""
        args = ["capture-pane", "-t", "e2e", "-p"]
        if colours:
            args.append("-e")
        return self.tmux(*args).split("\n")[: self.height]

    def rows(self):
        """The visible rows, without trailing blanks, padded to the window's height."""
        rows = [r.rstrip() for r in self.capture()]
        return rows + [""] * (self.height - len(rows))

    def text(self):
        return "\n".join(self.rows())

    def cursor(self):
        """(column, row) of the cursor, both from 1."""
        x, y = self.tmux("display-message", "-t", "e2e", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def wait_for(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        """Polls the screen until predicate(rows) holds; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if predicate(rows):
                return rows
            if time.monotonic() > deadline:
                raise Timeout("timed out waiting for %s; the screen:\n%s" % (what, "\n".join(rows)))
            time.sleep(POLL)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        return self.wait_for(lambda rows: text in "\n".join(rows), repr(text), timeout)

    def wait_stable(self, quiet=0.3, timeout=DEFAULT_TIMEOUT):
        """Waits until the screen has not changed for `quiet` seconds; returns its rows."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while True:
            rows = self.rows() + [str(self.cursor())]
            if rows != last:
                last, since = rows, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return rows[:-1]
            if time.monotonic() > deadline:
                raise Timeout("the screen kept changing")
            time.sleep(POLL)

    # -- the program

    def _read(self, name):
        try:
            with open(os.path.join(self.out, name)) as f:
                return f.read().strip()
        except FileNotFoundError:
            return None

    def pid(self, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            pid = self._read("pid")
            if pid:
                return int(pid)
            if time.monotonic() > deadline:
                raise Timeout("the program did not start")
            time.sleep(POLL)

    def kill(self, sig=signal.SIGTERM):
        os.kill(self.pid(), sig)

    def exit_code(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; its exit code."""
        deadline = time.monotonic() + timeout
        while True:
            rc = self._read("rc")
            if rc is not None:
                return int(rc)
            if time.monotonic() > deadline:
                raise Timeout("the program did not end; the screen:\n" + self.text())
            time.sleep(POLL)

    def running(self):
        return self._read("rc") is None

    def stty(self):
        """The terminal settings (before, after) the program, as `stty -g` gave them."""
        return self._read("stty.before"), self._read("stty.after")


def screen_start(name):
    """The first rows of a screen kept in e2e/screens/, one row a line, up to its last
    non-blank row."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screens", name)
    with open(path, encoding="utf-8") as f:
        rows = [r.rstrip() for r in f.read().split("\n")]
    while rows and rows[-1] == "":
        rows.pop()
    return rows


def expected_screen(name):
    """A whole expected screen kept in e2e/screens/, padded to 25 rows."""
    rows = screen_start(name)
    return rows + [""] * (25 - len(rows))


def diff(expected, actual):
    lines = []
    for i, (e, a) in enumerate(zip(expected, actual), 1):
        if e != a:
            lines.append("row %2d expected %r\n       got      %r" % (i, e, a))
    return "\n".join(lines)


def subset_suite(unchanged, cases):
    """The Linux tests named in unchanged (pairs of a test case and its test names), run as
    they were written, and every test of cases."""
    loader = unittest.TestLoader()
    tests = unittest.TestSuite()
    for case, names in unchanged:
        for name in names:
            tests.addTest(case(name))
    for case in cases:
        tests.addTests(loader.loadTestsFromTestCase(case))
    return tests
