/*
 * Checks how the module's entry gets into and out of the host list, and how the configuration
 * record goes with it. Most cases write exact list bytes to a test drive, queue the keys that the
 * pauses will read, run RegisterModule or UnregisterModule, and compare the files byte for byte
 * and the screen by row. Wrappers around the drive's file service, or a key source of the test's
 * own, step in at a chosen moment, such as a create, a pause or a replace. They must be hooked
 * into the machine before the run starts.
 */
#include "installer/register.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "installer/hostlist.h"
#include "installer/installer.h"
#include "machine/ending.h"
#include "tests/fixture.h"

namespace {

// The directory must be the one HostListFixture puts in HostDir, as the expected lists are built
// from this text while the installer builds its entry from the session.
const std::string kEntry = EntryLines("C:\\ZOTH\\");

// Numbers the lines from 1, so that a lost or reordered line shows up in a comparison: Lines(2,
// "M") is "M1\r\nM2\r\n". A prefix of ";c" makes them comment lines.
std::string Lines(int n, const std::string& prefix) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += prefix + std::to_string(i) + "\r\n";
  return s;
}

// A fresh drive for one case. No configuration file exists until a test or the installer writes
// one, which the "<missing>" checks rely on.
struct HostListFixture {
  TestMachine t;
  HostListFixture() { t.session.HostDir = "C:\\ZOTH\\"; }
  TestPath List() const { return t.C("ZOTH/3RDPARTY.DAT"); }
  TestPath Config() const { return t.C("VORLAN.CFG"); }
};

// Host lists in which the word is, or is not, the module's entry. For each: whether the
// module counts as listed, and the exact list after an uninstall. An unlisted list must come
// back byte for byte from an install followed by an uninstall.
struct EntryCase {
  const char* name;
  std::string before;
  // True when RegisterModule must answer kListed and leave the list alone.
  bool listed;
  std::string afterUninstall;  // for an unlisted list: the list itself, untouched
};

// Two modules of two lines each, a name line and a title. As neighbours of the entry they show
// whether an uninstall takes a line too many or too few.
const std::string kGrim = "GRIM * C:\\GRIM\\\r\n`2Grim's Inn\r\n";
const std::string kLord = "LORD * C:\\LORD\\\r\n`2The Lord's Hall\r\n";

// The uninstall cases fix what goes with the entry's name line: the line after it, if that is a
// title. A comment, another module's name line (blank-led or not) and a Ctrl-Z tail all stay. Two
// tests share the table, the second using just the unlisted cases.
std::vector<EntryCase> EntryCases() {
  const std::string comment = "; Vorlan Quessel: install again after the upgrade\r\n";
  return {
      {"the word in a comment, no entry", comment + kGrim, false, comment + kGrim},
      {"the word in a comment before the entry", comment + kGrim + kEntry + kLord, true,
       comment + kGrim + kLord},
      {"the word in a comment after the entry", kGrim + kEntry + comment + kLord, true,
       kGrim + comment + kLord},
      {"a comment holding a whole entry line", ";Vorlan * C:\\ZOTH\\\r\n" + kGrim, false,
       ";Vorlan * C:\\ZOTH\\\r\n" + kGrim},
      {"the word in another module's title",
       kGrim + "TALES * C:\\TALES\\\r\n`2Port of Vorlan Tales\r\n" + kLord, false,
       kGrim + "TALES * C:\\TALES\\\r\n`2Port of Vorlan Tales\r\n" + kLord},
      {"the word in other modules' name lines",
       "VorlanTales * C:\\VT\\\r\n`2Tales\r\nOLDVorlan * C:\\OV\\\r\n`2Old\r\n", false,
       "VorlanTales * C:\\VT\\\r\n`2Tales\r\nOLDVorlan * C:\\OV\\\r\n`2Old\r\n"},
      {"the entry followed by a comment", kGrim + "Vorlan * C:\\ZOTH\\\r\n; Lord below\r\n" + kLord,
       true, kGrim + "; Lord below\r\n" + kLord},
      {"the entry followed by another module's name line",
       "Vorlan * C:\\ZOTH\\\r\n" + kGrim + kLord, true, kGrim + kLord},
      {"the entry followed by a blank-led name line",
       "Vorlan * C:\\ZOTH\\\r\n  GRIM * C:\\GRIM\\\r\n`2Grim's Inn\r\n", true,
       "  GRIM * C:\\GRIM\\\r\n`2Grim's Inn\r\n"},
      {"the entry as the last line", kGrim + "Vorlan * C:\\ZOTH\\\r\n", true, kGrim},
      {"the entry as the only line", "Vorlan * C:\\ZOTH\\\r\n", true, ""},
      {"two entries: the later one goes", "Vorlan * C:\\OLD\\\r\n`2Old title\r\n" + kGrim + kEntry,
       true, "Vorlan * C:\\OLD\\\r\n`2Old title\r\n" + kGrim},
      {"the entry in other letter case",
       "VORLAN * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\nvorlan * C:\\Z\\\r\n`2t\r\n",
       false,
       "VORLAN * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\nvorlan * C:\\Z\\\r\n`2t\r\n"},
      {"the entry with two blanks before the star",
       kGrim + "Vorlan  * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n" + kLord, true,
       kGrim + kLord},
      {"the entry with a tab before the star", "Vorlan\t* C:\\ZOTH\\\r\n`2Vorlan\r\n" + kGrim, true,
       kGrim},
      {"no blank before the star is no entry", "Vorlan* C:\\ZOTH\\\r\n" + kGrim, false,
       "Vorlan* C:\\ZOTH\\\r\n" + kGrim},
      {"a blank-led line is no entry", " Vorlan * C:\\ZOTH\\\r\n" + kGrim, false,
       " Vorlan * C:\\ZOTH\\\r\n" + kGrim},
      {"the word alone is no entry", "Vorlan\r\nVorlan Quessel\r\n" + kGrim, false,
       "Vorlan\r\nVorlan Quessel\r\n" + kGrim},
      {"the entry before a Ctrl-Z tail", kGrim + kEntry + "\x1aVorlan * junk\r\n", true,
       kGrim + "\x1aVorlan * junk\r\n"},
  };
}

