#include "machine/dospath.h"

#include "machine/asciicase.h"

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Adds the components of text to parts, taking "." and ".." as DOS does; ".." at the root
// stays at the root, so no name leads outside its drive.
void AddComponents(std::string_view text, std::vector<std::string>& parts) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view part = text.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = end + 1;
  }
}

DosError Failure(int code, std::string_view name, const char* why) {
  return DosError{code, "resolve", std::string(name), "", why};
}

}  // namespace

DosResult<DosPath> ResolveDosName(std::string_view name, const DriveMap& map) {
  DosResult<DosPath> result;
  if (name.empty()) {
    result.error = Failure(kDosFileNotFound, name, "empty file name");
    return result;
  }
  if (name.find('\0') != std::string_view::npos) {
    result.error = Failure(kDosFileNotFound, name, "file name holds a NUL byte");
    return result;
  }
  DosPath& path = result.value;
  path.drive = AsciiUpper(map.currentDrive);
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    path.drive = AsciiUpper(rest[0]);
    rest.remove_prefix(2);
  }
  if (map.drives.find(path.drive) == map.drives.end()) {
    result.error = Failure(kDosPathNotFound, name, "no such drive");
    return result;
  }
  bool absolute = !rest.empty() && IsSeparator(rest[0]);
  // Only the current drive has a current directory other than its root.
  if (!absolute && path.drive == AsciiUpper(map.currentDrive)) {
    AddComponents(map.currentDir, path.parts);
  }
  AddComponents(rest, path.parts);
  return result;
}

std::string DosPathText(const DosPath& path) {
  std::string text = std::string(1, path.drive) + ":\\";
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) text += '\\';
    text += path.parts[i];
  }
  return text;
}
