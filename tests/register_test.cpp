#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "installer/installer.h"
#include "tests/fixture.h"

namespace {

const std::string kEntry = "Vorlan * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n";

std::string Lines(int n, const std::string& prefix) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}

struct HostListFixture {
  TestMachine t;
  HostListFixture() { HostDir = "C:\\ZOTH\\"; }
  std::filesystem::path List() const { return t.C("ZOTH/3RDPARTY.DAT"); }
  std::filesystem::path Config() const { return t.C("Vorlan.Cfg"); }
};

TEST(RegisterModule, HostListCases) {
  struct Case {
    const char* name;
    std::string before;
    bool listed;
    std::string after;  // "" when the list must be untouched
  } cases[] = {
      {"entry present", "A\r\nVorlan * C:\\X\\\r\nB\r\n", true, ""},
      {"entry only in a comment", ";old Vorlan line\r\n", true, ""},
      {"other letter case is no entry", "vorlan\r\nVORLAN\r\n", false,
       "vorlan\r\nVORLAN\r\n" + kEntry},
      {"16 active lines", Lines(16, "M"), false, Lines(16, "M") + kEntry},
      {"comments do not count and all lines are kept", Lines(16, "M") + Lines(20, ";c"), false,
       Lines(16, "M") + Lines(20, ";c") + kEntry},
      {"empty file", "", false, "\r\n" + kEntry},
      {"no line end at the end", "A\r\nB", false, "A\r\nB\r\n" + kEntry},
      {"300-character line kept whole", std::string(300, 'x') + "\r\n", false,
       std::string(300, 'x') + "\r\n" + kEntry},
      {"text after Ctrl-Z kept behind the entry", "A\r\n\x1aJUNK\r\n", false,
       "A\r\n" + kEntry + "\x1aJUNK\r\n"},
      {"CR-only line ends", "A\rB\r", false, "A\r\nB\r\n" + kEntry},
      {"LF-only line ends", "A\nB\n", false, "A\r\nB\r\n" + kEntry},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    f.t.keys.Type(" ");  // for the "<MORE>" pause after "Installed!"
    EXPECT_EQ(RegisterModule(), c.listed) << c.name;
    EXPECT_EQ(ReadHostFile(f.List()), c.after.empty() ? c.before : c.after) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()) == "<missing>", c.listed) << c.name;
  }
}

TEST(RegisterModule, RefusesAFullListAndHoldsTheMessage) {
  struct Case {
    const char* name;
    std::string before;
  } cases[] = {
      {"17 active lines", Lines(17, "M")},
      {"empty and blank-led lines are active", Lines(15, "M") + "\r\n ;x\r\n"},
      {"more than 30 lines", Lines(40, "M")},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    f.t.keys.Type(" ");
    EXPECT_FALSE(RegisterModule()) << c.name;
    EXPECT_EQ(f.t.Row(1), "You currently have too many Zoth Utils installed!");
    EXPECT_EQ(f.t.Row(2), "");
    EXPECT_EQ(f.t.Row(3), "Please remove one (from the 3RDPARTY.DAT file in the ZOTH directory).");
    EXPECT_EQ(f.t.keys.reads, 1) << "held with the pause";
    EXPECT_EQ(ReadHostFile(f.List()), c.before) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
  }
}

TEST(RegisterModule, WritesThe406ByteRecordUnderItsLock) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\n");
  // Bytes of an earlier, longer path stay behind the new one's length.
  ConfigBuffer.hostPathLength = 12;
  std::memcpy(ConfigBuffer.hostPath, "D:\\LONGPATH\\", 12);
  f.t.keys.Type(" ");
  EXPECT_FALSE(RegisterModule());
  EXPECT_EQ(f.t.Row(2), "Installed!");

  std::string record = ReadHostFile(f.Config());
  ASSERT_EQ(record.size(), 406u);
  EXPECT_EQ(record[0], 8);
  EXPECT_EQ(record.substr(1, 8), "C:\\ZOTH\\");
  EXPECT_EQ(record.substr(9, 4), "ATH\\");
  EXPECT_EQ(record.substr(13, 243), std::string(243, '\0'));
  EXPECT_EQ(record.substr(256), std::string(150, '\0'));
  EXPECT_FALSE(std::filesystem::exists(f.t.C("Vorlan.CfX")));
}

