// The DOS file services over the primitives of a file system.
#include "dosfs/fileservice.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "dosfs/dospath.h"
#include "dosfs/foldersearch.h"
#include "dosfs/hostpath.h"
#include "dosfs/ruledfiles.h"

namespace ruledfiles {

// Carries out DOS file calls by turning a DOS name into a host path with Find and then running
// file system primitives on it, reporting failures as DOS error codes with text. OpenRead and
// Create put an OpenFile record into the table open_ and hand back its handle; Read, FileSize,
// Write, Close and Abandon look that record up again. The record's created flag decides which
// calls are allowed: a created file is written and then moved into place by Close, any other is
// read. Confinement to the mapped drives hangs on the shared confined_ flag. The free functions at
// the end translate faults and build or parse the names of temporary files.
DosResult<FileAttr> RuledFileService::GetAttr(const Str255& dosName) {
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
    // The handle served just for the check; the attributes returned come from the query above, so
    // it must not stay open.
    fs_->Close(opened);
  }
  result.value.directory = st.value.kind == FsKind::kDirectory;
  result.value.readOnly = st.value.readOnly;
  return result;
}

// Opens the parent folder once and does both the query and the removal through it, so the two act
// on the same folder even if its path is changed meanwhile. Directories and read-only files are
// refused before anything is removed.
DosError RuledFileService::Erase(const Str255& dosName) {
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
    error = Failure(DosCodeOf(st.error, kDosDiskReadError), op, dosName, host.value, st.error.text);
  } else if (st.value.kind == FsKind::kDirectory) {
    error = Failure(kDosAccessDenied, op, dosName, host.value, kIsDirectory);
  } else if (st.value.readOnly) {
    error = Failure(kDosAccessDenied, op, dosName, host.value, kReadOnly);
  } else if (FsError gone = fs_->Unlink(folder, base); !gone.ok()) {
    // A symlink is erased as a name: its target stays.
    error = Failure(DosCodeOf(gone, kDosDiskWriteError), op, dosName, host.value, gone.text);
  }
  // Reached by success and by each failure after OpenFolder, so no branch above may return early
  // or the folder would stay open.
  fs_->CloseFolder(folder);
  return error;
}

