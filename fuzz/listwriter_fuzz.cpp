// The host list's edit against a second writer: an install or uninstall command runs while
// another program changes the list between two calls of the file system's primitives, any
// two. The input's first bytes choose the command, the call before which the other program
// acts and what it does; the rest is the list's lines. Whatever it does, the run ends with a
// DOS error number or 0, leaves no new file beside the list, and a change the other program
// made through the list's name is never lost: its line is still in the list. A run that
// succeeded left its edit (the entry there, or gone) and its record; one that failed left the
// record as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "fuzz/fuzzmachine.h"
#include "installer/commands.h"
#include "installer/hostlist.h"
#include "tests/faultfiles.h"

namespace {

const std::string kDir = "C:\\ZOTH\\";
const std::string kFirst = "; modules\r\n";
const std::string kMarker = "; the other program's line\r\n";

// What the other program does.
enum class Act {
  kAppend,       // appends its line through the name
  kSameLength,   // writes the first line in capitals in place, through the name
  kPrepend,      // writes its line before the others in place, through the name
  kOwnFile,      // saves a file of its own into the name, its line first
  kLateAppend,   // appends its line through the list it opened at an earlier call
  kLateInPlace,  // writes the first line in capitals through that list
  kShorter,      // saves a file of its own without the last line
  kCount,
};

// Acts once, before the at-th primitive call. A late act instead opens the list as a new file
// is swapped into its name (a swap from the call opened on) and writes in the watch that
// follows that swap, before any other, as a program that opened the list just before it.
class SecondWriter : public ForwardingFileSystem {
 public:
  SecondWriter(std::shared_ptr<MemoryFileSystem> fs, std::string list, Act act, int opened, int at)
      : ForwardingFileSystem(fs),
        memory_(std::move(fs)),
        list_(std::move(list)),
        act_(act),
        opened_(opened),
        at_(at) {}
  bool acted = false;
  bool mustStay = false;  // what it wrote must be in the list at the end

  FsResult<FsEntry> Stat(const std::string& p, bool f) override {
    Tick();
    return inner_->Stat(p, f);
  }
  FsResult<FsTarget> Target(const std::string& p) override {
    Tick();
    return inner_->Target(p);
  }
  FsResult<FsHandle> OpenRead(const std::string& p, FsKind& k) override {
    Tick();
    return inner_->OpenRead(p, k);
  }
  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override {
    Tick();
    return inner_->Read(file, buf, n);
  }
  FsResult<FsEntry> StatOpen(FsHandle file) override {
    Tick();
    return inner_->StatOpen(file);
  }
  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override {
    Tick();
    return inner_->Write(file, buf, n);
  }
  FsError Close(FsHandle file) override {
    Tick();
    return inner_->Close(file);
  }
  FsResult<FsFolder> OpenFolder(const std::string& p) override {
    Tick();
    return inner_->OpenFolder(p);
  }
  FsResult<std::vector<std::string>> List(const FsFolder& folder) override {
    Tick();
    return inner_->List(folder);
  }
  FsError Unlink(const FsFolder& folder, const std::string& name) override {
    Tick();
    return inner_->Unlink(folder, name);
  }
  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override {
    Tick();
    return inner_->CreateExclusive(folder, name);
  }
  FsError Link(FsHandle file, const FsFolder& folder, const std::string& name) override {
    Tick();
    return inner_->Link(file, folder, name);
  }
  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override {
    Tick();
    return inner_->Replace(folder, from, to, old);
  }
  FsError Exchange(const FsFolder& folder, const std::string& a, const std::string& b) override {
    Tick();
    if (held_ != kNoFile && !acted) {
      // Another swap, with no watch in between: the file opened was not the one watched.
      inner_->Close(held_);
      inner_->Close(lateStart_);
      held_ = lateStart_ = kNoFile;
    }
    if (!ThroughTheName() && !acted && calls_ >= opened_ && list_.ends_with("/" + b)) {
      // The file in memory writes where its reading stopped: one handle to read to the end
      // and append, one to write in place from the start.
      held_ = Open();
      lateStart_ = Open();
    }
    return inner_->Exchange(folder, a, b);
  }
  void Pause(int ms) override {
    Tick();
    if (!ThroughTheName() && !acted && held_ != kNoFile) {
      mustStay = true;
      Change(held_);
    }
    inner_->Pause(ms);
  }

  // Whether the act went through the name (so its line must stay).
  bool ThroughTheName() const { return act_ != Act::kLateAppend && act_ != Act::kLateInPlace; }
  bool KeepsLines() const { return act_ != Act::kShorter; }

