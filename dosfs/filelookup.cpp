// Where a DOS name leads among the drives, and what a run as root may reach there.
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "dosfs/dospath.h"
#include "dosfs/foldersearch.h"
#include "dosfs/hostpath.h"
#include "dosfs/ruledfiles.h"

namespace ruledfiles {

// Gives the open file behind a handle that was opened for reading; a created one counts as a bad
// handle. The entry comes from the open file and not from its name, so it still describes the file
// read when the name has since gone to another. On null, error is set.
OpenFile* RuledFileService::ReadFileOf(FileHandle h, const char* op, FsEntry& entry,
                                       DosError& error) {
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

DosResult<FolderSearch> RuledFileService::FindFolders(std::string_view fileName, int maxDepth) {
  return {SearchFolders(*fs_, map_, fileName, maxDepth), {}};
}

DosResult<FileLocation> RuledFileService::Locate(const Str255& dosName) {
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

// An error can come from the resolver, which knows no operation, or from the search on the host;
// op and the DOS name are put in here for both, so callers can pass the error on as it is.
DosResult<std::string> RuledFileService::Find(const char* op, const Str255& dosName) {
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

DosError RuledFileService::OpenFolder(const char* op, const std::string& dosName,
                                      const std::string& path, const std::string& dirPath,
                                      FsFolder& folder) {
  FsResult<FsFolder> opened = fs_->OpenFolder(dirPath);
  if (!opened.ok()) {
    // The folder of a symlink's target may be missing.
    int code = opened.error.fault == FsFault::kNotFound
                   ? kDosPathNotFound
                   : DosCodeOf(opened.error, kDosDiskWriteError);
    return Failure(code, op, dosName, path, opened.error.text);
  }
  folder = opened.value;
  // Judged by the folder already open, which is the one later steps work in. When it is refused it
  // is closed here, so callers return without discarding it.
  DosError error = Confine(op, dosName, path, folder.handle, "folder", folder.path);
  if (!error.ok()) fs_->CloseFolder(folder);
  return error;
}

// Opens path in two steps when confined: a handle for the path alone, then, once Confine has
// accepted where it leads, reading from it. So nothing is read from a file outside the drives. On
// an error the handle is closed and opened keeps its old value.
DosError RuledFileService::OpenConfined(const char* op, const Str255& dosName,
                                        const std::string& path, FsHandle& opened, FsKind& kind) {
  FsResult<FsHandle> file = confined_ ? fs_->OpenPathOnly(path, kind) : fs_->OpenRead(path, kind);
  if (!file.ok()) {
    return Failure(DosCodeOf(file.error, kDosDiskReadError), op, dosName, path, file.error.text);
  }
  DosError error = Confine(op, dosName.str(), path, file.value, "file");
  // Other kinds stay unread; the caller learns from kind what it got.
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

// Makes one fault, kDenied, of whatever goes wrong, since Holding and ReadWhole ask no more than
// whether the file could be opened. The result starts as a failure and is cleared on success.
FsResult<FsHandle> RuledFileService::OpenToCompare(const std::string& path, FsKind& kind) {
  FsResult<FsHandle> result;
  result.error.fault = FsFault::kDenied;
  if (OpenConfined("open", Str255(), path, result.value, kind).ok()) result.error = {};
  return result;
}

DosError RuledFileService::Confine(const char* op, const std::string& dosName,
                                   const std::string& path, FsHandle handle, const char* what,
                                   const std::string& where) {
  if (!confined_) return {};
  std::string real;
  std::string why = "run as root, the program reads and writes only inside the mapped drives";
  // A handle whose real path cannot be learned is refused like one outside the drives, and not let
  // through. A folder is looked up by its own path, a file by the path it was opened with.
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

// Tells whether real is a root or lies below one. The byte after the root must be a slash, so root
// "/srv/dos" takes "/srv/dos/a" but not "/srv/dos2". Roots must come without a closing slash, "/"
// excepted, or that byte would be the wrong one. With no roots nothing is inside.
bool RuledFileService::InsideDrives(const std::string& real) const {
  for (const std::string& root : roots_) {
    if (root == "/" || real == root) return true;
    if (real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
        real[root.size()] == '/') {
      return true;
    }
  }
  return false;
}

}  // namespace ruledfiles
