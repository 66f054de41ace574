#pragma once
// The test support that the unit tests, the fuzz targets and the benchmarks share: the test
// machine, the module's entry and record as the installer writes them, the run of a piece of
// the program until it ends, host files read and written whole, and the expected screens.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/filelayer.h"
#include "dosfs/memoryfs.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "machine/console.h"
#include "machine/runerror.h"

// Thrown when a scripted keyboard runs out of keys.
struct ScriptEnded {};

// The title line of the module's entry in the host list, with its colour codes.
inline constexpr std::string_view kEntryTitle = "`#T`5he `#V`5orlan `#Q`5uessel";

// The module's entry for hostDir as the installer adds it: its name line and its title line,
// each ending in CR LF.
std::string EntryLines(std::string_view hostDir);
// The 406-byte configuration record naming hostPath, cut to size bytes.
std::string ConfigRecord(std::string_view hostPath, size_t size = 406);

class ScriptedKeys : public KeySource {
 public:
  std::deque<uint8_t> keys;
  int reads = 0;
  // Appends the bytes of s, in order.
  void Type(std::string_view s) {
    for (char c : s) keys.push_back(static_cast<uint8_t>(c));
  }
  // Appends a key without a character: 0, then its scan code.
  void Extended(uint8_t scan) {
    keys.push_back(0);
    keys.push_back(scan);
  }
  // Given when the script has run out, instead of ending it (for runs that go on and on).
  std::optional<uint8_t> whenEmpty;

  uint8_t NextKey() override {
    if (keys.empty() && whenEmpty) return *whenEmpty;
    if (keys.empty()) throw ScriptEnded{};
    ++reads;
    uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
};

class FakeClock : public Clock {
 public:
  uint32_t ticks = 1000;
  int tickWaits = 0;
  std::vector<int> delays;
  std::function<void(int)> onDelay;  // called after each Delay with its number, from 1

  uint32_t TickCount() override { return ticks; }
  void WaitForTick() override {
    ++tickWaits;
    ticks = (ticks + 1) % kTicksPerDay;
  }
  void Delay(int ms) override {
    delays.push_back(ms);
    if (onDelay) onDelay(static_cast<int>(delays.size()));
  }
};

// A file service that hands every call on to another; a test overrides the calls it watches.
using ForwardingFiles = FileLayer;

// Where a TestMachine's drive C: is.
enum class TestDrive {
  kInMemory,   // a file system held in memory (MemoryFileSystem), under the real rules
  kTemporary,  // a fresh folder in the temporary directory, through the host's file services
  kMemory,     // a fresh folder in /dev/shm where there is one, so disk time does not count
  kNone,       // no drive and no file services, for runs that only write to the screen
};

// A host path of a test: on the disk, or in a test machine's file system in memory.
class TestPath {
 public:
  TestPath() = default;
  TestPath(std::filesystem::path disk) : disk_(std::move(disk)) {}
  TestPath(const char* disk) : disk_(disk) {}
  TestPath(MemoryFileSystem* memory, std::string path) : memory_(memory), disk_(std::move(path)) {}

  TestPath operator/(const std::string& rel) const;
  // The host path, as the file services name it.
  std::string string() const { return memory_ ? disk_.generic_string() : disk_.string(); }
  MemoryFileSystem* memory() const { return memory_; }
  // The path on the disk (or the memory file system's path).
  const std::filesystem::path& path() const { return disk_; }
  // For the calls of std::filesystem, on the disk only: a path in memory stops the test
  // program at once, before anything on the disk is touched.
  operator const std::filesystem::path&() const;

 private:
  MemoryFileSystem* memory_ = nullptr;
  std::filesystem::path disk_;
};

// A fresh machine with a scripted keyboard, an injected clock and a fresh drive C: (in memory,
// or a folder removed again at the end), and a fresh install session on it. Unit tests, fuzz
// targets and benchmarks all run on it.
class TestMachine {
 public:
  explicit TestMachine(TestDrive drive = TestDrive::kInMemory);
  ~TestMachine();
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // The host path of drive C:'s rel.
  TestPath C(const std::string& rel = "") const { return At("C") / rel; }
  // The host path rel below the folder that holds drive C:.
  TestPath At(const std::string& rel) const;
  // File services through map on the file system of drive C:.
  std::unique_ptr<FileService> FilesFor(const DriveMap& map) const;
  ScreenModel& screen() { return machine.screen; }
  const ScreenModel& screen() const { return machine.screen; }
  // The machine itself, so a test passes its TestMachine where a Machine is asked for.
  operator Machine&() { return machine; }
  std::string Row(int y) const { return machine.screen.RowTrimmed(y); }

  TestPath root;  // the folder that holds drive C:, on the disk or in memory
  std::shared_ptr<MemoryFileSystem> memory;  // for TestDrive::kInMemory
  ScriptedKeys keys;
  FakeClock clock;
  std::unique_ptr<FileService> hostFiles;
  // The same drive with every change held in memory (machine.dryRunFiles).
  std::unique_ptr<FileService> dryRunFiles;
  Machine machine;
  InstallSession session{machine};
};

// How a piece of the program ended.
struct RunOutcome {
  enum How { kReturned, kKeysRanOut, kEnded };
  How how = kReturned;
  ProgramEnd end;  // for kEnded: the exit code and the lines of the end
  bool returned() const { return how == kReturned; }
  bool keysRanOut() const { return how == kKeysRanOut; }
  bool ended() const { return how == kEnded; }
};

// Runs f until it returns, the scripted keys run out, or the program ends.
RunOutcome RunUntilEnd(const std::function<void()>& f);

// Reads a whole host file as bytes; "<missing>" when it cannot be read.
std::string ReadHostFile(const TestPath& path);
// Writes bytes to a host file, creating its folders.
void WriteHostFile(const TestPath& path, std::string_view bytes);
// What a test does to the entries of its drive, on the disk or in memory alike.
bool PathExists(const TestPath& path);  // an entry of any kind, a dangling symlink too
bool IsFolder(const TestPath& path);    // through a symlink
bool IsSymlink(const TestPath& path);
bool IsReadOnly(const TestPath& path);  // nobody may write it
void MakeFolders(const TestPath& path);
void RemovePath(const TestPath& path);    // a folder with all below it
void MakeReadOnly(const TestPath& path);  // readable by its owner and group only
void MakeSymlink(const std::string& target, const TestPath& path);
std::vector<std::string> FolderNames(const TestPath& path);  // sorted

// The expected screen kept as name in e2e/screens/ (the end-to-end tests compare the real
// terminal with the same file): 25 rows without their trailing blanks.
std::vector<std::string> ExpectedScreen(const std::string& name);
