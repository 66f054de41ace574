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
//   (EntryEdit), unless something else changed it meanwhile; the explanation says which.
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
//   1000:0030 creating the host list     1000:0040 writing the host list
//   1000:0050 closing the host list      1000:0060 creating the configuration file
//   1000:0070 writing the configuration  1000:0080 closing the configuration file
//   1000:0090 erasing the configuration file (or querying it before the erase)
//   1000:00A0 a host directory holding a control character, refused before anything is
//             written (error 3, path not found)
//   1000:00B0 a host directory too long for the host list's name, refused before anything
//             is read or written (error 3, path not found)

#include <cstring>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "colour/colour.h"
#include "filehelp/filehelp.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/lockguard.h"
#include "machine/console.h"
#include "machine/ending.h"
#include "machine/runerror.h"
#include "machine/textfile.h"

namespace {

constexpr std::string_view kEntryName = "Vorlan";
constexpr const char* kTitleLine = "`#T`5he `#V`5orlan `#Q`5uessel";

constexpr ErrorPlace kOpenHostList{0x1000, 0x0010};
constexpr ErrorPlace kReadHostList{0x1000, 0x0020};
constexpr ErrorPlace kCreateHostList{0x1000, 0x0030};
constexpr ErrorPlace kWriteHostList{0x1000, 0x0040};
constexpr ErrorPlace kCloseHostList{0x1000, 0x0050};
constexpr ErrorPlace kCreateConfig{0x1000, 0x0060};
constexpr ErrorPlace kWriteConfig{0x1000, 0x0070};
constexpr ErrorPlace kCloseConfig{0x1000, 0x0080};
constexpr ErrorPlace kEraseConfig{0x1000, 0x0090};
constexpr ErrorPlace kControlInHostDir{0x1000, 0x00A0};
constexpr ErrorPlace kHostListNameTooLong{0x1000, 0x00B0};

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

// The whole of the host list as it is now; false (with the failure in error) when it cannot
// be read.
bool ReadHostListBytes(InstallSession& s, std::string& bytes, DosError& error) {
  TextReader reader(*s.machine.files);
  error = reader.Open(HostListName(s));
  if (!error.ok()) return false;
  DosResult<std::string> all = reader.ReadTail();
  DosError closed = reader.Close();
  error = all.ok() ? closed : all.error;
  bytes = std::move(all.value);
  return error.ok();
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

EntryLines LastEntry(const std::vector<std::string>& lines) {
  for (size_t i = lines.size(); i-- > 0;) {
    if (!IsEntryLine(lines[i])) continue;
    bool title = i + 1 < lines.size() && IsActive(lines[i + 1]) && !IsModuleNameLine(lines[i + 1]);
    return {i, title ? size_t{2} : size_t{1}};
  }
  return {};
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
  Machine& m = s.machine;
  HostList list;
  TextReader reader(*m.files);
  CheckDos(m, reader.Open(HostListName(s)), kOpenHostList);
  reader.KeepBytes(&list.bytes);
  // The end is tested after each line, so an empty file yields one empty line.
  for (;;) {
    DosResult<std::string> line = reader.ReadLongLine(true);
    CheckDos(m, line.error, kReadHostList);
    list.lines.push_back(std::move(line.value));
    DosResult<bool> eof = reader.Eof();
    CheckDos(m, eof.error, kReadHostList);
    if (eof.value) break;
  }
  DosResult<std::string> tail = reader.ReadTail();
  CheckDos(m, tail.error, kReadHostList);
  list.tail = std::move(tail.value);
  CheckDos(m, reader.Close(), kCloseHostList);
  return list;
}

std::string HostListBytes(const HostList& list) {
  std::string bytes;
  for (const std::string& line : list.lines) bytes += line + "\r\n";
  return bytes + list.tail;
}

void WriteHostList(InstallSession& s, const HostList& list) {
  Machine& m = s.machine;
  TextWriter writer(*m.files);
  CheckDos(m, writer.Create(HostListName(s)), kCreateHostList);
  for (const std::string& line : list.lines) CheckDos(m, writer.WriteLine(line), kWriteHostList);
  CheckDos(m, writer.WriteRaw(list.tail), kWriteHostList);
  CheckDos(m, writer.Close(), kCloseHostList);
}

HostListState InspectHostList(const HostList& list) {
  HostListState state;
  for (const std::string& line : list.lines) {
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

void EntryEdit::RewriteHostList(InstallSession& s, HostList list) {
  session_ = &s;
  list_ = std::move(list);
  WriteHostList(s, list_);
}

// The host list goes back to the bytes it had before the edit, atomically, unless something
// else changed it since the edit wrote it. What was done is told in the closing lines.
void EntryEdit::PutHostListBack() {
  InstallSession& s = *session_;
  std::vector<std::string>& told = s.machine.closingLines;
  const std::string name = "vorlan-install: the host list " + HostListName(s).str();
  std::string now;
  DosError error;
  if (!ReadHostListBytes(s, now, error)) {
    told.push_back(name +
                   " could not be read to put it back as it was: " + RunErrorExplanation(error));
    return;
  }
  if (now == list_.bytes) return;  // the rewrite never took place
  if (now != HostListBytes(list_)) {
    told.push_back(name +
                   " was not put back as it was: something else changed it meanwhile, and that "
                   "change is kept");
    return;
  }
  TextWriter writer(*s.machine.files);
  error = writer.Create(HostListName(s));
  if (error.ok()) error = writer.WriteRaw(list_.bytes);
  if (error.ok()) error = writer.Close();
  if (!error.ok()) {
    told.push_back(name + " could not be put back as it was: " + RunErrorExplanation(error));
    return;
  }
  told.push_back(name + " was put back as it was before this run");
}

RegisterResult AddModuleEntry(InstallSession& s, EntryEdit& edit,
                              const std::function<void()>& listWritten) {
  Machine& m = s.machine;
  HostList list = ReadHostList(s);
  edit.activeLines = 0;
  for (const std::string& line : list.lines) {
    if (IsEntryLine(line)) return RegisterResult::kListed;
    if (IsActive(line)) ++edit.activeLines;
  }
  if (edit.activeLines > kMaxActiveLines) return RegisterResult::kRefused;

  if (HoldsControlByte(s.HostDir.view())) {
    RunError(m,
             DosError{kDosPathNotFound, "add to the host list the directory", s.HostDir.str(), "",
                      "it holds a control character"},
             kControlInHostDir);
  }
  edit.lines = {"Vorlan * " + s.HostDir.str(), kTitleLine};
  list.lines.insert(list.lines.end(), edit.lines.begin(), edit.lines.end());
  edit.RewriteHostList(s, std::move(list));
  if (listWritten) listWritten();
  WriteConfigRecord(s);
  edit.Commit();
  return RegisterResult::kAdded;
}

bool RemoveModuleEntry(InstallSession& s, EntryEdit& edit, bool eraseConfig) {
  HostList list = ReadHostList(s);
  edit.activeLines = 0;
  for (const std::string& line : list.lines) {
    if (IsActive(line)) ++edit.activeLines;
  }
  EntryLines entry = LastEntry(list.lines);
  if (entry.count == 0) return false;

  auto first = list.lines.begin() + static_cast<std::ptrdiff_t>(entry.first);
  auto last = first + static_cast<std::ptrdiff_t>(entry.count);
  edit.lines.assign(first, last);
  list.lines.erase(first, last);
  edit.RewriteHostList(s, std::move(list));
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
