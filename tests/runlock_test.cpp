// One run at a time: a second run on the same drive that comes while the first is between
// its reads and its writes waits for the run lock, and in the end gives up with exit code 1,
// naming the run that holds it, with nothing done; the first run finishes whole.

#include "machine/runlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/runlock.h"
#include "installer/commands.h"
#include "installer/installer.h"
#include "tests/fixture.h"

namespace {

const std::string kList = "; the modules\r\nMOD1 * C:\\ZOTH\\M1\\\r\nThe first\r\n";
const std::string kEntry = EntryLines("C:\\ZOTH\\");
const std::string kMissing = "<missing>";

CommandRequest Request(const TestMachine& t, CommandRequest::Kind kind) {
  CommandRequest r;
  r.kind = kind;
  r.dir = "C:\\ZOTH\\";
  r.map.drives['C'] = t.C().string();
  return r;
}

// Another run of the program on the drive of t: a machine of its own, with its own file
// services and its own hold of the drive's run lock.
struct OtherRun {
  explicit OtherRun(TestMachine& t)
      : files(t.FilesFor(Request(t, CommandRequest::Kind::kStatus).map)),
        lock(MakeHostRunLock(t.C().string())) {
    machine.keys = &keys;
    machine.clock = &clock;
    machine.files = files.get();
    machine.runLock = lock.get();
  }
  // Runs the command on a thread of its own, as the lock of a process is held by its thread
  // on some hosts, and waits for it.
  CommandResult Run(const CommandRequest& r) {
    CommandResult result;
    std::thread([&] { result = RunCommand(machine, r); }).join();
    return result;
  }
  ScriptedKeys keys;
  FakeClock clock;
  std::unique_ptr<FileService> files;
  std::unique_ptr<RunLock> lock;
  Machine machine;
};

// Runs then() once, in the middle of the first call of op on the configuration file.
class MidWay : public ForwardingFiles {
 public:
  enum Op { kOpenRead, kCreate, kErase };
  MidWay(FileService& inner, Op op, std::function<void()> then)
      : ForwardingFiles(inner), op_(op), then_(std::move(then)) {}
  DosResult<FileHandle> OpenRead(const Str255& n) override {
    At(kOpenRead, n);
    return inner_.OpenRead(n);
  }
  DosResult<FileHandle> Create(const Str255& n) override {
    At(kCreate, n);
    return inner_.Create(n);
  }
  DosError Erase(const Str255& n) override {
    At(kErase, n);
    return inner_.Erase(n);
  }

