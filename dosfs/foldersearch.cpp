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

// A folder to look into: its host path as reached, its names below the drive's root, and for
// one reached through a symlink, its path with symlinks resolved, which tells folders apart
// whatever way they were reached.
struct Folder {
  std::string path;
  std::vector<std::string> parts;
  std::string real;  // empty for a folder reached by its own names
};

Folder Below(const Folder& parent, const std::string& name) {
  Folder child{JoinPath(parent.path, name), parent.parts, {}};
  child.parts.push_back(name);
  if (!parent.real.empty()) child.real = JoinPath(parent.real, name);
  return child;
}

// Folders in the order of their names as DOS shows them, letter case aside, then of their
// bytes.
bool NamesFirst(const FoundFolder& a, const FoundFolder& b) {
  auto upper = [](const FoundFolder& f) {
    std::vector<std::string> names;
    for (const std::string& part : f.parts) names.push_back(AsciiUpper(part));
    return names;
  };
  std::vector<std::string> ua = upper(a), ub = upper(b);
  return ua != ub ? ua < ub : a.parts < b.parts;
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
    out_.searched[drive_] = 0;
    size_t first = out_.found.size();
    VisitPath(Folder{path, {}, {}});
    // Then what only a symlink leads to, once. Every folder down to maxDepth below the root
    // has been reached by its names; only those deeper are told apart by their paths.
    while (!links_.empty()) {
      Folder next = std::move(links_.front());
      links_.pop_front();
      next.real = fs_.RealPath(next.path);
      if (Inside(next.real, root_) && !ReachedByName(next.real) && seen_.insert(next.real).second) {
        VisitPath(next);
      }
    }
    std::sort(out_.found.begin() + static_cast<std::ptrdiff_t>(first), out_.found.end(),
              NamesFirst);
  }

 private:
  // Whether the folder real (symlinks resolved, inside the drive) lies within maxDepth folders
  // of the root.
  bool ReachedByName(const std::string& real) const {
    size_t depth = static_cast<size_t>(
        std::count(real.begin() + static_cast<std::ptrdiff_t>(root_.size()), real.end(), '/'));
    if (root_ == "/" && real != "/") ++depth;  // the root's own slash ends no name
    return depth <= static_cast<size_t>(maxDepth_);
  }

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

  // Opens a folder by its path (the drive's root, a symlink's target) and looks into it; run
  // as root, only when it lies inside the drive as it was opened.
  void VisitPath(const Folder& at) {
    FsResult<FsFolder> folder = fs_.OpenFolder(at.path);
    if (!folder.ok()) return Unreadable(at, folder.error.text);
    if (confined_ && !OpenedInside(folder.value, at)) return fs_.CloseFolder(folder.value);
    Visit(at, folder.value);
  }

  // The kind of the entry name in folder, through a symlink with follow; kOther when it is
  // gone.
  FsKind KindOf(const FsFolder& folder, const std::string& name, bool follow) {
    FsResult<FsEntry> st = fs_.StatAt(folder, name, follow);
    return st.ok() ? st.value.kind : FsKind::kOther;
  }

  // Whether the folder at, open as folder, holds the file; its subfolders go to subfolders,
  // those it links to go to links_.
  bool Sort(const Folder& at, const FsFolder& folder, std::vector<FsName>& names,
            std::vector<std::string>& subfolders) {
    bool holds = false;
    bool deeper = static_cast<int>(at.parts.size()) < maxDepth_;
    for (FsName& entry : names) {
      FsKind kind = entry.known ? entry.kind : KindOf(folder, entry.name, false);
      if (kind == FsKind::kLink) {
        kind = KindOf(folder, entry.name, true);
        if (kind == FsKind::kDirectory) {
          if (deeper) links_.push_back(Below(at, entry.name));
          continue;
        }
      }
      if (kind == FsKind::kDirectory && deeper) {
        subfolders.push_back(std::move(entry.name));
      } else if (kind == FsKind::kRegular && SameAsciiCaseBlind(entry.name, fileName_)) {
        holds = true;
      }
    }
    return holds;
  }

  // Looks into the folder at, open as folder, then into its subfolders, each opened inside it
  // and never through a symlink, so each lies inside the drive as this one does; closes it.
  void Visit(const Folder& at, FsFolder folder) {
    ++out_.searched[drive_];
    FsResult<std::vector<FsName>> names = fs_.ListKinds(folder);
    std::vector<std::string> subfolders;
    if (!names.ok()) {
      Unreadable(at, names.error.text);
    } else if (Sort(at, folder, names.value, subfolders)) {
      out_.found.push_back(FoundFolder{drive_, at.parts, at.path, {}, {}});
    }
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& name : subfolders) {
      Folder child = Below(at, name);
      if (!child.real.empty() && !seen_.insert(child.real).second) continue;
      FsResult<FsFolder> sub = fs_.OpenFolderIn(folder, name);
      if (sub.ok()) {
        Visit(child, sub.value);
      } else {
        Unreadable(child, sub.error.text);
      }
    }
    fs_.CloseFolder(folder);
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

FsResult<std::vector<FsName>> FileSystem::ListKinds(const FsFolder& folder) {
  FsResult<std::vector<FsName>> result;
  FsResult<std::vector<std::string>> names = List(folder);
  result.error = names.error;
  for (std::string& name : names.value) result.value.push_back(FsName{std::move(name)});
  return result;
}

FsResult<FsFolder> FileSystem::OpenFolderIn(const FsFolder& folder, const std::string& name) {
  FsResult<FsEntry> st = StatAt(folder, name, false);
  if (st.ok() && st.value.kind != FsKind::kDirectory) {
    st.error = {FsFault::kPathNotFound, 0, "not a folder"};
  }
  if (!st.ok()) return {{}, st.error};
  return OpenFolder(JoinPath(folder.path, name));
}

FolderSearch SearchFolders(FileSystem& fs, const DriveMap& map, std::string_view fileName,
                           int maxDepth) {
  FolderSearch out;
  for (const auto& [letter, root] : map.drives) {
    DriveSearch(fs, letter, fileName, maxDepth, out).Run(root);
  }
  for (FoundFolder& found : out.found) {
    DriveMap drive;
    drive.drives[found.drive] = map.drives.at(found.drive);
    DosResult<std::string> dos = DosboxDirOf(fs, found.hostPath, drive);
    found.dosDir = dos.value;
    if (!dos.ok()) found.noDosDir = dos.error.sysText;
  }
  return out;
}
