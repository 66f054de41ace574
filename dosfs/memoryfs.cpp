// File systems held in memory.
#include "dosfs/memoryfs.h"

#include <algorithm>
#include <cstring>

#include "dosfs/hostpath.h"

namespace {

// Provides two file systems in memory. MemoryFileSystem keeps a sorted map from absolute path to
// shared node; Walk resolves symlinks to a key of that map, and open files hold the node itself,
// so they outlive the name. OverlayFileSystem keeps a run's new files in a map of its own and
// sends what it does not hold to the file system below, which it only reads. A null entry in that
// map marks a file as removed. In both, handles come from one counter and are looked up on each
// call.
constexpr int kMaxSymlinkHops = 40;

// Breaks a path into its names, dropping empty parts and ".". A ".." removes the name before it by
// text alone, before symlinks are looked at, and does nothing at the root: "/a//b/../c" gives a,
// c.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  return parts;
}

// Unlike JoinPath, it special-cases only the root, so dir has to come without a closing slash, as
// the map's keys do.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Gives the one spelling used for map keys: absolute, single slashes, no closing slash. Symlinks
// stay unresolved.
std::string Normalize(const std::string& path) {
  std::string normal = "/";
  for (const std::string& part : Split(path)) normal = Join(normal, part);
  return normal;
}

// A path directly under the root, or one with no slash, has "/" as its parent.
std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

FsError Error(FsFault fault, const char* text) {
  return FsError{fault, 0, text};
}

const FsError kNoEntry = Error(FsFault::kNotFound, "No such file or directory");
const FsError kNoFolder = Error(FsFault::kPathNotFound, "Not a directory");
const FsError kIsFolder = Error(FsFault::kDenied, "Is a directory");
const FsError kTaken = Error(FsFault::kExists, "File exists");
const FsError kBadFile = Error(FsFault::kBadHandle, "Bad file descriptor");

template <class T>
FsResult<T> Failed(const FsError& error) {
  FsResult<T> result;
  result.error = error;
  return result;
}

// Up to n bytes of bytes from at on, at moved past them.
size_t ReadAt(const std::string& bytes, size_t& at, void* buf, size_t n) {
  // A position at or past the end reads 0 bytes, which callers see as the end of the file.
  size_t got = at < bytes.size() ? std::min(n, bytes.size() - at) : 0;
  std::memcpy(buf, bytes.data() + at, got);
  at += got;
  return got;
}

// Writes n bytes into bytes at at, at moved past them.
void WriteAt(std::string& bytes, size_t& at, const void* buf, size_t n) {
  // Replaces as many of the n bytes as exist and appends the rest: 4 bytes written at position 3
  // of a 5-byte file overwrite 2 and leave it 7 long.
  bytes.replace(at, n, static_cast<const char*>(buf), n);
  at += n;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  // The root needs a node of its own: Walk returns "/" without looking it up, and Find and
  // OpenFolder then search the map for it.
  nodes_["/"] = std::make_shared<Node>(Node{FsKind::kDirectory, "", false, 0755});
}

