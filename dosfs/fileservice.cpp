// The DOS file services over the primitives of a file system.
#include "dosfs/fileservice.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "dosfs/dospath.h"
#include "dosfs/foldersearch.h"
#include "dosfs/hostpath.h"

namespace {

constexpr int kNameAttempts = 100;  // new names tried for a rewrite's new file
constexpr int kLateAttempts = 5;    // tries to add an append that came as a file was replaced
constexpr int kLateWriteMs = 10;    // how long a replaced file is watched for a late write
constexpr size_t kStemLength = 64;  // of the replaced file's name, in its new file's name
constexpr const char* kIsDirectory = "Is a directory";
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kReadOnly = "read-only file";

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // a Windows drive's root
  return path.substr(0, slash);
}

std::string NewFilePrefix(const std::string& stem) {
  return "." + stem + ".new-";
}

DosError Failure(int code, const char* op, const std::string& dosName, const std::string& hostPath,
                 const std::string& why) {
  return DosError{code, op, dosName, hostPath, why};
}

DosError Failure(int code, const char* op, const Str255& dosName, const std::string& hostPath,
                 const std::string& why) {
  return Failure(code, op, dosName.str(), hostPath, why);
}

DosError BadHandle(const char* op) {
  return DosError{kDosInvalidHandle, op, "", "", "invalid file handle"};
}

// The open files of a file service by DOS handle: handles count from 5, after DOS's five
// standard handles, and a closed file's handle is never given out again.
template <class File>
class OpenFiles {
 public:
  File* Find(FileHandle h) {
    auto it = files_.find(h);
    return it == files_.end() ? nullptr : &it->second;
  }
  FileHandle Add(File file) {
    FileHandle h = next_++;
    files_.emplace(h, std::move(file));
    return h;
  }
  void Remove(FileHandle h) { files_.erase(h); }
  auto begin() { return files_.begin(); }
  auto end() { return files_.end(); }

 private:
  std::map<FileHandle, File> files_;
  FileHandle next_ = 5;
};

// A file displaced by a replace, kept under the new file's temporary name beside the name it
// had, so that the replace can be undone by renames alone, needing no new space.
struct KeptFile {
  FsFolder folder;
  std::string name;         // where it is kept; empty: nothing kept
  std::string baseName;     // the name it was displaced from
  FsEntry was;              // which file it is
  FsEntry placed;           // the file put in its place
  std::string placedBytes;  // and the bytes written into that one
};

struct OpenFile {
  FsHandle file = kNoFile;
  bool created = false;
  std::string dosName;
  std::string hostPath;  // the file read, or the one a created file replaces
  std::string tempPath;  // created files: where the new content is written
  FsFolder folder;       // created files: the folder they are written in
  std::string baseName;  // created files: the name they get there
  std::string tempName;  // created files: the new file's name there until it is put in place
  bool unnamed = false;  // created files: the new file has no name yet
  bool replaces = false;
  FsEntry old;                 // the file a created one replaces
  DosError writeFailure;       // a created file that failed a write is never put in place
  uint64_t readTo = 0;         // files read: the bytes read through this service so far
  KeptFile kept;               // files read and replaced: the file displaced
  FsEntry made;                // created files: the new file itself, as it was closed
  bool displacedKept = false;  // created files: tempName holds the file they displaced
};

// What Replace checks just before its new file takes the name: the file read (its handle,
// closed where the file system replaces no open file) and the bytes read from it.
struct ReadCheck {
  FsHandle* reader;
  FsEntry was;
  std::string_view expected;
};

// Whether the two entries are one file.
bool SameFile(const FsEntry& a, const FsEntry& b) {
  return a.device == b.device && a.inode == b.inode;
}

class RuledFileService : public FileService {
 public:
  RuledFileService(std::shared_ptr<FileSystem> fs, DriveMap map)
      : fs_(std::move(fs)), map_(std::move(map)), confined_(fs_->Privileged()) {
    if (!confined_) return;
    for (const auto& [letter, dir] : map_.drives) roots_.push_back(fs_->RealPath(dir));
  }
  ~RuledFileService() override {
    for (auto& [handle, file] : open_) Discard(file);
  }

  DosResult<FileAttr> GetAttr(const Str255& dosName) override {
    const char* op = "get attributes";
    DosResult<FileAttr> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    // Through symlinks: a dangling one does not exist.
    FsResult<FsEntry> st = fs_->Stat(host.value, true);
    if (!st.ok()) {
      result.error =
          Failure(DosCodeOf(st.error, kDosDiskReadError), op, dosName, host.value, st.error.text);
      return result;
    }
    if (confined_) {
      // What the name leads to, as opened, must lie inside the drives.
      FsKind kind = FsKind::kRegular;
      FsHandle opened = kNoFile;
      result.error = OpenConfined(op, dosName, host.value, opened, kind);
      if (!result.ok()) return result;
      fs_->Close(opened);
    }
    result.value.directory = st.value.kind == FsKind::kDirectory;
    result.value.readOnly = st.value.readOnly;
    return result;
  }

