#include "installer/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;

// Status counts two active lines here, not three: the line that starts with a semicolon is left
// out of the count.
const std::string kList = "; the modules\r\nMOD1 * C:\\ZOTH\\M1\\\r\nThe first\r\n";
// Built for C:\ZOTH\, so the cases that use it keep the list in that directory. It brings two
// active lines, which takes the count of kList from 2 to 4.
const std::string kEntry = EntryLines("C:\\ZOTH\\");

// Numbers the lines from 1, so Lines(17, "M") gives M1 to M17, each ended by CR and LF. Seventeen
// is one more than the active line limit of 16.
std::string Lines(int n, const std::string& prefix) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}

// Every entry below root with its bytes and whether it is read-only: what a run that writes
// nothing leaves alone.
std::map<std::string, std::string> Tree(const TestPath& root, const std::string& below = "") {
  // Keys are paths relative to root with forward slashes, such as ZOTH/3RDPARTY.DAT. A folder gets
  // an entry of its own, so even a new empty folder makes two snapshots differ.
  std::map<std::string, std::string> tree;
  for (const std::string& name : FolderNames(root / below)) {
    std::string rel = below.empty() ? name : below + "/" + name;
    TestPath path = root / rel;
    // With the mode in front of the bytes, a changed read-only flag shows up although the contents
    // are the same.
    std::string mode = IsReadOnly(path) ? "r:" : "w:";
    if (IsFolder(path)) {
      tree[rel] = mode + "<dir>";
      // merge leaves out keys that are already present, but nothing is lost here: the keys from
      // below start with this folder's path and a slash, so they cannot equal one from this level.
      tree.merge(Tree(root, rel));
    } else {
      tree[rel] = mode + ReadHostFile(path);
    }
  }
  return tree;
}

// Maps C: to the test machine's folder, knows D: only as a drive that cannot be mapped, and says
// nothing of E:. The refusals for D: and E: therefore have different wording.
struct CommandFixture {
  TestMachine t;
  // The host name is in capitals while the commands print 3rdparty.dat, so the tests also cover
  // finding the list in another letter case.
  TestPath List() const { return t.C("ZOTH/3RDPARTY.DAT"); }
  // The configuration file in whatever letter case it has; a new one is VORLAN.CFG.
  TestPath Config() const {
    // The folder is searched anew on each call, because a run may create the record under another
    // spelling than the test would write. Before any such file exists the call gives VORLAN.CFG,
    // and that is the name the tests write to.
    for (const std::string& name : FolderNames(t.C())) {
      std::string upper = name;
      // toupper is undefined for negative values, which a plain char can hold, hence the cast to
      // unsigned char.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "VORLAN.CFG") return t.C(name);
    }
    return t.C("VORLAN.CFG");
  }

  // An empty dir stands for a command given without DIR; install and uninstall then turn to the
  // directory stored in the configuration record.
  CommandResult Run(CommandRequest::Kind kind, std::string dir = "", bool dryRun = false) {
    CommandRequest r;
    r.kind = kind;
    r.dir = dir;
    r.dryRun = dryRun;
    r.map.drives['C'] = t.C().string();
    // This reason is quoted in the refusal, as in "it is a CD-ROM drive (dosbox.conf), which has
    // no host directory", so the expected texts depend on its exact wording.
    r.unmappable['D'] = "a CD-ROM drive (dosbox.conf)";
    return RunCommand(t.machine, r);
  }
};

using Kind = CommandRequest::Kind;

// Looks for text anywhere within a line, so callers can leave out parts that vary, such as the
// system's own error text after an opening parenthesis. With no lines at all the result is false,
// even for an empty text.
bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Used only for the messages of failed checks, to show everything the command said.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& line : lines) s += line + "\n";
  return s;
}

