"""The commands for scripts, end to end, with no terminal: the README's worked example done
with --dosbox-conf and install, then status, then uninstall, relying on exit codes only, and
the same DOSBox configuration given to DOSBox itself to see that it means the same drive.
Then the interactive run's summary of the files it changed, in tmux."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import docblocks  # noqa: E402
import tmuxlib  # noqa: E402
from ptylib import read_file, record  # noqa: E402

BIN = os.environ.get("VORLAN_BIN")
EXAMPLES = os.environ.get("VORLAN_EXAMPLES")
ENTRY = b"Vorlan * C:\\BBS\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n"


class WorkedExample(unittest.TestCase):
    """~/dos/c is DOSBox's C:, the game is in ~/dos/c/BBS/ZOTH."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorlan-cmd-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.c = os.path.join(self.home, "dos", "c")
        game = os.path.join(self.c, "BBS", "ZOTH")
        os.makedirs(game)
        shutil.copy(os.path.join(EXAMPLES, "C", "ZOTH", "3RDPARTY.DAT"), game)
        self.list = os.path.join(game, "3RDPARTY.DAT")
        self.original = read_file(self.list)
        self.conf = os.path.join(self.home, "dosbox.conf")
        with open(self.conf, "w") as f:
            f.write("[sdl]\nfullscreen=false\n\n[autoexec]\n# the BBS drives\n"
                    "mount c ~/dos/c -freesize 200\nmount d ~/cdrom -t cdrom\nc:\n")

    def run_cmd(self, *args):
        """Runs the program as a script would: no terminal, no TERM, in the home directory."""
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        env["HOME"] = self.home
        r = subprocess.run([BIN, "--dosbox-conf", self.conf] + list(args), cwd=self.home,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30, env=env)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def config(self):
        for name in os.listdir(self.c):
            if name.upper() == "VORLAN.CFG":
                return read_file(os.path.join(self.c, name))
        return None

    def tree(self):
        out = {}
        for d, _, files in os.walk(self.home):
            for n in files:
                p = os.path.join(d, n)
                out[p] = read_file(p)
        return out

    def test_install_status_uninstall(self):
        code, out, _ = self.run_cmd("status")
        self.assertEqual(code, 1, out)
        self.assertIn("drive C: %s\n" % os.path.realpath(self.c), out)
        self.assertIn("drive D: not mapped, a CD-ROM drive (%s)\n" % self.conf, out)
        self.assertIn("state: not installed\n", out)
        self.assertIn("C: is the working directory: no\n", out)

        before = self.tree()
        code, out, err = self.run_cmd("install", "C:\\BBS\\ZOTH", "--dry-run")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("would add line: Vorlan * C:\\BBS\\ZOTH\\\n", out)
        self.assertIn("would write C:\\BBS\\ZOTH\\3rdparty.dat (%s)\n" % os.path.realpath(self.list),
                      out)
        self.assertEqual(self.tree(), before, "the dry run wrote something")

        code, out, err = self.run_cmd("install", "C:\\BBS\\ZOTH")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(read_file(self.list), self.original + ENTRY)
        self.assertEqual(self.config(), record(b"C:\\BBS\\ZOTH\\"))
        self.assertIn("created C:\\Vorlan.Cfg (%s)\n"
                      % os.path.join(os.path.realpath(self.c), "VORLAN.CFG"), out)

        code, out, _ = self.run_cmd("status")
        self.assertEqual(code, 0, out)
        for line in ("stored directory: C:\\BBS\\ZOTH\\", "host list: C:\\BBS\\ZOTH\\3rdparty.dat",
                     "host list path: " + os.path.realpath(self.list), "listed: yes",
                     "state: installed", "active line limit: 16"):
            self.assertIn(line + "\n", out)

        # Installing again is nothing done: exit code 1, the reason, no file touched.
        before = self.tree()
        code, out, _ = self.run_cmd("install")
        self.assertEqual(code, 1)
        self.assertIn("listed already", out)
        self.assertEqual(self.tree(), before)

        before = self.tree()
        code, out, _ = self.run_cmd("uninstall", "--dry-run")
        self.assertEqual(code, 0, out)
        self.assertIn("would erase C:\\Vorlan.Cfg", out)
        self.assertEqual(self.tree(), before)

        code, out, err = self.run_cmd("uninstall")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(read_file(self.list), self.original)
        self.assertIsNone(self.config())
        self.assertEqual(self.run_cmd("status")[0], 1)
        self.assertEqual(self.run_cmd("uninstall")[0], 1)
        self.assertEqual(sorted(os.listdir(self.c)), ["BBS"])

    def test_a_host_directory_and_the_errors_of_a_script(self):
        code, out, err = self.run_cmd("install", "~/dos/c/BBS/ZOTH")
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(read_file(self.list), self.original + ENTRY)
        os.makedirs(os.path.join(self.home, "cdrom"))
        os.makedirs(os.path.join(self.c, "GAME"))
        for args, says in ((["install", "D:\\ZOTH"],
                            "vorlan-install: not installed: D: is not a mapped drive: it is a "
                            "CD-ROM drive"),
                           (["install", "C:\\GAME"],
                            "vorlan-install: not installed: no 3rdparty.dat in C:\\GAME\\ (%s)"
                            % os.path.join(os.path.realpath(self.c), "GAME")),
                           (["uninstall", "C:\\BBS\\ZOTH\\3RDPARTY.DAT"],
                            "is the host list itself, not its folder: give C:\\BBS\\ZOTH\\")):
            code, out, err = self.run_cmd(*args)
            self.assertEqual(code, 1, out)
            self.assertEqual(err.count("\n"), 1, err)
            self.assertIn(says, err)
        for args, says in ((["install", self.home], "lies on no mapped drive"),
                           (["status", "--dry-run"], "--dry-run goes with"),
                           (["remove"], "unexpected argument 'remove'")):
            code, out, err = self.run_cmd(*args)
            self.assertEqual((code, out), (64, ""), err)
            self.assertIn(says, err)
        with open(self.conf, "a") as f:
            f.write("mount e ~/missing\n")
        code, out, err = self.run_cmd("status")
        self.assertEqual((code, out), (64, ""))
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("'%s/missing', does not exist" % self.home, err)

    @unittest.skipIf(shutil.which("dosbox") is None, "dosbox is not installed")
    def test_dosbox_sees_the_entry_on_the_drive_of_the_same_configuration(self):
        code, out, _ = self.run_cmd("install", "C:\\BBS\\ZOTH")
        self.assertEqual(code, 0, out)
        # DOSBox runs the autoexec of both files, in order: the drives, then the check.
        check = os.path.join(self.home, "check.conf")
        with open(check, "w") as f:
            f.write("[autoexec]\ntype C:\\BBS\\ZOTH\\3RDPARTY.DAT > C:\\SEEN.TXT\nexit\n")
        env = dict(os.environ, HOME=self.home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run(["dosbox", "-conf", self.conf, "-conf", check], cwd=self.home, env=env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=90)
        seen = read_file(os.path.join(self.c, "SEEN.TXT"))
        self.assertIsNotNone(seen, "DOSBox wrote nothing on its C:")
        self.assertIn(b"Vorlan * C:\\BBS\\ZOTH\\", seen)


class ReadmeScript(unittest.TestCase):
    """The README's provisioning script, saved as a file and run as it is written, twice; then
    its block that takes the module out again."""

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorlan-readme-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.c = os.path.join(self.home, "dos", "c")
        self.game = os.path.join(self.c, "BBS", "ZOTH")
        os.makedirs(self.game)
        os.makedirs(os.path.join(self.home, ".dosbox"))
        os.makedirs(os.path.join(self.home, "bin"))
        os.symlink(BIN, os.path.join(self.home, "bin", "vorlan-install"))
        shutil.copy(os.path.join(EXAMPLES, "C", "ZOTH", "3RDPARTY.DAT"), self.game)
        self.list = os.path.join(self.game, "3RDPARTY.DAT")
        self.original = read_file(self.list)
        with open(os.path.join(self.home, ".dosbox", "zoth.conf"), "w") as f:
            f.write("[autoexec]\nmount c ~/dos/c\n")
        self.env = dict(os.environ, HOME=self.home,
                        PATH=os.path.join(self.home, "bin") + ":" + os.environ["PATH"])
        self.env.pop("TERM", None)

    def run_file(self, name, text):
        """Saves text as an executable file in the home directory and runs it from there."""
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text if text.startswith("#!") else "#!/bin/sh\n" + text)
        os.chmod(path, 0o755)
        return subprocess.run([path], env=self.env, cwd=self.home, timeout=60,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True)

    def installed(self):
        return (read_file(self.list) == self.original + ENTRY and
                read_file(os.path.join(self.c, "VORLAN.CFG")) == record(b"C:\\BBS\\ZOTH\\"))

    def test_the_provisioning_script_installs_once_and_the_uninstall_block_takes_it_out(self):
        script = docblocks.readme_block("Provisioning")
        for run in ("first", "second"):
            r = self.run_file("provision", script)
            self.assertEqual(r.returncode, 0, "%s run:\n%s%s" % (run, r.stdout, r.stderr))
            self.assertIn("stored directory: C:\\BBS\\ZOTH\\\n", r.stdout)
            self.assertTrue(self.installed(), "%s run: %s" % (run, os.listdir(self.c)))
        self.assertIn("installed already", r.stdout)
        self.assertEqual(sorted(os.listdir(self.c)), ["BBS", "VORLAN.CFG"])

        out = docblocks.readme_block("Provisioning", 1)
        r = self.run_file("take-out", out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(read_file(self.list), self.original)
        self.assertEqual(os.listdir(self.c), ["BBS"])
        # Nothing there any more: exit code 1, as the README says.
        self.assertEqual(self.run_file("take-out", out).returncode, 1)
        # A configuration that mounts nothing: the script stops with the code of status.
        with open(os.path.join(self.home, ".dosbox", "zoth.conf"), "w") as f:
            f.write("[autoexec]\n")
        r = self.run_file("provision", script)
        self.assertEqual(r.returncode, 64, r.stdout + r.stderr)
        self.assertEqual(read_file(self.list), self.original)

    def test_the_provisioning_script_mends_a_half_install(self):
        script = docblocks.readme_block("Provisioning")
        config = os.path.join(self.c, "VORLAN.CFG")
        # What a kill between the two writes leaves: the entry without its record, and (an
        # uninstall killed) the record without its entry.
        for state, make in (("entry, no record", lambda: self.write(self.list,
                                                                    self.original + ENTRY)),
                            ("record, no entry", lambda: self.write(
                                config, record(b"C:\\BBS\\ZOTH\\")))):
            with self.subTest(state=state):
                self.write(self.list, self.original)
                if os.path.exists(config):
                    os.remove(config)
                make()
                r = self.run_file("provision", script)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertTrue(self.installed(), os.listdir(self.c))

    def write(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def test_the_manual_pages_provisioning_example_installs_once(self):
        script = docblocks.manpage_block("EXAMPLES", 3)
        for run in ("first", "second"):
            r = self.run_file("provision", script)
            self.assertEqual(r.returncode, 0, "%s run:\n%s%s" % (run, r.stdout, r.stderr))
            self.assertTrue(self.installed(), "%s run: %s" % (run, os.listdir(self.c)))
        self.assertEqual(r.stdout, "")


class GuessedDrive(unittest.TestCase):
    """A script in the game's drive with the DOS path as bash leaves it, and with no map."""

    def setUp(self):
        self.c = tempfile.mkdtemp(prefix="vorlan-guess-")
        self.addCleanup(shutil.rmtree, self.c, True)
        shutil.copytree(os.path.join(EXAMPLES, "C", "ZOTH"), os.path.join(self.c, "ZOTH"))
        self.list = os.path.join(self.c, "ZOTH", "3RDPARTY.DAT")
        self.original = read_file(self.list)

    def sh(self, line):
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        r = subprocess.run(["bash", "-c", line], cwd=self.c, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30, text=True)
        return r.returncode, r.stdout, r.stderr

    def test_the_unquoted_bash_form_installs_the_absolute_directory(self):
        # bash makes C:\ZOTH into C:ZOTH; with C:\ the current DOS directory that is C:\ZOTH\.
        code, out, err = self.sh(BIN + " --drive C=. install C:\\ZOTH")
        self.assertEqual((code, err), (0, ""), out)
        self.assertIn("installed in C:\\ZOTH\\\n", out)
        entry = b"Vorlan * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n"
        self.assertEqual(read_file(self.list), self.original + entry)
        self.assertEqual(read_file(os.path.join(self.c, "VORLAN.CFG")), record(b"C:\\ZOTH\\"))

    def test_install_and_uninstall_refuse_an_unmapped_c_and_status_says_so(self):
        for command in ("install C:\\\\ZOTH", "uninstall", "install --dry-run"):
            code, out, err = self.sh(BIN + " " + command)
            self.assertEqual((code, out), (64, ""), err)
            self.assertEqual(err.count("\n"), 1, err)
            for option in ("--drive C=DIR", "--drive C=.", "--dosbox-conf FILE"):
                self.assertIn(option, err)
        self.assertEqual(sorted(os.listdir(self.c)), ["ZOTH"])
        self.assertEqual(read_file(self.list), self.original)
        code, out, err = self.sh(BIN + " status")
        self.assertEqual(code, 1, out)
        self.assertIn("C: is the working directory: yes\n", out)
        self.assertIn("vorlan-install: C: is the working directory, %s, as nothing maps it"
                      % os.path.realpath(self.c), err)


class PastedLines(unittest.TestCase):
    """Each command line the commands print, pasted into sh -c from another folder, does what
    the line before it says: on a drive whose host folder holds the shell's own syntax and a
    byte of no UTF-8, with the drive map of --drive and of --dosbox-conf."""

    ODD = b"c's $(touch PWNED) `touch PWNED` \"q\" \xc4"

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="vorlan-paste-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.c = os.path.join(os.fsencode(self.home), self.ODD)
        for game in (b"ZOTH", b"OLD"):
            os.makedirs(os.path.join(self.c, game))
            shutil.copy(os.path.join(EXAMPLES, "C", "ZOTH", "3RDPARTY.DAT"),
                        os.path.join(self.c, game, b"3RDPARTY.DAT"))
        self.original = read_file(self.list(b"ZOTH"))
        # A DOSBox configuration in an odd folder too, whose mount cannot quote a quote.
        self.confdir = os.path.join(os.fsencode(self.home), b"conf's $(touch PWNED) \xc4")
        os.makedirs(self.confdir)
        os.symlink(self.c, os.path.join(self.home, "plain-c"))
        self.conf = os.path.join(self.confdir, b"dosbox.conf")
        with open(self.conf, "wb") as f:
            f.write(b"[autoexec]\nmount c " + os.fsencode(self.home) + b"/plain-c\n")

    def list(self, game):
        return os.path.join(self.c, game, b"3RDPARTY.DAT")

    def entry(self, game):
        return b"Vorlan * C:\\" + game + b"\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n"

    def plant(self, game, listed, record_of):
        with open(self.list(game), "wb") as f:
            f.write(self.original + (self.entry(game) if listed else b""))
        if record_of is not None:
            with open(os.path.join(self.c, b"VORLAN.CFG"), "wb") as f:
                f.write(record(b"C:\\" + record_of + b"\\"))

    def run_in(self, cwd, args, program=BIN):
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        r = subprocess.run([program] + args, cwd=cwd, stdin=subprocess.DEVNULL, env=env,
                           capture_output=True, timeout=30)
        return r.returncode, r.stdout.decode("utf-8", "replace")

    def paste(self, line):
        """Runs a printed line as the operator pastes it: in sh, in the root folder."""
        r = subprocess.run(["sh", "-c", line], cwd="/", stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, (line, r.stdout, r.stderr))
        return r.stdout.decode("utf-8", "replace")

    def printed(self, out, key):
        lines = [line[len(key):] for line in out.split("\n") if line.startswith(key)]
        self.assertEqual(len(lines), 1, out)
        return lines[0]

    def test_the_mend_of_status_and_the_line_that_frees_a_directory(self):
        maps = (("--drive", [b"--drive", b"C=" + self.c], self.home),
                ("--dosbox-conf, given relative", [b"--dosbox-conf", b"dosbox.conf"],
                 self.confdir))
        for name, drive, cwd in maps:
            args = [os.fsdecode(a) for a in drive]
            with self.subTest(map=name, state="entry, no record"):
                self.plant(b"ZOTH", True, None)
                code, out = self.run_in(cwd, args + ["status", "C:\\ZOTH"])
                self.assertEqual(code, 1, out)
                said = self.paste(self.printed(out, "mend command: "))
                self.assertIn("completed the install in C:\\ZOTH\\", said)
                self.assertEqual(self.run_in(cwd, args + ["status"])[0], 0)
            with self.subTest(map=name, state="record, no entry"):
                self.plant(b"ZOTH", False, b"ZOTH")
                code, out = self.run_in(cwd, args + ["status"])
                self.assertEqual(code, 1, out)
                said = self.paste(self.printed(out, "mend command: "))
                self.assertIn("uninstalled from C:\\ZOTH\\", said)
                self.assertFalse(os.path.exists(os.path.join(self.c, b"VORLAN.CFG")))
            with self.subTest(map=name, state="installed in another directory"):
                self.plant(b"OLD", True, b"OLD")
                code, out = self.run_in(cwd, args + ["install", "C:\\ZOTH"])
                self.assertEqual(code, 1, out)
                said = self.paste(self.printed(out, "not installed: the module is installed in "
                                               "C:\\OLD\\ (\\Vorlan.Cfg names it); this frees "
                                               "it: "))
                self.assertIn("uninstalled from C:\\OLD\\", said)
                self.assertEqual(read_file(self.list(b"OLD")), self.original)
                self.assertEqual(self.run_in(cwd, args + ["install", "C:\\ZOTH"])[0], 0)
                self.assertEqual(read_file(self.list(b"ZOTH")), self.original + self.entry(b"ZOTH"))
                os.remove(os.path.join(self.c, b"VORLAN.CFG"))
        self.assertEqual(sorted(os.listdir(os.fsencode(self.home))),
                         sorted([os.path.basename(self.confdir), b"plain-c", self.ODD]))
        self.assertEqual(os.listdir(self.confdir), [b"dosbox.conf"])
        self.assertFalse(os.path.exists("/PWNED"))

    def test_a_configuration_file_that_is_no_record_is_kept_by_the_pasted_mend(self):
        config = os.path.join(self.c, b"VORLAN.CFG")
        shown = os.fsdecode(config).replace("\udcc4", "\\xC4")  # as messages show it
        args = ["--drive", os.fsdecode(b"C=" + self.c)]
        for state, listed, key in (
                ("entry, and no record", True, "mend command: "),
                ("no entry", False, "and install: ")):
            with self.subTest(state=state):
                self.plant(b"ZOTH", listed, None)
                with open(config, "wb") as f:
                    f.write(b"the sysop's own notes\r\n")
                code, out = self.run_in(self.home, args + [
                    "status" if listed else "install", "C:\\ZOTH"])
                self.assertEqual(code, 1, out)
                self.assertIn("%s) is 23 bytes, not a record of 406" % shown, out)
                said = self.paste(self.printed(out, key if listed else (
                    "not installed: \\Vorlan.Cfg (%s) is 23 bytes, not a record of 406: it is no "
                    "record this program wrote, or it was cut short, so it is not replaced; to keep "
                    "it as \\VORLAN.001 (or the next free number) and install: " % shown)))
                self.assertIn("created C:\\VORLAN.001 (", said)
                self.assertEqual(read_file(os.path.join(self.c, b"VORLAN.001")),
                                 b"the sysop's own notes\r\n")
                self.assertEqual(read_file(config), record(b"C:\\ZOTH\\"))
                self.assertEqual(self.run_in(self.home, args + ["status"])[0], 0)
                os.remove(os.path.join(self.c, b"VORLAN.001"))

    def test_a_program_started_from_its_folder_is_named_by_its_whole_path(self):
        self.plant(b"ZOTH", True, None)
        code, out = self.run_in(os.path.dirname(BIN),
                                ["--dosbox-conf", os.fsdecode(self.conf), "status", "C:\\ZOTH"],
                                program="./" + os.path.basename(BIN))
        self.assertEqual(code, 1, out)
        line = self.printed(out, "mend command: ")
        self.assertTrue(line.startswith(BIN + " --dosbox-conf "), line)
        self.assertIn("completed the install", self.paste(line))


class InteractiveSummary(unittest.TestCase):
    def session(self, *args):
        s = tmuxlib.Session()
        self.addCleanup(s.close)
        s.args = [a.replace("{C}", os.path.join(s.drive, "C")) for a in args]
        s.start()
        return s

    def summary(self, s):
        """The lines the program printed on the restored terminal, wrapped lines joined."""
        text = s.tmux("capture-pane", "-t", "e2e", "-p", "-J", "-S", "-100")
        return [line.rstrip() for line in text.split("\n") if line.startswith("vorlan-install:")]

    def install_and_leave(self, s):
        s.wait_for_text("Your command")
        s.send_keys("i")
        s.wait_for_text("Please enter your ZOTH path")
        s.send_keys("Enter")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        s.wait_for_text("Your command")
        s.send_keys("e")
        s.wait_for_text("Be on the lookout")
        s.send_keys("Space")
        self.assertEqual(s.exit_code(), 0)

    def test_the_files_written_and_the_unmapped_c_are_told(self):
        s = self.session()
        self.install_and_leave(s)
        c = os.path.realpath(os.path.join(s.drive, "C"))
        self.assertEqual(self.summary(s), [
            "vorlan-install: wrote C:\\zoth\\3rdparty.dat (%s/ZOTH/3RDPARTY.DAT)" % c,
            "vorlan-install: created C:\\Vorlan.Cfg (%s/VORLAN.CFG)" % c,
            "vorlan-install: C: was the working directory, %s, as nothing mapped it; map "
            "the emulator's C: with --drive C=DIR or --dosbox-conf FILE" % c,
        ])

    def test_a_host_list_put_back_is_not_told_as_written(self):
        # The record cannot be created (a folder of its name is in the way): the list written
        # before is put back, so the summary tells that and no "wrote" line.
        s = self.session("--drive", "C={C}")
        os.mkdir(os.path.join(s.drive, "C", "VORLAN.CFG"))
        s.wait_for_text("Your command")
        s.send_keys("i")
        s.wait_for_text("Please enter your ZOTH path")
        s.send_keys("Enter")
        s.wait_for_text("<MORE>")
        s.send_keys("Space")
        self.assertEqual(s.exit_code(), 5)
        lines = self.summary(s)
        self.assertIn("vorlan-install: the host list C:\\zoth\\3rdparty.dat was put back as it "
                      "was before this run", lines)
        self.assertEqual([line for line in lines if " wrote " in line or " created " in line],
                         [], lines)

    def test_a_mapped_c_and_a_run_that_changed_nothing(self):
        s = self.session("--drive", "C={C}")
        self.install_and_leave(s)
        self.assertEqual(len(self.summary(s)), 2, self.summary(s))
        # On a guessed C: the note comes whatever the run wrote, and after Ctrl-C too.
        note = ("vorlan-install: C: was the working directory, %s, as nothing mapped it; map "
                "the emulator's C: with --drive C=DIR or --dosbox-conf FILE")
        for args, keys, code in (((), ("e", "Space"), 0), ((), ("i", "C-c"), 130),
                                 (("--drive", "C={C}"), ("e", "Space"), 0)):
            s = self.session(*args)
            s.wait_for_text("Your command")
            s.send_keys(keys[0])
            s.wait_for_text("Be on the lookout" if keys[0] == "e" else "Please enter your ZOTH")
            s.send_keys(keys[1])
            self.assertEqual(s.exit_code(), code)
            c = os.path.realpath(os.path.join(s.drive, "C"))
            self.assertEqual(self.summary(s), [] if args else [note % c], (args, keys))


class FullStandardOutput(unittest.TestCase):
    """A write to stdout that fails is no success: it is told on stderr and the exit code is
    101, as for any failing write; the work itself is done."""

    def test_stdout_on_a_full_device(self):
        home = tempfile.mkdtemp(prefix="vorlan-full-")
        self.addCleanup(shutil.rmtree, home, True)
        c = os.path.join(home, "C")
        os.makedirs(os.path.join(c, "ZOTH"))
        listed = os.path.join(c, "ZOTH", "3RDPARTY.DAT")
        shutil.copy(os.path.join(EXAMPLES, "C", "ZOTH", "3RDPARTY.DAT"), listed)
        original = read_file(listed)
        drive = ["--drive", "C=" + c]
        for args in (["--help"], ["--version"], drive + ["install", "C:\\ZOTH"],
                     drive + ["status"]):
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    r = subprocess.run([BIN] + args, stdout=full, stderr=subprocess.PIPE,
                                       stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual(r.returncode, 101, r.stderr)
                self.assertIn(b"vorlan-install: write error on standard output", r.stderr)
        self.assertEqual(read_file(listed), original + b"Vorlan * C:\\ZOTH\\\r\n"
                         b"`#T`5he `#V`5orlan `#Q`5uessel\r\n")


class FindTheGame(unittest.TestCase):
    """find on the sample drive, with a second game under a folder whose name is no DOS name:
    both are listed by the DOS directory DOSBox shows, and DOSBox opens each list by it."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-find-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.c = os.path.join(self.tmp, "c")
        shutil.copytree(os.path.join(EXAMPLES, "C"), self.c)
        self.games = os.path.join(self.c, "BBS Games", "Zoth")
        os.makedirs(self.games)
        shutil.copy(os.path.join(self.c, "ZOTH", "3RDPARTY.DAT"),
                    os.path.join(self.games, "3rdparty.dat"))
        with open(os.path.join(self.games, "3rdparty.dat"), "ab") as f:
            f.write(ENTRY)

    def test_lists_the_sample_game_and_one_under_a_long_named_folder(self):
        env = {k: v for k, v in os.environ.items() if k != "TERM"}
        r = subprocess.run([BIN, "--drive", "C=" + self.c, "find"], cwd=self.tmp,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=30, env=env)
        c = os.path.realpath(self.c)
        self.assertEqual((r.returncode, r.stderr), (0, b""), r.stdout)
        self.assertEqual(r.stdout.decode().splitlines(), [
            "game folder: C:\\BBSGAM~1\\ZOTH\\ (%s/BBS Games/Zoth), listed: yes" % c,
            "game folder: C:\\ZOTH\\ (%s/ZOTH), listed: no" % c,
            "searched: C: (%s), 4 folders, 2 game folders" % c])

        if shutil.which("dosbox") is None:
            self.fail("dosbox is not installed (Debian's dosbox; .ci/run installs it)")
        out = os.path.join(self.tmp, "d")
        os.mkdir(out)
        conf = os.path.join(self.tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("\n".join([
                "[sdl]", "fullscreen=false", "output=surface", "[mixer]", "nosound=true",
                "[autoexec]", 'mount c "%s"' % self.c, 'mount d "%s"' % out,
                "copy C:\\BBSGAM~1\\ZOTH\\3RDPARTY.DAT D:\\GAMES.DAT",
                "copy C:\\ZOTH\\3RDPARTY.DAT D:\\SAMPLE.DAT", "exit", ""]))
        home = os.path.join(self.tmp, "home")
        os.mkdir(home)
        subprocess.run(["dosbox", "-conf", conf], stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120,
                       env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                                HOME=home))
        for got, listed in (("GAMES.DAT", os.path.join(self.games, "3rdparty.dat")),
                            ("SAMPLE.DAT", os.path.join(self.c, "ZOTH", "3RDPARTY.DAT"))):
            self.assertEqual(read_file(os.path.join(out, got)), read_file(listed), got)


if __name__ == "__main__":
    unittest.main()
