// A lock that another process holds, on a real folder: it is waited for until that process
// lets it go.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "filehelp/filehelp.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

TEST(LockFile, WaitsForALockThatAnotherProcessHolds) {
  TestMachine m(TestDrive::kTemporary);  // another process holds the lock
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  fs::path lock = m.C("Vorlan.CfX");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteHostFile(lock, "held");
    char c = 'r';
    if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1) ::_exit(1);
    fs::remove(lock);
    ::_exit(::write(toParent[1], &c, 1) == 1 ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);  // the child holds the lock
  m.clock.onDelay = [&](int n) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadHostFile(lock), "held");
    if (n == 3) {  // the holder lets go during the third wait
      ASSERT_EQ(::write(toChild[1], "g", 1), 1);
      ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    }
  };
  LockFile(m, "\\vorlan.cfg", false);
  EXPECT_EQ(m.clock.delays, (std::vector<int>{50, 50, 50}));
  // Ours now, under the name DOS gives it, since the holder's is gone.
  EXPECT_EQ(ReadHostFile(m.C("VORLAN.CFX")), "");
  EXPECT_FALSE(fs::exists(lock));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}
