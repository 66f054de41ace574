// The end walk: an end is asked for, as the signal handlers do, during each file operation of
// an install and of an uninstall, by command and on the screens. Each run either ends with
// 128 + the signal's number and both files as before, byte for byte (a host list written
// already is put back), or, asked for too late to stop it or once the screens have shown
// "Installed!", finishes the operation whole.
// And any exception between the two files, std::bad_alloc included, puts the list back.

#include <gtest/gtest.h>

#include <csignal>
#include <new>
#include <string>
#include <vector>

#include "installer/commands.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "machine/ending.h"
#include "tests/fixture.h"

namespace {

const std::string kList = "; modules\nGRIM * C:\\ZOTH\\GRIM\\\r\n\x1a";
const std::string kListRewritten = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
const std::string kEntry = EntryLines("C:\\ZOTH\\");
const std::string kMissing = "<missing>";

// Asks for an end during the n-th operation (every call counts, Locate excepted), after
// handing it on: as a signal that comes while the operation is under way.
class EndDuring : public ForwardingFiles {
 public:
  EndDuring(FileService& inner, int at) : ForwardingFiles(inner), at_(at) {}
  int operations() const { return count_; }
  DosResult<FileAttr> GetAttr(const Str255& n) override { return After(inner_.GetAttr(n)); }
  DosError Erase(const Str255& n) override { return After(inner_.Erase(n)); }
  DosResult<FileHandle> OpenRead(const Str255& n) override { return After(inner_.OpenRead(n)); }
  DosResult<FileHandle> Create(const Str255& n) override { return After(inner_.Create(n)); }
  DosError CreateNew(const Str255& n) override { return After(inner_.CreateNew(n)); }
  DosResult<size_t> Read(FileHandle h, void* b, size_t n) override {
    return After(inner_.Read(h, b, n));
  }
  DosError Write(FileHandle h, const void* b, size_t n) override {
    return After(inner_.Write(h, b, n));
  }
  DosError Close(FileHandle h) override { return After(inner_.Close(h)); }
  DosResult<ReplaceResult> Replace(FileHandle h, std::string_view e, std::string_view b) override {
    return After(inner_.Replace(h, e, b));
  }
  DosResult<ReplaceResult> Restore(FileHandle h) override { return After(inner_.Restore(h)); }
  void Abandon(FileHandle h) noexcept override {
    inner_.Abandon(h);
    After(0);
  }

 private:
  template <class T>
  T After(T result) {
    if (++count_ == at_) RequestEnd(SIGTERM, false);
    return result;
  }
  int at_;
  int count_ = 0;
};

struct Files {
  std::string list;
  std::string config;
};

struct Walk {
  const char* name;
  Files before;
  Files after;
  // Runs the operation on t; returns how it ended.
  RunOutcome (*run)(TestMachine& t);
  // Shows its success before its last write: an end asked for from then on finishes it.
  bool showsSuccessFirst = false;
};

// A command's run on t, told as a piece of the program: returned with exit code 0, else
// ended with its exit code and its stderr lines.
RunOutcome CommandRun(TestMachine& t, CommandRequest::Kind kind) {
  CommandRequest r;
  r.kind = kind;
  if (kind == CommandRequest::Kind::kInstall) r.dir = "C:\\ZOTH\\";
  r.map.drives['C'] = t.C().string();
  CommandResult result = RunCommand(t.machine, r);
  RunOutcome out;
  if (result.exitCode != 0) {
    out.how = RunOutcome::kEnded;
    out.end.exitCode = result.exitCode;
    out.end.stderrLines = result.err;
  }
  return out;
}

RunOutcome ScreenRun(TestMachine& t, const char* keys) {
  t.keys.Type(keys);
  InstallSession session(t.machine);
  RunOutcome out = RunUntilEnd([&] { RunInstall(session); });
  // The put-back lines, where a command has them.
  for (const std::string& line : t.machine.closingLines) out.end.stderrLines.push_back(line);
  return out;
}

const Walk kWalks[] = {
    {"install command",
     {kList, kMissing},
     {kListRewritten + kEntry + "\x1a", "record"},
     [](TestMachine& t) { return CommandRun(t, CommandRequest::Kind::kInstall); }},
    {"uninstall command",
     {kListRewritten + kEntry, "record"},
     {kListRewritten, kMissing},
     [](TestMachine& t) { return CommandRun(t, CommandRequest::Kind::kUninstall); }},
    {"install screen",
     {kList, kMissing},
     {kListRewritten + kEntry + "\x1a", "record"},
     [](TestMachine& t) { return ScreenRun(t, "C:\\ZOTH\r "); },
     true},
    {"uninstall screen",
     {kListRewritten + kEntry, "record"},
     {kListRewritten, kMissing},
     [](TestMachine& t) { return ScreenRun(t, "U Q"); }},
};

void Prepare(TestMachine& t, const Files& files) {
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), files.list);
  if (files.config != kMissing) WriteHostFile(t.C("VORLAN.CFG"), ConfigRecord("C:\\ZOTH\\"));
}

