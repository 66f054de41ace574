// Run by root on a drive that a less trusted user owns: no write, creation or erase leaves
// the mapped drives, symlinks resolved, and what root creates belongs to the folder's owner.
// These cases need effective user id 0 (CI runs as root) and skip otherwise.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "filehelp/filehelp.h"
#include "host/hostfiles.h"
#include "installer/installer.h"
#include "machine/textfile.h"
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

}  // namespace
