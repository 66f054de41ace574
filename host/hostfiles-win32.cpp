// The file primitives over Win32, with wide-character paths.
//
// A folder is its path: Win32 opens no folder to write in. A rewrite's new file always has
// its name; Replace gives it the old file's attributes and moves it over the old one with
// MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A file that did not
// exist is moved into place without MOVEFILE_REPLACE_EXISTING: when another program created
// it meanwhile, that one's file stays and the move fails.
//
// Windows itself matches names without regard to case, and gives each entry's name as it is
// stored, so every component of a DOS name is looked up once and the stored name goes into
// the path; a new file gets its name in upper case, as DOS creates it. DOS names are CP437
// bytes; their characters become the Unicode characters DOS shows for them. Names Windows
// cannot hold (one of < > : " | ? * or a control character, or a device name such as CON or
// LPT1) are never passed on, so no wildcard is expanded and no device is opened.
//
// GetLastError codes below 19 are DOS's own error numbers; the others are mapped to the
// faults the program reports on Linux for the same failures.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/asciicase.h"
#include "display/cp437.h"
#include "dosfs/fileservice.h"
#include "dosfs/hostpath.h"
#include "host/hostfiles.h"
#include "host/wide-win32.h"

namespace {

// Attributes a rewritten file takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kErrorDiskQuotaExceeded = 1295;  // not in every SDK's headers
constexpr DWORD kMaxTransfer = 1u << 30;         // bytes read or written by one call

FsFault FaultOf(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return FsFault::kNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return FsFault::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return FsFault::kTooManyOpen;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
      return FsFault::kDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FsFault::kExists;
    case ERROR_INVALID_HANDLE:
      return FsFault::kBadHandle;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case kErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return FsFault::kNoSpace;
    default:
      return err > 0 && err < 19 ? FsFault::kDosNumber : FsFault::kOther;
  }
}

FsError ErrorOf(DWORD err) {
  return FsError{FaultOf(err), static_cast<int>(err), SystemErrorText(err)};
}

FsError LastError() {
  return ErrorOf(GetLastError());
}

template <class T>
FsResult<T> Failed(DWORD err) {
  FsResult<T> result;
  result.error = ErrorOf(err);
  return result;
}

FsEntry EntryOf(DWORD attrs) {
  FsEntry entry;
  entry.kind = attrs & FILE_ATTRIBUTE_DIRECTORY ? FsKind::kDirectory
               : attrs & FILE_ATTRIBUTE_DEVICE  ? FsKind::kOther
                                                : FsKind::kRegular;
  entry.readOnly = attrs & FILE_ATTRIBUTE_READONLY;
  entry.attributes = attrs;
  return entry;
}

