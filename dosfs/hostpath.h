#pragma once
// Finding the host path of a resolved DOS name: each component is matched without regard to
// letter case, an exact match first, else the case-blind match lowest in byte order, else the
// entry that DOSBox shows under that name (an alias such as BBSGAM~1); and the other way, the
// DOS path that DOSBox shows for a host folder.

#include <string>
#include <vector>

#include "dosfs/dospath.h"
#include "dosfs/filesystem.h"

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

// One entry of a host folder: its host name and the name DOSBox shows for it (empty when
// DOSBox does not list it).
struct DosboxEntry {
  std::string hostName;
  std::string dosName;
};

// The entries of the host folder dir on fs in the order the host lists them, each with the
// name DOSBox shows for it (DosboxNames in dosname.h).
FsResult<std::vector<DosboxEntry>> DosboxListing(FileSystem& fs, const std::string& dir);

// The DOS path that DOSBox shows for hostPath, a path below a mapped drive's folder as
// SearchHostPath makes them ("C:\BBSGAM~1\ZOTH\3RDPARTY.DAT", "C:\" for the folder itself):
// the mapped drive whose folder holds it most closely, each entry below that as DOSBox lists
// it, a last one that is not there (a file about to be made) in upper case. Error 3 when it
// lies on no mapped drive or DOSBox does not list a folder on the way; the error's host path
// is the folder that was looked in.
DosResult<std::string> DosboxPathOf(FileSystem& fs, const std::string& hostPath,
                                    const DriveMap& map);

// The DOS directory that DOSBox shows for the canonical host folder hostDir
// ("C:\BBSGAM~1\ZOTH\", one closing backslash), as DosboxPathOf.
DosResult<std::string> DosboxDirOf(FileSystem& fs, const std::string& hostDir, const DriveMap& map);