// Resolves path to a map key, one component at a time from the root. With follow unset a symlink
// in last place is kept as it is; those on the way are followed regardless.
FsResult<std::string> MemoryFileSystem::Walk(const std::string& path, bool follow) {
  std::vector<std::string> parts = Split(path);
  std::string at = "/";
  int hops = 0;
  size_t i = 0;
  while (i < parts.size()) {
    std::string next = Join(at, parts[i]);
    bool last = i + 1 == parts.size();
    auto it = nodes_.find(next);
    if (it == nodes_.end()) {
      // A missing last name is no error, so callers can learn where a new file would go. Those
      // that need the entry look the key up themselves, as Find does.
      if (last) return {next, {}};
      return Failed<std::string>(kNoEntry);
    }
    const Node& node = *it->second;
    if (node.kind == FsKind::kLink && (!last || follow)) {
      // The count runs on through restarts, which is what ends a loop of links: 40 hops pass, the
      // 41st fails.
      if (++hops > kMaxSymlinkHops) {
        return Failed<std::string>(
            Error(FsFault::kPathNotFound, "Too many levels of symbolic links"));
      }
      std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    parts.end());
      // The link's target, taken from the link's folder when relative, is put before the names
      // still to come and the walk restarts at the root. With /a/l leading to b, /a/l/c becomes
      // /a/b/c. The target may hold links itself, so it cannot be skipped over.
      parts = Split(node.bytes.compare(0, 1, "/") == 0 ? node.bytes : Join(at, node.bytes));
      parts.insert(parts.end(), rest.begin(), rest.end());
      at = "/";
      i = 0;
      continue;
    }
    // Only a folder can have something below it; a file in last place is fine.
    if (!last && node.kind != FsKind::kDirectory) return Failed<std::string>(kNoFolder);
    at = next;
    ++i;
  }
  return {at, {}};
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path, bool follow,
                                                               FsError& error) {
  FsResult<std::string> real = Walk(path, follow);
  if (!real.ok()) {
    error = real.error;
    return nullptr;
  }
  // Walk also succeeds for a last name that does not exist, so the key has to be looked up here.
  auto it = nodes_.find(real.value);
  if (it == nodes_.end()) {
    error = kNoEntry;
    return nullptr;
  }
  return it->second;
}

// The resolved path stored when the folder was opened. An unknown or closed handle fails as a bad
// file.
FsResult<std::string> MemoryFileSystem::FolderPath(const FsFolder& folder) {
  auto it = folders_.find(folder.handle);
  if (it == folders_.end()) return Failed<std::string>(kBadFile);
  return {it->second, {}};
}

// The handle shares the node, so the bytes live on after the name is removed. Each handle has its
// own position, starting at 0.
FsHandle MemoryFileSystem::Open(std::shared_ptr<Node> node) {
  FsHandle h = next_++;
  files_[h] = OpenNode{std::move(node), 0, {}};
  return h;
}

MemoryFileSystem::OpenNode* MemoryFileSystem::Opened(FsHandle file) {
  auto it = files_.find(file);
  return it == files_.end() ? nullptr : &it->second;
}

void MemoryFileSystem::MakeFolders(const std::string& path) {
  std::string at = "/";
  for (const std::string& part : Split(path)) {
    at = Join(at, part);
    // Entries already there are left alone, so their modes and contents stay.
    if (!nodes_.count(at))
      nodes_[at] = std::make_shared<Node>(Node{FsKind::kDirectory, "", false, 0755});
  }
}

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  MakeFolders(ParentOf(Normalize(path)));
  // Links are followed, so writing through a symlink changes its target and keeps the link. A walk
  // that fails, for example on a loop of links, leaves no file stored.
  FsResult<std::string> real = Walk(path, true);
  if (!real.ok()) return;
  std::shared_ptr<Node>& node = nodes_[real.value];
  // A regular file keeps its node and only gets new bytes, so handles open on it, and other names
  // linked to it, see them.
  if (!node || node->kind != FsKind::kRegular) node = std::make_shared<Node>();
  node->bytes = bytes;
}

std::optional<std::string> MemoryFileSystem::Get(const std::string& path) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, true, error);
  if (!node || node->kind != FsKind::kRegular) return std::nullopt;
  return node->bytes;
}

void MemoryFileSystem::Symlink(const std::string& target, const std::string& path) {
  MakeFolders(ParentOf(Normalize(path)));
  // The target is stored as given and need not exist; Walk interprets it when the link is used.
  nodes_[Normalize(path)] = std::make_shared<Node>(Node{FsKind::kLink, target, false, 0777});
}

void MemoryFileSystem::Remove(const std::string& path) {
  std::string key = Normalize(path);
  nodes_.erase(key);
  // The closing slash keeps siblings apart: removing /a takes /a/b along but not /ab. The sorted
  // map puts all keys with this prefix in one run, so the loop stops at the first that lacks it.
  std::string below = key + "/";
  for (auto it = nodes_.lower_bound(below);
       it != nodes_.end() && it->first.compare(0, below.size(), below) == 0;) {
    it = nodes_.erase(it);
  }
}