DosResult<FileHandle> RuledFileService::OpenRead(const Str255& dosName) {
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
  // The kind is known only after opening, so a refused directory or device has a handle to give
  // back first.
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

// Settles which file is to be replaced and whether that is permitted before a temporary file is
// made, so a refusal leaves nothing behind. The old file's entry is kept in the record for use
// when the new file takes its place.
DosResult<FileHandle> RuledFileService::Create(const Str255& dosName) {
  const char* op = "create";
  DosResult<FileHandle> result;
  DosResult<std::string> host = Find(op, dosName);
  if (!host.ok()) {
    result.error = host.error;
    return result;
  }
  // From here on the target's path counts, not the looked-up one: for a symlink the new file
  // belongs in the folder of what it leads to.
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
    // The order picks the message: a read-only directory is reported as a directory. A null result
    // means the file may be replaced.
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

// Makes an empty file directly under its final name, with no temporary file and no handle left for
// the caller. The exclusive creation itself detects an existing entry, so there is no gap between
// a check and the creation.
DosError RuledFileService::CreateNew(const Str255& dosName) {
  const char* op = "create";
  DosResult<std::string> host = Find(op, dosName);
  if (!host.ok()) return host.error;
  FsFolder folder;
  DosError error = OpenFolder(op, dosName.str(), host.value, DirName(host.value), folder);
  if (!error.ok()) return error;
  FsResult<FsHandle> made = fs_->CreateExclusive(folder, BaseName(host.value));
  if (!made.ok()) {
    // DosCodeOf would give the same code for this fault; the case is separate for its clearer
    // text.
    error = made.error.fault == FsFault::kExists
                ? Failure(kDosAccessDenied, op, dosName, host.value, "it exists")
                : Failure(DosCodeOf(made.error, kDosDiskWriteError), op, dosName, host.value,
                          made.error.text);
  } else {
    // With no old file to copy from, confined_ decides whether the new file takes the owner of its
    // folder.
    fs_->Adopt(made.value, folder, nullptr, confined_);
    if (FsError closed = fs_->Close(made.value); !closed.ok()) {
      error = Failure(kDosDiskWriteError, op, dosName, host.value, closed.text);
    }
  }
  fs_->CloseFolder(folder);
  return error;
}

DosResult<size_t> RuledFileService::Read(FileHandle h, void* buf, size_t n) {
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
  // Adds up the bytes delivered so far: reads of 512 and then 100 leave it 612 higher, and a read
  // at the end adds 0.
  file->readTo += got.value;
  result.value = got.value;
  return result;
}

// ReadFileOf checks the handle and fills in either the entry or the error; on failure the value
// stays 0.
DosResult<uint64_t> RuledFileService::FileSize(FileHandle h) {
  DosResult<uint64_t> result;
  FsEntry entry;
  if (ReadFileOf(h, "get the size", entry, result.error)) result.value = entry.size;
  return result;
}

DosError RuledFileService::Write(FileHandle h, const void* buf, size_t n) {
  const char* op = "write";
  OpenFile* file = open_.Find(h);
  if (!file) return BadHandle(op);
  if (!file->created) {
    return Failure(kDosAccessDenied, op, file->dosName, file->hostPath, "file is open for reading");
  }
  // The first failure sticks: later writes, even of 0 bytes, return it again, so nothing is
  // appended after a gap.
  if (!file->writeFailure.ok()) return file->writeFailure;
  const char* p = static_cast<const char*>(buf);
  // A primitive may take only part of the buffer. With n at 1000 and 600 bytes taken, p moves on
  // by 600 and the next round offers 400. It ends because each successful call takes at least one
  // byte.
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

// For a created file this is the commit: PutInPlace moves it over the old one, and its error is
// the caller's only word that the rewrite did not happen. The handle is spent even when an error
// is returned, so a failed close cannot be retried.
DosError RuledFileService::Close(FileHandle h) {
  OpenFile* file = open_.Find(h);
  if (!file) return BadHandle("close");
  DosError error;
  if (file->created) {
    error = PutInPlace(*file, nullptr).error;
  } else if (file->file != kNoFile) {
    FsError closed = fs_->Close(file->file);
    // Cleared even if closing failed, so that Discard does not find a handle that was already
    // given up.
    file->file = kNoFile;
    if (!closed.ok()) {
      error = Failure(kDosDiskReadError, "close", file->dosName, file->hostPath, closed.text);
    }
  }
  // Cleanup follows success and failure alike. Removing the record comes last, since file points
  // to it.
  Discard(*file);
  open_.Remove(h);
  return error;
}

// Drops the record without PutInPlace, so a created file never replaces the old one. An unknown
// handle is ignored, as there is no way to report it.
void RuledFileService::Abandon(FileHandle h) noexcept {
  OpenFile* file = open_.Find(h);
  if (!file) return;
  Discard(*file);
  open_.Remove(h);
}

}  // namespace ruledfiles

using ruledfiles::AllDigits;
using ruledfiles::NewFilePrefix;
using ruledfiles::RuledFileService;

// The fallback lets the caller name the failing operation, a read or a write, where the fault does
// not say. No fault gives kDosOk, so callers test for failure first.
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
    // A full disk is a write error whatever fallback was passed.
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

// Must stay in step with LeftoverPid, which parses these names: stem "USERS.DAT", pid 412 and
// serial 3 give ".USERS.DAT.new-412-3".
std::string NewFileName(const std::string& stem, unsigned long pid, unsigned long serial) {
  return NewFilePrefix(stem) + std::to_string(pid) + "-" + std::to_string(serial);
}

// For ".A.new-77-3" the mark is at 2, the rest is "77-3" and the result is 77. Strict matching
// matters because a name recognised here may be deleted as a leftover.
unsigned long LeftoverPid(const std::string& name) {
  constexpr std::string_view kMark = ".new-";
  // The last mark counts, since the replaced file's own name may contain one:
  // ".A.new-1-2.new-77-3" gives 77.
  size_t mark = name.rfind(kMark);
  // A name of its own before the mark: ".STEM.new-PID-N".
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return 0;
  std::string rest = name.substr(mark + kMark.size());
  size_t dash = rest.find('-');
  // At most nine digits, so the value, up to 999999999, fits even a 32-bit unsigned long and stoul
  // cannot throw for range. The serial is never converted, so its length is free.
  if (dash == std::string::npos || dash > 9) return 0;
  if (!AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1))) return 0;
  return std::stoul(rest.substr(0, dash));
}

// The default for file systems without an atomic swap: neither name is touched, and the fault
// tells the caller to take the two-step way.
FsError FileSystem::Exchange(const FsFolder&, const std::string&, const std::string&) {
  return FsError{FsFault::kUnsupported, 0, "names cannot be exchanged here"};
}
