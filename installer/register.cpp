// Registering the module in the host list and writing its configuration record.
//
// Where this differs from what a reader might expect, on purpose:
// - The limit of 16 active lines decides whether the entry is added, however many lines the
//   list holds.
// - The refusal and the not-installed line are held on screen with the "<MORE>" pause.
// - Install and uninstall are all or nothing: a run that ends after the host list was
//   rewritten but before the configuration file was written (or erased), by a run-time
//   error, a signal or any exception, puts the host list back to its bytes before the run
//   (EntryEdit); when something else changed it meanwhile, only this run's own edit is undone
//   on the list as it is now. The explanation says which.
// - The configuration file's lock is released on every way out, a failed write included.
// - Once "Installed!" is on the screen, every end that comes from outside (a signal, a closed
//   terminal at the "<MORE>" after it) writes the record before the program ends: what the
//   operator was told stays true. Before it, and when the record's own write fails, the host
//   list is put back.
// - An install or uninstall holds the run lock from the list's read to the record's write or
//   erase, so no other run comes between the two files; the record's read does too.
// - Uninstalling ends with the run-time error report when the configuration file's
//   attributes cannot be read for another reason than its absence, instead of taking it
//   as missing and leaving it behind under "Uninstalled!".
// - Uninstalling takes the title line after the name line only when that line is neither a
//   comment nor another module's name line.
// - The entry names the folder its list is in: installing where the list holds the entry with
//   another folder (a game moved, list and all) makes that name line name this folder, every
//   other byte of the list as it was, and writes the record; the entry is never added twice.
//
// Run-time error places of this unit (segment 1000, shared with the host list's):
//   1000:0060 creating the configuration file
//   1000:0070 writing the configuration  1000:0080 closing the configuration file
//   1000:0090 erasing the configuration file (or querying it before the erase)
//   1000:00A0 a host directory holding a control character, refused before anything is
//             written (error 3, path not found)

#include "installer/register.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "colour/colour.h"
#include "dosfs/textfile.h"
#include "filehelp/filehelp.h"
#include "installer/hostlist.h"
#include "installer/lockguard.h"
#include "machine/console.h"
#include "machine/ending.h"
#include "machine/runerror.h"
#include "machine/runlock.h"

namespace {

constexpr const char* kTitleLine = "`#T`5he `#V`5orlan `#Q`5uessel";

constexpr ErrorPlace kCreateConfig{0x1000, 0x0060};
constexpr ErrorPlace kWriteConfig{0x1000, 0x0070};
constexpr ErrorPlace kCloseConfig{0x1000, 0x0080};
constexpr ErrorPlace kEraseConfig{0x1000, 0x0090};
constexpr ErrorPlace kControlInHostDir{0x1000, 0x00A0};

}  // namespace

void WriteConfigRecord(InstallSession& s) {
  // Only the first n bytes of the host path are written; the rest keep what the buffer held.
  s.configRecord.hostPathLength = static_cast<uint8_t>(s.HostDir.size());
  std::memcpy(s.configRecord.hostPath, s.HostDir.data(), s.HostDir.size());
  std::memset(s.configRecord.reserved, 0, sizeof s.configRecord.reserved);
  Machine& m = s.machine;
  LockFile(m, kConfigName, false);
  LockGuard lock(m, kConfigName);
  RecordFile config(*m.files, sizeof(ModuleConfig));
  CheckDos(m, config.Create(kConfigName), kCreateConfig);
  CheckDos(m, config.Write(&s.configRecord), kWriteConfig);
  CheckDos(m, config.Close(), kCloseConfig);
}

// Erases the configuration file when it is there. A query that fails for another reason
// than a missing file is a run-time error, like a failing erase: the file may well be there,
// and "Uninstalled!" must not be shown over it.
void EraseConfigIfPresent(Machine& m) {
  DosResult<FileAttr> attr = m.files->GetAttr(kConfigName);
  if (!attr.ok()) {
    if (attr.error.code == kDosFileNotFound || attr.error.code == kDosPathNotFound) return;
    RunError(m, attr.error, kEraseConfig);
  }
  if (attr.value.directory) return;
  // Gone in the meantime, erased by a second copy of the program: that is what was wanted.
  DosError erased = m.files->Erase(kConfigName);
  if (erased.code != kDosFileNotFound) CheckDos(m, erased, kEraseConfig);
}

void EntryEdit::Commit() {
  putBack_.Dismiss();
  Release();
}

// Unless committed: completes the job when its success was shown and the rest of it has not
// begun yet, else (or when that fails) puts the host list back.
void EntryEdit::OnTheWayOut() {
  if (shown_ && !completing_ && CompleteOnTheWayOut()) {
    Release();
    return;
  }
  PutHostListBack();
}