void MemoryFileSystem::SetReadOnly(const std::string& path, bool readOnly) {
  FsError error;
  if (std::shared_ptr<Node> node = Find(path, true, error)) {
    node->readOnly = readOnly;
    // Read-only clears every write bit, but undoing it gives back only the owner's: 0666 becomes
    // 0444, then 0644.
    node->mode = readOnly ? node->mode & ~0222u : node->mode | 0200u;
  }
}

bool MemoryFileSystem::Exists(const std::string& path) {
  FsError error;
  // A dangling symlink counts as existing, as the link itself is looked up.
  return Find(path, false, error) != nullptr;
}

bool MemoryFileSystem::IsFolder(const std::string& path) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, true, error);
  return node && node->kind == FsKind::kDirectory;
}

bool MemoryFileSystem::IsLink(const std::string& path) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, false, error);
  return node && node->kind == FsKind::kLink;
}

std::vector<std::string> MemoryFileSystem::Names(const std::string& folder) {
  FsResult<FsFolder> opened = OpenFolder(folder);
  // A folder that cannot be opened gives the same empty list as one with nothing in it.
  if (!opened.ok()) return {};
  FsResult<std::vector<std::string>> names = List(opened.value);
  CloseFolder(opened.value);
  return names.value;
}

FsResult<FsEntry> MemoryFileSystem::Stat(const std::string& path, bool follow) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, follow, error);
  if (!node) return Failed<FsEntry>(error);
  // Kind, read-only flag and mode are filled in here; size and identity come from StatOpen.
  FsEntry entry;
  entry.kind = node->kind;
  entry.readOnly = node->readOnly;
  entry.mode = node->mode;
  return {entry, {}};
}

// Follows a chain of symlinks by hand, so that the path of the last one's target is known even
// when nothing is there.
FsResult<FsTarget> MemoryFileSystem::Target(const std::string& path) {
  FsResult<FsTarget> result;
  std::string host = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    result.value.path = host;
    FsError error;
    std::shared_ptr<Node> node = Find(host, false, error);
    if (!node) {
      // A missing target is an answer, not an error: path then names the place where the file
      // would be. Other faults are passed on.
      if (error.fault != FsFault::kNotFound) result.error = error;
      return result;
    }
    if (node->kind != FsKind::kLink) {
      result.value.exists = true;
      result.value.entry = Stat(host, false).value;
      return result;
    }
    // A relative target counts from the folder of the link that holds it.
    host = node->bytes.compare(0, 1, "/") == 0 ? node->bytes : ParentOf(host) + "/" + node->bytes;
  }
  result.value.path = host;
  result.error = Error(FsFault::kPathNotFound, "Too many levels of symbolic links");
  return result;
}

FsResult<FsHandle> MemoryFileSystem::OpenRead(const std::string& path, FsKind& kind) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, true, error);
  if (!node) return Failed<FsHandle>(error);
  // Folders open too; kind tells the caller, and Read refuses them.
  kind = node->kind;
  FsHandle h = Open(std::move(node));
  // The resolved path is kept for OpenedPath, which reports where an opened file really lies.
  files_[h].path = Walk(path, true).value;
  return {h, {}};
}

FsResult<FsEntry> MemoryFileSystem::StatOpen(FsHandle file) {
  OpenNode* open = Opened(file);
  if (!open) return Failed<FsEntry>(kBadFile);
  FsEntry entry;
  entry.kind = open->node->kind;
  entry.readOnly = open->node->readOnly;
  entry.mode = open->node->mode;
  entry.size = open->node->bytes.size();
  entry.device = 1;
  // The node's address serves as inode number, so two names or handles for the same node compare
  // equal and two live nodes never do.
  entry.inode = reinterpret_cast<uintptr_t>(open->node.get());
  return {entry, {}};
}

FsError MemoryFileSystem::Exchange(const FsFolder& folder, const std::string& a,
                                   const std::string& b) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return dir.error;
  auto first = nodes_.find(Join(dir.value, a));
  auto second = nodes_.find(Join(dir.value, b));
  if (first == nodes_.end() || second == nodes_.end()) return kNoEntry;
  // Only the nodes change places, so a handle open on either file stays with its contents, not
  // with the name.
  std::swap(first->second, second->second);
  return {};
}

