#include "dosfs/trackedfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using Kind = TrackedFiles::Change::Kind;

// A real run goes through the drive's file services, a dry run through the same rules over
// the drive with every change held in memory.
enum class Mode { kReal, kDryRun };
FileService& FilesOf(TestMachine& t, Mode mode) {
  return mode == Mode::kDryRun ? *t.dryRunFiles : *t.hostFiles;
}

const std::string kList = "; the modules\r\nMOD1 * C:\\ZOTH\\M1\\\r\nThe first\r\n\x1atail";

// The whole of a file as the service shows it; "<missing>" when it cannot be opened.
std::string ReadThrough(FileService& files, const Str255& name) {
  DosResult<FileHandle> h = files.OpenRead(name);
  if (!h.ok()) return "<missing>";
  std::string bytes;
  char buf[64];
  for (;;) {
    DosResult<size_t> got = files.Read(h.value, buf, sizeof buf);
    if (!got.ok() || got.value == 0) break;
    bytes.append(buf, got.value);
  }
  files.Close(h.value);
  return bytes;
}

struct InstallRun {
  TestMachine t;
  TrackedFiles files;
  explicit InstallRun(Mode mode) : files(FilesOf(t, mode)) {
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), kList);
    t.machine.files = &files;
    t.session.HostDir = "C:\\ZOTH\\";
  }
};

// The dry run holds, byte for byte, what the real run writes: the host list and the record,
// after an install and after the uninstall that follows it.
TEST(TrackedFiles, ADryRunHoldsWhatTheRealRunWrites) {
  InstallRun real(Mode::kReal), dry(Mode::kDryRun);
  const std::function<void(InstallRun&)> steps[] = {
      [](InstallRun& r) {
        EntryEdit edit;
        EXPECT_EQ(AddModuleEntry(r.t.session, edit, {}), RegisterResult::kAdded);
      },
      [](InstallRun& r) {
        EntryEdit edit;
        EXPECT_TRUE(RemoveModuleEntry(r.t.session, edit, true));
      },
  };
  for (const auto& step : steps) {
    step(real);
    step(dry);
    for (const char* name : {"C:\\ZOTH\\3rdparty.dat", "\\Vorlan.Cfg", "\\Vorlan.CfX"}) {
      EXPECT_EQ(ReadThrough(dry.files, Str255(name)), ReadThrough(*real.t.hostFiles, Str255(name)))
          << name;
    }
    // Nothing of the dry run's reached the disk.
    EXPECT_EQ(ReadHostFile(dry.t.C("ZOTH/3RDPARTY.DAT")), kList);
    EXPECT_EQ(FolderNames(dry.t.C()), std::vector<std::string>{"ZOTH"});
  }
}

TEST(TrackedFiles, TheRecordIsTheNetChangeInOrder) {
  for (Mode mode : {Mode::kReal, Mode::kDryRun}) {
    TestMachine t;
    WriteHostFile(t.C("OLD.TXT"), "old");
    WriteHostFile(t.C("GONE.TXT"), "gone");
    TrackedFiles files(FilesOf(t, mode));
    auto create = [&files](const char* name) {
      DosResult<FileHandle> h = files.Create(Str255(name));
      ASSERT_TRUE(h.ok()) << name;
      ASSERT_TRUE(files.Write(h.value, "x", 1).ok());
      ASSERT_TRUE(files.Close(h.value).ok());
    };
    create("\\new.txt");
    create("\\lock.x");
    EXPECT_TRUE(files.Erase("\\LOCK.X").ok());  // created and erased again: no change
    create("\\old.txt");
    EXPECT_TRUE(files.Erase("\\gone.txt").ok());
    DosResult<FileHandle> abandoned = files.Create("\\never.txt");
    ASSERT_TRUE(abandoned.ok());
    files.Abandon(abandoned.value);

    std::vector<TrackedFiles::Change> changes = files.Changes();
    ASSERT_EQ(changes.size(), 3u);
    std::string root = t.C().string();
    EXPECT_EQ(changes[0].kind, Kind::kCreated);
    EXPECT_EQ(changes[0].dosPath, "C:\\new.txt");
    EXPECT_EQ(fs::path(changes[0].hostPath).parent_path().string(), root);
    EXPECT_EQ(changes[1].kind, Kind::kReplaced);
    EXPECT_EQ(changes[1].hostPath, root + "/OLD.TXT");
    EXPECT_EQ(changes[2].kind, Kind::kErased);
    EXPECT_EQ(changes[2].hostPath, root + "/GONE.TXT");
    EXPECT_EQ(ChangeLine(changes[2], mode == Mode::kDryRun),
              std::string(mode == Mode::kDryRun ? "would erase " : "erased ") + "C:\\gone.txt (" +
                  root + "/GONE.TXT)");
    // What the dry run erased is gone for it, and only for it.
    EXPECT_FALSE(files.GetAttr("\\gone.txt").ok());
    EXPECT_EQ(PathExists(t.C("GONE.TXT")), mode == Mode::kDryRun);
  }
}

