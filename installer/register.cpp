// Registering the module in the host list and writing its configuration record.
//
// Where this differs from what a reader might expect, on purpose:
// - The host list is held whole, however many lines it has; the limit of 16 active lines
//   still decides whether the entry is added.
// - A line longer than 255 characters is kept whole, a lone LF ends a line as CR and CR LF
//   do, and the bytes from a Ctrl-Z on are written back after the lines: rewriting the list
//   never drops a byte of it (line ends become CR LF).
// - The refusal and the not-installed line are held on screen with the "<MORE>" pause.
// - Install and uninstall are all or nothing: a run that ends after the host list was
//   rewritten but before the configuration file was written (or erased), by a run-time
//   error, a signal or any exception, puts the host list back to its bytes before the run
//   (EntryEdit); when something else changed it meanwhile, only this run's own edit is undone
//   on the list as it is now. The explanation says which.
// - Another program (the game, an editor, the emulator) may write the list while this one
//   edits it: the list is replaced only while it still holds the bytes read, else it is read
//   again and the edit made anew, up to five times; a list that keeps changing is left alone
//   and the run ends with error 32 (sharing violation), or 5 (access denied) when its name
//   held another file every time.
// - A host list over 1 MiB is refused with error 8 (not enough memory) before anything is
//   written; the list is never held in memory more than about three times over.
// - The configuration file's lock is released on every way out, a failed write included.
// - Uninstalling ends with the run-time error report when the configuration file's
//   attributes cannot be read for another reason than its absence, instead of taking it
//   as missing and leaving it behind under "Uninstalled!".
// - The module's entry is its name line, "Vorlan", blanks, "*" at the start of an active line,
//   not any line that holds the word: a comment or another module's line that mentions it is
//   never taken for the entry. Uninstalling takes the title line after the name line only
//   when that line is neither a comment nor another module's name line.
//
// Run-time error places of this unit (segment 1000):
//   1000:0010 opening the host list      1000:0020 reading the host list
//   1000:0030 replacing the host list (its new file made, written and put in place)
//   1000:0060 creating the configuration file
//   1000:0070 writing the configuration  1000:0080 closing the configuration file
//   1000:0090 erasing the configuration file (or querying it before the erase)
//   1000:00A0 a host directory holding a control character, refused before anything is
//             written (error 3, path not found)
//   1000:00B0 a host directory too long for the host list's name, refused before anything
//             is read or written (error 3, path not found)
//   1000:00C0 the host list kept changing while it was rewritten (error 32), or its name
//             held another file each time (error 5)
//   1000:00D0 a host list over 1 MiB (error 8)

#include <cstring>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "colour/colour.h"
#include "dosfs/textfile.h"
#include "filehelp/filehelp.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/lockguard.h"
#include "machine/console.h"
#include "machine/ending.h"
#include "machine/runerror.h"

