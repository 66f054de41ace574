// The DOS file services over Win32, with wide-character paths.
//
// Rewrites are atomic: Create writes to a new file beside the one it replaces, and Close
// flushes it (FlushFileBuffers), gives it the old file's attributes and moves it over the old
// one with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). Until then the
// old file is untouched; a created file that is abandoned, or whose Close fails, is deleted.
// A read-only file is never replaced or erased: access denied, as on DOS. A file that did not
// exist is moved into place without MOVEFILE_REPLACE_EXISTING: when another program created
// it meanwhile, that one's file stays and Close fails. A lock file is created exclusively
// (CreateNew, CREATE_NEW). New files that a killed run left behind are removed.
//
// GetLastError codes below 19 are DOS's own error numbers; the others are mapped to the
// numbers the program reports on Linux for the same failures.

#include <windows.h>

#include <string>
#include <vector>

#include "host/hostfilebase.h"
#include "host/hostfiles.h"
#include "host/wide-win32.h"

namespace {

// Attributes a rewritten file takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // not in every SDK's headers

// The DOS error number of Win32 error err; fallback for what has no DOS counterpart (a read
// or a write failure, by the operation).
int DosCodeOf(DWORD err, int fallback) {
  if (err > 0 && err < 19) return static_cast<int>(err);
  switch (err) {
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
      return kDosAccessDenied;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kDosPathNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return kDosDiskWriteError;
    default:
      return fallback;
  }
}

std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// True when no process has the id pid any more.
bool ProcessGone(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!p) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool ended = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return ended;
}

struct OpenFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool created = false;
  std::string dosName;
  std::string hostPath;  // the file read, or the one a created file replaces
  std::string tempPath;  // created files: where the new content is written
  bool replaces = false;
  DWORD oldAttributes = 0;
  DosError writeFailure;  // a created file that failed a write is never put in place
};

