"""The end-to-end subset of the Raspberry Pi builds: the arm64 or armhf program under
qemu-user, in an 80x25 tmux session and as the commands for scripts.

It is the Linux program built for another machine, so the journeys of the Linux tests run as
they are: the main menu and its keys, install, install again and uninstall with the files
compared byte for byte, a full host list, Ctrl-C at the menu and in a lock wait, the commands
for scripts. Beside them, the journeys of SameAsNative run twice, with the x86-64 build and
with the target's, and every screen on the way (with its colours), every line printed and
every file of the drive afterwards must be the same.

VORLAN_BIN names e2e/qemu-run, VORLAN_TARGET_BIN the target's program, VORLAN_QEMU,
VORLAN_QEMU_CPU and VORLAN_QEMU_LD_PREFIX the emulator, the processor it emulates and the
target's library folder, VORLAN_NATIVE_BIN the x86-64 program.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_commands  # noqa: E402
import test_install  # noqa: E402
import test_menu  # noqa: E402
import tmuxlib  # noqa: E402
from ptylib import ENTRY, record  # noqa: E402

MENU = tmuxlib.expected_screen("main_menu.txt")

# Run as the Linux tests wrote them.
UNCHANGED = [
    (test_menu.MainMenu, ["test_screen_cursor_and_colours",
                          "test_page_down_acts_as_q",
                          "test_f9_shows_the_credits_and_a_key_comes_back",
                          "test_page_up_acts_as_i",
                          "test_exit_ends_with_code_0_and_the_terminal_restored"]),
    (test_menu.EndingBySignal, ["test_ctrl_c_at_the_menu", "test_sigterm_at_the_menu"]),
    (test_install.Journeys, ["test_install_then_install_again_and_uninstall",
                             "test_a_full_host_list_is_refused",
                             "test_a_read_only_host_list_ends_with_the_run_time_error",
                             "test_ctrl_c_ends_a_lock_wait"]),
    (test_commands.WorkedExample, ["test_install_status_uninstall",
                                   "test_a_host_directory_and_the_errors_of_a_script"]),
]


def tree(root):
    """Every folder and file under root: its mode bits and, for a file, its bytes."""
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            st = os.lstat(p)
            with_bytes = None
            if stat.S_ISREG(st.st_mode):
                with open(p, "rb") as f:
                    with_bytes = f.read()
            out[os.path.relpath(p, root)] = (stat.filemode(st.st_mode), with_bytes)
    return out


class SameAsNative(unittest.TestCase):
    """The same journey with the x86-64 program and under qemu gives the same results."""

    def interactive(self, program):
        """Two runs on one drive: install with the default answer and leave; then install
        again (the uninstall menu), uninstall and leave. The screens at each step with
        their colours and the cursor, the drive's files and the exit code after each run,
        and the lines it printed at the end, with the drive's folder written as {drive}."""
        seen = []

        def text(t):
            return lambda r: t in "\n".join(r)

        install = [([], lambda r: r == MENU, "the main menu"),
                   (["i"], text("Please enter your ZOTH path"), "the question"),
                   (["Enter"], text("<MORE>"), "the install screen"),
                   (["Space"], lambda r: r == MENU, "the main menu after the install")]
        uninstall = [([], lambda r: r == MENU, "the main menu of the second run"),
                     (["PageUp"], text("(U)ninstall"), "the uninstall menu"),
                     (["u"], text("Uninstalled!"), "the uninstall"),
                     (["Space"], lambda r: "Uninstalled!" not in "\n".join(r)
                      and text("(U)ninstall")(r), "the uninstall menu again"),
                     (["q"], lambda r: r == MENU, "the main menu at the end")]
        with tempfile.TemporaryDirectory(prefix="vorlan-qemu-") as kept:
            for steps in (install, uninstall):
                s = tmuxlib.Session(args=["--drive", "C=."])
                s.bin = program
                if steps is uninstall:
                    shutil.rmtree(s.drive)
                    shutil.copytree(kept, s.drive, symlinks=True)
                with s:
                    for keys, ready, what in steps:
                        if keys:
                            s.send_keys(*keys)
                        s.wait_for(ready, what, timeout=20)
                        rows = s.wait_stable()
                        seen.append((what, rows, s.cursor(), s.capture(colours=True)))
                    s.send_keys("e")
                    s.wait_for_text("<MORE>", timeout=20)
                    s.send_keys("Space")
                    seen.append(("the exit code", s.exit_code(timeout=20)))
                    seen.append(("the files", tree(s.drive)))
                    printed = s.tmux("capture-pane", "-t", "e2e", "-p", "-J", "-S", "-100")
                    lines = [line.rstrip().replace(os.path.realpath(s.drive), "{drive}")
                             for line in printed.split("\n") if line.startswith("vorlan-install:")]
                    seen.append(("the lines printed", lines))
                    shutil.rmtree(kept)
                    shutil.copytree(s.drive, kept, symlinks=True)
        return seen

    def commands(self, program):
        """status, install, status, install again, uninstall, uninstall again, as a script
        runs them: exit codes, output with the drive's folder as {drive}, the files after
        each."""
        seen = []
        with tempfile.TemporaryDirectory(prefix="vorlan-qemu-") as tmp:
            shutil.copytree(os.path.join(os.environ["VORLAN_EXAMPLES"], "C"),
                            os.path.join(tmp, "C"))
            real = os.path.realpath(tmp)
            env = {k: v for k, v in os.environ.items() if k != "TERM"}
            for args in (["status"], ["install", "C:\\ZOTH"], ["status"], ["install"],
                         ["uninstall"], ["uninstall"], ["--bogus"]):
                r = subprocess.run([program, "--drive", "C=" + os.path.join(tmp, "C"), *args],
                                   cwd=tmp, stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60, env=env)
                seen.append((args, r.returncode, r.stdout.replace(real.encode(), b"{drive}"),
                             r.stderr.replace(real.encode(), b"{drive}"), tree(tmp)))
        return seen

    def assertSameSteps(self, native, target):
        self.assertEqual([step[0] for step in target], [step[0] for step in native])
        for n, t in zip(native, target):
            self.assertEqual(t, n, "differs at %s" % (n[0],))

    def test_the_menus_install_and_uninstall(self):
        native = self.interactive(os.environ["VORLAN_NATIVE_BIN"])
        target = self.interactive(os.environ["VORLAN_BIN"])
        self.assertSameSteps(native, target)
        # The journey did what it should: the module was listed and its record written, then
        # the list put back as it was.
        files = [step[1] for step in native if step[0] == "the files"]
        installed, uninstalled = files
        self.assertIn(ENTRY, installed[os.path.join("C", "ZOTH", "3RDPARTY.DAT")][1])
        self.assertEqual(installed[os.path.join("C", "VORLAN.CFG")][1],
                         record(b"C:\\zoth\\"))
        self.assertEqual(uninstalled, tree(os.environ["VORLAN_EXAMPLES"]))
        printed = [step[1] for step in native if step[0] == "the lines printed"]
        self.assertEqual([len(lines) for lines in printed], [2, 2])

    def test_the_commands(self):
        native = self.commands(os.environ["VORLAN_NATIVE_BIN"])
        target = self.commands(os.environ["VORLAN_BIN"])
        self.assertSameSteps(native, target)
        self.assertEqual([step[1] for step in native], [1, 0, 0, 1, 0, 1, 64])


def suite():
    return tmuxlib.subset_suite(UNCHANGED, [SameAsNative])


if __name__ == "__main__":
    for name in ("VORLAN_TARGET_BIN", "VORLAN_QEMU", "VORLAN_QEMU_CPU", "VORLAN_NATIVE_BIN"):
        if not os.environ.get(name):
            sys.exit(name + " must be set")
    result = unittest.TextTestRunner(verbosity=2).run(suite())
    sys.exit(0 if result.wasSuccessful() else 1)