// The outcomes of install and uninstall: exit code, a line that says why (a refused directory
// on stderr), and the files after.
TEST(Commands, InstallAndUninstallOutcomes) {
  const std::string full = Lines(17, "M");
  const std::string record = ConfigRecord("C:\\ZOTH\\");
  struct Case {
    const char* name;
    std::string list;    // "<missing>" for none
    std::string config;  // "<missing>" for none
    Kind kind;
    std::string dir;
    int exitCode;
    std::string says;         // on stdout, or with "E:" in front on stderr
    std::string listAfter;    // "" for unchanged
    std::string configAfter;  // "" for unchanged
  } cases[] = {
      {"install into a fresh list", kList, "<missing>", Kind::kInstall, "C:\\ZOTH\\", 0,
       "installed in C:\\ZOTH\\", kList + kEntry, record},
      {"install takes the stored directory", kList, record, Kind::kInstall, "", 0,
       "added line: Vorlan * C:\\ZOTH\\", kList + kEntry, ""},
      {"install when installed already", kList + kEntry, record, Kind::kInstall, "C:\\zoth\\", 1,
       "not installed: the module is listed already in C:\\zoth\\3rdparty.dat", "", ""},
      {"install into a full list", full, "<missing>", Kind::kInstall, "C:\\ZOTH\\", 1,
       "C:\\ZOTH\\3rdparty.dat has 17 active lines; the entry is added only to a list of at "
       "most 16",
       "", ""},
      {"install where there is no host list", kList, "<missing>", Kind::kInstall, "C:\\GAME\\", 1,
       "E:vorlan-install: not installed: C:\\GAME\\ is not a folder (", "", ""},
      {"install on a drive that cannot be mapped", kList, "<missing>", Kind::kInstall, "D:\\ZOTH\\",
       1,
       "E:vorlan-install: not installed: D: is not a mapped drive: it is a CD-ROM drive "
       "(dosbox.conf), which has no host directory; give one with --drive D=DIR",
       "", ""},
      {"install on a drive not mapped at all", kList, "<missing>", Kind::kInstall, "E:\\ZOTH\\", 1,
       "E:vorlan-install: not installed: E: is not a mapped drive; give it with --drive E=DIR", "",
       ""},
      {"install without DIR and nothing stored", kList, "<missing>", Kind::kInstall, "", kExitUsage,
       "E:install wants DIR", "", ""},
      {"install without DIR and an empty stored directory", kList, ConfigRecord(""), Kind::kInstall,
       "", kExitUsage, "E:install wants DIR", "", ""},
      {"uninstall", kList + kEntry, record, Kind::kUninstall, "", 0, "uninstalled from C:\\ZOTH\\",
       kList, "<missing>"},
      {"uninstall a DIR the record names in another letter case", kList + kEntry, record,
       Kind::kUninstall, "C:\\zoth\\", 0, "uninstalled from C:\\zoth\\", kList, "<missing>"},
      {"uninstall when not listed and nothing stored", kList, "<missing>", Kind::kUninstall,
       "C:\\ZOTH\\", 1, "not installed: the module is not listed in C:\\ZOTH\\3rdparty.dat", "",
       ""},
      {"uninstall with nothing stored and no DIR", kList + kEntry, "<missing>", Kind::kUninstall,
       "", 1, "not installed: there is no \\Vorlan.Cfg; give uninstall DIR", "", ""},
      {"uninstall with an empty stored directory", kList + kEntry, ConfigRecord(""),
       Kind::kUninstall, "", 1,
       "not installed: no directory is stored in \\Vorlan.Cfg; give uninstall DIR", "", ""},
      {"uninstall where the stored directory has no host list", "<missing>", record,
       Kind::kUninstall, "", 1, "E:vorlan-install: not uninstalled: C:\\ZOTH\\ is not a folder (",
       "", ""},
      {"install into a folder without a host list", kList, "<missing>", Kind::kInstall, "C:\\", 1,
       "E:vorlan-install: not installed: no 3rdparty.dat in C:\\ (", "", ""},
      {"install given the host list instead of its folder", kList, "<missing>", Kind::kInstall,
       "C:\\ZOTH\\3RDPARTY.DAT\\", 1,
       "E:vorlan-install: not installed: C:\\ZOTH\\3RDPARTY.DAT\\ is the host list itself, not "
       "its folder: give C:\\ZOTH\\",
       "", ""},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    if (c.list != "<missing>") WriteHostFile(f.List(), c.list);
    if (c.config != "<missing>") WriteHostFile(f.Config(), c.config);
    CommandResult r = f.Run(c.kind, c.dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << Joined(r.out) << Joined(r.err);
    if (c.says.rfind("E:", 0) == 0) {
      EXPECT_TRUE(Has(r.err, c.says.substr(2))) << c.name << "\n" << Joined(r.err);
      EXPECT_EQ(r.err.size(), 1u) << c.name << "\n" << Joined(r.err);
    } else {
      EXPECT_TRUE(Has(r.out, c.says)) << c.name << "\n" << Joined(r.out);
    }
    EXPECT_EQ(ReadHostFile(f.List()), c.listAfter.empty() ? c.list : c.listAfter) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), c.configAfter.empty() ? c.config : c.configAfter) << c.name;
    EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX"))) << c.name;
  }
}

