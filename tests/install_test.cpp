#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/hostdir.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace {

const char* const kPrompt = "  Please enter your ZOTH path (C:\\ZOTH\\): ";
// What a refusal adds while the fixture's C:\ZOTH\ is the one folder that holds a list.
const std::string kOnlyGame = "; the one 3rdparty.dat on the drives is in C:\\ZOTH\\";

struct InstallFixture {
  TestMachine t;
  InstallFixture() { WriteHostFile(List(), "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n"); }
  TestPath List() const { return t.C("ZOTH/3RDPARTY.DAT"); }
  TestPath Config() const { return t.C("VORLAN.CFG"); }
  // Runs RunInstall until it returns, the keys run out or the program ends.
  RunOutcome Run() {
    return RunUntilEnd([&] { RunInstall(t.session); });
  }
};

TEST(RunInstall, FreshInstallWithTheDefaultAnswer) {
  InstallFixture f;
  f.t.keys.Type("\r ");
  EXPECT_TRUE(f.Run().returned());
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
            "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n" + EntryLines("C:\\zoth\\"));
  EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord("C:\\zoth\\"));
  EXPECT_EQ(f.t.screen().At(11, 6).attr, 0x0A);  // VERIFIED! in light green
}

// Each typed form is made the absolute DOS directory before it is tested: that is what the
// list line and the record hold. The current DOS directory here is C:\BBS.
TEST(RunInstall, TypedDirectoriesAreStoredAbsolute) {
  struct Case {
    std::string typed;
    std::string stored;
  } cases[] = {
      {"c:\\Zoth", "c:\\Zoth\\"},    {"c:\\Zoth\\", "c:\\Zoth\\"},
      {"\\ZOTH", "C:\\ZOTH\\"},      {"C:\\\\ZOTH", "C:\\ZOTH\\"},
      {"c:/zoth/", "c:\\zoth\\"},    {"C:\\ZOTH\\..\\..\\ZOTH", "C:\\ZOTH\\"},
      {"..\\ZOTH", "C:\\ZOTH\\"},    {"C:..\\ZOTH", "C:\\ZOTH\\"},
      {"GAME", "C:\\BBS\\GAME\\"},   {".\\GAME", "C:\\BBS\\GAME\\"},
      {"C:GAME", "C:\\BBS\\GAME\\"}, {".", "C:\\BBS\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    InstallFixture f;
    WriteHostFile(f.t.C("BBS/3RDPARTY.DAT"), "");
    WriteHostFile(f.t.C("BBS/GAME/3RDPARTY.DAT"), "");
    DriveMap map;
    map.drives['C'] = f.t.C().string();
    map.currentDir = "\\BBS";
    std::unique_ptr<FileService> files = f.t.FilesFor(map);
    f.t.machine.files = files.get();
    f.t.keys.Type(c.typed + "\r ");
    EXPECT_TRUE(f.Run().returned());
    EXPECT_EQ(f.t.Row(4), kPrompt + c.typed);
    EXPECT_EQ(f.t.Row(6), "Path is...VERIFIED!");
    EXPECT_EQ(f.t.session.HostDir, c.stored);
    std::string list = c.stored == "C:\\BBS\\"         ? "BBS/3RDPARTY.DAT"
                       : c.stored == "C:\\BBS\\GAME\\" ? "BBS/GAME/3RDPARTY.DAT"
                                                       : "ZOTH/3RDPARTY.DAT";
    EXPECT_NE(ReadHostFile(f.t.C(list)).find("Vorlan * " + c.stored + "\r\n"), std::string::npos);
    EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord(c.stored));
    f.t.machine.files = f.t.hostFiles.get();
  }
}

// The screen's text, one line a row; a row of 80 characters goes on in the next, as a long
// line does.
std::string ScreenLines(const TestMachine& t) {
  std::string text;
  for (int y = 1; y <= kScreenRows; ++y) text += t.Row(y) + (t.Row(y).size() < 80 ? "\n" : "");
  return text;
}

// The host path the machine's file services give a DOS name.
std::string HostPath(TestMachine& t, const char* dosName) {
  return t.machine.files->Locate(Str255(dosName)).value.hostPath;
}

