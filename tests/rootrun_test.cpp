// Run by root on a drive that a less trusted user owns: no write, creation or erase leaves
// the mapped drives, symlinks resolved, and what root creates belongs to the folder's owner.
// These cases need effective user id 0 (CI runs as root) and skip otherwise.

#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "dosfs/textfile.h"
#include "filehelp/filehelp.h"
#include "host/hostfiles.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

struct Owner {
  uid_t uid;
  gid_t gid;
};

// The user the drive belongs to: nobody, as a BBS user would be.
Owner Nobody() {
  passwd* pw = ::getpwnam("nobody");
  return pw ? Owner{pw->pw_uid, pw->pw_gid} : Owner{65534, 65534};
}

Owner OwnerOf(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return {st.st_uid, st.st_gid};
}

void GiveTree(const fs::path& dir, Owner o) {
  ::lchown(dir.c_str(), o.uid, o.gid);
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    ::lchown(e.path().c_str(), o.uid, o.gid);
  }
}

// A drive C: that nobody owns, with the host list in C:\ZOTH, and beside it a folder of
// root's own, like /etc, with one file in it. An outside folder named "Csystem" begins with
// the drive's own path: only the "/" after the drive's path tells it apart.
struct RootDrive {
  explicit RootDrive(const char* outsideName = "system") {
    outside = t.root / outsideName;
    fs::create_directories(outside);
    WriteHostFile(outside / "crontab", "ORIGINAL\n");
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "; modules\r\n");
    GiveTree(t.C(), Nobody());
    t.session.HostDir = "C:\\ZOTH\\";
  }
  // Runs f, which must end with access denied and an explanation that names where the file
  // lies and why.
  void ExpectRefused(const std::function<void()>& f) {
    ProgramEnd end = ExpectProgramEnd(f);
    EXPECT_EQ(end.exitCode, kDosAccessDenied);
    // A second line may tell that the host list was put back.
    ASSERT_GE(end.stderrLines.size(), 1u);
    const std::string& why = end.stderrLines[0];
    EXPECT_NE(why.find("run as root, the program reads and writes only inside the mapped drives"),
              std::string::npos)
        << why;
    EXPECT_NE(why.find(outside.string()), std::string::npos) << why;
  }

  TestMachine t{TestDrive::kTemporary};
  fs::path outside;
};

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root"

TEST(RootRun, SymlinksOutOfTheDriveAreNotWrittenThrough) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* name;
    std::function<void(RootDrive&)> plant;
    std::function<void(RootDrive&)> run;
  } cases[] = {
      {"the host list is a symlink to a system file",
       [](RootDrive& r) {
         fs::remove(r.t.C("ZOTH/3RDPARTY.DAT"));
         fs::create_symlink(r.outside / "crontab", r.t.C("ZOTH/3RDPARTY.DAT"));
       },
       [](RootDrive& r) { RegisterModule(r.t.session); }},
      {"the game's folder is a symlink to a system folder",
       [](RootDrive& r) {
         fs::remove_all(r.t.C("ZOTH"));
         WriteHostFile(r.outside / "3RDPARTY.DAT", "; theirs\r\n");
         fs::create_symlink(r.outside, r.t.C("ZOTH"));
       },
       [](RootDrive& r) { RegisterModule(r.t.session); }},
      {"the configuration file is a dangling symlink into a system folder",
       [](RootDrive& r) { fs::create_symlink(r.outside / "cron.new", r.t.C("Vorlan.Cfg")); },
       [](RootDrive& r) { RegisterModule(r.t.session); }},
      {"error.log is a symlink to a system file",
       [](RootDrive& r) { fs::create_symlink(r.outside / "crontab", r.t.C("ERROR.LOG")); },
       [](RootDrive& r) { LockFile(r.t, "\\Vorlan.Cfg", true); }},
  };
  for (const char* outsideName : {"system", "Csystem"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", outside folder " + outsideName);
      RootDrive r(outsideName);
      c.plant(r);
      r.t.keys.Type("   ");
      r.ExpectRefused([&] { c.run(r); });
      EXPECT_EQ(ReadHostFile(r.outside / "crontab"), "ORIGINAL\n");
      for (const auto& e : fs::directory_iterator(r.outside)) {
        std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "crontab" || n == "3RDPARTY.DAT") << n << " was made outside";
      }
      if (fs::exists(r.outside / "3RDPARTY.DAT")) {
        EXPECT_EQ(ReadHostFile(r.outside / "3RDPARTY.DAT"), "; theirs\r\n");
      }
    }
  }
}

