#include "filehelp/filehelp.h"

#include "tests/faultfiles.h"
#include "tests/fixture.h"

TEST(FileExists, WhatCountsAsAFile) {
  TestMachine m;
  WriteHostFile(m.C("ZOTH/3RDPARTY.DAT"), "x");
  WriteHostFile(m.C("ro.dat"), "x");
  MakeReadOnly(m.C("ro.dat"));
  WriteHostFile(m.C(".hidden"), "x");
  MakeFolders(m.C("Vorlan.Cfg"));
  MakeSymlink("none", m.C("dangling"));
  struct Case {
    const char* name;
    bool exists;
  };
  const Case cases[] = {
      {"C:\\ZOTH\\3RDPARTY.DAT", true},
      {"c:\\zoth\\3rdparty.dat", true},
      {"zoth/3rdParty.dat", true},
      {"\\ro.dat", true},
      {"\\.hidden", true},
      {"\\Vorlan.Cfg", false},  // a directory
      {"\\zoth", false},
      {"C:\\", false},
      {"\\dangling", false},
      {"\\missing.dat", false},
      {"\\missing\\3rdparty.dat", false},
      {"E:\\zoth\\3rdparty.dat", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(m, Str255(c.name)), c.exists);
  }
}

TEST(DeleteIfExists, ErasesFilesAndIgnoresFailures) {
  TestMachine m;
  WriteHostFile(m.C("a.dat"), "x");
  WriteHostFile(m.C("ro.dat"), "x");
  MakeReadOnly(m.C("ro.dat"));
  MakeFolders(m.C("dir"));
  DeleteIfExists(m, "\\A.DAT");
  DeleteIfExists(m, "\\ro.dat");  // access denied, ignored
  DeleteIfExists(m, "\\dir");
  DeleteIfExists(m, "\\none");
  EXPECT_FALSE(PathExists(m.C("a.dat")));
  EXPECT_TRUE(PathExists(m.C("ro.dat")));
  EXPECT_TRUE(IsFolder(m.C("dir")));
}

TEST(LockFile, LockNameAndCaseBlindLocks) {
  TestMachine m;
  EXPECT_EQ(LockName("\\Vorlan.Cfg").str(), "\\Vorlan.CfX");
  EXPECT_EQ(LockName("C:\\a").str(), "C:\\X");

  LockFile(m, "\\Vorlan.Cfg", false);  // no data file needed, no lock there: no wait
  EXPECT_TRUE(m.clock.delays.empty());
  // A new lock gets the name DOS would give it.
  EXPECT_EQ(ReadHostFile(m.C("VORLAN.CFX")), "");
  EXPECT_FALSE(PathExists(m.C("VORLAN.CFG")));
  // The other spelling reaches the same lock.
  EXPECT_TRUE(FileExists(m, LockName("\\Vorlan.cfg")));
  UnlockFile(m, "\\Vorlan.cfg");
  EXPECT_FALSE(PathExists(m.C("VORLAN.CFX")));
  UnlockFile(m, "\\Vorlan.cfg");  // no lock: nothing happens
  EXPECT_TRUE(FolderNames(m.C()).empty());
}

TEST(LockFile, AStaleLockIsErasedAfterNineWaits) {
  TestMachine m;
  WriteHostFile(m.C("Vorlan.Cfg"), "data");
  WriteHostFile(m.C("Vorlan.CfX"), "stale");
  // The waits are the fake clock's: the lock stands through each of them.
  m.clock.onDelay = [&](int) { EXPECT_EQ(ReadHostFile(m.C("Vorlan.CfX")), "stale"); };
  LockFile(m, "\\Vorlan.Cfg", true);
  EXPECT_EQ(m.clock.delays, std::vector<int>(9, 50));
  EXPECT_FALSE(PathExists(m.C("Vorlan.CfX")));
  EXPECT_EQ(ReadHostFile(m.C("VORLAN.CFX")), "");
  EXPECT_EQ(ReadHostFile(m.C("Vorlan.Cfg")), "data");
}

// A stale lock that cannot be erased ends the run with the erase's error, naming the lock,
// instead of a silent wait until the 16-bit counter wraps (about 55 minutes).
TEST(LockFile, AStaleLockThatCannotBeErasedEndsTheRun) {
  TestMachine m;
  TestPath lock = m.C("Vorlan.CfX");
  WriteHostFile(lock, "stuck");
  MakeReadOnly(lock);  // read-only: erasing it is access denied
  ProgramEnd end = ExpectProgramEnd([&] { LockFile(m, "\\Vorlan.Cfg", false); });
  EXPECT_EQ(end.exitCode, kDosAccessDenied);
  EXPECT_EQ(m.clock.delays, std::vector<int>(9, 50));
  EXPECT_EQ(end.restoredLines, std::vector<std::string>{"Runtime error 005 at 2000:0040."});
  ASSERT_EQ(end.stderrLines.size(), 1u);
  EXPECT_NE(end.stderrLines[0].find("erase the stale lock \\Vorlan.CfX (" + lock.string() + ")"),
            std::string::npos)
      << end.stderrLines[0];
  EXPECT_EQ(ReadHostFile(lock), "stuck");
}

