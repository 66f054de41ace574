#pragma once
// The host game's module list, "3rdparty.dat" in the session's HostDir, held whole in memory.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/installer.h"
#include "machine/str255.h"

// The module is added only while the list holds at most this many active lines.
constexpr size_t kMaxActiveLines = 16;

struct HostList {
  std::vector<std::string> lines;  // every line, however long, without its line end
  std::string tail;                // the bytes from a Ctrl-Z on, kept as they stand
  std::string bytes;               // the whole file as it was read
};

// The bytes WriteHostList writes for list: each line and CR LF, then the tail.
std::string HostListBytes(const HostList& list);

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

// The lines that make up the module's last entry: its name line, and the title line after
// it unless the name line is the last line or the next line is a comment or another module's
// name line. count is 0 when the list holds no entry.
struct EntryLines {
  size_t first = 0;  // index into lines, from 0
  size_t count = 0;
};
EntryLines LastEntry(const std::vector<std::string>& lines);

// The host list's file name, in the host directory.
constexpr std::string_view kHostListFile = "3rdparty.dat";

// Whether dir directly followed by "3rdparty.dat" fits in a DOS name of 255 characters. A
// name that does not is never used cut short: the cut could name another file.
bool HostListNameFits(std::string_view dir);
// The host list's DOS name: HostDir directly followed by "3rdparty.dat". A HostDir too long
// for that ends the program with run-time error 3 (path not found), before any file is
// touched.
Str255 HostListName(const InstallSession& s);
// Reads the whole host list; a failure ends the program with the run-time error report.
HostList ReadHostList(InstallSession& s);
// Creates the host list anew with the given lines and the tail; a failure ends the program
// and leaves the old list as it was.
void WriteHostList(InstallSession& s, const HostList& list);

// How a host list stands: its active (non-comment) lines and whether the module is listed.
struct HostListState {
  size_t activeLines = 0;
  bool listed = false;
};
HostListState InspectHostList(const HostList& list);

// One install or uninstall of the module's entry, as one edit of its two files: the host list
// is rewritten first, then the configuration record is written (or erased). The edit
// remembers the list it rewrote; unless the edit was committed, its destructor puts the list
// back as it was before (when nothing else changed it meanwhile), on every way out: a
// run-time error, an end asked for by a signal, any exception. What that put-back did is
// told in the machine's closing lines.
class EntryEdit {
 public:
  EntryEdit() = default;
  ~EntryEdit();
  EntryEdit(const EntryEdit&) = delete;
  EntryEdit& operator=(const EntryEdit&) = delete;

  // Rewrites the host list of s.HostDir as list, which holds what was read in list.bytes; a
  // failure ends the program and leaves the old list. From now on a way out puts it back.
  void RewriteHostList(InstallSession& s, HostList list);
  // The edit is whole: what it changed stays.
  void Commit() { committed_ = true; }

  size_t activeLines = 0;          // before the edit (adding: counted up to the entry, if any)
  std::vector<std::string> lines;  // the lines added or removed

 private:
  // Puts the host list back to list_.bytes, unless it holds other bytes than this edit wrote.
  void PutHostListBack();
  InstallSession* session_ = nullptr;  // set by the rewrite
  HostList list_;                      // as rewritten, with the bytes read before
  bool committed_ = false;
};

// The registration itself, without screens, for the screens and the commands alike: adds the
// entry to the host list of s.HostDir and writes the configuration record. listWritten runs
// between the two (the screens show "Installed!" and pause there). Refused and listed
// write nothing. The edit is committed once the record is written.
RegisterResult AddModuleEntry(InstallSession& s, EntryEdit& edit,
                              const std::function<void()>& listWritten);
// Takes the module's entry out of the host list of s.HostDir and, when eraseConfig, erases the
// configuration file; false, with nothing changed, when the module is not listed. The edit is
// committed once the record is gone (or kept).
bool RemoveModuleEntry(InstallSession& s, EntryEdit& edit, bool eraseConfig);

// Writes "\\Vorlan.Cfg" under its lock: the record of s.HostDir, in s.configRecord.
void WriteConfigRecord(InstallSession& s);
// Erases "\\Vorlan.Cfg" when it is there; a failing query or erase ends the program.
void EraseConfigIfPresent(Machine& m);

// The directory stored in "\\Vorlan.Cfg", its record read under its lock into s.configRecord;
// empty when there is no such file or it stores none.
Str255 ReadStoredHostDir(InstallSession& s);
