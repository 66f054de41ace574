#pragma once
// The search of the drives' host folders for the folders that hold a file of a given name,
// over the primitives of a file system.

#include <string_view>

#include "dosfs/dosfiles.h"

class FileSystem;

// Every folder of each drive of map down to maxDepth folders below its root, looked into
// through fs: the folders that hold a regular file named fileName in any letter case (a
// symlink to one counts). A folder's own subfolders are searched first, in the order of their
// names; then the symlinked folders met on the way whose targets, symlinks resolved, lie inside
// the drive and were not looked into yet. Run with the rights to read anything, a folder is
// looked into only when the folder actually opened lies inside the drive. Each folder found
// gets the DOS directory DOSBox shows for it on its drive.
FolderSearch SearchFolders(FileSystem& fs, const DriveMap& map, std::string_view fileName,
                           int maxDepth);