FsResult<size_t> MemoryFileSystem::Read(FsHandle file, void* buf, size_t n) {
  OpenNode* open = Opened(file);
  if (!open) return Failed<size_t>(kBadFile);
  if (open->node->kind == FsKind::kDirectory) return Failed<size_t>(kIsFolder);
  return {ReadAt(open->node->bytes, open->at, buf, n), {}};
}

FsResult<size_t> MemoryFileSystem::Write(FsHandle file, const void* buf, size_t n) {
  OpenNode* open = Opened(file);
  if (!open) return Failed<size_t>(kBadFile);
  WriteAt(open->node->bytes, open->at, buf, n);
  return {n, {}};
}

FsError MemoryFileSystem::Sync(FsHandle file) {
  // There is nothing to flush; only the handle is checked.
  return Opened(file) ? FsError{} : kBadFile;
}

FsError MemoryFileSystem::Close(FsHandle file) {
  // Closing drops this handle's hold on the node, whose bytes go once no name or handle holds it.
  // A second close reports a bad file.
  return files_.erase(file) ? FsError{} : kBadFile;
}

FsResult<FsFolder> MemoryFileSystem::OpenFolder(const std::string& path) {
  FsResult<std::string> real = Walk(path, true);
  if (!real.ok()) return Failed<FsFolder>(real.error);
  auto it = nodes_.find(real.value);
  if (it == nodes_.end()) return Failed<FsFolder>(kNoEntry);
  if (it->second->kind != FsKind::kDirectory) return Failed<FsFolder>(kNoFolder);
  // Folders draw from the same counter as files, so a number is never both, which OpenedPath
  // relies on.
  FsHandle h = next_++;
  // The map keeps the resolved path for lookups, while the caller's FsFolder keeps the path as it
  // was given.
  folders_[h] = real.value;
  return {FsFolder{h, path}, {}};
}

void MemoryFileSystem::CloseFolder(FsFolder& folder) {
  folders_.erase(folder.handle);
  // Emptying the caller's copy keeps it from using the closed handle again.
  folder = FsFolder{};
}

FsError MemoryFileSystem::SyncFolder(const FsFolder& folder) {
  return FolderPath(folder).error;
}

bool MemoryFileSystem::OpenedPath(const FsFolder& folder, std::string& real) {
  // Files opened through OpenRead carry a path. Those made by CreateExclusive or CreateUnnamed do
  // not, and fall through to the folder lookup, which fails for them.
  if (OpenNode* file = Opened(folder.handle); file && !file->path.empty()) {
    real = file->path;
    return true;
  }
  FsResult<std::string> path = FolderPath(folder);
  real = path.value;
  return path.ok();
}

std::string MemoryFileSystem::RealPath(const std::string& path) {
  FsResult<std::string> real = Walk(path, true);
  // A path that cannot be resolved comes back unchanged, so the result alone does not prove that
  // the path exists.
  return real.ok() ? real.value : path;
}

FsResult<std::vector<std::string>> MemoryFileSystem::List(const FsFolder& folder) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return Failed<std::vector<std::string>>(dir.error);
  FsResult<std::vector<std::string>> result;
  std::string below = dir.value == "/" ? "/" : dir.value + "/";
  for (auto it = nodes_.lower_bound(below);
       it != nodes_.end() && it->first.compare(0, below.size(), below) == 0; ++it) {
    std::string name = it->first.substr(below.size());
    // The range holds everything below the folder at any depth. For /a, the key /a/b gives "b" and
    // is listed, while /a/b/c gives "b/c" and is passed over; the empty name is the root's own
    // key.
    if (!name.empty() && name.find('/') == std::string::npos) result.value.push_back(name);
  }
  return result;
}

FsResult<FsEntry> MemoryFileSystem::StatAt(const FsFolder& folder, const std::string& name,
                                           bool follow) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return Failed<FsEntry>(dir.error);
  return Stat(Join(dir.value, name), follow);
}

