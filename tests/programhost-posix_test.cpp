// What the program's entry reads of a POSIX host: a DOSBox configuration only from a regular
// file of at most 1 MiB, opened path-only until it is known to be one, and owned by the owners
// of its name, of every symlink on the way and of the file.

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/programhost.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgramHost, DosboxConfigurationsAreReadOnlyFromRegularFilesOfAtMostOneMebibyte) {
  TestMachine t(TestDrive::kTemporary);
  HostAccess host;
  std::string why;
  ASSERT_TRUE(GetHostAccess(host, why)) << why;
  EXPECT_EQ(host.root, ::geteuid() == 0);

  fs::path fifo = t.root / "dosbox.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Every open of the FIFO, a non-blocking one included, shows here.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  WriteHostFile(t.root / "limit.conf", std::string(kDosboxConfMaxBytes, '#'));
  WriteHostFile(t.root / "over.conf", std::string(kDosboxConfMaxBytes + 1, '#'));
  struct Case {
    std::string path;
    std::string why;  // empty: read
  } cases[] = {
      {"/dev/zero", "it is not a regular file"},
      // Nobody writes to it: an open or read that waited would hang the test.
      {fifo.string(), "it is not a regular file"},
      {t.root.string(), "it is a directory"},
      {(t.root / "over.conf").string(),
       "it is 1048577 bytes; a DOSBox configuration of at most 1048576 bytes (1 MiB) is read"},
      {(t.root / "limit.conf").string(), ""},
      {(t.root / "missing.conf").string(), "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    why.clear();
    std::optional<HostFileText> read = host.readFile(c.path, why);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(read.has_value(), c.why.empty());
    if (read) {
      EXPECT_EQ(read->text.size(), kDosboxConfMaxBytes);
      EXPECT_EQ(read->owner, ::geteuid());
    }
  }
  EXPECT_EQ(host.ownerOf(t.root.string()), std::optional<unsigned>(::geteuid()));
  char events[4096];
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
  ::close(watch);
}

// Run as root, a configuration counts as root's only when root owns the name given, every
// symlink on the way to it and the file itself: a user who owns a link can point it at any
// file of root's.
TEST(ProgramHost, ADosboxConfigurationIsOwnedByEverySymlinkOnTheWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TestMachine t(TestDrive::kTemporary);
  const unsigned user = 65534;
  const unsigned other = 65533;
  fs::create_directories((t.root / "etc").path());
  WriteHostFile(t.root / "etc" / "dosbox.conf", "[autoexec]\nmount c /srv\n");
  auto link = [&](const std::string& target, const std::string& name, unsigned owner) {
    fs::path at = (t.root / name).path();
    fs::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  };
  link("etc/dosbox.conf", "roots.conf", 0);
  link("etc/dosbox.conf", "users.conf", user);
  link("users.conf", "chain.conf", 0);
  link((t.root / "etc").string(), "etclink", user);
  link("users.conf", "others.conf", other);
  struct Case {
    std::string name;
    unsigned owner;
  } cases[] = {
      {"etc/dosbox.conf", 0},         {"roots.conf", 0},
      {"users.conf", user},           {"chain.conf", user},
      {"etclink/dosbox.conf", user},  {"etclink/../etc/dosbox.conf", user},
      {"others.conf", kSeveralUsers},
  };
  HostAccess host;
  std::string why;
  ASSERT_TRUE(GetHostAccess(host, why)) << why;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<HostFileText> read = host.readFile((t.root / c.name).string(), why);
    ASSERT_TRUE(read.has_value()) << why;
    EXPECT_EQ(read->text, "[autoexec]\nmount c /srv\n");
    EXPECT_EQ(read->owner, c.owner);
  }
}

}  // namespace