TEST(Commands, InstallTellsTheLinesAndFilesItChanged) {
  CommandFixture f;
  WriteHostFile(f.List(), kList);
  CommandResult r = f.Run(Kind::kInstall, "C:\\ZOTH\\");
  // The conditional keeps back() from being called on an empty err, which would be undefined.
  ASSERT_EQ(r.exitCode, 0) << (r.err.empty() ? "" : r.err.back());
  std::string host = f.t.C().string();
  std::vector<std::string> expected = {
      "added line: Vorlan * C:\\ZOTH\\",
      "added line: `#T`5he `#V`5orlan `#Q`5uessel",
      "wrote C:\\ZOTH\\3rdparty.dat (" + host + "/ZOTH/3RDPARTY.DAT)",
      "",  // the configuration file, below
      "installed in C:\\ZOTH\\",
  };
  // The configuration file's host name is the one it was created with.
  std::string created;
  // The host list lies in the ZOTH folder, so the one plain file expected at the top of C: is the
  // new record. Its host name is taken from the disk, while the DOS name in the message is fixed
  // as C:\Vorlan.Cfg.
  for (const std::string& name : FolderNames(f.t.C())) {
    if (!IsFolder(f.t.C(name))) created = name;
  }
  expected[3] = "created C:\\Vorlan.Cfg (" + host + "/" + created + ")";
  // Comparing the whole vector also fixes the order: the added lines, the list written, the record
  // created, and the summary last.
  EXPECT_EQ(r.out, expected);
  EXPECT_TRUE(r.err.empty()) << Joined(r.err);
}

// A failing file operation ends the command with the DOS error number and the report, after
// the files changed before it.
TEST(Commands, AFailingFileOperationGivesItsDosErrorNumber) {
  CommandFixture f;
  WriteHostFile(f.List(), kList);
  // A read-only list can still be read, so install gets as far as writing it and fails there with
  // DOS error 5, access denied.
  MakeReadOnly(f.List());
  CommandResult r = f.Run(Kind::kInstall, "C:\\ZOTH\\");
  EXPECT_EQ(r.exitCode, 5);
  // Stops the test here if there are fewer lines, because err[0] is indexed next.
  ASSERT_GE(r.err.size(), 2u) << Joined(r.err);
  EXPECT_EQ(r.err[0].rfind("Runtime error 005 at 1000:0030.", 0), 0u) << r.err[0];
  EXPECT_TRUE(Has(r.err, "3RDPARTY.DAT")) << Joined(r.err);
  EXPECT_EQ(ReadHostFile(f.List()), kList);
  // The list is written before the record, so a failure at the list must leave no record behind.
  EXPECT_EQ(ReadHostFile(f.Config()), "<missing>");

  // The configuration record cannot be written: the list written first is put back, so it
  // is not told as written; the put-back line says what became of it.
  CommandFixture g;
  WriteHostFile(g.List(), kList);
  // The list can be written this time and only the record fails, which is what makes the command
  // undo its first change.
  MakeFolders(g.t.C("Vorlan.Cfg"));  // a directory where the record goes
  CommandResult s = g.Run(Kind::kInstall, "C:\\ZOTH\\");
  EXPECT_EQ(s.exitCode, 5) << Joined(s.out) << Joined(s.err);
  EXPECT_TRUE(Has(s.err, "Runtime error 005")) << Joined(s.err);
  EXPECT_EQ(ReadHostFile(g.List()), kList);
  // A "wrote" line would carry the host path with 3RDPARTY.DAT in capitals, so its absence shows
  // that the undone write is not reported.
  EXPECT_FALSE(Has(s.out, "3RDPARTY.DAT")) << Joined(s.out);
  EXPECT_TRUE(Has(s.err, "3rdparty.dat was put back as it was before this run")) << Joined(s.err);
}

