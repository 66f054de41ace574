#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "dosfs/textfile.h"
#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Rewrites name whole with content through the text writer; the first failure, if any.
DosError Rewrite(FileService& files, const Str255& name, const std::string& content) {
  TextWriter w(files);
  DosError e = w.Create(name);
  if (!e.ok()) return e;
  e = w.WriteRaw(content);
  if (!e.ok()) return e;
  return w.Close();
}

std::string ReadAll(FileService& files, const Str255& name) {
  TextReader r(files);
  if (!r.Open(name).ok()) return "<error>";
  DosResult<std::string> all = r.ReadTail();
  r.Close();
  return all.ok() ? all.value : "<error>";
}

}  // namespace

TEST(HostFiles, NamesAreMatchedCaseBlind) {
  TestMachine m(TestDrive::kTemporary);
  FileService& files = *m.hostFiles;
  WriteHostFile(m.C("ZOTH/3RDPARTY.DAT"), "list");
  WriteHostFile(m.C("Vorlan.Cfg"), "exact");
  WriteHostFile(m.C("vorlan.cfg"), "lower");
  WriteHostFile(m.C("VORLAN.CFG"), "upper");

  EXPECT_EQ(ReadAll(files, "c:\\zoth\\3rdparty.dat"), "list");
  EXPECT_EQ(ReadAll(files, "C:/Zoth/3rdParty.Dat"), "list");
  // An exact match first; else the case-blind match lowest in byte order.
  EXPECT_EQ(ReadAll(files, "\\Vorlan.Cfg"), "exact");
  EXPECT_EQ(ReadAll(files, "\\vorlan.cfg"), "lower");
  EXPECT_EQ(ReadAll(files, "\\vORLAN.cFG"), "upper");

  // A rewrite keeps the name it found, in whatever case; a new file gets the name DOS would
  // give it, a to z in upper case, other bytes as they are.
  ASSERT_TRUE(Rewrite(files, "\\zoth\\3rdparty.dat", "new list").ok());
  EXPECT_EQ(Entries(m.C("ZOTH")), std::set<std::string>{"3RDPARTY.DAT"});
  EXPECT_EQ(ReadHostFile(m.C("ZOTH/3RDPARTY.DAT")), "new list");
  WriteHostFile(m.C("ZOTH/old.cfg"), "old");
  ASSERT_TRUE(Rewrite(files, "\\zoth\\OLD.CFG", "rewritten").ok());
  EXPECT_EQ(ReadHostFile(m.C("ZOTH/old.cfg")), "rewritten");
  ASSERT_TRUE(Rewrite(files, "\\zoth\\New.Txt", "x").ok());
  ASSERT_TRUE(Rewrite(files, "zoth/caf\x82-1~a.b_z", "y").ok());
  EXPECT_EQ(Entries(m.C("ZOTH")),
            (std::set<std::string>{"3RDPARTY.DAT", "old.cfg", "NEW.TXT", "CAF\x82-1~A.B_Z"}));
  EXPECT_EQ(ReadAll(files, "\\zoth\\new.txt"), "x");
}

TEST(HostFiles, FoldersOnTheWay) {
  TestMachine m(TestDrive::kTemporary);
  FileService& files = *m.hostFiles;
  WriteHostFile(m.C("zoth/file.dat"), "x");
  fs::create_directory(m.C("Data"));
  WriteHostFile(m.C("data.txt"), "a file, not a folder");

  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"\\missing\\file.dat", kDosPathNotFound},
      {"\\zoth\\missing\\file.dat", kDosPathNotFound},
      {"\\zoth\\file.dat\\x", kDosPathNotFound},  // a file as a folder
      {"\\zoth\\nothing.dat", kDosFileNotFound},
      {"Q:\\x", kDosPathNotFound},
      {"", kDosFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Str255 name = Str255(c.name);
    EXPECT_EQ(files.GetAttr(name).error.code, c.code);
    EXPECT_EQ(files.OpenRead(name).error.code, c.code);
    if (c.code == kDosPathNotFound) {
      EXPECT_EQ(files.Create(name).error.code, c.code);
    }
  }
  // "data" matches the folder "Data", not the file that happens to sort first.
  ASSERT_TRUE(Rewrite(files, "\\data\\in.txt", "y").ok());
  EXPECT_EQ(ReadHostFile(m.C("Data/IN.TXT")), "y");

  DosError e = files.OpenRead("\\zoth\\nothing.dat").error;
  EXPECT_EQ(e.op, "open");
  EXPECT_EQ(e.dosName, "\\zoth\\nothing.dat");
  EXPECT_EQ(e.hostPath, m.C("zoth/NOTHING.DAT").string());  // where it would be created
  EXPECT_EQ(e.sysText, std::strerror(ENOENT));
}

