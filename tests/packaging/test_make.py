"""The Makefile's targets, on a copy of the source as an operator has it, through the README's
install blocks run as they are written: the apt-get line names packages this machine has,
make builds the program alone (none of the test tools needed) with no "Entering directory"
noise and no folder of this machine in the program, sudo make install puts the stripped
program, its manual page and its bash completion under the prefix, make deb's package
installs with apt. Then make install and make uninstall under DESTDIR/PREFIX, which says so
when it has nothing to remove, cmake --install, and make screenshots, which gives the
committed pictures byte for byte."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import docblocks  # noqa: E402
import screenshots  # noqa: E402
import tmuxlib  # noqa: E402

VERSION = os.environ["VORLAN_VERSION"]
EXPECTED = ["bin/vorlan-install", "share/bash-completion/completions/vorlan-install",
            "share/doc/vorlan-install/copyright", "share/man/man1/vorlan-install.1.gz"]

# Stand-ins for the commands of the README that would change this machine. sudo runs the
# command as it is; apt-get install checks that every package it is asked for is installed
# here; apt install of a .deb installs it into the scratch root $APT_ROOT.
SHIMS = {
    "sudo": '#!/bin/sh\nexec "$@"\n',
    "apt-get": r"""#!/bin/sh
[ "$1" = install ] || { echo "apt-get stand-in: only install" >&2; exit 100; }
shift
for p in "$@"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "E: Unable to locate package $p (not installed here)" >&2; exit 100; }
done
echo "$*" > "$APT_LOG"
""",
    "apt": r"""#!/bin/sh