// A refused directory gets one more line below "INVALID" that says why and where it looked;
// the prompt follows as before.
TEST(RunInstall, InvalidDirectoriesSayWhyAndAreAskedAgain) {
  struct Case {
    std::string typed;
    std::string reason;  // with HOST for the host path of where, and nothing when where is ""
    const char* where;
  } cases[] = {
      {"C:\\nowhere", "C:\\nowhere\\ is not a folder (looked in HOST)", "C:\\"},
      {"Z:\\ZOTH", "Z: is not a mapped drive", ""},
      {"C:\\ZOTH\\3rdparty.dat",
       "C:\\ZOTH\\3rdparty.dat\\ is the host list itself, not its folder: give C:\\ZOTH\\", ""},
      {"C:\\EMPTY", "no 3rdparty.dat in C:\\EMPTY\\ (HOST)", "C:\\EMPTY"},
      {"EMPTY\\README", "C:\\EMPTY\\README\\ is a file, not a folder (HOST)", "C:\\EMPTY\\README"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    InstallFixture f;
    WriteHostFile(f.t.C("EMPTY/README"), "");
    f.t.keys.Type(c.typed + "\r\r ");
    EXPECT_TRUE(f.Run().returned());
    std::string reason = c.reason;
    if (*c.where) reason.replace(reason.find("HOST"), 4, HostPath(f.t, c.where));
    std::string prompt(kPrompt, std::strlen(kPrompt) - 1);  // the row without its last blank
    // The one folder that holds a list is named, unless the reason names it already.
    if (reason.find("give C:\\ZOTH\\") == std::string::npos) reason += kOnlyGame;
    EXPECT_NE(ScreenLines(f.t).find(prompt + " " + c.typed + "\n\nPath is...INVALID\n  " + reason +
                                    "\n\n" + prompt + "\n\nPath is...VERIFIED!\n"),
              std::string::npos)
        << ScreenLines(f.t);
    EXPECT_EQ(f.t.session.HostDir, "C:\\zoth\\");
  }
}

TEST(RunInstall, TheReasonLineIsInTheScreensColoursAndShowsNoControlByte) {
  InstallFixture f;
  f.t.keys.Type("nowhere\r\r ");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(f.t.Row(7).rfind("  C:\\nowhere\\ is not a folder (looked in ", 0), 0u) << f.t.Row(7);
  EXPECT_EQ(f.t.screen().At(3, 7).attr, 0x02);   // green, as the prompt's text
  EXPECT_EQ(f.t.screen().At(11, 6).attr, 0x04);  // INVALID in red, as before

  // A host name with a backtick, an escape sequence and UTF-8 in it: \xHH on the screen, a
  // character the PC has as its glyph.
  EXPECT_EQ(ScreenSafeText("A`1\x1b[2J\xc3\xa9\xe2\x80\x8f\xff/x"),
            "A\\x601\\x1B[2J\x82\\xE2\\x80\\x8F\\xFF/x");
  EXPECT_EQ(ScreenSafeText("\xc2\x85\x7f\r\n"), "\\xC2\\x85\\x7F\\x0D\\x0A");
}

TEST(RunInstall, ConfigurationSkipsThePromptAndOffersUninstall) {
  InstallFixture f;
  WriteHostFile(f.List(), "A\r\nVorlan * C:\\ZOTH\\\r\nT\r\nB\r\n");
  WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
  // U uninstalls, U again finds nothing, then Q leaves.
  f.t.keys.Type("u U q");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(ReadHostFile(f.List()), "A\r\nB\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), "<missing>");
  EXPECT_EQ(f.t.Row(5), "  (U)ninstall The Vorlan Quessel");
  EXPECT_EQ(f.t.Row(6), "  (Q)uit Install");
  EXPECT_EQ(f.t.Row(8), "  Your Command, Master? :");
  EXPECT_EQ(f.t.keys.reads, 5);
  EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
}

TEST(RunInstall, ShowsOnlyTheTitleBeforeRegisteringFromTheConfiguration) {
  InstallFixture f;
  WriteHostFile(f.List(), "Vorlan * C:\\ZOTH\\\r\nT\r\n");
  WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
  f.t.keys.Type("x");
  EXPECT_TRUE(f.Run().keysRanOut());  // waits in the uninstall menu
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
    WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
    for (uint8_t k : c.keys) f.t.keys.keys.push_back(k);
    EXPECT_EQ(f.Run().returned(), c.returns) << int(c.keys[0]);
    EXPECT_EQ(f.t.Row(8), "  Your Command, Master? :");  // no echo
  }
}

TEST(RunInstall, EmptyHostPathInTheConfigurationLeadsToThePrompt) {
  InstallFixture f;
  WriteHostFile(f.Config(), ConfigRecord(""));
  f.t.keys.Type("C:\\bad\r\r ");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(f.t.Row(4), kPrompt + std::string("C:\\bad"));
  EXPECT_NE(ScreenLines(f.t).find("Path is...INVALID\n  C:\\bad\\ is not a folder (looked in " +
                                  HostPath(f.t, "C:\\") + ")" + kOnlyGame + "\n"),
            std::string::npos)
      << ScreenLines(f.t);
  EXPECT_NE(ScreenLines(f.t).find("Path is...VERIFIED!"), std::string::npos);
  EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord("C:\\zoth\\"));
}