TEST(Commands, StatusLinesAndExitCode) {
  CommandFixture f;
  WriteHostFile(f.List(), kList + kEntry);
  WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
  std::string host = f.t.C().string();
  CommandResult r = f.Run(Kind::kStatus);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, (std::vector<std::string>{
                       "drive C: " + host,
                       "drive D: not mapped, a CD-ROM drive (dosbox.conf)",
                       "C: is the working directory: no",
                       "current directory: C:\\",
                       "configuration file: C:\\Vorlan.Cfg",
                       "configuration file path: " + host + "/VORLAN.CFG",
                       "configuration file present: yes",
                       "stored directory: C:\\ZOTH\\",
                       "directory: C:\\ZOTH\\",
                       "host list: C:\\ZOTH\\3rdparty.dat",
                       "host list path: " + host + "/ZOTH/3RDPARTY.DAT",
                       "active lines: 4",
                       "active line limit: 16",
                       "listed: yes",
                       "state: installed",
                       "room left: 12",
                       "entries that can still be added: 7",
                       "entries: 2",
                       "entry 1: MOD1 * C:\\ZOTH\\M1\\",
                       "entry 1 title: The first",
                       "entry 2 (this module): Vorlan * C:\\ZOTH\\",
                       "entry 2 title: `#T`5he `#V`5orlan `#Q`5uessel",
                       "other active lines: 0",
                   }));
  EXPECT_TRUE(r.err.empty()) << Joined(r.err);

  // Not installed: no record at all, a list gone. Half installed: a record of a list without
  // the entry, which status names the mend of.
  CommandFixture none;
  CommandResult n = none.Run(Kind::kStatus);
  EXPECT_EQ(n.exitCode, 1);
  EXPECT_TRUE(Has(n.out, "stored directory: none"));
  EXPECT_TRUE(Has(n.out, "state: not installed"));

  CommandFixture unlisted;
  WriteHostFile(unlisted.List(), kList);
  WriteHostFile(unlisted.Config(), ConfigRecord("C:\\ZOTH\\"));
  CommandResult u = unlisted.Run(Kind::kStatus);
  EXPECT_EQ(u.exitCode, 1);
  EXPECT_TRUE(Has(u.out, "active lines: 2"));
  EXPECT_TRUE(Has(u.out, "listed: no"));
  EXPECT_TRUE(Has(u.out,
                  "state: half installed: \\Vorlan.Cfg names C:\\ZOTH\\, but "
                  "C:\\ZOTH\\3rdparty.dat does not list the module"))
      << Joined(u.out);
  EXPECT_TRUE(Has(u.out, "mend with the same drive map: uninstall C:\\ZOTH\\"));
  EXPECT_TRUE(Has(u.out, "mend command: vorlan-install uninstall 'C:\\ZOTH\\'")) << Joined(u.out);

  CommandFixture gone;
  WriteHostFile(gone.Config(), ConfigRecord("D:\\ZOTH\\"));
  CommandResult g = gone.Run(Kind::kStatus);
  EXPECT_EQ(g.exitCode, 1);
  EXPECT_TRUE(Has(g.out, "host list error: ")) << Joined(g.out);
  EXPECT_TRUE(Has(g.out,
                  "host list error: D: is not a mapped drive: it is a CD-ROM drive "
                  "(dosbox.conf), which has no host directory; give one with --drive D=DIR"))
      << Joined(g.out);
  EXPECT_TRUE(Has(g.out, "state: not installed"));

  CommandFixture shortRecord;
  WriteHostFile(shortRecord.Config(), "short");
  CommandResult sr = shortRecord.Run(Kind::kStatus);
  EXPECT_EQ(sr.exitCode, 1);
  EXPECT_TRUE(Has(sr.out, "configuration file error: ")) << Joined(sr.out);

  // On a C: that nothing maps, status runs and says so on stderr too.
  CommandFixture guessed;
  CommandRequest request;
  request.map.drives['C'] = guessed.t.C().string();
  request.cIsWorkingDir = true;
  CommandResult w = RunCommand(guessed.t.machine, request);
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_TRUE(Has(w.out, "C: is the working directory: yes"));
  EXPECT_EQ(w.err, std::vector<std::string>{"vorlan-install: C: is the working directory, " +
                                            request.map.drives['C'] +
                                            ", as nothing maps it; map the emulator's C: with "
                                            "--drive C=DIR, --drive C=. or --dosbox-conf FILE"});
}

