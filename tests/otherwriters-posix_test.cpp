// Another process appends to the host list, a line at a time as DOS's ">>" does (open, write,
// close), while installs and uninstalls rewrite it: every line it appended is in the list at
// the end, once. And a list saved shorter in place as it is replaced is edited anew.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "host/hostfiles.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

// Appends "; other N" lines to path until stop exists; writes how many to the pipe out.
[[noreturn]] void AppendUntilStopped(const std::string& path, const std::string& stop, int out) {
  long n = 0;
  while (::access(stop.c_str(), F_OK) != 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) continue;  // between a rename's steps on a system without exchange
    std::string line = "; other " + std::to_string(++n) + "\r\n";
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(2);
    ::close(fd);
    ::usleep(10000);  // 100 lines a second, far more than a game or an emulator writes
  }
  if (::write(out, &n, sizeof n) != sizeof n) ::_exit(3);
  ::_exit(0);
}

TEST(OtherWriters, AProcessAppendingThroughInstallsAndUninstallsLosesNoLine) {
  // In memory, so that the flushes' disk time leaves the appender's pace to decide.
  TestMachine t(TestDrive::kMemory);
  t.session.HostDir = "C:\\ZOTH\\";
  const TestPath list = t.C("ZOTH/3RDPARTY.DAT");
  const TestPath stop = t.At("stop");
  WriteHostFile(list, "; modules\r\n");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) AppendUntilStopped(list.string(), stop.string(), pipeFds[1]);
  ::close(pipeFds[1]);
  // On every way out of the test the appender ends.
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reap{child};

  constexpr int kRuns = 100;
  int installs = 0, uninstalls = 0;
  for (int run = 0; run < kRuns; ++run) {
    EntryEdit add;
    RunOutcome in = RunUntilEnd([&] { AddModuleEntry(t.session, add, {}); });
    ASSERT_TRUE(in.returned()) << (in.end.stderrLines.empty() ? "" : in.end.stderrLines[0]);
    ++installs;
    EntryEdit remove;
    RunOutcome out = RunUntilEnd([&] { RemoveModuleEntry(t.session, remove, true); });
    ASSERT_TRUE(out.returned()) << (out.end.stderrLines.empty() ? "" : out.end.stderrLines[0]);
    ++uninstalls;
  }
  WriteHostFile(stop, "");
  long appended = 0;
  ASSERT_EQ(::read(pipeFds[0], &appended, sizeof appended), static_cast<ssize_t>(sizeof appended));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  reap.pid = 0;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Each appended line once, in order, and the module not listed.
  std::string after = ReadHostFile(list);
  std::map<long, int> seen;
  long last = 0;
  bool inOrder = true;
  for (size_t at = 0; (at = after.find("; other ", at)) != std::string::npos; ++at) {
    long n = std::stol(after.substr(at + 8));
    ++seen[n];
    inOrder = inOrder && n > last;
    last = n;
  }
  long lost = 0, twice = 0;
  for (long n = 1; n <= appended; ++n) {
    if (seen[n] == 0) ++lost;
    if (seen[n] > 1) ++twice;
  }
  std::printf("%d installs and %d uninstalls while %ld lines were appended: %ld lost\n", installs,
              uninstalls, appended, lost);
  EXPECT_GT(appended, kRuns) << "the appender hardly ran";
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(twice, 0);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(after.find("Vorlan * "), std::string::npos);
  EXPECT_EQ(after.rfind("; modules\r\n", 0), 0u);
}

}  // namespace

namespace {

// Another program saves the list shorter in place (truncated and written anew, the same file)
// just as it is replaced: it opened the list before the new file was swapped in, and writes
// during the watch after.
class ShorterSaveAtTheSwap : public ForwardingFileSystem {
 public:
  ShorterSaveAtTheSwap(std::string list, std::string saved)
      : ForwardingFileSystem(MakeHostFileSystem()),
        list_(std::move(list)),
        saved_(std::move(saved)) {}
  ~ShorterSaveAtTheSwap() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override {
    if (!done_ && fd_ < 0 && list_.ends_with("/" + b)) fd_ = ::open(list_.c_str(), O_RDWR);
    return inner_->Exchange(folder, a, b);
  }
  void Pause(int ms) override {
    if (fd_ >= 0 && !done_) {
      done_ = ::ftruncate(fd_, 0) == 0 &&
              ::pwrite(fd_, saved_.data(), saved_.size(), 0) == static_cast<ssize_t>(saved_.size());
      ::close(fd_);
      fd_ = -1;
    }
    inner_->Pause(ms);
  }
  bool done_ = false;

 private:
  std::string list_;
  std::string saved_;
  int fd_ = -1;
};

TEST(OtherWriters, AListSavedShorterInPlaceAsItIsReplacedIsEditedAnew) {
  TestMachine t(TestDrive::kTemporary);
  const std::string list = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
  const std::string saved = "; modules\r\n";  // GRIM taken out by the other program
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), list);
  auto writer = std::make_shared<ShorterSaveAtTheSwap>(t.C("ZOTH/3RDPARTY.DAT").string(), saved);
  DriveMap map;
  map.drives['C'] = t.C().string();
  std::unique_ptr<FileService> files = MakeFileService(writer, map);
  t.machine.files = files.get();
  t.session.HostDir = "C:\\ZOTH\\";
  t.keys.Type(" ");
  RunOutcome out = RunUntilEnd([&] { RegisterModule(t.session); });
  ASSERT_TRUE(writer->done_);
  EXPECT_TRUE(out.returned());
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), saved + EntryLines("C:\\ZOTH\\"));
  EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")), ConfigRecord("C:\\ZOTH\\"));
  EXPECT_EQ(FolderNames(t.C("ZOTH")), std::vector<std::string>{"3RDPARTY.DAT"});
}

}  // namespace