TEST(RunInstall, BrokenConfigurationEndsWithTheRunTimeError) {
  struct Case {
    const char* name;
    std::string config;
    int code;
  } cases[] = {
      {"shorter than one record", ConfigRecord("C:\\ZOTH\\", 100), 100},
      {"empty file", "", 100},
  };
  for (const Case& c : cases) {
    InstallFixture f;
    MakeFolders(f.t.C("EMPTY"));
    WriteHostFile(f.Config(), c.config);
    std::string list = ReadHostFile(f.List());
    RunOutcome out = f.Run();
    EXPECT_TRUE(out.ended()) << c.name;
    ProgramEnd end = out.end;
    EXPECT_EQ(end.exitCode, c.code) << c.name;
    EXPECT_EQ(ReadHostFile(f.List()), list) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), c.config) << c.name;
    EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX"))) << c.name;
  }
}

// A stored directory that is gone or holds no host list: one line says so, and the directory
// is asked for as if none were stored, Enter alone taking the stored one. The line is not
// said again at the next prompt, and the record is not written while nothing is installed.
TEST(RunInstall, AStoredDirectoryThatIsUnusableIsAskedFor) {
  struct Case {
    std::string stored;
    std::string unusable;  // with HOST for the host path of where
    const char* where;
  } cases[] = {
      {"C:\\EMPTY\\", "no 3rdparty.dat in C:\\EMPTY\\ (HOST)", "C:\\EMPTY"},
      {"C:\\BBS\\ZOTH\\", "C:\\BBS\\ZOTH\\ is not a folder (looked in HOST/BBS)", "C:\\"},
      {"D:\\ZOTH\\", "D: is not a mapped drive", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    InstallFixture f;
    MakeFolders(f.t.C("EMPTY"));
    WriteHostFile(f.Config(), ConfigRecord(c.stored));
    std::string list = ReadHostFile(f.List());
    f.t.keys.Type("\r");
    EXPECT_TRUE(f.Run().keysRanOut());  // at the second prompt
    std::string unusable = c.unusable;
    if (*c.where) unusable.replace(unusable.find("HOST"), 4, HostPath(f.t, c.where));
    std::string prompt(kPrompt, std::strlen(kPrompt) - 1);
    // Enter alone took the stored directory, which is refused as a typed one is.
    EXPECT_NE(ScreenLines(f.t).find("Instalation!\n\n  \\Vorlan.Cfg: " + unusable +
                                    "; Enter alone tries " + c.stored + " again\n\n" + prompt +
                                    "\n\nPath is...INVALID\n  " + unusable + kOnlyGame + "\n\n" +
                                    prompt + "\n"),
              std::string::npos)
        << ScreenLines(f.t);
    EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord(c.stored));
    EXPECT_EQ(ReadHostFile(f.List()), list);
    EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
  }
}