// A game moved, list and all, from C:\BBS\ZOTH to C:\GAMES\ZOTH, or copied there: its list's
// entry still names the old folder. Status says so and never "installed"; install makes the
// entry name the folder it is in (a copy is refused: the record holds one folder); uninstall
// takes the entry out whatever it names, and the record with it when that names the old
// folder and no list there holds the entry. After each command, status of the stored
// directory.
TEST(Commands, MovedAndCopiedGames) {
  const std::string oldDir = "C:\\BBS\\ZOTH\\";
  const std::string newDir = "C:\\GAMES\\ZOTH\\";
  const std::string oldList = "BBS/ZOTH/3RDPARTY.DAT";
  const std::string newList = "GAMES/ZOTH/3RDPARTY.DAT";
  // Lone LF and CR line ends and a Ctrl-Z tail: a rename leaves them all as they are.
  const std::string moved = "; mods\nMOD1 * C:\\GAMES\\ZOTH\\M1\\\rThe first\r\nVorlan * " +
                            oldDir + "\r\n" + std::string(kEntryTitle) + "\r\n\x1a junk";
  const std::string renamed = "; mods\nMOD1 * C:\\GAMES\\ZOTH\\M1\\\rThe first\r\nVorlan * " +
                              newDir + "\r\n" + std::string(kEntryTitle) + "\r\n\x1a junk";
  const std::string unlisted = "; mods\r\nMOD1 * C:\\GAMES\\ZOTH\\M1\\\r\nThe first\r\n\x1a junk";
  const std::string original = kList + EntryLines(oldDir);
  const std::string why =
      "the entry in " + newDir + "3rdparty.dat names " + oldDir + ", not the folder it is in";
  struct Case {
    const char* name;
    std::string copy;    // the list left in C:\BBS\ZOTH, "" for none
    std::string record;  // "" for none
    Kind kind;
    int exitCode;
    std::string says;  // the state line of status, or a line of install and uninstall
    std::string mend;
    std::string listAfter;  // of C:\GAMES\ZOTH, "" for unchanged
    std::string recordAfter;
    std::string stateAfter;  // of status with no DIR
  } cases[] = {
      {"status, the record left naming the old folder", "", oldDir, Kind::kStatus, 1,
       "state: moved: " + why + ", and so does \\Vorlan.Cfg", "install " + newDir, "", oldDir,
       "state: not installed"},
      {"status, no record", "", "", Kind::kStatus, 1,
       "state: moved: " + why + ", and \\Vorlan.Cfg is missing", "install " + newDir, "", "", ""},
      {"status, the record naming the new folder", "", newDir, Kind::kStatus, 1,
       "state: moved: " + why, "install " + newDir, "", newDir, "state: moved: " + why},
      {"status of a copy", original, oldDir, Kind::kStatus, 1,
       "state: copied: " + why + "; the module is installed there, and \\Vorlan.Cfg names it",
       "uninstall " + newDir, "", oldDir, "state: installed"},
      {"install", "", oldDir, Kind::kInstall, 0, "changed it to: Vorlan * " + newDir, "", renamed,
       newDir, "state: installed"},
      {"install with no record", "", "", Kind::kInstall, 0, "changed line: Vorlan * " + oldDir, "",
       renamed, newDir, "state: installed"},
      {"install into a copy", original, oldDir, Kind::kInstall, 1,
       "not installed: the module is installed in " + oldDir, "", "", oldDir, "state: installed"},
      {"uninstall", "", oldDir, Kind::kUninstall, 0, "uninstalled from " + newDir, "", unlisted, "",
       ""},
      {"uninstall a copy", original, oldDir, Kind::kUninstall, 0,
       "\\Vorlan.Cfg names " + oldDir + ", not " + newDir + ", and stays", "", unlisted, oldDir,
       "state: installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    WriteHostFile(f.t.C(newList), moved);
    if (!c.copy.empty()) WriteHostFile(f.t.C(oldList), c.copy);
    if (!c.record.empty()) WriteHostFile(f.Config(), ConfigRecord(c.record));
    CommandResult r = f.Run(c.kind, newDir);
    EXPECT_EQ(r.exitCode, c.exitCode) << Joined(r.out) << Joined(r.err);
    EXPECT_TRUE(Has(r.out, c.says)) << Joined(r.out);
    EXPECT_FALSE(Has(r.out, "state: installed")) << Joined(r.out);
    if (!c.mend.empty()) {
      EXPECT_TRUE(Has(r.out, "mend with the same drive map: " + c.mend)) << Joined(r.out);
    }
    EXPECT_EQ(ReadHostFile(f.t.C(newList)), c.listAfter.empty() ? moved : c.listAfter);
    EXPECT_EQ(ReadHostFile(f.t.C(oldList)), c.copy.empty() ? "<missing>" : c.copy);
    EXPECT_EQ(ReadHostFile(f.Config()),
              c.recordAfter.empty() ? "<missing>" : ConfigRecord(c.recordAfter));
    if (!c.stateAfter.empty()) {
      CommandResult after = f.Run(Kind::kStatus);
      EXPECT_TRUE(Has(after.out, c.stateAfter)) << Joined(after.out);
    }
  }
}

// What status tells of the list's contents: the modules' entries (a title is the line after a
// name line unless that is a comment or another name line), the module's own marked, the
// other active lines, and the room left before the list holds more than 16.
TEST(Commands, StatusListsTheEntriesAndTheRoomLeft) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> tail;  // from "room left" on
  } cases[] = {
      {"entries with and without titles",
       "GRIM * C:\\G\\\r\n; c\r\nLORD * C:\\L\\\r\nVorlan * C:\\ZOTH\\\r\nT\r\n\r\n ;x\r\n",
       {"room left: 10", "entries that can still be added: 6", "entries: 3",
        "entry 1: GRIM * C:\\G\\", "entry 2: LORD * C:\\L\\",
        "entry 3 (this module): Vorlan * C:\\ZOTH\\", "entry 3 title: T", "other active lines: 2",
        "other active line: ", "other active line:  ;x"}},
      {"an empty list is one empty line",
       "",
       {"room left: 15", "entries that can still be added: 8", "entries: 0",
        "other active lines: 1", "other active line: "}},
      {"16 active lines take one more entry",
       Lines(8, "M * C:\\M\\\r\nT"),
       {"room left: 0", "entries that can still be added: 1", "entries: 8"}},
      {"17 active lines take none",
       Lines(17, ";c") + Lines(17, "L"),
       {"room left: 0", "entries that can still be added: 0", "entries: 0",
        "other active lines: 17"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    WriteHostFile(f.List(), c.list);
    CommandResult r = f.Run(Kind::kStatus, "C:\\ZOTH\\");
    auto from = std::find(r.out.begin(), r.out.end(), c.tail.front());
    ASSERT_NE(from, r.out.end()) << Joined(r.out);
    std::vector<std::string> tail(from, std::min(r.out.end(), from + c.tail.size()));
    EXPECT_EQ(tail, c.tail);
  }
}

// A configuration file that is no record of 406 bytes may be the operator's: named with its
// size and host path, it is replaced only by install --backup, which keeps its bytes, and
// uninstall DIR still takes the entry out and leaves it.
TEST(Commands, AConfigurationFileThatIsNoRecord) {
  const std::string foreign(100, 'x');
  const std::string record = ConfigRecord("C:\\ZOTH\\");
  struct Case {
    const char* name;
    std::string list;
    Kind kind;
    std::string dir;
    bool backup;
    bool copyThere;  // a VORLAN.001 is there already
    int exitCode;
    std::string says;  // on stdout, or with "E:" in front on stderr
    std::string listAfter;
    std::string configAfter;  // "" for unchanged
    std::string copyAs;       // the copy's name, when one is made
  } cases[] = {
      {"install refuses to replace it", kList, Kind::kInstall, "C:\\ZOTH\\", false, false, 1,
       "/VORLAN.CFG) is 100 bytes, not a record of 406: it is no record this program wrote, or it "
       "was cut short, so it is not replaced; to keep it as \\VORLAN.001 (or the next free "
       "number) and install: vorlan-install install --backup 'C:\\ZOTH\\'",
       kList, "", ""},
      {"install without DIR cannot know the directory", kList, Kind::kInstall, "", false, false,
       kExitUsage, "E:vorlan-install: install wants DIR: \\Vorlan.Cfg (", kList, "", ""},
      {"install --backup keeps its bytes", kList, Kind::kInstall, "C:\\ZOTH\\", true, false, 0,
       "created C:\\VORLAN.001 (", kList + kEntry, record, "VORLAN.001"},
      {"install --backup takes the next free name", kList, Kind::kInstall, "C:\\ZOTH\\", true, true,
       0, "created C:\\VORLAN.002 (", kList + kEntry, record, "VORLAN.002"},
      {"install --backup completes a half install", kList + kEntry, Kind::kInstall, "C:\\ZOTH\\",
       true, false, 0, "completed the install in C:\\ZOTH\\", kList + kEntry, record, "VORLAN.001"},
      {"uninstall DIR takes the entry out and leaves it", kList + kEntry, Kind::kUninstall,
       "C:\\ZOTH\\", false, false, 0, "/VORLAN.CFG) is 100 bytes, not a record of 406, and stays",
       kList, "", ""},
      {"uninstall without DIR", kList + kEntry, Kind::kUninstall, "", false, false, 1,
       "/VORLAN.CFG) is 100 bytes, not a record of 406, so it names no directory; give uninstall "
       "DIR",
       kList + kEntry, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandFixture f;
    WriteHostFile(f.List(), c.list);
    WriteHostFile(f.Config(), foreign);
    if (c.copyThere) WriteHostFile(f.t.C("VORLAN.001"), "an older copy");
    CommandRequest r;
    r.kind = c.kind;
    r.dir = c.dir;
    r.backup = c.backup;
    r.map.drives['C'] = f.t.C().string();
    CommandResult result = RunCommand(f.t.machine, r);
    EXPECT_EQ(result.exitCode, c.exitCode) << Joined(result.out) << Joined(result.err);
    bool onErr = c.says.rfind("E:", 0) == 0;
    EXPECT_TRUE(Has(onErr ? result.err : result.out, onErr ? c.says.substr(2) : c.says))
        << Joined(result.out) << Joined(result.err);
    EXPECT_EQ(ReadHostFile(f.List()), c.listAfter);
    EXPECT_EQ(ReadHostFile(f.Config()), c.configAfter.empty() ? foreign : c.configAfter);
    if (!c.copyAs.empty()) {
      EXPECT_EQ(ReadHostFile(f.t.C(c.copyAs)), foreign);
    }
    EXPECT_EQ(ReadHostFile(f.t.C("VORLAN.001")), c.copyThere        ? "an older copy"
                                                 : c.copyAs.empty() ? "<missing>"
                                                                    : foreign);
  }

  // A record that cannot be opened or read ends with its DOS error, and the explanation says
  // what the operator can do.
  int named = 0;
  for (int failAt = 1; failAt < 40; ++failAt) {
    CommandFixture g;
    WriteHostFile(g.List(), kList);
    WriteHostFile(g.Config(), record);
    FaultInjectingFiles faulty(*g.t.hostFiles);
    faulty.FailAt(failAt, kDosAccessDenied);
    g.t.machine.files = &faulty;
    CommandResult r = g.Run(Kind::kInstall, "C:\\OTHER\\");
    if (r.err.empty() || (r.err[0].rfind("Runtime error 005 at 1100:0010.", 0) != 0 &&
                          r.err[0].rfind("Runtime error 005 at 1100:0020.", 0) != 0)) {
      continue;
    }
    ++named;
    EXPECT_EQ(r.exitCode, kDosAccessDenied);
    EXPECT_TRUE(Has(r.err,
                    "; nothing was changed: give this user read and write access to "
                    "\\Vorlan.Cfg, or move it away if it is not this program's"))
        << Joined(r.err);
    EXPECT_EQ(ReadHostFile(g.Config()), record);
  }
  EXPECT_GT(named, 0) << "no run failed at the record's open or read";

  // Status names it, and the install that mends the half install keeps a copy.
  CommandFixture f;
  WriteHostFile(f.List(), kList + kEntry);
  WriteHostFile(f.Config(), foreign);
  CommandResult st = f.Run(Kind::kStatus, "C:\\ZOTH\\");
  EXPECT_EQ(st.exitCode, 1);
  EXPECT_TRUE(Has(st.out, "configuration file error: \\Vorlan.Cfg (" + f.t.C().string() +
                              "/VORLAN.CFG) is 100 bytes, not a record of 406: "))
      << Joined(st.out);
  EXPECT_TRUE(Has(st.out,
                  "state: half installed: C:\\ZOTH\\3rdparty.dat lists the module, but "
                  "\\Vorlan.Cfg is 100 bytes, not a record of 406"))
      << Joined(st.out);
  EXPECT_TRUE(Has(st.out, "mend with the same drive map: install --backup C:\\ZOTH\\"));
  EXPECT_TRUE(Has(st.out, "mend command: vorlan-install install --backup 'C:\\ZOTH\\'"));
}

// Status writes nothing and takes no lock: a lock held by another program neither delays it
// nor goes away.
TEST(Commands, StatusWritesNothingAndTakesNoLock) {
  CommandFixture f;
  WriteHostFile(f.List(), kList + kEntry);
  WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
  WriteHostFile(f.t.C("Vorlan.CfX"), "");
  // Taken after the lock is written, so the comparison below also proves that status left the lock
  // in place.
  auto before = Tree(f.t.C());
  CommandResult r = f.Run(Kind::kStatus);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Tree(f.t.C()), before);
  // Waiting for the lock would have been recorded as delays on the test clock.
  EXPECT_TRUE(f.t.clock.delays.empty());
}

// The dry run of each command against the real one: the same exit code and the same lines
// but for "would", and not a byte written by the dry run, not even a lock.
TEST(Commands, DryRunMatchesTheRealRun) {
  struct Case {
    const char* name;
    std::string list;
    std::string config;  // "<missing>" for none
    Kind kind;
    std::string dir;
  } cases[] = {
      {"install", kList, "<missing>", Kind::kInstall, "C:\\ZOTH\\"},
      {"install over a stale record and lock", kList, ConfigRecord("C:\\OLD\\"), Kind::kInstall,
       "C:\\ZOTH\\"},
      {"install from the stored directory", kList, ConfigRecord("C:\\ZOTH\\"), Kind::kInstall, ""},
      {"install when listed", kList + kEntry, "<missing>", Kind::kInstall, "C:\\ZOTH\\"},
      {"install where the entry names another folder", kList + EntryLines("C:\\OLD\\"),
       ConfigRecord("C:\\OLD\\"), Kind::kInstall, "C:\\ZOTH\\"},
      {"install into a full list", Lines(17, "M"), "<missing>", Kind::kInstall, "C:\\ZOTH\\"},
      {"install without DIR", kList, "<missing>", Kind::kInstall, ""},
      {"uninstall", kList + kEntry + "after\r\n", ConfigRecord("C:\\ZOTH\\"), Kind::kUninstall, ""},
      {"uninstall when not listed", kList, ConfigRecord("C:\\ZOTH\\"), Kind::kUninstall, ""},
      {"uninstall with nothing stored", kList, "<missing>", Kind::kUninstall, ""},
  };
  auto real = [](std::string line) {
    const std::pair<const char*, const char*> verbs[] = {
        {"would add line: ", "added line: "},
        {"would change line: ", "changed line: "},
        {"would change it to: ", "changed it to: "},
        {"would remove line: ", "removed line: "},
        {"would write ", "wrote "},
        {"would create ", "created "},
        {"would erase ", "erased "},
        {"would install in ", "installed in "},
        {"would complete the install in ", "completed the install in "},
        {"would uninstall from ", "uninstalled from "},
    };
    for (const auto& [dry, done] : verbs) {
      if (line.rfind(dry, 0) == 0) return done + line.substr(std::string(dry).size());
    }
    return line;
  };
  for (const Case& c : cases) {
    CommandFixture f;
    WriteHostFile(f.List(), c.list);
    if (c.config != "<missing>") WriteHostFile(f.Config(), c.config);
    if (std::string(c.name).find("lock") != std::string::npos) {
      WriteHostFile(f.t.C("Vorlan.CfX"), "");  // stale: the real run erases it after 9 waits
    }
    auto before = Tree(f.t.C());
    CommandResult dry = f.Run(c.kind, c.dir, true);
    EXPECT_EQ(Tree(f.t.C()), before) << c.name;

    CommandResult done = f.Run(c.kind, c.dir, false);
    EXPECT_EQ(dry.exitCode, done.exitCode) << c.name;
    std::vector<std::string> expected;
    for (const std::string& line : dry.out) expected.push_back(real(line));
    EXPECT_EQ(expected, done.out) << c.name;
    EXPECT_EQ(dry.err, done.err) << c.name;
  }
}

}  // namespace

