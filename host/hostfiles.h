#pragma once
// The DOS file services over the host file system: the rules of dosfs/fileservice.h over
// this OS's file primitives.

#include <memory>
#include <utility>

#include "dosfs/dosfiles.h"
#include "dosfs/fileservice.h"
#include "dosfs/filesystem.h"

struct HostFileOptions {
  // For tests: a rewrite's new file has its temporary name from Create on, as where the
  // file system cannot make an unnamed file (Linux only; elsewhere it always has).
  bool namedNewFiles = false;
};

// This OS's file primitives.
std::shared_ptr<FileSystem> MakeHostFileSystem(HostFileOptions options = {});

// The file services over the host file system, through a drive map. Created files that are
// never closed are removed when the service goes away, leaving the old files as they were.
inline std::unique_ptr<FileService> MakeHostFileService(DriveMap map,
                                                        HostFileOptions options = {}) {
  return MakeFileService(MakeHostFileSystem(options), std::move(map));
}