TEST(HostFiles, ReadOnlyFilesDirectoriesAndDanglingLinks) {
  TestMachine m(TestDrive::kTemporary);
  FileService& files = *m.hostFiles;
  WriteHostFile(m.C("ro.dat"), "keep me");
  fs::permissions(m.C("ro.dat"), fs::perms::owner_read | fs::perms::group_read);
  fs::create_directory(m.C("dir"));
  fs::create_symlink("nowhere/none.dat", m.C("dangling.dat"));

  DosResult<FileAttr> ro = files.GetAttr("\\RO.DAT");
  ASSERT_TRUE(ro.ok());
  EXPECT_TRUE(ro.value.readOnly);  // no write bit, even when we run as root
  EXPECT_FALSE(ro.value.directory);
  EXPECT_EQ(files.Erase("\\ro.dat").code, kDosAccessDenied);
  EXPECT_EQ(files.Create("\\ro.dat").error.code, kDosAccessDenied);
  EXPECT_EQ(ReadAll(files, "\\ro.dat"), "keep me");
  EXPECT_EQ(Entries(m.C()), (std::set<std::string>{"dangling.dat", "dir", "ro.dat"}));

  DosResult<FileAttr> dir = files.GetAttr("\\DIR");
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(dir.value.directory);
  EXPECT_TRUE(files.GetAttr("C:\\").value.directory);
  EXPECT_EQ(files.Erase("\\dir").code, kDosAccessDenied);
  EXPECT_EQ(files.OpenRead("\\dir").error.code, kDosAccessDenied);
  EXPECT_EQ(files.Create("\\dir").error.code, kDosAccessDenied);
  EXPECT_TRUE(fs::is_directory(m.C("dir")));

  EXPECT_EQ(files.GetAttr("\\dangling.dat").error.code, kDosFileNotFound);
  EXPECT_EQ(files.Erase("\\dangling.dat").code, kDosFileNotFound);
  EXPECT_EQ(files.Erase("\\none.dat").code, kDosFileNotFound);

  WriteHostFile(m.C("gone.dat"), "x");
  EXPECT_TRUE(files.Erase("\\GONE.DAT").ok());
  EXPECT_FALSE(fs::exists(m.C("gone.dat")));
}

