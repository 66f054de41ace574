#pragma once
// The host game's module list, "3rdparty.dat" in HostDir, held whole in memory.

#include <string>
#include <string_view>
#include <vector>

#include "machine/str255.h"

struct HostList {
  std::vector<std::string> lines;  // every line, however long, without its line end
  std::string tail;                // the bytes from a Ctrl-Z on, kept as they stand
};

// True when dir holds a byte below 32 or the byte 127. Such a directory is never written
// into the host list or the configuration record: a CR or LF in it would add lines to the
// list, and the game would read the rest as commands of its own.
bool HoldsControlByte(std::string_view dir);
// The host list's DOS name: HostDir directly followed by "3rdparty.dat".
Str255 HostListName();
// Reads the whole host list; a failure ends the program with the run-time error report.
HostList ReadHostList();
// Creates the host list anew with the given lines and the tail; a failure ends the program
// and leaves the old list as it was.
void WriteHostList(const HostList& list);
