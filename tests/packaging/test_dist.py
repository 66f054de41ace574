"""make dist: the tarball of the commit checked out, vorlan-install-VERSION.tar.gz, holds the
files of that commit under vorlan-install-VERSION/ and the commit's date for the builds made
from it; its .sha256 checks it; two runs give the same bytes. (make check-release builds and
tests the unpacked tarball.) Only in a git checkout: an unpacked tarball has no commit."""

import os
import shutil
import subprocess
import tarfile
import tempfile
import unittest

SOURCE = os.environ["VORLAN_SOURCE"]
VERSION = os.environ["VORLAN_VERSION"]


def git(*args):
    return subprocess.run(["git", "-C", SOURCE] + list(args), capture_output=True, text=True)


def run(*args, cwd=None):
    # Not what a make that runs the tests hands down (its options, its command line's BUILD).
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "BUILD", "SOURCE_DATE_EPOCH")}
    r = subprocess.run(list(args), capture_output=True, text=True, timeout=300, cwd=cwd,
                       env=env)
    if r.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout,
                                                        r.stderr))
    return r.stdout


@unittest.skipUnless(os.path.realpath(git("rev-parse", "--show-toplevel").stdout.strip() or "/")
                     == os.path.realpath(SOURCE), "not a git checkout")
class Dist(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vorlan-dist-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def dist(self, name):
        build = os.path.join(self.tmp, name)
        run("make", "-s", "dist", "BUILD=" + build, cwd=SOURCE)
        return os.path.join(build, "vorlan-install-%s.tar.gz" % VERSION)

    def test_the_tarball_of_the_commit(self):
        tarball = self.dist("a")
        base = os.path.basename(tarball)
        self.assertEqual(run("sha256sum", "-c", base + ".sha256", cwd=os.path.dirname(tarball)),
                         base + ": OK\n")
        top = "vorlan-install-%s/" % VERSION
        with tarfile.open(tarball) as t:
            files = sorted(m.name[len(top):] for m in t.getmembers() if not m.isdir())
            self.assertTrue(all(m.name.startswith(top) or m.name + "/" == top
                                for m in t.getmembers()), t.getnames()[:3])
            date = t.extractfile(top + "cmake/source-date").read().decode().strip()
            t.extractall(self.tmp)
        self.assertEqual(files, sorted(git("ls-tree", "-r", "--name-only", "HEAD").stdout.split()))
        self.assertEqual(date, git("log", "-1", "--format=%ct", "HEAD").stdout.strip())
        # The unpacked tarball's builds take that date.
        made = run("make", "-pn", "dist", cwd=os.path.join(self.tmp, top))
        self.assertIn("\nSOURCE_DATE_EPOCH := %s\n" % date, made)
        with open(self.dist("b"), "rb") as a, open(tarball, "rb") as b:
            self.assertEqual(a.read(), b.read())


if __name__ == "__main__":
    unittest.main()
