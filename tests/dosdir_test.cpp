// The one rule of DOS names in the screens and the commands: what is stored is a path the game
// opens inside DOS, aliases included.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/commands.h"
#include "installer/hostdir.h"
#include "installer/hostlist.h"
#include "tests/fixture.h"

namespace {

const std::string kList = "; modules\r\n";

// Drive C: with the game's list in a folder below "BBS Games", one in a folder of a DOS name,
// and one down a path too long for DOS.
struct DosDirFixture {
  TestMachine t;
  std::string longDir = "C:\\";  // its list path is 82 characters
  DosDirFixture() {
    WriteHostFile(t.C("BBS Games/Zoth/3rdparty.dat"), kList);
    WriteHostFile(t.C("ZO+TH/3RDPARTY.DAT"), kList);
    std::string host;
    for (const char* part : {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF",
                             "GGGGGGGG", "HHH"}) {
      longDir += std::string(part) + "\\";
      host += std::string(part) + "/";
    }
    WriteHostFile(t.C(host + "3RDPARTY.DAT"), kList);
  }

  CommandResult Install(const std::string& dir) {
    CommandRequest r;
    r.kind = CommandRequest::Kind::kInstall;
    r.dir = dir;
    r.map.drives['C'] = t.C().string();
    return RunCommand(t.machine, r);
  }
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

}  // namespace

TEST(DosDirRule, CommandsStoreOnlyWhatDosOpens) {
  struct Case {
    std::string dir;
    int exitCode;
    std::string says;  // on stdout when installed, on stderr when refused
  };
  DosDirFixture probe;
  const std::vector<Case> cases = {
      {"C:\\BBSGAM~1\\ZOTH\\", 0, "installed in C:\\BBSGAM~1\\ZOTH\\"},
      {"C:\\ZO+TH\\", 0, "installed in C:\\ZO+TH\\"},
      {"C:\\BBS Games\\Zoth\\", 1,
       "not installed: 'BBS Games' has a space: DOS calls this folder BBSGAM~1"},
      {probe.longDir, 1,
       "not installed: " + probe.longDir +
           " is too long for DOS: with a file name of 12 characters it makes 82, and DOSBox "
           "opens at most 81"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    DosDirFixture f;
    CommandResult r = f.Install(c.dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << Joined(r.out) << Joined(r.err);
    EXPECT_NE(Joined(c.exitCode ? r.err : r.out).find(c.says), std::string::npos)
        << Joined(r.out) << Joined(r.err);
    std::string list = ReadHostFile(f.t.C("BBS Games/Zoth/3rdparty.dat"));
    if (c.exitCode) {
      EXPECT_EQ(list, kList);  // nothing written
      EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFG")));
    }
  }
  // What the alias is, said once.
  DosDirFixture f;
  CommandResult r = f.Install("C:\\BBSGAM~1\\ZOTH\\");
  EXPECT_EQ(ReadHostFile(f.t.C("BBS Games/Zoth/3rdparty.dat")),
            kList + EntryLines("C:\\BBSGAM~1\\ZOTH\\"));
  EXPECT_EQ(ReadHostFile(f.t.C("VORLAN.CFG")), ConfigRecord("C:\\BBSGAM~1\\ZOTH\\"));
  EXPECT_NE(Joined(r.out).find("note: DOSBox made up BBSGAM~1 for 'BBS Games' and can give such "
                               "a name to another folder once one with the same first letters "
                               "is added beside it; a folder with an 8.3 name is safer"),
            std::string::npos)
      << Joined(r.out);
  CommandRequest status;
  status.kind = CommandRequest::Kind::kStatus;
  status.map.drives['C'] = f.t.C().string();
  CommandResult s = RunCommand(f.t.machine, status);
  EXPECT_EQ(s.exitCode, 0) << Joined(s.out);
  EXPECT_NE(Joined(s.out).find("note: DOSBox made up BBSGAM~1"), std::string::npos);
}

// A DOS name that DOSBox gives another folder is refused too: "zoth" is listed after "ZOTH",
// which DOSBox shows as ZOTH, so DOSBox calls "zoth" ZOTH~1.
TEST(DosDirRule, ANameDosboxGivesAnotherFolder) {
  TestMachine t;
  WriteHostFile(t.C("ZOTH/x"), "");
  WriteHostFile(t.C("zoth/3rdparty.dat"), kList);
  EXPECT_EQ(DosDirRefusal(t.machine, "C:\\zoth\\"), "'zoth' is not what DOSBox calls the folder " +
                                                        t.C("zoth").string() +
                                                        ": it calls it ZOTH~1");
  EXPECT_EQ(DosDirRefusal(t.machine, "C:\\ZOTH~1\\"), "");
  WriteHostFile(t.C("Z\xC3\xB6th/3rdparty.dat"), kList);
  EXPECT_EQ(DosDirRefusal(t.machine, "C:\\Z\xC3\xB6th\\"),
            "'Z\xC3\xB6th' has a character beyond ASCII, which DOS cannot open, and DOSBox has "
            "no other name for it");
}

// DOSBox numbers its aliases anew when a folder of the same first letters comes before the
// stored one in the host's listing: the stored alias then leads to that folder, and status
// says the list is not there instead of calling the module installed.
TEST(DosDirRule, StatusFollowsTheAliasToWhereDosboxNowLeads) {
  DosDirFixture f;
  ASSERT_EQ(f.Install("C:\\BBSGAM~1\\ZOTH\\").exitCode, 0);
  CommandRequest status;
  status.kind = CommandRequest::Kind::kStatus;
  status.map.drives['C'] = f.t.C().string();
  EXPECT_EQ(RunCommand(f.t.machine, status).exitCode, 0);
  MakeFolders(f.t.C("BBS Gamea"));  // listed before "BBS Games": it is BBSGAM~1 now
  CommandResult r = RunCommand(f.t.machine, status);
  EXPECT_EQ(r.exitCode, 1) << Joined(r.out);
  EXPECT_NE(Joined(r.out).find("host list error: C:\\BBSGAM~1\\ZOTH\\ is not a folder (looked in " +
                               f.t.C("BBS Gamea").string() + ")"),
            std::string::npos)
      << Joined(r.out);
}
