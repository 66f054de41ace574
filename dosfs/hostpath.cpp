// Finding a DOS name's host file: DOS letter case, the case-blind search and its errors.
#include "dosfs/hostpath.h"

#include <algorithm>
#include <optional>

#include "base/asciicase.h"
#include "dosfs/dosname.h"
#include "dosfs/filesystem.h"

namespace {

// Turns DOS names into host paths and host paths back into the names DOSBox shows, asking the disk
// through the given file system. SearchHostPath goes down from the drive's root one component at a
// time; MatchEntry picks the entry for each, and the entry picked becomes part of the folder
// searched next. ShownPath goes the other way, listing each host folder and swapping the host name
// for the DOS one. Nothing is kept between calls, so each lookup sees the folders as they are
// then.
bool IsDirectory(FileSystem& fs, const std::string& path) {
  FsResult<FsEntry> st = fs.Stat(path, true);
  return st.ok() && st.value.kind == FsKind::kDirectory;
}

// Symlinks are not followed, so a link whose target is gone still counts as an entry.
bool Exists(FileSystem& fs, const std::string& path) {
  return fs.Stat(path, false).ok();
}

FsResult<std::vector<std::string>> ListFolder(FileSystem& fs, const std::string& dir) {
  FsResult<std::vector<std::string>> names;
  FsResult<FsFolder> folder = fs.OpenFolder(dir);
  if (!folder.ok()) {
    names.error = folder.error;
    return names;
  }
  // The folder is closed before the result is looked at, so a failed listing leaves no handle open
  // either.
  names = fs.List(folder.value);
  fs.CloseFolder(folder.value);
  return names;
}

// The entry of dir, listed as names, that DOSBox shows as name (an alias); the first one
// when it shows two so.
std::optional<std::string> AliasEntry(FileSystem& fs, const std::string& dir,
                                      const std::vector<std::string>& names,
                                      const std::string& name, bool folderOnly) {
  std::string upper = AsciiUpper(name);
  // The shown names run parallel to the listing, so index i ties a shown name to its host entry.
  std::vector<std::string> shown = DosboxNames(names);
  for (size_t i = 0; i < names.size(); ++i) {
    if (shown[i] != upper) continue;
    if (folderOnly && !IsDirectory(fs, JoinPath(dir, names[i]))) continue;
    return names[i];
  }
  return std::nullopt;
}

// The entry of dir that name stands for; with folderOnly only folders (or links to them)
// count. Sets error when dir cannot be listed.
std::optional<std::string> MatchEntry(FileSystem& fs, const std::string& dir,
                                      const std::string& name, bool folderOnly, FsError& error) {
  // Three tries, cheapest first: the name as spelt, the name in upper case, then the whole
  // listing. An entry of the right name that is no folder does not stop the search when folderOnly
  // is set, as another spelling may be one.
  std::string exact = JoinPath(dir, name);
  if (Exists(fs, exact) && (!folderOnly || IsDirectory(fs, exact))) return name;
  // The name in upper case, as this program and DOS create files, sorts first among the
  // case-blind matches, so finding it spares reading the folder.
  std::string upper = AsciiUpper(name);
  std::string upperPath = JoinPath(dir, upper);
  if (upper != name && Exists(fs, upperPath) && (!folderOnly || IsDirectory(fs, upperPath))) {
    return upper;
  }

  FsResult<std::vector<std::string>> names = ListFolder(fs, dir);
  if (!names.ok()) {
    // Set only when the listing fails. A plain miss returns nullopt with error untouched, which is
    // how SearchHostPath tells the two apart.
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
  // An alias is tried last, so an entry really bearing the name wins over one merely shown under
  // it.
  return best ? best : AliasEntry(fs, dir, names.value, name, folderOnly);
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
    // Every component but the last has to be a folder; the last may be of any kind.
    bool last = i + 1 == path.parts.size();
    FsError error;
    std::optional<std::string> entry = MatchEntry(fs, host, path.parts[i], !last, error);
    if (!entry) {
      // A miss is forgiven only for the last component of a folder that could be listed. For
      // C:\GAMES\new.dat with no such file, the result ends in NEW.DAT; with GAMES missing, the
      // search ends here with an error.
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
  // An empty dir gives the bare name, and "/" gains no second slash. An empty name yields dir with
  // a closing slash, which serves as a prefix for the entries below it.
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

FsResult<std::vector<DosboxEntry>> DosboxListing(FileSystem& fs, const std::string& dir) {
  FsResult<std::vector<DosboxEntry>> result;
  FsResult<std::vector<std::string>> names = ListFolder(fs, dir);
  if (!names.ok()) {
    result.error = names.error;
    return result;
  }
  std::vector<std::string> shown = DosboxNames(names.value);
  for (size_t i = 0; i < shown.size(); ++i) result.value.push_back({names.value[i], shown[i]});
  return result;
}

namespace {

// DosboxPathOf; with newLast, a last entry that is not there is taken in upper case.
DosResult<std::string> ShownPath(FileSystem& fs, const std::string& hostPath, const DriveMap& map,
                                 bool newLast) {
  DosResult<std::string> result;
  // Zero stands for no drive chosen yet.
  char best = 0;
  std::string inside;
  for (const auto& [letter, root] : map.drives) {
    std::optional<std::string> p = DosPathInside(root, hostPath);
    // The longest root wins: with C on /dos and D on /dos/games, /dos/games/x belongs to D. On
    // equal lengths the earlier drive in the map stays.
    if (p && (!best || root.size() > map.drives.at(best).size())) {
      best = letter;
      inside = *p;
    }
  }
  if (!best) {
    result.error = DosError{kDosPathNotFound, "find", "", hostPath, "lies on no mapped drive"};
    return result;
  }
  std::string host = map.drives.at(best);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  std::string dos = std::string(1, best) + ":\\";
  // The scan starts at 1 to pass the leading backslash. When nothing follows it, the loop does not
  // run and the result is the bare root, such as C:\.
  for (size_t start = 1; start < inside.size();) {
    size_t end = std::min(inside.find('\\', start), inside.size());
    std::string part = inside.substr(start, end - start);
    bool last = end == inside.size();
    FsResult<std::vector<DosboxEntry>> entries = DosboxListing(fs, host);
    // Host names are compared byte for byte, since hostPath is taken to name real entries, not DOS
    // spellings.
    auto entry = std::find_if(entries.value.begin(), entries.value.end(),
                              [&](const DosboxEntry& e) { return e.hostName == part; });
    std::string name = entry == entries.value.end() ? "" : entry->dosName;
    // Only a name absent from a listing that succeeded is made up. An entry that is there but has
    // no DOS name still ends in the error below.
    if (name.empty() && newLast && last && entry == entries.value.end() && entries.ok()) {
      name = AsciiUpper(part);
    }
    if (name.empty()) {
      std::string why = !entries.ok()                  ? entries.error.text
                        : entry == entries.value.end() ? "no such folder"
                                                       : "DOSBox does not list '" + part + "'";
      result.error = DosError{kDosPathNotFound, "find", dos, host, why};
      return result;
    }
    // The root already ends in a backslash, so only parts after the first bring their own. The
    // host side goes on with the host name, not the DOS one.
    dos += (start > 1 ? "\\" : "") + name;
    host = JoinPath(host, part);
    start = end + 1;
  }
  result.value = dos;
  return result;
}

}  // namespace

DosResult<std::string> DosboxPathOf(FileSystem& fs, const std::string& hostPath,
                                    const DriveMap& map) {
  return ShownPath(fs, hostPath, map, true);
}

DosResult<std::string> DosboxDirOf(FileSystem& fs, const std::string& hostDir,
                                   const DriveMap& map) {
  DosResult<std::string> result = ShownPath(fs, hostDir, map, false);
  // A drive's root comes back with its backslash already, so none is added twice.
  if (result.ok() && result.value.back() != '\\') result.value += '\\';
  return result;
}