HANDLE Win32Handle(FsHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

FsHandle HandleOf(HANDLE h) {
  return reinterpret_cast<FsHandle>(h);
}

// Opens path to read its attributes, through a symbolic link to its target.
HANDLE OpenForAttributes(const std::wstring& native) {
  return CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The path of what the open handle h reached, symbolic links and junctions resolved.
std::optional<std::string> FinalPathOf(HANDLE h) {
  std::vector<wchar_t> path(32768);
  DWORD len = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (len == 0 || len >= path.size()) return std::nullopt;
  return HostPathFromNative(std::wstring_view(path.data(), len));
}

// The component's characters in UTF-8.
std::string HostName(const std::string& dosName) {
  std::wstring w;
  for (char c : dosName) {
    auto b = static_cast<uint8_t>(c);
    w += b < 128 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(Cp437ToUnicode(b));
  }
  return Utf8FromWide(w);
}

bool ValidName(const std::string& name) {
  for (char c : name) {
    auto b = static_cast<uint8_t>(c);
    if (b < 32 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) return false;
  }
  return true;
}

// True for CON, PRN, AUX, NUL, COM0-9 and LPT0-9, with or without an extension.
bool DeviceName(const std::string& name) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = AsciiLower(c);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" ||
      base == "conout$") {
    return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

// True when no process has the id pid any more.
bool Ended(DWORD pid) {
  HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!p) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool ended = WaitForSingleObject(p, 0) == WAIT_OBJECT_0;
  CloseHandle(p);
  return ended;
}

class Win32FileSystem : public FileSystem {
 public:
  DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map) override {
    DosResult<std::string> result;
    auto drive = map.drives.find(path.drive);
    if (drive == map.drives.end()) {
      result.error = HostPathError(kDosPathNotFound, path, "", "no such drive");
      return result;
    }
    std::string host = drive->second;
    // "D:/" stays: "D:" alone would be the current folder of drive D.
    while (host.size() > 1 && host.back() == '/' && !(host.size() == 3 && host[1] == ':')) {
      host.pop_back();
    }
    for (size_t i = 0; i < path.parts.size(); ++i) {
      bool last = i + 1 == path.parts.size();
      std::string name = HostName(path.parts[i]);
      if (!ValidName(name)) {
        result.error = HostPathError(kDosPathNotFound, path, host, "not a valid Windows file name");
        return result;
      }
      if (DeviceName(name)) {
        result.error = HostPathError(last ? kDosAccessDenied : kDosPathNotFound, path, host,
                                     "a Windows device name");
        return result;
      }
      WIN32_FIND_DATAW found;
      HANDLE find = FindFirstFileExW(NativePath(JoinPath(host, name)).c_str(), FindExInfoBasic,
                                     &found, FindExSearchNameMatch, nullptr, 0);
      if (find == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
        if (!missing || !last) {
          int code = err == ERROR_ACCESS_DENIED ? kDosAccessDenied : kDosPathNotFound;
          result.error =
              HostPathError(code, path, host, missing ? "no such folder" : SystemErrorText(err));
          return result;
        }
        host = JoinPath(host, HostName(AsciiUpper(path.parts[i])));  // as DOS names a new file
        continue;
      }
      FindClose(find);
      if (!last && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        result.error = HostPathError(kDosPathNotFound, path, host, "no such folder");
        return result;
      }
      host = JoinPath(host, Utf8FromWide(found.cFileName));
    }
    result.value = host;
    return result;
  }

  FsResult<FsEntry> Stat(const std::string& path, bool follow) override {
    std::wstring native = NativePath(path);
    DWORD attrs = GetFileAttributesW(native.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Failed<FsEntry>(GetLastError());
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return {EntryOf(attrs), {}};
    if (!follow) {
      FsEntry link = EntryOf(attrs);
      link.kind = FsKind::kLink;
      return {link, {}};
    }
    // A dangling link does not exist.
    HANDLE h = OpenForAttributes(native);
    if (h == INVALID_HANDLE_VALUE) return Failed<FsEntry>(GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(h);
    if (!ok) return Failed<FsEntry>(err);
    return {EntryOf(info.dwFileAttributes), {}};
  }

  FsResult<FsTarget> Target(const std::string& path) override {
    FsResult<FsTarget> result;
    result.value.path = path;
    std::wstring native = NativePath(path);
    DWORD attrs = GetFileAttributesW(native.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      DWORD err = GetLastError();
      if (err != ERROR_FILE_NOT_FOUND) result.error = ErrorOf(err);
      return result;
    }
    result.value.exists = true;
    result.value.entry = EntryOf(attrs);
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return result;
    HANDLE h = OpenForAttributes(native);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      result.error = ErrorOf(err);
      // A dangling link: the folder of its target may be missing.
      if (err == ERROR_FILE_NOT_FOUND) result.error.fault = FsFault::kPathNotFound;
      return result;
    }
    std::optional<std::string> target = FinalPathOf(h);
    DWORD err = target ? ERROR_SUCCESS : GetLastError();
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    if (!ok && target) err = GetLastError();
    CloseHandle(h);
    if (!target || !ok) {
      result.error = ErrorOf(err);
      return result;
    }
    result.value.path = *target;
    result.value.entry = EntryOf(info.dwFileAttributes);
    return result;
  }

  FsResult<FsHandle> OpenRead(const std::string& path, FsKind& kind) override {
    // Others may go on reading, writing, or renaming a new file over this one.
    HANDLE h = CreateFileW(NativePath(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed<FsHandle>(GetLastError());
    kind = GetFileType(h) == FILE_TYPE_DISK ? FsKind::kRegular : FsKind::kOther;
    return {HandleOf(h), {}};
  }

  FsResult<size_t> Read(FsHandle file, void* buf, size_t n) override {
    DWORD want = n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!ReadFile(Win32Handle(file), buf, want, &got, nullptr))
      return Failed<size_t>(GetLastError());
    return {got, {}};
  }

  FsResult<FsEntry> StatOpen(FsHandle file) override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(Win32Handle(file), &info)) {
      return Failed<FsEntry>(GetLastError());
    }
    FsEntry entry = EntryOf(info.dwFileAttributes);
    entry.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    entry.device = info.dwVolumeSerialNumber;
    entry.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return {entry, {}};
  }

  FsResult<size_t> Write(FsHandle file, const void* buf, size_t n) override {
    DWORD want = n > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(Win32Handle(file), buf, want, &put, nullptr) || put == 0) {
      DWORD err = put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
      return Failed<size_t>(err);
    }
    return {put, {}};
  }

  FsError Sync(FsHandle file) override {
    if (!FlushFileBuffers(Win32Handle(file))) return LastError();
    return {};
  }

  FsError Close(FsHandle file) override {
    if (!CloseHandle(Win32Handle(file))) return LastError();
    return {};
  }

  FsResult<FsFolder> OpenFolder(const std::string& path) override {
    DWORD attrs = GetFileAttributesW(NativePath(path).c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return Failed<FsFolder>(GetLastError());
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return Failed<FsFolder>(ERROR_DIRECTORY);
    return {FsFolder{kNoFile, path}, {}};
  }

  void CloseFolder(FsFolder& folder) override { folder = FsFolder{}; }

  // MOVEFILE_WRITE_THROUGH has flushed the move.
  FsError SyncFolder(const FsFolder&) override { return {}; }

  bool OpenedPath(const FsFolder& folder, std::string& real) override {
    real = folder.path;
    return true;
  }

  std::string RealPath(const std::string& path) override {
    HANDLE h = OpenForAttributes(NativePath(path));
    if (h == INVALID_HANDLE_VALUE) return path;
    std::optional<std::string> real = FinalPathOf(h);
    CloseHandle(h);
    return real ? *real : path;
  }

  FsResult<std::vector<std::string>> List(const FsFolder& folder) override {
    FsResult<std::vector<std::string>> result;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileExW(NativePath(JoinPath(folder.path, "*")).c_str(), FindExInfoBasic,
                                   &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      if (err != ERROR_FILE_NOT_FOUND) result.error = ErrorOf(err);
      return result;
    }
    do {
      std::string name = Utf8FromWide(found.cFileName);
      if (name != "." && name != "..") result.value.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return result;
  }

  FsResult<FsEntry> StatAt(const FsFolder& folder, const std::string& name, bool follow) override {
    return Stat(JoinPath(folder.path, name), follow);
  }

  FsError Unlink(const FsFolder& folder, const std::string& name) override {
    if (!DeleteFileW(NativePath(JoinPath(folder.path, name)).c_str())) return LastError();
    return {};
  }

  FsResult<FsHandle> CreateExclusive(const FsFolder& folder, const std::string& name) override {
    // CREATE_NEW fails for any entry of that name, a symbolic link included, which is not
    // followed.
    HANDLE h =
        CreateFileW(NativePath(JoinPath(folder.path, name)).c_str(), GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed<FsHandle>(GetLastError());
    return {HandleOf(h), {}};
  }

  FsHandle CreateUnnamed(const FsFolder&) override { return kNoFile; }

  FsError Link(FsHandle, const FsFolder&, const std::string&) override {
    return ErrorOf(ERROR_NOT_SUPPORTED);  // no file is made unnamed here
  }

  // The attributes go over at Replace.
  FsError Adopt(FsHandle, const FsFolder&, const FsEntry*, bool) override { return {}; }

  FsError Replace(const FsFolder& folder, const std::string& from, const std::string& to,
                  const FsEntry* old) override {
    std::wstring temp = NativePath(JoinPath(folder.path, from));
    DWORD kept = old ? old->attributes & kKeptAttributes : 0;
    if (kept && !SetFileAttributesW(temp.c_str(), kept)) return LastError();
    DWORD flags = MOVEFILE_WRITE_THROUGH | (old ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temp.c_str(), NativePath(JoinPath(folder.path, to)).c_str(), flags)) {
      return LastError();
    }
    return {};
  }

  void Pause(int ms) override { Sleep(static_cast<DWORD>(ms)); }

  unsigned long ProcessId() override { return GetCurrentProcessId(); }
  bool ProcessGone(unsigned long pid) override { return Ended(static_cast<DWORD>(pid)); }
  bool Privileged() override { return false; }
};

}  // namespace

std::shared_ptr<FileSystem> MakeHostFileSystem(HostFileOptions) {
  return std::make_shared<Win32FileSystem>();
}