TEST(ModuleEntry, ListedAndTheListAfterUninstall) {
  for (const EntryCase& c : EntryCases()) {
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    f.t.keys.Type("  ");  // for the "<MORE>" pauses
    // Comparing the two truth values checks both directions at once: a listed module must give
    // kListed, and an unlisted one must give some other result.
    EXPECT_EQ(RegisterModule(f.t.session) == RegisterResult::kListed, c.listed) << c.name;
    if (!c.listed) {
      // Where the list's lines end, before a Ctrl-Z tail: the entry goes there.
      size_t end = std::min(c.before.find('\x1a'), c.before.size());
      // No unlisted case in the table holds a Ctrl-Z, so find gives npos, min picks the size, and
      // the entry is expected at the very end. These lists all end in CR LF, so no line end has to
      // be supplied before it.
      std::string installed = c.before;
      installed.insert(end, kEntry);
      EXPECT_EQ(ReadHostFile(f.List()), installed) << c.name;
    } else {
      // Finding the entry must not cause a rewrite, not even one that tidies the blanks or the tab
      // before the star.
      EXPECT_EQ(ReadHostFile(f.List()), c.before) << c.name;
    }
    ClearScreen(f.t);  // as the uninstall menu does
    UnregisterModule(f.t.session);
    // For an unlisted case the install has just added an entry, so this proves that the uninstall
    // finds that one and passes over the lookalikes, such as the word in a comment or a title.
    EXPECT_EQ(ReadHostFile(f.List()), c.listed ? c.afterUninstall : c.before)
        << c.name << ": install, then uninstall";
    EXPECT_EQ(f.t.Row(1), "Uninstalled!") << c.name;
  }
}

// Here nothing is installed first, so the lookalikes stand alone and the uninstall must refuse.
TEST(ModuleEntry, AnUnlistedModuleIsNotUninstalled) {
  for (const EntryCase& c : EntryCases()) {
    if (c.listed) continue;
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    // A marker as long as a real record. A deletion would read back as "<missing>" and a rewrite
    // as other bytes, so either would be noticed.
    WriteHostFile(f.Config(), std::string(406, 'x'));
    f.t.keys.Type(" ");
    UnregisterModule(f.t.session);
    EXPECT_EQ(f.t.Row(1), "The Vorlan Quessel has not been installed yet!") << c.name;
    EXPECT_EQ(ReadHostFile(f.List()), c.afterUninstall) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), std::string(406, 'x')) << c.name;
  }
}

