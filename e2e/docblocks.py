"""The command blocks of the README and of the manual page, as an operator copies them.

A README block is a fenced block (```sh, ```bat, ```text, ...) under its heading; a manual
page block is an .EX/.EE example, with the roff escapes turned back into the characters that
man shows. The tests that run a block find it by its heading (the README) or section (the
manual page) and its number there, so a changed block is run as it now reads.
"""

import os
import re

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(SOURCE, "README.md")
MANPAGE = os.path.join(SOURCE, "docs", "vorlan-install.1.in")


class Block:
    def __init__(self, where, lang, text):
        self.where, self.lang, self.text = where, lang, text

    def __repr__(self):
        return "Block(%r, %r, %r)" % (self.where, self.lang, self.text[:40])


def readme_blocks(path=README):
    """Every fenced block of the README, with the heading it stands under."""
    blocks, heading, fence = [], "", None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if fence is not None:
                if line.rstrip("\n") == "```":
                    blocks.append(Block(heading, fence[0], "".join(fence[1])))
                    fence = None
                else:
                    fence[1].append(line)
            elif line.startswith("```"):
                fence = (line[3:].strip(), [])
            elif line.startswith("#"):
                heading = line.lstrip("#").strip()
    if fence is not None:
        raise ValueError("%s: a block that is not closed" % path)
    return blocks


_ROFF = [("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'"), ("\\(ti", "~"), ("\\&", "")]


def unroff(line):
    rest = line
    for escape, _ in _ROFF:
        rest = rest.replace(escape, "")
    if "\\" in rest or line.startswith("."):
        raise ValueError("a roff escape or request this reader does not know: %r" % line)
    for escape, char in _ROFF:
        line = line.replace(escape, char)
    return line


def manpage_blocks(path=MANPAGE):
    """Every .EX/.EE example of the manual page, with the section (.SH) and subsection (.SS)
    it stands in, as "SECTION" or "SECTION/Subsection"."""
    blocks, section, sub, lines = [], "", "", None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if lines is not None:
                if line == ".EE":
                    where = section + ("/" + sub if sub else "")
                    blocks.append(Block(where, "roff", "".join(l + "\n" for l in lines)))
                    lines = None
                else:
                    lines.append(unroff(line))
            elif line == ".EX":
                lines = []
            elif line.startswith(".SH "):
                section, sub = line[4:].strip('"'), ""
            elif line.startswith(".SS "):
                sub = line[4:].strip('"')
    return blocks


def block(blocks, where, n=0):
    """The n-th block under the heading or section `where`."""
    found = [b for b in blocks if b.where == where]
    if len(found) <= n:
        raise LookupError("no block %d under %r; there are %r" % (n, where, blocks))
    return found[n].text


def readme_block(where, n=0):
    return block(readme_blocks(), where, n)


def manpage_block(where, n=0):
    return block(manpage_blocks(), where, n)


def links(path=README):
    """The relative link targets of a Markdown file (pictures and pages), without anchors."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target) or target.startswith("#"):
            continue
        found.append(target.split("#", 1)[0])
    return found
