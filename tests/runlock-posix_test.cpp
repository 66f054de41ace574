// The run lock between processes: the run that waits names the process that holds the lock,
// and the lock of a run killed with SIGKILL is free at once, with nothing left to clean up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/runlock.h"
#include "installer/commands.h"
#include "machine/runlock.h"
#include "tests/fixture.h"

namespace {

// A process that takes the run lock of dir and then waits to be killed.
pid_t HolderProcess(const std::string& dir) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    std::unique_ptr<RunLock> lock = MakeHostRunLock(dir);
    std::string holder;
    char taken = lock->TryTake(holder) == RunLockState::kTaken ? 'y' : 'n';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 'n';
  if (pid < 0 || read(ready[0], &taken, 1) != 1 || taken != 'y') {
    if (pid > 0) kill(pid, SIGKILL);
    pid = -1;
  }
  close(ready[0]);
  return pid;
}

TEST(RunLockProcesses, TheWaitNamesTheHolderAndAKilledRunsLockIsFree) {
  TestMachine t(TestDrive::kTemporary);
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "; the modules\r\n");
  std::unique_ptr<RunLock> lock = MakeHostRunLock(t.C().string());
  t.machine.runLock = lock.get();
  CommandRequest r;
  r.kind = CommandRequest::Kind::kInstall;
  r.dir = "C:\\ZOTH\\";
  r.map.drives['C'] = t.C().string();

  // Held all through the wait: nothing done, and the holder named.
  pid_t holder = HolderProcess(t.C().string());
  ASSERT_GT(holder, 0);
  CommandResult waited = RunCommand(t.machine, r);
  EXPECT_EQ(waited.exitCode, 1);
  ASSERT_EQ(waited.err.size(), 1u);
  EXPECT_NE(waited.err[0].find("(process " + std::to_string(holder) + ")"), std::string::npos)
      << waited.err[0];
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), "; the modules\r\n");

  // Killed with SIGKILL during the wait: the run goes on at its next try, and the drive holds
  // nothing but the two files.
  t.clock.delays.clear();
  t.clock.onDelay = [&](int n) {
    if (n != 3) return;
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  };
  CommandResult done = RunCommand(t.machine, r);
  EXPECT_EQ(done.exitCode, 0) << (done.err.empty() ? "" : done.err[0]);
  EXPECT_EQ(t.clock.delays, std::vector<int>(3, kRunLockStepMs));
  EXPECT_EQ(FolderNames(t.C()), (std::vector<std::string>{"VORLAN.CFG", "ZOTH"}));
}

}  // namespace