FsError MemoryFileSystem::Unlink(const FsFolder& folder, const std::string& name) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return dir.error;
  // The name is looked up without Walk, so a symlink is removed itself and its target stays.
  auto it = nodes_.find(Join(dir.value, name));
  if (it == nodes_.end()) return kNoEntry;
  if (it->second->kind == FsKind::kDirectory) return kIsFolder;
  nodes_.erase(it);
  return {};
}

FsResult<FsHandle> MemoryFileSystem::CreateExclusive(const FsFolder& folder,
                                                     const std::string& name) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return Failed<FsHandle>(dir.error);
  // Indexing adds an empty entry when the name is free, so it has to be filled before returning:
  // other methods use a found node without testing it for null.
  std::shared_ptr<Node>& node = nodes_[Join(dir.value, name)];
  if (node) return Failed<FsHandle>(kTaken);
  node = std::make_shared<Node>();
  return {Open(node), {}};
}

FsHandle MemoryFileSystem::CreateUnnamed(const FsFolder& folder) {
  // With unnamedFiles off it answers kNoFile, as it does for a bad folder handle.
  if (!unnamedFiles || !FolderPath(folder).ok()) return kNoFile;
  return Open(std::make_shared<Node>());
}

// Gives an open file a name. Name and handle then share one node, so later writes through the
// handle show under the name.
FsError MemoryFileSystem::Link(FsHandle file, const FsFolder& folder, const std::string& name) {
  OpenNode* open = Opened(file);
  FsResult<std::string> dir = FolderPath(folder);
  if (!open || !dir.ok()) return kBadFile;
  std::shared_ptr<Node>& node = nodes_[Join(dir.value, name)];
  if (node) return kTaken;
  node = open->node;
  return {};
}

FsError MemoryFileSystem::Adopt(FsHandle file, const FsFolder&, const FsEntry* old, bool) {
  OpenNode* open = Opened(file);
  if (!open) return kBadFile;
  // Of the old file only the mode is taken over; with no old file the new one keeps its own.
  if (old) open->node->mode = old->mode;
  return {};
}

FsError MemoryFileSystem::Replace(const FsFolder& folder, const std::string& from,
                                  const std::string& to, const FsEntry*) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return dir.error;
  auto moved = nodes_.find(Join(dir.value, from));
  if (moved == nodes_.end()) return kNoEntry;
  // A hold of its own keeps the node alive once its old name is erased below. Both checks come
  // before the erase, so a refused replace changes nothing.
  std::shared_ptr<Node> node = moved->second;
  auto over = nodes_.find(Join(dir.value, to));
  if (over != nodes_.end() && over->second->kind == FsKind::kDirectory) return kIsFolder;
  nodes_.erase(moved);
  nodes_[Join(dir.value, to)] = std::move(node);
  return {};
}

// The files of a run held in memory over a file system that is only read.

OverlayFileSystem::Files::iterator OverlayFileSystem::Held(const std::string& path, bool follow) {
  auto it = files_.find(path);
  // With nothing held there is no need to ask below whether path is a link.
  if (it != files_.end() || !follow || files_.empty()) return it;
  // A symlink below leads to the file it names, which the run may hold.
  FsResult<FsEntry> st = below_->Stat(path, false);
  if (!st.ok() || st.value.kind != FsKind::kLink) return files_.end();
  FsResult<FsTarget> target = below_->Target(path);
  // The target need not exist below: a link may lead to a file that only the run has made.
  return target.ok() ? files_.find(target.value.path) : files_.end();
}

FsEntry OverlayFileSystem::EntryOf(const File& file) const {
  FsEntry entry;
  entry.mode = file.mode;
  entry.size = file.bytes.size();
  entry.device = ~uint64_t{0};  // no device below has that number
  // The address of the held file identifies it, and together with the device number above keeps it
  // distinct from files below.
  entry.inode = reinterpret_cast<uintptr_t>(&file);
  return entry;
}

OverlayFileSystem::Opened* OverlayFileSystem::Find(FsHandle h) {
  auto it = open_.find(h);
  return it == open_.end() ? nullptr : &it->second;
}