TEST(HostFiles, RewriteIsAtomicAndKeepsPermissionsAndLinkTargets) {
  TestMachine m(TestDrive::kTemporary);
  FileService& files = *m.hostFiles;
  WriteHostFile(m.C("list.dat"), "old");
  fs::permissions(m.C("list.dat"), fs::perms::owner_read | fs::perms::owner_write |
                                       fs::perms::group_read | fs::perms::others_exec);

  DosResult<FileHandle> h = files.Create("\\LIST.DAT");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(files.Write(h.value, "new content", 11).ok());
  EXPECT_EQ(ReadHostFile(m.C("list.dat")), "old");               // untouched until Close
  EXPECT_EQ(Entries(m.C()), std::set<std::string>{"list.dat"});  // the new file has no name
  ASSERT_TRUE(files.Close(h.value).ok());
  EXPECT_EQ(ReadHostFile(m.C("list.dat")), "new content");
  EXPECT_EQ(ModeOf(m.C("list.dat")), 0641u);
  EXPECT_EQ(Entries(m.C()), std::set<std::string>{"list.dat"});

  // Through a symlink, the target is replaced in its own folder; the link stays.
  WriteHostFile(m.C("real/target.cfg"), "old target");
  fs::permissions(m.C("real/target.cfg"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real/target.cfg", m.C("Vorlan.Cfg"));
  ASSERT_TRUE(Rewrite(files, "\\vorlan.cfg", "new target").ok());
  EXPECT_TRUE(fs::is_symlink(m.C("Vorlan.Cfg")));
  EXPECT_EQ(ReadHostFile(m.C("real/target.cfg")), "new target");
  EXPECT_EQ(ModeOf(m.C("real/target.cfg")), 0600u);
  EXPECT_EQ(Entries(m.C("real")), std::set<std::string>{"target.cfg"});

  // A dangling link gets its target created.
  fs::create_symlink("real/later.cfg", m.C("later.cfg"));
  ASSERT_TRUE(Rewrite(files, "\\later.cfg", "born").ok());
  EXPECT_EQ(ReadHostFile(m.C("real/later.cfg")), "born");
}

TEST(HostFiles, AbandonedOrUnclosedRewritesLeaveTheOldFile) {
  TestMachine m(TestDrive::kTemporary);
  WriteHostFile(m.C("list.dat"), "old\r\n");
  {
    DosResult<FileHandle> h = m.hostFiles->Create("\\list.dat");
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(m.hostFiles->Write(h.value, "half", 4).ok());
    m.hostFiles->Abandon(h.value);
    EXPECT_EQ(m.hostFiles->Close(h.value).code, kDosInvalidHandle);
  }
  {
    TextWriter w(*m.hostFiles);  // goes away without Close
    ASSERT_TRUE(w.Create("\\list.dat").ok());
    ASSERT_TRUE(w.WriteLine(std::string(100000, 'x')).ok());
  }
  EXPECT_EQ(ReadHostFile(m.C("list.dat")), "old\r\n");
  EXPECT_EQ(Entries(m.C()), std::set<std::string>{"list.dat"});

  DosResult<FileHandle> h = m.hostFiles->Create("\\list.dat");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(m.hostFiles->Write(h.value, "half", 4).ok());
  m.hostFiles.reset();  // the service goes with the file still open
  EXPECT_EQ(ReadHostFile(m.C("list.dat")), "old\r\n");
  EXPECT_EQ(Entries(m.C()), std::set<std::string>{"list.dat"});
}

// A process that has ended: its id is gone (a reused id would only keep a leftover).
static pid_t GonePid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status;
  ::waitpid(child, &status, 0);
  return child;
}

// What a killed rewrite leaves, ".NAME.new-PID-N", is removed by the next rewrite in its
// folder once its process is gone, whatever file it was to replace; nothing else is touched.
TEST(HostFiles, LeftoversOfKilledRewritesAreRemoved) {
  TestMachine m(TestDrive::kTemporary);
  WriteHostFile(m.C("LIST.DAT"), "old\r\n");
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getppid());
  const std::set<std::string> kept = {
      ".LIST.DAT.new-" + alive + "-1",      // its process still runs
      ".LIST.DAT.new-" + gone,              // not the pattern
      ".LIST.DAT.new-" + gone + "-",        //
      ".LIST.DAT.new-" + gone + "-1x",      //
      "LIST.DAT.new-" + gone + "-1",        // no leading dot
      ".LIST.DAT.new-" + gone + "-2.keep",  //
      ".LIST.DAT.old-" + gone + "-1",       //
  };
  for (const std::string& n : kept) WriteHostFile(m.C(n), "x");
  WriteHostFile(m.C(".LIST.DAT.new-" + gone + "-1"), "a whole new copy");
  WriteHostFile(m.C(".LIST.DAT.new-" + gone + "-27"), "another");
  WriteHostFile(m.C(".VORLAN.CFG.new-" + gone + "-1"), "another file's");
  fs::create_directory(m.C(".LIST.DAT.new-" + gone + "-3"));  // not a file of ours
  ASSERT_TRUE(Rewrite(*m.hostFiles, "\\list.dat", "new\r\n").ok());
  std::set<std::string> expected = kept;
  expected.insert("LIST.DAT");
  expected.insert(".LIST.DAT.new-" + gone + "-3");
  EXPECT_EQ(Entries(m.C()), expected);
  EXPECT_EQ(ReadHostFile(m.C("LIST.DAT")), "new\r\n");
}