TEST(RootRun, EraseThroughAFolderSymlinkIsRefused) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  const fs::path& outside = r.outside;
  fs::create_symlink(outside, t.C("LINK"));
  DosError e = t.hostFiles->Erase("\\LINK\\crontab");
  EXPECT_EQ(e.code, kDosAccessDenied);
  EXPECT_NE(e.sysText.find(outside.string() + ", outside them"), std::string::npos) << e.sysText;
  EXPECT_EQ(ReadHostFile(outside / "crontab"), "ORIGINAL\n");
}

TEST(RootRun, SymlinksInsideTheDriveStillWork) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  fs::remove(t.C("ZOTH/3RDPARTY.DAT"));
  WriteHostFile(t.C("REAL/LIST.DAT"), "; modules\r\n");
  GiveTree(t.C("REAL"), Nobody());
  fs::create_symlink("../REAL/LIST.DAT", t.C("ZOTH/3RDPARTY.DAT"));
  t.keys.Type(" ");
  EXPECT_EQ(RegisterModule(t.session), RegisterResult::kAdded);
  EXPECT_TRUE(fs::is_symlink(t.C("ZOTH/3RDPARTY.DAT")));
  EXPECT_NE(ReadHostFile(t.C("REAL/LIST.DAT")).find("Vorlan * C:\\ZOTH\\"), std::string::npos);
}

TEST(RootRun, CreatedFilesBelongToTheFolderOwner) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  const Owner nobody = Nobody();
  t.keys.Type(" ");
  EXPECT_EQ(RegisterModule(t.session), RegisterResult::kAdded);
  fs::path config = t.C("VORLAN.CFG");
  if (!fs::exists(config)) config = t.C("Vorlan.Cfg");
  ASSERT_TRUE(fs::exists(config));
  for (const fs::path& p : {config, fs::path(t.C("ZOTH/3RDPARTY.DAT"))}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(OwnerOf(p).uid, nobody.uid);
    EXPECT_EQ(OwnerOf(p).gid, nobody.gid);
  }
  // The lock and the missing-file log too.
  LockFile(t, "\\Vorlan.Cfg", false);
  for (const auto& e : fs::directory_iterator(t.C())) {
    EXPECT_EQ(OwnerOf(e.path()).uid, nobody.uid) << e.path();
  }
  UnlockFile(t, "\\Vorlan.Cfg");
  fs::remove(config);
  ExpectProgramEnd([&] { LockFile(t, "\\Vorlan.Cfg", true); });
  for (const auto& e : fs::directory_iterator(t.C())) {
    EXPECT_EQ(OwnerOf(e.path()).uid, nobody.uid) << e.path();
    EXPECT_EQ(OwnerOf(e.path()).gid, nobody.gid) << e.path();
  }
}

// The drive's owner swaps the record's lock for a symlink out of the drive while the record is
// written: its release, which would query a file outside, fails and is told, the install
// stays whole, and nothing outside is touched.
TEST(RootRun, ALockSwappedForASymlinkOutOfTheDriveIsToldNotFollowed) {
  SKIP_UNLESS_ROOT();
  struct Swapper : ForwardingFiles {
    Swapper(FileService& inner, TestPath lock, fs::path target)
        : ForwardingFiles(inner), lock(std::move(lock)), target(std::move(target)) {}
    DosResult<FileHandle> Create(const Str255& n) override {
      if (n.str() == "\\Vorlan.Cfg" && PathExists(lock)) {
        RemovePath(lock);
        MakeSymlink(target.string(), lock);
      }
      return inner_.Create(n);
    }
    TestPath lock;
    fs::path target;
  };
  RootDrive r;
  TestMachine& t = r.t;
  Swapper swapper(*t.hostFiles, t.C("VORLAN.CFX"), r.outside / "crontab");
  t.machine.files = &swapper;
  t.keys.Type(" ");
  EXPECT_EQ(RegisterModule(t.session), RegisterResult::kAdded);
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), "; modules\r\n" + EntryLines("C:\\ZOTH\\"));
  EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")).size(), 406u);
  ASSERT_EQ(t.machine.closingLines.size(), 1u);
  const std::string& told = t.machine.closingLines[0];
  EXPECT_EQ(told.rfind("vorlan-install: the lock \\Vorlan.CfX could not be released: ", 0), 0u)
      << told;
  EXPECT_NE(told.find(r.outside.string() + "/crontab, outside them"), std::string::npos) << told;
  EXPECT_TRUE(IsSymlink(t.C("VORLAN.CFX")));
  EXPECT_EQ(ReadHostFile(r.outside / "crontab"), "ORIGINAL\n");
}