// An entry line is the exact word in its exact case at the first column, then at least one blank
// or tab, then a star. A name line is looser: any single word, with blanks allowed before it, but
// still a blank before the star and no leading semicolon. In the table each entry line is also a
// name line.
TEST(ModuleEntry, NameLines) {
  struct Case {
    const char* line;
    bool entry;
    bool nameLine;
  } cases[] = {
      {"Vorlan * C:\\ZOTH\\", true, true},
      {"Vorlan *", true, true},
      {"Vorlan \t *C:\\", true, true},
      {"Vorlan*", false, false},  // one word, no blank before the star
      {"Vorlan", false, false},
      {"Vorlan Quessel * C:\\", false, false},
      {"VorlanX * C:\\", false, true},
      {"vorlan * C:\\", false, true},
      {" Vorlan * C:\\", false, true},
      {";Vorlan * C:\\", false, false},
      {"`2Port of Vorlan Tales", false, false},
      {"GRIM  *  C:\\GRIM\\", false, true},
      {"", false, false},
      {"   ", false, false},
      {"* C:\\", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEntryLine(c.line), c.entry) << c.line;
    EXPECT_EQ(IsModuleNameLine(c.line), c.nameLine) << c.line;
  }
}

// A directory with a byte that could end or break a line of the host list is never written.
TEST(ModuleEntry, ControlBytesInADirectory) {
  // The limits are tested from both sides: 0x1f and 0x7f count as control bytes, 0x80 and 0xff do
  // not. The last two are negative in a signed char, so a plain "less than 0x20" test on char
  // would wrongly catch them.
  const struct {
    // A std::string, as one directory holds a NUL. That case gives its length, 5, because a plain
    // literal would end at the NUL and leave "C:\", which holds no control byte.
    std::string dir;
    bool holds;
  } cases[] = {
      {"C:\\ZOTH\\", false},   {"C:\\ZO TH~1\\", false}, {std::string("C:\\\0\\", 5), true},
      {"C:\\\x01\\", true},    {"C:\\ZOTH\r\n", true},   {"C:\\\x1f\\", true},
      {"C:\\Z\x7fTH\\", true}, {"C:\\Z\x80TH\\", false}, {"C:\\Z\xffTH\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsControlByte(c.dir), c.holds) << c.dir;
}

// The cases separate two kinds of change. Adding an entry gives the lines before it CR LF ends, so
// "A\rB\r" becomes "A\r\nB\r\n" plus the entry. Redirecting an existing entry to this folder
// touches its name line alone and works even in a full list. The folder is compared without regard
// to case: "C:\zoth\" counts as present.
TEST(RegisterModule, HostListCases) {
  struct Case {
    const char* name;
    std::string before;
    bool listed;
    std::string after;  // "" when the list must be untouched
  } cases[] = {
      {"entry present", "A\r\nVorlan * C:\\X\\\r\nVorlan * C:\\zoth\\\r\nB\r\n", true, ""},
      // Moved here, list and all: only its name line changes, every other byte stays.
      {"entry naming another folder", "A\nVorlan  *  C:\\BBS\\ZOTH\\ \nT\rB\x1aJUNK", false,
       "A\nVorlan * C:\\ZOTH\\\nT\rB\x1aJUNK"},
      {"entry naming no folder", "Vorlan *\r\nT", false, "Vorlan * C:\\ZOTH\\\r\nT"},
      {"a full list with the entry naming another folder",
       Lines(17, "M") + "Vorlan * C:\\OLD\\\r\n", false,
       Lines(17, "M") + "Vorlan * C:\\ZOTH\\\r\n"},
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
    EXPECT_EQ(RegisterModule(f.t.session) == RegisterResult::kListed, c.listed) << c.name;
    // An empty "after" stands for "unchanged" and could not express a list that must end up empty.
    // The "empty file" case is not affected, since its expected text is not empty.
    EXPECT_EQ(ReadHostFile(f.List()), c.after.empty() ? c.before : c.after) << c.name;
    // ReadHostFile gives "<missing>" for a file that is not there. The record must be written
    // exactly when the module was not yet listed, so the two truth values have to match.
    EXPECT_EQ(ReadHostFile(f.Config()) == "<missing>", c.listed) << c.name;
  }
}

// The limit is 17 active lines before the install; the 16-line case in HostListCases still gets
// its entry. Only a semicolon in the first column makes a comment, so 15 lines plus an empty one
// and " ;x" also make 17.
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
    EXPECT_EQ(RegisterModule(f.t.session), RegisterResult::kRefused) << c.name;
    EXPECT_EQ(f.t.Row(1), "You currently have too many Zoth Utils installed!");
    EXPECT_EQ(f.t.Row(2), "");
    EXPECT_EQ(f.t.Row(3), "Please remove one (from the 3RDPARTY.DAT file in the ZOTH directory).");
    // One key read means that the message was held once, so the user can read it before the screen
    // moves on.
    EXPECT_EQ(f.t.keys.reads, 1) << "held with the pause";
    EXPECT_EQ(ReadHostFile(f.List()), c.before) << c.name;
    // A refusal must come before anything is written, the record included.
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
  }
}

