// The host list: its lines, the module's entry among them, its reading and its rewrite.
//
// Where this differs from what a reader might expect, on purpose:
// - The host list is held whole, however many lines it has.
// - A line longer than 255 characters is kept whole, a lone LF ends a line as CR and CR LF
//   do, and the bytes from a Ctrl-Z on are written back after the lines: rewriting the list
//   never drops a byte of it (line ends become CR LF).
// - Another program (the game, an editor, the emulator) may write the list while this one
//   edits it: the list is replaced only while it still holds the bytes read, else it is read
//   again and the edit made anew, up to five times; a list that keeps changing is left alone
//   and the run ends with error 32 (sharing violation), or 5 (access denied) when its name
//   held another file every time.
// - A host list over 1 MiB is refused with error 8 (not enough memory) before anything is
//   written; the list is never held in memory more than about three times over.
// - The module's entry is its name line, "Vorlan", blanks, "*" at the start of an active line,
//   not any line that holds the word: a comment or another module's line that mentions it is
//   never taken for the entry.
//
// Run-time error places of this unit (segment 1000, shared with the registration):
//   1000:0010 opening the host list      1000:0020 reading the host list
//   1000:0030 replacing the host list (its new file made, written and put in place)
//   1000:00B0 a host directory too long for the host list's name, refused before anything
//             is read or written (error 3, path not found)
//   1000:00C0 the host list kept changing while it was rewritten (error 32), or its name
//             held another file each time (error 5)
//   1000:00D0 a host list over 1 MiB (error 8)

#include "installer/hostlist.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/asciicase.h"
#include "dosfs/fileservice.h"
#include "machine/runerror.h"

namespace {

constexpr std::string_view kEntryName = "Vorlan";

constexpr ErrorPlace kOpenHostList{0x1000, 0x0010};
constexpr ErrorPlace kReadHostList{0x1000, 0x0020};
constexpr ErrorPlace kReplaceHostList{0x1000, 0x0030};
constexpr ErrorPlace kHostListNameTooLong{0x1000, 0x00B0};
constexpr ErrorPlace kHostListKeptChanging{0x1000, 0x00C0};
constexpr ErrorPlace kHostListTooLarge{0x1000, 0x00D0};
// How often an edit is made anew on a list that another program changed meanwhile.
constexpr int kRewriteTries = 5;
constexpr int kCtrlZ = 26;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Whether blanks and then "*" follow position i of line.
bool StarFollows(std::string_view line, size_t i) {
  size_t start = i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i > start && i < line.size() && line[i] == '*';
}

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

}  // namespace

bool IsActive(std::string_view line) {
  return line.empty() || line[0] != ';';
}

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
    result.failure = {replaced.error, kReplaceHostList};
    if (replaced.value == ReplaceResult::kReplaced) {
      result.before = std::move(list.bytes);
      result.written = std::move(*edited);
      result.replaced = true;
      result.held = list.handle;
      list.handle = -1;
      return result;
    }
    if (!replaced.ok()) return result;
    swapped = replaced.value == ReplaceResult::kOtherFile;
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

bool HoldsControlByte(std::string_view dir) {
  for (char c : dir) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

bool IsEntryLine(std::string_view line) {
  return line.starts_with(kEntryName) && StarFollows(line, kEntryName.size());
}

std::string EntryNameLine(std::string_view dir) {
  return std::string(kEntryName) + " * " + std::string(dir);
}

std::string_view EntryFolder(std::string_view nameLine) {
  size_t i = nameLine.find('*');
  if (i == std::string_view::npos) return {};
  ++i;
  while (i < nameLine.size() && IsBlank(nameLine[i])) ++i;
  size_t end = nameLine.size();
  while (end > i && IsBlank(nameLine[end - 1])) --end;
  return nameLine.substr(i, end - i);
}

ModuleEntry FindModuleEntry(std::string_view bytes, std::string_view dir) {
  ModuleEntry found;
  HostListLines lines(bytes);
  std::string_view line;
  while (lines.Next(line) && !found.namesDir) {
    if (!IsEntryLine(line)) continue;
    std::string_view folder = EntryFolder(line);
    found = {true, static_cast<size_t>(line.data() - bytes.data()), line.size(),
             std::string(folder), SameAsciiCaseBlind(folder, dir)};
  }
  return found;
}

std::string RenamedEntry(std::string_view bytes, const ModuleEntry& entry,
                         std::string_view nameLine) {
  std::string out(bytes.substr(0, entry.at));
  out.append(nameLine);
  out.append(bytes.substr(entry.at + entry.size));
  return out;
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
