// On a real full disk: drive C: is a small tmpfs, filled up to a few pages or a few inodes
// short of full, and the install and uninstall commands run on it with the host's own file
// primitives. Each run is all or nothing: done whole, or failed with the disk write error,
// one line naming the file and the cause, both files byte for byte as before and no new
// file left. Mounting needs root (CI runs as root); elsewhere the test says why it skips.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "installer/commands.h"
#include "tests/fixture.h"

namespace {

const std::string kDir = "C:\\ZOTH\\";
const std::string kList = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
const std::string kMissing = "<missing>";

// A tmpfs mounted over a folder until the end of the scope.
struct Tmpfs {
  explicit Tmpfs(const std::string& at) : path(at) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64,mode=0755") != 0) {
      why = std::strerror(errno);
    }
  }
  ~Tmpfs() {
    if (why.empty()) ::umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
  std::string why;  // why it could not be mounted
};

// Fills the disk at dir but for free pages of data, or free inodes.
void FillUpTo(const std::string& dir, bool inodes, int free) {
  if (inodes) {
    struct statvfs st {};
    for (int n = 0; ::statvfs(dir.c_str(), &st) == 0 && st.f_ffree > static_cast<unsigned>(free);
         ++n) {
      int fd = ::open((dir + "/INODE" + std::to_string(n)).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0) break;
      ::close(fd);
    }
    return;
  }
  std::string filler = dir + "/FILLER";
  int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<char> page(4096, 'x');
  off_t size = 0;
  for (ssize_t put; (put = ::write(fd, page.data(), page.size())) > 0;) size += put;
  ASSERT_EQ(errno, ENOSPC);
  ASSERT_EQ(::ftruncate(fd, size > free * 4096 ? size - free * 4096 : 0), 0);
  ::close(fd);
}

TEST(FullDisk, InstallAndUninstallOnAFullTmpfsAreAllOrNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  int done = 0, refused = 0;
  for (bool install : {true, false}) {
    for (bool inodes : {false, true}) {
      for (int free = 0; free <= 3; ++free) {
        SCOPED_TRACE(std::string(install ? "install" : "uninstall") + ", " + std::to_string(free) +
                     (inodes ? " inodes" : " pages") + " free");
        TestMachine t(TestDrive::kTemporary);
        Tmpfs disk(t.C().string());
        if (!disk.why.empty()) GTEST_SKIP() << "no tmpfs could be mounted: " << disk.why;
        std::string before = install ? kList : kList + EntryLines(kDir);
        std::string after = install ? kList + EntryLines(kDir) : kList;
        std::string configBefore = install ? kMissing : ConfigRecord(kDir);
        std::string configAfter = install ? ConfigRecord(kDir) : kMissing;
        WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), before);
        if (!install) WriteHostFile(t.C("VORLAN.CFG"), configBefore);
        FillUpTo(t.C().string(), inodes, free);

        CommandRequest r;
        r.kind = install ? CommandRequest::Kind::kInstall : CommandRequest::Kind::kUninstall;
        r.dir = kDir;
        r.map.drives['C'] = t.C().string();
        CommandResult result = RunCommand(t.machine, r);
        std::string err;
        for (const std::string& line : result.err) err += line + "\n";
        std::string list = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
        std::string config = ReadHostFile(t.C("VORLAN.CFG"));
        if (result.exitCode == 0) {
          ++done;
          EXPECT_EQ(list, after);
          EXPECT_EQ(config, configAfter);
        } else {
          ++refused;
          EXPECT_EQ(result.exitCode, kDosDiskWriteError) << err;
          EXPECT_EQ(list, before);
          EXPECT_TRUE(config == configBefore) << config.size();
          int named = 0;
          for (const std::string& line : result.err) {
            if (line.find("No space left on device") != std::string::npos &&
                (line.find("3rdparty.dat") != std::string::npos ||
                 line.find("Vorlan.Cfg") != std::string::npos)) {
              ++named;
            }
          }
          EXPECT_EQ(named, 1) << err;
        }
        EXPECT_EQ(FolderNames(t.C("ZOTH")), std::vector<std::string>{"3RDPARTY.DAT"});
        for (const std::string& name : FolderNames(t.C())) {
          EXPECT_TRUE(name == "ZOTH" || name == "VORLAN.CFG" || name == "FILLER" ||
                      name.rfind("INODE", 0) == 0)
              << name;
        }
      }
    }
  }
  std::printf("full tmpfs: %d runs done whole, %d refused with both files as they were\n", done,
              refused);
  EXPECT_GT(done, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