Files Now(TestMachine& t) {
  std::string config = ReadHostFile(t.C("VORLAN.CFG"));
  return {ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")),
          config == ConfigRecord("C:\\ZOTH\\") ? "record" : config};
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

struct ClearedEnd {
  ~ClearedEnd() { ClearRequestedEnd(); }
};

TEST(EndWalk, AnEndAskedForDuringEachFileOperation) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.name);
    int operations = 0;
    {
      TestMachine t;
      Prepare(t, w.before);
      EndDuring count(*t.hostFiles, 0);
      EndCheckedFiles checked(count);
      t.machine.files = &checked;
      ASSERT_TRUE(w.run(t).returned());
      Files after = Now(t);
      ASSERT_EQ(after.list, w.after.list);
      ASSERT_EQ(after.config, w.after.config);
      operations = count.operations();
    }
    ASSERT_GT(operations, 10);
    int ended = 0, putBack = 0, finished = 0;
    for (int at = 1; at <= operations; ++at) {
      SCOPED_TRACE("end asked for during operation " + std::to_string(at));
      ClearedEnd cleared;
      TestMachine t;
      Prepare(t, w.before);
      EndDuring ending(*t.hostFiles, at);
      EndCheckedFiles checked(ending);
      t.machine.files = &checked;
      RunOutcome out = w.run(t);
      Files now = Now(t);
      if (out.ended()) {
        EXPECT_EQ(finished, 0) << "ended after a run that was asked too late to stop";
        EXPECT_EQ(out.end.exitCode, 128 + SIGTERM);
        EXPECT_EQ(now.list, w.before.list);
        EXPECT_EQ(now.config, w.before.config);
        ++ended;
        if (Has(out.end.stderrLines, "was put back as it was before this run")) ++putBack;
      } else {
        // Only after the last file call that acts on it: the operation is done whole.
        EXPECT_TRUE(out.returned());
        EXPECT_EQ(now.list, w.after.list);
        EXPECT_EQ(now.config, w.after.config);
        ++finished;
      }
      EXPECT_FALSE(Has(out.end.stderrLines, "not put back")) << out.end.stderrLines.size();
    }
    std::printf(
        "%s: an end asked for during each of %d operations: %d ended with nothing "
        "changed (%d with the list put back), %d finished whole\n",
        w.name, operations, ended, putBack, finished);
    EXPECT_GT(putBack, 0);
    // "Installed!" comes before the record's operations, about a third of the install's.
    EXPECT_GT(ended, operations / (w.showsSuccessFirst ? 3 : 2));
  }
}

// Throws std::bad_alloc at the configuration file's creation or erase, the step after the
// list's rewrite.
class OutOfMemoryAtTheRecord : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  DosResult<FileHandle> Create(const Str255& n) override {
    if (n.str() == "\\Vorlan.Cfg") throw std::bad_alloc();
    return inner_.Create(n);
  }
  DosError Erase(const Str255& n) override {
    if (n.str() == "\\Vorlan.Cfg") throw std::bad_alloc();
    return inner_.Erase(n);
  }
};

TEST(EndWalk, AnyExceptionBetweenTheListAndTheRecordPutsTheListBack) {
  for (const Walk& w : kWalks) {
    SCOPED_TRACE(w.name);
    TestMachine t;
    Prepare(t, w.before);
    OutOfMemoryAtTheRecord failing(*t.hostFiles);
    t.machine.files = &failing;
    EXPECT_THROW(w.run(t), std::bad_alloc);
    Files now = Now(t);
    EXPECT_EQ(now.list, w.before.list);
    EXPECT_EQ(now.config, w.before.config);
    EXPECT_EQ(t.machine.closingLines,
              std::vector<std::string>{"vorlan-install: the host list C:\\ZOTH\\3rdparty.dat was "
                                       "put back as it was before this run"});
  }
}