bool EntryEdit::CompleteOnTheWayOut() {
  std::vector<std::string>& told = session_->machine.closingLines;
  completing_ = true;
  try {
    if (rest_) rest_();
  } catch (const ProgramEnd& end) {
    for (const std::string& line : end.stderrLines) told.push_back(line);
    return false;
  } catch (const std::exception& e) {
    told.push_back(std::string("vorlan-install: the rest of the job failed: ") + e.what());
    return false;
  } catch (...) {
    told.emplace_back("vorlan-install: the rest of the job failed");
    return false;
  }
  told.emplace_back(
      "vorlan-install: the job was done to its end before the program ended, as its success "
      "had been shown");
  return true;
}

void EntryEdit::Complete() {
  std::optional<HoldEnds> hold;
  if (shown_) hold.emplace();
  completing_ = true;
  if (rest_) rest_();
  Commit();
}

void EntryEdit::Release() {
  if (held_ >= 0) session_->machine.files->Abandon(held_);
  held_ = -1;
}

bool EntryEdit::RewriteHostList(InstallSession& s, const ListEdit& edit, ListEdit undo) {
  ListRewrite done = TryRewriteHostList(s, edit);
  if (done.replaced) {
    // A step after the replace that failed puts the list back too.
    session_ = &s;
    before_ = std::move(done.before);
    written_ = std::move(done.written);
    undo_ = std::move(undo);
    held_ = done.held;
    release_.Arm(s.machine,
                 "the host list's old file " + HostListName(s).str() + " could not be let go",
                 [this] { Release(); });
    putBack_.Arm(s.machine,
                 "the host list " + HostListName(s).str() + " could not be put back as it was",
                 [this] { OnTheWayOut(); });
  }
  CheckDos(s.machine, done.failure.error, done.failure.place);
  return done.replaced;
}

// The list's old file takes its name again, with whatever another program appended to it
// as it was replaced, by renames alone: on a full disk too.
bool EntryEdit::RestoreHostList() {
  if (held_ < 0) return false;
  DosResult<ReplaceResult> back = session_->machine.files->Restore(held_);
  // A rename that failed is tried once more before the list is rewritten, which needs space.
  if (!back.ok() && back.value != ReplaceResult::kReplaced) {
    back = session_->machine.files->Restore(held_);
  }
  if (back.value != ReplaceResult::kReplaced) return false;
  InstallSession& s = *session_;
  const std::string name = "vorlan-install: the host list " + HostListName(s).str();
  if (!back.ok()) {
    s.machine.closingLines.push_back(name + " was put back, but " +
                                     RunErrorExplanation(back.error));
    return true;
  }
  // Only read, to tell whether another program's append came back with it.
  ListRewrite now = TryRewriteHostList(s, [](const std::string&) { return std::nullopt; });
  if (now.failure.ok() && now.before != before_) {
    s.machine.closingLines.push_back(name +
                                     " had this run's change taken out again; what another "
                                     "program changed in it meanwhile is kept");
  } else {
    s.machine.closingLines.push_back(name + " was put back as it was before this run");
  }
  return true;
}

// The host list goes back to the bytes it had before the edit, atomically, when it still
// holds what the edit wrote; when something else changed it since, undo takes only this
// edit out of it as it is now (nothing: the edit is no longer in it). What was done is told
// in the closing lines.
void EntryEdit::PutHostListBack() {
  if (RestoreHostList()) return;
  InstallSession& s = *session_;
  std::vector<std::string>& told = s.machine.closingLines;
  const std::string name = "vorlan-install: the host list " + HostListName(s).str();
  bool asBefore = true;
  ListRewrite back =
      TryRewriteHostList(s, [&](const std::string& now) -> std::optional<std::string> {
        asBefore = now == written_;
        if (asBefore) return before_;
        if (now == before_) return std::nullopt;  // the rewrite never took place
        return undo_(now);
      });
  if (back.held >= 0) s.machine.files->Abandon(back.held);
  if (!back.failure.ok()) {
    told.push_back(name +
                   " could not be put back as it was: " + RunErrorExplanation(back.failure.error));
  } else if (back.replaced && asBefore) {
    told.push_back(name + " was put back as it was before this run");
  } else if (back.replaced) {
    told.push_back(name +
                   " had this run's change taken out again; what another program changed in it "
                   "meanwhile is kept");
  } else if (back.before != before_) {
    told.push_back(name +
                   " was not put back as it was: something else changed it meanwhile, and that "
                   "change is kept");
  }
}