// Sees whether the configuration file's lock is there when the file is created.
class LockSpy : public ForwardingFiles {
 public:
  LockSpy(FileService& inner, std::filesystem::path lock) : ForwardingFiles(inner), lock_(lock) {}
  bool lockedAtCreate = false;
  DosResult<FileHandle> Create(const Str255& n) override {
    if (n == "\\Vorlan.Cfg") lockedAtCreate = std::filesystem::exists(lock_);
    return inner_.Create(n);
  }

 private:
  std::filesystem::path lock_;
};

TEST(RegisterModule, TakesTheLockBeforeWritingTheRecord) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\n");
  LockSpy spy(*f.t.hostFiles, f.t.C("Vorlan.CfX"));
  f.t.machine.files = &spy;
  f.t.keys.Type(" ");
  RegisterModule();
  EXPECT_TRUE(spy.lockedAtCreate);
  EXPECT_FALSE(std::filesystem::exists(f.t.C("Vorlan.CfX")));
}

TEST(UnregisterModule, RemovesTheLastEntryAndTheLineAfterIt) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"two entries: the later one goes", "A\r\nVorlan * 1\r\nT1\r\nB\r\nVorlan * 2\r\nT2\r\nC\r\n",
       "A\r\nVorlan * 1\r\nT1\r\nB\r\nC\r\n"},
      {"entry as the last line", "A\r\nVorlan * C:\\\r\n", "A\r\n"},
      {"in a comment, with whatever follows", ";Vorlan\r\nKEEP? no\r\nZ\r\n", "Z\r\n"},
      {"Ctrl-Z tail kept", "A\r\nVorlan\r\nT\r\n\x1a", "A\r\n\x1a"},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    WriteHostFile(f.Config(), std::string(406, 'x'));
    f.t.keys.Type(" ");
    UnregisterModule();
    EXPECT_EQ(ReadHostFile(f.List()), c.after) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
    EXPECT_EQ(f.t.Row(1), "Uninstalled!") << c.name;
  }
}

TEST(UnregisterModule, NotInstalledChangesNothingAndHoldsTheLine) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\nvorlan\r\n");
  WriteHostFile(f.Config(), std::string(406, 'x'));
  f.t.keys.Type(" ");
  UnregisterModule();
  EXPECT_EQ(f.t.Row(1), "The Vorlan Quessel has not been installed yet!");
  EXPECT_EQ(f.t.keys.reads, 1);
  EXPECT_EQ(ReadHostFile(f.List()), "A\r\nvorlan\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), std::string(406, 'x'));
}

TEST(UnregisterModule, WithoutAConfigurationFileStillRewritesTheList) {
  HostListFixture f;
  WriteHostFile(f.List(), "Vorlan\r\nT\r\nB\r\n");
  f.t.keys.Type(" ");
  UnregisterModule();
  EXPECT_EQ(ReadHostFile(f.List()), "B\r\n");
  EXPECT_EQ(f.t.Row(1), "Uninstalled!");
}

TEST(RegisterModule, FileFaultsEndWithTheDosErrorAndLeaveTheListWhole) {
  struct Case {
    const char* name;
    std::function<void(HostListFixture&)> arrange;
    int code;
  } cases[] = {
      {"read-only host list", [](HostListFixture& f) { chmod(f.List().c_str(), 0444); }, 5},
      {"host list is a directory",
       [](HostListFixture& f) {
         std::filesystem::remove(f.List());
         std::filesystem::create_directory(f.List());
       },
       5},
      {"no host list", [](HostListFixture& f) { std::filesystem::remove(f.List()); }, 2},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), "A\r\nB\r\n");
    c.arrange(f);
    std::string before = ReadHostFile(f.List());
    f.t.keys.Type(" ");
    ProgramEnd end = ExpectProgramEnd(RegisterModule);
    EXPECT_EQ(end.exitCode, c.code) << c.name;
    ASSERT_EQ(end.restoredLines.size(), 1u) << c.name;
    EXPECT_EQ(end.restoredLines[0].substr(0, 17),
              "Runtime error " + std::string(c.code < 10 ? "00" : "") + std::to_string(c.code))
        << c.name;
    ASSERT_EQ(end.stderrLines.size(), 1u);
    EXPECT_NE(end.stderrLines[0].find("3rdparty.dat"), std::string::npos) << end.stderrLines[0];
    EXPECT_EQ(ReadHostFile(f.List()), before) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
  }
}

}  // namespace
