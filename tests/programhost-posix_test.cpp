// What the program's entry reads of a POSIX host: a DOSBox configuration only from a regular
// file of at most 1 MiB, its owner from the file that was read.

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
}

}  // namespace