// The record's lock, once taken, leads outside the drives, as a lock swapped for a symlink
// does in a run as root: its release ends in a run-time error. The record's creation fails,
// asks for an end, or goes well.
class LockLeadsOutside : public ForwardingFiles {
 public:
  enum Record { kFails, kEndAsked, kWritten };
  LockLeadsOutside(FileService& inner, Record record) : ForwardingFiles(inner), record_(record) {}
  DosError CreateNew(const Str255& n) override {
    DosError made = inner_.CreateNew(n);
    if (n.str() == "\\Vorlan.CfX" && made.ok()) taken_ = true;
    return made;
  }
  DosResult<FileAttr> GetAttr(const Str255& n) override {
    if (!taken_ || n.str() != "\\Vorlan.CfX") return inner_.GetAttr(n);
    DosResult<FileAttr> outside;
    outside.error = DosError{kDosAccessDenied, "get attributes", n.str(), "/etc/cron.d/job",
                             "run as root, the program reads and writes only inside the drives"};
    outside.error.outsideDrives = true;
    return outside;
  }
  DosResult<FileHandle> Create(const Str255& n) override {
    if (n.str() == "\\Vorlan.Cfg" && record_ == kFails) {
      DosResult<FileHandle> failed;
      failed.error = DosError{kDosDiskWriteError, "create", n.str(), "", "No space left on device"};
      return failed;
    }
    if (n.str() == "\\Vorlan.Cfg" && record_ == kEndAsked) RequestEnd(SIGTERM, false);
    return inner_.Create(n);
  }

 private:
  Record record_;
  bool taken_ = false;
};

// A release that fails on the way out of an install, one ended by a failure or a signal or
// one that did its work, never ends the process: it is told after what the run did, the list
// is put back all the same when the install did not finish, and a finished one stays.
TEST(EndWalk, AFailingReleaseIsToldAndTheRollbackStillRuns) {
  const std::string lockLine =
      "vorlan-install: the lock \\Vorlan.CfX could not be released: get attributes "
      "\\Vorlan.CfX (/etc/cron.d/job) failed: run as root, the program reads and writes only "
      "inside the drives";
  const std::string putBackLine =
      "vorlan-install: the host list C:\\ZOTH\\3rdparty.dat was put back as it was before this "
      "run";
  struct Case {
    LockLeadsOutside::Record record;
    int exitCode;  // 0: the install finished
  } cases[] = {{LockLeadsOutside::kFails, kDosDiskWriteError},
               {LockLeadsOutside::kEndAsked, 128 + SIGTERM},
               {LockLeadsOutside::kWritten, 0}};
  for (bool screens : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(screens ? "screens" : "command") + ", exit code " +
                   std::to_string(c.exitCode));
      ClearedEnd cleared;
      TestMachine t;
      Prepare(t, kWalks[0].before);
      LockLeadsOutside outside(*t.hostFiles, c.record);
      EndCheckedFiles checked(outside);
      t.machine.files = &checked;
      int exitCode = 0;
      std::vector<std::string> told;
      if (screens) {
        RunOutcome out = ScreenRun(t, "C:\\ZOTH\r ");
        exitCode = out.ended() ? out.end.exitCode : 0;
        told = out.end.stderrLines;
      } else {
        CommandRequest r;
        r.kind = CommandRequest::Kind::kInstall;
        r.dir = "C:\\ZOTH\\";
        r.map.drives['C'] = t.C().string();
        CommandResult result = RunCommand(t.machine, r);
        exitCode = result.exitCode;
        told = result.err;
      }
      // The screens have shown "Installed!" by then: the end waits until the record is written.
      const int expectedCode = screens && c.record == LockLeadsOutside::kEndAsked ? 0 : c.exitCode;
      EXPECT_EQ(exitCode, expectedCode);
      Files now = Now(t);
      const Files& expected = expectedCode == 0 ? kWalks[0].after : kWalks[0].before;
      EXPECT_EQ(now.list, expected.list);
      EXPECT_EQ(now.config, expected.config);
      std::vector<std::string> closing = {lockLine};
      if (expectedCode != 0) closing.push_back(putBackLine);
      ASSERT_GE(told.size(), closing.size());
      EXPECT_EQ(
          std::vector<std::string>(told.end() - static_cast<long>(closing.size()), told.end()),
          closing);
    }
  }
}

}  // namespace