// A file that holds at the end the bytes it held before the run was not changed, however it
// got them back: rewritten, or erased and created again. One rewritten to other bytes was.
TEST(TrackedFiles, AFilePutBackToItsBytesIsNoChange) {
  auto write = [](FileService& files, const char* name, const std::string& bytes) {
    DosResult<FileHandle> h = files.Create(Str255(name));
    ASSERT_TRUE(h.ok()) << name;
    for (char c : bytes) ASSERT_TRUE(files.Write(h.value, &c, 1).ok());  // in pieces
    ASSERT_TRUE(files.Close(h.value).ok());
  };
  for (Mode mode : {Mode::kReal, Mode::kDryRun}) {
    SCOPED_TRACE(mode == Mode::kReal ? "real" : "dry run");
    TestMachine t;
    WriteHostFile(t.C("BACK.TXT"), "before\r\n");
    WriteHostFile(t.C("AGAIN.TXT"), "again");
    WriteHostFile(t.C("OTHER.TXT"), "other");
    WriteHostFile(t.C("EMPTY.TXT"), "");
    TrackedFiles files(FilesOf(t, mode));
    write(files, "\\back.txt", "after\r\n");
    write(files, "\\back.txt", "before\r\n");
    ASSERT_TRUE(files.Erase("\\again.txt").ok());
    write(files, "\\again.txt", "again");
    write(files, "\\other.txt", "othe");
    write(files, "\\empty.txt", "x");
    write(files, "\\empty.txt", "");

    std::vector<TrackedFiles::Change> changes = files.Changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, Kind::kReplaced);
    EXPECT_EQ(changes[0].dosPath, "C:\\other.txt");
    EXPECT_EQ(ReadThrough(files, "\\back.txt"), "before\r\n");
  }
}

// A dry run refuses what the real service refuses, with the same DOS error number.
TEST(TrackedFiles, ADryRunRefusesWhatTheRealRunRefuses) {
  struct Case {
    const char* name;
    std::function<void(TestMachine&)> setUp;
    std::function<DosError(FileService&)> op;
  } cases[] = {
      {"create over a read-only file",
       [](TestMachine& t) {
         WriteHostFile(t.C("RO.TXT"), "x");
         MakeReadOnly(t.C("RO.TXT"));
       },
       [](FileService& f) {
         DosResult<FileHandle> h = f.Create("\\ro.txt");
         if (h.ok()) f.Abandon(h.value);
         return h.error;
       }},
      {"create over a directory", [](TestMachine& t) { MakeFolders(t.C("DIR")); },
       [](FileService& f) {
         DosResult<FileHandle> h = f.Create("\\dir");
         if (h.ok()) f.Abandon(h.value);
         return h.error;
       }},
      {"create in a missing folder", [](TestMachine&) {},
       [](FileService& f) { return f.Create("\\nofolder\\x.txt").error; }},
      {"create on an unmapped drive", [](TestMachine&) {},
       [](FileService& f) { return f.Create("Q:\\x.txt").error; }},
      {"erase a missing file", [](TestMachine&) {},
       [](FileService& f) { return f.Erase("\\none.txt"); }},
      {"erase a read-only file",
       [](TestMachine& t) {
         WriteHostFile(t.C("RO.TXT"), "x");
         MakeReadOnly(t.C("RO.TXT"));
       },
       [](FileService& f) { return f.Erase("\\ro.txt"); }},
      {"erase a directory", [](TestMachine& t) { MakeFolders(t.C("DIR")); },
       [](FileService& f) { return f.Erase("\\dir"); }},
  };
  for (const Case& c : cases) {
    TestMachine real, dry;
    c.setUp(real);
    c.setUp(dry);
    TrackedFiles dryFiles(*dry.dryRunFiles);
    DosError expected = c.op(*real.hostFiles);
    DosError got = c.op(dryFiles);
    EXPECT_NE(expected.code, 0) << c.name;
    EXPECT_EQ(got.code, expected.code) << c.name << ": " << got.sysText;
    EXPECT_TRUE(dryFiles.Changes().empty()) << c.name;
  }
}

}  // namespace