// While a rewrite's new files are open and written, no name of theirs is in the folder, so
// an emulator listing it to DOS shows none; where the file system cannot make unnamed files
// (forced here) each has its temporary name until Close. Either way Close puts the content
// in place with the old file's permissions and leaves nothing else, and an abandoned file
// leaves nothing either.
TEST(HostFiles, ARewritesNewFileHasNoNameUntilClose) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named new files" : "unnamed new files");
    for (TestDrive drive : {TestDrive::kTemporary, TestDrive::kMemory}) {
      TestMachine m(drive);
      DriveMap map;
      map.drives['C'] = m.C().string();
      HostFileOptions options;
      options.namedNewFiles = named;
      std::unique_ptr<FileService> files = MakeHostFileService(map, options);
      WriteHostFile(m.C("LIST.DAT"), "old");
      fs::permissions(m.C("LIST.DAT"), fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_exec);
      const std::set<std::string> before = Entries(m.C());

      DosResult<FileHandle> list = files->Create("\\list.dat");
      DosResult<FileHandle> fresh = files->Create("\\new.dat");
      DosResult<FileHandle> dropped = files->Create("\\list.dat");
      ASSERT_TRUE(list.ok() && fresh.ok() && dropped.ok());
      for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(files->Write(list.value, "new line\r\n", 10).ok());
        ASSERT_TRUE(files->Write(fresh.value, "x", 1).ok());
        ASSERT_TRUE(files->Write(dropped.value, "y", 1).ok());
      }
      std::set<std::string> during = Entries(m.C());
      if (!named) {
        EXPECT_EQ(during, before);
      } else {
        std::set<std::string> added;
        for (const std::string& n : during) {
          if (!before.count(n)) added.insert(n);
        }
        const std::string pid = std::to_string(::getpid());
        ASSERT_EQ(added.size(), 3u);
        for (const std::string& n : added) {
          EXPECT_TRUE(n.rfind(".LIST.DAT.new-" + pid + "-", 0) == 0 ||
                      n.rfind(".NEW.DAT.new-" + pid + "-", 0) == 0)
              << n;
        }
      }
      files->Abandon(dropped.value);
      ASSERT_TRUE(files->Close(list.value).ok());
      ASSERT_TRUE(files->Close(fresh.value).ok());
      std::string lines;
      for (int i = 0; i < 100; ++i) lines += "new line\r\n";
      EXPECT_EQ(ReadHostFile(m.C("LIST.DAT")), lines);
      EXPECT_EQ(ModeOf(m.C("LIST.DAT")), 0641u);
      EXPECT_EQ(ReadHostFile(m.C("NEW.DAT")), std::string(100, 'x'));
      EXPECT_EQ(Entries(m.C()), (std::set<std::string>{"LIST.DAT", "NEW.DAT"}));
    }
  }
}

TEST(HostFiles, HandlesAreForTheirOwnUse) {
  TestMachine m(TestDrive::kTemporary);
  FileService& files = *m.hostFiles;
  WriteHostFile(m.C("a.dat"), "abc");
  DosResult<FileHandle> r = files.OpenRead("\\a.dat");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(files.Write(r.value, "x", 1).code, kDosAccessDenied);
  char buf[8];
  DosResult<size_t> got = files.Read(r.value, buf, sizeof buf);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buf, got.value), "abc");
  EXPECT_EQ(files.Read(r.value, buf, sizeof buf).value, 0u);
  EXPECT_TRUE(files.Close(r.value).ok());
  EXPECT_EQ(files.Read(r.value, buf, sizeof buf).error.code, kDosInvalidHandle);
  EXPECT_EQ(files.Close(r.value).code, kDosInvalidHandle);

  DosResult<FileHandle> w = files.Create("\\b.dat");
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(files.Read(w.value, buf, 1).error.code, kDosAccessDenied);
  EXPECT_TRUE(files.Close(w.value).ok());
  EXPECT_EQ(ReadHostFile(m.C("B.DAT")), "");
}

// A full disk, made by a small file size limit in a child process: the write fails with a
// disk write error and the old file stays byte for byte.
TEST(HostFiles, FullDiskLeavesTheOldFile) {
  TestMachine m(TestDrive::kTemporary);
  std::string old = "first line\r\nsecond line\r\n\x1a";
  WriteHostFile(m.C("3rdparty.dat"), old);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TextWriter w(*m.hostFiles);
    DosError e = w.Create("\\3RDPARTY.DAT");
    for (int i = 0; e.ok() && i < 1000; ++i) e = w.WriteLine(std::string(200, 'y'));
    if (e.ok()) e = w.Close();
    DosError after = w.Close();  // the failure sticks
    ::_exit(e.code == after.code ? e.code : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDosDiskWriteError);
  EXPECT_EQ(ReadHostFile(m.C("3rdparty.dat")), old);
  EXPECT_EQ(Entries(m.C()), std::set<std::string>{"3rdparty.dat"});
}

