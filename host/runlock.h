#pragma once
// The host's run lock of one drive (machine/runlock.h). On POSIX it is an flock of the
// drive's host directory itself: nothing is written there, so neither the game nor the
// emulator sees it, and the kernel lets go of it when the process ends, SIGKILL included.
// Linux tells the process that holds it (/proc/locks). On Windows it is a named mutex of that
// directory, which the system lets go of (abandons) when its process ends, with the holder's
// process id published beside it.

#include <memory>
#include <string>

#include "machine/runlock.h"

// The run lock of the drive whose host directory is hostDir, an absolute path.
std::unique_ptr<RunLock> MakeHostRunLock(const std::string& hostDir);
