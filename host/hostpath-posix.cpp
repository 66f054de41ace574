#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/hostpath.h"

namespace {

bool IsDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The entry of dir that name stands for; with folderOnly only folders (or links to them)
// count. Sets err when dir cannot be listed.
std::optional<std::string> MatchEntry(const std::string& dir, const std::string& name,
                                      bool folderOnly, int& err) {
  std::string exact = Join(dir, name);
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0 && (!folderOnly || IsDirectory(exact))) return name;
  // The name in upper case, as this program and DOS create files, sorts first among the
  // case-blind matches, so finding it spares reading the folder.
  std::string upper = DosCaseName(name);
  std::string upperPath = Join(dir, upper);
  if (upper != name && ::lstat(upperPath.c_str(), &st) == 0 &&
      (!folderOnly || IsDirectory(upperPath))) {
    return upper;
  }

  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    err = errno;
    return std::nullopt;
  }
  std::optional<std::string> best;
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == ".." || !SameNameCaseBlind(entry, name)) continue;
    if (folderOnly && !IsDirectory(Join(dir, entry))) continue;
    // std::string orders by unsigned bytes, so the choice does not depend on readdir's order.
    if (!best || entry < *best) best = entry;
  }
  ::closedir(d);
  return best;
}

DosError LookupFailure(int code, const DosPath& path, const std::string& hostPath, int err) {
  return HostPathError(code, path, hostPath, err ? std::strerror(err) : "no such folder");
}

}  // namespace

DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map) {
  DosResult<std::string> result;
  auto drive = map.drives.find(path.drive);
  if (drive == map.drives.end()) {
    result.error = LookupFailure(kDosPathNotFound, path, "", 0);
    return result;
  }
  std::string host = drive->second;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  for (size_t i = 0; i < path.parts.size(); ++i) {
    bool last = i + 1 == path.parts.size();
    int err = 0;
    std::optional<std::string> entry = MatchEntry(host, path.parts[i], !last, err);
    if (!entry) {
      if (err != 0 || !last) {
        int code = (err == EACCES || err == EPERM) ? kDosAccessDenied : kDosPathNotFound;
        result.error = LookupFailure(code, path, host, err);
        return result;
      }
      entry = DosCaseName(path.parts[i]);
    }
    host = Join(host, *entry);
  }
  result.value = host;
  return result;
}
