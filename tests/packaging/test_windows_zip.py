"""The Windows release zip (make dist-windows, cmake/windows-zip.py), made here from a stand-in
for the program: it holds the program, the README and every file the README links (its
pictures among them), the licence as LICENSE.txt, and the same inputs give the same bytes."""

import os
import subprocess
import shutil
import sys
import tempfile
import unittest
import zipfile

SOURCE = os.environ["VORLAN_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import docblocks  # noqa: E402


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

    def test_holds_what_its_readme_shows_and_the_licence(self):
        path = self.make("a.zip")
        with zipfile.ZipFile(path) as z:
            names = z.namelist()
            pictures = [t for t in docblocks.links() if t.endswith(".png")]
            self.assertEqual(len(pictures), 3, pictures)
            for target in docblocks.links():
                self.assertIn(os.path.normpath(target), names)
            for name in ("vorlan-install.exe", "README.md", "LICENSE.txt"):
                self.assertIn(name, names)
            with open(os.path.join(SOURCE, "LICENSE"), "rb") as f:
                self.assertEqual(z.read("LICENSE.txt"), f.read())
            with open(os.path.join(SOURCE, "docs", "pictures", "main-menu.png"), "rb") as f:
                self.assertEqual(z.read("docs/pictures/main-menu.png"), f.read())
            self.assertEqual(z.getinfo("README.md").date_time[:3], (2026, 12, 23))
        with open(path, "rb") as a, open(self.make("b.zip"), "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
