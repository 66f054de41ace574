"""Runs the built installer on a pseudo-terminal of its own, without tmux: quick enough for
the many runs of the kill and concurrency tests. The output is read and kept by a thread, so
the program never blocks on a full terminal.

A descriptor number is used again by the next open of any thread as soon as it is closed, so
the terminal's descriptor is closed only after its reader has ended: a reader that read once
more after the close would read (and take away) the bytes of whatever file another thread
opened meanwhile, such as the configuration file that a watcher reads."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import threading
import time

ENTRY = b"Vorlan * C:\\zoth\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n"


def record(host_path=b"C:\\zoth\\"):
    r = bytearray(406)
    r[0] = len(host_path)
    r[1:1 + len(host_path)] = host_path
    return bytes(r)


def read_file(path):
    """The bytes of a file, or None when it is not there."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


class Drive:
    """A fresh copy of the sample drive; the host list and the configuration file."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-pty-")
        self.root = os.path.join(self.tmp, "C")
        shutil.copytree(os.path.join(os.environ["VORLAN_EXAMPLES"], "C"), self.root)
        self.list_path = os.path.join(self.root, "ZOTH", "3RDPARTY.DAT")
        # The name DOS gives the file, which this program creates it under.
        self.config_path = os.path.join(self.root, "VORLAN.CFG")
        self.base = self.read_list()

    def read_list(self):
        return read_file(self.list_path)

    def read_config(self):
        return read_file(self.config_path)

    def installed(self):
        with open(self.list_path, "wb") as f:
            f.write(self.base + ENTRY)
        with open(self.config_path, "wb") as f:
            f.write(record())

    def stray(self):
        """Names beside the two files: new files never put in place, locks."""
        names = []
        for d in (self.root, os.path.dirname(self.list_path)):
            for n in os.listdir(d):
                if n not in ("ZOTH", "ZOTH.TXT", "3RDPARTY.DAT", "VORLAN.CFG"):
                    names.append(n)
        return sorted(names)

    def problems(self):
        """What breaks the promise: a list or a record that is neither old nor new."""
        out = []
        lst = self.read_list()
        if lst not in (self.base, self.base + ENTRY):
            out.append("host list torn: %r" % (lst,))
        cfg = self.read_config()
        if cfg not in (None, record()):
            out.append("configuration file torn: %r" % (cfg,))
        return out

    def settle(self, lst, cfg, timeout=10.0):
        """Waits until the host list and the record are lst and cfg; whether they got there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.read_list() == lst and self.read_config() == cfg:
                return True
            time.sleep(0.02)
        return False

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


_ESCAPE = re.compile(rb"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78])")


def plain(data):
    """data without escape sequences and blanks, to look for texts in."""
    return _ESCAPE.sub(b"", data).replace(b" ", b"")


class PtyRun:
    """One run of the program on its own 80x25 pseudo-terminal, in the drive's root."""

    def __init__(self, drive, args=(), env=None, cwd=None, stderr=None):
        """env: variables set (a value of None removes one) over TERM=xterm and a UTF-8
        locale; cwd: the working directory, the drive's root by default; stderr: a descriptor
        for standard error instead of the terminal."""
        self.bin = os.path.abspath(os.environ["VORLAN_BIN"])
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        full_env = dict(os.environ, TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        for k, v in (env or {}).items():
            if v is None:
                full_env.pop(k, None)
            else:
                full_env[k] = v
        self.proc = subprocess.Popen([self.bin, *args], cwd=cwd or drive.root, stdin=slave,
                                     stdout=slave, stderr=slave if stderr is None else stderr,
                                     env=full_env,
                                     start_new_session=True, close_fds=True)
        os.close(slave)
        self.master = master
        self.output = bytearray()
        # Written by close to end the reader while the descriptor is still open.
        self._wake_read, self._wake_write = os.pipe()
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()

    def _drain(self):
        poller = select.poll()
        poller.register(self.master, select.POLLIN)
        poller.register(self._wake_read, select.POLLIN)
        while True:
            ready = dict(poller.poll())
            if self._wake_read in ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:  # EIO: the program and all it started have closed the terminal
                return
            if not data:
                return
            self.output += data

    def send(self, keys):
        os.write(self.master, keys)

    def shows(self, text):
        """Whether text was written, whatever escape sequences and skipped blanks curses put
        between its characters (it sends only the cells that change)."""
        return plain(text) in plain(bytes(self.output))

    def wait_output(self, text, timeout=10.0):
        return self.wait_any((text,), timeout)

    def wait_any(self, texts, timeout=15.0):
        """Waits until one of texts is shown; which one."""
        deadline = time.monotonic() + timeout
        drained = False
        while True:
            for text in texts:
                if self.shows(text):
                    return text
            # Looked at once: a copy that ends between two looks is still read to the end.
            ended = self.proc.poll() is not None
            if ended and not drained:
                # It ended: what it wrote last may still be on its way to the reader.
                self._reader.join(timeout=5)
                drained = True
                continue
            if ended or time.monotonic() > deadline:
                raise AssertionError("none of %r in the output; its end: %r"
                                     % (texts, bytes(self.output[-600:])))
            time.sleep(0.01)

    def kill(self, sig):
        self.proc.send_signal(sig)
        return self.proc.wait(timeout=10)

    def wait(self, timeout=10.0):
        return self.proc.wait(timeout=timeout)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.master < 0:
            return
        os.write(self._wake_write, b"x")
        self._reader.join(timeout=10)
        if self._reader.is_alive():
            # Never closed under a reader that may still use the number.
            raise AssertionError("the terminal's reader did not end")
        for fd in (self.master, self._wake_read, self._wake_write):
            os.close(fd)
        self.master = -1
