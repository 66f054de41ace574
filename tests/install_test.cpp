#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
  std::filesystem::path Config() const { return t.C("Vorlan.Cfg"); }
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
  EXPECT_FALSE(std::filesystem::exists(f.t.C("Vorlan.CfX")));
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
    EXPECT_FALSE(std::filesystem::exists(f.t.C("Vorlan.CfX"))) << c.name;
  }
}

}  // namespace
