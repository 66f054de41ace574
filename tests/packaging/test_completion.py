"""The bash completion: what Tab offers after each part of a command line, in a folder of
known files, and that it offers every option and command word that --help lists."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
BIN = os.environ["VORLAN_BIN"]
COMPLETION = os.path.join(SOURCE, "docs", "vorlan-install.bash")

# Prints, for each line read, what the completion offers when Tab is pressed at its end.
HARNESS = r"""
source "$1"
while IFS= read -r COMP_LINE; do
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vorlan_install
  printf '%s\x1f' "${COMPREPLY[@]}"
  printf '\n'
done
"""


class Completion(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="vorlan-completion-")
        for d in ("dos/c/BBS", "dos/d", ".dosbox", "dosbox conf"):
            os.makedirs(os.path.join(cls.home, d))
        for f in (".dosbox/zoth.conf", "dosbox.conf"):
            open(os.path.join(cls.home, f), "w").close()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    def offers(self, *lines):
        r = subprocess.run(["bash", "--norc", "-c", HARNESS, "bash", COMPLETION],
                           input="".join(line + "\n" for line in lines), cwd=self.home,
                           env=dict(os.environ, HOME=self.home), capture_output=True,
                           text=True, timeout=30)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        out = r.stdout.split("\n")[:-1]
        self.assertEqual(len(out), len(lines))
        return [sorted(filter(None, o.split("\x1f"))) for o in out]

    def test_what_tab_offers(self):
        all_options = ["--", "--dosbox-conf", "--drive", "--help", "--version", "-V", "-h"]
        # (the line up to the cursor, what Tab offers for the word that bash completes: it
        # splits words at = and :, so after "C=" only the folder is completed)
        cases = [
            ("vorlan-install ", ["find", "install", "status", "uninstall"]),
            ("vorlan-install f", ["find"]),
            ("vorlan-install find ", []),
            ("vorlan-install un", ["uninstall"]),
            ("vorlan-install -", all_options),
            ("vorlan-install --d", ["--dosbox-conf", "--drive"]),
            ("vorlan-install install -", sorted(all_options + ["--backup", "--dry-run"])),
            ("vorlan-install uninstall --d", ["--dosbox-conf", "--drive", "--dry-run"]),
            ("vorlan-install --drive c", ["C="]),
            ("vorlan-install --drive C=do", ["dos/", "dosbox conf/"]),
            ("vorlan-install --drive C=dos/", ["dos/c/", "dos/d/"]),
            ("vorlan-install --drive=D=dos/", ["dos/c/", "dos/d/"]),
            ("vorlan-install --dosbox-conf .dosbox/", [".dosbox/zoth.conf"]),
            ("vorlan-install --dosbox-conf dosbox", ["dosbox conf/", "dosbox.conf"]),
            ("vorlan-install --dosbox-conf ~/.dos", ["~/.dosbox/"]),
            ("vorlan-install --drive C=dos/c st", ["status"]),
            ("vorlan-install --dosbox-conf dosbox.conf install dos/c/", ["dos/c/BBS/"]),
            ("vorlan-install install dos/c ", []),
            ("vorlan-install -- ", ["find", "install", "status", "uninstall"]),
            ("vorlan-install -- install -", []),
        ]
        got = self.offers(*(line for line, _ in cases))
        for (line, expected), offered in zip(cases, got):
            self.assertEqual(offered, sorted(expected), repr(line))
        self.assertEqual(len(self.offers("vorlan-install --drive ")[0]), 26)

    def test_offers_every_option_and_command_word_of_the_help(self):
        help_text = subprocess.run([BIN, "--help"], capture_output=True, text=True).stdout
        options = set()
        for line in help_text.splitlines():
            m = re.match(r"^  (-[-\w]*)(?:, (--[-\w]+))?", line)
            if m:
                options.update(filter(None, m.groups()))
        self.assertGreaterEqual(len(options), 6, help_text)
        commands = set(re.findall(r"(?m)^  (status|install|uninstall|find)\b", help_text))
        self.assertEqual(commands, {"status", "install", "uninstall", "find"}, help_text)
        offered_options, offered_commands = self.offers("vorlan-install install -",
                                                        "vorlan-install ")
        self.assertLessEqual(options, set(offered_options))
        self.assertEqual(commands, set(offered_commands))

    def test_the_complete_command_names_the_program(self):
        r = subprocess.run(["bash", "--norc", "-c", 'source "$1"; complete -p vorlan-install',
                            "bash", COMPLETION], capture_output=True, text=True, timeout=30)
        self.assertEqual(r.stdout.strip(), "complete -F _vorlan_install vorlan-install")


if __name__ == "__main__":
    unittest.main()