bool OverlayFileSystem::Below(const FsFolder& folder, FsFolder& below) {
  Opened* opened = Find(folder.handle);
  // A handle on a file the run holds has no counterpart below, so it cannot serve as a folder.
  if (!opened || opened->file) return false;
  below = FsFolder{opened->below, opened->path};
  return true;
}

FsHandle OverlayFileSystem::Add(Opened opened) {
  FsHandle h = next_++;
  open_.emplace(h, std::move(opened));
  return h;
}

// Succeeds when name can be created in folder. A file the run removed leaves its name free
// although it still exists below.
FsError OverlayFileSystem::Free(const FsFolder& folder, const std::string& name) {
  FsFolder below;
  if (!Below(folder, below)) return kBadFile;
  auto it = files_.find(JoinPath(below.path, name));
  if (it != files_.end()) return it->second ? kTaken : FsError{};
  // Links are not followed, so a dangling one still takes the name. Any fault other than not found
  // is passed on, as the name cannot then be called free.
  FsResult<FsEntry> st = below_->StatAt(below, name, false);
  if (st.ok()) return kTaken;
  return st.error.fault == FsFault::kNotFound ? FsError{} : st.error;
}

// Makes name disappear from folder for this run.
void OverlayFileSystem::Drop(const FsFolder& folder, const std::string& name) {
  FsFolder below;
  if (!Below(folder, below)) return;
  std::string path = JoinPath(below.path, name);
  // A file that exists below needs a null mark to hide it; without one, erasing the entry would
  // bring the lower file back into view. A name unknown below needs no mark.
  if (below_->StatAt(below, name, false).ok()) {
    files_[path] = nullptr;
  } else {
    files_.erase(path);
  }
}

FsResult<FsEntry> OverlayFileSystem::Stat(const std::string& path, bool follow) {
  auto it = Held(path, follow);
  if (it == files_.end()) return below_->Stat(path, follow);
  // Held but null: removed in this run, so the file below must not be consulted.
  if (!it->second) return Failed<FsEntry>(kNoEntry);
  return {EntryOf(*it->second), {}};
}

FsResult<FsTarget> OverlayFileSystem::Target(const std::string& path) {
  auto it = Held(path, true);
  if (it == files_.end()) return below_->Target(path);
  FsResult<FsTarget> result;
  result.value.path = it->first;
  // A removed file keeps its path but counts as not there.
  result.value.exists = it->second != nullptr;
  if (it->second) result.value.entry = EntryOf(*it->second);
  return result;
}

FsResult<FsHandle> OverlayFileSystem::OpenRead(const std::string& path, FsKind& kind) {
  auto it = Held(path, true);
  if (it == files_.end()) {
    FsResult<FsHandle> opened = below_->OpenRead(path, kind);
    // The lower handle is wrapped in one of this file system's own, as the two number their
    // handles separately.
    if (opened.ok()) opened.value = Add(Opened{opened.value, nullptr, 0, {}});
    return opened;
  }
  if (!it->second) return Failed<FsHandle>(kNoEntry);
  kind = FsKind::kRegular;
  return {Add(Opened{kNoFile, it->second, 0, it->first}), {}};
}

FsResult<FsHandle> OverlayFileSystem::OpenPathOnly(const std::string& path, FsKind& kind) {
  // A held file has no separate path-only state, so it is opened for reading at once and ReadFrom
  // has nothing left to do for it.
  if (Held(path, true) != files_.end()) return OpenRead(path, kind);
  FsResult<FsHandle> opened = below_->OpenPathOnly(path, kind);
  if (opened.ok()) opened.value = Add(Opened{opened.value, nullptr, 0, {}});
  return opened;
}

FsError OverlayFileSystem::ReadFrom(FsHandle& file) {
  Opened* opened = Find(file);
  if (!opened) return kBadFile;
  // The lower handle is passed by reference, so the one below can be exchanged while the caller's
  // handle stays the same.
  return opened->file ? FsError{} : below_->ReadFrom(opened->below);
}

