// The disk walk: every write point of the file system under an install and an uninstall
// command (each write, flush, close, creation, new name and rename) fails in turn, as a full
// disk (ENOSPC), a full quota (EDQUOT) and a failing disk (EIO) make it fail. A full disk stays
// full: every later write fails too, so a host list written already must go back without new
// space. After each run both files are byte for byte as before (or, for a fault the program
// may ignore, as after), the exit code is the DOS error, one line names the file and the
// cause, and no new file is left beside them.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "installer/commands.h"
#include "installer/installer.h"
#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

const std::string kDir = "C:\\ZOTH\\";
const std::string kList = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
const std::string kMissing = "<missing>";

struct Files {
  std::string list;
  std::string config;
  bool operator==(const Files&) const = default;
};

struct Walk {
  const char* name;
  CommandRequest::Kind kind;
  Files before;
  Files after;
  const char* keys = nullptr;  // on the screens, with these keys; else the command
};

const Walk kWalks[] = {
    {"install",
     CommandRequest::Kind::kInstall,
     {kList, kMissing},
     {kList + EntryLines(kDir), ConfigRecord(kDir)}},
    {"uninstall",
     CommandRequest::Kind::kUninstall,
     {kList + EntryLines(kDir), ConfigRecord(kDir)},
     {kList, kMissing}},
    {"install screen",
     CommandRequest::Kind::kInstall,
     {kList, kMissing},
     {kList + EntryLines(kDir), ConfigRecord(kDir)},
     "C:\\ZOTH\r "},
    {"uninstall screen",
     CommandRequest::Kind::kUninstall,
     {kList + EntryLines(kDir), ConfigRecord(kDir)},
     {kList, kMissing},
     "U Q"},
};

// A run of the screens, told as a command's result: its exit code and its lines.
CommandResult ScreenRun(TestMachine& t, const char* keys) {
  t.keys.Type(keys);
  InstallSession session(t.machine);
  RunOutcome out = RunUntilEnd([&] { RunInstall(session); });
  CommandResult result;
  result.exitCode = out.keysRanOut() ? -1 : out.ended() ? out.end.exitCode : 0;
  for (const std::string& line : out.end.restoredLines) result.err.push_back(line);
  for (const std::string& line : out.end.stderrLines) result.err.push_back(line);
  for (const std::string& line : t.machine.closingLines) result.err.push_back(line);
  return result;
}

// A run of w's command on a drive in memory whose disk fails at write point failAt (0: never).
struct DiskRun {
  DiskRun(const Walk& w, int failAt, const DiskFault& fault, bool unnamedFiles) {
    t.memory->unnamedFiles = unnamedFiles;
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), w.before.list);
    if (w.before.config != kMissing) WriteHostFile(t.C("VORLAN.CFG"), w.before.config);
    disk = std::make_shared<FaultyFileSystem>(t.memory, failAt, fault);
    DriveMap map;
    map.drives['C'] = t.C().string();
    files = MakeFileService(disk, map);
    t.machine.files = files.get();
    CommandRequest r;
    r.kind = w.kind;
    r.dir = kDir;
    r.map = map;
    result = w.keys ? ScreenRun(t, w.keys) : RunCommand(t.machine, r);
  }
  Files Now() { return {ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), ReadHostFile(t.C("VORLAN.CFG"))}; }
  // The names beside the two files.
  std::set<std::string> Stray() {
    std::set<std::string> names;
    for (const char* dir : {"", "ZOTH"}) {
      for (const std::string& name : FolderNames(t.C(dir))) {
        if (name != "ZOTH" && name != "3RDPARTY.DAT" && name != "VORLAN.CFG") names.insert(name);
      }
    }
    return names;
  }

  TestMachine t;
  std::shared_ptr<FaultyFileSystem> disk;
  std::unique_ptr<FileService> files;
  CommandResult result;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(DiskWalk, EveryWritePointFailingLeavesBothFilesAsTheyWere) {
  for (const Walk& w : kWalks) {
    for (bool unnamed : {true, false}) {
      int points = 0;
      {
        DiskRun clean(w, 0, kDiskFaults[0], unnamed);
        ASSERT_EQ(clean.result.exitCode, 0) << Lines(clean.result.err);
        ASSERT_TRUE(clean.Now() == w.after);
        points = clean.disk->points();
      }
      ASSERT_GT(points, 5);
      for (const DiskFault& fault : kDiskFaults) {
        int reported = 0, putBack = 0, ignored = 0;
        for (int at = 1; at <= points; ++at) {
          SCOPED_TRACE(std::string(w.name) + (unnamed ? "" : ", named new files") +
                       ", write point " + std::to_string(at) + " failing with " + fault.name);
          DiskRun run(w, at, fault, unnamed);
          const CommandResult& r = run.result;
          Files now = run.Now();
          EXPECT_EQ(run.Stray(), std::set<std::string>{});
          if (r.exitCode == 0) {
            // A failure the program may ignore (closing a file it only read): done whole.
            ++ignored;
            EXPECT_TRUE(now == w.after) << now.list;
            continue;
          }
          ++reported;
          // A disk write error, or a read error where a file only read failed to close; the
          // report line gives the same number.
          EXPECT_TRUE(r.exitCode == kDosDiskWriteError || r.exitCode == kDosDiskReadError)
              << Lines(r.err);
          ASSERT_FALSE(r.err.empty());
          EXPECT_EQ(r.err[0].rfind("Runtime error " + std::to_string(r.exitCode) + " at ", 0), 0u)
              << r.err[0];
          EXPECT_EQ(now.list, w.before.list);
          EXPECT_EQ(now.config.size(), w.before.config.size());
          EXPECT_TRUE(now.config == w.before.config);
          // One line names the cause and the file it struck.
          int causes = 0;
          for (const std::string& line : r.err) {
            if (line.find(fault.error.text) == std::string::npos) continue;
            ++causes;
            EXPECT_TRUE(line.find("3rdparty.dat") != std::string::npos ||
                        line.find("Vorlan.Cfg") != std::string::npos)
                << line;
          }
          EXPECT_EQ(causes, 1) << Lines(r.err);
          for (const std::string& line : r.err) {
            EXPECT_EQ(line.find("put back as it was:"), std::string::npos) << line;
            if (line.find("was put back as it was before this run") != std::string::npos) ++putBack;
          }
        }
        std::printf(
            "%s%s, %s: %d write points: %d reported (%d with the list put back), %d ignored\n",
            w.name, unnamed ? "" : " (named new files)", fault.name, points, reported, putBack,
            ignored);
        EXPECT_GT(reported, 0);
        EXPECT_GT(putBack, 0);
      }
    }
  }
}

}  // namespace