// For any other user nothing changes: a symlink inside a drive may lead anywhere that user
// may write.
TEST(RootRun, OtherUsersMayWriteThroughSymlinksOutOfTheDrive) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  const Owner nobody = Nobody();
  fs::path theirs = t.root / "theirs";
  fs::create_directories(theirs);
  WriteHostFile(theirs / "list.dat", "old\r\n");
  GiveTree(theirs, nobody);
  fs::create_symlink(theirs / "list.dat", t.C("LIST.DAT"));
  ::lchown(t.C("LIST.DAT").path().c_str(), nobody.uid, nobody.gid);
  ::chmod(t.root.path().c_str(), 0755);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0) {
      ::_exit(3);
    }
    DriveMap map;
    map.drives['C'] = t.C().string();
    std::unique_ptr<FileService> files = MakeHostFileService(map);
    TextWriter w(*files);
    bool ok = w.Create("\\list.dat").ok() && w.WriteLine("new").ok() && w.Close().ok();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadHostFile(theirs / "list.dat"), "new\r\n");
}

// Reads are confined like the writes: a record, a list or an existence test that leads out of
// the drives is access denied, naming the file, and not one byte of the file outside is used:
// not as the stored directory, not as the base of a new record.
TEST(RootRun, NothingIsReadOutsideTheDrives) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  // A root-only file whose bytes 9 on would pass for a stored directory.
  const std::string secret = ConfigRecord("C:\\ZOTH\\").replace(9, 8, "SECRETXX");
  WriteHostFile(r.outside / "shadow", secret);
  ::chmod((r.outside / "shadow").c_str(), 0600);
  fs::create_symlink(r.outside / "shadow", t.C("VORLAN.CFG"));
  fs::create_symlink(r.outside / "shadow", t.C("ZOTH/SHADOW.DAT"));
  t.keys.Type("\r   ");
  r.ExpectRefused([&] { RunInstall(t.session); });
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), "; modules\r\n");
  EXPECT_TRUE(fs::is_symlink(t.C("VORLAN.CFG")));
  for (const auto& e : fs::recursive_directory_iterator(t.C())) {
    if (!e.is_symlink() && e.is_regular_file()) {
      EXPECT_EQ(ReadHostFile(e.path()).find("SECRET"), std::string::npos) << e.path();
    }
  }
  // The file services themselves: the open and the query of a name that leads outside.
  DosResult<FileHandle> opened = t.hostFiles->OpenRead("\\ZOTH\\SHADOW.DAT");
  EXPECT_EQ(opened.error.code, kDosAccessDenied);
  EXPECT_TRUE(opened.error.outsideDrives);
  DosResult<FileAttr> attr = t.hostFiles->GetAttr("\\ZOTH\\SHADOW.DAT");
  EXPECT_EQ(attr.error.code, kDosAccessDenied);
  EXPECT_TRUE(attr.error.outsideDrives);
  EXPECT_TRUE(t.hostFiles->GetAttr("\\ZOTH\\3RDPARTY.DAT").ok());
}

