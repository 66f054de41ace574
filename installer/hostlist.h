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
#include "installer/installer.h"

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

// One install or uninstall of the module's entry, as one edit of its two files: the host list
// is rewritten first, then the configuration record is written (or erased). The edit
// remembers the list it rewrote; unless the edit was committed, its destructor puts the list
// back as it was before (only this edit taken out again, when something else changed it
// meanwhile), on every way out: a run-time error, an end asked for by a signal, any
// exception. What that put-back did is told in the machine's closing lines.
class EntryEdit {
 public:
  EntryEdit() = default;
  ~EntryEdit();
  EntryEdit(const EntryEdit&) = delete;
  EntryEdit& operator=(const EntryEdit&) = delete;

  // Reads the host list of s.HostDir, makes edit on it and replaces the list with the result;
  // when another program changed the list between the read and the replace, it is read again
  // and the edit made anew, a few times at most, and a list that keeps changing ends the
  // program (error 32, or 5 when its name held another file each time) with nothing
  // replaced. False when edit left the list as it is. A failure ends the program and leaves
  // the old list. From a replace on, a way out puts the list back: to the bytes read when it
  // still holds what was written, else by undo on the list as it is then.
  bool RewriteHostList(InstallSession& s, const ListEdit& edit, ListEdit undo);
  // The edit is whole: what it changed stays.
  void Commit() { committed_ = true; }

  size_t activeLines = 0;          // before the edit (adding: counted up to the entry, if any)
  std::vector<std::string> lines;  // the lines added or removed

 private:
  // Puts the host list back (see RewriteHostList) and tells what was done.
  void PutHostListBack();
  InstallSession* session_ = nullptr;  // set by the rewrite
  std::string before_;                 // the list as read
  std::string written_;                // the list as rewritten
  ListEdit undo_;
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
