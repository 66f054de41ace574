#!/usr/bin/env python3
"""End-to-end measurements of the built installer in an 80x25 pseudo-terminal.

    python3 bench/measure.py [--check] [--bare BARE] [BINARY]
        BINARY defaults to build-bench/vorlan-install, then build/vorlan-install; BARE is the
        bare ncurses program drawing the same main menu (bench/bare_menu.c), the yardstick of
        the start-up figures

Each run copies the sample drive in examples/ to a fresh temporary directory and starts the
program there on a pty of its own (TERM=xterm-256color, C.UTF-8). The script reads everything
the program writes to that terminal, and its CPU time from /proc/PID/stat (utime + stime, in
clock ticks) and, for waits shorter than a tick, from /proc/PID/schedstat (nanoseconds on a
CPU). Figures that vary are the median of several runs. Prints one line per figure with its
target; with --check it exits 1 when a figure misses its target.
"""

import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLES = os.path.join(ROOT, "examples")
CLK_TCK = os.sysconf("SC_CLK_TCK")
QUIET = 0.15  # seconds without output that end a frame

results = []


def report(label, value, unit, target, ok):
    results.append(ok)
    print("%-52s %12s %-6s target %-14s %s" % (label, value, unit, target, "ok" if ok else "MISSED"))


class Program:
    """One run of the program on a pty of its own, in a fresh copy of the sample drive."""

    def __init__(self, binary, prepare=None, wrapper=()):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-measure-")
        self.drive = os.path.join(self.tmp, "C")
        shutil.copytree(os.path.join(EXAMPLES, "C"), self.drive)
        if prepare:
            prepare(self.drive)
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
               "HOME": self.tmp}
        # The child writes the clock just before it becomes the program (CLOCK_MONOTONIC, the
        # clock of time.perf_counter on Linux), so start-up can be counted from the exec too.
        exec_read, exec_write = os.pipe()

        def before_exec():
            os.write(exec_write, struct.pack("d", time.perf_counter()))

        self.started = time.perf_counter()
        self.proc = subprocess.Popen([*wrapper, binary], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=self.drive, env=env, start_new_session=True,
                                     close_fds=True, preexec_fn=before_exec)
        os.close(slave)
        os.close(exec_write)
        self.exec_at = struct.unpack("d", os.read(exec_read, 8))[0]
        os.close(exec_read)
        self.fd = master
        self.out = bytearray()
        self.last_arrival = self.started

    def read_for(self, seconds):
        """Reads what arrives within seconds; True when anything came."""
        got = False
        deadline = time.perf_counter() + seconds
        while True:
            left = deadline - time.perf_counter()
            if left <= 0:
                return got
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return got
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return got
            if not data:
                return got
            self.out += data
            self.last_arrival = time.perf_counter()
            got = True

    def frame(self, must_see=None, timeout=5.0):
        """Reads until must_see has arrived (if given) and the output has gone quiet; returns
        the bytes that came."""
        start = len(self.out)
        deadline = time.perf_counter() + timeout
        while must_see is not None and must_see not in self.out[start:]:
            if time.perf_counter() > deadline:
                raise RuntimeError("did not see %r; got %r" % (must_see, bytes(self.out[start:])))
            self.read_for(0.05)
        while self.read_for(QUIET):
            pass
        return bytes(self.out[start:])

    def send(self, keys):
        os.write(self.fd, keys)

    def ticks(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    def cpu_ns(self):
        with open("/proc/%d/schedstat" % self.proc.pid) as f:
            return int(f.read().split()[0])

    def status(self, key):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        os.close(self.fd)
        shutil.rmtree(self.tmp, ignore_errors=True)


MENU_END = b"Master"


def main_menu_figures(binary):
    p = Program(binary)
    try:
        first = p.frame(MENU_END)
        report("bytes of the first full main menu", len(first), "bytes", "<= 900",
               len(first) <= 900)

        before_ticks, before_ns = p.ticks(), p.cpu_ns()
        p.read_for(5.0)
        idle_ticks = p.ticks() - before_ticks
        idle_ns = p.cpu_ns() - before_ns
        report("CPU at the main menu over 5 s", idle_ticks, "ticks", "0 ticks", idle_ticks == 0)
        report("  the same in CPU nanoseconds", idle_ns, "ns", "(figure only)", True)

        p.send(b"x")
        echo = p.frame(b"X")
        report("bytes of one echoed key at the menu prompt", len(echo), "bytes", "<= 2",
               len(echo) <= 2)
        print("    %r" % echo)

        p.send(b"?")
        redraw = p.frame(None, timeout=1.0)
        report("bytes of the redraw after \"?\"", len(redraw), "bytes", "(changed cells only)",
               len(redraw) < 32)
        print("    %r" % redraw)

        # One whole "<MORE>" pause: the credits are drawn, "<MORE>" appears letter by letter, a
        # key, the prompt is wiped and the main menu drawn again. The pause is the most of it.
        per_cycle_ns = []
        rounds = 10
        start_ticks = p.ticks()
        for _ in range(rounds):
            ns0 = p.cpu_ns()
            p.send(b"c")
            p.frame(b">")
            p.send(b"\r")
            p.frame(MENU_END)
            per_cycle_ns.append(p.cpu_ns() - ns0)
        cycle_ticks = p.ticks() - start_ticks
        median_ms = statistics.median(per_cycle_ns) / 1e6
        report("CPU of credits + one \"<MORE>\" pause + menu, median", "%.2f" % median_ms, "ms",
               "< 5 ms", median_ms < 5)
        report("  the same from /proc/PID/stat, mean of %d" % rounds,
               "%.1f" % (cycle_ticks * 1000.0 / CLK_TCK / rounds), "ms", "< 5 ms",
               cycle_ticks * 1000.0 / CLK_TCK / rounds < 5)

        # The main menu drawn again after "?", for comparison: a screen drawn, no wait.
        redraw_ns = []
        for _ in range(rounds):
            ns0 = p.cpu_ns()
            p.send(b"?")
            p.frame(None, timeout=1.0)
            redraw_ns.append(p.cpu_ns() - ns0)
        redraw_ms = statistics.median(redraw_ns) / 1e6
        report("  CPU of the menu redraw after \"?\", median", "%.2f" % redraw_ms, "ms",
               "(figure only)", True)
    finally:
        p.close()


MEMORY_TARGET_MB = 3.0


def peak_after_menus(binary):
    """One run: the main menu, the credits with their "<MORE>" pause and the main menu again,
    three times; the peak resident memory (VmHWM, kB) then."""
    p = Program(binary)
    try:
        p.frame(MENU_END)
        for _ in range(3):
            p.send(b"c")
            p.frame(b">")
            p.send(b"\r")
            p.frame(MENU_END)
        return p.status("VmHWM")
    finally:
        p.close()


def memory_after_menus_figure(binary):
    # Each run maps the program and its libraries at other addresses, so the pages the kernel
    # maps around each fault differ from run to run by some tens of kB: a median of runs.
    runs = sorted(peak_after_menus(binary) / 1024.0 for _ in range(7))
    median = statistics.median(runs)
    report("peak resident memory after the credits and menus, median of 7", "%.2f" % median,
           "MB", "<= %.1f MB" % MEMORY_TARGET_MB, median <= MEMORY_TARGET_MB)
    print("    (runs from %.2f to %.2f MB)" % (runs[0], runs[-1]))


def directory_prompt_figure(binary):
    # Install from the main menu: the install screen asks for the game's directory; one key
    # typed there is echoed in the prompt's colours.
    p = Program(binary)
    try:
        p.frame(MENU_END)
        p.send(b"i")
        p.frame(None, timeout=2.0)
        p.send(b"x")
        echo = p.frame(b"x")
        report("bytes of one echoed key at the directory prompt", len(echo), "bytes", "<= 12",
               len(echo) <= 12)
        print("    %r" % echo)
    finally:
        p.close()


def stale_lock(lock_name):
    def prepare(drive):
        record = bytes([8]) + b"C:\\ZOTH\\" + bytes(406 - 9)
        with open(os.path.join(drive, "VORLAN.CFG"), "wb") as f:
            f.write(record)
        open(os.path.join(drive, lock_name), "wb").close()
    return prepare


def lock_wait_figure(binary, lock_name, how):
    # Install with a configuration file and a stale lock beside it: the program waits nine
    # times 50 ms for the lock, takes it as stale, then goes on to register the module.
    samples = []
    elapsed = []
    for _ in range(7):
        p = Program(binary, stale_lock(lock_name))
        try:
            p.frame(MENU_END)
            p.send(b"i")
            start = len(p.out)
            deadline = time.perf_counter() + 5.0
            while b"Instalation" not in p.out[start:]:
                if time.perf_counter() > deadline:
                    raise RuntimeError("the install screen did not appear")
                p.read_for(0.005)
            t0 = p.last_arrival
            ns0 = p.cpu_ns()
            # Sample inside the wait, short of its end.
            time.sleep(max(0.0, t0 + 0.40 - time.perf_counter()))
            ns1 = p.cpu_ns()
            window = time.perf_counter() - t0
            p.frame(b"Installed")
            elapsed.append(p.last_arrival - t0)
            samples.append((ns1 - ns0) / 1e6 * 0.45 / window)
        finally:
            p.close()
    median = statistics.median(samples)
    report("CPU of the 450 ms stale-lock wait, %s" % how, "%.3f" % median, "ms", "< 2 ms",
           median < 2)
    print("    (median of 7; sampled over the first 400 ms of the wait, scaled to 450 ms; %.0f ms"
          " passed until \"Installed!\" showed)" % (statistics.median(elapsed) * 1000))


def first_frame(binary):
    """One start on a fresh pty: seconds from the exec to the last byte of the first frame,
    and the peak resident memory (VmHWM, kB) once it is drawn."""
    p = Program(binary)
    try:
        p.frame(MENU_END)
        return p.last_arrival - p.exec_at, p.last_arrival - p.started, p.status("VmHWM")
    finally:
        p.close()


def startup_figures(binary, bare):
    # The installer and a bare ncurses program that draws the same main menu, started in
    # turn, 30 times each, so both see the machine alike.
    runs = {"program": [], "bare": []}
    for _ in range(30):
        runs["program"].append(first_frame(binary))
        if bare:
            runs["bare"].append(first_frame(bare))
    ms = {k: statistics.median(r[0] for r in v) * 1000 for k, v in runs.items() if v}
    outside = statistics.median(r[1] for r in runs["program"]) * 1000
    rss = {k: statistics.median(r[2] for r in v) / 1024.0 for k, v in runs.items() if v}
    if bare:
        ratio = ms["program"] / ms["bare"]
        report("start-up, exec to the last byte of the first frame, median of 30",
               "%.2f" % ms["program"], "ms", "(figure only)", True)
        report("  the bare ncurses program drawing the same menu, median of 30",
               "%.2f" % ms["bare"], "ms", "(figure only)", True)
        report("  start-up, the program / the bare ncurses program", "%.2f" % ratio, "x",
               "<= 1.5x", ratio <= 1.5)
        report("peak resident memory at the first frame, median of 30", "%.2f" % rss["program"],
               "MB", "<= %.1f MB" % MEMORY_TARGET_MB, rss["program"] <= MEMORY_TARGET_MB)
        report("  the bare ncurses program's, median of 30", "%.2f" % rss["bare"], "MB",
               "(figure only)", True)
    else:
        report("start-up, exec to the last byte of the first frame, median of 30",
               "%.2f" % ms["program"], "ms", "(no bare program to compare)", False)
    report("  the same from outside: spawned to the frame on the pty", "%.2f" % outside, "ms",
           "(figure only)", True)
    print("    (the end of the frame is when its last byte arrives on the pty; the exec is"
          " timed in the child just before it)")


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    bare = None
    if "--bare" in args:
        at = args.index("--bare")
        bare = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if args:
        binary = args[0]
    else:
        binary = next((b for b in (os.path.join(ROOT, "build-bench", "vorlan-install"),
                                   os.path.join(ROOT, "build", "vorlan-install"))
                       if os.path.exists(b)), None)
    if not binary:
        sys.exit("measure.py: no built program; run make bench or make first")
    binary = os.path.abspath(binary)
    print("End-to-end figures of %s" % binary)
    main_menu_figures(binary)
    memory_after_menus_figure(binary)
    directory_prompt_figure(binary)
    lock_wait_figure(binary, "VORLAN.CFX", "lock named as this program names it")
    lock_wait_figure(binary, "Vorlan.CfX", "lock named in other letter case")
    startup_figures(binary, bare)
    missed = results.count(False)
    print("%d figures, %d missed their target" % (len(results), missed))
    sys.exit(1 if missed and "--check" in sys.argv else 0)


if __name__ == "__main__":
    main()
