#include "tests/support/testmachine.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <sstream>

#include "host/hostfiles.h"

namespace {

// Removes the tree at path, read-only folders and files included (Windows deletes no
// read-only file), ignoring failures.
void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_symlink(ec)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path, ec);
}

}  // namespace

std::string EntryLines(std::string_view hostDir) {
  return "Vorlan * " + std::string(hostDir) + "\r\n" + std::string(kEntryTitle) + "\r\n";
}

std::string ConfigRecord(std::string_view hostPath, size_t size) {
  std::string r(std::max(size, sizeof(ModuleConfig)), '\0');
  r[0] = static_cast<char>(hostPath.size());
  r.replace(1, hostPath.size(), hostPath);
  return r.substr(0, size);
}

TestMachine::TestMachine(TestDrive drive) {
  machine.keys = &keys;
  machine.clock = &clock;
  if (drive == TestDrive::kNone) return;
  static int serial = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  if (drive == TestDrive::kMemory && std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  // The process number alone repeats from run to run under wine, and a folder that could
  // not be removed (wine's std::filesystem gives up on paths past 260 characters) must not
  // be found by a later run: the start time of the run tells them apart.
  static const long long run = static_cast<long long>(std::time(nullptr));
  root = base / ("vorlan-test-" + std::to_string(::getpid()) + "-" + std::to_string(run) + "-" +
                 std::to_string(serial++));
  RemoveTree(root);
  std::filesystem::create_directories(root / "C");
  DriveMap map;
  map.drives['C'] = (root / "C").string();
  hostFiles = MakeHostFileService(map);
  machine.files = hostFiles.get();
}

TestMachine::~TestMachine() {
  hostFiles.reset();
  if (!root.empty()) RemoveTree(root);
}

RunOutcome RunUntilEnd(const std::function<void()>& f) {
  RunOutcome out;
  try {
    f();
  } catch (const ProgramEnd& end) {
    out.how = RunOutcome::kEnded;
    out.end = end;
  } catch (const ScriptEnded&) {
    out.how = RunOutcome::kKeysRanOut;
  }
  return out;
}

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> ExpectedScreen(const std::string& name) {
  std::vector<std::string> rows;
  std::ifstream in(std::filesystem::path(VORLAN_SCREENS_DIR) / name, std::ios::binary);
  std::string line;
  while (rows.size() < kScreenRows && std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    rows.push_back(line);
  }
  rows.resize(kScreenRows);
  return rows;
}
