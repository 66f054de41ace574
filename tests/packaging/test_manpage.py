"""The manual page: groff (and mandoc, where present) find nothing to warn about, man renders
it, and it documents every option that --help lists and the version that --version shows."""

import os
import re
import shutil
import subprocess
import unittest

BUILD = os.environ["VORLAN_BUILD"]
BIN = os.environ["VORLAN_BIN"]
PAGE = os.path.join(BUILD, "vorlan-install.1")


def run(*args, env=None):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, **(env or {})))


def rendered():
    r = run("man", "-l", PAGE, env={"MANWIDTH": "80", "MAN_KEEP_FORMATTING": "",
                                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
    if r.returncode != 0:
        raise AssertionError("man -l failed: " + r.stderr)
    # Bold and underline come as overstrikes when man writes to a pipe.
    return re.sub(r".\x08", "", r.stdout)


class ManualPage(unittest.TestCase):
    def test_groff_warns_of_nothing(self):
        r = run("groff", "-man", "-ww", "-z", PAGE)
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_mandoc_lint_finds_nothing(self):
        if not shutil.which("mandoc"):
            self.skipTest("mandoc is not installed")
        r = run("mandoc", "-T", "lint", "-W", "style", PAGE)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

    def test_renders_with_the_sections_an_operator_looks_for(self):
        text = rendered()
        for heading in ("NAME", "SYNOPSIS", "OPTIONS", "SCREENS AND KEYS", "DRIVES",
                        "EMULATORS", "FILES", "EXIT STATUS", "EXAMPLES"):
            self.assertRegex(text, r"(?m)^%s$" % re.escape(heading))
        for words in ("mount c", "lredir", "3rdparty.dat", "\\Vorlan.Cfg", "error.log",
                      "Runtime error NNN"):
            self.assertIn(words, text)

    def test_documents_every_option_of_the_help_and_the_version(self):
        help_text = run(BIN, "--help").stdout
        options = re.findall(r"(?m)^  (-[-\w]*(?:, --[-\w]+)?)", help_text)
        self.assertGreaterEqual(len(options), 4, help_text)
        # The heads of the page's items: "       -h, --help", "       --drive X=DIR".
        heads = set()
        for line in rendered().split("\n"):
            if re.match(r" {7}-", line):
                heads.update(re.findall(r"(-[-\w]*)", line.strip().split("   ")[0]))
        for option in options:
            for name in option.split(", "):
                self.assertIn(name, heads, "%s is not an item of the manual page" % name)
        text = rendered()
        version = run(BIN, "--version").stdout.strip()
        self.assertEqual(version, "vorlan-install " + os.environ["VORLAN_VERSION"])
        self.assertRegex(text.strip().split("\n")[-1], r"^%s\s" % re.escape(version))


if __name__ == "__main__":
    unittest.main()
