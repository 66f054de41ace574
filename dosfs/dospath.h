#pragma once
// DOS names resolved against the drive map, without touching the host file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dosfs/dosfiles.h"

// A resolved DOS name: its drive and the components below the drive's root, none of them
// empty, "." or "..". No components at all is the root itself.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> parts;

  bool operator==(const DosPath&) const = default;
};

// Resolves name ("C:\zoth\3rdparty.dat", "\Vorlan.Cfg", "C:name", "sub/file") against the
// current drive and directory of map. "." stays, ".." goes up but never above the drive's
// root. An empty name is error 2 (also one holding a NUL byte); an unmapped drive is error 3.
DosResult<DosPath> ResolveDosName(std::string_view name, const DriveMap& map);

// The full DOS path of path: "C:\\" and its components joined by backslashes.
std::string DosPathText(const DosPath& path);

// The absolute DOS directory that dir names, as the game must be given it: the drive letter,
// ":\\", the components joined by one backslash, one closing backslash. A dir
// without a root ("ZOTH", "C:ZOTH") is taken against currentDir ("\\BBS") on currentDrive and
// against the root on another drive; "/" is taken as "\\", "." stays, ".." goes up but never
// above the root, as in ResolveDosName. Letters keep the case they came in, the drive's too.
std::string AbsoluteDosDir(std::string_view dir, char currentDrive, std::string_view currentDir);

// The DOS path ("\", "\ZOTH\DATA") of hostDir inside driveRoot, or nothing when it lies
// outside. Both are canonical absolute paths.
std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir);
