#pragma once
// The game's folders on the mapped drives: every folder that holds a host list
// "3rdparty.dat", with the DOS directory DOSBox shows for it and whether the module is listed
// there. For a sysop who does not know the DOS path of the game, and for the reason a typed
// directory is refused.

#include <string>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/dosname.h"
#include "machine/console.h"

// How many folders below a drive's root are searched. A deeper folder has no DOS path that
// DOSBox opens its list by: every folder adds at least two characters ("A\") to the
// "C:\...\3RDPARTY.DAT" of at most kDosPathMax.
constexpr int kGameFolderDepth = static_cast<int>((kDosPathMax - 3 - kDosFileNameMax) / 2);

// One folder that holds a host list.
struct GameFolder {
  FoundFolder where;       // its drive, host path and the DOS directory DOSBox shows for it
  std::string dosProblem;  // why DOS cannot open its list there; empty when it can
  bool listed = false;     // the list holds the module's entry
  std::string readError;   // why the list could not be read; empty when it was
};

// What a search of the drives found.
struct GameFolders {
  std::vector<GameFolder> folders;  // drive by drive, in the order of the names
  FolderSearch search;  // the folders searched on each drive and those that could not be
};

// Searches every drive of m's file services, kGameFolderDepth folders deep, and reads each
// list found.
GameFolders FindGameFolders(Machine& m);

// The DOS directory of the one folder of m's drives that holds a host list, when it is the
// only one and DOS can open its list there; empty otherwise. The lists are not read.
std::string OnlyGameFolder(Machine& m);