class HostFileService : public FileService {
 public:
  explicit HostFileService(DriveMap map) : map_(std::move(map)) {}
  ~HostFileService() override {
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
    DWORD attrs = 0;
    DWORD err = Attributes(host.value, attrs);
    if (err != ERROR_SUCCESS) {
      result.error = Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host.value, err);
      return result;
    }
    result.value.directory = attrs & FILE_ATTRIBUTE_DIRECTORY;
    result.value.readOnly = attrs & FILE_ATTRIBUTE_READONLY;
    return result;
  }

  DosError Erase(const Str255& dosName) override {
    const char* op = "erase";
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) return host.error;
    DWORD attrs = 0;
    DWORD err = Attributes(host.value, attrs);
    if (err != ERROR_SUCCESS) {
      return Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host.value, err);
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) {
      return Failure(kDosAccessDenied, op, dosName, host.value, "is a directory");
    }
    if (attrs & FILE_ATTRIBUTE_READONLY) {
      return Failure(kDosAccessDenied, op, dosName, host.value, "read-only file");
    }
    // A symbolic link is erased as a name: its target stays.
    if (!DeleteFileW(NativePath(host.value).c_str())) {
      err = GetLastError();
      return Failure(DosCodeOf(err, kDosDiskWriteError), op, dosName, host.value, err);
    }
    return {};
  }

  DosResult<FileHandle> OpenRead(const Str255& dosName) override {
    const char* op = "open";
    DosResult<FileHandle> result;
    DosResult<std::string> host = Find(op, dosName);
    if (!host.ok()) {
      result.error = host.error;
      return result;
    }
    // Others may go on reading, writing, or renaming a new file over this one.
    HANDLE h = CreateFileW(NativePath(host.value).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      result.error = Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host.value, err);
      return result;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      result.error = Failure(kDosAccessDenied, op, dosName, host.value, "not a regular file");
      return result;
    }
    OpenFile file;
    file.handle = h;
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
    OpenFile file;
    file.created = true;
    file.dosName = dosName.str();
    DosError error = Target(op, dosName, host.value, file);
    if (!error.ok()) {
      result.error = error;
      return result;
    }
    if (file.replaces) {
      const char* why = nullptr;
      if (file.oldAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        why = "is a directory";
      } else if (file.oldAttributes & FILE_ATTRIBUTE_READONLY) {
        why = "read-only file";
      } else if (file.oldAttributes & FILE_ATTRIBUTE_DEVICE) {
        why = "not a regular file";
      }
      if (why) {
        result.error = Failure(kDosAccessDenied, op, dosName, file.hostPath, why);
        return result;
      }
    }
    error = OpenTemp(op, file);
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
    // CREATE_NEW fails for any entry of that name, a symbolic link included, which is not
    // followed.
    HANDLE h = CreateFileW(NativePath(host.value).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) {
        return Failure(kDosAccessDenied, op, dosName, host.value, "it exists");
      }
      return Failure(DosCodeOf(err, kDosDiskWriteError), op, dosName, host.value, err);
    }
    if (!CloseHandle(h)) {
      DWORD err = GetLastError();
      return Failure(kDosDiskWriteError, op, dosName, host.value, err);
    }
    return {};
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
    DWORD want = n > 1u << 30 ? 1u << 30 : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(file->handle, buf, want, &got, nullptr)) {
      DWORD err = GetLastError();
      int code = err == ERROR_INVALID_HANDLE ? kDosInvalidHandle : kDosDiskReadError;
      result.error = Failure(code, op, file->dosName, file->hostPath, err);
      return result;
    }
    result.value = got;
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
      DWORD want = n > 1u << 30 ? 1u << 30 : static_cast<DWORD>(n);
      DWORD put = 0;
      if (!WriteFile(file->handle, p, want, &put, nullptr) || put == 0) {
        DWORD err = put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
        int code = err == ERROR_INVALID_HANDLE ? kDosInvalidHandle : kDosDiskWriteError;
        file->writeFailure = Failure(code, op, file->dosName, file->hostPath, err);
        return file->writeFailure;
      }
      p += put;
      n -= put;
    }
    return {};
  }

  DosError Close(FileHandle h) override {
    OpenFile* file = open_.Find(h);
    if (!file) return BadHandle("close");
    DosError error = file->created ? PutInPlace(*file) : DosError{};
    if (!file->created && !CloseHandle(file->handle)) {
      DWORD err = GetLastError();
      error = Failure(kDosDiskReadError, "close", file->dosName, file->hostPath, err);
    }
    file->handle = INVALID_HANDLE_VALUE;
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
    return LocateHostFile(dosName, map_);
  }

 private:
  static DosError Failure(int code, const char* op, const std::string& dosName,
                          const std::string& hostPath, DWORD err) {
    return DosError{code, op, dosName, hostPath, SystemErrorText(err)};
  }
  static DosError Failure(int code, const char* op, const std::string& dosName,
                          const std::string& hostPath, const char* why) {
    return DosError{code, op, dosName, hostPath, why};
  }
  static DosError Failure(int code, const char* op, const Str255& dosName,
                          const std::string& hostPath, DWORD err) {
    return Failure(code, op, dosName.str(), hostPath, err);
  }
  static DosError Failure(int code, const char* op, const Str255& dosName,
                          const std::string& hostPath, const char* why) {
    return Failure(code, op, dosName.str(), hostPath, why);
  }
  DosResult<std::string> Find(const char* op, const Str255& dosName) {
    return FindHostFile(op, dosName, map_);
  }

  // The attributes of what path names, through a symbolic link to its target: a dangling
  // link does not exist.
  static DWORD Attributes(const std::string& path, DWORD& attrs) {
    std::wstring native = NativePath(path);
    attrs = GetFileAttributesW(native.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return GetLastError();
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_SUCCESS;
    HANDLE h = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    if (ok) attrs = info.dwFileAttributes;
    return err;
  }

  // The file a rewrite of host replaces: host itself, or the target of the symbolic links it
  // leads through. Fills in file.hostPath, file.replaces and file.oldAttributes.
  DosError Target(const char* op, const Str255& dosName, const std::string& host, OpenFile& file) {
    std::wstring native = NativePath(host);
    DWORD attrs = GetFileAttributesW(native.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      DWORD err = GetLastError();
      if (err != ERROR_FILE_NOT_FOUND) {
        return Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host, err);
      }
      file.hostPath = host;
      file.replaces = false;
      return {};
    }
    file.hostPath = host;
    file.replaces = true;
    file.oldAttributes = attrs;
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return {};
    HANDLE h = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      // A dangling link: the folder of its target may be missing.
      int code = err == ERROR_FILE_NOT_FOUND ? kDosPathNotFound : DosCodeOf(err, kDosDiskReadError);
      return Failure(code, op, dosName, host, err);
    }
    wchar_t target[32768];
    DWORD len = GetFinalPathNameByHandleW(h, target, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    DWORD err = GetLastError();
    CloseHandle(h);
    if (len == 0 || len >= 32768 || !ok) {
      return Failure(DosCodeOf(err, kDosDiskReadError), op, dosName, host, err);
    }
    file.hostPath = HostPathFromNative(std::wstring_view(target, len));
    file.oldAttributes = info.dwFileAttributes;
    return {};
  }

  // Removes the new files that killed runs left beside the file of stem in dir: the exact
  // name pattern of OpenTemp, a file, and a process that is gone.
  static void RemoveLeftovers(const std::string& dir, const std::string& stem) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(NativePath(Join(dir, NewFilePrefix(stem) + "*")).c_str(),
                                   FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::string> gone;
    do {
      std::string name = Utf8FromWide(found.cFileName);
      DWORD pid = LeftoverPid(name, stem);
      if (pid == 0 || pid == GetCurrentProcessId() || !ProcessGone(pid)) continue;
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      gone.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::string& name : gone) DeleteFileW(NativePath(Join(dir, name)).c_str());
  }

  // Makes the new file beside the one it replaces.
  DosError OpenTemp(const char* op, OpenFile& file) {
    std::string dir = DirName(file.hostPath);
    std::string stem = BaseName(file.hostPath).substr(0, 64);
    RemoveLeftovers(dir, stem);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = Join(dir, NewFileName(stem, GetCurrentProcessId(), ++tempSerial_));
      HANDLE h = CreateFileW(NativePath(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        // The folder of a link's target may be missing.
        int code =
            err == ERROR_FILE_NOT_FOUND ? kDosPathNotFound : DosCodeOf(err, kDosDiskWriteError);
        return Failure(code, op, file.dosName, file.hostPath, err);
      }
      file.handle = h;
      file.tempPath = temp;
      return {};
    }
    return Failure(kDosAccessDenied, op, file.dosName, file.hostPath, ERROR_FILE_EXISTS);
  }

  // Flushes a created file and moves it over the old one; on failure the new file goes.
  DosError PutInPlace(OpenFile& file) {
    const char* op = "close";
    if (!file.writeFailure.ok()) {
      DosError error = file.writeFailure;
      error.op = op;
      return error;
    }
    if (!FlushFileBuffers(file.handle)) {
      DWORD err = GetLastError();
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, err);
    }
    HANDLE h = file.handle;
    file.handle = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) {
      DWORD err = GetLastError();
      return Failure(kDosDiskWriteError, op, file.dosName, file.hostPath, err);
    }
    std::wstring temp = NativePath(file.tempPath);
    DWORD kept = file.replaces ? file.oldAttributes & kKeptAttributes : 0;
    if (kept && !SetFileAttributesW(temp.c_str(), kept)) {
      DWORD err = GetLastError();
      return Failure(DosCodeOf(err, kDosDiskWriteError), op, file.dosName, file.hostPath, err);
    }
    DWORD flags = MOVEFILE_WRITE_THROUGH | (file.replaces ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temp.c_str(), NativePath(file.hostPath).c_str(), flags)) {
      DWORD err = GetLastError();
      return Failure(DosCodeOf(err, kDosDiskWriteError), op, file.dosName, file.hostPath, err);
    }
    file.tempPath.clear();  // it is the file now
    return {};
  }

  // Closes the file's handle and deletes a new file that was not put in place.
  static void Discard(OpenFile& file) {
    if (file.handle != INVALID_HANDLE_VALUE) CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
    if (file.created && !file.tempPath.empty()) {
      std::wstring temp = NativePath(file.tempPath);
      SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(temp.c_str());
    }
    file.tempPath.clear();
  }

  DriveMap map_;
  OpenFiles<OpenFile> open_;
  unsigned long tempSerial_ = 0;
};

}  // namespace

std::unique_ptr<FileService> MakeHostFileService(DriveMap map, HostFileOptions) {
  return std::make_unique<HostFileService>(std::move(map));
}
