// Another program writes the host list just as a run replaces it: between the swap of the new
// file into the list's name and the short watch after it. It opened the list before the swap,
// so its writes go into the file displaced, or it saves a file of its own into the name. Its
// change is never lost and never added to the run's list as an append when it is none: the
// edit is made anew on what it left, or the run stops with both files as they were and the
// other program's change kept.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "installer/commands.h"
#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

const std::string kDir = "C:\\ZOTH\\";
const std::string kList = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
const std::string kMissing = "<missing>";

// What the other program does to the list.
enum class Change {
  kAppend,         // appends a line to the file it opened
  kSameLength,     // writes it in place: its first line in capitals, the same length
  kLonger,         // writes it in place: the first line in capitals and a line added at the end
  kOwnFile,        // saves a file of its own into the name: the first line in capitals
  kAppendThenEIO,  // appends a line, and the disk fails the next write
};

// The list as the other program's change leaves it, from the bytes it found.
std::string Changed(Change c, const std::string& found) {
  std::string upper = found;
  for (size_t i = 0; i < upper.find('\r'); ++i)
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  switch (c) {
    case Change::kAppend:
    case Change::kAppendThenEIO:
      return found + "; late\r\n";
    case Change::kSameLength:
    case Change::kOwnFile:
      return upper;
    case Change::kLonger:
      return upper + "; added\r\n";
  }
  return found;
}

// The other program: at the swap of a new file into the list's name it has the list open
// already; during the watch that follows it makes its change, once.
class WriterAtTheSwap : public ForwardingFileSystem {
 public:
  WriterAtTheSwap(std::shared_ptr<MemoryFileSystem> fs, std::string list, Change change)
      : ForwardingFileSystem(fs), memory_(std::move(fs)), list_(std::move(list)), change_(change) {}
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override {
    if (!done_ && opened_ == kNoFile && list_.ends_with("/" + b)) {
      // The file in memory writes where its reading stopped: one handle to read it to its
      // end and append, one to write it in place from its start.
      FsKind kind = FsKind::kRegular;
      opened_ = inner_->OpenRead(list_, kind).value;
      atStart_ = inner_->OpenRead(list_, kind).value;
    }
    return inner_->Exchange(folder, a, b);
  }
  void Pause(int ms) override {
    if (opened_ != kNoFile) Act();
    inner_->Pause(ms);
  }
  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override {
    if (failNext_) {
      failNext_ = false;
      return {0, kDiskFaults[2].error};
    }
    return inner_->Write(file, buf, n);
  }
  std::string wrote;  // the list as the other program left it

 private:
  void Act() {
    std::string found;
    char buf[4096];
    for (FsResult<size_t> got = inner_->Read(opened_, buf, sizeof buf); got.ok() && got.value > 0;
         got = inner_->Read(opened_, buf, sizeof buf)) {
      found.append(buf, got.value);
    }
    wrote = Changed(change_, found);
    if (change_ == Change::kOwnFile) {
      memory_->Put(list_, wrote);
    } else if (change_ == Change::kAppend || change_ == Change::kAppendThenEIO) {
      // Where its reading stopped: at the end.
      inner_->Write(opened_, wrote.data() + found.size(), wrote.size() - found.size());
    } else {
      inner_->Write(atStart_, wrote.data(), wrote.size());
    }
    failNext_ = change_ == Change::kAppendThenEIO;
    inner_->Close(opened_);
    inner_->Close(atStart_);
    opened_ = atStart_ = kNoFile;
    done_ = true;
  }

  std::shared_ptr<MemoryFileSystem> memory_;
  std::string list_;
  Change change_;
  FsHandle opened_ = kNoFile;
  FsHandle atStart_ = kNoFile;
  bool done_ = false;
  bool failNext_ = false;
};

TEST(OtherWriters, AChangeAsTheListIsReplacedIsKeptAndNeverGluedOn) {
  struct Case {
    const char* name;
    CommandRequest::Kind kind;
    Change change;
    int exitCode;
  } cases[] = {
      {"install, an append", CommandRequest::Kind::kInstall, Change::kAppend, 0},
      {"install, saved in place, the same length", CommandRequest::Kind::kInstall,
       Change::kSameLength, 0},
      {"install, saved in place, longer", CommandRequest::Kind::kInstall, Change::kLonger, 0},
      {"install, its own file saved into the name", CommandRequest::Kind::kInstall,
       Change::kOwnFile, 0},
      {"uninstall, saved in place, the same length", CommandRequest::Kind::kUninstall,
       Change::kSameLength, 0},
      {"uninstall, its own file saved into the name", CommandRequest::Kind::kUninstall,
       Change::kOwnFile, 0},
      {"install, an append, then the second replace fails", CommandRequest::Kind::kInstall,
       Change::kAppendThenEIO, kDosDiskWriteError},
      {"uninstall, an append, then the second replace fails", CommandRequest::Kind::kUninstall,
       Change::kAppendThenEIO, kDosDiskWriteError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool install = c.kind == CommandRequest::Kind::kInstall;
    TestMachine t;
    std::string before = install ? kList : kList + EntryLines(kDir);
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), before);
    if (!install) WriteHostFile(t.C("VORLAN.CFG"), ConfigRecord(kDir));
    auto writer =
        std::make_shared<WriterAtTheSwap>(t.memory, t.C("ZOTH/3RDPARTY.DAT").string(), c.change);
    DriveMap map;
    map.drives['C'] = t.C().string();
    std::unique_ptr<FileService> files = MakeFileService(writer, map);
    t.machine.files = files.get();
    CommandRequest r;
    r.kind = c.kind;
    r.dir = kDir;
    r.map = map;
    CommandResult result = RunCommand(t.machine, r);
    std::string err;
    for (const std::string& line : result.err) err += line + "\n";
    EXPECT_EQ(result.exitCode, c.exitCode) << err;
    ASSERT_FALSE(writer->wrote.empty()) << "the other program never wrote";
    std::string list = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
    std::string config = ReadHostFile(t.C("VORLAN.CFG"));
    // The other program's list, with this run's edit made on it when the run succeeded.
    std::string theirs = Changed(c.change, install ? kList : kList + EntryLines(kDir));
    if (c.exitCode != 0) {
      EXPECT_EQ(list, theirs);
      EXPECT_EQ(config, install ? kMissing : ConfigRecord(kDir));
      EXPECT_NE(err.find("3rdparty.dat"), std::string::npos) << err;
    } else if (install) {
      // An append came after what was written; any other change is edited anew.
      EXPECT_EQ(list, c.change == Change::kAppend ? kList + EntryLines(kDir) + "; late\r\n"
                                                  : theirs + EntryLines(kDir));
      EXPECT_EQ(config, ConfigRecord(kDir));
    } else {
      EXPECT_EQ(list, Changed(c.change, kList));
      EXPECT_EQ(config, kMissing);
    }
    EXPECT_EQ(FolderNames(t.C("ZOTH")), std::vector<std::string>{"3RDPARTY.DAT"});
  }
}

}  // namespace