// The game moved, list and all, from C:\BBS\ZOTH to C:\GAMES\ZOTH: the record names the old
// folder, the list's entry too. The directory is asked for; once given, the entry names it
// and so does the record, and the next Install goes straight to the uninstall menu.
TEST(RunInstall, AMovedGameIsInstalledWhereItIsNow) {
  InstallFixture f;
  const std::string before = "; modules\r\n" + EntryLines("C:\\BBS\\ZOTH\\") + "B\r\n";
  WriteHostFile(f.t.C("GAMES/ZOTH/3RDPARTY.DAT"), before);
  WriteHostFile(f.Config(), ConfigRecord("C:\\BBS\\ZOTH\\"));
  f.t.keys.Type("C:\\GAMES\\ZOTH\r ");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(f.t.Row(3).rfind("  \\Vorlan.Cfg: C:\\BBS\\ZOTH\\ is not a folder (looked in ", 0), 0u)
      << f.t.Row(3);
  EXPECT_NE(ScreenLines(f.t).find(kPrompt + std::string("C:\\GAMES\\ZOTH\n\nPath is...VERIFIED!\n\n"
                                                        "Installed!\n")),
            std::string::npos)
      << ScreenLines(f.t);
  EXPECT_EQ(ReadHostFile(f.t.C("GAMES/ZOTH/3RDPARTY.DAT")),
            "; modules\r\n" + EntryLines("C:\\GAMES\\ZOTH\\") + "B\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord("C:\\GAMES\\ZOTH\\"));

  f.t.keys.Type("q");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(f.t.Row(5), "  (U)ninstall The Vorlan Quessel");
}

// A configuration file from an earlier installer, in its own letter case, keeps its name when
// it is written again; no second file appears beside it.
TEST(RunInstall, AnExistingConfigurationFileKeepsItsName) {
  InstallFixture f;
  WriteHostFile(f.t.C("vorlan.cfg"), ConfigRecord(""));
  f.t.keys.Type("\r ");
  EXPECT_TRUE(f.Run().returned());
  EXPECT_EQ(ReadHostFile(f.t.C("vorlan.cfg")), ConfigRecord("C:\\zoth\\"));
  EXPECT_EQ(FolderNames(f.t.C()), (std::vector<std::string>{"ZOTH", "vorlan.cfg"}));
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
    WriteHostFile(f.Config(), ConfigRecord(dir));
    std::string list = ReadHostFile(f.List());
    if (std::string(how) == "install") {
      // The screen asks for the directory instead; the keys run out there.
      EXPECT_TRUE(RunUntilEnd([&] { RunInstall(f.t.session); }).keysRanOut());
    } else {
      f.t.session.HostDir = Str255(dir);
      f.t.keys.Type(" ");
      ProgramEnd end = ExpectProgramEnd([&] { UnregisterModule(f.t.session); });
      EXPECT_EQ(end.exitCode, kDosPathNotFound);
      EXPECT_EQ(end.restoredLines, std::vector<std::string>{"Runtime error 003 at 1000:00B0."});
      ASSERT_EQ(end.stderrLines.size(), 1u);
      EXPECT_NE(end.stderrLines[0].find(dir + "3rdparty.dat"), std::string::npos)
          << end.stderrLines[0];
      EXPECT_NE(end.stderrLines[0].find("longer than 255 characters"), std::string::npos);
    }
    EXPECT_EQ(ReadHostFile(f.t.C(folder + "/3rdparty.da")), "another file\r\n");
    EXPECT_EQ(ReadHostFile(f.t.C(folder + "/3RDPARTY.DAT")), "; list\r\n");
    EXPECT_EQ(ReadHostFile(f.List()), list);
    EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord(dir));
    EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
  }
}

TEST(RunInstall, HostListNameFitsIn255Characters) {
  EXPECT_TRUE(HostListNameFits(std::string(243, 'x')));  // 243 + 12 = 255
  EXPECT_FALSE(HostListNameFits(std::string(244, 'x')));
  EXPECT_FALSE(HostListNameFits(std::string(255, 'x')));
  EXPECT_TRUE(HostListNameFits(""));
}

}  // namespace

