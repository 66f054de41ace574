// The file service's rules over the file system in memory, the same on every OS (these run
// under wine too): confinement of a privileged run, the leftovers of ended runs, and a
// rewrite's new file, unnamed or named, that replaces the old one only at Close. And the
// dry run's file system, whose changes live in memory over a drive it only reads.

#include "dosfs/fileservice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dosfs/memoryfs.h"

namespace {

struct MemoryDrive {
  std::shared_ptr<MemoryFileSystem> fs = std::make_shared<MemoryFileSystem>();
  std::unique_ptr<FileService> files;
  std::shared_ptr<OverlayFileSystem> overlay = std::make_shared<OverlayFileSystem>(fs);
  std::unique_ptr<FileService> dryRun;  // over overlay
  explicit MemoryDrive(bool privileged = false) {
    fs->privileged = privileged;
    fs->MakeFolders("/drives/C");
    DriveMap map;
    map.drives['C'] = "/drives/C";
    files = MakeFileService(fs, map);
    dryRun = MakeFileService(overlay, map);
  }
};

// The whole file as files shows it; the error's number as text when it cannot be read.
std::string ReadWhole(FileService& files, const Str255& name) {
  DosResult<FileHandle> h = files.OpenRead(name);
  if (!h.ok()) return "error " + std::to_string(h.error.code);
  std::string bytes;
  char buf[64];
  for (DosResult<size_t> got; (got = files.Read(h.value, buf, sizeof buf)).ok() && got.value;) {
    bytes.append(buf, got.value);
  }
  files.Close(h.value);
  return bytes;
}

DosError WriteWhole(FileService& files, const Str255& name, const std::string& bytes) {
  DosResult<FileHandle> h = files.Create(name);
  if (!h.ok()) return h.error;
  DosError e = files.Write(h.value, bytes.data(), bytes.size());
  if (!e.ok()) {
    files.Abandon(h.value);
    return e;
  }
  return files.Close(h.value);
}

}  // namespace

