"""The Windows release zip (make dist-windows, cmake/windows-zip.py), made here from a stand-in
for the program: it holds the program, README.txt for a Windows sysop, the manual as plain
text and the licence, the text files with CR LF lines, and the same inputs give the same
bytes."""

import os
import re
import subprocess
import shutil
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.environ["VORLAN_SOURCE"]
VERSION = os.environ["VORLAN_VERSION"]

# What a README for Windows has no use for: Linux's commands, folders and manual.
LINUX_ONLY = [r"\bsudo\b", r"\bapt(-get)?\b", r"\bmake\b", r"\bman vorlan", r"/usr/", r"~/",
              r"\$HOME", r"\.deb\b"]


class WindowsZip(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-zip-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.exe = os.path.join(self.tmp, "vorlan-install.exe")
        with open(self.exe, "wb") as f:
            f.write(b"MZ stand-in")

    def make(self, name):
        out = os.path.join(self.tmp, name)
        subprocess.run([sys.executable, os.path.join(SOURCE, "cmake", "windows-zip.py"),
                        self.exe, out], check=True, capture_output=True, timeout=60,
                       env=dict(os.environ, SOURCE_DATE_EPOCH="1798000000"))
        return out

    def assertCrLf(self, data, name):
        self.assertTrue(data.endswith(b"\r\n"), name)
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""), name + ": a line without CR")
        self.assertNotIn(b"\r", data.replace(b"\r\n", b""), name + ": a CR without LF")

    def test_holds_the_program_its_windows_readme_the_manual_and_the_licence(self):
        path = self.make("a.zip")
        with zipfile.ZipFile(path) as z:
            self.assertEqual(sorted(z.namelist()),
                             ["LICENSE.txt", "MANUAL.txt", "README.txt", "vorlan-install.exe"])
            self.assertEqual(z.read("vorlan-install.exe"), b"MZ stand-in")
            for name in ("README.txt", "MANUAL.txt", "LICENSE.txt"):
                self.assertCrLf(z.read(name), name)
            with open(os.path.join(SOURCE, "LICENSE"), "rb") as f:
                self.assertEqual(z.read("LICENSE.txt"), f.read().replace(b"\n", b"\r\n"))
            readme = z.read("README.txt").decode("ascii")
            self.assertIn("Version %s." % VERSION, readme)
            for line in ("vorlan-install.exe --drive C=D:\\DOSBox\\C",
                         'vorlan-install.exe --dosbox-conf "%LOCALAPPDATA%\\DOSBox\\'
                         'dosbox-0.74-3.conf"', "MANUAL.txt", "LICENSE.txt"):
                self.assertIn(line, readme)
            for pattern in LINUX_ONLY:
                self.assertIsNone(re.search(pattern, readme), pattern)
            # The manual as plain text: no overstrike or colour codes of the terminal.
            manual = z.read("MANUAL.txt").decode("ascii")
            self.assertIn("vorlan-install - install The Vorlan Quessel", manual)
            self.assertIn("vorlan-install %s" % VERSION, manual)
            self.assertIsNone(re.search(r"[\b\x1b]", manual))
            self.assertEqual(z.getinfo("README.txt").date_time[:3], (2026, 12, 23))
        with open(path, "rb") as a, open(self.make("b.zip"), "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
