// A file system held in memory.
#include "machine/memoryfs.h"

#include <algorithm>
#include <cstring>

namespace {

// Walk and Target both stop after this many links, so a loop of links ends in kPathNotFound
// instead of going round forever.
constexpr int kMaxSymlinkHops = 40;

// The components of path, worked out on the text alone: "/a/./b//../c" gives a, c. A ".." at the
// root is dropped, and a relative path splits like one from the root. No link is looked up here,
// so "/l/../x" is "/x" wherever l leads.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // at may equal the size once, after a trailing '/'; that gives an empty part, which is dropped.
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

// The root already ends in '/', and a second one would make a key that nodes_ does not hold.
std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// The form of the keys in nodes_: a leading '/', none at the end, no "." or "..". "a//b/" becomes
// "/a/b", and an empty path "/".
std::string Normalize(const std::string& path) {
  std::string normal = "/";
  for (const std::string& part : Split(path)) normal = Join(normal, part);
  return normal;
}

// Expects no '/' at the end: "/a/b" gives "/a", but "/a/b/" would give "/a/b". Callers with a path
// from outside normalize it first.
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

// The value stays value-initialized, which for a handle is 0 and not kNoFile, so callers must test
// ok() and not the value.
template <class T>
FsResult<T> Failed(const FsError& error) {
  FsResult<T> result;
  result.error = error;
  return result;
}

}  // namespace

MemoryFileSystem::MemoryFileSystem() {
  // The root must be there from the start: Walk gives "/" for a path without components, and
  // MakeFolders makes only what lies under it.
  nodes_["/"] = std::make_shared<Node>(Node{FsKind::kDirectory, "", false, 0755});
}

// Resolves path to its key in nodes_. Success does not mean that the entry exists: a missing last
// component gives the key it would have, which Put needs for a new file. Callers therefore look
// the result up themselves.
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
      if (last) return {next, {}};
      return Failed<std::string>(kNoEntry);
    }
    const Node& node = *it->second;
    // A link on the way is followed in any case; follow decides only about the last component.
    if (node.kind == FsKind::kLink && (!last || follow)) {
      if (++hops > kMaxSymlinkHops) {
        return Failed<std::string>(
            Error(FsFault::kPathNotFound, "Too many levels of symbolic links"));
      }
      // The components still to come are copied before parts is overwritten. The walk then starts
      // again from the root, as the link's text may itself hold links or "..". For /a/l/x with l
      // leading to "../b", at is "/a", the joined "/a/../b" splits to b, and with x added the walk
      // goes to /b/x.
      std::vector<std::string> rest(parts.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    parts.end());
      parts = Split(node.bytes.compare(0, 1, "/") == 0 ? node.bytes : Join(at, node.bytes));
      parts.insert(parts.end(), rest.begin(), rest.end());
      at = "/";
      i = 0;
      continue;
    }
    if (!last && node.kind != FsKind::kDirectory) return Failed<std::string>(kNoFolder);
    at = next;
    ++i;
  }
  return {at, {}};
}

// Sets error only when it returns null. The caller shares the node, so it stays usable even if its
// name is removed meanwhile.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Find(const std::string& path, bool follow,
                                                               FsError& error) {
  FsResult<std::string> real = Walk(path, follow);
  if (!real.ok()) {
    error = real.error;
    return nullptr;
  }
  auto it = nodes_.find(real.value);
  // Walk lets a missing last component pass; here it becomes an error.
  if (it == nodes_.end()) {
    error = kNoEntry;
    return nullptr;
  }
  return it->second;
}

// Goes by the handle, not by folder.path: the resolved path was stored when the folder was opened,
// so a link changed since then does not lead the calls elsewhere.
FsResult<std::string> MemoryFileSystem::FolderPath(const FsFolder& folder) {
  auto it = folders_.find(folder.handle);
  if (it == folders_.end()) return Failed<std::string>(kBadFile);
  return {it->second, {}};
}

// Files and folders take their handles from the same counter, so no handle is in both files_ and
// folders_; OpenedPath counts on that to tell them apart. The path stays empty here, and OpenRead
// fills it in.
FsHandle MemoryFileSystem::Open(std::shared_ptr<Node> node) {
  FsHandle h = next_++;
  files_[h] = OpenNode{std::move(node), 0, {}};
  return h;
}

// The pointer leads into files_ and is dead once Close erases the handle.
MemoryFileSystem::OpenNode* MemoryFileSystem::Opened(FsHandle file) {
  auto it = files_.find(file);
  return it == files_.end() ? nullptr : &it->second;
}

// Works on the text of the path: an entry that is there already stays as it is, whatever its kind.
void MemoryFileSystem::MakeFolders(const std::string& path) {
  std::string at = "/";
  for (const std::string& part : Split(path)) {
    at = Join(at, part);
    if (!nodes_.count(at))
      nodes_[at] = std::make_shared<Node>(Node{FsKind::kDirectory, "", false, 0755});
  }
}

