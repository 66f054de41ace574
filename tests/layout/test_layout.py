"""The layout check refuses each kind of include that breaks the folders' directions.

Each case copies the program's folders into a fresh directory, adds one include (or one
folder), and runs cmake/check_layout.cmake on the copy: it must fail and name the file.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "cmake", "check_layout.cmake")
FOLDERS = ["app", "installer", "filehelp", "colour", "ansi", "host", "machine", "display",
           "dosfs", "base", "tests", "fuzz", "bench", "cmake", "docs", "e2e", "examples"]


def run_check(tree):
    return subprocess.run(["cmake", "-DSOURCE_DIR=" + tree, "-P", CHECK],
                          capture_output=True, text=True)


class LayoutCheck(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="layout-")
        for f in FOLDERS:
            src = os.path.join(ROOT, f)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(self.tree, f),
                                ignore=shutil.ignore_patterns("corpus", "pictures", "screens"))

    def tearDown(self):
        shutil.rmtree(self.tree)

    def add_line(self, path, line):
        full = os.path.join(self.tree, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a") as f:
            f.write("\n" + line + "\n")

    def test_the_tree_as_it_is_passes(self):
        result = run_check(self.tree)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_break_is_refused_and_named(self):
        cases = [
            # (file, line added, what the report must hold)
            ("ansi/ansi.cpp", '#include "dosfs/fileservice.h"', "ansi/ansi.cpp"),
            ("colour/colour.cpp", '#include "dosfs/textfile.h"', "colour/colour.cpp"),
            ("display/screen.cpp", '#include "dosfs/dosfiles.h"', "display/screen.cpp"),
            ("dosfs/textfile.cpp", '#include "display/cp437.h"', "dosfs/textfile.cpp"),
            ("filehelp/filehelp.cpp", '#include "display/screen.h"', "filehelp/filehelp.cpp"),
            # machine/runerror.h is allowed in ansi/ by folder, but it reaches the DOS files.
            ("ansi/ansi.cpp", '#include "machine/runerror.h"', "reaches dosfs/dosfiles.h"),
            ("machine/console.cpp", '#include "../installer/installer.h"', "folder and name"),
            ("dosfs/textfile.cpp", '#include "textfile.h"', "folder and name"),
            ("machine/console.cpp", '#include <installer/installer.h>', "with quotes"),
            ("machine/console.cpp", '#include "installer/installer.h"', "machine/ may include"),
            ("base/str255.h", '#include <unistd.h>', "base/str255.h"),
            ("gadgets/gadget.cpp", '#include "base/str255.h"', "gadgets/: a folder of sources"),
        ]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line):
                full = os.path.join(self.tree, path)
                before = None
                if os.path.exists(full):
                    with open(full) as f:
                        before = f.read()
                self.add_line(path, line)
                result = run_check(self.tree)
                self.assertNotEqual(result.returncode, 0, line)
                self.assertIn(expected, result.stderr)
                if before is None:
                    shutil.rmtree(os.path.dirname(full))
                else:
                    with open(full, "w") as f:
                        f.write(before)
                self.assertEqual(run_check(self.tree).returncode, 0)


if __name__ == "__main__":
    sys.exit(unittest.main())