 private:
  void Tick() {
    ++calls_;
    if (calls_ != at_ || acted || !ThroughTheName()) return;
    mustStay = KeepsLines();
    FsHandle h = Open();
    if (h != kNoFile) Change(h);
  }
  void Change(FsHandle h) {
    acted = true;
    std::string found = ReadRest(h);
    switch (act_) {
      case Act::kAppend:
      case Act::kLateAppend:
        inner_->Write(h, kMarker.data(), kMarker.size());
        break;
      case Act::kSameLength:
      case Act::kLateInPlace:
        WriteAtStart("; MODULES");
        break;
      case Act::kPrepend:
        WriteAtStart(kMarker + found);
        break;
      case Act::kOwnFile:
        memory_->Put(list_, kMarker + found);
        break;
      case Act::kShorter: {
        size_t cut = found.rfind("\r\n", found.size() >= 2 ? found.size() - 3 : 0);
        memory_->Put(list_, cut == std::string::npos ? "" : found.substr(0, cut + 2));
        break;
      }
      case Act::kCount:
        break;
    }
    inner_->Close(h);
    if (lateStart_ != kNoFile) inner_->Close(lateStart_);
    held_ = lateStart_ = kNoFile;
  }
  FsHandle Open(const std::string& path = "") {
    FsKind kind = FsKind::kRegular;
    FsResult<FsHandle> h = inner_->OpenRead(path.empty() ? list_ : path, kind);
    return h.ok() ? h.value : kNoFile;
  }
  std::string ReadRest(FsHandle h) {
    std::string bytes;
    char buf[4096];
    for (FsResult<size_t> got = inner_->Read(h, buf, sizeof buf); got.ok() && got.value > 0;
         got = inner_->Read(h, buf, sizeof buf)) {
      bytes.append(buf, got.value);
    }
    return bytes;
  }
  // Writes bytes at the start of the file under the name, or of the one opened early.
  void WriteAtStart(const std::string& bytes) {
    bool late = act_ == Act::kLateInPlace;
    FsHandle h = late ? lateStart_ : Open();
    if (h == kNoFile) return;
    inner_->Write(h, bytes.data(), bytes.size());
    if (!late) inner_->Close(h);
  }

  std::shared_ptr<MemoryFileSystem> memory_;
  std::string list_;
  Act act_;
  int opened_;
  int at_;
  int calls_ = 0;
  FsHandle held_ = kNoFile;
  FsHandle lateStart_ = kNoFile;
};

// The list's bytes from the input: no line of the module's own, so that the entry is only
// what the run adds or takes out.
std::string ListOf(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string out = kFirst;
  HostListLines lines(bytes);
  std::string_view line;
  while (lines.Next(line)) {
    if (IsEntryLine(line) || line.find("Vorlan") != std::string_view::npos) continue;
    out.append(line).append("\r\n");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  bool install = data[0] % 2 == 0;
  Act act = static_cast<Act>(data[1] % static_cast<int>(Act::kCount));
  int opened = data[2] + 1;
  int at = opened + data[3] % 64;
  TestMachine m;
  const TestPath list = m.C("ZOTH/3RDPARTY.DAT");
  std::string before = ListOf(data + 4, size - 4);
  if (!install) before += EntryLines(kDir);
  WriteHostFile(list, before);
  const std::string recordBefore = install ? "<missing>" : ConfigRecord(kDir);
  if (!install) WriteHostFile(m.C("VORLAN.CFG"), recordBefore);

  auto writer = std::make_shared<SecondWriter>(m.memory, list.string(), act, opened, at);
  DriveMap map;
  map.drives['C'] = m.C().string();
  std::unique_ptr<FileService> files = MakeFileService(writer, map);
  m.machine.files = files.get();
  CommandRequest r;
  r.kind = install ? CommandRequest::Kind::kInstall : CommandRequest::Kind::kUninstall;
  r.dir = kDir;
  r.map = map;
  CommandResult result = RunCommand(m.machine, r);

  const std::string after = ReadHostFile(list);
  const std::string record = ReadHostFile(m.C("VORLAN.CFG"));
  FUZZ_CHECK(result.exitCode == 0 || result.exitCode == 1 || result.exitCode == 5 ||
             result.exitCode == 32 || result.exitCode == 100 || result.exitCode == 101);
  FUZZ_CHECK(FolderNames(m.C("ZOTH")) == std::vector<std::string>{"3RDPARTY.DAT"});
  if (writer->mustStay) {
    bool capitals = act == Act::kSameLength || act == Act::kLateInPlace;
    FUZZ_CHECK(after.find(capitals ? "; MODULES\r\n" : kMarker) != std::string::npos);
  }
  if (!writer->KeepsLines()) return 0;
  bool listed = LastEntry(after).count > 0;
  if (result.exitCode == 0) {
    FUZZ_CHECK(listed == install);
    FUZZ_CHECK(record == (install ? ConfigRecord(kDir) : "<missing>"));
  } else if (result.exitCode != 1) {
    FUZZ_CHECK(record == recordBefore);
    FUZZ_CHECK(listed != install);
  }
  return 0;
}
