// DOS names resolved through the drive map, over host folders of arbitrary names. The input's
// bytes up to the first NUL are host folders to make below drive C:'s folder, one path a line
// ("BBS Games/Zoth"); the rest, split at each NUL, are DOS names to resolve, the first
// byte's lowest bit making C:\ZOTH the current directory. What must hold:
// - a DOS name leads to a host path inside its drive's folder, through no "." or "..";
// - DOSBox's names for a folder are one an entry, each without a space or a lower-case
//   letter and at most 12 bytes long;
// - a folder's DOS path as DOSBox shows it leads back to that folder, wherever each name on
//   the way is one DOS opens and no other entry beside it has that name in any letter case.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/asciicase.h"
#include "dosfs/dosname.h"
#include "dosfs/dospath.h"
#include "dosfs/fileservice.h"
#include "dosfs/hostpath.h"
#include "dosfs/memoryfs.h"
#include "fuzz/fuzzmachine.h"

namespace {

constexpr size_t kMaxFolders = 64;
constexpr size_t kMaxName = 40;

const DriveMap& Map(bool inZoth) {
  static DriveMap map = [] {
    DriveMap m;
    m.drives['C'] = "/srv/c";
    m.drives['D'] = "/srv/c/d";  // a drive inside another
    return m;
  }();
  map.currentDir = inZoth ? "\\ZOTH" : "\\";
  return map;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The folders the input asks for, each a host path below C:'s folder; "." and ".." and empty
// names left out.
std::vector<std::string> MakeFolders(MemoryFileSystem& fs, const std::string& lines) {
  std::vector<std::string> made;
  for (const std::string& line : Split(lines, '\n')) {
    if (made.size() == kMaxFolders) break;
    std::string path = "/srv/c";
    for (const std::string& name : Split(line, '/')) {
      // A backslash in a host name would read as two DOS names.
      if (name.empty() || name == "." || name == ".." || name.size() > kMaxName ||
          name.find('\\') != std::string::npos) {
        continue;
      }
      path += "/" + name;
    }
    if (path == "/srv/c") continue;
    fs.MakeFolders(path);
    made.push_back(path);
  }
  return made;
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

void CheckResolved(FileService& files, const std::string& name, const DriveMap& map) {
  DosResult<DosPath> path = ResolveDosName(name, map);
  if (!path.ok() || name.size() > 255) return;
  for (const std::string& part : path.value.parts) {
    FUZZ_CHECK(!part.empty() && part != "." && part != "..");
  }
  DosResult<FileLocation> where = files.Locate(Str255(name));
  if (where.ok()) FUZZ_CHECK(Inside(where.value.hostPath, map.drives.at(path.value.drive)));
}

void CheckNames(FileSystem& fs, const std::string& dir) {
  FsResult<std::vector<DosboxEntry>> entries = DosboxListing(fs, dir);
  FUZZ_CHECK(entries.ok());
  for (const DosboxEntry& e : entries.value) {
    FUZZ_CHECK(e.dosName.size() <= kDosFileNameMax);
    FUZZ_CHECK(e.dosName.find(' ') == std::string::npos);
    FUZZ_CHECK(AsciiUpper(e.dosName) == e.dosName);
  }
}

// Whether DOS opens the folder hostDir by the DOS path dos: each name one DOS opens, and no
// other entry beside it of that name in any letter case.
bool Unambiguous(FileSystem& fs, const std::string& dos, std::string hostDir) {
  std::vector<std::string> names = Split(dos.substr(3, dos.size() - 4), '\\');
  for (size_t i = names.size(); i-- > 0;) {
    if (!DosNameProblem(names[i]).empty()) return false;
    std::string parent = hostDir.substr(0, hostDir.rfind('/'));
    std::string own = hostDir.substr(hostDir.rfind('/') + 1);
    for (const DosboxEntry& e : DosboxListing(fs, parent).value) {
      if (e.hostName != own &&
          (SameAsciiCaseBlind(e.hostName, names[i]) || SameAsciiCaseBlind(e.dosName, names[i]))) {
        return false;
      }
    }
    hostDir = parent;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts = Split(input, '\0');
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->MakeFolders("/srv/c/d");
  std::vector<std::string> folders = MakeFolders(*fs, parts[0]);
  const DriveMap& map = Map(size > 0 && (data[0] & 1));
  std::unique_ptr<FileService> files = MakeFileService(fs, map);

  for (size_t i = 1; i < parts.size(); ++i) CheckResolved(*files, parts[i], map);
  for (const std::string& folder : folders) {
    CheckNames(*fs, folder.substr(0, folder.rfind('/')));
    DosResult<std::string> dos = DosboxDirOf(*fs, folder, map);
    if (!dos.ok() || dos.value.size() <= 3 || dos.value.size() > 255 ||
        !Unambiguous(*fs, dos.value, folder)) {
      continue;
    }
    DosResult<FileLocation> back = files->Locate(Str255(dos.value.substr(0, dos.value.size() - 1)));
    FUZZ_CHECK(back.ok());
    FUZZ_CHECK(back.value.hostPath == folder);
  }
  return 0;
}
