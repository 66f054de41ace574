"""Pictures of the installer's screens for the README, as an operator sees them.

Drives the built program in an 80x25 tmux session through the journeys of the end-to-end
tests (the main menu; install with the default answer up to "Installed!"; the uninstall
menu of an installed module), captures each screen with its colours (capture-pane -e),
turns it into a CP437 ANSI file (.ans, as the BBS scene keeps its screens) and renders that
with ansilove in the PC's 9x16 text-mode font: 720x400 pixels, the 16 colours.

    VORLAN_BIN=build/vorlan-install VORLAN_EXAMPLES=examples python3 e2e/screenshots.py OUTDIR
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tmuxlib  # noqa: E402

COLS, ROWS = 80, 25
GRAY, BLACK = 7, 0

# ANSI colour number (black red green yellow blue magenta cyan white) -> PC colour number
# (black blue green cyan red magenta brown light grey); the table is its own inverse.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]

# The glyphs of the CP437 bytes 1-31 and 127; Python's cp437 codec gives the rest.
LOW_GLYPHS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
# Bytes that an ANSI file cannot carry as glyphs: line ends, the escape, the end-of-file.
UNSAFE_BYTES = {9, 10, 13, 26, 27}

_SEQUENCE = re.compile(r"\x1b\[([0-9;:]*)m")


class Cell:
    __slots__ = ("ch", "fg", "bg", "blink")

    def __init__(self, ch=" ", fg=GRAY, bg=BLACK, blink=False):
        self.ch, self.fg, self.bg, self.blink = ch, fg, bg, blink


def _sgr(params, state):
    """Applies one SGR sequence of tmux's capture to state (fg, bg, bold, blink, reverse)."""
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", params)] if params else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
        elif c == 1:
            state["bold"] = True
        elif c == 22:
            state["bold"] = False
        elif c == 5:
            state["blink"] = True
        elif c == 25:
            state["blink"] = False
        elif c == 7:
            state["reverse"] = True
        elif c == 27:
            state["reverse"] = False
        elif 30 <= c <= 37:
            state["fg"] = ANSI_TO_PC[c - 30]
        elif 90 <= c <= 97:
            state["fg"] = ANSI_TO_PC[c - 90] + 8
        elif 40 <= c <= 47:
            state["bg"] = ANSI_TO_PC[c - 40]
        elif 100 <= c <= 107:
            state["bg"] = ANSI_TO_PC[c - 100] + 8
        elif c == 39:
            state["fg"] = None
        elif c == 49:
            state["bg"] = None
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            n = codes[i + 2]
            if n < 16:
                pc = ANSI_TO_PC[n & 7] + (8 if n >= 8 else 0)
                state["fg" if c == 38 else "bg"] = pc
            i += 2
        i += 1


def parse_capture(lines):
    """The 80x25 cells of a `capture-pane -e -p`; its colours carry over from row to row."""
    state = dict(fg=None, bg=None, bold=False, blink=False, reverse=False)
    screen = []
    for line in lines[:ROWS]:
        row = []
        pos = 0
        for m in list(_SEQUENCE.finditer(line)) + [None]:
            text = line[pos:m.start()] if m else line[pos:]
            for ch in text:
                fg = GRAY if state["fg"] is None else state["fg"]
                bg = BLACK if state["bg"] is None else state["bg"]
                if state["bold"] and fg < 8:
                    fg += 8
                if state["reverse"]:
                    fg, bg = bg, fg
                row.append(Cell(ch, fg, bg & 7, state["blink"] or bg >= 8))
            if m:
                _sgr(m.group(1), state)
                pos = m.end()
        # tmux leaves out the blanks at the end of a row.
        row = row[:COLS] + [Cell() for _ in range(COLS - len(row))]
        screen.append(row)
    while len(screen) < ROWS:
        screen.append([Cell() for _ in range(COLS)])
    return screen


def cp437_byte(ch):
    if ch in LOW_GLYPHS:
        b = LOW_GLYPHS.index(ch) + 1
    elif ch == "⌂":
        b = 127
    else:
        try:
            b = ch.encode("cp437")[0]
        except UnicodeEncodeError:
            return ord("?")
    return ord("?") if b in UNSAFE_BYTES else b


def cp437_char(b):
    if 1 <= b <= 31:
        return LOW_GLYPHS[b - 1]
    if b == 127:
        return "⌂"
    return bytes([b]).decode("cp437")


