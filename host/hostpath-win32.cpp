// Finding the host path of a resolved DOS name on Windows. Windows itself matches names
// without regard to case, and gives each entry's name as it is stored, so every component is
// looked up once and the stored name goes into the path; a new file gets its name in upper
// case, as DOS creates it. DOS names are CP437 bytes; their
// characters become the Unicode characters DOS shows for them. Names Windows cannot hold (one
// of < > : " | ? * or a control character, or a device name such as CON or LPT1) are never
// passed on, so no wildcard is expanded and no device is opened.

#include <windows.h>

#include <optional>

#include "host/hostpath.h"
#include "host/wide-win32.h"
#include "machine/cp437.h"

namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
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
  for (char& c : base) c = Lower(c);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" ||
      base == "conout$") {
    return true;
  }
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
         base[3] >= '0' && base[3] <= '9';
}

}  // namespace

DosResult<std::string> HostPathOf(const DosPath& path, const DriveMap& map) {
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
    HANDLE find = FindFirstFileExW(NativePath(Join(host, name)).c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
      if (!missing || !last) {
        int code = err == ERROR_ACCESS_DENIED ? kDosAccessDenied : kDosPathNotFound;
        result.error =
            HostPathError(code, path, host, missing ? "no such folder" : SystemErrorText(err));
        return result;
      }
      host = Join(host, HostName(DosCaseName(path.parts[i])));  // as DOS names a new file
      continue;
    }
    FindClose(find);
    if (!last && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      result.error = HostPathError(kDosPathNotFound, path, host, "no such folder");
      return result;
    }
    host = Join(host, Utf8FromWide(found.cFileName));
  }
  result.value = host;
  return result;
}
