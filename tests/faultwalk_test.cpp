// The fault-injection walk: every file operation of an install (fresh, from the prompt) and
// of an uninstall fails in turn, with each of the errors a full disk, a refused access and
// a failing disk give. After each run the host list and the configuration file are both new
// or both as before, byte for byte (a host list written before the failure is put back), a
// failure was reported as the DOS error it was, and the same operation run again without
// faults succeeds.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dosfs/trackedfiles.h"
#include "installer/commands.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

const std::string kList = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
// The same list as some editor left it: a lone LF and a Ctrl-Z at the end. An install
// writes it back with CR LF; putting it back gives these bytes.
const std::string kListAsFound = "; modules\nGRIM * C:\\ZOTH\\GRIM\\\r\n\x1a";
const std::string kEntry = EntryLines("C:\\zoth\\");
const std::string kMissing = "<missing>";

struct Files {
  std::string list;
  std::string config;
};

enum class Operation { kInstall, kUninstall };

struct Walk {
  Operation op;
  Files before;
  Files after;
  // The keys of the whole operation; enough for every path a fault can send it down (a
  // failed existence test asks for the directory once more).
  const char* keys;
};

const Walk kInstallWalk{Operation::kInstall,
                        {kListAsFound, kMissing},
                        {kList + kEntry + "\x1a", ConfigRecord("C:\\zoth\\")},
                        "\r\r\r\rQ"};
const Walk kUninstallWalk{Operation::kUninstall,
                          {kList + kEntry, ConfigRecord("C:\\zoth\\")},
                          {kList, kMissing},
                          "\rU Q"};

RunOutcome RunOperation(TestMachine& t, const char* keys) {
  t.keys.keys.clear();
  t.keys.Type(keys);
  // Each operation is a run of its own: a fresh session on the machine.
  InstallSession session(t.machine);
  return RunUntilEnd([&] { RunInstall(session); });
}

std::string ScreenText(TestMachine& t) {
  std::string text;
  for (int y = 1; y <= kScreenRows; ++y) text += t.Row(y) + "\n";
  return text;
}

// The names in drive C:'s root and the host directory, other than the two files.
std::set<std::string> StrayNames(TestMachine& t) {
  std::set<std::string> names;
  for (const char* dir : {"", "ZOTH"}) {
    for (const std::string& name : FolderNames(t.C(dir))) {
      if (name != "ZOTH" && name != "3RDPARTY.DAT" && name != "VORLAN.CFG") names.insert(name);
    }
  }
  return names;
}

struct Tally {
  int runs = 0;
  int reported = 0;     // ended with the run-time error report
  int ignored = 0;      // a fault the program may ignore: it completed the operation
  int missingFile = 0;  // a failed existence test inside the lock: the missing-file report
  int halfDone = 0;     // one file new, the other old, after a report
  int putBack = 0;      // the host list was written, and put back as it was
};