  DosError Erase(const Str255& dosName) override {
    const char* op = "erase";
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) return host.error;
    FsFolder folder;
    DosError error = OpenFolder(op, dosName.str(), host.value, DirName(host.value), folder);
    if (!error.ok()) return error;
    std::string base = BaseName(host.value);
    // Follows a symlink, as a query does: a dangling one does not exist.
    FsResult<FsEntry> st = fs_->StatAt(folder, base, true);
    if (!st.ok()) {
      error =
          Failure(DosCodeOf(st.error, kDosDiskReadError), op, dosName, host.value, st.error.text);
    } else if (st.value.kind == FsKind::kDirectory) {
      error = Failure(kDosAccessDenied, op, dosName, host.value, kIsDirectory);
    } else if (st.value.readOnly) {
      error = Failure(kDosAccessDenied, op, dosName, host.value, kReadOnly);
    } else if (FsError gone = fs_->Unlink(folder, base); !gone.ok()) {
      // A symlink is erased as a name: its target stays.
      error = Failure(DosCodeOf(gone, kDosDiskWriteError), op, dosName, host.value, gone.text);
    }
    fs_->CloseFolder(folder);
    return error;
  }

  DosResult<FileHandle> OpenRead(const Str255& dosName) override {
    const char* op = "open";
    DosResult<FileHandle> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    FsKind kind = FsKind::kRegular;
    FsHandle opened = kNoFile;
    result.error = OpenConfined(op, dosName, host.value, opened, kind);
    if (!result.ok()) return result;
    if (kind != FsKind::kRegular) {
      fs_->Close(opened);
      result.error = Failure(kDosAccessDenied, op, dosName, host.value,
                             kind == FsKind::kDirectory ? kIsDirectory : kNotRegular);
      return result;
    }
    OpenFile file;
    file.file = opened;
    file.dosName = dosName.str();
    file.hostPath = host.value;
    result.value = open_.Add(std::move(file));
    return result;
  }

  DosResult<FileHandle> Create(const Str255& dosName) override {
    const char* op = "create";
    DosResult<FileHandle> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    FsResult<FsTarget> target = fs_->Target(host.value);
    if (!target.ok()) {
      result.error = Failure(DosCodeOf(target.error, kDosDiskReadError), op, dosName,
                             target.value.path, target.error.text);
      return result;
    }
    OpenFile file;
    file.created = true;
    file.dosName = dosName.str();
    file.hostPath = target.value.path;
    file.replaces = target.value.exists;
    file.old = target.value.entry;
    if (file.replaces) {
      const char* why = file.old.kind == FsKind::kDirectory ? kIsDirectory
                        : file.old.kind != FsKind::kRegular ? kNotRegular
                        : file.old.readOnly                 ? kReadOnly
                                                            : nullptr;
      if (why) {
        result.error = Failure(kDosAccessDenied, op, dosName, file.hostPath, why);
        return result;
      }
    }
    DosError error = OpenTemp(op, file);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    result.value = open_.Add(std::move(file));
    return result;
  }

  DosError CreateNew(const Str255& dosName) override {
    const char* op = "create";
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) return host.error;
    FsFolder folder;
    DosError error = OpenFolder(op, dosName.str(), host.value, DirName(host.value), folder);
    if (!error.ok()) return error;
    FsResult<FsHandle> made = fs_->CreateExclusive(folder, BaseName(host.value));
    if (!made.ok()) {
      error = made.error.fault == FsFault::kExists
                  ? Failure(kDosAccessDenied, op, dosName, host.value, "it exists")
                  : Failure(DosCodeOf(made.error, kDosDiskWriteError), op, dosName, host.value,
                            made.error.text);
    } else {
      fs_->Adopt(made.value, folder, nullptr, confined_);
      if (FsError closed = fs_->Close(made.value); !closed.ok()) {
        error = Failure(kDosDiskWriteError, op, dosName, host.value, closed.text);
      }
    }
    fs_->CloseFolder(folder);
    return error;
  }

  DosResult<size_t> Read(FileHandle h, void* buf, size_t n) override {
    const char* op = "read";
    DosResult<size_t> result;
    OpenFile* file = open_.Find(h);
    if (!file) {
      result.error = BadHandle(op);
      return result;
    }
    if (file->created) {
      result.error =
          Failure(kDosAccessDenied, op, file->dosName, file->tempPath, "file is open for writing");
      return result;
    }
    FsResult<size_t> got = fs_->Read(file->file, buf, n);
    if (!got.ok()) {
      int code = got.error.fault == FsFault::kBadHandle ? kDosInvalidHandle : kDosDiskReadError;
      result.error = Failure(code, op, file->dosName, file->hostPath, got.error.text);
      return result;
    }
    file->readTo += got.value;
    result.value = got.value;
    return result;
  }

  DosResult<uint64_t> FileSize(FileHandle h) override {
    DosResult<uint64_t> result;
    FsEntry entry;
    if (ReadFileOf(h, "get the size", entry, result.error)) result.value = entry.size;
    return result;
  }

  DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                   std::string_view bytes) override {
    std::string late;
    DosResult<ReplaceResult> result = ReplaceOnce(read, expected, bytes, late);
    std::string written(bytes);
    // Another program appended to the file read just as it was replaced (it had opened it
    // before): those bytes go after what was written, as a rewrite of its own. A failure
    // from here on leaves the new file in the name: kReplaced with the error.
    for (int attempt = 0; attempt < kLateAttempts && result.ok() && !late.empty(); ++attempt) {
      result.error = AddLate(read, written, late);
    }
    if (result.ok() && !late.empty()) {
      result.error = Failure(kDosSharingViolation, "replace", open_.Find(read)->dosName, "",
                             "another program wrote the file as it was replaced, and its bytes "
                             "could not be added after it");
    }
    return result;
  }

  DosResult<ReplaceResult> Restore(FileHandle read) override {
    OpenFile* src = open_.Find(read);
    if (!src || src->created) return {ReplaceResult::kChanged, BadHandle("restore")};
    return RestoreKept(*src);
  }

 private:
  // The file open for reading as h, and in entry what it is now (its descriptor's view);
  // null with the error in error.
  OpenFile* ReadFileOf(FileHandle h, const char* op, FsEntry& entry, DosError& error) {
    OpenFile* file = open_.Find(h);
    if (!file || file->created) {
      error = BadHandle(op);
      return nullptr;
    }
    FsResult<FsEntry> st = fs_->StatOpen(file->file);
    if (!st.ok()) {
      error = Failure(DosCodeOf(st.error, kDosDiskReadError), op, file->dosName, file->hostPath,
                      st.error.text);
      return nullptr;
    }
    entry = st.value;
    return file;
  }

  // Replace without the follow-up: late gets what another program appended to the file read
  // after it was looked at, once the new file took the name.
  DosResult<ReplaceResult> ReplaceOnce(FileHandle read, std::string_view expected,
                                       std::string_view bytes, std::string& late) {
    const char* op = "replace";
    DosResult<ReplaceResult> result;
    // Owner, group and mode come from the file read, as its descriptor shows it.
    FsEntry was;
    OpenFile* src = ReadFileOf(read, op, was, result.error);
    if (!src) return result;
    FsResult<FsTarget> target = fs_->Target(src->hostPath);
    if (!target.ok() || !target.value.exists) {
      // The name or a symlink on its way changed meanwhile: the caller reads it again.
      result.value = ReplaceResult::kOtherFile;
      return result;
    }
    OpenFile file;
    file.created = true;
    file.dosName = src->dosName;
    file.hostPath = target.value.path;
    file.replaces = true;
    file.old = was;
    if (file.old.readOnly) {
      result.error = Failure(kDosAccessDenied, op, file.dosName, file.hostPath, kReadOnly);
      return result;
    }
    DosError error =
        OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), file.folder);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    error = MakeNewFile(op, file);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    FileHandle h = open_.Add(std::move(file));
    error = Write(h, bytes.data(), bytes.size());
    OpenFile* made = open_.Find(h);
    if (error.ok()) {
      ReadCheck check{&src->file, made->old, expected};
      result = PutInPlace(*made, &check);
      if (result.value == ReplaceResult::kReplaced && made->displacedKept) {
        KeepDisplaced(*src, *made, bytes);
      }
      if (result.ok() && result.value == ReplaceResult::kReplaced) {
        result = WatchDisplaced(*src, expected, bytes, late);
      }
    } else {
      result.error = error;
    }
    Discard(*made);
    open_.Remove(h);
    return result;
  }

 public:
  DosError Write(FileHandle h, const void* buf, size_t n) override {
    const char* op = "write";
    OpenFile* file = open_.Find(h);
    if (!file) return BadHandle(op);
    if (!file->created) {
      return Failure(kDosAccessDenied, op, file->dosName, file->hostPath,
                     "file is open for reading");
    }
    if (!file->writeFailure.ok()) return file->writeFailure;
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
      FsResult<size_t> put = fs_->Write(file->file, p, n);
      if (!put.ok()) {
        int code = put.error.fault == FsFault::kBadHandle ? kDosInvalidHandle : kDosDiskWriteError;
        file->writeFailure = Failure(code, op, file->dosName, file->hostPath, put.error.text);
        return file->writeFailure;
      }
      p += put.value;
      n -= put.value;
    }
    return {};
  }

  DosError Close(FileHandle h) override {
    OpenFile* file = open_.Find(h);
    if (!file) return BadHandle("close");
    DosError error;
    if (file->created) {
      error = PutInPlace(*file, nullptr).error;
    } else if (file->file != kNoFile) {
      FsError closed = fs_->Close(file->file);
      file->file = kNoFile;
      if (!closed.ok()) {
        error = Failure(kDosDiskReadError, "close", file->dosName, file->hostPath, closed.text);
      }
    }
    Discard(*file);
    open_.Remove(h);
    return error;
  }

  void Abandon(FileHandle h) noexcept override {
    OpenFile* file = open_.Find(h);
    if (!file) return;
    Discard(*file);
    open_.Remove(h);
  }

  DosResult<FolderSearch> FindFolders(std::string_view fileName, int maxDepth) override {
    return {SearchFolders(*fs_, map_, fileName, maxDepth), {}};
  }

  DosResult<FileLocation> Locate(const Str255& dosName) override {
    DosResult<FileLocation> result;
    DosResult<std::string> host = Find("locate", dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    result.value.hostPath = host.value;
    // Find resolved the name already, so this cannot fail.
    result.value.dosPath = DosPathText(ResolveDosName(dosName.view(), map_).value);
    result.value.dosboxPath = DosboxPathOf(*fs_, host.value, map_).value;
    return result;
  }

 private:
  // The host path of dosName; an error names op and dosName.
  DosResult<std::string> Find(const char* op, const Str255& dosName) {
    DosResult<std::string> result;
    DosResult<DosPath> path = ResolveDosName(dosName.view(), map_);
    if (path.ok())
      result = fs_->HostPathOf(path.value, map_);
    else
      result.error = path.error;
    if (!result.ok()) {
      result.error.op = op;
      result.error.dosName = dosName.str();
    }
    return result;
  }

  // Opens the folder dirPath for writing in it. Confined, the folder actually opened must lie
  // inside a mapped drive (error 5 else); path is the file's, for the explanation.
  DosError OpenFolder(const char* op, const std::string& dosName, const std::string& path,
                      const std::string& dirPath, FsFolder& folder) {
    FsResult<FsFolder> opened = fs_->OpenFolder(dirPath);
    if (!opened.ok()) {
      // The folder of a symlink's target may be missing.
      int code = opened.error.fault == FsFault::kNotFound
                     ? kDosPathNotFound
                     : DosCodeOf(opened.error, kDosDiskWriteError);
      return Failure(code, op, dosName, path, opened.error.text);
    }
    folder = opened.value;
    DosError error = Confine(op, dosName, path, folder.handle, "folder", folder.path);
    if (!error.ok()) fs_->CloseFolder(folder);
    return error;
  }

  // Opens path for reading (kind tells what it is). Confined, it is opened path-only, so that
  // no FIFO or device is opened at all, and must lie inside a mapped drive; only a regular
  // file is then opened to be read, and one of another kind stays path-only, which is all its
  // kind and place need. On failure nothing stays open.
  DosError OpenConfined(const char* op, const Str255& dosName, const std::string& path,
                        FsHandle& opened, FsKind& kind) {
    FsResult<FsHandle> file = confined_ ? fs_->OpenPathOnly(path, kind) : fs_->OpenRead(path, kind);
    if (!file.ok()) {
      return Failure(DosCodeOf(file.error, kDosDiskReadError), op, dosName, path, file.error.text);
    }
    DosError error = Confine(op, dosName.str(), path, file.value, "file");
    if (error.ok() && confined_ && kind == FsKind::kRegular) {
      if (FsError reading = fs_->ReadFrom(file.value); !reading.ok()) {
        error = Failure(DosCodeOf(reading, kDosDiskReadError), op, dosName, path, reading.text);
      }
    }
    if (error.ok()) {
      opened = file.value;
    } else {
      fs_->Close(file.value);
    }
    return error;
  }

  // Opens path, which a name in a folder of the drives leads to, to be compared with a file
  // read before; confined like OpenConfined, a name that leads outside the drives fails.
  FsResult<FsHandle> OpenToCompare(const std::string& path, FsKind& kind) {
    FsResult<FsHandle> result;
    result.error.fault = FsFault::kDenied;
    if (OpenConfined("open", Str255(), path, result.value, kind).ok()) result.error = {};
    return result;
  }

  // Confined, the file or folder open as handle (at where) must lie inside a mapped drive,
  // symlinks resolved: error 5 else, marked as outside the drives. path is the file's, for
  // the explanation.
  DosError Confine(const char* op, const std::string& dosName, const std::string& path,
                   FsHandle handle, const char* what, const std::string& where = "") {
    if (!confined_) return {};
    std::string real;
    std::string why = "run as root, the program reads and writes only inside the mapped drives";
    if (!fs_->OpenedPath(FsFolder{handle, where.empty() ? path : where}, real)) {
      why += std::string(", and this ") + what + " cannot be checked (no /proc/self/fd)";
    } else if (InsideDrives(real)) {
      return {};
    } else {
      why += std::string(", and ") +
             (std::string_view(what) == "folder" ? "this file's folder" : "this file") +
             ", symlinks resolved, is " + real + ", outside them";
    }
    DosError error = Failure(kDosAccessDenied, op, dosName, path, why);
    error.outsideDrives = true;
    return error;
  }

  bool InsideDrives(const std::string& real) const {
    for (const std::string& root : roots_) {
      if (root == "/" || real == root) return true;
      if (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
          real[root.size()] == '/') {
        return true;
      }
    }
    return false;
  }

  // Removes the new files that killed runs left in folder, whatever file they were to
  // replace: the exact name pattern of NewFileName, a regular file, and a process that is
  // gone.
  void RemoveLeftovers(const FsFolder& folder) {
    FsResult<std::vector<std::string>> names = fs_->List(folder);
    if (!names.ok()) return;
    std::vector<std::string> gone;
    for (const std::string& name : names.value) {
      unsigned long pid = LeftoverPid(name);
      if (pid == 0 || pid == fs_->ProcessId() || !fs_->ProcessGone(pid)) continue;
      FsResult<FsEntry> st = fs_->StatAt(folder, name, false);
      if (st.ok() && st.value.kind == FsKind::kRegular) gone.push_back(name);
    }
    for (const std::string& name : gone) fs_->Unlink(folder, name);
  }

  // The next name for a new file of stem.
  std::string NextTempName(const std::string& stem) {
    return NewFileName(stem, fs_->ProcessId(), ++tempSerial_);
  }

  // Makes the new file in the folder of the one it replaces, with what that one keeps:
  // unnamed where it can be, else under its temporary name.
  DosError OpenTemp(const char* op, OpenFile& file) {
    DosError error =
        OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), file.folder);
    if (!error.ok()) return error;
    return MakeNewFile(op, file);
  }

  // Makes the new file of file in its folder, open already (closed on failure).
  DosError MakeNewFile(const char* op, OpenFile& file) {
    std::string base = BaseName(file.hostPath);
    std::string stem = base.substr(0, kStemLength);
    RemoveLeftovers(file.folder);
    file.baseName = base;
    const FsEntry* old = file.replaces ? &file.old : nullptr;
    FsHandle unnamed = fs_->CreateUnnamed(file.folder);
    if (unnamed != kNoFile && !fs_->Adopt(unnamed, file.folder, old, confined_).ok()) {
      fs_->Close(unnamed);  // a failure is met again with the name
      unnamed = kNoFile;
    }
    if (unnamed != kNoFile) {
      file.file = unnamed;
      file.unnamed = true;
      file.tempPath = file.hostPath;
      return {};
    }
    FsError failure;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string temp = NextTempName(stem);
      FsResult<FsHandle> made = fs_->CreateExclusive(file.folder, temp);
      failure = made.error;
      if (failure.fault == FsFault::kExists) continue;
      if (!made.ok()) break;
      if (FsError adopted = fs_->Adopt(made.value, file.folder, old, confined_); !adopted.ok()) {
        fs_->Close(made.value);
        fs_->Unlink(file.folder, temp);
        fs_->CloseFolder(file.folder);
        return Failure(DosCodeOf(adopted, kDosDiskWriteError), op, file.dosName, file.hostPath,
                       adopted.text);
      }
      file.file = made.value;
      file.tempName = temp;
      file.tempPath = JoinPath(DirName(file.hostPath), temp);
      return {};
    }
    fs_->CloseFolder(file.folder);
    // The folder of a symlink's target may be missing.
    int code = failure.fault == FsFault::kNotFound ? kDosPathNotFound
                                                   : DosCodeOf(failure, kDosDiskWriteError);
    return Failure(code, op, file.dosName, file.hostPath, failure.text);
  }

  // Gives the unnamed new file its temporary name in its folder.
  DosError LinkUnnamed(const char* op, OpenFile& file) {
    std::string stem = file.baseName.substr(0, kStemLength);
    FsError failure;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string temp = NextTempName(stem);
      failure = fs_->Link(file.file, file.folder, temp);
      if (failure.ok()) {
        file.tempName = temp;
        file.tempPath = JoinPath(DirName(file.hostPath), temp);
        return {};
      }
      if (failure.fault != FsFault::kExists) break;
    }
    return Failure(DosCodeOf(failure, kDosDiskWriteError), op, file.dosName, file.hostPath,
                   failure.text);
  }

  // Flushes a created file and moves it over the old one; on failure the new file goes.
  // With check, only while the name holds the file read with the bytes read (see Replace).
  DosResult<ReplaceResult> PutInPlace(OpenFile& file, const ReadCheck* check) {
    const char* op = "close";
    DosResult<ReplaceResult> result;
    if (!file.writeFailure.ok()) {
      result.error = file.writeFailure;
      result.error.op = op;
      return result;
    }
    if (FsError synced = fs_->Sync(file.file); !synced.ok()) {
      result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
      return result;
    }
    if (file.unnamed) {
      // The name exists only from here to the move.
      result.error = LinkUnnamed(op, file);
      if (!result.ok()) return result;
    }
    FsHandle written = file.file;
    file.file = kNoFile;
    if (check) {
      // Which file it is, so that its replace can be undone while the name still holds it.
      FsResult<FsEntry> st = fs_->StatOpen(written);
      if (st.ok()) file.made = st.value;
    }
    if (FsError closed = fs_->Close(written); !closed.ok()) {
      result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, closed.text);
      return result;
    }
    if (check) {
      result = SwapInChecked(file, *check, true);
      if (!result.ok() || result.value != ReplaceResult::kReplaced) return result;
    } else if (FsError moved = fs_->Replace(file.folder, file.tempName, file.baseName,
                                            file.replaces ? &file.old : nullptr);
               !moved.ok()) {
      // Within the folder opened at Create: whatever the name now is there, a symlink
      // included, is replaced as a name.
      result.error = Failure(DosCodeOf(moved, kDosDiskWriteError), op, file.dosName, file.hostPath,
                             moved.text);
      return result;
    }
    if (!file.displacedKept) {
      file.tempName.clear();  // it is the file now
      file.tempPath.clear();
    }
    if (FsError synced = fs_->SyncFolder(file.folder); !synced.ok()) {
      result.error = Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
      // A created file that replaced nothing goes again, so that the failure leaves no file
      // of it (a replace is undone by the caller's Restore).
      if (!check && !file.replaces) fs_->Unlink(file.folder, file.baseName);
    }
    return result;
  }

  // What the name in folder holds: kReplaced (not yet, but it may be) when it is the file
  // read with exactly the bytes read, else what differs. It is opened and read afresh.
  ReplaceResult Holding(const FsFolder& folder, const std::string& name, const ReadCheck& check) {
    FsKind kind = FsKind::kRegular;
    FsResult<FsHandle> opened = OpenToCompare(JoinPath(folder.path, name), kind);
    if (!opened.ok()) return ReplaceResult::kOtherFile;
    FsResult<FsEntry> st = fs_->StatOpen(opened.value);
    ReplaceResult holds = ReplaceResult::kOtherFile;
    if (st.ok() && SameFile(st.value, check.was)) {
      holds = st.value.size == check.expected.size() ? ReplaceResult::kReplaced
                                                     : ReplaceResult::kChanged;
      char buf[65536];
      size_t at = 0;
      while (holds == ReplaceResult::kReplaced) {
        FsResult<size_t> got = fs_->Read(opened.value, buf, sizeof buf);
        if (!got.ok() || at + got.value > check.expected.size() ||
            check.expected.compare(at, got.value, std::string_view(buf, got.value)) != 0) {
          holds = ReplaceResult::kChanged;
        }
        if (!got.ok() || got.value == 0) break;
        at += got.value;
      }
      if (holds == ReplaceResult::kReplaced && at != check.expected.size()) {
        holds = ReplaceResult::kChanged;
      }
    }
    fs_->Close(opened.value);
    return holds;
  }

  // Puts the new file (at its temporary name) in place of the file read, only while the name
  // holds that file unchanged; kReplaced with the old file gone, else everything as it was
  // and the new file still at its temporary name (Discard removes it). Where the file system
  // can, the new file is swapped with the name atomically and the file displaced is looked
  // at, then swapped back unless it is the file read, unchanged: a writer that opened the
  // name before the swap wrote into that file, so the look sees its bytes. Elsewhere the look
  // comes just before the move. keep: the file displaced stays at the temporary name
  // (displacedKept), else it goes.
  DosResult<ReplaceResult> SwapInChecked(OpenFile& file, const ReadCheck& check, bool keep) {
    const char* op = "replace";
    DosResult<ReplaceResult> result;
    // A change already there is seen before the swap: while the new file holds the name,
    // another program may open and write it, and a swap back would take that away.
    result.value = Holding(file.folder, file.baseName, check);
    if (result.value != ReplaceResult::kReplaced) return result;
    FsError swapped = fs_->Exchange(file.folder, file.tempName, file.baseName);
    if (swapped.ok()) {
      result.value = Holding(file.folder, file.tempName, check);
      bool in = result.value == ReplaceResult::kReplaced;
      FsError done = !in    ? fs_->Exchange(file.folder, file.tempName, file.baseName)
                     : keep ? FsError{}
                            : fs_->Unlink(file.folder, file.tempName);  // the old file
      if (!done.ok()) {
        result.error = Failure(DosCodeOf(done, kDosDiskWriteError), op, file.dosName, file.hostPath,
                               done.text);
        // Not swapped back: the new file holds the name, the file displaced is kept.
        if (!in) result.value = ReplaceResult::kReplaced;
        in = true;
      }
      file.displacedKept = in && keep;
      return result;
    }
    if (swapped.fault == FsFault::kNotFound) {
      result.value = ReplaceResult::kOtherFile;  // gone meanwhile: the next read tells
      return result;
    }
    if (swapped.fault != FsFault::kUnsupported) {
      result.error = Failure(DosCodeOf(swapped, kDosDiskWriteError), op, file.dosName,
                             file.hostPath, swapped.text);
      return result;
    }
    // Some systems replace no file that is open: the file read is not read again.
    if (*check.reader != kNoFile) fs_->Close(*check.reader);
    *check.reader = kNoFile;
    if (FsError moved = fs_->Replace(file.folder, file.tempName, file.baseName, &file.old);
        !moved.ok()) {
      result.error = Failure(DosCodeOf(moved, kDosDiskWriteError), op, file.dosName, file.hostPath,
                             moved.text);
      result.value = ReplaceResult::kChanged;
    } else {
      result.value = ReplaceResult::kReplaced;
    }
    return result;
  }

  // The file that made displaced from the name is kept for src, the file read, with what
  // took its place.
  void KeepDisplaced(OpenFile& src, OpenFile& made, std::string_view bytes) {
    ReleaseKept(src.kept);
    src.kept.folder = made.folder;
    src.kept.name = made.tempName;
    src.kept.baseName = made.baseName;
    src.kept.was = made.old;
    src.kept.placed = made.made;
    src.kept.placedBytes = bytes;
    made.folder = FsFolder{};
    made.tempName.clear();
    made.tempPath.clear();
  }

  void ReleaseKept(KeptFile& kept) {
    if (!kept.name.empty()) fs_->Unlink(kept.folder, kept.name);
    if (!kept.folder.path.empty()) fs_->CloseFolder(kept.folder);
    kept = KeptFile{};
  }

  // The file src read, out of the name now, may still be written: a program that opened it
  // before the swap writes into it (an emulator's file may stay open for a DOS command's
  // length). It is read again after a short while. What was appended to it goes into late;
  // any other change (written in place, shorter, the same length) undoes the replace, kChanged,
  // so that the caller makes its edit anew on that file, and is never added to the new one.
  // A name that another program saved a file of its own into meanwhile is kChanged too.
  DosResult<ReplaceResult> WatchDisplaced(OpenFile& src, std::string_view expected,
                                          std::string_view bytes, std::string& late) {
    DosResult<ReplaceResult> result{ReplaceResult::kReplaced, {}};
    if (src.kept.name.empty()) {
      // Nothing kept: only what is appended to the file read can be seen, through its handle.
      if (src.file == kNoFile || src.readTo != expected.size()) return result;
      fs_->Pause(kLateWriteMs);
      char buf[65536];
      for (FsResult<size_t> got = fs_->Read(src.file, buf, sizeof buf); got.ok() && got.value > 0;
           got = fs_->Read(src.file, buf, sizeof buf)) {
        late.append(buf, got.value);
      }
      return result;
    }
    fs_->Pause(kLateWriteMs);
    std::string now;
    if (ReadWhole(JoinPath(src.kept.folder.path, src.kept.name), src.kept.was, now) &&
        std::string_view(now).starts_with(expected)) {
      late = now.substr(expected.size());
      std::string named;
      if (late.empty() && ReadWhole(JoinPath(src.kept.folder.path, src.kept.baseName), {}, named) &&
          !std::string_view(named).starts_with(bytes)) {
        result.value = ReplaceResult::kChanged;
      }
      return result;
    }
    DosResult<ReplaceResult> undone = RestoreKept(src);
    if (!undone.ok()) {
      result.error = undone.error;
    } else if (undone.value == ReplaceResult::kReplaced) {
      result.value = ReplaceResult::kChanged;
    } else {
      result.error = Failure(kDosSharingViolation, "replace", src.dosName, src.hostPath,
                             "other programs changed the file as it was replaced, both the file "
                             "replaced and the new one, and not by appending");
    }
    return result;
  }

  // The whole of the file at path, when it is still the file was (any file for an entry
  // that names none).
  bool ReadWhole(const std::string& path, const FsEntry& was, std::string& out) {
    FsKind kind = FsKind::kRegular;
    FsResult<FsHandle> opened = OpenToCompare(path, kind);
    if (!opened.ok()) return false;
    FsResult<FsEntry> st = fs_->StatOpen(opened.value);
    bool whole = st.ok() && (was.inode == 0 || SameFile(st.value, was));
    char buf[65536];
    while (whole) {
      FsResult<size_t> got = fs_->Read(opened.value, buf, sizeof buf);
      whole = got.ok();
      if (!whole || got.value == 0) break;
      out.append(buf, got.value);
    }
    fs_->Close(opened.value);
    return whole;
  }

  // Undoes src's replace by swapping the file kept back into the name (see Restore).
  DosResult<ReplaceResult> RestoreKept(OpenFile& src) {
    DosResult<ReplaceResult> result{ReplaceResult::kChanged, {}};
    if (src.kept.name.empty()) return result;
    OpenFile back;
    back.dosName = src.dosName;
    back.hostPath = src.hostPath;
    back.folder = src.kept.folder;
    back.tempName = src.kept.name;
    back.baseName = src.kept.baseName;
    FsHandle noReader = kNoFile;
    ReadCheck check{&noReader, src.kept.placed, src.kept.placedBytes};
    result = SwapInChecked(back, check, false);
    if (result.value != ReplaceResult::kReplaced) return result;
    src.kept.name.clear();  // the new file went with the swap
    if (FsError synced = fs_->SyncFolder(src.kept.folder); !synced.ok() && result.ok()) {
      result.error = Failure(kDosDiskWriteError, "restore", src.dosName, src.hostPath, synced.text);
    }
    ReleaseKept(src.kept);
    return result;
  }

  // One try to put late, what another program appended to the file read as it was replaced,
  // after written, what the name took: the name's file is read again and replaced with late
  // inserted there. written and late then follow what took the name. A file under the name
  // that does not begin with written is another program's, and nothing is added to it.
  DosError AddLate(FileHandle read, std::string& written, std::string& late) {
    OpenFile* src = open_.Find(read);
    DosResult<FileHandle> now = OpenRead(Str255(src->dosName));
    if (!now.ok()) return now.error;
    std::string current;
    DosError error = ReadAll(now.value, current);
    if (error.ok() && !std::string_view(current).starts_with(written)) {
      error = Failure(kDosSharingViolation, "replace", src->dosName, src->hostPath,
                      "another program rewrote the file just as it was replaced, and what was "
                      "appended to the file replaced meanwhile is not added to its new file");
    }
    if (error.ok()) {
      std::string next = current;
      next.insert(written.size(), late);
      std::string more;
      DosResult<ReplaceResult> appended = ReplaceOnce(now.value, current, next, more);
      error = appended.error;
      if (appended.value == ReplaceResult::kReplaced) {
        OpenFile* took = open_.Find(now.value);
        if (!src->kept.name.empty() && !took->kept.name.empty()) {
          src->kept.placed = took->kept.placed;
          src->kept.placedBytes = next;
        }
        written = std::move(next);
        late = std::move(more);
      }
    }
    Abandon(now.value);
    return error;
  }

  // The rest of the file open for reading as h.
  DosError ReadAll(FileHandle h, std::string& out) {
    char buf[65536];
    for (;;) {
      DosResult<size_t> got = Read(h, buf, sizeof buf);
      if (!got.ok()) return got.error;
      if (got.value == 0) return {};
      out.append(buf, got.value);
    }
  }

  // Closes the file and removes a new file that was not put in place, and a file displaced
  // that was kept for it.
  void Discard(OpenFile& file) {
    ReleaseKept(file.kept);
    if (file.file != kNoFile) fs_->Close(file.file);
    file.file = kNoFile;
    if (file.created && !file.folder.path.empty() && !file.tempName.empty()) {
      fs_->Unlink(file.folder, file.tempName);
    }
    if (!file.folder.path.empty()) fs_->CloseFolder(file.folder);
    file.tempName.clear();
    file.tempPath.clear();
  }

  std::shared_ptr<FileSystem> fs_;
  DriveMap map_;
  bool confined_;                   // writes only inside the drives
  std::vector<std::string> roots_;  // the drives' folders, symlinks resolved
  OpenFiles<OpenFile> open_;
  unsigned long tempSerial_ = 0;
};

}  // namespace

