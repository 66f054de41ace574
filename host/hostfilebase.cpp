// What the file services over every OS share.
#include "host/hostfilebase.h"

#include "host/hostpath.h"
#include "machine/dospath.h"

namespace {

bool AllDigits(std::string_view s) {
  // An empty run is no number, so LeftoverPid refuses a name with nothing before or after its
  // dash.
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

DosResult<std::string> FindHostFile(const char* op, const Str255& dosName, const DriveMap& map) {
  DosResult<std::string> result;
  DosResult<DosPath> path = ResolveDosName(dosName.view(), map);
  if (path.ok())
    result = HostPathOf(path.value, map);
  else
    result.error = path.error;
  // An error from either step gets the caller's op and the name as given, replacing what the step
  // set there.
  if (!result.ok()) {
    result.error.op = op;
    result.error.dosName = dosName.str();
  }
  return result;
}

DosResult<FileLocation> LocateHostFile(const Str255& dosName, const DriveMap& map) {
  DosResult<FileLocation> result;
  DosResult<std::string> host = FindHostFile("locate", dosName, map);
  if (!host.ok()) {
    result.error = host.error;
    return result;
  }
  result.value.hostPath = host.value;
  // FindHostFile resolved the name already, so this cannot fail.
  result.value.dosPath = DosPathText(ResolveDosName(dosName.view(), map).value);
  return result;
}

DosError BadHandle(const char* op) {
  return DosError{kDosInvalidHandle, op, "", "", "invalid file handle"};
}

std::string BaseName(const std::string& path) {
  // Only '/' separates; a path ending in one gives an empty name.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NewFilePrefix(const std::string& stem) {
  return "." + stem + ".new-";
}

std::string NewFileName(const std::string& stem, unsigned long pid, unsigned long serial) {
  return NewFilePrefix(stem) + std::to_string(pid) + "-" + std::to_string(serial);
}

// With stem "SAVE", ".SAVE.new-123-4" leaves "123-4" after the prefix, the dash is at 3, and the
// result is 123.
unsigned long LeftoverPid(const std::string& name, const std::string& stem) {
  std::string prefix = NewFilePrefix(stem);
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string rest = name.substr(prefix.size());
  size_t dash = rest.find('-');
  // At most nine digits, so std::stoul cannot overflow even where unsigned long has 32 bits.
  if (dash == std::string::npos || dash > 9) return 0;
  // The serial must be digits to the end: a second dash or a suffix gives 0.
  if (!AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1))) return 0;
  return std::stoul(rest.substr(0, dash));
}
