#include "installer/hostdir.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/asciicase.h"
#include "display/cp437.h"
#include "dosfs/dosfiles.h"
#include "dosfs/dosname.h"
#include "dosfs/dospath.h"
#include "filehelp/filehelp.h"
#include "installer/hostlist.h"

namespace {

// The host path dosName leads to, or the folder where the search for it stopped.
std::string HostPathTo(Machine& m, const std::string& dosName) {
  DosResult<FileLocation> where = m.files->Locate(Str255(dosName));
  return where.ok() ? where.value.hostPath : where.error.hostPath;
}

// " (HOSTPATH)" of dosName, with what comes before the path; nothing when there is none.
std::string Where(Machine& m, const std::string& dosName, const std::string& before = "") {
  std::string path = HostPathTo(m, dosName);
  return path.empty() ? std::string() : " (" + before + path + ")";
}

std::string Hex(uint8_t byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace

std::string AbsoluteHostDir(Machine& m, std::string_view dir) {
  // The current directory is where "." leads; the drive's root when even that is unknown.
  DosResult<FileLocation> here = m.files->Locate(Str255("."));
  std::string current = here.ok() ? here.value.dosPath : "C:\\";
  return AbsoluteDosDir(dir, current[0], std::string_view(current).substr(2));
}

std::string HostDirRefusal(Machine& m, std::string_view dirView) {
  std::string dir(dirView);
  if (HoldsControlByte(dir)) return dir + " holds a control character";
  // A name cut short could be another file's.
  if (!HostListNameFits(dir)) {
    return dir + " is too long: with 3rdparty.dat it passes the 255 characters of a DOS name";
  }
  std::string list = dir + std::string(kHostListFile);
  if (FileExists(m, Str255(list))) return {};

  if (!m.files->Locate(Str255(dir.substr(0, 3))).ok()) {
    return dir.substr(0, 2) + " is not a mapped drive";
  }
  if (dir.size() > 3) {  // not a drive's root, which is always a folder
    std::string folder = dir.substr(0, dir.size() - 1);
    std::string name = folder.substr(folder.rfind('\\') + 1);
    DosResult<FileAttr> attr = m.files->GetAttr(Str255(folder));
    // A missing one was looked for in the folder above it.
    if (!attr.ok()) {
      return dir + " is not a folder" +
             Where(m, folder.substr(0, folder.size() - name.size()), "looked in ");
    }
    if (!attr.value.directory) {
      if (SameAsciiCaseBlind(name, kHostListFile)) {
        return dir + " is the host list itself, not its folder: give " +
               folder.substr(0, folder.size() - name.size());
      }
      return dir + " is a file, not a folder" + Where(m, folder);
    }
  }
  DosResult<FileAttr> attr = m.files->GetAttr(Str255(list));
  if (attr.ok()) return list + " is a folder, not the host list" + Where(m, list);
  if (attr.error.code != kDosFileNotFound && attr.error.code != kDosPathNotFound) {
    return "3rdparty.dat in " + dir + " cannot be looked at: " + attr.error.sysText +
           Where(m, list);
  }
  return "no 3rdparty.dat in " + dir + Where(m, dir);
}

namespace {

// The components of the absolute dir ("C:\\BBS\\ZOTH\\": BBS, ZOTH), each with the DOS path
// up to it and where that leads.
struct DirStep {
  std::string name;
  std::string dosPath;
  DosResult<FileLocation> where;
};

std::vector<DirStep> DirSteps(Machine& m, std::string_view dir) {
  std::vector<DirStep> steps;
  std::string path(dir.substr(0, 2));
  for (size_t start = 3; start < dir.size();) {
    size_t end = std::min(dir.find('\\', start), dir.size());
    DirStep step;
    step.name = std::string(dir.substr(start, end - start));
    path += "\\" + step.name;
    step.dosPath = path;
    step.where = m.files->Locate(Str255(path));
    steps.push_back(step);
    start = end + 1;
  }
  return steps;
}

std::string LastComponent(const std::string& path, char separator) {
  return path.substr(path.rfind(separator) + 1);
}

// The name DOSBox shows for the folder step leads to; empty when it cannot be told.
std::string ShownName(const DirStep& step) {
  if (!step.where.ok() || step.where.value.dosboxPath.empty()) return {};
  return LastComponent(step.where.value.dosboxPath, '\\');
}

}  // namespace

std::string DosDirRefusal(Machine& m, std::string_view dir) {
  for (const DirStep& step : DirSteps(m, dir)) {
    std::string shown = ShownName(step);
    std::string why = DosNameProblem(step.name);
    if (!why.empty()) {
      std::string refusal = "'" + step.name + "' " + why;
      if (shown.empty()) return refusal;
      if (!DosNameProblem(shown).empty()) return refusal + ", and DOSBox has no other name for it";
      return refusal + ": DOS calls this folder " + shown;
    }
    if (!shown.empty() && !SameAsciiCaseBlind(shown, step.name)) {
      return "'" + step.name + "' is not what DOSBox calls the folder " +
             step.where.value.hostPath + ": it calls it " + shown;
    }
  }
  return DosDirProblem(dir);
}

std::string AliasNote(Machine& m, std::string_view dir) {
  std::string aliases;
  std::string folders;
  for (const DirStep& step : DirSteps(m, dir)) {
    if (!step.where.ok()) continue;
    std::string host = LastComponent(step.where.value.hostPath, '/');
    if (SameAsciiCaseBlind(host, step.name)) continue;
    // A made-up name is the one DOSBox shows for the folder; a host name that holds the DOS
    // name in other bytes (on Windows, a name beyond ASCII is kept as the Unicode characters
    // of its CP437 bytes) is the folder's own name, and so is one about to be made.
    if (!SameAsciiCaseBlind(ShownName(step), step.name)) continue;
    aliases += (aliases.empty() ? "" : ", ") + AsciiUpper(step.name);
    folders += (folders.empty() ? "'" : ", '") + host + "'";
  }
  if (aliases.empty()) return {};
  return "note: DOSBox made up " + aliases + " for " + folders +
         " and can give such a name to another folder once one with the same first letters "
         "is added beside it; a folder with an 8.3 name is safer";
}

std::string ScreenSafeText(std::string_view text) {
  std::string safe;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      safe += c < 0x20 || c == 0x7F || c == '`' ? Hex(c) : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    char32_t u = 0;
    size_t n = Utf8CharAt(text, i, u);
    uint8_t glyph = n ? UnicodeToCp437High(u) : 0;
    if (glyph) {
      safe += static_cast<char>(glyph);
    } else {
      for (size_t k = 0; k < (n ? n : 1); ++k) safe += Hex(static_cast<uint8_t>(text[i + k]));
    }
    i += n ? n : 1;
  }
  return safe;
}
