#pragma once
// The shared test machine: a fresh machine with a scripted keyboard, an injected clock and a
// fresh temporary directory as drive C:, and a fresh install session on it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "host/hostfiles.h"
#include "installer/installer.h"
#include "machine/console.h"
#include "machine/dosfiles.h"
#include "machine/runerror.h"

// Thrown when a scripted keyboard runs out of keys.
struct ScriptEnded {};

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
  uint8_t NextKey() override {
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
class ForwardingFiles : public FileService {
 public:
  explicit ForwardingFiles(FileService& inner) : inner_(inner) {}
  DosResult<FileAttr> GetAttr(const Str255& n) override { return inner_.GetAttr(n); }
  DosError Erase(const Str255& n) override { return inner_.Erase(n); }
  DosResult<FileHandle> OpenRead(const Str255& n) override { return inner_.OpenRead(n); }
  DosResult<FileHandle> Create(const Str255& n) override { return inner_.Create(n); }
  DosError CreateNew(const Str255& n) override { return inner_.CreateNew(n); }
  DosResult<size_t> Read(FileHandle h, void* b, size_t n) override { return inner_.Read(h, b, n); }
  DosError Write(FileHandle h, const void* b, size_t n) override { return inner_.Write(h, b, n); }
  DosError Close(FileHandle h) override { return inner_.Close(h); }
  void Abandon(FileHandle h) override { inner_.Abandon(h); }
  DosResult<FileLocation> Locate(const Str255& n) override { return inner_.Locate(n); }

 protected:
  FileService& inner_;
};

class TestMachine {
 public:
  TestMachine() {
    static int serial = 0;
    root = std::filesystem::temp_directory_path() /
           ("vorlan-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "C");
    DriveMap map;
    map.drives['C'] = (root / "C").string();
    hostFiles = MakeHostFileService(map);
    machine.keys = &keys;
    machine.clock = &clock;
    machine.files = hostFiles.get();
  }
  ~TestMachine() {
    hostFiles.reset();
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root, ec);
  }
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // The host path of drive C:'s rel.
  std::filesystem::path C(const std::string& rel = "") const { return root / "C" / rel; }
  ScreenModel& screen() { return machine.screen; }
  const ScreenModel& screen() const { return machine.screen; }
  // The machine itself, so a test passes its TestMachine where a Machine is asked for.
  operator Machine&() { return machine; }
  std::string Row(int y) const { return machine.screen.RowTrimmed(y); }

  std::filesystem::path root;
  ScriptedKeys keys;
  FakeClock clock;
  std::unique_ptr<FileService> hostFiles;
  Machine machine;
  InstallSession session{machine};
};

// Runs f; returns the ProgramEnd it ended with, or fails the test when it returned.
template <class F>
ProgramEnd ExpectProgramEnd(F&& f) {
  try {
    f();
  } catch (const ProgramEnd& end) {
    return end;
  }
  ADD_FAILURE() << "the program did not end";
  return {};
}

// Reads a whole host file as bytes; "<missing>" when it cannot be read.
std::string ReadHostFile(const std::filesystem::path& path);
// Writes bytes to a host file, creating its folders.
void WriteHostFile(const std::filesystem::path& path, std::string_view bytes);
