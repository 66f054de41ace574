#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "installer/hostlist.h"
#include "installer/installer.h"
#include "tests/fixture.h"

namespace {

const char* const kPrompt = "  Please enter your ZOTH path (C:\\ZOTH\\): ";

std::string Record(std::string_view hostPath, size_t size = 406) {
  std::string r(size, '\0');
  r[0] = static_cast<char>(hostPath.size());
  r.replace(1, hostPath.size(), hostPath);
  return r.substr(0, size);
}

struct InstallFixture {
  TestMachine t;
  InstallFixture() { WriteHostFile(List(), "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n"); }
  std::filesystem::path List() const { return t.C("ZOTH/3RDPARTY.DAT"); }
  std::filesystem::path Config() const { return t.C("VORLAN.CFG"); }
  // Runs RunInstall; true when it returned, false when the keys ran out first.
  bool Run() {
    try {
      RunInstall(t.session);
    } catch (const ScriptEnded&) {
      return false;
    }
    return true;
  }
};

TEST(RunInstall, FreshInstallWithTheDefaultAnswer) {
  InstallFixture f;
  f.t.keys.Type("\r ");
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(f.t.Row(1), "                    Vorlan Quessel Instalation!");
  EXPECT_EQ(f.t.Row(2), "");
  EXPECT_EQ(f.t.Row(3), "");
  EXPECT_EQ(f.t.Row(4), "  Please enter your ZOTH path (C:\\ZOTH\\):");
  EXPECT_EQ(f.t.Row(5), "");
  EXPECT_EQ(f.t.Row(6), "Path is...VERIFIED!");
  EXPECT_EQ(f.t.Row(7), "");
  EXPECT_EQ(f.t.Row(8), "Installed!");
  EXPECT_EQ(f.t.session.HostDir, "C:\\zoth\\");
  EXPECT_EQ(ReadHostFile(f.List()),
            "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\nVorlan * C:\\zoth\\\r\n"
            "`#T`5he `#V`5orlan `#Q`5uessel\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), Record("C:\\zoth\\"));
  EXPECT_EQ(f.t.screen().At(11, 6).attr, 0x0A);  // VERIFIED! in light green
}

TEST(RunInstall, TypedDirectoryGetsItsBackslash) {
  for (const char* typed : {"c:\\Zoth", "c:\\Zoth\\", "\\ZOTH"}) {
    InstallFixture f;
    f.t.keys.Type(std::string(typed) + "\r ");
    EXPECT_TRUE(f.Run()) << typed;
    std::string dir = typed;
    if (dir.back() != '\\') dir += '\\';
    EXPECT_EQ(f.t.session.HostDir, dir);
    EXPECT_EQ(f.t.Row(4), kPrompt + std::string(typed));
    EXPECT_EQ(f.t.Row(6), "Path is...VERIFIED!") << typed;
    EXPECT_EQ(ReadHostFile(f.Config()).substr(0, dir.size() + 1),
              Record(dir).substr(0, dir.size() + 1));
  }
}

TEST(RunInstall, InvalidDirectoriesAreAskedAgainWithoutClearing) {
  InstallFixture f;
  f.t.keys.Type("C:\\nowhere\rZ:\\ZOTH\r..\\..\\..\\tmp\r\r ");
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(f.t.Row(4), kPrompt + std::string("C:\\nowhere"));
  EXPECT_EQ(f.t.Row(6), "Path is...INVALID");
  EXPECT_EQ(f.t.Row(8), kPrompt + std::string("Z:\\ZOTH"));  // an unmapped drive
  EXPECT_EQ(f.t.Row(10), "Path is...INVALID");
  EXPECT_EQ(f.t.Row(12), kPrompt + std::string("..\\..\\..\\tmp"));
  EXPECT_EQ(f.t.Row(14), "Path is...INVALID");
  EXPECT_EQ(f.t.Row(18), "Path is...VERIFIED!");
  EXPECT_EQ(f.t.screen().At(11, 6).attr, 0x04);  // INVALID in red
}

TEST(RunInstall, ConfigurationSkipsThePromptAndOffersUninstall) {
  InstallFixture f;
  WriteHostFile(f.List(), "A\r\nVorlan * C:\\ZOTH\\\r\nT\r\nB\r\n");
  WriteHostFile(f.Config(), Record("C:\\ZOTH\\"));
  // U uninstalls, U again finds nothing, then Q leaves.
  f.t.keys.Type("u U q");
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(ReadHostFile(f.List()), "A\r\nB\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), "<missing>");
  EXPECT_EQ(f.t.Row(5), "  (U)ninstall The Vorlan Quessel");
  EXPECT_EQ(f.t.Row(6), "  (Q)uit Install");
  EXPECT_EQ(f.t.Row(8), "  Your Command, Master? :");
  EXPECT_EQ(f.t.keys.reads, 5);
  EXPECT_FALSE(std::filesystem::exists(f.t.C("VORLAN.CFX")));
}

TEST(RunInstall, ShowsOnlyTheTitleBeforeRegisteringFromTheConfiguration) {
  InstallFixture f;
  WriteHostFile(f.List(), "Vorlan * C:\\ZOTH\\\r\nT\r\n");
  WriteHostFile(f.Config(), Record("C:\\ZOTH\\"));
  f.t.keys.Type("x");
  EXPECT_FALSE(f.Run());  // waits in the uninstall menu
  EXPECT_EQ(f.t.Row(5), "  (U)ninstall The Vorlan Quessel");
  EXPECT_EQ(f.t.keys.reads, 1);
}

TEST(RunInstall, UninstallMenuKeys) {
  struct Case {
    std::vector<uint8_t> keys;
    bool returns;
  } cases[] = {
      {{'Q'}, true},  {{'q'}, true}, {{255}, true}, {{0, 81}, true},  // Page Down = Q
      {{'x'}, false}, {{0}, false},
  };
  for (const Case& c : cases) {
    InstallFixture f;
    WriteHostFile(f.List(), "Vorlan * C:\\ZOTH\\\r\nT\r\n");
    WriteHostFile(f.Config(), Record("C:\\ZOTH\\"));
    for (uint8_t k : c.keys) f.t.keys.keys.push_back(k);
    EXPECT_EQ(f.Run(), c.returns) << int(c.keys[0]);
    EXPECT_EQ(f.t.Row(8), "  Your Command, Master? :");  // no echo
  }
}

TEST(RunInstall, EmptyHostPathInTheConfigurationLeadsToThePrompt) {
  InstallFixture f;
  WriteHostFile(f.Config(), Record(""));
  f.t.keys.Type("C:\\bad\r\r ");
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(f.t.Row(4), kPrompt + std::string("C:\\bad"));
  EXPECT_EQ(f.t.Row(10), "Path is...VERIFIED!");
  EXPECT_EQ(ReadHostFile(f.Config()), Record("C:\\zoth\\"));
}

TEST(RunInstall, BrokenConfigurationEndsWithTheRunTimeError) {
  struct Case {
    const char* name;
    std::string config;
    int code;
  } cases[] = {
      {"shorter than one record", Record("C:\\ZOTH\\", 100), 100},
      {"empty file", "", 100},
      {"directory without a host list", Record("C:\\EMPTY\\"), 2},
      {"folder that does not exist", Record("C:\\NONE\\"), 3},
  };
  for (const Case& c : cases) {
    InstallFixture f;
    std::filesystem::create_directories(f.t.C("EMPTY"));
    WriteHostFile(f.Config(), c.config);
    std::string list = ReadHostFile(f.List());
    ProgramEnd end = ExpectProgramEnd([&] { f.Run(); });
    EXPECT_EQ(end.exitCode, c.code) << c.name;
    EXPECT_EQ(ReadHostFile(f.List()), list) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), c.config) << c.name;
    EXPECT_FALSE(std::filesystem::exists(f.t.C("VORLAN.CFX"))) << c.name;
  }
}

// A configuration file from an earlier installer, in its own letter case, keeps its name when
// it is written again; no second file appears beside it.
TEST(RunInstall, AnExistingConfigurationFileKeepsItsName) {
  InstallFixture f;
  WriteHostFile(f.t.C("vorlan.cfg"), Record(""));
  f.t.keys.Type("\r ");
  EXPECT_TRUE(f.Run());
  EXPECT_EQ(ReadHostFile(f.t.C("vorlan.cfg")), Record("C:\\zoth\\"));
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(f.t.C()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"ZOTH", "vorlan.cfg"}));
}

