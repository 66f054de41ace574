"""The Debian package: make deb's cpack run gives vorlan-install_VERSION_ARCH.deb; it holds
the program, the compressed manual page, the copyright file and the changelog under /usr,
depends on the packages of the libraries the program links, installs with dpkg into a
scratch root and runs there, and lintian finds no error or warning in it.
A cross build's package (VORLAN_DEB_ARCH, arm64 or armhf) is checked alike, its program run
under VORLAN_QEMU on the processor VORLAN_QEMU_CPU with the target's library folder
VORLAN_QEMU_LD_PREFIX."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ["VORLAN_BUILD"]
SOURCE = os.environ["VORLAN_SOURCE"]
VERSION = os.environ["VORLAN_VERSION"]
CPACK = os.environ.get("VORLAN_CPACK", "cpack")
QEMU = os.environ.get("VORLAN_QEMU")
# How a program of the package is run on this machine.
RUN = [QEMU, "-cpu", os.environ["VORLAN_QEMU_CPU"], "-L", os.environ["VORLAN_QEMU_LD_PREFIX"]] \
    if QEMU else []

CONTENTS = ["usr/bin/vorlan-install",
            "usr/share/bash-completion/completions/vorlan-install",
            "usr/share/doc/vorlan-install/changelog.gz",
            "usr/share/doc/vorlan-install/copyright",
            "usr/share/man/man1/vorlan-install.1.gz"]


def run(*args, env=None):
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=300,
                       env=dict(os.environ, **(env or {})))
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout,
                                                        r.stderr))
    return r.stdout


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vorlan-deb-test-")
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
            "-B", cls.tmp)
        cls.arch = os.environ.get("VORLAN_DEB_ARCH") or run("dpkg", "--print-architecture").strip()
        cls.deb = os.path.join(cls.tmp, "vorlan-install_%s_%s.deb" % (VERSION, cls.arch))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def test_named_and_described_as_debian_wants(self):
        self.assertTrue(os.path.isfile(self.deb), os.listdir(self.tmp))
        self.assertEqual(self.field("Package"), "vorlan-install")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), self.arch)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^@<>]+>$")
        info = run("dpkg-deb", "-I", self.deb)
        self.assertIn(" Description: installer of The Vorlan Quessel", info)

    def test_holds_the_program_its_manual_page_and_copyright(self):
        listing = run("dpkg-deb", "-c", self.deb)
        files = sorted(re.sub(r"^\./", "", line.split()[-1])
                       for line in listing.splitlines() if not line.startswith("d"))
        self.assertEqual(files, CONTENTS)
        for line in listing.splitlines():
            self.assertIn(" root/root ", line)

    def test_depends_on_the_linked_libraries_which_this_system_has(self):
        depends = self.field("Depends")
        names = {}
        for dep in depends.split(", "):
            m = re.fullmatch(r"([a-z0-9.+-]+)(?: \(>= ([^)]+)\))?", dep)
            self.assertIsNotNone(m, depends)
            names[m.group(1)] = m.group(2)
        for lib in ("libc6", "libncursesw6"):
            self.assertIn(lib, names, depends)
        # libstdc++ and libgcc are linked into the program.
        for lib in ("libstdc++6", "libgcc-s1"):
            self.assertNotIn(lib, names, depends)
        for name, minimum in names.items():
            have = run("dpkg-query", "-W", "-f", "${Version}", name + ":" + self.arch)
            if minimum:
                run("dpkg", "--compare-versions", have, "ge", minimum)

    def test_installs_into_a_scratch_root_and_runs(self):
        root = os.path.join(self.tmp, "root")
        admin = os.path.join(root, "var", "lib", "dpkg")
        os.makedirs(os.path.join(admin, "info"))
        os.makedirs(os.path.join(admin, "updates"))
        open(os.path.join(admin, "status"), "w").close()
        # The scratch root's own database lists none of the libraries: the host has them.
        dpkg = ["dpkg", "--root=" + root, "--log=/dev/null", "--force-not-root",
                "--force-depends"]
        if self.arch != run("dpkg", "--print-architecture").strip():
            run(*dpkg, "--add-architecture", self.arch)
        run(*dpkg, "-i", self.deb)
        program = os.path.join(root, "usr", "bin", "vorlan-install")
        self.assertEqual(run(*RUN, program, "--version"), "vorlan-install %s\n" % VERSION)
        page = os.path.join(root, "usr", "share", "man", "man1", "vorlan-install.1.gz")
        with gzip.open(page, "rt") as f:
            self.assertIn('"vorlan-install %s"' % VERSION, f.read())
        text = run("man", "-l", page, env={"MANWIDTH": "80", "MANPAGER": "cat"})
        self.assertIn("vorlan-install - install The Vorlan Quessel", text)
        with open(os.path.join(root, "usr", "share", "doc", "vorlan-install", "copyright")) as f:
            self.assertTrue(f.read().startswith("Format: https://www.debian.org/doc/"))
        self.assertIn("usr/bin/vorlan-install", run("dpkg", "--root=" + root, "-L",
                                                    "vorlan-install"))
        run(*dpkg, "-r", "vorlan-install")
        self.assertFalse(os.path.exists(program))

    def test_the_copyright_file_holds_the_licence_of_the_source(self):
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            licence = f.read()
        with open(os.path.join(SOURCE, "docs", "copyright")) as f:
            copyright_file = f.read()
        self.assertIn("\nFiles: *\nCopyright: 2026 Tessarine Software\nLicense: Expat\n",
                      copyright_file)
        self.assertIn("Copyright (c) 2026 Tessarine Software\n", licence)
        # The text of the stand-alone License: Expat paragraph, as the format writes it.
        text = copyright_file.split("\nLicense: Expat\n")[-1]
        lines = [line[1:] for line in text.rstrip("\n").split("\n")]
        self.assertTrue(all(line.startswith(" ") for line in text.rstrip("\n").split("\n")))
        permission = licence.split("\n\n", 2)[2].rstrip("\n")
        self.assertEqual("\n".join("" if line == "." else line for line in lines), permission)

    def test_lintian_finds_no_error_or_warning(self):
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        r = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                           capture_output=True, text=True, timeout=300)
        tags = [line for line in r.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