[ "$1" = install ] && [ $# -eq 2 ] || { echo "apt stand-in: install FILE.deb" >&2; exit 100; }
case $2 in ./*.deb|/*.deb) ;; *) echo "apt stand-in: not a .deb file: $2" >&2; exit 100;; esac
mkdir -p "$APT_ROOT/var/lib/dpkg/info" "$APT_ROOT/var/lib/dpkg/updates"
touch "$APT_ROOT/var/lib/dpkg/status"
exec dpkg --root="$APT_ROOT" --log=/dev/null --force-not-root --force-depends -i "$2"
""",
}


# What a make that runs the tests hands down: its options, and the variables set on its command
# line (make test BUILD=...), which the Makefile here would take from the environment.
INHERITED = ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "BUILD", "JOBS", "CMAKE_FLAGS", "PREFIX",
             "DESTDIR", "SHOTS", "WINBUILD", "SOURCE_DATE_EPOCH")


def clean_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k not in INHERITED}
    env.update(extra or {})
    return env


def run(*args, env=None, cwd=None, fails=False):
    """Runs a command (make from the copy of the source, unless told otherwise); its output."""
    if cwd is None and args[0] == "make":
        cwd = BuildAndInstall.src
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=900, cwd=cwd,
                       env=clean_env(env))
    if (r.returncode != 0) != fails:
        raise AssertionError("%s %s (%d):\n%s%s" % (" ".join(args),
                                                    "succeeded" if fails else "failed",
                                                    r.returncode, r.stdout, r.stderr))
    return r.stdout + r.stderr


def files_under(root):
    found = []
    for dirpath, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(dirpath, n), root) for n in names]
    return sorted(found)


def copy_source(dest):
    """The source as an operator has it: the files git holds, or, in an unpacked tarball, all
    but the build folders."""
    r = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z", "--cached", "--others",
                        "--exclude-standard"], capture_output=True)
    top = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--show-toplevel"],
                         capture_output=True, text=True).stdout.strip()
    if r.returncode == 0 and os.path.realpath(top) == os.path.realpath(SOURCE):
        for name in r.stdout.decode().split("\0"):
            if name and os.path.lexists(os.path.join(SOURCE, name)):
                os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
                shutil.copy2(os.path.join(SOURCE, name), os.path.join(dest, name),
                             follow_symlinks=False)
    else:
        shutil.copytree(SOURCE, dest, symlinks=True, ignore=lambda d, names: [
            n for n in names if d == SOURCE and (n.startswith("build") or n == ".git")])


def section_names(path):
    r = subprocess.run(["readelf", "-S", "-W", path], capture_output=True, text=True,
                       check=True)
    return {w for line in r.stdout.splitlines() for w in line.split() if w.startswith(".")}


class BuildAndInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vorlan-install-test-")
        cls.src = os.path.join(cls.tmp, "vorlan-install")
        copy_source(cls.src)
        cls.build = os.path.join(cls.src, "build")
        bin_dir = os.path.join(cls.tmp, "shims")
        os.mkdir(bin_dir)
        for name, text in SHIMS.items():
            with open(os.path.join(bin_dir, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        # Not one of the test tools may be needed: CMake is kept from finding them.
        blind = " ".join("-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % p for p in ("GTest", "Python3"))
        cls.readme_dest = os.path.join(cls.tmp, "readme-root")
        cls.env = {"PATH": bin_dir + ":" + os.environ["PATH"], "JOBS": "2",
                   "CMAKE_FLAGS": blind + " -DTMUX=/nonexistent/tmux",
                   "APT_LOG": os.path.join(cls.tmp, "apt-get.log"),
                   "APT_ROOT": os.path.join(cls.tmp, "apt-root")}
        # The README's block, as written, from the source folder. make reads DESTDIR from the
        # environment, so sudo make install lands in a scratch root.
        block = docblocks.readme_block("Install")
        cls.install_output = run("sh", "-e", "-c", block, cwd=cls.src,
                                 env=dict(cls.env, DESTDIR=cls.readme_dest))
        cls.make = ["make", "JOBS=2"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_the_readme_install_block(self):
        with open(self.env["APT_LOG"]) as f:
            packages = f.read().split()
        for needed in ("cmake", "make", "g++", "libncurses-dev"):
            self.assertIn(needed, packages)
        self.assertNotIn("Entering directory", self.install_output)
        self.assertNotIn("Leaving directory", self.install_output)

        # The program alone was built: no tests.
        self.assertFalse(os.path.exists(os.path.join(self.build, "vorlan_tests")))
        with open(os.path.join(self.build, "CMakeCache.txt")) as f:
            self.assertIn("VORLAN_TESTS:BOOL=OFF", f.read())
        # No folder of this machine is in the program, its debug information included.
        with open(os.path.join(self.build, "vorlan-install"), "rb") as f:
            program = f.read()
        self.assertIn(".debug_info", section_names(os.path.join(self.build, "vorlan-install")))
        self.assertNotIn(os.path.realpath(self.src).encode(), program)
        self.assertNotIn(self.tmp.encode(), program)

        root = os.path.join(self.readme_dest, "usr", "local")
        self.assertEqual(files_under(root), EXPECTED)
        installed = os.path.join(root, "bin", "vorlan-install")
        self.assertEqual(run(installed, "--version"), "vorlan-install %s\n" % VERSION)
        sections = section_names(installed)
        self.assertFalse({".symtab", ".debug_info"} & sections, sections)
        self.assertLess(os.path.getsize(installed), len(program) / 4)
        # Nothing of the install's own is left in the build folder for root to own.
        self.assertFalse(os.path.exists(os.path.join(self.build, "install_manifest.txt")))

    def test_the_readme_deb_block(self):
        arch = run("dpkg", "--print-architecture").strip()
        block = docblocks.readme_block("Install", 1)
        if "_%s.deb" % arch not in block:
            self.skipTest("the README's package name is for another architecture than " + arch)
        self.assertIn("vorlan-install_%s_%s.deb" % (VERSION, arch), block)
        out = run("sh", "-e", "-c", block, cwd=self.src, env=self.env)
        self.assertNotIn("Entering directory", out)
        program = os.path.join(self.env["APT_ROOT"], "usr", "bin", "vorlan-install")
        self.assertEqual(run(program, "--version"), "vorlan-install %s\n" % VERSION)

    def test_make_install_then_uninstall(self):
        dest = os.path.join(self.tmp, "dest")
        prefix = "/opt/vorlan"
        root = dest + prefix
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

        out = run(*self.make, "uninstall", "PREFIX=" + prefix, "DESTDIR=" + dest)
        self.assertEqual(files_under(root), ["bin/other-tool"])
        self.assertIn("Removing: %s/bin/vorlan-install" % root, out)
        self.assertNotIn("Entering directory", out)
        # Once more, or with another prefix: nothing to remove, and it says so on one line,
        # with no error of CMake's.
        for other in (prefix, "/usr/local"):
            out = run(*self.make, "uninstall", "PREFIX=" + other, "DESTDIR=" + dest)
            self.assertIn("Nothing removed: none of the 4 files is installed under '%s%s'"
                          % (dest, other), out)
            self.assertNotIn("CMake Error", out)
        self.assertEqual(files_under(root), ["bin/other-tool"])

    def test_cmake_install_installs_the_same_files(self):
        prefix = os.path.join(self.tmp, "cmake-prefix")
        run("cmake", "--install", self.build, "--prefix", prefix)
        self.assertEqual(files_under(prefix), EXPECTED)
        run("cmake", "-DBUILD=" + self.build, "-DPREFIX=" + prefix, "-P",
            os.path.join(SOURCE, "cmake", "uninstall.cmake"))
        self.assertEqual(files_under(prefix), [])

    def test_make_screenshots_gives_the_committed_pictures(self):
        shots = os.path.join(self.tmp, "shots")
        run(*self.make, "screenshots", "SHOTS=" + shots)
        expected = {
            "main-menu": tmuxlib.expected_screen("main_menu.txt"),
            "installed": screenshots.INSTALLED,
            "uninstall-menu": screenshots.UNINSTALL_MENU,
        }
        self.assertEqual(sorted(os.listdir(shots)),
                         sorted(n + e for n in expected for e in (".ans", ".png")))
        for name, rows in expected.items():
            with open(os.path.join(shots, name + ".ans"), "rb") as f:
                data = f.read()
            self.assertEqual(screenshots.ans_text(data)[:len(rows)], rows, name)
            for ext in (".ans", ".png"):
                with open(os.path.join(SOURCE, "docs", "pictures", name + ext), "rb") as f:
                    committed = f.read()
                with open(os.path.join(shots, name + ext), "rb") as f:
                    self.assertEqual(f.read(), committed,
                                     "%s%s differs from the committed one" % (name, ext))


if __name__ == "__main__":
    unittest.main()
