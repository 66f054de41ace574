// The file system in memory behaves as the tests above it rely on: as a Linux file system
// does. (The dry run's overlay is tested with the file service, in fileservice_test.cpp.)
#include "dosfs/memoryfs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string ReadAll(FileSystem& fs, FsHandle h) {
  std::string out;
  char buf[3];  // small, so that reads go on from where the last one stopped
  for (;;) {
    FsResult<size_t> got = fs.Read(h, buf, sizeof buf);
    EXPECT_TRUE(got.ok());
    if (!got.ok() || got.value == 0) return out;
    out.append(buf, got.value);
  }
}

std::string ReadPath(FileSystem& fs, const std::string& path) {
  FsKind kind;
  FsResult<FsHandle> h = fs.OpenRead(path, kind);
  if (!h.ok()) return "<" + h.error.text + ">";
  std::string bytes = ReadAll(fs, h.value);
  fs.Close(h.value);
  return bytes;
}

void Write(FileSystem& fs, FsHandle h, const std::string& bytes) {
  ASSERT_EQ(fs.Write(h, bytes.data(), bytes.size()).value, bytes.size());
}

TEST(MemoryFileSystem, NamesAreCaseSensitiveAndSymlinksLeadOn) {
  MemoryFileSystem fs;
  fs.Put("/c/ZOTH/3RDPARTY.DAT", "list");
  fs.Symlink("ZOTH", "/c/game");                // relative, to a folder
  fs.Symlink("/c/ZOTH/3RDPARTY.DAT", "/c/ln");  // absolute, to a file
  fs.Symlink("/c/nowhere", "/c/dangling");
  fs.Symlink("/c/loop", "/c/loop");

  EXPECT_EQ(ReadPath(fs, "/c/ZOTH/3RDPARTY.DAT"), "list");
  EXPECT_FALSE(fs.Stat("/c/zoth/3rdparty.dat", true).ok());
  EXPECT_EQ(fs.Stat("/c/zoth/3rdparty.dat", true).error.fault, FsFault::kNotFound);
  EXPECT_EQ(ReadPath(fs, "/c/game/3RDPARTY.DAT"), "list");
  EXPECT_EQ(ReadPath(fs, "/c/ln"), "list");
  EXPECT_EQ(fs.Stat("/c/ln", false).value.kind, FsKind::kLink);
  EXPECT_EQ(fs.Stat("/c/ln", true).value.kind, FsKind::kRegular);
  // A dangling link is an entry, but leads to nothing.
  EXPECT_TRUE(fs.Exists("/c/dangling"));
  EXPECT_EQ(fs.Stat("/c/dangling", true).error.fault, FsFault::kNotFound);
  EXPECT_EQ(fs.Stat("/c/loop", true).error.fault, FsFault::kPathNotFound);
  // A file on the way is no folder.
  EXPECT_EQ(fs.Stat("/c/ln/x", true).error.fault, FsFault::kPathNotFound);
  EXPECT_EQ(fs.Names("/c"), (std::vector<std::string>{"ZOTH", "dangling", "game", "ln", "loop"}));
  // A rewrite of the link replaces the file it leads to.
  FsResult<FsTarget> target = fs.Target("/c/ln");
  EXPECT_EQ(target.value.path, "/c/ZOTH/3RDPARTY.DAT");
  EXPECT_TRUE(target.value.exists);
}

TEST(MemoryFileSystem, AnOpenFileKeepsItsBytesWhenItsNameGoes) {
  MemoryFileSystem fs;
  fs.Put("/c/a", "old bytes");
  fs.Put("/c/b", "new");
  FsKind kind;
  FsHandle kept = fs.OpenRead("/c/a", kind).value;
  FsHandle erased = fs.OpenRead("/c/b", kind).value;
  FsEntry before = fs.StatOpen(kept).value;
  FsResult<FsFolder> c = fs.OpenFolder("/c");
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(fs.Replace(c.value, "b", "a", nullptr).ok());  // b's file now under a
  EXPECT_EQ(fs.Get("/c/a"), "new");
  EXPECT_FALSE(fs.Exists("/c/b"));
  EXPECT_EQ(ReadAll(fs, kept), "old bytes");
  ASSERT_TRUE(fs.Unlink(c.value, "a").ok());
  EXPECT_EQ(ReadAll(fs, erased), "new");
  // The identity of a file is its own, not its name's.
  EXPECT_EQ(fs.StatOpen(kept).value.inode, before.inode);
  EXPECT_NE(fs.StatOpen(erased).value.inode, before.inode);
  fs.Close(kept);
  fs.Close(erased);
  fs.CloseFolder(c.value);
}

TEST(MemoryFileSystem, CreatesExclusivelyNamedOrUnnamed) {
  MemoryFileSystem fs;
  fs.Put("/c/taken", "x");
  fs.Symlink("/c/made-by-link", "/c/link");
  FsFolder c = fs.OpenFolder("/c").value;
  // An existing name, a symlink too, is taken: nothing is made through it.
  EXPECT_EQ(fs.CreateExclusive(c, "taken").error.fault, FsFault::kExists);
  EXPECT_EQ(fs.CreateExclusive(c, "link").error.fault, FsFault::kExists);
  EXPECT_FALSE(fs.Exists("/c/made-by-link"));
  FsResult<FsHandle> lock = fs.CreateExclusive(c, "LOCK");
  ASSERT_TRUE(lock.ok());
  fs.Close(lock.value);
  EXPECT_EQ(fs.Get("/c/LOCK"), "");

  // An unnamed file is nowhere until it is linked, and then only under a free name.
  FsHandle unnamed = fs.CreateUnnamed(c);
  ASSERT_NE(unnamed, kNoFile);
  Write(fs, unnamed, "record");
  EXPECT_EQ(fs.Names("/c"), (std::vector<std::string>{"LOCK", "link", "taken"}));
  EXPECT_EQ(fs.Link(unnamed, c, "taken").fault, FsFault::kExists);
  ASSERT_TRUE(fs.Link(unnamed, c, "VORLAN.CFG").ok());
  fs.Close(unnamed);
  EXPECT_EQ(fs.Get("/c/VORLAN.CFG"), "record");

  fs.unnamedFiles = false;
  EXPECT_EQ(fs.CreateUnnamed(c), kNoFile);
  fs.CloseFolder(c);
}

TEST(MemoryFileSystem, ExchangesAndRemovesWholeFolders) {
  MemoryFileSystem fs;
  fs.Put("/c/a", "A");
  fs.Put("/c/b", "B");
  fs.Put("/c/sub/deep/f", "F");
  FsFolder c = fs.OpenFolder("/c").value;
  ASSERT_TRUE(fs.Exchange(c, "a", "b").ok());
  EXPECT_EQ(fs.Get("/c/a"), "B");
  EXPECT_EQ(fs.Get("/c/b"), "A");
  EXPECT_EQ(fs.Exchange(c, "a", "none").fault, FsFault::kNotFound);
  EXPECT_EQ(fs.Unlink(c, "sub").fault, FsFault::kDenied);  // a folder is not unlinked
  fs.Remove("/c/sub");
  EXPECT_FALSE(fs.Exists("/c/sub/deep/f"));
  EXPECT_EQ(fs.Names("/c"), (std::vector<std::string>{"a", "b"}));
  fs.CloseFolder(c);
}

}  // namespace
