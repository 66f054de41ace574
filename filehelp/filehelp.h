#pragma once
// File existence, erase-if-present and the lock-file protocol around the data files shared
// with other programs.

#include "base/str255.h"
#include "machine/console.h"

// True when name is an existing file (not a directory); false whenever the
// query fails.
bool FileExists(Machine& m, const Str255& name);
// Erases the file if FileExists finds it; a failed erase is ignored.
void DeleteIfExists(Machine& m, const Str255& name);
// The lock file's name: name with its last character replaced by "X".
Str255 LockName(const Str255& name);
// With mustExist, a missing name ends the program with the missing-file report. Then waits
// until the lock file of name is free (a lock still there after nine waits of 50 ms is stale
// and erased) and creates it.
void LockFile(Machine& m, const Str255& name, bool mustExist);
// Erases the lock file of name, if present.
void UnlockFile(Machine& m, const Str255& name);
