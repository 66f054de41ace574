"""A real DOS emulator reads what the installer wrote while it was running.

Debian's DOSBox runs headless (SDL's dummy video and audio drivers) with the test drive as
C:. It lists C:\\ and C:\\ZOTH first, which fills its cache of those folders, the way a BBS
that is up and running has them filled. Then the installer installs, and with no rescan:

- a small DOS program opens C:\\VORLAN.CFG by name, as the module does, and copies the
  bytes it reads out to a file of its own: they must be the 406-byte record;
- `type` shows the host list with the entry in it;
- `dir` does not list the new file until the README's `rescan`, and then does.

A control shows that the check can fail: a file put into C:\\ after the cache was filled,
under a name that is not in upper case (as the installer used to create its files), cannot
be opened by the same program. DOSBox's `dir`, `if exist` and `copy` search the cache and
would miss any new file, so only opening by name is a fair check.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docblocks  # noqa: E402
import ptylib  # noqa: E402

DOSBOX_SECONDS = 90  # the whole emulator run; normally a few seconds
TICKS_PER_SECOND = 18


def assemble(items):
    """Assembles a .COM program (loaded at offset 100h) from bytes, labels and references:
    ("label", name), ("rel8", opcode, name) for a short jump, ("abs16", prefix, name) for an
    instruction whose last two bytes are the address of a label."""
    def size(item):
        if isinstance(item, bytes):
            return len(item)
        if item[0] == "label":
            return 0
        if item[0] == "rel8":
            return 2
        return len(item[1]) + 2

    labels, at = {}, 0x100
    for item in items:
        if not isinstance(item, bytes) and item[0] == "label":
            labels[item[1]] = at
        at += size(item)
    code, at = bytearray(), 0x100
    for item in items:
        at += size(item)
        if isinstance(item, bytes):
            code += item
        elif item[0] == "rel8":
            distance = labels[item[2]] - at
            assert -128 <= distance <= 127, item
            code += bytes([item[1], distance & 0xFF])
        elif item[0] == "abs16":
            code += item[1] + labels[item[2]].to_bytes(2, "little")
    return bytes(code)


# Waits until the BIOS tick count (in the BIOS data area) changes; uses es and bx.
WAIT_FOR_TICK = [
    b"\xB8\x40\x00",                                 # mov ax, 40h: the BIOS data area
    b"\x8E\xC0",                                     # mov es, ax
    b"\x26\x8B\x1E\x6C\x00",                         # mov bx, [es:6Ch]: the tick count
    ("label", "tick"),
    b"\x26\x3B\x1E\x6C\x00",                         # cmp bx, [es:6Ch]
    ("rel8", 0x74, "tick"),                          # je tick: until the next tick
]


def open_and_copy_program(dos_name, out_name, seconds):
    """A DOS program that tries to open dos_name for reading once a BIOS tick (about 55 ms)
    for up to the given seconds, the way a module polls for its file. Once it opens, it reads
    up to 512 bytes, and writes what it read to out_name. Exit code 0 when copied, 1 when the
    file never opened, 2 when a read or a write failed."""
    tries = seconds * TICKS_PER_SECOND
    return assemble([
        b"\xB9" + tries.to_bytes(2, "little"),      # mov cx, tries
        ("label", "try"),
        ("abs16", b"\xBA", "name"),                  # mov dx, name
        b"\xB8\x00\x3D",                             # mov ax, 3D00h: open, read only
        b"\xCD\x21",                                 # int 21h
        ("rel8", 0x73, "opened"),                    # jnc opened
    ] + WAIT_FOR_TICK + [
        ("rel8", 0xE2, "try"),                       # loop try
        b"\xB8\x01\x4C",                             # mov ax, 4C01h: never opened
        b"\xCD\x21",                                 # int 21h
        ("label", "opened"),
        b"\x89\xC3",                                 # mov bx, ax: the handle
        b"\xB4\x3F",                                 # mov ah, 3Fh: read
        b"\xB9\x00\x02",                             # mov cx, 512
        ("abs16", b"\xBA", "buffer"),                # mov dx, buffer
        b"\xCD\x21",                                 # int 21h
        ("rel8", 0x72, "failed"),                    # jc failed
        b"\x89\xC6",                                 # mov si, ax: the bytes read
        b"\xB4\x3E",                                 # mov ah, 3Eh: close
        b"\xCD\x21",                                 # int 21h
        b"\xB4\x3C",                                 # mov ah, 3Ch: create
        b"\x31\xC9",                                 # xor cx, cx: no attributes
        ("abs16", b"\xBA", "out"),                   # mov dx, out
        b"\xCD\x21",                                 # int 21h
        ("rel8", 0x72, "failed"),                    # jc failed
        b"\x89\xC3",                                 # mov bx, ax
        b"\xB4\x40",                                 # mov ah, 40h: write
        b"\x89\xF1",                                 # mov cx, si
        ("abs16", b"\xBA", "buffer"),                # mov dx, buffer
        b"\xCD\x21",                                 # int 21h
        ("rel8", 0x72, "failed"),                    # jc failed
        b"\xB4\x3E",                                 # mov ah, 3Eh: close
        b"\xCD\x21",                                 # int 21h
        b"\xB8\x00\x4C",                             # mov ax, 4C00h: done
        b"\xCD\x21",                                 # int 21h
        ("label", "failed"),
        b"\xB8\x02\x4C",                             # mov ax, 4C02h
        b"\xCD\x21",                                 # int 21h
        ("label", "name"), dos_name + b"\x00",
        ("label", "out"), out_name + b"\x00",
        ("label", "buffer"),
    ])


def wait_tick_program():
    """A DOS program that waits for the next BIOS tick (about 55 ms) and ends."""
    return assemble(WAIT_FOR_TICK + [
        b"\xB8\x00\x4C",                             # mov ax, 4C00h
        b"\xCD\x21",                                 # int 21h
    ])


class RunningEmulator(unittest.TestCase):
    def setUp(self):
        if shutil.which("dosbox") is None:
            self.fail("dosbox is not installed (Debian's dosbox; .ci/run installs it)")
        self.drive = ptylib.Drive()
        self.addCleanup(self.drive.close)
        self.tools = os.path.join(self.drive.tmp, "D")  # D: holds the programs and results
        self.home = os.path.join(self.drive.tmp, "home")  # DOSBox writes its own settings
        os.mkdir(self.tools)
        os.mkdir(self.home)

    def tool(self, name):
        return os.path.join(self.tools, name)

    def start_dosbox(self, commands=None):
        """DOSBox on the drive, running commands (by default the checks of what the
        installer wrote) and then ending."""
        with open(self.tool("OPENCFG.COM"), "wb") as f:
            f.write(open_and_copy_program(b"C:\\VORLAN.CFG", b"D:\\GOTCFG.BIN", 20))
        with open(self.tool("OPENOLD.COM"), "wb") as f:
            f.write(open_and_copy_program(b"C:\\MIXED.CFG", b"D:\\GOTOLD.BIN", 1))
        conf = os.path.join(self.drive.tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "[sdl]", "fullscreen=false", "output=surface",
                "[dosbox]", "captures=" + os.path.join(self.drive.tmp, "capture"),
                "[cpu]", "core=normal", "cycles=fixed 10000",
                "[mixer]", "nosound=true",
                "[speaker]", "pcspeaker=false", "tandy=off",
                "[midi]", "mpu401=none",
                "[autoexec]",
                'mount c "%s"' % self.drive.root,
                'mount d "%s"' % self.tools,
                "c:",
            ] + (commands if commands is not None else [
                # Listing the folders fills the emulator's cache of them.
                "dir C:\\ > D:\\DIRC.TXT",
                "dir C:\\ZOTH > D:\\DIRZOTH.TXT",
                "D:\\OPENCFG.COM",
                "D:\\OPENOLD.COM",
                "type C:\\ZOTH\\3RDPARTY.DAT > D:\\LIST.TXT",
                # Its dir lists the new file only after a rescan: the README's block for it.
                "dir C:\\ > D:\\DIRBEF.TXT",
            ] + docblocks.readme_block("Troubleshooting").splitlines() + [
                "dir C:\\ > D:\\DIRAFT.TXT",
            ]) + ["exit", ""]))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=self.home)
        self.log = open(os.path.join(self.drive.tmp, "dosbox.log"), "wb")
        self.addCleanup(self.log.close)
        self.dosbox = subprocess.Popen(["dosbox", "-conf", conf], stdin=subprocess.DEVNULL,
                                       stdout=self.log, stderr=subprocess.STDOUT, env=env,
                                       start_new_session=True)
        self.addCleanup(self.stop_dosbox)

    def stop_dosbox(self):
        if self.dosbox.poll() is None:
            self.dosbox.kill()
            self.dosbox.wait()

    def dosbox_log(self):
        self.log.flush()
        with open(self.log.name, "rb") as f:
            return f.read()[-2000:]

    def wait_for_listing(self, name, timeout=30.0):
        """Waits until the emulator has written the listing of a folder, whole."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            data = ptylib.read_file(self.tool(name)) or b""
            if b"free" in data:
                return data
            if self.dosbox.poll() is not None:
                break
            time.sleep(0.05)
        self.fail("DOSBox did not list its folders (%s): %r" % (name, self.dosbox_log()))

    def installed(self, timeout=10.0):
        """Waits until the list holds the entry and a configuration file, in whatever letter
        case, holds the record."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            configs = [n for n in os.listdir(self.drive.root) if n.lower() == "vorlan.cfg"]
            if (self.drive.read_list() == self.drive.base + ptylib.ENTRY and configs and
                    ptylib.read_file(os.path.join(self.drive.root, configs[0])) ==
                    ptylib.record()):
                return True
            time.sleep(0.02)
        return False

    def install(self):
        run = ptylib.PtyRun(self.drive)
        try:
            run.wait_output(b"Your command")
            run.send(b"I\r ")
            self.assertTrue(self.installed(),
                            "the installer did not install: %r" % bytes(run.output[-600:]))
            run.wait_output(b"Your command")
            run.send(b"E")
            run.wait_output(b"<MORE>")
            run.send(b" ")
            self.assertEqual(run.wait(), 0)
        finally:
            run.close()

    def test_a_running_dosbox_opens_what_the_installer_created(self):
        self.start_dosbox()
        listing = self.wait_for_listing("DIRC.TXT")
        self.assertNotIn(b"VORLAN", listing)
        self.wait_for_listing("DIRZOTH.TXT")
        # The control: a new file named as the installer used to name its files.
        with open(os.path.join(self.drive.root, "Mixed.Cfg"), "wb") as f:
            f.write(ptylib.record())
        started = time.monotonic()
        self.install()
        try:
            code = self.dosbox.wait(timeout=DOSBOX_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("DOSBox did not finish within %d s: %r" % (DOSBOX_SECONDS,
                                                                 self.dosbox_log()))
        self.assertEqual(code, 0, self.dosbox_log())

        self.assertEqual(ptylib.read_file(self.tool("GOTCFG.BIN")), ptylib.record(),
                         "the DOS program could not open C:\\VORLAN.CFG by name")
        self.assertIn("VORLAN.CFG", os.listdir(self.drive.root))
        self.assertIsNone(ptylib.read_file(self.tool("GOTOLD.BIN")),
                          "a new mixed-case file opened: the emulator's cache was not in use")
        self.assertEqual(ptylib.read_file(self.tool("LIST.TXT")),
                         self.drive.base + ptylib.ENTRY)
        self.assertNotIn(b"VORLAN", ptylib.read_file(self.tool("DIRBEF.TXT")),
                         "dir listed the new file without a rescan: the README says it does not")
        self.assertRegex(ptylib.read_file(self.tool("DIRAFT.TXT")), rb"VORLAN +CFG",
                         "dir did not list the new file after the README's rescan")
        print("\ndosbox: opened C:\\VORLAN.CFG (406 bytes) and listed the entry, no rescan; "
              "%.1f s from the install to the emulator's end" % (time.monotonic() - started))

    def test_lines_that_dos_appends_while_installs_run_are_kept(self):
        # DOS appends 150 comment lines to the list, one a BIOS tick, as a game or a batch
        # file would with ">>", while the installer installs and uninstalls again and again.
        lines = 150
        with open(self.tool("WAIT.COM"), "wb") as f:
            f.write(wait_tick_program())
        with open(self.tool("APPEND.BAT"), "wb") as f:
            for i in range(1, lines + 1):
                f.write(b"echo ;dos %03d>>C:\\ZOTH\\3RDPARTY.DAT\r\nD:\\WAIT.COM\r\n" % i)
        self.start_dosbox(["call D:\\APPEND.BAT"])
        runs, codes = 0, {}
        deadline = time.monotonic() + DOSBOX_SECONDS
        while self.dosbox.poll() is None and time.monotonic() < deadline:
            for command in ("install", "uninstall"):
                args = [command] + (["C:\\ZOTH\\"] if command == "install" else [])
                r = subprocess.run([os.environ["VORLAN_BIN"], "--drive", "C=" + self.drive.root]
                                   + args, capture_output=True, stdin=subprocess.DEVNULL,
                                   timeout=30)
                runs += 1
                codes[(command, r.returncode)] = codes.get((command, r.returncode), 0) + 1
                self.assertIn(r.returncode, (0, 1), r.stderr)
        self.assertEqual(self.dosbox.wait(timeout=DOSBOX_SECONDS), 0, self.dosbox_log())
        after = self.drive.read_list()
        found = re.findall(rb";dos (\d{3})\r\n", after)
        self.assertEqual([int(n) for n in found], list(range(1, lines + 1)),
                         "lines lost or out of order: %r" % after[-400:])
        self.assertTrue(after.startswith(self.drive.base), after[:200])
        self.assertGreater(codes.get(("install", 0), 0), 10)
        print("\ndosbox: %d lines appended through DOS, one a tick, while %d installs and "
              "uninstalls ran (%s); all %d lines kept, in order"
              % (lines, runs, ", ".join("%s %d: %d" % (c, k, n)
                                        for (c, k), n in sorted(codes.items())), lines))

    def test_a_game_below_a_long_named_folder_is_installed_as_dosbox_names_it(self):
        # The game lives below "BBS Games", which DOS cannot open by that name: install of the
        # host folder stores the path DOSBox shows, and the game opens its list by it.
        game = os.path.join(self.drive.root, "BBS Games", "Zoth")
        os.makedirs(game)
        shutil.move(self.drive.list_path, os.path.join(game, "3rdparty.dat"))
        r = subprocess.run([os.environ["VORLAN_BIN"], "--drive", "C=" + self.drive.root,
                            "install", game], capture_output=True, stdin=subprocess.DEVNULL,
                           timeout=30)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(b"installed in C:\\BBSGAM~1\\ZOTH\\\n", r.stdout)
        self.assertIn(b"note: DOSBox made up BBSGAM~1 for 'BBS Games'", r.stdout)
        stored = ptylib.read_file(self.drive.config_path)
        self.assertEqual(stored[1:1 + stored[0]], b"C:\\BBSGAM~1\\ZOTH\\")
        # The typed long name is refused, with what DOS calls the folder; nothing is written.
        before = ptylib.read_file(os.path.join(game, "3rdparty.dat"))
        r = subprocess.run([os.environ["VORLAN_BIN"], "--drive", "C=" + self.drive.root,
                            "install", "C:\\BBS Games\\Zoth"], capture_output=True,
                           stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(b"'BBS Games' has a space: DOS calls this folder BBSGAM~1", r.stderr)
        self.assertEqual(ptylib.read_file(os.path.join(game, "3rdparty.dat")), before)
        with open(self.tool("OPENLIST.COM"), "wb") as f:
            f.write(open_and_copy_program(stored[1:1 + stored[0]] + b"3RDPARTY.DAT",
                                          b"D:\\GOTLIST.BIN", 1))
        self.start_dosbox(["D:\\OPENLIST.COM"])
        self.assertEqual(self.dosbox.wait(timeout=DOSBOX_SECONDS), 0, self.dosbox_log())
        self.assertEqual(ptylib.read_file(self.tool("GOTLIST.BIN")), before,
                         "DOSBox could not open the list by the stored path")
        print("\ndosbox: opened %s3RDPARTY.DAT, the path install stored for %s"
              % (stored[1:1 + stored[0]].decode(), game))


if __name__ == "__main__":
    unittest.main()