FsResult<size_t> OverlayFileSystem::Read(FsHandle file, void* buf, size_t n) {
  Opened* opened = Find(file);
  if (!opened) return Failed<size_t>(kBadFile);
  // An Opened without a file stands for something below, so the call goes on with the lower
  // handle; a held file is served from memory.
  if (!opened->file) return below_->Read(opened->below, buf, n);
  return {ReadAt(opened->file->bytes, opened->at, buf, n), {}};
}

FsResult<FsEntry> OverlayFileSystem::StatOpen(FsHandle file) {
  Opened* opened = Find(file);
  if (!opened) return Failed<FsEntry>(kBadFile);
  if (!opened->file) return below_->StatOpen(opened->below);
  return {EntryOf(*opened->file), {}};
}

FsResult<size_t> OverlayFileSystem::Write(FsHandle file, const void* buf, size_t n) {
  Opened* opened = Find(file);
  if (!opened) return Failed<size_t>(kBadFile);
  // Only files created in this run can be written, which keeps the file system below unchanged.
  if (!opened->file)
    return Failed<size_t>(Error(FsFault::kDenied, "the files below are read only"));
  WriteAt(opened->file->bytes, opened->at, buf, n);
  return {n, {}};
}

FsError OverlayFileSystem::Sync(FsHandle file) {
  return Find(file) ? FsError{} : kBadFile;
}

FsError OverlayFileSystem::Close(FsHandle file) {
  Opened* opened = Find(file);
  if (!opened) return kBadFile;
  FsError error = opened->file ? FsError{} : below_->Close(opened->below);
  // The entry goes even when closing below fails, so the handle is spent either way; the error
  // still reaches the caller.
  open_.erase(file);
  return error;
}

FsResult<FsFolder> OverlayFileSystem::OpenFolder(const std::string& path) {
  // Folders come from below alone; the run adds files to them but makes no folders of its own.
  FsResult<FsFolder> opened = below_->OpenFolder(path);
  if (!opened.ok()) return opened;
  FsFolder below = opened.value;
  // The path is kept with the handle because held files are keyed by the folder's path joined with
  // the name.
  return {FsFolder{Add(Opened{below.handle, nullptr, 0, below.path}), below.path}, {}};
}

void OverlayFileSystem::CloseFolder(FsFolder& folder) {
  FsFolder below;
  if (Below(folder, below)) {
    below_->CloseFolder(below);
    open_.erase(folder.handle);
  }
  folder = FsFolder{};
}

FsError OverlayFileSystem::SyncFolder(const FsFolder& folder) {
  FsFolder below;
  // Nothing of the run reaches the disk, so a valid folder is all that is asked for.
  return Below(folder, below) ? FsError{} : kBadFile;
}

bool OverlayFileSystem::OpenedPath(const FsFolder& folder, std::string& real) {
  Opened* opened = Find(folder.handle);
  if (!opened) return false;
  if (!opened->file) return below_->OpenedPath(FsFolder{opened->below, folder.path}, real);
  // A file made by CreateUnnamed has no path until Link gives it one.
  if (opened->path.empty()) return false;
  // A file of the run's lies in a folder below.
  const std::string& path = opened->path;
  // Only the parent is resolved below, since the file itself may be unknown there; its name is
  // then added unchanged.
  real = JoinPath(below_->RealPath(ParentOf(path)), path.substr(path.rfind('/') + 1));
  return true;
}

FsResult<std::vector<std::string>> OverlayFileSystem::List(const FsFolder& folder) {
  FsFolder below;
  if (!Below(folder, below)) return Failed<std::vector<std::string>>(kBadFile);
  FsResult<std::vector<std::string>> names = below_->List(below);
  if (!names.ok()) return names;
  // Joining an empty name gives the folder with one closing slash, for "/" as well.
  std::string prefix = JoinPath(below.path, "");
  for (auto it = files_.lower_bound(prefix);
       it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    std::string name = it->first.substr(prefix.size());
    if (name.empty() || name.find('/') != std::string::npos) continue;
    auto listed = std::find(names.value.begin(), names.value.end(), name);
    // The run's view is laid over the lower listing: removed files are taken out, new ones added
    // at the end, and a file held under a name listed below appears once.
    if (!it->second && listed != names.value.end()) names.value.erase(listed);
    if (it->second && listed == names.value.end()) names.value.push_back(name);
  }
  return names;
}

