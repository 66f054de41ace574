#!/usr/bin/env python3
"""Writes the list of the program's functions that a usual session runs, for the link.

    python3 bench/hot_sections.py [--check] [BINARY [LIST]]
        BINARY defaults to build-bench/vorlan-install, LIST to cmake/hot-sections.txt;
        --check writes nothing: it names the functions of LIST that BINARY no longer has
        (renamed or gone) and exits 1 when there are any

The program runs under callgrind on a pty, as bench/measure.py starts it: the first main menu,
an echoed key, the redraw after "?", the credits with their "<MORE>" pause three times, the
install screen's directory prompt, and its end. Every function of the program's own file that
ran is written to LIST as the name of its section (the build compiles each function into a
section of its own), one a line, sorted. The link lays these sections out together, so the
pages the kernel maps around each fault of a session are mostly pages of code it runs.
A function the list does not name still works; it only lies among the cold code. Run this
again after a change that renames or adds functions on those paths, and compare the memory
figure of bench/measure.py before and after.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402


def session(binary, profile):
    p = measure.Program(binary, wrapper=("valgrind", "--tool=callgrind", "--demangle=no",
                                         "--callgrind-out-file=" + profile,
                                         "--log-file=" + profile + ".log"))
    try:
        p.frame(measure.MENU_END, timeout=30.0)
        p.send(b"x")
        p.frame(b"X", timeout=10.0)
        p.send(b"?")
        p.frame(None, timeout=2.0)
        for _ in range(3):
            p.send(b"c")
            p.frame(b">", timeout=10.0)
            p.send(b"\r")
            p.frame(measure.MENU_END, timeout=10.0)
        p.send(b"i")
        p.frame(None, timeout=5.0)
        p.send(b"x")
        p.frame(b"x", timeout=10.0)
    finally:
        p.close()


def functions_run(binary, profile):
    out = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=no", profile],
                         capture_output=True, text=True, check=True).stdout
    names = set()
    suffix = " [%s]" % binary
    for line in out.splitlines():
        if not line.endswith(suffix) or ":" not in line:
            continue
        # callgrind tells apart two functions of one name with 'N after the second.
        name = re.sub(r"'[0-9]+$", "", line[:-len(suffix)].split(":", 1)[1])
        if name.startswith("0x") or " " in name:
            continue  # code without a symbol of its own: the linker's stubs, the C start
        names.add(name)
        # Complete and base constructors and destructors share one section, which bears
        # the base one's name; callgrind may name either.
        for one, other in (("C1E", "C2E"), ("D1E", "D2E"), ("C2E", "C1E"), ("D2E", "D1E")):
            if one in name:
                names.add(name.replace(one, other, 1))
    return sorted(section_of(n) for n in names)


def section_of(name):
    """The section the compiler puts a function in."""
    if name == "main" or name.startswith("_GLOBAL__sub_I_"):
        return ".text.startup." + name  # run once, before or as the program starts
    if name.endswith(".cold"):
        return ".text.unlikely." + name[:-len(".cold")]  # the part of a function split off
    return ".text." + name


def missing_functions(binary, listed):
    """The sections of listed whose function binary does not define; a constructor or
    destructor counts when either of its two names is defined."""
    out = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True,
                         check=True).stdout
    defined = {line.split()[-1] for line in out.splitlines() if line.split()}
    missing = []
    for section in listed:
        for prefix, suffix in ((".text.startup.", ""), (".text.unlikely.", ".cold"),
                               (".text.", "")):
            if section.startswith(prefix):
                name = section[len(prefix):] + suffix
                break
        names = {name}
        for one, other in (("C1E", "C2E"), ("D1E", "D2E"), ("C2E", "C1E"), ("D2E", "D1E")):
            if one in name:
                names.add(name.replace(one, other, 1))
        if not names & defined:
            missing.append(section)
    return missing


def check(binary, target):
    with open(target) as f:
        listed = [line.strip() for line in f if line.strip()]
    missing = missing_functions(binary, listed)
    print("%-52s %12d %-6s target %-14s %s" % ("functions of the code list the program lacks",
                                               len(missing), "", "0 (else run bench/"
                                               "hot_sections.py)", "MISSED" if missing
                                               else "ok"))
    for section in missing:
        print("    " + section)
    return not missing


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    args = [a for a in sys.argv[1:] if a != "--check"]
    binary = os.path.abspath(args[0] if args
                             else os.path.join(root, "build-bench", "vorlan-install"))
    target = args[1] if len(args) > 1 else os.path.join(root, "cmake", "hot-sections.txt")
    if "--check" in sys.argv:
        sys.exit(0 if check(binary, target) else 1)
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, "callgrind.out")
        session(binary, profile)
        names = functions_run(binary, profile)
    with open(target, "w") as f:
        f.writelines(n + "\n" for n in names)
    print("%d functions written to %s" % (len(names), target))


if __name__ == "__main__":
    main()