// Each operation of a rewrite fails in turn: whatever fails, the old file stays whole and
// nothing is left beside it; with no failure the new content is in place.
TEST(HostFiles, EveryFailingStepOfARewriteLeavesTheOldFile) {
  TestMachine m(TestDrive::kTemporary);
  const std::string old = "old line\r\n";
  std::string content;
  for (int i = 0; i < 3000; ++i) content += "line " + std::to_string(i) + "\r\n";
  for (int failAt = 1;; ++failAt) {
    SCOPED_TRACE(failAt);
    WriteHostFile(m.C("list.dat"), old);
    FaultInjectingFiles faulty(*m.hostFiles);
    faulty.FailAt(failAt, kDosDiskWriteError);
    DosError e;
    {
      TextWriter w(faulty);
      e = w.Create("\\list.dat");
      for (int i = 0; e.ok() && i < 3000; ++i) e = w.WriteLine("line " + std::to_string(i));
      if (e.ok()) e = w.Close();
    }
    EXPECT_EQ(Entries(m.C()), std::set<std::string>{"list.dat"});
    if (faulty.operations() < failAt) {
      EXPECT_TRUE(e.ok());
      EXPECT_EQ(ReadHostFile(m.C("list.dat")), content);
      EXPECT_GT(failAt, 3);  // create, at least one write, close
      break;
    }
    EXPECT_EQ(e.code, kDosDiskWriteError);
    EXPECT_EQ(ReadHostFile(m.C("list.dat")), old);
  }
}

TEST(HostFiles, TooManyOpenFiles) {
  TestMachine m(TestDrive::kTemporary);
  WriteHostFile(m.C("a.dat"), "x");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {32, 32};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    int code = 0;
    for (int i = 0; i < 64 && code == 0; ++i) code = m.hostFiles->OpenRead("\\a.dat").error.code;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kDosTooManyOpenFiles);
}

namespace {

// The primitives a search of the drives walks with: a folder's names with their kinds, listed
// again from the start each time, and a subfolder opened inside its folder but never through
// a symlink.
TEST(HostFiles, FoldersAreListedWithKindsAndOpenedInsideTheirFolder) {
  TestMachine t(TestDrive::kTemporary);
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "");
  MakeFolders(t.C("BBS"));
  MakeSymlink(t.C("BBS").string(), t.C("link"));
  std::shared_ptr<FileSystem> host = MakeHostFileSystem();
  FsResult<FsFolder> root = host->OpenFolder(t.C().string());
  ASSERT_TRUE(root.ok());
  for (int pass = 0; pass < 2; ++pass) {
    FsResult<std::vector<FsName>> names = host->ListKinds(root.value);
    ASSERT_TRUE(names.ok());
    std::map<std::string, FsKind> kinds;
    for (const FsName& n : names.value) {
      kinds[n.name] = n.known ? n.kind : host->StatAt(root.value, n.name, false).value.kind;
    }
    EXPECT_EQ(kinds, (std::map<std::string, FsKind>{{"BBS", FsKind::kDirectory},
                                                    {"ZOTH", FsKind::kDirectory},
                                                    {"link", FsKind::kLink}}));
  }
  FsResult<FsFolder> zoth = host->OpenFolderIn(root.value, "ZOTH");
  ASSERT_TRUE(zoth.ok());
  EXPECT_EQ(zoth.value.path, t.C("ZOTH").string());
  EXPECT_EQ(host->List(zoth.value).value, std::vector<std::string>{"3RDPARTY.DAT"});
  host->CloseFolder(zoth.value);
  FsResult<FsFolder> link = host->OpenFolderIn(root.value, "link");
  EXPECT_EQ(link.error.fault, FsFault::kPathNotFound);  // ELOOP: a symlink
  if (link.ok()) host->CloseFolder(link.value);
  host->CloseFolder(root.value);
}

}  // namespace
