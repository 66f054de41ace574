/*
 * Turns a DOS name into a drive letter with a list of components, and such a list back into text.
 * ResolveDosName and AbsoluteDosDir share Resolved, which lets AddComponents fold first the
 * current directory and then the name into one list; the first then tests the drive against the
 * map, the second tests nothing. DosPathInside goes the other way, from a host directory to a DOS
 * one, by comparing text alone.
 */
#include "dosfs/dospath.h"

#include "base/asciicase.h"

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
    // Past the last component this is one more than the size, which ends the loop too. Doubled or
    // closing separators give empty parts, dropped above: "a//b/" adds a and b.
    i = end + 1;
  }
}

DosError Failure(int code, std::string_view name, const char* why) {
  return DosError{code, "resolve", std::string(name), "", why};
}

// The drive and components name leads to, without any test of the drive.
DosPath Resolved(std::string_view name, char currentDrive, std::string_view currentDir) {
  DosPath path;
  path.drive = AsciiUpper(currentDrive);
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) {
    path.drive = AsciiUpper(name[0]);
    name.remove_prefix(2);
  }
  // Tested once the drive prefix is off, so "C:\X" is absolute and "C:X" is not.
  bool absolute = !name.empty() && IsSeparator(name[0]);
  // Only the current drive has a current directory other than its root.
  if (!absolute && path.drive == AsciiUpper(currentDrive)) AddComponents(currentDir, path.parts);
  // Goes into the same list as the current directory, so ".." can take components of that away:
  // "..\X" in "\BBS\ZOTH" gives BBS, X.
  AddComponents(name, path.parts);
  return path;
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
  result.value = Resolved(name, map.currentDrive, map.currentDir);
  // The drive comes out of Resolved in upper case, so the map must hold its letters that way.
  if (map.drives.find(result.value.drive) == map.drives.end()) {
    result.error = Failure(kDosPathNotFound, name, "no such drive");
  }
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

std::string AbsoluteDosDir(std::string_view dir, char currentDrive, std::string_view currentDir) {
  std::string text = DosPathText(Resolved(dir, currentDrive, currentDir));
  if (dir.size() >= 2 && dir[1] == ':' && IsAsciiLetter(dir[0])) text[0] = dir[0];
  if (text.back() != '\\') text += '\\';
  return text;
}

std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir) {
  std::string root = driveRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (hostDir == root) return "\\";
  // The closing slash makes the match end at a whole component: "/srv/dos" does not take in
  // "/srv/dos2".
  std::string prefix = root == "/" ? root : root + "/";
  if (hostDir.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string dos = "\\" + hostDir.substr(prefix.size());
  while (dos.size() > 1 && dos.back() == '/') dos.pop_back();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}