void WalkAll(const Walk& w, Tally& tally) {
  int operations = 0;
  {
    TestMachine t;
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), w.before.list);
    if (w.before.config != kMissing) WriteHostFile(t.C("VORLAN.CFG"), w.before.config);
    FaultInjectingFiles faulty(*t.hostFiles);
    t.machine.files = &faulty;
    RunOutcome clean = RunOperation(t, w.keys);
    ASSERT_TRUE(clean.returned());
    ASSERT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), w.after.list);
    ASSERT_EQ(ReadHostFile(t.C("VORLAN.CFG")), w.after.config);
    operations = faulty.operations();
  }
  ASSERT_GT(operations, 5);
  const std::regex reportLine(R"(Runtime error (\d+) at [0-9A-F]{4}:[0-9A-F]{4}\.)");

  for (int code : {kDosDiskWriteError, kDosAccessDenied, kDosDiskReadError}) {
    for (int failAt = 1; failAt <= operations; ++failAt) {
      SCOPED_TRACE("operation " + std::to_string(failAt) + " failing with " + std::to_string(code));
      TestMachine t;
      WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), w.before.list);
      if (w.before.config != kMissing) WriteHostFile(t.C("VORLAN.CFG"), w.before.config);
      FaultInjectingFiles faulty(*t.hostFiles);
      faulty.FailAt(failAt, code);
      t.machine.files = &faulty;
      RunOutcome out = RunOperation(t, w.keys);
      ++tally.runs;

      std::string list = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
      std::string config = ReadHostFile(t.C("VORLAN.CFG"));
      EXPECT_TRUE(list == w.before.list || list == w.after.list) << list;
      EXPECT_TRUE(config == w.before.config || config == w.after.config) << config.size();
      EXPECT_FALSE(out.keysRanOut()) << ScreenText(t);

      std::string screen = ScreenText(t);
      std::smatch m;
      if (out.returned()) {
        // Only a fault the program ignores lets it finish: the operation is then done whole.
        ++tally.ignored;
        EXPECT_EQ(list, w.after.list);
        EXPECT_EQ(config, w.after.config);
        EXPECT_FALSE(std::regex_search(screen, m, reportLine)) << screen;
      } else if (out.end.exitCode == 0) {
        // The existence test of the lock step failed: the file counts as missing.
        ++tally.missingFile;
        EXPECT_NE(screen.find("\\Vorlan.Cfg does not exist!"), std::string::npos) << screen;
        EXPECT_EQ(list, w.before.list);
        EXPECT_EQ(config, w.before.config);
        RemovePath(t.C("ERROR.LOG"));
      } else {
        ++tally.reported;
        EXPECT_EQ(out.end.exitCode, code);
        ASSERT_TRUE(std::regex_search(screen, m, reportLine)) << screen;
        EXPECT_EQ(std::stoi(m[1]), code);
        ASSERT_EQ(out.end.restoredLines.size(), 1u);
        EXPECT_EQ(out.end.restoredLines[0], m[0].str());
        ASSERT_EQ(out.end.stderrLines.size(), 1u);
        EXPECT_NE(out.end.stderrLines[0].find("injected failure"), std::string::npos);
        if ((list == w.after.list) != (config == w.after.config)) ++tally.halfDone;
        EXPECT_EQ(list == w.after.list, config == w.after.config) << "half done";
        // A closing line tells that the list written before the failure was put back.
        if (!t.machine.closingLines.empty()) {
          ++tally.putBack;
          ASSERT_EQ(t.machine.closingLines.size(), 1u);
          EXPECT_NE(t.machine.closingLines[0].find("3rdparty.dat was put back as it was before"),
                    std::string::npos)
              << t.machine.closingLines[0];
          EXPECT_EQ(list, w.before.list);
        }
      }
      if (!out.ended() || out.end.exitCode == 0) {
        EXPECT_EQ(t.machine.closingLines, std::vector<std::string>{});
      }
      t.machine.closingLines.clear();
      // No new file left half-written beside the old one. A lock whose removal failed may
      // stay, as that failure is ignored: the next run takes it as stale.
      std::set<std::string> stray = StrayNames(t);
      if (out.returned()) stray.erase("VORLAN.CFX");
      EXPECT_EQ(stray, std::set<std::string>{});

      // The same operation again, without faults, finishes it.
      t.machine.files = t.hostFiles.get();
      t.machine.ansiDisplay = AnsiState{};
      if (w.op == Operation::kInstall) {
        RunOutcome again = RunOperation(t, w.keys);
        EXPECT_TRUE(again.returned()) << ScreenText(t);
        EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), w.after.list);
        // A list that already held the entry leads to the uninstall menu: the record is
        // written only by a run that adds the entry.
        std::string c = ReadHostFile(t.C("VORLAN.CFG"));
        EXPECT_TRUE(c == w.after.config || (list == w.after.list && c == config));
      } else {
        RunOutcome again = RunOperation(t, w.keys);
        EXPECT_TRUE(again.returned()) << ScreenText(t);
        std::string l = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
        std::string c = ReadHostFile(t.C("VORLAN.CFG"));
        if (list == w.before.list) {
          EXPECT_EQ(l, w.after.list);
          EXPECT_EQ(c, w.after.config);
        } else {
          // The list was done and the record was not erased: the record leads the run
          // back to that directory, which installs afresh. Both files agree again.
          EXPECT_EQ(l, w.before.list);
          EXPECT_EQ(c, w.before.config);
        }
      }
      EXPECT_EQ(StrayNames(t), std::set<std::string>{});
    }
  }
}