// The lock is made exclusively, never through a symlink.
TEST(LockFile, ADanglingSymlinkAsTheLockMakesNoFile) {
  TestMachine m;
  MakeFolders(m.At("elsewhere"));
  MakeSymlink(m.At("elsewhere/made").string(), m.C("Vorlan.CfX"));
  LockFile(m, "\\Vorlan.Cfg", false);  // the creation fails and is ignored
  EXPECT_TRUE(m.clock.delays.empty());
  EXPECT_TRUE(FolderNames(m.At("elsewhere")).empty());
  EXPECT_TRUE(IsSymlink(m.C("Vorlan.CfX")));
  UnlockFile(m, "\\Vorlan.Cfg");
  EXPECT_TRUE(IsSymlink(m.C("Vorlan.CfX")));
  EXPECT_TRUE(FolderNames(m.At("elsewhere")).empty());
}

// Another program takes the lock between the test and the creation: it is not emptied and
// taken over, it is waited for.
class LockTakenInBetween : public ForwardingFiles {
 public:
  LockTakenInBetween(FileService& inner, TestPath lock) : ForwardingFiles(inner), lock_(lock) {}
  DosError CreateNew(const Str255& n) override {
    if (creates_++ == 0) WriteHostFile(lock_, "theirs");
    return inner_.CreateNew(n);
  }

 private:
  TestPath lock_;
  int creates_ = 0;
};

TEST(LockFile, ALockTakenJustBeforeTheCreationIsWaitedFor) {
  TestMachine m;
  TestPath lock = m.C("Vorlan.CfX");
  LockTakenInBetween other(*m.hostFiles, lock);
  m.machine.files = &other;
  m.clock.onDelay = [&](int n) {
    EXPECT_EQ(ReadHostFile(lock), "theirs");
    if (n == 2) RemovePath(lock);  // they are done
  };
  LockFile(m, "\\Vorlan.Cfg", false);
  EXPECT_EQ(m.clock.delays.size(), 2u);
  EXPECT_FALSE(PathExists(lock));
  EXPECT_EQ(ReadHostFile(m.C("VORLAN.CFX")), "");
}

TEST(LockFile, ADirectoryBearingTheLockNameIsNoLock) {
  TestMachine m;
  MakeFolders(m.C("Vorlan.CfX"));
  LockFile(m, "\\Vorlan.Cfg", false);  // the creation fails and is ignored
  EXPECT_TRUE(m.clock.delays.empty());
  EXPECT_TRUE(IsFolder(m.C("Vorlan.CfX")));
  UnlockFile(m, "\\Vorlan.Cfg");
  EXPECT_TRUE(IsFolder(m.C("Vorlan.CfX")));
}

TEST(LockFile, AMissingRequiredFileIsReported) {
  TestMachine m;
  // The report goes to "error.log" in the current DOS directory.
  DriveMap map;
  map.drives['C'] = m.C().string();
  map.currentDir = "\\ZOTH";
  MakeFolders(m.C("zoth"));
  WriteHostFile(m.C("zoth/ERROR.LOG"), "an older report\r\nof two lines\r\n");
  MakeFolders(m.C("Vorlan.cfg"));  // a directory is no file
  std::unique_ptr<FileService> files = m.FilesFor(map);
  m.machine.files = files.get();

  ProgramEnd end = ExpectProgramEnd([&] { LockFile(m, "\\Vorlan.Cfg", true); });
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(end.restoredLines, std::vector<std::string>{"\\Vorlan.Cfg does not exist!"});
  EXPECT_TRUE(end.stderrLines.empty());
  EXPECT_EQ(m.Row(1), "\\Vorlan.Cfg does not exist!");
  EXPECT_EQ(m.screen().cursorY, 2);
  EXPECT_EQ(ReadHostFile(m.C("zoth/ERROR.LOG")), "\\Vorlan.Cfg Did Not Exist!\r\n");
  EXPECT_FALSE(PathExists(m.C("VORLAN.CFX")));
  EXPECT_TRUE(m.clock.delays.empty());
  m.machine.files = m.hostFiles.get();
}

TEST(LockFile, AFailingErrorLogIsARunTimeError) {
  TestMachine m;
  MakeFolders(m.C("error.log"));
  ProgramEnd end = ExpectProgramEnd([&] { LockFile(m, "\\Vorlan.Cfg", true); });
  EXPECT_EQ(end.exitCode, kDosAccessDenied);
  EXPECT_EQ(m.Row(1), "\\Vorlan.Cfg does not exist!");
  EXPECT_EQ(m.Row(2), "Runtime error 005 at 2000:0010.");
  ASSERT_EQ(end.stderrLines.size(), 1u);
  EXPECT_NE(end.stderrLines[0].find("error.log"), std::string::npos);

  // The write and the close of the log fail in turn.
  RemovePath(m.C("error.log"));
  struct Case {
    int failAt;
    const char* row;
  };
  // Operations: the attribute query of the data file, create, write, close. The line waits
  // in the writer's buffer, so a failing write shows at the close.
  for (Case c :
       {Case{3, "Runtime error 101 at 2000:0030."}, Case{4, "Runtime error 101 at 2000:0030."}}) {
    SCOPED_TRACE(c.failAt);
    ClearScreen(m);
    WriteHostFile(m.C("error.log"), "old");
    FaultInjectingFiles faulty(*m.hostFiles);
    faulty.FailAt(c.failAt, kDosDiskWriteError);
    m.machine.files = &faulty;
    end = ExpectProgramEnd([&] { LockFile(m, "\\Vorlan.Cfg", true); });
    m.machine.files = m.hostFiles.get();
    EXPECT_EQ(end.exitCode, kDosDiskWriteError);
    EXPECT_EQ(m.Row(2), c.row);
    EXPECT_EQ(ReadHostFile(m.C("error.log")), "old");
  }
}