 private:
  void At(Op op, const Str255& n) {
    if (op != op_ || !then_ || AsciiUpper(n.str()) != "\\VORLAN.CFG") return;
    auto then = std::move(then_);
    then_ = nullptr;
    then();
  }
  Op op_;
  std::function<void()> then_;
};

bool Holds(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// A job of the first run, and the other run's command that comes in the middle of it.
struct Race {
  const char* name;
  bool installed;  // before the first run
  MidWay::Op at;
  CommandRequest::Kind other;
  // The first run's job on t; returns how it ended.
  std::function<RunOutcome(TestMachine& t)> first;
  std::string listAfter;
  bool recordAfter;
};

RunOutcome CommandOf(TestMachine& t, CommandRequest::Kind kind) {
  CommandResult result = RunCommand(t.machine, Request(t, kind));
  RunOutcome out;
  if (result.exitCode != 0) out.how = RunOutcome::kEnded;
  out.end.exitCode = result.exitCode;
  out.end.stderrLines = result.err;
  return out;
}

TEST(RunLock, AnotherRunNeverComesBetweenTheReadsAndTheWrites) {
  const Race races[] = {
      // Without the lock, the uninstall took the entry out between the install's two writes:
      // a record without its entry, and both runs said they had done their job.
      {"an uninstall while the install writes the record", false, MidWay::kCreate,
       CommandRequest::Kind::kUninstall,
       [](TestMachine& t) { return CommandOf(t, CommandRequest::Kind::kInstall); }, kList + kEntry,
       true},
      {"an install while the uninstall erases the record", true, MidWay::kErase,
       CommandRequest::Kind::kInstall,
       [](TestMachine& t) { return CommandOf(t, CommandRequest::Kind::kUninstall); }, kList, false},
      // Without the lock, the record went between the screens' look and their read: run-time
      // error 2 on the screens.
      {"an uninstall while the screens read the record", true, MidWay::kOpenRead,
       CommandRequest::Kind::kUninstall,
       [](TestMachine& t) {
         t.keys.Type("Q");
         InstallSession session(t.machine);
         return RunUntilEnd([&] { RunInstall(session); });
       },
       kList + kEntry, true},
  };
  for (const Race& race : races) {
    SCOPED_TRACE(race.name);
    TestMachine t(TestDrive::kTemporary);
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), race.installed ? kList + kEntry : kList);
    if (race.installed) WriteHostFile(t.C("VORLAN.CFG"), ConfigRecord("C:\\ZOTH\\"));
    std::unique_ptr<RunLock> lock = MakeHostRunLock(t.C().string());
    t.machine.runLock = lock.get();
    OtherRun other(t);
    CommandResult second;
    MidWay midWay(*t.hostFiles, race.at, [&] { second = other.Run(Request(t, race.other)); });
    t.machine.files = &midWay;

    RunOutcome first = race.first(t);

    EXPECT_TRUE(first.returned()) << first.end.exitCode;
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(Holds(second.err, "another run of vorlan-install")) << second.err.size();
    EXPECT_TRUE(Holds(second.err, t.C().string()));
    EXPECT_EQ(second.out, std::vector<std::string>{});
    EXPECT_EQ(other.clock.delays, std::vector<int>(kRunLockSteps, kRunLockStepMs));
    EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), race.listAfter);
    EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")),
              race.recordAfter ? ConfigRecord("C:\\ZOTH\\") : kMissing);
  }
}

TEST(RunLock, TakenByOneRunAtATimeAndFreeAgainOnceLetGo) {
  TestMachine t(TestDrive::kTemporary);
  std::unique_ptr<RunLock> first = MakeHostRunLock(t.C().string());
  std::unique_ptr<RunLock> second = MakeHostRunLock(t.C().string());
  std::string holder;
  ASSERT_EQ(first->TryTake(holder), RunLockState::kTaken);
  RunLockState meanwhile = RunLockState::kTaken;
  std::thread([&] { meanwhile = second->TryTake(holder); }).join();
  EXPECT_EQ(meanwhile, RunLockState::kHeld);
  first->Release();
  std::thread([&] {
    meanwhile = second->TryTake(holder);
    second->Release();
  }).join();
  EXPECT_EQ(meanwhile, RunLockState::kTaken);
}

TEST(RunLock, HoldsInsideAHoldShareItAndAMachineWithoutOneTakesNone) {
  TestMachine t(TestDrive::kTemporary);
  std::unique_ptr<RunLock> lock = MakeHostRunLock(t.C().string());
  t.machine.runLock = lock.get();
  std::string holder;
  auto freeNow = [&] {
    std::unique_ptr<RunLock> probe = MakeHostRunLock(t.C().string());
    RunLockState state = RunLockState::kHeld;
    std::thread([&] {
      state = probe->TryTake(holder);
      if (state == RunLockState::kTaken) probe->Release();
    }).join();
    return state == RunLockState::kTaken;
  };
  {
    RunLockHold outer(t.machine);
    {
      RunLockHold inner(t.machine);
      EXPECT_FALSE(freeNow());
    }
    EXPECT_FALSE(freeNow()) << "the inner hold let go of the outer one's lock";
  }
  EXPECT_TRUE(freeNow());
  EXPECT_EQ(t.machine.runLockHolds, 0);
  TestMachine none(TestDrive::kNone);
  RunLockHold hold(none.machine);
  EXPECT_EQ(none.clock.delays, std::vector<int>{});
}

}  // namespace