TEST(FaultWalk, EveryFailingOperationOfAnInstall) {
  Tally tally;
  WalkAll(kInstallWalk, tally);
  std::printf(
      "install: %d faults survived: %d reported (%d with the list put back), %d ignored, "
      "%d missing-file reports, %d half done\n",
      tally.runs, tally.reported, tally.putBack, tally.ignored, tally.missingFile, tally.halfDone);
  EXPECT_GT(tally.reported, 0);
  EXPECT_GT(tally.putBack, 0);
  EXPECT_EQ(tally.halfDone, 0);
}

TEST(FaultWalk, EveryFailingOperationOfAnUninstall) {
  Tally tally;
  WalkAll(kUninstallWalk, tally);
  std::printf(
      "uninstall: %d faults survived: %d reported (%d with the list put back), %d ignored, "
      "%d missing-file reports, %d half done\n",
      tally.runs, tally.reported, tally.putBack, tally.ignored, tally.missingFile, tally.halfDone);
  EXPECT_GT(tally.reported, 0);
  EXPECT_GT(tally.putBack, 0);
  EXPECT_EQ(tally.halfDone, 0);
}

// A second copy of the program erases the configuration file between this one's query and
// its erase.
class ConfigErasedInBetween : public ForwardingFiles {
 public:
  ConfigErasedInBetween(FileService& inner, TestPath config)
      : ForwardingFiles(inner), config_(config) {}
  DosError Erase(const Str255& n) override {
    RemovePath(config_);
    return inner_.Erase(n);
  }

 private:
  TestPath config_;
};

TEST(FaultWalk, ConfigurationFileErasedByAnotherCopyMeanwhile) {
  TestMachine t;
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), kList + kEntry);
  WriteHostFile(t.C("VORLAN.CFG"), ConfigRecord("C:\\zoth\\"));
  ConfigErasedInBetween other(*t.hostFiles, t.C("VORLAN.CFG"));
  t.machine.files = &other;
  t.session.HostDir = "C:\\zoth\\";
  t.keys.Type(" ");
  UnregisterModule(t.session);  // no run-time error: the file is gone, as it was to be
  EXPECT_EQ(t.Row(1), "Uninstalled!");
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), kList);
  EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")), kMissing);
}

// While the installer waits in its pause, an editor adds a line to the host list; then the
// configuration file cannot be written. The list is not put back over the editor's change,
// and the explanation says so.
class ListEditedThenConfigFails : public ForwardingFiles {
 public:
  ListEditedThenConfigFails(FileService& inner, TestPath list, bool edit = true)
      : ForwardingFiles(inner), list_(list), edit_(edit) {}
  DosResult<FileHandle> Create(const Str255& n) override {
    if (n.str() != "\\Vorlan.Cfg") return inner_.Create(n);
    if (edit_) WriteHostFile(list_, ReadHostFile(list_) + "; edited\r\n");
    DosResult<FileHandle> refused;
    refused.error = DosError{kDosAccessDenied, "create", n.str(), "", "refused"};
    return refused;
  }

 private:
  TestPath list_;
  bool edit_;
};

// Put back on a list that another program changed meanwhile: only this run's entry comes out
// again, and the other program's line stays.
TEST(FaultWalk, AListChangedByAnotherProgramLosesOnlyThisRunsEntry) {
  TestMachine t;
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), kList);
  ListEditedThenConfigFails editor(*t.hostFiles, t.C("ZOTH/3RDPARTY.DAT"));
  t.machine.files = &editor;
  t.session.HostDir = "C:\\zoth\\";
  t.keys.Type(" ");
  ProgramEnd end = ExpectProgramEnd([&] { RegisterModule(t.session); });
  EXPECT_EQ(end.exitCode, kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), kList + "; edited\r\n");
  ASSERT_EQ(end.stderrLines.size(), 1u);
  EXPECT_EQ(t.machine.closingLines,
            std::vector<std::string>{
                "vorlan-install: the host list C:\\zoth\\3rdparty.dat had this run's change "
                "taken out again; what another program changed in it meanwhile is kept"});
}