// Writes through symlinks: for a link the file it leads to gets the bytes, and is made when it is
// missing.
void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  MakeFolders(ParentOf(Normalize(path)));
  FsResult<std::string> real = Walk(path, true);
  if (!real.ok()) return;
  std::shared_ptr<Node>& node = nodes_[real.value];
  // A regular file keeps its node, so its mode stays and handles open on it see the new bytes. A
  // new name has a null pointer here, and gets a fresh node like anything that is no regular file.
  if (!node || node->kind != FsKind::kRegular) node = std::make_shared<Node>();
  node->bytes = bytes;
}

std::optional<std::string> MemoryFileSystem::Get(const std::string& path) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, true, error);
  if (!node || node->kind != FsKind::kRegular) return std::nullopt;
  return node->bytes;
}

// The target is kept as text and not checked, so a link may dangle or form a loop; Walk reads a
// relative one from the link's folder.
void MemoryFileSystem::Symlink(const std::string& target, const std::string& path) {
  MakeFolders(ParentOf(Normalize(path)));
  nodes_[Normalize(path)] = std::make_shared<Node>(Node{FsKind::kLink, target, false, 0777});
}

void MemoryFileSystem::Remove(const std::string& path) {
  // Normalized but not walked, so a link itself goes and its target stays.
  std::string key = Normalize(path);
  nodes_.erase(key);
  // The '/' at the end confines the loop to what lies inside: removing "/a" takes "/a/b" but
  // leaves "/ab". The keys are sorted, so those with this prefix stand together and the loop can
  // stop at the first other one.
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
    // Setting clears the write bits of owner, group and others, clearing gives back only the
    // owner's: 0666 becomes 0444 and then 0644.
    node->mode = readOnly ? node->mode & ~0222u : node->mode | 0200u;
  }
}

// A link counts by itself, so a dangling one exists.
bool MemoryFileSystem::Exists(const std::string& path) {
  FsError error;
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

// Empty both for a folder without entries and for one that cannot be opened.
std::vector<std::string> MemoryFileSystem::Names(const std::string& folder) {
  FsResult<FsFolder> opened = OpenFolder(folder);
  if (!opened.ok()) return {};
  FsResult<std::vector<std::string>> names = List(opened.value);
  CloseFolder(opened.value);
  return names.value;
}

// Leaves size, device and inode at 0; a caller that needs them opens the file and asks StatOpen.
FsResult<FsEntry> MemoryFileSystem::Stat(const std::string& path, bool follow) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, follow, error);
  if (!node) return Failed<FsEntry>(error);
  FsEntry entry;
  entry.kind = node->kind;
  entry.readOnly = node->readOnly;
  entry.mode = node->mode;
  return {entry, {}};
}

// Follows the links of the last component one by one instead of using Walk's result, so links
// among the folders stay in the path as they were given. With /a/l leading to "b" and no /a/b, the
// result is the path "/a/b", exists false and no error.
FsResult<FsTarget> MemoryFileSystem::Target(const std::string& path) {
  FsResult<FsTarget> result;
  std::string host = path;
  for (int hop = 0; hop < kMaxSymlinkHops; ++hop) {
    // Set before the lookup, so that a failure too tells where the search stopped.
    result.value.path = host;
    FsError error;
    std::shared_ptr<Node> node = Find(host, false, error);
    if (!node) {
      // A missing file is a valid answer, the place for a new one; other faults are failures.
      if (error.fault != FsFault::kNotFound) result.error = error;
      return result;
    }
    if (node->kind != FsKind::kLink) {
      result.value.exists = true;
      result.value.entry = Stat(host, false).value;
      return result;
    }
    host = node->bytes.compare(0, 1, "/") == 0 ? node->bytes : ParentOf(host) + "/" + node->bytes;
  }
  result.value.path = host;
  result.error = Error(FsFault::kPathNotFound, "Too many levels of symbolic links");
  return result;
}

// A folder opens as well and is told by kind; it is Read that then refuses it.
FsResult<FsHandle> MemoryFileSystem::OpenRead(const std::string& path, FsKind& kind) {
  FsError error;
  std::shared_ptr<Node> node = Find(path, true, error);
  if (!node) return Failed<FsHandle>(error);
  kind = node->kind;
  FsHandle h = Open(std::move(node));
  // Kept for OpenedPath. This Walk succeeds, since Find has just walked the same path.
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
  // The node's address serves as its identity: every name and handle of the file shares the node,
  // and the open handle keeps it alive, so the address is not reused meanwhile.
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
  // Only the nodes change places. A file already open stays with its node, which now has the other
  // name.
  std::swap(first->second, second->second);
  return {};
}

FsResult<size_t> MemoryFileSystem::Read(FsHandle file, void* buf, size_t n) {
  OpenNode* open = Opened(file);
  if (!open) return Failed<size_t>(kBadFile);
  if (open->node->kind == FsKind::kDirectory) return Failed<size_t>(kIsFolder);
  const std::string& bytes = open->node->bytes;
  size_t got = open->at < bytes.size() ? std::min(n, bytes.size() - open->at) : 0;
  std::memcpy(buf, bytes.data() + open->at, got);
  open->at += got;
  return {got, {}};
}