FsResult<FsEntry> OverlayFileSystem::StatAt(const FsFolder& folder, const std::string& name,
                                            bool follow) {
  FsFolder below;
  if (!Below(folder, below)) return Failed<FsEntry>(kBadFile);
  auto it = Held(JoinPath(below.path, name), follow);
  // Not held, so the lower folder answers, through its own handle rather than by path.
  if (it == files_.end()) return below_->StatAt(below, name, follow);
  if (!it->second) return Failed<FsEntry>(kNoEntry);
  return {EntryOf(*it->second), {}};
}

FsError OverlayFileSystem::Unlink(const FsFolder& folder, const std::string& name) {
  FsFolder below;
  if (!Below(folder, below)) return kBadFile;
  auto it = files_.find(JoinPath(below.path, name));
  if (it == files_.end()) {
    FsResult<FsEntry> st = below_->StatAt(below, name, false);
    if (!st.ok()) return st.error;
    // Only names from below can be folders; an entry of the run's is a file or a removal mark.
    if (st.value.kind == FsKind::kDirectory) return kIsFolder;
  } else if (!it->second) {
    return kNoEntry;
  }
  Drop(folder, name);
  return {};
}

FsResult<FsHandle> OverlayFileSystem::CreateExclusive(const FsFolder& folder,
                                                      const std::string& name) {
  if (FsError taken = Free(folder, name); !taken.ok()) return Failed<FsHandle>(taken);
  // Free has already checked the folder's handle, so Find cannot return null here.
  std::string path = JoinPath(Find(folder.handle)->path, name);
  auto file = std::make_shared<File>();
  // This also overwrites a null mark, so a file removed earlier in the run can be created anew.
  files_[path] = file;
  return {Add(Opened{kNoFile, file, 0, path}), {}};
}

FsHandle OverlayFileSystem::CreateUnnamed(const FsFolder& folder) {
  FsFolder below;
  if (!Below(folder, below)) return kNoFile;
  // The file is reachable through its handle alone and vanishes on Close unless Link names it
  // first.
  return Add(Opened{kNoFile, std::make_shared<File>(), 0, {}});
}

FsError OverlayFileSystem::Link(FsHandle file, const FsFolder& folder, const std::string& name) {
  Opened* opened = Find(file);
  // Only a file the run holds can be named; one opened from below cannot.
  if (!opened || !opened->file) return kBadFile;
  if (FsError taken = Free(folder, name); !taken.ok()) return taken;
  // The handle learns its path here, so OpenedPath works for it from now on.
  opened->path = JoinPath(Find(folder.handle)->path, name);
  files_[opened->path] = opened->file;
  return {};
}

FsError OverlayFileSystem::Adopt(FsHandle file, const FsFolder&, const FsEntry* old, bool) {
  Opened* opened = Find(file);
  if (!opened || !opened->file) return kBadFile;
  // Only the mode is carried over, as in MemoryFileSystem.
  if (old) opened->file->mode = old->mode;
  return {};
}

FsError OverlayFileSystem::Replace(const FsFolder& folder, const std::string& from,
                                   const std::string& to, const FsEntry*) {
  FsFolder below;
  if (!Below(folder, below)) return kBadFile;
  auto moved = files_.find(JoinPath(below.path, from));
  // Only a file held by the run can be moved; one that exists just below reports no entry.
  if (moved == files_.end() || !moved->second) return kNoEntry;
  std::shared_ptr<File> file = moved->second;
  std::string path = JoinPath(below.path, to);
  // A held target is a file or a removal mark, so only an unheld one can be a folder below.
  if (!files_.count(path)) {
    FsResult<FsEntry> st = below_->StatAt(below, to, false);
    if (st.ok() && st.value.kind == FsKind::kDirectory) return kIsFolder;
  }
  // Drop may erase the entry that moved points to, which is why file was copied first. Dropping
  // before storing also lets from and to be the same name: the file is put back afterwards.
  Drop(folder, from);
  files_[path] = std::move(file);
  return {};
}
