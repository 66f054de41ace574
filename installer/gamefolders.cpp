#include "installer/gamefolders.h"

#include "installer/hostlist.h"
#include "installer/session.h"
#include "machine/ending.h"
#include "machine/runerror.h"

namespace {

// Whether the list of the DOS directory dir holds the entry; a failure to read it ends the
// program, as every read of the list does.
bool Listed(Machine& m, const std::string& dir) {
  InstallSession s(m);
  s.HostDir = Str255(dir);
  return InspectHostList(ReadHostList(s)).listed;
}

// Why DOS cannot open the list of the folder found; empty when it can.
std::string DosProblem(const FoundFolder& where) {
  return where.dosDir.empty() ? where.noDosDir : DosDirProblem(where.dosDir);
}

}  // namespace

GameFolders FindGameFolders(Machine& m) {
  GameFolders result;
  DosResult<FolderSearch> search = m.files->FindFolders(kHostListFile, kGameFolderDepth);
  if (!search.ok()) {
    result.search.unreadable.push_back(search.error);
    return result;
  }
  result.search = std::move(search.value);
  for (const FoundFolder& where : result.search.found) {
    GameFolder folder{where, {}, false, {}};
    folder.dosProblem = DosProblem(where);
    if (folder.dosProblem.empty()) {
      try {
        folder.listed = Listed(m, where.dosDir);
      } catch (const ProgramEnd& end) {
        if (RequestedEnd().signal != 0) throw;  // a signal ends the search too
        folder.readError = end.stderrLines.empty() ? "cannot be read" : end.stderrLines.front();
      }
    }
    result.folders.push_back(std::move(folder));
  }
  result.search.found.clear();  // each is in folders now
  return result;
}

std::string OnlyGameFolder(Machine& m) {
  DosResult<FolderSearch> search = m.files->FindFolders(kHostListFile, kGameFolderDepth);
  if (!search.ok() || search.value.found.size() != 1) return {};
  const FoundFolder& only = search.value.found[0];
  return DosProblem(only).empty() ? only.dosDir : std::string();
}
