#pragma once
// The machine the fuzz targets run on: a fresh machine, keys from the input, a clock
// that moves on by itself, and a temporary directory as drive C: that each run empties.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "ansi/ansi.h"
#include "host/hostfiles.h"
#include "installer/installer.h"
#include "machine/console.h"
#include "machine/dosfiles.h"
#include "machine/runerror.h"

// Thrown when the scripted keys run out; a run that needs more keys ends there.
struct KeysEnded {};

class FuzzKeys : public KeySource {
 public:
  std::deque<uint8_t> keys;
  void Type(std::string_view s) {
    for (char c : s) keys.push_back(static_cast<uint8_t>(c));
  }
  uint8_t NextKey() override {
    if (keys.empty()) throw KeysEnded{};
    uint8_t k = keys.front();
    keys.pop_front();
    return k;
  }
};

class FuzzClock : public Clock {
 public:
  uint32_t ticks = 1000;
  uint32_t TickCount() override { return ticks; }
  void WaitForTick() override { ticks = (ticks + 1) % kTicksPerDay; }
  void Delay(int) override { ticks = (ticks + 1) % kTicksPerDay; }
};

class FuzzMachine {
 public:
  // withDrive false: no files at all, for the targets that only write to the screen.
  explicit FuzzMachine(bool withDrive = true) {
    machine.keys = &keys;
    machine.clock = &clock;
    if (!withDrive) return;
    static const std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("vorlan-fuzz-" + std::to_string(::getpid()));
    root = base;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "C");
    DriveMap map;
    map.drives['C'] = (root / "C").string();
    files = MakeHostFileService(map);
    machine.files = files.get();
  }
  ~FuzzMachine() {
    files.reset();
    std::error_code ec;
    if (!root.empty()) std::filesystem::remove_all(root, ec);
  }
  FuzzMachine(const FuzzMachine&) = delete;
  FuzzMachine& operator=(const FuzzMachine&) = delete;

  std::filesystem::path C(const std::string& rel) const { return root / "C" / rel; }

  // Runs f; true when it returned, false when the program ended or the keys ran out.
  template <class F>
  bool Run(F&& f) {
    try {
      f();
      return true;
    } catch (const ProgramEnd&) {
      return false;
    } catch (const KeysEnded&) {
      return false;
    }
  }

  std::filesystem::path root;
  FuzzKeys keys;
  FuzzClock clock;
  std::unique_ptr<FileService> files;
  Machine machine;
  InstallSession session{machine};
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stops the run with a message when an invariant fails, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// Checks what must hold of the screen model after any output.
inline void CheckScreen(const ScreenModel& s) {
  FUZZ_CHECK(s.cursorX >= 1 && s.cursorX <= kScreenCols);
  FUZZ_CHECK(s.cursorY >= 1 && s.cursorY <= kScreenRows);
}