namespace {

// find lists every folder of the drives that holds a list, by the DOS directory DOSBox
// shows for it, and whether the module is listed there; deep folders DOS cannot reach and
// lists that cannot be read are told as such.
TEST(Commands, FindListsTheGameFoldersOfEveryDrive) {
  CommandFixture f;
  WriteHostFile(f.List(), kList + kEntry);
  WriteHostFile(f.t.C("BBS Games/Zoth/3rdparty.dat"), kList);
  std::string deep = "AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA";
  WriteHostFile(f.t.C(deep + "/3RDPARTY.DAT"), kList);
  WriteHostFile(f.t.C("BIG/3RDPARTY.DAT"), std::string(kHostListMaxBytes + 1, 'x'));
  WriteHostFile(f.t.C("NOTES/3RDPARTY.TXT"), kList);
  CommandResult r = f.Run(Kind::kFind);
  const std::string c = f.t.C().string();
  const std::string deepDos =
      "C:\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\AAAAAAAA\\";
  const std::vector<std::string> found = {
      "game folder: " + deepDos + " (" + c + "/" + deep + "), listed: unknown, " + deepDos +
          " is too long for DOS: with a file name of 12 characters it makes 87, and DOSBox "
          "opens at most 81",
      "game folder: C:\\BBSGAM~1\\ZOTH\\ (" + c + "/BBS Games/Zoth), listed: no",
      "game folder: C:\\BIG\\ (" + c + "/BIG), listed: unknown, read C:\\BIG\\3rdparty.dat (" + c +
          "/BIG/3RDPARTY.DAT) failed: the host list is 1048577 bytes; a list of at most 1048576 "
          "bytes (1 MiB) is read, and a real one is a few hundred",
      "game folder: C:\\ZOTH\\ (" + c + "/ZOTH), listed: yes",
      "searched: C: (" + c + "), 14 folders, 4 game folders",
      "not searched: D:, a CD-ROM drive (dosbox.conf)"};
  EXPECT_EQ(r.out, found);
  EXPECT_EQ(Joined(r.err), "");
  EXPECT_EQ(r.exitCode, 0);

  RemovePath(f.t.C("ZOTH"));
  RemovePath(f.t.C("BBS Games"));
  RemovePath(f.t.C("AAAAAAAA"));
  RemovePath(f.t.C("BIG"));
  r = f.Run(Kind::kFind);
  EXPECT_EQ(Joined(r.out), "searched: C: (" + c +
                               "), 2 folders, 0 game folders\n"
                               "not searched: D:, a CD-ROM drive (dosbox.conf)\n");
  EXPECT_EQ(Joined(r.err),
            "vorlan-install: no folder of the mapped drives holds 3rdparty.dat, "
            "down to 33 folders below each drive's root\n");
  EXPECT_EQ(r.exitCode, kExitNothingDone);
}

}  // namespace