TEST(RegisterModule, WritesThe406ByteRecordUnderItsLock) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\n");
  // Bytes of an earlier, longer path stay behind the new one's length.
  f.t.session.configRecord.hostPathLength = 12;
  // Copies 12 bytes without a terminator, matching the length set above. The new path is 8 bytes
  // long and overwrites the first 8, which leaves the old bytes 8 to 11, "ATH\", in the buffer.
  std::memcpy(f.t.session.configRecord.hostPath, "D:\\LONGPATH\\", 12);
  f.t.keys.Type(" ");
  EXPECT_EQ(RegisterModule(f.t.session), RegisterResult::kAdded);
  EXPECT_EQ(f.t.Row(2), "Installed!");

  std::string record = ReadHostFile(f.Config());
  // ASSERT rather than EXPECT: on a short record the substr calls below could throw instead of
  // reporting a failure.
  ASSERT_EQ(record.size(), 406u);
  // The path is stored with its length in front: byte 0 is 8, bytes 1 to 8 are the path, and bytes
  // 9 to 12 are the leftover "ATH\".
  EXPECT_EQ(record[0], 8);
  EXPECT_EQ(record.substr(1, 8), "C:\\ZOTH\\");
  EXPECT_EQ(record.substr(9, 4), "ATH\\");
  // The path field runs to byte 255: 13 + 243 = 256. The remaining 150 bytes complete the 406.
  EXPECT_EQ(record.substr(13, 243), std::string(243, '\0'));
  EXPECT_EQ(record.substr(256), std::string(150, '\0'));
  EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
}

// Sees whether the configuration file's lock is there when the file is created.
class LockSpy : public ForwardingFiles {
 public:
  LockSpy(FileService& inner, TestPath lock) : ForwardingFiles(inner), lock_(lock) {}
  // Stays false if the configuration file is never created, so a true value proves both that the
  // create took place and that the lock was there at that time.
  bool lockedAtCreate = false;
  DosResult<FileHandle> Create(const Str255& n) override {
    // Looks before forwarding the call, so it sees the state in which the create begins. The name
    // must be spelled as the installer passes it, whatever the case of the file on the drive.
    if (n == "\\Vorlan.Cfg") lockedAtCreate = PathExists(lock_);
    return inner_.Create(n);
  }

 private:
  TestPath lock_;
};

TEST(RegisterModule, TakesTheLockBeforeWritingTheRecord) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\n");
  LockSpy spy(*f.t.hostFiles, f.t.C("VORLAN.CFX"));
  // The machine keeps a pointer to the spy, so the spy has to live until RegisterModule has
  // returned.
  f.t.machine.files = &spy;
  f.t.keys.Type(" ");
  RegisterModule(f.t.session);
  EXPECT_TRUE(spy.lockedAtCreate);
  EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
}

// SIGHUP's number, which Windows' headers do not have.
constexpr int kHangUp = 1;

// At the "<MORE>" after "Installed!", the end the host's wait makes of a signal (signal) or
// of a terminal that has gone (0).
class EndAtThePause : public KeySource {
 public:
  explicit EndAtThePause(int signal) : signal_(signal) {}
  // Runs when the program asks for a key, which places the end exactly inside the pause.
  uint8_t NextKey() override {
    // A closed terminal ends the program directly, with the code that a hang-up would give: 128 +
    // 1 = 129.
    if (signal_ == 0) EndProgram(128 + kHangUp);
    // A signal takes two steps: the end is first requested, then acted on at a point where the
    // program is waiting.
    RequestEnd(signal_, false);
    ActOnRequestedEnd();
    return ' ';
  }

