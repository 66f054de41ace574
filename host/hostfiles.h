#pragma once
// The DOS file services over the host file system.

#include <memory>

#include "machine/dosfiles.h"

// The file services over the host file system, through a drive map. Created files that are
// never closed are removed when the service goes away, leaving the old files as they were.
std::unique_ptr<FileService> MakeHostFileService(DriveMap map);
