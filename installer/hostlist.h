#pragma once
// The host game's module list, "3rdparty.dat" in the session's HostDir, held whole in memory
// as its bytes (at most 1 MiB).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/str255.h"
#include "dosfs/dosfiles.h"
#include "installer/session.h"
#include "machine/runerror.h"

// The module is added only while the list holds at most this many active lines.
constexpr size_t kMaxActiveLines = 16;

// A host list is read only up to this size: a real one is a few hundred bytes, and a larger
// one is refused before anything is written.
constexpr size_t kHostListMaxBytes = 1 << 20;

// The host list as it was read, byte for byte.
struct HostList {
  std::string bytes;
};

// The lines of a host list's bytes, one after the other, without keeping them: a line ends at
// CR, CR LF or a lone LF; Ctrl-Z (26) or the physical end ends the list, and the end is
// looked for after each line, so an empty list has one empty line.
class HostListLines {
 public:
  explicit HostListLines(std::string_view bytes) : bytes_(bytes) {}
  // The next line without its end; false after the last one.
  bool Next(std::string_view& line);
  // The bytes from a Ctrl-Z on, kept as they stand; once Next has returned false.
  std::string_view Tail() const { return bytes_.substr(pos_); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool done_ = false;
};

// True when dir holds a byte below 32 or the byte 127. Such a directory is never written
// into the host list or the configuration record: a CR or LF in it would add lines to the
// list, and the game would read the rest as commands of its own.
bool HoldsControlByte(std::string_view dir);

// True for the module's own name line: an active line that begins "Vorlan", then one or more
// blanks (space or tab), then "*", in exactly that letter case. The line after it is the
// entry's title line.
bool IsEntryLine(std::string_view line);
// True for the name line of any module, "NAME * PATH": an active line whose first word (after
// any blanks) is followed by blanks and "*".
bool IsModuleNameLine(std::string_view line);

// The module's name line for the host directory dir: "Vorlan * " directly followed by dir.
std::string EntryNameLine(std::string_view dir);
// The folder that one of the module's name lines names: what follows "*" and the blanks after
// it, without blanks at its end.
std::string_view EntryFolder(std::string_view nameLine);

// One of the module's entries in a list: its name line's place in the list's bytes (its line
// end not included) and the folder it names.
struct ModuleEntry {
  bool found = false;
  size_t at = 0;
  size_t size = 0;
  std::string folder;
  bool namesDir = false;  // the folder is the dir looked for, but for letter case
};
// The entry that names dir, the first such one; else the last entry (the one an uninstall
// takes out); found is false when the list holds none.
ModuleEntry FindModuleEntry(std::string_view bytes, std::string_view dir);
// bytes with the name line of entry replaced by nameLine; every other byte stays as it is.
std::string RenamedEntry(std::string_view bytes, const ModuleEntry& entry,
                         std::string_view nameLine);

// The lines that make up the module's last entry: its name line, and the title line after
// it unless the name line is the last line or the next line is a comment or another module's
// name line. count is 0 when the list holds no entry.
struct EntryLines {
  size_t first = 0;  // the number of lines before it
  size_t count = 0;
};
EntryLines LastEntry(std::string_view bytes);

// The host list's file name, in the host directory.
constexpr std::string_view kHostListFile = "3rdparty.dat";

// Whether dir directly followed by "3rdparty.dat" fits in a DOS name of 255 characters. A
// name that does not is never used cut short: the cut could name another file.
bool HostListNameFits(std::string_view dir);
// The host list's DOS name: HostDir directly followed by "3rdparty.dat". A HostDir too long
// for that ends the program with run-time error 3 (path not found), before any file is
// touched.
Str255 HostListName(const InstallSession& s);
// Reads the whole host list; a failure, or a list over kHostListMaxBytes, ends the program
// with the run-time error report.
HostList ReadHostList(InstallSession& s);

// How a host list stands: its active (non-comment) lines and whether the module is listed.
struct HostListState {
  size_t activeLines = 0;
  bool listed = false;
};
HostListState InspectHostList(const HostList& list);

// An edit of the host list: from its bytes as they are now, the bytes it is to hold, or
// nothing to leave it as it is.
using ListEdit = std::function<std::optional<std::string>(const std::string& now)>;

// True for an active line: one that is not a comment (does not begin with ";").
bool IsActive(std::string_view line);

// bytes with the lines from number first on (count of them) left out and added after the
// last line, each line ending in CR LF, then the bytes from a Ctrl-Z on.
std::string EditedList(std::string_view bytes, size_t first, size_t count,
                       const std::vector<std::string>& added);

// A failed step on the host list, and the place it is reported at.
struct ListFailure {
  DosError error;
  ErrorPlace place{};
  bool ok() const { return error.ok(); }
};

// What a rewrite of the host list did: the bytes it found and those it wrote.
struct ListRewrite {
  std::string before;
  std::string written;
  bool replaced = false;  // also with a failure of a step after the replace
  // Once replaced: the list as read, still open, with the file displaced kept for
  // FileService::Restore; the caller closes it.
  FileHandle held = -1;
  ListFailure failure;
};

// Reads the host list, makes edit on it and replaces it with the result. When another
// program changed the list between the read and the replace, it is read again and the edit
// made anew, a few times at most; a list that keeps changing is not replaced. A failure is
// returned, not reported, and may come after the list was replaced; edit may end the
// program itself.
ListRewrite TryRewriteHostList(InstallSession& s, const ListEdit& edit);