namespace {

constexpr std::string_view kEntryName = "Vorlan";
constexpr const char* kTitleLine = "`#T`5he `#V`5orlan `#Q`5uessel";

constexpr ErrorPlace kOpenHostList{0x1000, 0x0010};
constexpr ErrorPlace kReadHostList{0x1000, 0x0020};
constexpr ErrorPlace kReplaceHostList{0x1000, 0x0030};
constexpr ErrorPlace kCreateConfig{0x1000, 0x0060};
constexpr ErrorPlace kWriteConfig{0x1000, 0x0070};
constexpr ErrorPlace kCloseConfig{0x1000, 0x0080};
constexpr ErrorPlace kEraseConfig{0x1000, 0x0090};
constexpr ErrorPlace kControlInHostDir{0x1000, 0x00A0};
constexpr ErrorPlace kHostListNameTooLong{0x1000, 0x00B0};
constexpr ErrorPlace kHostListKeptChanging{0x1000, 0x00C0};
constexpr ErrorPlace kHostListTooLarge{0x1000, 0x00D0};
// How often an edit is made anew on a list that another program changed meanwhile.
constexpr int kRewriteTries = 5;
constexpr int kCtrlZ = 26;

bool IsActive(std::string_view line) {
  return line.empty() || line[0] != ';';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether blanks and then "*" follow position i of line.
bool StarFollows(std::string_view line, size_t i) {
  size_t start = i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i > start && i < line.size() && line[i] == '*';
}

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

namespace {

// A failed step on the host list, and the place it is reported at.
struct ListFailure {
  DosError error;
  ErrorPlace place{};
  bool ok() const { return error.ok(); }
};

// The host list open for reading and its bytes; closed, without a word, when it goes.
struct OpenList {
  explicit OpenList(FileService& files) : files(files) {}
  ~OpenList() {
    if (handle >= 0) files.Abandon(handle);
  }
  OpenList(const OpenList&) = delete;
  OpenList& operator=(const OpenList&) = delete;

  // Opens name and reads it whole, at most kHostListMaxBytes.
  ListFailure Read(const Str255& name) {
    DosResult<FileHandle> opened = files.OpenRead(name);
    if (!opened.ok()) return {opened.error, kOpenHostList};
    handle = opened.value;
    DosResult<uint64_t> size = files.FileSize(handle);
    if (!size.ok()) return {size.error, kReadHostList};
    if (size.value > kHostListMaxBytes) return TooLarge(name, size.value);
    bytes.reserve(static_cast<size_t>(size.value));
    char buf[65536];
    for (;;) {
      DosResult<size_t> got = files.Read(handle, buf, sizeof buf);
      if (!got.ok()) {
        if (got.error.dosName.empty()) got.error.dosName = name.str();
        return {got.error, kReadHostList};
      }
      if (got.value == 0) return {};
      bytes.append(buf, got.value);
      // It grows while it is read.
      if (bytes.size() > kHostListMaxBytes) return TooLarge(name, bytes.size());
    }
  }

  ListFailure TooLarge(const Str255& name, uint64_t size) {
    DosResult<FileLocation> where = files.Locate(name);
    return {
        DosError{kDosNotEnoughMemory, "read", name.str(), where.ok() ? where.value.hostPath : "",
                 "the host list is " + std::to_string(size) + " bytes; a list of at most " +
                     std::to_string(kHostListMaxBytes) +
                     " bytes (1 MiB) is read, and a real one is a few hundred"},
        kHostListTooLarge};
  }

  FileService& files;
  FileHandle handle = -1;
  std::string bytes;
};

// What a rewrite of the host list did: the bytes it found and those it wrote.
struct ListRewrite {
  std::string before;
  std::string written;
  bool replaced = false;
  ListFailure failure;
};

// Reads the host list, makes edit on it and replaces it with the result. When another
// program changed the list between the read and the replace, it is read again and the edit
// made anew, up to kRewriteTries times; a list that keeps changing is not replaced. A
// failure is returned, not reported; edit may end the program itself.
ListRewrite TryRewriteHostList(InstallSession& s, const ListEdit& edit) {
  ListRewrite result;
  Str255 name = HostListName(s);
  bool swapped = false;  // the last try found another file under the name
  for (int attempt = 0; attempt < kRewriteTries; ++attempt) {
    OpenList list(*s.machine.files);
    result.failure = list.Read(name);
    if (!result.failure.ok()) return result;
    std::optional<std::string> edited = edit(list.bytes);
    if (!edited) {
      result.before = std::move(list.bytes);
      return result;
    }
    DosResult<ReplaceResult> replaced = s.machine.files->Replace(list.handle, list.bytes, *edited);
    if (!replaced.ok()) {
      result.failure = {replaced.error, kReplaceHostList};
      return result;
    }
    swapped = replaced.value == ReplaceResult::kOtherFile;
    if (replaced.value == ReplaceResult::kReplaced) {
      result.before = std::move(list.bytes);
      result.written = std::move(*edited);
      result.replaced = true;
      return result;
    }
  }
  DosResult<FileLocation> where = s.machine.files->Locate(name);
  std::string hostPath = where.ok() ? where.value.hostPath : "";
  std::string tries = " (" + std::to_string(kRewriteTries) + " tries), so it was left as it is";
  result.failure = {
      swapped ? DosError{kDosAccessDenied, "rewrite", name.str(), hostPath,
                         "the host list's name was given to another file each time it was about "
                         "to be replaced" +
                             tries}
              : DosError{kDosSharingViolation, "rewrite", name.str(), hostPath,
                         "the host list kept changing while it was rewritten (another program "
                         "writes it)" +
                             tries},
      kHostListKeptChanging};
  return result;
}

// bytes with the lines from number first on (count of them) left out and added after the
// last line, each line ending in CR LF, then the bytes from a Ctrl-Z on.
std::string EditedList(std::string_view bytes, size_t first, size_t count,
                       const std::vector<std::string>& added) {
  std::string out;
  out.reserve(bytes.size() + 2 * 1024);
  HostListLines lines(bytes);
  std::string_view line;
  for (size_t i = 0; lines.Next(line); ++i) {
    if (i >= first && i < first + count) continue;
    out.append(line);
    out.append("\r\n");
  }
  for (const std::string& a : added) out.append(a).append("\r\n");
  out.append(lines.Tail());
  return out;
}

}  // namespace

bool HoldsControlByte(std::string_view dir) {
  for (char c : dir) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

bool IsEntryLine(std::string_view line) {
  return line.starts_with(kEntryName) && StarFollows(line, kEntryName.size());
}

bool IsModuleNameLine(std::string_view line) {
  if (!IsActive(line)) return false;
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  size_t word = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  return i > word && StarFollows(line, i);
}

bool HostListLines::Next(std::string_view& line) {
  if (done_) return false;
  size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n' &&
         bytes_[pos_] != kCtrlZ) {
    ++pos_;
  }
  line = bytes_.substr(start, pos_ - start);
  if (pos_ < bytes_.size() && bytes_[pos_] != kCtrlZ) {
    if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  done_ = pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ;
  return true;
}

EntryLines LastEntry(std::string_view bytes) {
  EntryLines entry;
  HostListLines lines(bytes);
  std::string_view line;
  bool afterEntry = false;  // the line before was an entry's name line
  for (size_t i = 0; lines.Next(line); ++i) {
    if (afterEntry && IsActive(line) && !IsModuleNameLine(line)) entry.count = 2;
    afterEntry = IsEntryLine(line);
    if (afterEntry) entry = {i, 1};
  }
  return entry;
}

bool HostListNameFits(std::string_view dir) {
  return dir.size() + kHostListFile.size() <= Str255::kMax;
}

Str255 HostListName(const InstallSession& s) {
  if (!HostListNameFits(s.HostDir.view())) {
    RunError(s.machine,
             DosError{kDosPathNotFound, "open", s.HostDir.str() + std::string(kHostListFile), "",
                      "the name is longer than 255 characters"},
             kHostListNameTooLong);
  }
  return s.HostDir + kHostListFile;
}

HostList ReadHostList(InstallSession& s) {
  OpenList list(*s.machine.files);
  ListFailure failure = list.Read(HostListName(s));
  CheckDos(s.machine, failure.error, failure.place);
  return HostList{std::move(list.bytes)};
}

HostListState InspectHostList(const HostList& list) {
  HostListState state;
  HostListLines lines(list.bytes);
  std::string_view line;
  while (lines.Next(line)) {
    if (IsEntryLine(line)) state.listed = true;
    if (IsActive(line)) ++state.activeLines;
  }
  return state;
}

EntryEdit::~EntryEdit() {
  if (session_ == nullptr || committed_) return;
  // The way out goes on once the list is back: an end asked for meanwhile waits until then.
  HoldEnds hold;
  try {
    PutHostListBack();
  } catch (const std::exception& e) {
    session_->machine.closingLines.push_back("vorlan-install: the host list " +
                                             HostListName(*session_).str() +
                                             " could not be put back as it was: " + e.what());
  }
}

bool EntryEdit::RewriteHostList(InstallSession& s, const ListEdit& edit, ListEdit undo) {
  ListRewrite done = TryRewriteHostList(s, edit);
  CheckDos(s.machine, done.failure.error, done.failure.place);
  if (!done.replaced) return false;
  session_ = &s;
  before_ = std::move(done.before);
  written_ = std::move(done.written);
  undo_ = std::move(undo);
  return true;
}

// The host list goes back to the bytes it had before the edit, atomically, when it still
// holds what the edit wrote; when something else changed it since, undo takes only this
// edit out of it as it is now (nothing: the edit is no longer in it). What was done is told
// in the closing lines.
void EntryEdit::PutHostListBack() {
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
    HostListLines lines(now);
    std::string_view line;
    while (lines.Next(line)) {
      if (IsEntryLine(line)) {
        result = RegisterResult::kListed;
        return std::nullopt;
      }
      if (IsActive(line)) ++edit.activeLines;
    }
    if (edit.activeLines > kMaxActiveLines) {
      result = RegisterResult::kRefused;
      return std::nullopt;
    }
    if (HoldsControlByte(s.HostDir.view())) {
      RunError(m,
               DosError{kDosPathNotFound, "add to the host list the directory", s.HostDir.str(), "",
                        "it holds a control character"},
               kControlInHostDir);
    }
    result = RegisterResult::kAdded;
    edit.lines = {"Vorlan * " + s.HostDir.str(), kTitleLine};
    return EditedList(now, 0, 0, edit.lines);
  };
  // Put back on a list changed meanwhile: the entry out again, if it is still the last one.
  auto undo = [](const std::string& now) -> std::optional<std::string> {
    EntryLines entry = LastEntry(now);
    if (entry.count == 0) return std::nullopt;
    return EditedList(now, entry.first, entry.count, {});
  };
  if (!edit.RewriteHostList(s, add, undo)) return result;
  if (listWritten) listWritten();
  WriteConfigRecord(s);
  edit.Commit();
  return RegisterResult::kAdded;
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
  EntryEdit edit;
  RegisterResult result = AddModuleEntry(s, edit, [&m] {
    WriteLine(m, "");
    ColourWriteLn(m, "`%Installed!");
    WriteLine(m, "");
    PauseMore(m);
  });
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
  EntryEdit edit;
  if (!RemoveModuleEntry(s, edit, true)) {
    WriteLine(m, "The Vorlan Quessel has not been installed yet!");
    PauseMore(m);
    return;
  }
  ColourWriteLn(m, "`%Uninstalled!");
  PauseMore(m);
}