// Run as by root, nothing is written, created or erased in a folder that lies outside the
// drives once symlinks are resolved, a folder whose name only begins with a drive's included.
TEST(FileService, APrivilegedRunWritesOnlyInsideTheDrives) {
  struct Case {
    const char* name;
    const char* linkTarget;  // where \OUT leads
    int code;
  } cases[] = {
      {"a folder inside the drive", "/drives/C/IN", kDosOk},
      {"a folder outside", "/etc", kDosAccessDenied},
      {"a folder beside the drive that shares its prefix", "/drives/Csystem", kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDrive d(true);
    d.fs->MakeFolders(c.linkTarget);
    d.fs->Put(std::string(c.linkTarget) + "/OLD.DAT", "old");
    d.fs->Symlink(c.linkTarget, "/drives/C/OUT");
    DosError rewrite = WriteWhole(*d.files, "\\OUT\\OLD.DAT", "new");
    EXPECT_EQ(rewrite.code, c.code) << rewrite.sysText;
    EXPECT_EQ(d.files->CreateNew("\\OUT\\LOCK.DAT").code, c.code);
    EXPECT_EQ(d.files->Erase("\\OUT\\OLD.DAT").code, c.code);
    if (c.code != kDosOk) {
      EXPECT_NE(rewrite.sysText.find(std::string(c.linkTarget) + ", outside them"),
                std::string::npos)
          << rewrite.sysText;
      EXPECT_EQ(d.fs->Get(std::string(c.linkTarget) + "/OLD.DAT"), "old");
      EXPECT_EQ(d.fs->Names(c.linkTarget), std::vector<std::string>{"OLD.DAT"});
    }
  }
  // Not privileged, the same links lead where they lead.
  MemoryDrive d;
  d.fs->MakeFolders("/etc");
  d.fs->Symlink("/etc", "/drives/C/OUT");
  EXPECT_TRUE(WriteWhole(*d.files, "\\OUT\\NEW.DAT", "x").ok());
  EXPECT_EQ(d.fs->Get("/etc/NEW.DAT"), "x");
}

// The next rewrite in a folder removes what ended runs left there, ".NAME.new-PID-N", of
// whatever file, and nothing else: not the new files of running processes or our own, not a
// folder, not a name of another pattern.
TEST(FileService, TheNextRewriteRemovesTheLeftoversOfEndedRuns) {
  MemoryDrive d;
  d.fs->runningPids = {77};
  d.fs->Put("/drives/C/LIST.DAT", "old");
  const std::string own = ".LIST.DAT.new-" + std::to_string(MemoryFileSystem::kOwnPid) + "-9";
  for (const std::string& name :
       {std::string(".LIST.DAT.new-55-1"), std::string(".LIST.DAT.new-77-1"), own,
        std::string(".LIST.DAT.new-x-1"), std::string(".OTHER.DAT.new-55-1")}) {
    d.fs->Put("/drives/C/" + name, "left");
  }
  d.fs->MakeFolders("/drives/C/.LIST.DAT.new-56-1");
  ASSERT_TRUE(WriteWhole(*d.files, "\\LIST.DAT", "new").ok());
  EXPECT_EQ(d.fs->Names("/drives/C"),
            (std::vector<std::string>{own, ".LIST.DAT.new-56-1", ".LIST.DAT.new-77-1",
                                      ".LIST.DAT.new-x-1", "LIST.DAT"}));
  EXPECT_EQ(d.fs->Get("/drives/C/LIST.DAT"), "new");
}

// Until Close the old file stays as it was and a reader keeps reading it; the new file has
// no name where the file system can make it so, else its temporary one. Close puts it in
// place and leaves nothing beside it; Abandon and a failed write leave the old file alone.
TEST(FileService, ARewriteReplacesTheOldFileOnlyAtClose) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    MemoryDrive d;
    d.fs->unnamedFiles = unnamed;
    d.fs->Put("/drives/C/LIST.DAT", "old");
    DosResult<FileHandle> reader = d.files->OpenRead("\\list.dat");
    ASSERT_TRUE(reader.ok());
    DosResult<FileHandle> h = d.files->Create("\\list.dat");
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(d.files->Write(h.value, "new", 3).ok());
    const std::string temp = ".LIST.DAT.new-" + std::to_string(MemoryFileSystem::kOwnPid) + "-1";
    const std::vector<std::string> whileWritten =
        unnamed ? std::vector<std::string>{"LIST.DAT"} : std::vector<std::string>{temp, "LIST.DAT"};
    EXPECT_EQ(d.fs->Names("/drives/C"), whileWritten);
    EXPECT_EQ(d.fs->Get("/drives/C/LIST.DAT"), "old");
    ASSERT_TRUE(d.files->Close(h.value).ok());
    EXPECT_EQ(d.fs->Names("/drives/C"), std::vector<std::string>{"LIST.DAT"});
    EXPECT_EQ(d.fs->Get("/drives/C/LIST.DAT"), "new");
    char buf[8];
    DosResult<size_t> got = d.files->Read(reader.value, buf, sizeof buf);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string(buf, got.value), "old");
    EXPECT_TRUE(d.files->Close(reader.value).ok());

    DosResult<FileHandle> dropped = d.files->Create("\\LIST.DAT");
    ASSERT_TRUE(dropped.ok());
    d.files->Abandon(dropped.value);
    EXPECT_EQ(d.fs->Names("/drives/C"), std::vector<std::string>{"LIST.DAT"});
    EXPECT_EQ(d.fs->Get("/drives/C/LIST.DAT"), "new");
  }
}

