"""Hard kills: the installer is killed with SIGKILL at random moments of installs and
uninstalls, over and over on the same drives. After every kill the host list and the
configuration file hold their old content or the complete new one, and a final run without
a kill still installs and uninstalls, clearing whatever lock a kill left behind."""

import os
import random
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ptylib  # noqa: E402

WORKERS = 4
SECONDS = float(os.environ.get("VORLAN_KILL_SECONDS", "35"))
# From any state: install when it is not installed, then uninstall (the keys that a screen
# does not take just draw it again).
CYCLE = b"I\r I U Q"
INSTALL = b"I\r "


class HardKills(unittest.TestCase):
    def test_sigkill_at_random_moments(self):
        rng = random.Random(int(os.environ.get("VORLAN_KILL_SEED", time.time())))
        results = []
        lock = threading.Lock()

        def worker(seed):
            r = random.Random(seed)
            drive = ptylib.Drive()
            kills, problems, leftovers, states = 0, [], set(), {}
            try:
                end = time.monotonic() + SECONDS
                while time.monotonic() < end:
                    run = ptylib.PtyRun(drive)
                    try:
                        run.wait_output(b"Your command")
                        run.send(CYCLE if r.random() < 0.6 else INSTALL)
                        time.sleep(r.uniform(0.0, 1.6))
                        run.kill(signal.SIGKILL)
                    finally:
                        run.close()
                    kills += 1
                    problems += drive.problems()
                    leftovers.update(drive.stray())
                    state = (drive.read_list() != drive.base, drive.read_config() is not None)
                    states[state] = states.get(state, 0) + 1
                # A run without a kill: it finishes, past any lock a kill left, and removes
                # the new files that kills left, one planted among them for sure.
                dead = subprocess.Popen(["true"])
                dead.wait()
                planted = ".%s.new-%d-1" % (os.path.basename(drive.list_path), dead.pid)
                with open(os.path.join(os.path.dirname(drive.list_path), planted), "wb") as f:
                    f.write(drive.base)
                run = ptylib.PtyRun(drive)
                try:
                    run.wait_output(b"Your command")
                    run.send(CYCLE)
                    if not drive.settle(drive.base, None):
                        problems.append("the last run did not uninstall")
                    time.sleep(0.5)
                    run.send(INSTALL)
                    if not drive.settle(drive.base + ptylib.ENTRY, ptylib.record()):
                        problems.append("the last run did not install")
                    time.sleep(0.3)
                    locks = [n for n in drive.stray() if n.lower() == "vorlan.cfx"]
                    if locks:
                        problems.append("lock still there after a clean run: %s" % locks)
                    temp = [n for n in drive.stray() if ".new-" in n]
                    if temp:
                        problems.append("new files still there after a clean run: %s" % temp)
                finally:
                    run.close()
            finally:
                drive.close()
            with lock:
                results.append((kills, problems, leftovers, states))

        threads = [threading.Thread(target=worker, args=(rng.random(),)) for _ in range(WORKERS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        kills = sum(r[0] for r in results)
        problems = [p for r in results for p in r[1]]
        leftovers = set().union(*(r[2] for r in results))
        states = {}
        for r in results:
            for k, v in r[3].items():
                states[k] = states.get(k, 0) + v
        names = {(False, False): "not installed", (True, True): "installed",
                 (True, False): "list done, record not yet", (False, True): "list undone, record left"}
        temp = sorted(n for n in leftovers if ".new-" in n)
        print("\nhard kills: %d kills survived with nothing lost; %d problems; "
              "left behind by kills: %d unfinished new files, lock %s"
              % (kills, len(problems), len(temp),
                 "yes" if any(n.lower() == "vorlan.cfx" for n in leftovers) else "no"))
        print("files after the kills: " +
              ", ".join("%s %d" % (names[k], v) for k, v in sorted(states.items())))
        self.assertEqual(len(results), WORKERS)
        self.assertGreater(kills, 20)
        self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