 private:
  int signal_;
};

// Refuses to create the configuration file.
class NoRecord : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  // Refuses this one name and passes on every other create, so the run fails at the record and not
  // earlier.
  DosResult<FileHandle> Create(const Str255& n) override {
    if (n != "\\Vorlan.Cfg") return inner_.Create(n);
    DosResult<FileHandle> refused;
    // The last text is a marker that the test looks for in the closing lines, to show that the
    // cause reaches the user.
    refused.error = DosError{kDosAccessDenied, "create", n.str(), "", "refused by the test"};
    return refused;
  }
};

// At the pause "Installed!" is already on the screen but the record is not yet written. An end at
// that moment must therefore finish the job, or, if it cannot, put the list back and say so.
TEST(RegisterModule, AnEndAtThePauseAfterInstalledCompletesTheInstall) {
  struct Case {
    const char* name;
    int signal;  // 0: the terminal closed
    bool recordRefused;
  };
  const Case cases[] = {
      {"a hang-up", kHangUp, false},
      {"SIGTERM", SIGTERM, false},
      {"Ctrl-C", SIGINT, false},
      {"a closed terminal", 0, false},
      // What cannot be completed is still put back whole.
      {"a hang-up, and the record cannot be written", kHangUp, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the request on every way out of the loop body, a failed ASSERT included; a request
    // left pending could end the next case's run. Being declared before the fixture, it is
    // destroyed after it.
    struct Cleared {
      ~Cleared() { ClearRequestedEnd(); }
    } cleared;
    HostListFixture f;
    WriteHostFile(f.List(), kGrim);
    EndAtThePause keys(c.signal);
    f.t.machine.keys = &keys;
    NoRecord refusing(*f.t.hostFiles);
    // The wrapper is built in every case but hooked in only here; the other cases use the drive's
    // own file service.
    if (c.recordRefused) f.t.machine.files = &refusing;

    ProgramEnd end = ExpectProgramEnd([&] { RegisterModule(f.t.session); });

    // The usual code for an end by signal: 128 + 15 = 143 for SIGTERM, 128 + 2 = 130 for SIGINT.
    // The closed terminal has signal 0 in the table and counts as a hang-up.
    EXPECT_EQ(end.exitCode, 128 + (c.signal == 0 ? kHangUp : c.signal));
    EXPECT_EQ(f.t.Row(2), "Installed!");
    const std::vector<std::string>& told = f.t.machine.closingLines;
    if (c.recordRefused) {
      // The entry had already been added when the record was refused, so the original bytes here
      // show a real undo.
      EXPECT_EQ(ReadHostFile(f.List()), kGrim);
      EXPECT_EQ(ReadHostFile(f.Config()), "<missing>");
      // Two lines in a fixed order: the cause first, then what was done about it. The ASSERT
      // guards the indexing below.
      ASSERT_EQ(told.size(), 2u);
      EXPECT_NE(told[0].find("refused by the test"), std::string::npos) << told[0];
      EXPECT_NE(told[1].find("was put back as it was before this run"), std::string::npos);
    } else {
      EXPECT_EQ(ReadHostFile(f.List()), kGrim + kEntry);
      EXPECT_EQ(ReadHostFile(f.Config()), ConfigRecord("C:\\ZOTH\\"));
      EXPECT_EQ(told, std::vector<std::string>{"vorlan-install: the job was done to its end "
                                               "before the program ended, as its success had "
                                               "been shown"});
    }
    // Holds for both outcomes: neither the completed install nor the undone one may leave the lock
    // behind, where it would outlive the program.
    EXPECT_FALSE(PathExists(f.t.C("VORLAN.CFX")));
  }
}

// With two entries the last one goes and the first stays with its title. An entry on the last line
// has no title to take along, and a Ctrl-Z after the title is not counted as part of it.
TEST(UnregisterModule, RemovesTheLastEntryAndTheLineAfterIt) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"two entries: the later one goes", "A\r\nVorlan * 1\r\nT1\r\nB\r\nVorlan * 2\r\nT2\r\nC\r\n",
       "A\r\nVorlan * 1\r\nT1\r\nB\r\nC\r\n"},
      {"entry as the last line", "A\r\nVorlan * C:\\\r\n", "A\r\n"},
      {"Ctrl-Z tail kept", "A\r\nVorlan * C:\\\r\nT\r\n\x1a", "A\r\n\x1a"},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    WriteHostFile(f.Config(), std::string(406, 'x'));
    f.t.keys.Type(" ");
    UnregisterModule(f.t.session);
    EXPECT_EQ(ReadHostFile(f.List()), c.after) << c.name;
    // A successful uninstall also removes the record, which the refused one in the next test must
    // keep.
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
    EXPECT_EQ(f.t.Row(1), "Uninstalled!") << c.name;
  }
}

