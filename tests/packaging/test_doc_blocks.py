"""Every block of the README and the manual page is run by a test as it is written, or is
listed here with the reason a test machine cannot run it (or that it is no command). A new
block, or one moved to another heading, fails here until it is given its test."""

import os
import sys
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
sys.path.insert(0, os.path.join(SOURCE, "e2e"))
import docblocks  # noqa: E402

# (document, heading or section, number of the block there) -> the test file that runs it,
# or ("not run", why).
BLOCKS = {
    ("README", "Install", 0): "tests/packaging/test_make.py",
    ("README", "Install", 1): "tests/packaging/test_make.py",
    ("README", "On Linux, with DOSBox", 0): "e2e/test_doc_examples.py",
    ("README", "On Windows, with DOSBox", 0): "e2e/wine_subset.py",
    ("README", "Commands for scripts", 0): ("not run", "the synopsis, no command"),
    ("README", "Provisioning", 0): "e2e/test_commands.py",
    ("README", "Provisioning", 1): "e2e/test_commands.py",
    ("README", "Troubleshooting", 0): "e2e/test_dosbox.py",
    ("README", "Troubleshooting", 1): "e2e/test_doc_examples.py",
    ("README", "Troubleshooting", 2):
        ("not run", "needs the BBS's own user account, which a test machine has not"),
    ("man", "COMMANDS", 0): ("not run", "the form of find's lines"),
    ("man", "SCREENS AND KEYS/Install screen", 0): ("not run", "screen text"),
    ("man", "SCREENS AND KEYS/Install screen", 1): ("not run", "screen text"),
    ("man", "SCREENS AND KEYS/Install screen", 2): ("not run", "screen text"),
    ("man", "SCREENS AND KEYS/Uninstall menu", 0): ("not run", "screen text"),
    ("man", "EMULATORS/DOSBox", 0): ("not run", "lines of a DOSBox configuration"),
    ("man", "EMULATORS/DOSBox", 1): "e2e/test_doc_examples.py",
    ("man", "EMULATORS/DOSBox", 2): "e2e/test_doc_examples.py",
    ("man", "EMULATORS/dosemu2", 0): ("not run", "a command at dosemu2's DOS prompt"),
    ("man", "RUNNING AS ROOT", 0):
        ("not run", "needs the BBS's own user account, which a test machine has not"),
    ("man", "EXIT STATUS", 0): ("not run", "the form of a message"),
    ("man", "EXAMPLES", 0): "e2e/test_doc_examples.py",
    ("man", "EXAMPLES", 1): "e2e/test_doc_examples.py",
    ("man", "EXAMPLES", 2): "e2e/test_doc_examples.py",
    ("man", "EXAMPLES", 3): "e2e/test_commands.py",
}


def blocks_of(doc):
    found = docblocks.readme_blocks() if doc == "README" else docblocks.manpage_blocks()
    keys, count = [], {}
    for b in found:
        n = count.get(b.where, 0)
        count[b.where] = n + 1
        keys.append((doc, b.where, n))
    return keys


class EveryBlock(unittest.TestCase):
    def test_each_block_is_run_or_excused(self):
        found = blocks_of("README") + blocks_of("man")
        self.assertEqual([k for k in found if k not in BLOCKS], [],
                         "blocks that no test runs: give each a test and a line in BLOCKS")
        self.assertEqual([k for k in BLOCKS if k not in found], [],
                         "BLOCKS lists blocks that are no longer there")
        for (doc, where, _), runner in BLOCKS.items():
            if isinstance(runner, tuple):
                continue
            with open(os.path.join(SOURCE, runner)) as f:
                text = f.read()
            self.assertIn('"%s"' % where, text, "%s does not take the block under %r of the %s"
                          % (runner, where, doc))

    def test_the_readme_links_only_files_that_are_there(self):
        for target in docblocks.links():
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, target)), target)


if __name__ == "__main__":
    unittest.main()