// 240 letters make "C:\AAA...\" 244 characters long, and "3rdparty.dat" behind it cut at 255
// would be "3rdparty.da": another file, which the entry must never be written into.
TEST(RunInstall, AStoredDirectoryTooLongForTheListNameIsNeverCut) {
  const std::string folder(240, 'A');
  const std::string dir = "C:\\" + folder + "\\";
  for (const char* how : {"install", "uninstall"}) {
    SCOPED_TRACE(how);
    InstallFixture f;
    WriteHostFile(f.t.C(folder + "/3rdparty.da"), "another file\r\n");
    WriteHostFile(f.t.C(folder + "/3RDPARTY.DAT"), "; list\r\n");
    WriteHostFile(f.Config(), Record(dir));
    std::string list = ReadHostFile(f.List());
    ProgramEnd end;
    if (std::string(how) == "install") {
      end = ExpectProgramEnd([&] { f.Run(); });
    } else {
      f.t.session.HostDir = Str255(dir);
      f.t.keys.Type(" ");
      end = ExpectProgramEnd([&] { UnregisterModule(f.t.session); });
    }
    EXPECT_EQ(end.exitCode, kDosPathNotFound);
    EXPECT_EQ(end.restoredLines, std::vector<std::string>{"Runtime error 003 at 1000:00B0."});
    ASSERT_EQ(end.stderrLines.size(), 1u);
    EXPECT_NE(end.stderrLines[0].find(dir + "3rdparty.dat"), std::string::npos)
        << end.stderrLines[0];
    EXPECT_NE(end.stderrLines[0].find("longer than 255 characters"), std::string::npos);
    EXPECT_EQ(ReadHostFile(f.t.C(folder + "/3rdparty.da")), "another file\r\n");
    EXPECT_EQ(ReadHostFile(f.t.C(folder + "/3RDPARTY.DAT")), "; list\r\n");
    EXPECT_EQ(ReadHostFile(f.List()), list);
    EXPECT_EQ(ReadHostFile(f.Config()), Record(dir));
    EXPECT_FALSE(std::filesystem::exists(f.t.C("VORLAN.CFX")));
  }
}

TEST(RunInstall, HostListNameFitsIn255Characters) {
  EXPECT_TRUE(HostListNameFits(Str255(std::string(243, 'x'))));  // 243 + 12 = 255
  EXPECT_FALSE(HostListNameFits(Str255(std::string(244, 'x'))));
  EXPECT_FALSE(HostListNameFits(Str255(std::string(255, 'x'))));
  EXPECT_TRUE(HostListNameFits(Str255("")));
}

}  // namespace