int DosCodeOf(const FsError& error, int fallback) {
  switch (error.fault) {
    case FsFault::kNone:
      return kDosOk;
    case FsFault::kNotFound:
      return kDosFileNotFound;
    case FsFault::kPathNotFound:
      return kDosPathNotFound;
    case FsFault::kTooManyOpen:
      return kDosTooManyOpenFiles;
    case FsFault::kDenied:
    case FsFault::kExists:
      return kDosAccessDenied;
    case FsFault::kBadHandle:
      return kDosInvalidHandle;
    case FsFault::kNoSpace:
      return kDosDiskWriteError;
    case FsFault::kUnsupported:
      break;
    case FsFault::kDosNumber:
      return error.dosCode;
    case FsFault::kOther:
      break;
  }
  return fallback;
}

std::unique_ptr<FileService> MakeFileService(std::shared_ptr<FileSystem> fs, DriveMap map) {
  return std::make_unique<RuledFileService>(std::move(fs), std::move(map));
}

std::string NewFileName(const std::string& stem, unsigned long pid, unsigned long serial) {
  return NewFilePrefix(stem) + std::to_string(pid) + "-" + std::to_string(serial);
}

unsigned long LeftoverPid(const std::string& name) {
  constexpr std::string_view kMark = ".new-";
  size_t mark = name.rfind(kMark);
  // A name of its own before the mark: ".STEM.new-PID-N".
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return 0;
  std::string rest = name.substr(mark + kMark.size());
  size_t dash = rest.find('-');
  if (dash == std::string::npos || dash > 9) return 0;
  if (!AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1))) return 0;
  return std::stoul(rest.substr(0, dash));
}

FsError FileSystem::Exchange(const FsFolder&, const std::string&, const std::string&) {
  return FsError{FsFault::kUnsupported, 0, "names cannot be exchanged here"};
}
