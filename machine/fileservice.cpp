// The DOS file services over the primitives of a file system.
#include "machine/fileservice.h"

#include <map>
#include <utility>
#include <vector>

#include "machine/dospath.h"
#include "machine/hostpath.h"

namespace {

constexpr int kNameAttempts = 100;  // new names tried for a rewrite's new file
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
  FsEntry old;            // the file a created one replaces
  DosError writeFailure;  // a created file that failed a write is never put in place
};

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
    FsResult<FsHandle> opened = fs_->OpenRead(host.value, kind);
    if (!opened.ok()) {
      result.error = Failure(DosCodeOf(opened.error, kDosDiskReadError), op, dosName, host.value,
                             opened.error.text);
      return result;
    }
    if (kind != FsKind::kRegular) {
      fs_->Close(opened.value);
      result.error = Failure(kDosAccessDenied, op, dosName, host.value,
                             kind == FsKind::kDirectory ? kIsDirectory : kNotRegular);
      return result;
    }
    OpenFile file;
    file.file = opened.value;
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
    result.value = got.value;
    return result;
  }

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
      error = PutInPlace(*file);
    } else {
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

  void Abandon(FileHandle h) override {
    OpenFile* file = open_.Find(h);
    if (!file) return;
    Discard(*file);
    open_.Remove(h);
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
    if (!confined_) return {};
    std::string real;
    if (!fs_->OpenedPath(folder, real)) {
      fs_->CloseFolder(folder);
      return Failure(kDosAccessDenied, op, dosName, path,
                     "run as root, the program writes only inside the mapped drives, and the "
                     "folder of this file cannot be checked (no /proc/self/fd)");
    }
    if (!InsideDrives(real)) {
      fs_->CloseFolder(folder);
      return Failure(kDosAccessDenied, op, dosName, path,
                     "run as root, the program writes only inside the mapped drives, and "
                     "this file's folder, symlinks resolved, is " +
                         real + ", outside them");
    }
    return {};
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

  // Removes the new files that killed runs left beside the file of stem: the exact name
  // pattern of NewFileName, a regular file, and a process that is gone.
  void RemoveLeftovers(const FsFolder& folder, const std::string& stem) {
    FsResult<std::vector<std::string>> names = fs_->List(folder);
    if (!names.ok()) return;
    std::vector<std::string> gone;
    for (const std::string& name : names.value) {
      unsigned long pid = LeftoverPid(name, stem);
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
    std::string base = BaseName(file.hostPath);
    std::string stem = base.substr(0, kStemLength);
    DosError error =
        OpenFolder(op, file.dosName, file.hostPath, DirName(file.hostPath), file.folder);
    if (!error.ok()) return error;
    RemoveLeftovers(file.folder, stem);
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
  DosError PutInPlace(OpenFile& file) {
    const char* op = "close";
    if (!file.writeFailure.ok()) {
      DosError error = file.writeFailure;
      error.op = op;
      return error;
    }
    if (FsError synced = fs_->Sync(file.file); !synced.ok()) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
    }
    if (file.unnamed) {
      // The name exists only from here to the move.
      DosError error = LinkUnnamed(op, file);
      if (!error.ok()) return error;
    }
    FsHandle written = file.file;
    file.file = kNoFile;
    if (FsError closed = fs_->Close(written); !closed.ok()) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, closed.text);
    }
    // Within the folder opened at Create: whatever the name now is there, a symlink
    // included, is replaced as a name.
    FsError moved = fs_->Replace(file.folder, file.tempName, file.baseName,
                                 file.replaces ? &file.old : nullptr);
    if (!moved.ok()) {
      return Failure(DosCodeOf(moved, kDosDiskWriteError), op, file.dosName, file.hostPath,
                     moved.text);
    }
    file.tempName.clear();  // it is the file now
    file.tempPath.clear();
    if (FsError synced = fs_->SyncFolder(file.folder); !synced.ok()) {
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, synced.text);
    }
    return {};
  }

  // Closes the file and removes a new file that was not put in place.
  void Discard(OpenFile& file) {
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

unsigned long LeftoverPid(const std::string& name, const std::string& stem) {
  std::string prefix = NewFilePrefix(stem);
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string rest = name.substr(prefix.size());
  size_t dash = rest.find('-');
  if (dash == std::string::npos || dash > 9) return 0;
  if (!AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1))) return 0;
  return std::stoul(rest.substr(0, dash));
}
