#pragma once
// Finding the host path of a resolved DOS name: each component is matched without regard to
// letter case, an exact match first, else the case-blind match lowest in byte order.

#include <string>

#include "dosfs/dospath.h"

class FileSystem;

// The host path path reaches under the drive map on fs, each folder searched through fs's
// listing. Every folder on the way must exist (else error 3); a last component that matches
// no entry is put in upper case, so a new file gets the name DOS would give it, the one a
// running emulator looks for on the host when its cache of the folder does not hold the name
// yet. The error's host path is the folder where the search stopped.
DosResult<std::string> SearchHostPath(FileSystem& fs, const DosPath& path, const DriveMap& map);

// The error of a lookup of path that stopped at the host folder hostPath, for the reason why.
DosError HostPathError(int code, const DosPath& path, const std::string& hostPath,
                       const std::string& why);

// dir and name joined by one '/'.
std::string JoinPath(const std::string& dir, const std::string& name);
