"""The pty test library itself: closing a run never lets its reader take the bytes of a file
that another thread opened meanwhile. On a loaded machine the reader can be held up between
two reads for long; the test holds it there on purpose, closes the run, and opens a file at
once, as the concurrency test's watcher does all the while."""

import os
import sys
import threading
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402


class CloseUnderReader(unittest.TestCase):
    def test_file_opened_while_closing_keeps_its_bytes(self):
        drive = ptylib.Drive()
        self.addCleanup(drive.close)
        path = os.path.join(drive.tmp, "WATCHED")
        content = ptylib.record()
        with open(path, "wb") as f:
            f.write(content)

        real_read, real_close = os.read, os.close
        held = threading.Event()
        holding = threading.Event()

        def slow_read(fd, n):
            data = real_read(fd, n)
            if held.is_set() and data:
                holding.set()
                threading.Event().wait(1.0)  # the reader is not run for a second
            return data

        run = ptylib.PtyRun(drive)
        terminal = run.master
        opened = []

        def close_then_open(fd):
            real_close(fd)
            if fd == terminal and not opened:
                # The next open of any thread gets the number just freed.
                opened.append(os.open(path, os.O_RDONLY))

        try:
            run.wait_output(b"Your command")
            with mock.patch.object(ptylib.os, "read", slow_read), \
                    mock.patch.object(ptylib.os, "close", close_then_open):
                held.set()
                run.send(b"C")  # the credits: output that the reader reads, then pauses
                self.assertTrue(holding.wait(10), "the reader read nothing")
                run.close()
        except BaseException:
            run.close()
            raise
        self.assertEqual(len(opened), 1)
        watched = opened[0]
        try:
            self.assertEqual(watched, terminal, "the file did not get the terminal's number")
            self.assertEqual(os.lseek(watched, 0, os.SEEK_CUR), 0, "someone read the file")
            self.assertEqual(os.read(watched, 1000), content)
        finally:
            os.close(watched)
        self.assertNotIn(content, bytes(run.output))


if __name__ == "__main__":
    unittest.main()