// The record of changed files, told after the run, agrees with the put-back line: a list put
// back was not changed, one left with another program's edit was.
TEST(FaultWalk, TheRecordOfChangesLeavesOutAListPutBack) {
  for (bool edit : {false, true}) {
    SCOPED_TRACE(edit ? "edited meanwhile" : "put back");
    TestMachine t;
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), kListAsFound);
    ListEditedThenConfigFails failing(*t.hostFiles, t.C("ZOTH/3RDPARTY.DAT"), edit);
    TrackedFiles record(failing);
    t.machine.files = &record;
    t.session.HostDir = "C:\\zoth\\";
    t.keys.Type(" ");
    ProgramEnd end = ExpectProgramEnd([&] { RegisterModule(t.session); });
    ASSERT_EQ(t.machine.closingLines.size(), 1u);
    EXPECT_EQ(t.machine.closingLines[0].find("was put back as it was before this run") !=
                  std::string::npos,
              !edit)
        << t.machine.closingLines[0];
    std::vector<TrackedFiles::Change> changes = record.Changes();
    if (!edit) {
      EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), kListAsFound);
      EXPECT_TRUE(changes.empty()) << ChangeLine(changes[0], false);
    } else {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(ChangeLine(changes[0], false).rfind("wrote C:\\zoth\\3rdparty.dat (", 0), 0u)
          << ChangeLine(changes[0], false);
    }
  }
}

}  // namespace

namespace {

// SIGKILL, as a file service can play it: from the n-th operation on (Locate and Abandon not
// counted) nothing reaches the disk any more. Whatever the run still tries, putting back or
// releasing its lock included, fails, so the files stay as the kill left them.
class KilledAt : public ForwardingFiles {
 public:
  KilledAt(FileService& inner, int n) : ForwardingFiles(inner), n_(n) {}
  bool killed() const { return count_ >= n_; }
  DosResult<FileAttr> GetAttr(const Str255& n) override { return Op(n, &FileService::GetAttr); }
  DosError Erase(const Str255& n) override { return Op(n, &FileService::Erase); }
  DosResult<FileHandle> OpenRead(const Str255& n) override { return Op(n, &FileService::OpenRead); }
  DosResult<FileHandle> Create(const Str255& n) override { return Op(n, &FileService::Create); }
  DosError CreateNew(const Str255& n) override { return Op(n, &FileService::CreateNew); }
  DosResult<size_t> Read(FileHandle h, void* b, size_t n) override {
    DosError dead = Dead();
    if (!dead.ok()) return {0, dead};
    return inner_.Read(h, b, n);
  }
  DosError Write(FileHandle h, const void* b, size_t n) override {
    DosError dead = Dead();
    return dead.ok() ? inner_.Write(h, b, n) : dead;
  }
  DosResult<ReplaceResult> Restore(FileHandle h) override {
    DosError dead = Dead();
    if (!dead.ok()) return {ReplaceResult::kChanged, dead};
    return inner_.Restore(h);
  }
  DosError Close(FileHandle h) override {
    DosError dead = Dead();
    if (dead.ok()) return inner_.Close(h);
    inner_.Abandon(h);  // a file being written is never put in place
    return dead;
  }

 private:
  // The error every operation gets once the run is dead.
  DosError Dead() {
    if (++count_ < n_) return {};
    return DosError{kDosAccessDenied, "killed", "", "", "killed"};
  }
  template <class R>
  R Op(const Str255& n, R (FileService::*op)(const Str255&)) {
    DosError dead = Dead();
    if (!dead.ok()) {
      R r{};
      if constexpr (std::is_same_v<R, DosError>) {
        r = dead;
      } else {
        r.error = dead;
      }
      return r;
    }
    return (inner_.*op)(n);
  }
  int n_;
  int count_ = 0;
};

CommandResult Command(TestMachine& t, CommandRequest::Kind kind, const std::string& dir) {
  CommandRequest r;
  r.kind = kind;
  r.dir = dir;
  r.map.drives['C'] = t.C().string();
  return RunCommand(t.machine, r);
}

std::string StatusLine(const CommandResult& r, const std::string& key) {
  for (const std::string& line : r.out) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

struct KillState {
  std::string list;
  std::string config;
  bool lock = false;
  bool operator<(const KillState& o) const {
    return std::tie(list, config, lock) < std::tie(o.list, o.config, o.lock);
  }
};

KillState StateOf(TestMachine& t) {
  return {ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), ReadHostFile(t.C("VORLAN.CFG")),
          PathExists(t.C("VORLAN.CFX"))};
}

void Plant(TestMachine& t, const KillState& s) {
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), s.list);
  if (s.config != kMissing) WriteHostFile(t.C("VORLAN.CFG"), s.config);
  if (s.lock) WriteHostFile(t.C("VORLAN.CFX"), "");
}

}  // namespace