FsResult<size_t> MemoryFileSystem::Write(FsHandle file, const void* buf, size_t n) {
  OpenNode* open = Opened(file);
  if (!open) return Failed<size_t>(kBadFile);
  open->node->bytes.replace(open->at, n, static_cast<const char*>(buf), n);
  open->at += n;
  return {n, {}};
}

FsError MemoryFileSystem::Sync(FsHandle file) {
  return Opened(file) ? FsError{} : kBadFile;
}

// Closing a handle twice gives kBadFile. An unnamed file that was never linked ends here, as the
// handle held its node.
FsError MemoryFileSystem::Close(FsHandle file) {
  return files_.erase(file) ? FsError{} : kBadFile;
}

FsResult<FsFolder> MemoryFileSystem::OpenFolder(const std::string& path) {
  FsResult<std::string> real = Walk(path, true);
  if (!real.ok()) return Failed<FsFolder>(real.error);
  auto it = nodes_.find(real.value);
  if (it == nodes_.end()) return Failed<FsFolder>(kNoEntry);
  if (it->second->kind != FsKind::kDirectory) return Failed<FsFolder>(kNoFolder);
  FsHandle h = next_++;
  // The resolved path goes into folders_ for the calls that follow, while the caller gets back the
  // path as it was given.
  folders_[h] = real.value;
  return {FsFolder{h, path}, {}};
}

void MemoryFileSystem::CloseFolder(FsFolder& folder) {
  folders_.erase(folder.handle);
  folder = FsFolder{};
}

FsError MemoryFileSystem::SyncFolder(const FsFolder& folder) {
  return FolderPath(folder).error;
}

bool MemoryFileSystem::OpenedPath(const FsFolder& folder, std::string& real) {
  // Files first: one opened by OpenRead has its path. One made by CreateExclusive has none and
  // falls through to the folder lookup, which fails for a file's handle and leaves real empty.
  if (OpenNode* file = Opened(folder.handle); file && !file->path.empty()) {
    real = file->path;
    return true;
  }
  FsResult<std::string> path = FolderPath(folder);
  real = path.value;
  return path.ok();
}

// The last component may be missing: with /l leading to /d, "/l/new" gives "/d/new".
std::string MemoryFileSystem::RealPath(const std::string& path) {
  FsResult<std::string> real = Walk(path, true);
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
    // The range holds everything below the folder at any depth. For "/a" the key "/a/b" gives "b",
    // which is listed, and "/a/b/c" gives "b/c", which is not. The empty name is the root's own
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
  // Looked up without Walk, so a link is removed as a name. Handles open on the file keep its node
  // and go on working.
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
  // For a new name this adds a null pointer, which shows that the name was free. It must be filled
  // before returning, since other methods use the nodes in the map without testing them; the
  // folder is checked first for the same reason.
  std::shared_ptr<Node>& node = nodes_[Join(dir.value, name)];
  if (node) return Failed<FsHandle>(kTaken);
  node = std::make_shared<Node>();
  return {Open(node), {}};
}

FsHandle MemoryFileSystem::CreateUnnamed(const FsFolder& folder) {
  // With unnamedFiles off this acts as a file system that cannot make such files, and the caller
  // has to create a named one.
  if (!unnamedFiles || !FolderPath(folder).ok()) return kNoFile;
  return Open(std::make_shared<Node>());
}

FsError MemoryFileSystem::Link(FsHandle file, const FsFolder& folder, const std::string& name) {
  OpenNode* open = Opened(file);
  FsResult<std::string> dir = FolderPath(folder);
  if (!open || !dir.ok()) return kBadFile;
  std::shared_ptr<Node>& node = nodes_[Join(dir.value, name)];
  if (node) return kTaken;
  // Name and handle now share the node, so later writes through the handle show under the name.
  node = open->node;
  return {};
}

// The mode is all that is carried over: nodes have no owner, so the folder's owner plays no part.
FsError MemoryFileSystem::Adopt(FsHandle file, const FsFolder&, const FsEntry* old, bool) {
  OpenNode* open = Opened(file);
  if (!open) return kBadFile;
  if (old) open->node->mode = old->mode;
  return {};
}

// The old entry is not looked at, so a file that appeared at to meanwhile is replaced too.
FsError MemoryFileSystem::Replace(const FsFolder& folder, const std::string& from,
                                  const std::string& to, const FsEntry*) {
  FsResult<std::string> dir = FolderPath(folder);
  if (!dir.ok()) return dir.error;
  auto moved = nodes_.find(Join(dir.value, from));
  if (moved == nodes_.end()) return kNoEntry;
  std::shared_ptr<Node> node = moved->second;
  auto over = nodes_.find(Join(dir.value, to));
  // Tested before anything changes, so a refusal leaves both names as they were.
  if (over != nodes_.end() && over->second->kind == FsKind::kDirectory) return kIsFolder;
  nodes_.erase(moved);
  nodes_[Join(dir.value, to)] = std::move(node);
  return {};
}
