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
    folder.dosProblem = where.dosDir.empty() ? where.noDosDir : DosDirProblem(where.dosDir);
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

std::string OnlyGameFolder(const GameFolders& found) {
  if (found.folders.size() != 1 || !found.folders[0].dosProblem.empty()) return {};
  return found.folders[0].where.dosDir;
}
