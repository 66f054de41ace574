// The search of the drives for the folders that hold a file: each drive walked down from its
// root, one folder at a time through the file system's primitives.

#include "dosfs/foldersearch.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <utility>

#include "base/asciicase.h"
#include "dosfs/dospath.h"
#include "dosfs/filesystem.h"
#include "dosfs/hostpath.h"

namespace {

// Whether real lies inside root (both with symlinks resolved), or is root itself.
bool Inside(const std::string& real, const std::string& root) {
  if (root == "/" || real == root) return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
}

// A folder to look into: its host path as reached, the same with symlinks resolved (which
// tells folders apart whatever way they were reached), and its names below the drive's root.
struct Folder {
  std::string path;
  std::string real;
  std::vector<std::string> parts;
};

Folder Below(const Folder& parent, const std::string& name) {
  Folder child{JoinPath(parent.path, name), {}, parent.parts};
  child.parts.push_back(name);
  return child;
}

class DriveSearch {
 public:
  DriveSearch(FileSystem& fs, char drive, std::string_view fileName, int maxDepth,
              FolderSearch& out)
      : fs_(fs),
        drive_(drive),
        fileName_(fileName),
        maxDepth_(maxDepth),
        confined_(fs.Privileged()),
        out_(out) {}

  void Run(const std::string& root) {
    std::string path = root;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    root_ = fs_.RealPath(path);
    Folder top{path, root_, {}};
    seen_.insert(top.real);
    out_.searched[drive_] = 0;
    size_t first = out_.found.size();
    Visit(top);
    // Then what only a symlink leads to, once.
    while (!links_.empty()) {
      Folder next = std::move(links_.front());
      links_.pop_front();
      next.real = fs_.RealPath(next.path);
      if (Inside(next.real, root_) && seen_.insert(next.real).second) Visit(next);
    }
    std::sort(out_.found.begin() + static_cast<std::ptrdiff_t>(first), out_.found.end(),
              [](const FoundFolder& a, const FoundFolder& b) { return a.parts < b.parts; });
  }

 private:
  void Unreadable(const Folder& at, const std::string& why) {
    out_.unreadable.push_back(
        DosError{kDosAccessDenied, "search", DosPathText(DosPath{drive_, at.parts}), at.path, why});
  }

  // Run as root, only a folder that lies inside the drive as it was opened is looked into.
  bool OpenedInside(const FsFolder& folder, const Folder& at) {
    std::string real;
    if (!fs_.OpenedPath(folder, real)) {
      Unreadable(at,
                 "run as root, a folder is searched only when it can be checked to lie "
                 "inside the drive (no /proc/self/fd)");
      return false;
    }
    if (Inside(real, root_)) return true;
    Unreadable(at, "run as root, only the drive's folders are searched, and this one is " + real +
                       ", symlinks resolved");
    return false;
  }

  void Visit(const Folder& at) {
    FsResult<FsFolder> folder = fs_.OpenFolder(at.path);
    if (!folder.ok()) return Unreadable(at, folder.error.text);
    if (confined_ && !OpenedInside(folder.value, at)) return fs_.CloseFolder(folder.value);
    ++out_.searched[drive_];
    FsResult<std::vector<std::string>> names = fs_.List(folder.value);
    std::vector<std::string> subfolders;
    bool holds = false;
    bool deeper = static_cast<int>(at.parts.size()) < maxDepth_;
    for (const std::string& name : names.value) {
      FsResult<FsEntry> st = fs_.StatAt(folder.value, name, false);
      if (!st.ok()) continue;  // gone meanwhile
      FsKind kind = st.value.kind;
      if (kind == FsKind::kLink) {
        FsResult<FsEntry> target = fs_.StatAt(folder.value, name, true);
        kind = target.ok() ? target.value.kind : FsKind::kOther;
        if (kind == FsKind::kDirectory) {
          if (deeper) links_.push_back(Below(at, name));
          continue;
        }
      }
      if (kind == FsKind::kDirectory && deeper) {
        subfolders.push_back(name);
      } else if (kind == FsKind::kRegular && SameAsciiCaseBlind(name, fileName_)) {
        holds = true;
      }
    }
    fs_.CloseFolder(folder.value);
    if (!names.ok()) return Unreadable(at, names.error.text);
    if (holds) out_.found.push_back(FoundFolder{drive_, at.parts, at.path});
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
      Folder child = Below(at, name);
      child.real = JoinPath(at.real, name);
      if (seen_.insert(child.real).second) Visit(child);
    }
  }

  FileSystem& fs_;
  char drive_;
  std::string_view fileName_;
  int maxDepth_;
  bool confined_;
  FolderSearch& out_;
  std::string root_;  // the drive's root, symlinks resolved
  std::unordered_set<std::string> seen_;
  std::deque<Folder> links_;
};

}  // namespace

FolderSearch SearchFolders(FileSystem& fs, const DriveMap& map, std::string_view fileName,
                           int maxDepth) {
  FolderSearch out;
  for (const auto& [letter, root] : map.drives) {
    DriveSearch(fs, letter, fileName, maxDepth, out).Run(root);
  }
  return out;
}