// A kill at each file operation of the install and the uninstall command, from each state
// the other leaves, gives the states a kill can leave (the entry without its record, the
// record without its entry, a lock left, and the whole ones). From each, status names the
// state, and for a half install the one command that mends it; after that one command (or
// none) status says installed or not installed, the two files agree, and a provisioning
// script's "status || install C:\ZOTH" installs.
TEST(FaultWalk, EveryStateAKillLeavesIsMendedByOneCommand) {
  const std::string dir = "C:\\ZOTH\\";
  const KillState notInstalled{kList, kMissing};
  const KillState installed{kList + EntryLines(dir), ConfigRecord(dir)};
  std::set<KillState> states = {notInstalled, installed};
  for (const auto& [from, kind] : {std::pair{notInstalled, CommandRequest::Kind::kInstall},
                                   std::pair{installed, CommandRequest::Kind::kUninstall}}) {
    for (int n = 1;; ++n) {
      TestMachine t;
      Plant(t, from);
      KilledAt kill(*t.hostFiles, n);
      t.machine.files = &kill;
      Command(t, kind, kind == CommandRequest::Kind::kInstall ? dir : "");
      if (!kill.killed()) break;  // the command finished before the n-th operation
      states.insert(StateOf(t));
    }
  }
  // An install by an older version may have left an entry behind whose record now names
  // another directory, C:\GAME2\, which holds the entry too.
  const KillState orphan{kList + EntryLines(dir), ConfigRecord("C:\\GAME2\\")};
  states.insert(orphan);

  int halves = 0;
  for (const KillState& state : states) {
    SCOPED_TRACE("list " + state.list + " record of " + std::to_string(state.config.size()) +
                 " bytes" + (state.lock ? ", lock left" : ""));
    TestMachine t;
    Plant(t, state);
    WriteHostFile(t.C("GAME2/3RDPARTY.DAT"), kList + EntryLines("C:\\GAME2\\"));
    CommandResult status = Command(t, CommandRequest::Kind::kStatus, dir);
    std::string standing = StatusLine(status, "state: ");
    std::string mend = StatusLine(status, "mend with the same drive map: ");
    if (standing.rfind("half installed: ", 0) == 0) {
      ++halves;
      EXPECT_EQ(status.exitCode, 1);
      size_t space = mend.find(' ');
      ASSERT_NE(space, std::string::npos) << standing;
      std::string word = mend.substr(0, space);
      EXPECT_EQ(mend.substr(space + 1), dir);
      CommandResult mended = Command(
          t, word == "install" ? CommandRequest::Kind::kInstall : CommandRequest::Kind::kUninstall,
          dir);
      EXPECT_EQ(mended.exitCode, 0) << standing;
      status = Command(t, CommandRequest::Kind::kStatus, dir);
      standing = StatusLine(status, "state: ");
    } else {
      EXPECT_EQ(mend, "") << standing;
    }
    ASSERT_TRUE(standing == "installed" || standing == "not installed") << standing;
    KillState after = StateOf(t);
    if (standing == "installed") {
      EXPECT_EQ(status.exitCode, 0);
      EXPECT_EQ(after.list, installed.list);
      EXPECT_EQ(after.config, installed.config);
    } else {
      EXPECT_EQ(status.exitCode, 1);
      EXPECT_EQ(after.list, notInstalled.list);
      // The other directory's record stays with its install.
      EXPECT_EQ(after.config, state.config == orphan.config ? orphan.config : kMissing);
    }
    EXPECT_EQ(ReadHostFile(t.C("GAME2/3RDPARTY.DAT")), kList + EntryLines("C:\\GAME2\\"));
    if (state.config == orphan.config) continue;
    // The provisioning script's "status || install C:\ZOTH" from here installs, and a lock
    // a kill left has gone with the command that locked.
    if (standing != "installed") {
      EXPECT_EQ(Command(t, CommandRequest::Kind::kInstall, dir).exitCode, 0);
      EXPECT_EQ(StateOf(t).list, installed.list);
      EXPECT_EQ(StateOf(t).config, installed.config);
      EXPECT_FALSE(PathExists(t.C("VORLAN.CFX")));
    }
  }
  std::printf("kills: %zu states, %d of them half installed, each mended by one command\n",
              states.size(), halves);
  EXPECT_GE(halves, 3);  // the entry without its record, the record without its entry, orphan
}
