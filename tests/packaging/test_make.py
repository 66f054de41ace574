"""The Makefile's targets on a fresh build directory: make builds the program alone, needing
none of the test tools; make install puts the program and its manual page under
DESTDIR/PREFIX (the same files as cmake --install), and make uninstall takes exactly those
away again; make screenshots gives the three pictures of the screens."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import screenshots  # noqa: E402
import tmuxlib  # noqa: E402

VERSION = os.environ["VORLAN_VERSION"]
EXPECTED = ["bin/vorlan-install", "share/man/man1/vorlan-install.1.gz"]


def run(*args, env=None, cwd=None):
    full_env = dict(os.environ, **(env or {}))
    for name in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):  # from a make that runs the tests
        full_env.pop(name, None)
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=900, cwd=cwd,
                       env=full_env)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout,
                                                        r.stderr))
    return r.stdout


def files_under(root):
    found = []
    for dirpath, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(dirpath, n), root) for n in names]
    return sorted(found)


class BuildAndInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vorlan-install-test-")
        cls.build = os.path.join(cls.tmp, "build")
        # Not one of the test tools may be needed: CMake is kept from finding them.
        blind = " ".join("-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p for p in ("GTest", "Python3"))
        # BUILD as the Makefile's default is: relative to the source directory.
        cls.make = ["make", "-C", SOURCE, "BUILD=" + os.path.relpath(cls.build, SOURCE), "JOBS=2",
                    "CMAKE_FLAGS=" + blind + " -DTMUX=/nonexistent/tmux"]
        run(*cls.make)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_build_holds_the_program_and_no_tests(self):
        self.assertTrue(os.access(os.path.join(self.build, "vorlan-install"), os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(self.build, "vorlan_tests")))
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            cache = f.read()
        self.assertIn("VORLAN_TESTS:BOOL=OFF", cache)

    def test_make_install_then_uninstall(self):
        dest = os.path.relpath(os.path.join(self.tmp, "dest"), SOURCE)
        prefix = "/opt/vorlan"
        root = os.path.join(SOURCE, dest) + prefix
        # Something of the operator's own beside the installed files.
        os.makedirs(os.path.join(root, "bin"))
        with open(os.path.join(root, "bin", "other-tool"), "w") as f:
            f.write("mine\n")

        run(*self.make, "install", "PREFIX=" + prefix, "DESTDIR=" + dest)
        self.assertEqual(files_under(root), sorted(EXPECTED + ["bin/other-tool"]))
        out = run(os.path.join(root, "bin", "vorlan-install"), "--version")
        self.assertEqual(out, "vorlan-install %s\n" % VERSION)
        page = run("man", "-M", os.path.join(root, "share", "man"), "vorlan-install",
                   env={"MANPAGER": "cat", "PAGER": "cat", "MANWIDTH": "80"})
        self.assertIn("vorlan-install - install The Vorlan Quessel", page)
        self.assertIn("vorlan-install %s" % VERSION, page)

        run(*self.make, "uninstall", "PREFIX=" + prefix, "DESTDIR=" + dest)
        self.assertEqual(files_under(root), ["bin/other-tool"])
        # Once more is harmless.
        run(*self.make, "uninstall", "PREFIX=" + prefix, "DESTDIR=" + dest)
        self.assertEqual(files_under(root), ["bin/other-tool"])

    def test_cmake_install_installs_the_same_files(self):
        prefix = os.path.join(self.tmp, "cmake-prefix")
        run("cmake", "--install", self.build, "--prefix", prefix)
        self.assertEqual(files_under(prefix), EXPECTED)
        run("cmake", "-DBUILD=" + self.build, "-DPREFIX=" + prefix, "-P",
            os.path.join(SOURCE, "cmake", "uninstall.cmake"))
        self.assertEqual(files_under(prefix), [])

    def test_make_screenshots(self):
        shots = os.path.join(self.tmp, "shots")
        run(*self.make, "screenshots", "SHOTS=" + os.path.relpath(shots, SOURCE))
        expected = {
            "main-menu": tmuxlib.expected_screen("main_menu.txt"),
            "installed": screenshots.INSTALLED,
            "uninstall-menu": screenshots.UNINSTALL_MENU,
        }
        self.assertEqual(sorted(os.listdir(shots)),
                         sorted(n + e for n in expected for e in (".ans", ".png")))
        for name, rows in expected.items():
            # 80x25 cells of the 9x16 font.
            self.assertEqual(screenshots.png_size(os.path.join(shots, name + ".png")),
                             (720, 400), name)
            with open(os.path.join(shots, name + ".ans"), "rb") as f:
                data = f.read()
            self.assertEqual(screenshots.ans_text(data)[:len(rows)], rows, name)
            colours = set(re.findall(rb"\x1b\[0[;0-9]*m", data))
            self.assertGreaterEqual(len(colours), 3, name)


if __name__ == "__main__":
    unittest.main()