// A FIFO or a device that a name leads to, outside the drives or inside, is never opened for
// a query or an open (an open could block, or act on the device): it is opened path-only,
// which opens nothing of it, and refused by what that shows. inotify sees every open.
TEST(RootRun, NoFifoOrDeviceIsOpened) {
  SKIP_UNLESS_ROOT();
  RootDrive r;
  TestMachine& t = r.t;
  const fs::path fifo = r.outside / "fifo";
  const fs::path device = r.outside / "null";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
  ASSERT_EQ(::mkfifo(t.C("ZOTH/PIPE.DAT").path().c_str(), 0600), 0);
  MakeSymlink(fifo.string(), t.C("FIFO.DAT"));
  MakeSymlink(device.string(), t.C("NULL.DAT"));
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& p : {fifo, device, fs::path(t.C("ZOTH/PIPE.DAT").path())}) {
    ASSERT_GE(::inotify_add_watch(watch, p.c_str(), IN_OPEN), 0) << p;
  }
  struct Case {
    Str255 dosName;
    bool outside;
  } cases[] = {{"\\FIFO.DAT", true}, {"\\NULL.DAT", true}, {"\\ZOTH\\PIPE.DAT", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosName.str());
    DosResult<FileAttr> attr = t.hostFiles->GetAttr(c.dosName);
    EXPECT_EQ(attr.ok(), !c.outside);
    EXPECT_EQ(attr.error.outsideDrives, c.outside);
    DosResult<FileHandle> opened = t.hostFiles->OpenRead(c.dosName);
    EXPECT_EQ(opened.error.code, kDosAccessDenied);
    EXPECT_EQ(opened.error.outsideDrives, c.outside);
  }
  char events[4096];
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "a FIFO or device was opened";
  ::close(watch);
}

// A rewrite takes owner, group and mode from the file it read, and replaces the name only
// while it holds that file: when the drive's owner keeps giving the name to a file of their
// own between the read and the replace, nothing of theirs is replaced and the run says so.
TEST(RootRun, ARewriteReplacesOnlyTheFileItReadAndKeepsItsOwnerAndMode) {
  SKIP_UNLESS_ROOT();
  struct Swapper : ForwardingFiles {
    Swapper(FileService& inner, fs::path list, int swaps)
        : ForwardingFiles(inner), list(std::move(list)), swaps(swaps) {}
    DosResult<ReplaceResult> Replace(FileHandle r, std::string_view e,
                                     std::string_view b) override {
      if (swaps != 0) {
        --swaps;
        fs::path theirs = list.parent_path() / "THEIRS";
        WriteHostFile(theirs, "; theirs " + std::to_string(++made) + "\r\n");
        ::chown(theirs.c_str(), Nobody().uid, Nobody().gid);
        ::chmod(theirs.c_str(), 0644);
        fs::rename(theirs, list);
      }
      return inner_.Replace(r, e, b);
    }
    fs::path list;
    int swaps;
    int made = 0;
  };
  for (int swaps : {1, -1}) {
    SCOPED_TRACE(swaps == 1 ? "swapped once" : "swapped every time");
    RootDrive r;
    TestMachine& t = r.t;
    fs::path list = t.C("ZOTH/3RDPARTY.DAT");
    ::chmod(list.c_str(), 0640);
    Swapper swapper(*t.hostFiles, list, swaps);
    t.machine.files = &swapper;
    t.keys.Type(" ");
    RunOutcome out = RunUntilEnd([&] { RegisterModule(t.session); });
    struct stat st {};
    ASSERT_EQ(::stat(list.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, Nobody().uid);
    if (swaps == 1) {
      // The file given the name was read again and edited, and keeps what it had.
      ASSERT_TRUE(out.returned());
      EXPECT_EQ(ReadHostFile(list), "; theirs 1\r\n" + EntryLines("C:\\ZOTH\\"));
      EXPECT_EQ(st.st_mode & 07777, 0644u);
    } else {
      ASSERT_TRUE(out.ended());
      EXPECT_EQ(out.end.exitCode, kDosAccessDenied);
      EXPECT_EQ(out.end.restoredLines[0], "Runtime error 005 at 1000:00C0.");
      EXPECT_NE(out.end.stderrLines[0].find("was given to another file each time"),
                std::string::npos)
          << out.end.stderrLines[0];
      EXPECT_EQ(ReadHostFile(list), "; theirs " + std::to_string(swapper.made) + "\r\n");
      EXPECT_FALSE(fs::exists(t.C("VORLAN.CFG")));
    }
  }
  // Unswapped, the list keeps its owner and mode.
  RootDrive r;
  ::chmod(r.t.C("ZOTH/3RDPARTY.DAT").path().c_str(), 0640);
  r.t.keys.Type(" ");
  EXPECT_EQ(RegisterModule(r.t.session), RegisterResult::kAdded);
  struct stat st {};
  ASSERT_EQ(::stat(r.t.C("ZOTH/3RDPARTY.DAT").path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, Nobody().uid);
  EXPECT_EQ(st.st_gid, Nobody().gid);
}

}  // namespace