def to_ans(screen):
    """A CP437 ANSI file of the screen: each row placed with ESC[r;1H, colours by SGR in the
    PC's form (bold for the bright colours, blink), trailing plain blanks left out.

    A blank shows only its background. Its foreground is whatever the terminal was last
    told, which differs from run to run (curses sends a blank with the colours it has at
    hand), so a blank takes the colours in force, or light grey, and the file comes out the
    same every time."""
    out = bytearray()
    last = None
    for y, row in enumerate(screen, 1):
        end = COLS
        while end > 0 and row[end - 1].ch == " " and row[end - 1].bg == BLACK:
            end -= 1
        if end == 0 and y < ROWS:
            continue
        out += b"\x1b[%d;1H" % y
        for cell in row[:max(end, 1)]:
            attr = (cell.fg, cell.bg, cell.blink)
            if cell.ch == " ":
                attr = last if last and last[1] == cell.bg else (GRAY, cell.bg, False)
            if attr != last:
                fg, bg, blink = attr
                codes = ["0"]
                if fg >= 8:
                    codes.append("1")
                if blink:
                    codes.append("5")
                codes += ["3%d" % ANSI_TO_PC[fg & 7], "4%d" % ANSI_TO_PC[bg]]
                out += b"\x1b[" + ";".join(codes).encode() + b"m"
                last = attr
            out.append(cp437_byte(cell.ch))
    out += b"\x1b[0m"
    return bytes(out)


def ans_text(data):
    """The rows of text of an ANSI file written by to_ans, for checks."""
    rows = [""] * ROWS
    for m in re.finditer(rb"\x1b\[(\d+);1H((?:[^\x1b]|\x1b\[[0-9;]*m)*)", data):
        text = re.sub(rb"\x1b\[[0-9;]*m", b"", m.group(2))
        rows[int(m.group(1)) - 1] = "".join(map(cp437_char, text)).rstrip()
    return rows


def render(ans_path, png_path):
    subprocess.run(["ansilove", "-q", "-f", "80x25", "-b", "9", "-o", png_path, ans_path],
                   check=True)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("%s is not a PNG image" % path)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


# -- the journeys

MENU = tmuxlib.expected_screen("main_menu.txt")
INSTALLED = tmuxlib.screen_start("installed.txt")
UNINSTALL_MENU = tmuxlib.screen_start("uninstall_menu.txt")


def snap(session, expected, what):
    """Waits for the screen to begin with the expected rows and to settle; its capture."""
    session.wait_for(lambda r: r[:len(expected)] == expected, what)
    rows = session.wait_stable()
    if rows[:len(expected)] != expected:
        raise tmuxlib.Timeout("the screen moved on from %s:\n%s" % (what, "\n".join(rows)))
    return session.capture(colours=True)


def journeys():
    """(name, capture) of the three screens, in the order an operator meets them."""
    shots = []
    with tmuxlib.Session() as s:
        shots.append(("main-menu", snap(s, MENU, "the main menu")))
        s.send_keys("i")
        s.wait_for_text("Please enter your ZOTH path")
        s.send_keys("Enter")
        shots.append(("installed", snap(s, INSTALLED, "the install screen")))
        s.send_keys("Space")
        s.wait_for(lambda r: r == MENU, "the main menu again")
        s.send_keys("PageUp")
        shots.append(("uninstall-menu", snap(s, UNINSTALL_MENU, "the uninstall menu")))
        s.send_keys("q")
        s.wait_for(lambda r: r == MENU, "the main menu after the uninstall menu")
        s.send_keys("e")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        if s.exit_code() != 0:
            raise RuntimeError("the program did not end with exit code 0")
    return shots


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: screenshots.py OUTDIR")
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    for name, capture in journeys():
        screen = parse_capture(capture)
        ans = os.path.join(outdir, name + ".ans")
        png = os.path.join(outdir, name + ".png")
        data = to_ans(screen)
        expected = [r.rstrip() for r in tmuxlib.strip_codes("\n".join(capture)).split("\n")]
        expected += [""] * (ROWS - len(expected))
        if ans_text(data) != expected[:ROWS]:
            raise RuntimeError("%s: the ANSI file does not hold the captured text" % name)
        with open(ans, "wb") as f:
            f.write(data)
        render(ans, png)
        print("%s %dx%d" % (png, *png_size(png)))


if __name__ == "__main__":
    main(sys.argv)