TEST(UnregisterModule, NotInstalledChangesNothingAndHoldsTheLine) {
  HostListFixture f;
  WriteHostFile(f.List(), "A\r\nvorlan\r\n");
  WriteHostFile(f.Config(), std::string(406, 'x'));
  f.t.keys.Type(" ");
  UnregisterModule(f.t.session);
  EXPECT_EQ(f.t.Row(1), "The Vorlan Quessel has not been installed yet!");
  EXPECT_EQ(f.t.keys.reads, 1);
  EXPECT_EQ(ReadHostFile(f.List()), "A\r\nvorlan\r\n");
  EXPECT_EQ(ReadHostFile(f.Config()), std::string(406, 'x'));
}

// A missing record must not stop the uninstall: the entry and its title "T" still go, and "B"
// stays.
TEST(UnregisterModule, WithoutAConfigurationFileStillRewritesTheList) {
  HostListFixture f;
  WriteHostFile(f.List(), "Vorlan * C:\\\r\nT\r\nB\r\n");
  f.t.keys.Type(" ");
  UnregisterModule(f.t.session);
  EXPECT_EQ(ReadHostFile(f.List()), "B\r\n");
  EXPECT_EQ(f.t.Row(1), "Uninstalled!");
}

TEST(RegisterModule, FileFaultsEndWithTheDosErrorAndLeaveTheListWhole) {
  struct Case {
    const char* name;
    // Runs after the ordinary list has been written, so each case spoils a list that would
    // otherwise be accepted.
    std::function<void(HostListFixture&)> arrange;
    int code;
  } cases[] = {
      {"read-only host list", [](HostListFixture& f) { MakeReadOnly(f.List()); }, 5},
      {"host list is a directory",
       [](HostListFixture& f) {
         // The file has to go first, since a directory cannot be made under a name that a file
         // holds.
         RemovePath(f.List());
         MakeFolders(f.List());
       },
       5},
      {"no host list", [](HostListFixture& f) { RemovePath(f.List()); }, 2},
  };
  for (const Case& c : cases) {
    HostListFixture f;
    WriteHostFile(f.List(), "A\r\nB\r\n");
    c.arrange(f);
    // Read after the fault is arranged, so that the later comparison also works for a directory or
    // a missing file: the reading must simply be the same before and after.
    std::string before = ReadHostFile(f.List());
    f.t.keys.Type(" ");
    ProgramEnd end = ExpectProgramEnd([&] { RegisterModule(f.t.session); });
    EXPECT_EQ(end.exitCode, c.code) << c.name;
    ASSERT_EQ(end.restoredLines.size(), 1u) << c.name;
    // 17 characters are "Runtime error " (14) and a three-digit code: code 5 gives "Runtime error
    // 005". The address that follows is left out of the comparison.
    EXPECT_EQ(end.restoredLines[0].substr(0, 17),
              "Runtime error " + std::string(c.code < 10 ? "00" : "") + std::to_string(c.code))
        << c.name;
    ASSERT_EQ(end.stderrLines.size(), 1u);
    EXPECT_NE(end.stderrLines[0].find("3rdparty.dat"), std::string::npos) << end.stderrLines[0];
    EXPECT_EQ(ReadHostFile(f.List()), before) << c.name;
    EXPECT_EQ(ReadHostFile(f.Config()), "<missing>") << c.name;
  }
}