// What a dry run creates, rewrites and erases lives in memory alone, and it reads its own
// changes back: a rewrite through a symlink through the link and the target's own name, an
// erased file nowhere (a query, a read, its folder's listing), a lock taken once until it is
// erased. The drive keeps every byte and every name, the leftovers of ended runs included.
TEST(OverlayFileSystem, ADryRunsChangesLiveInMemoryOverTheDrive) {
  MemoryDrive d;
  d.fs->Put("/drives/C/LIST.DAT", "old");
  d.fs->Put("/drives/C/GONE.DAT", "gone");
  d.fs->Put("/drives/C/REAL/TARGET.DAT", "target");
  d.fs->Symlink("REAL/TARGET.DAT", "/drives/C/LINK.DAT");
  d.fs->Put("/drives/C/.LIST.DAT.new-55-1", "left");
  const std::vector<std::string> names = d.fs->Names("/drives/C");
  FileService& dry = *d.dryRun;

  ASSERT_TRUE(WriteWhole(dry, "\\list.dat", "new").ok());
  ASSERT_TRUE(WriteWhole(dry, "\\link.dat", "through").ok());
  ASSERT_TRUE(WriteWhole(dry, "\\made.dat", "made").ok());
  ASSERT_TRUE(dry.Erase("\\gone.dat").ok());
  EXPECT_EQ(ReadWhole(dry, "\\list.dat"), "new");
  EXPECT_EQ(ReadWhole(dry, "\\link.dat"), "through");
  EXPECT_EQ(ReadWhole(dry, "\\real\\target.dat"), "through");
  EXPECT_EQ(ReadWhole(dry, "\\made.dat"), "made");
  EXPECT_EQ(ReadWhole(dry, "\\gone.dat"), "error 2");
  EXPECT_EQ(dry.GetAttr("\\gone.dat").error.code, kDosFileNotFound);
  EXPECT_EQ(dry.Erase("\\gone.dat").code, kDosFileNotFound);
  FsResult<FsFolder> folder = d.overlay->OpenFolder("/drives/C");
  ASSERT_TRUE(folder.ok());
  std::vector<std::string> listed = d.overlay->List(folder.value).value;
  d.overlay->CloseFolder(folder.value);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"LINK.DAT", "LIST.DAT", "MADE.DAT", "REAL"}));
  ASSERT_TRUE(dry.CreateNew("\\lock.x").ok());
  EXPECT_EQ(dry.CreateNew("\\LOCK.X").code, kDosAccessDenied);
  ASSERT_TRUE(dry.Erase("\\lock.x").ok());
  EXPECT_TRUE(dry.CreateNew("\\gone.dat").ok());  // erased, the name is free again
  EXPECT_EQ(ReadWhole(dry, "\\gone.dat"), "");

  EXPECT_EQ(d.fs->Names("/drives/C"), names);
  EXPECT_EQ(d.fs->Get("/drives/C/LIST.DAT"), "old");
  EXPECT_EQ(d.fs->Get("/drives/C/GONE.DAT"), "gone");
  EXPECT_EQ(d.fs->Get("/drives/C/REAL/TARGET.DAT"), "target");
  EXPECT_TRUE(d.fs->IsLink("/drives/C/LINK.DAT"));
  EXPECT_EQ(d.fs->Names("/drives/C/REAL"), std::vector<std::string>{"TARGET.DAT"});
}

// Run as by root, a dry run reads the drive as a real run does: a name whose file or folder
// lies outside the drives once symlinks are resolved is refused, for a query, a read and a
// write alike, and the files the dry run made inside are read back.
TEST(OverlayFileSystem, APrivilegedDryRunReadsOnlyInsideTheDrives) {
  MemoryDrive d(true);
  d.fs->Put("/etc/shadow", "secret");
  d.fs->Symlink("/etc/shadow", "/drives/C/SHADOW.DAT");
  d.fs->Put("/drives/Csystem/OLD.DAT", "old");
  d.fs->Symlink("/drives/Csystem", "/drives/C/OUT");
  d.fs->Put("/drives/C/IN.DAT", "in");
  FileService& dry = *d.dryRun;

  DosResult<FileAttr> attr = dry.GetAttr("\\shadow.dat");
  EXPECT_EQ(attr.error.code, kDosAccessDenied);
  EXPECT_TRUE(attr.error.outsideDrives);
  DosResult<FileHandle> read = dry.OpenRead("\\shadow.dat");
  EXPECT_EQ(read.error.code, kDosAccessDenied);
  EXPECT_TRUE(read.error.outsideDrives);
  DosError write = WriteWhole(dry, "\\out\\old.dat", "new");
  EXPECT_EQ(write.code, kDosAccessDenied);
  EXPECT_TRUE(write.outsideDrives);
  EXPECT_EQ(ReadWhole(dry, "\\out\\old.dat"), "error 5");

  EXPECT_EQ(ReadWhole(dry, "\\in.dat"), "in");
  ASSERT_TRUE(WriteWhole(dry, "\\new.dat", "new").ok());
  EXPECT_TRUE(dry.GetAttr("\\new.dat").ok());
  EXPECT_EQ(ReadWhole(dry, "\\new.dat"), "new");
}
