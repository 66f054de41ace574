/*
 * Gives the tests a throwaway DOS drive and the host-side helpers to fill and inspect it. A
 * TestMachine wires its keys and clock into its machine and, unless it has no drive, puts drive C
 * in memory or in a fresh disk folder, with two file services over the same store. Paths made from
 * its root carry the memory file system along, so the helpers from ReadHostFile to FolderNames
 * choose between memory and std::filesystem by path.memory() alone. RunUntilEnd turns the
 * exceptions that end a program into a value a test can check.
 */
#include "tests/support/testmachine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "dosfs/fileservice.h"
#include "host/hostfiles.h"

namespace {

// Removes the tree at path, read-only folders and files included (Windows deletes no
// read-only file), ignoring failures.
void RemoveTree(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // A folder gets its rights in the loop body, before increment(ec) goes down into it; otherwise a
  // locked folder would end the walk.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Setting permissions follows a link and would change its target, perhaps outside the tree;
    // remove_all takes away just the link.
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
  // The buffer has room for a whole ModuleConfig even when size is smaller, so a short size gives
  // the start of a real record and a larger one pads it with NULs. "C:\ZOTH\" puts 8 in byte 0 and
  // the path in bytes 1 to 8. The length byte limits hostPath to 255 characters.
  std::string r(std::max(size, sizeof(ModuleConfig)), '\0');
  r[0] = static_cast<char>(hostPath.size());
  r.replace(1, hostPath.size(), hostPath);
  return r.substr(0, size);
}

TestPath TestPath::operator/(const std::string& rel) const {
  // Joining an empty path would add a separator at the end: "/drives/C" would become "/drives/C/".
  if (rel.empty()) return *this;
  if (!memory_) return TestPath(disk_ / rel);
  return TestPath(memory_, (disk_ / rel).generic_string());
}

TestPath::operator const std::filesystem::path&() const {
  if (memory_) {
    // Stopping here keeps a test from looking on the real disk for a path that exists only in
    // memory.
    std::fprintf(stderr, "%s is in memory, not on the disk\n", disk_.string().c_str());
    std::abort();
  }
  return disk_;
}

TestPath TestMachine::At(const std::string& rel) const {
  return root / rel;
}

std::unique_ptr<FileService> TestMachine::FilesFor(const DriveMap& map) const {
  return memory ? MakeFileService(memory, map) : MakeHostFileService(map);
}

TestMachine::TestMachine(TestDrive drive) {
  machine.keys = &keys;
  machine.clock = &clock;
  if (drive == TestDrive::kNone) return;
  if (drive == TestDrive::kInMemory) {
    memory = std::make_shared<MemoryFileSystem>();
    root = TestPath(memory.get(), "/drives");
    memory->MakeFolders("/drives/C");
    DriveMap map;
    map.drives['C'] = "/drives/C";
    hostFiles = MakeFileService(memory, map);
    machine.files = hostFiles.get();
    dryRunFiles = MakeFileService(std::make_shared<OverlayFileSystem>(memory), map);
    machine.dryRunFiles = dryRunFiles.get();
    return;
  }
  static int serial = 0;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // kMemory is still a real folder, on /dev/shm where there is one and in the temporary directory
  // otherwise.
  if (drive == TestDrive::kMemory && std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  // The process number alone repeats from run to run under wine, and a folder that could
  // not be removed (wine's std::filesystem gives up on paths past 260 characters) must not
  // be found by a later run: the start time of the run tells them apart.
  static const long long run = static_cast<long long>(std::time(nullptr));
  std::filesystem::path dir = base / ("vorlan-test-" + std::to_string(::getpid()) + "-" +
                                      std::to_string(run) + "-" + std::to_string(serial++));
  RemoveTree(dir);
  std::filesystem::create_directories(dir / "C");
  root = TestPath(dir);
  DriveMap map;
  map.drives['C'] = (dir / "C").string();
  std::shared_ptr<FileSystem> host = MakeHostFileSystem();
  hostFiles = MakeFileService(host, map);
  machine.files = hostFiles.get();
  dryRunFiles = MakeFileService(std::make_shared<OverlayFileSystem>(host), map);
  machine.dryRunFiles = dryRunFiles.get();
}

TestMachine::~TestMachine() {
  // The services go before the folder they work on, as Windows may refuse to delete a file that is
  // still open.
  dryRunFiles.reset();
  hostFiles.reset();
  // The root of a memory drive is only a name and must not be removed from the real disk; without
  // a drive the root is empty.
  if (!memory && !root.path().empty()) RemoveTree(root.path());
}

// A ProgramEnd counts as kEnded even with exit code 0. Exceptions of other types pass through to
// the caller.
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

// An empty file reads as "", so it can be told from one that cannot be opened.
std::string ReadHostFile(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory())
    return memory->Get(path.string()).value_or("<missing>");
  std::ifstream in(path.path(), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHostFile(const TestPath& path, std::string_view bytes) {
  if (MemoryFileSystem* memory = path.memory())
    return memory->Put(path.string(), std::string(bytes));
  std::filesystem::create_directories(path.path().parent_path());
  std::ofstream out(path.path(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->Exists(path.string());
  std::error_code ec;
  // The status of the link itself is asked for, so a link whose target is gone still exists.
  return std::filesystem::exists(std::filesystem::symlink_status(path.path(), ec));
}

bool IsFolder(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->IsFolder(path.string());
  std::error_code ec;
  return std::filesystem::is_directory(path.path(), ec);
}

bool IsSymlink(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->IsLink(path.string());
  std::error_code ec;
  return std::filesystem::is_symlink(path.path(), ec);
}

bool IsReadOnly(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) {
    FsResult<FsEntry> st = memory->Stat(path.string(), true);
    return st.ok() && st.value.readOnly;
  }
  using std::filesystem::perms;
  std::error_code ec;
  perms p = std::filesystem::status(path.path(), ec).permissions();
  // If the status cannot be read, the permissions are perms::unknown, which has the write bits
  // set: a missing file is not read-only.
  return (p & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

void MakeFolders(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->MakeFolders(path.string());
  std::filesystem::create_directories(path.path());
}

void RemovePath(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->Remove(path.string());
  std::filesystem::remove_all(path.path());
}

void MakeReadOnly(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->SetReadOnly(path.string());
  // This replaces all permission bits, so a folder loses its execute bits too and RemoveTree must
  // give the owner's rights back.
  std::filesystem::permissions(
      path.path(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
}

void MakeSymlink(const std::string& target, const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->Symlink(target, path.string());
  std::filesystem::create_symlink(target, path.path());
}

std::vector<std::string> FolderNames(const TestPath& path) {
  if (MemoryFileSystem* memory = path.memory()) return memory->Names(path.string());
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(path.path(), ec)) {
    names.push_back(e.path().filename().string());
  }
  // The directory iterator promises no order, so sorting lets tests compare whole lists. A folder
  // that cannot be opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ExpectedScreen(const std::string& name) {
  std::vector<std::string> rows;
  std::ifstream in(std::filesystem::path(VORLAN_SCREENS_DIR) / name, std::ios::binary);
  std::string line;
  // Lines past the last screen row are ignored, and blanks and carriage returns at the end are
  // cut: "he  \r" becomes "he".
  while (rows.size() < kScreenRows && std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    rows.push_back(line);
  }
  // A short file is filled up with empty rows; one that cannot be opened gives a wholly blank
  // screen.
  rows.resize(kScreenRows);
  return rows;
}