// Another program writes the list at the pause between this run's read and its replace: it
// appends a line there on the first `times` replaces (every one with -1), or puts the
// module's entry in itself, as a second copy of the program would.
class WriterAtTheReplace : public ForwardingFiles {
 public:
  WriterAtTheReplace(FileService& inner, TestPath list, int times, bool entry)
      : ForwardingFiles(inner), list_(std::move(list)), times_(times), entry_(entry) {}
  DosResult<ReplaceResult> Replace(FileHandle r, std::string_view e, std::string_view b) override {
    // A count of -1 only moves further from zero, so it writes at every replace; a positive count
    // runs out.
    if (times_ != 0) {
      --times_;
      ++written;
      std::string line = entry_ ? kEntry : "; other " + std::to_string(written) + "\r\n";
      // The write comes before the forwarded call, so the real Replace meets a list that differs
      // from the one the program read and has to notice it.
      WriteHostFile(list_, ReadHostFile(list_) + line);
      appended += line;
    }
    // Counts attempts, including those that the real Replace then turns down.
    ++replaces;
    return inner_.Replace(r, e, b);
  }
  int replaces = 0;
  int written = 0;
  std::string appended;

 private:
  TestPath list_;
  int times_;
  bool entry_;
};

// Another program's change between the read and the replace is never lost: the list is read
// again and the edit made anew on it; a list that keeps changing is left as it is.
TEST(OtherWriters, ALineAddedMeanwhileSurvivesTheRewrite) {
  const std::string list = "; modules\r\n" + kGrim;
  struct Case {
    const char* name;
    bool install;
    std::string before;
    int times;   // the other program's writes, at as many replaces; -1 at every one
    bool entry;  // it writes the module's entry (a second copy installing)
    int code;    // 0 when the run returns
    // Normally one more than the interfering writes: four writes cost four failed tries and the
    // fifth succeeds. When another copy adds the entry, the list read again already holds it and
    // no second try is made, so 1. A list that never settles is given up after 5.
    int replaces;
    bool listedAfter;
  } cases[] = {
      {"install, one line meanwhile", true, list, 1, false, 0, 2, true},
      {"install, four lines at four tries", true, list, 4, false, 0, 5, true},
      {"uninstall, two lines meanwhile", false, list + kEntry, 2, false, 0, 3, false},
      {"install, another copy installs meanwhile", true, list, 1, true, 0, 1, true},
      {"install, the list keeps changing", true, list, -1, false, kDosSharingViolation, 5, false},
      {"uninstall, the list keeps changing", false, list + kEntry, -1, false, kDosSharingViolation,
       5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostListFixture f;
    WriteHostFile(f.List(), c.before);
    if (!c.install) WriteHostFile(f.Config(), ConfigRecord("C:\\ZOTH\\"));
    WriterAtTheReplace writer(*f.t.hostFiles, f.List(), c.times, c.entry);
    f.t.machine.files = &writer;
    f.t.keys.Type("  ");
    // Some cases return and others end the program, so the outcome is captured either way; a
    // return counts as code 0 below.
    RunOutcome out = RunUntilEnd([&] {
      if (c.install)
        RegisterModule(f.t.session);
      else
        UnregisterModule(f.t.session);
    });
    EXPECT_EQ(out.ended() ? out.end.exitCode : 0, c.code);
    EXPECT_EQ(writer.replaces, c.replaces);
    std::string after = ReadHostFile(f.List());
    if (c.code != 0) {
      // Nothing replaced: the list as the other program left it.
      EXPECT_EQ(after, c.before + writer.appended);
      ASSERT_EQ(out.end.restoredLines.size(), 1u);
      EXPECT_EQ(out.end.restoredLines[0], "Runtime error 032 at 1000:00C0.");
      EXPECT_NE(out.end.stderrLines[0].find("kept changing"), std::string::npos)
          << out.end.stderrLines[0];
      // The record follows the list: after a failed install it was never written, and after a
      // failed uninstall it is still there unchanged.
      EXPECT_EQ(ReadHostFile(f.Config()), c.install ? "<missing>" : ConfigRecord("C:\\ZOTH\\"));
      continue;
    }
    // The list without any entry. The uninstall cases start from list + kEntry, so their "before"
    // cannot serve as the base.
    std::string base = c.install ? c.before : list;
    // With one foreign line, an install expects base, "; other 1", then the entry, since the edit
    // is made anew on the longer list. An uninstall cuts the entry from between the base and the
    // foreign lines. If another copy installed, its entry must stand there once, not twice.
    std::string expected = c.entry     ? base + kEntry
                           : c.install ? base + writer.appended + kEntry
                                       : base + writer.appended;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.find("Vorlan * ") != std::string::npos, c.listedAfter);
  }
}

}  // namespace
