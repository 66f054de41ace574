#pragma once
// The module's registration: its entry in the host list and its configuration record, added
// or taken out as one edit of the two files.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "installer/hostlist.h"
#include "installer/session.h"
#include "machine/console.h"
#include "machine/ending.h"

// One install or uninstall of the module's entry, as one edit of its two files: the host list
// is rewritten first, then the configuration record is written (or erased). The edit
// remembers the list it rewrote; unless the edit was committed, the end of its scope puts the
// list back as it was before (only this edit taken out again, when something else changed it
// meanwhile), on every way out: a run-time error, an end asked for by a signal, any
// exception. The list's old file is kept until then, so that putting it back needs no new
// space where the file system can exchange names. Once the success has been shown, an end
// completes the job instead. What the way out did is told in the machine's closing lines.
class EntryEdit {
 public:
  EntryEdit() = default;
  EntryEdit(const EntryEdit&) = delete;
  EntryEdit& operator=(const EntryEdit&) = delete;

  // Reads the host list of s.HostDir, makes edit on it and replaces the list with the result;
  // when another program changed the list between the read and the replace, it is read again
  // and the edit made anew, a few times at most, and a list that keeps changing ends the
  // program (error 32, or 5 when its name held another file each time) with nothing
  // replaced. False when edit left the list as it is. A failure ends the program and leaves
  // the old list. From a replace on, a failure after it included, a way out puts the list
  // back: its old file by renames when the list still holds what was written, else by undo
  // on the list as it is then.
  bool RewriteHostList(InstallSession& s, const ListEdit& edit, ListEdit undo);
  // The edit is whole: what it changed stays, and the list's old file goes.
  void Commit();
  // What is left of the job once the list is rewritten (the record's write), for Complete.
  void ThenWith(std::function<void()> rest) { rest_ = std::move(rest); }
  // The success has been shown: from now on every way out (a signal, a closed terminal)
  // completes the job, running what is left of it, instead of putting the list back.
  void SuccessShown() { shown_ = true; }
  // Runs what is left of the job and commits. Once the success has been shown, an end asked
  // for meanwhile waits until it is done; a failure of it puts the list back all the same.
  void Complete();

  size_t activeLines = 0;          // before the edit
  std::vector<std::string> lines;  // the lines added or removed, or the name line renamed to
  std::string renamedFrom;         // a rename: the name line as it was

 private:
  // The way out of an edit not committed: completes it or puts the list back.
  void OnTheWayOut();
  // On a way out after the success was shown: what is left of the job; false, with the
  // failure told, when it did not get done.
  bool CompleteOnTheWayOut();
  // Puts the host list back (see RewriteHostList) and tells what was done.
  void PutHostListBack();
  // Puts the list's old file back by renames; false when it cannot be.
  bool RestoreHostList();
  // Closes the list as read, and with it the old file kept.
  void Release();
  InstallSession* session_ = nullptr;  // set by the rewrite
  std::string before_;                 // the list as read
  std::string written_;                // the list as rewritten
  ListEdit undo_;
  FileHandle held_ = -1;  // the list as read, with its old file kept
  std::function<void()> rest_;
  bool shown_ = false;
  bool completing_ = false;  // Complete began: a failure from here on is the job's own
  // Closes the list as read, and with it its old file, once the put-back is done.
  ScopeGuard release_;
  // Armed by the rewrite; last, so that it puts the list back while the rest is still there.
  ScopeGuard putBack_;
};

// The registration itself, without screens, for the screens and the commands alike: adds the
// entry to the host list of s.HostDir and writes the configuration record. An entry that the
// list holds already but that names another folder (the game was moved, list and all) is
// not added again: its name line is made to name s.HostDir. listWritten runs between the
// list and the record (the screens show "Installed!", call edit.SuccessShown() and pause
// there). Refused and listed write nothing. The edit is committed once the record is written.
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

// Adds the module's entry to the host list of s.HostDir and writes the configuration file.
RegisterResult RegisterModule(InstallSession& s);
// Takes the module's entry out of the host list and erases the configuration file.
void UnregisterModule(InstallSession& s);
