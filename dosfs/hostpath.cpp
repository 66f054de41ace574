// Finding a DOS name's host file: DOS letter case, the case-blind search and its errors.
#include "dosfs/hostpath.h"

#include <optional>

#include "base/asciicase.h"
#include "dosfs/filesystem.h"

namespace {

bool IsDirectory(FileSystem& fs, const std::string& path) {
  FsResult<FsEntry> st = fs.Stat(path, true);
  return st.ok() && st.value.kind == FsKind::kDirectory;
}

bool Exists(FileSystem& fs, const std::string& path) {
  return fs.Stat(path, false).ok();
}

// The entry of dir that name stands for; with folderOnly only folders (or links to them)
// count. Sets error when dir cannot be listed.
std::optional<std::string> MatchEntry(FileSystem& fs, const std::string& dir,
                                      const std::string& name, bool folderOnly, FsError& error) {
  std::string exact = JoinPath(dir, name);
  if (Exists(fs, exact) && (!folderOnly || IsDirectory(fs, exact))) return name;
  // The name in upper case, as this program and DOS create files, sorts first among the
  // case-blind matches, so finding it spares reading the folder.
  std::string upper = AsciiUpper(name);
  std::string upperPath = JoinPath(dir, upper);
  if (upper != name && Exists(fs, upperPath) && (!folderOnly || IsDirectory(fs, upperPath))) {
    return upper;
  }

  FsResult<FsFolder> folder = fs.OpenFolder(dir);
  FsResult<std::vector<std::string>> names;
  if (folder.ok()) {
    names = fs.List(folder.value);
    fs.CloseFolder(folder.value);
  } else {
    names.error = folder.error;
  }
  if (!names.ok()) {
    error = names.error;
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (const std::string& entry : names.value) {
    if (!SameAsciiCaseBlind(entry, name)) continue;
    if (folderOnly && !IsDirectory(fs, JoinPath(dir, entry))) continue;
    // std::string orders by unsigned bytes, so the choice does not depend on the listing's
    // order.
    if (!best || entry < *best) best = entry;
  }
  return best;
}

}  // namespace

DosResult<std::string> FileSystem::HostPathOf(const DosPath& path, const DriveMap& map) {
  return SearchHostPath(*this, path, map);
}

DosResult<std::string> SearchHostPath(FileSystem& fs, const DosPath& path, const DriveMap& map) {
  DosResult<std::string> result;
  auto drive = map.drives.find(path.drive);
  if (drive == map.drives.end()) {
    result.error = HostPathError(kDosPathNotFound, path, "", "no such folder");
    return result;
  }
  std::string host = drive->second;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  for (size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    FsError error;
    std::optional<std::string> entry = MatchEntry(fs, host, path.parts[i], !last, error);
    if (!entry) {
      if (!error.ok() || !last) {
        int code = error.fault == FsFault::kDenied ? kDosAccessDenied : kDosPathNotFound;
        result.error = HostPathError(code, path, host, error.ok() ? "no such folder" : error.text);
        return result;
      }
      entry = AsciiUpper(path.parts[i]);
    }
    host = JoinPath(host, *entry);
  }
  result.value = host;
  return result;
}

DosError HostPathError(int code, const DosPath& path, const std::string& hostPath,
                       const std::string& why) {
  return DosError{code, "find", DosPathText(path), hostPath, why};
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}