RegisterResult AddModuleEntry(InstallSession& s, EntryEdit& edit,
                              const std::function<void()>& listWritten) {
  Machine& m = s.machine;
  RegisterResult result = RegisterResult::kAdded;
  auto add = [&](const std::string& now) -> std::optional<std::string> {
    edit.activeLines = 0;
    edit.lines.clear();
    edit.renamedFrom.clear();
    HostListLines lines(now);
    std::string_view line;
    while (lines.Next(line)) {
      if (IsActive(line)) ++edit.activeLines;
    }
    ModuleEntry entry = FindModuleEntry(now, s.HostDir.view());
    if (entry.namesDir) {
      result = RegisterResult::kListed;
      return std::nullopt;
    }
    // A rename adds no line, so the limit is no concern of it.
    if (!entry.found && edit.activeLines > kMaxActiveLines) {
      result = RegisterResult::kRefused;
      return std::nullopt;
    }
    if (HoldsControlByte(s.HostDir.view())) {
      RunError(m,
               DosError{kDosPathNotFound, "add to the host list the directory", s.HostDir.str(), "",
                        "it holds a control character"},
               kControlInHostDir);
    }
    if (entry.found) {
      result = RegisterResult::kMoved;
      edit.renamedFrom = now.substr(entry.at, entry.size);
      edit.lines = {EntryNameLine(s.HostDir.view())};
      return RenamedEntry(now, entry, edit.lines[0]);
    }
    result = RegisterResult::kAdded;
    edit.lines = {EntryNameLine(s.HostDir.view()), kTitleLine};
    return EditedList(now, 0, 0, edit.lines);
  };
  // Put back on a list changed meanwhile: the entry out again, if it is still the last one;
  // a renamed one named as it was, if it still names this folder.
  auto undo = [&edit, dir = s.HostDir.str()](const std::string& now) -> std::optional<std::string> {
    if (!edit.renamedFrom.empty()) {
      ModuleEntry entry = FindModuleEntry(now, dir);
      if (!entry.namesDir) return std::nullopt;
      return RenamedEntry(now, entry, edit.renamedFrom);
    }
    EntryLines entry = LastEntry(now);
    if (entry.count == 0) return std::nullopt;
    return EditedList(now, entry.first, entry.count, {});
  };
  if (!edit.RewriteHostList(s, add, undo)) return result;
  edit.ThenWith([&s] { WriteConfigRecord(s); });
  // An end asked for before the success is shown still undoes the job.
  ActOnRequestedEnd();
  if (listWritten) listWritten();
  edit.Complete();
  return result;
}

bool RemoveModuleEntry(InstallSession& s, EntryEdit& edit, bool eraseConfig) {
  auto remove = [&](const std::string& now) -> std::optional<std::string> {
    edit.activeLines = 0;
    edit.lines.clear();
    EntryLines entry = LastEntry(now);
    HostListLines lines(now);
    std::string_view line;
    for (size_t i = 0; lines.Next(line); ++i) {
      if (IsActive(line)) ++edit.activeLines;
      if (i >= entry.first && i < entry.first + entry.count) edit.lines.emplace_back(line);
    }
    if (entry.count == 0) return std::nullopt;
    return EditedList(now, entry.first, entry.count, {});
  };
  // Put back on a list changed meanwhile: the entry added again at its end, unless it holds
  // one.
  auto undo = [&edit](const std::string& now) -> std::optional<std::string> {
    if (LastEntry(now).count > 0) return std::nullopt;
    return EditedList(now, 0, 0, edit.lines);
  };
  if (!edit.RewriteHostList(s, remove, undo)) return false;
  if (eraseConfig) EraseConfigIfPresent(s.machine);
  edit.Commit();
  return true;
}

RegisterResult RegisterModule(InstallSession& s) {
  Machine& m = s.machine;
  RegisterResult result = RegisterResult::kAdded;
  {
    // One run at a time from the list's read to the record's write, the pause included.
    RunLockHold hold(m);
    EntryEdit edit;
    result = AddModuleEntry(s, edit, [&m, &edit] {
      WriteLine(m, "");
      ColourWriteLn(m, "`%Installed!");
      edit.SuccessShown();
      WriteLine(m, "");
      PauseMore(m);
    });
  }
  if (result == RegisterResult::kRefused) {
    ClearScreen(m);
    WriteLine(m, "You currently have too many Zoth Utils installed!");
    WriteLine(m, "");
    WriteLine(m, "Please remove one (from the 3RDPARTY.DAT file in the ZOTH directory).");
    PauseMore(m);
  }
  return result;
}

void UnregisterModule(InstallSession& s) {
  Machine& m = s.machine;
  bool removed = false;
  {
    RunLockHold hold(m);
    EntryEdit edit;
    removed = RemoveModuleEntry(s, edit, true);
  }
  if (!removed) {
    WriteLine(m, "The Vorlan Quessel has not been installed yet!");
    PauseMore(m);
    return;
  }
  ColourWriteLn(m, "`%Uninstalled!");
  PauseMore(m);
}