namespace {

// The install screen after a refused path and the default answer, as e2e/screens/ keeps it
// for the end-to-end journey too: the reason line is the one row it adds.
TEST(RunInstall, TheRefusedPathScreen) {
  InstallFixture f;
  f.t.keys.Type("D:\\ZOTH\r\r");
  EXPECT_TRUE(f.Run().keysRanOut());  // in the pause after "Installed!"
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) rows.push_back(f.t.Row(y));
  EXPECT_EQ(rows, ExpectedScreen("refused_path.txt"));
}

}  // namespace

namespace {

// The install screen of a game moved from D: to C:, list and all, with the record left naming
// D:\ZOTH\ on a drive no longer mapped, as e2e/screens/ keeps it for the end-to-end journey
// too: the line on the stored directory is the one row it adds.
TEST(RunInstall, TheStaleRecordScreen) {
  InstallFixture f;
  WriteHostFile(f.List(), "; modules\r\n" + EntryLines("D:\\ZOTH\\"));
  WriteHostFile(f.Config(), ConfigRecord("D:\\ZOTH\\"));
  f.t.keys.Type("C:\\ZOTH\r");
  EXPECT_TRUE(f.Run().keysRanOut());  // in the pause after "Installed!"
  std::vector<std::string> rows;
  for (int y = 1; y <= 25; ++y) rows.push_back(f.t.Row(y));
  EXPECT_EQ(rows, ExpectedScreen("stale_record.txt"));
}

}  // namespace

// A name DOS cannot open is refused with what DOS calls the folder; an alias is taken, and
// what it is said below VERIFIED!.
TEST(RunInstall, DosNamesAndAliases) {
  InstallFixture f;
  WriteHostFile(f.t.C("BBS Games/Zoth/3rdparty.dat"), "; modules\r\n");
  f.t.keys.Type("C:\\BBS Games\\Zoth\r\\bbsgam~1\\zoth\r ");
  EXPECT_TRUE(RunUntilEnd([&] { RunInstall(f.t.session); }).returned());
  std::string screen = ScreenLines(f.t);
  EXPECT_NE(screen.find("Path is...INVALID\n  'BBS Games' has a space: DOS calls this folder "
                        "BBSGAM~1\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Path is...VERIFIED!\n  note: DOSBox made up BBSGAM~1 for 'BBS Games'"),
            std::string::npos)
      << screen;
  EXPECT_EQ(f.t.session.HostDir, "C:\\bbsgam~1\\zoth\\");
  EXPECT_EQ(ReadHostFile(f.t.C("VORLAN.CFG")), ConfigRecord("C:\\bbsgam~1\\zoth\\"));
}

namespace {

// When the folders of the drives hold one host list, the line below "INVALID" names its
// folder as DOSBox shows it; with none or several it names none.
TEST(RunInstall, AnInvalidDirectoryNamesTheOneGameFolderOfTheDrives) {
  struct Case {
    std::vector<std::string> lists;
    std::string added;  // to the reason
  } cases[] = {
      {{"BBS Games/Zoth/3rdparty.dat"},
       "; the one 3rdparty.dat on the drives is in C:\\BBSGAM~1\\ZOTH\\"},
      {{"DOORS/ZOTH/3RDPARTY.DAT"}, "; the one 3rdparty.dat on the drives is in C:\\DOORS\\ZOTH\\"},
      {{"DOORS/ZOTH/3RDPARTY.DAT", "OLD/ZOTH/3RDPARTY.DAT"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lists));
    TestMachine t;
    for (const std::string& list : c.lists) WriteHostFile(t.C(list), "; modules\r\n");
    t.keys.Type("C:\\GAME\r");
    EXPECT_TRUE(RunUntilEnd([&] { RunInstall(t.session); }).keysRanOut());
    EXPECT_EQ(t.Row(6), "Path is...INVALID");
    std::string reason = t.Row(7) + (t.Row(7).size() == 80 ? t.Row(8) : "");
    EXPECT_EQ(reason, "  C:\\GAME\\ is not a folder (looked in /drives/C)" + c.added);
  }
}

}  // namespace
