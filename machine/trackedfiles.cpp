// The files a run wrote and erased, kept track of, and the dry run that holds them in memory.
//
// A file is known by the host path its name leads to, the last component taken without
// regard to letter case: "\Vorlan.Cfg" and "\Vorlan.cfg" are one file before it exists too.
// A dry run refuses what the real service would refuse for what it can see without writing:
// a missing folder, a directory or a read-only file in the way.

#include "machine/trackedfiles.h"

#include <algorithm>
#include <cstring>

#include "machine/asciicase.h"

namespace {

// Only the last component is raised to capitals: "/dos/Vorlan.Cfg" gives "/dos/VORLAN.CFG". A path
// without a slash is raised whole.
std::string KeyOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return hostPath.substr(0, start) + AsciiUpper(std::string_view(hostPath).substr(start));
}

DosError Refused(int code, const char* op, const Str255& dosName, const std::string& hostPath,
                 const char* why) {
  return DosError{code, op, dosName.str(), hostPath, why};
}

}  // namespace

// Compares, for each touched file, its state before the run's first change with its state now, so
// steps in between vanish. A file erased and then created again with other bytes is one kReplaced;
// with the same bytes it is left out.
std::vector<TrackedFiles::Change> TrackedFiles::Changes() const {
  std::vector<std::pair<size_t, Change>> ordered;
  for (const auto& [key, t] : touched_) {
    if (!t.existedBefore && !t.existsNow) continue;
    if (t.existedBefore && t.existsNow && t.bytesKnown) {
      auto was = before_.find(key);
      if (was != before_.end() && was->second == t.bytes) continue;  // put back as it was
    }
    Change::Kind kind = !t.existsNow      ? Change::kErased
                        : t.existedBefore ? Change::kReplaced
                                          : Change::kCreated;
    // An erased file is named as it was first seen, any other by its latest location.
    const FileLocation& at = kind == Change::kErased ? t.first : t.where;
    ordered.push_back({t.order, Change{kind, at.dosPath, at.hostPath}});
  }
  // The map's own order says nothing of time; t.order restores the sequence of first changes.
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Change> changes;
  for (auto& [order, change] : ordered) changes.push_back(std::move(change));
  return changes;
}

// Bytes may come in pieces of any length: "ab" then "c" gives the same result as "abc". That lets
// a file read in 4096-byte blocks be compared with content added at once.
void TrackedFiles::Fingerprint::Add(std::string_view bytes) {
  size += bytes.size();
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
}

// Must come after Note for the same key: Note clears bytesKnown, and an entry first made here
// would lack its order and first location.
void TrackedFiles::Wrote(const std::string& key, std::string_view bytes) {
  Touched& t = touched_[key];
  t.bytesKnown = true;
  t.bytes = {};
  t.bytes.Add(bytes);
}

void TrackedFiles::Note(const std::string& key, const FileLocation& where, bool existedBefore,
                        bool existsNow) {
  auto [it, fresh] = touched_.try_emplace(key);
  Touched& t = it->second;
  if (fresh) {
    t.order = touched_.size();
    t.existedBefore = existedBefore;
    t.first = where;
  }
  t.existsNow = existsNow;
  t.written = t.written || existsNow;
  t.bytesKnown = false;  // told again by Wrote after a Close
  t.where = where;
}

// Before the first change of a file that is there, its bytes are read and kept: a file
// rewritten to them again was not changed. What cannot be read is not kept, and the file
// counts as changed.
void TrackedFiles::KeepBytesBefore(const std::string& key, const Str255& dosName) {
  if (touched_.count(key)) return;
  // An earlier Create or Replace that came to nothing may have left a fingerprint; it must not
  // stand in for the present bytes if the read below fails.
  before_.erase(key);
  DosResult<FileHandle> h = inner_.OpenRead(dosName);
  if (!h.ok()) return;
  Fingerprint bytes;
  char buf[4096];
  for (;;) {
    DosResult<size_t> got = inner_.Read(h.value, buf, sizeof buf);
    if (!got.ok()) {
      inner_.Close(h.value);
      return;
    }
    if (got.value == 0) break;
    bytes.Add(std::string_view(buf, got.value));
  }
  if (inner_.Close(h.value).ok()) before_[key] = bytes;
}

const TrackedFiles::Held* TrackedFiles::HeldFor(const std::string& key) const {
  auto it = held_.find(key);
  return it == held_.end() ? nullptr : &it->second;
}

// Whether a file of the name is there as seen through this service.
bool TrackedFiles::ExistsBelow(const Str255& dosName) {
  DosResult<FileAttr> attr = GetAttr(dosName);
  return attr.ok() && !attr.value.directory;
}

FileHandle TrackedFiles::Keep(Open open) {
  FileHandle h = nextHandle_++;
  open_.emplace(h, std::move(open));
  return h;
}

DosResult<FileAttr> TrackedFiles::GetAttr(const Str255& dosName) {
  if (dryRun()) {
    DosResult<FileLocation> where = inner_.Locate(dosName);
    if (where.ok()) {
      if (const Held* held = HeldFor(KeyOf(where.value.hostPath))) {
        DosResult<FileAttr> result;
        if (!held->exists) {
          result.error = Refused(kDosFileNotFound, "get attributes", dosName, where.value.hostPath,
                                 "No such file or directory");
        }
        return result;
      }
    }
  }
  return inner_.GetAttr(dosName);
}

DosError TrackedFiles::Erase(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.Erase(dosName);  // fails as the name leads nowhere
  std::string key = KeyOf(where.value.hostPath);
  if (!dryRun()) {
    KeepBytesBefore(key, dosName);
    DosError error = inner_.Erase(dosName);
    if (error.ok()) Note(key, where.value, true, false);
    return error;
  }
  const Held* held = HeldFor(key);
  if (!held) {
    DosResult<FileAttr> attr = inner_.GetAttr(dosName);
    if (!attr.ok()) {
      attr.error.op = "erase";
      return attr.error;
    }
    if (attr.value.directory) {
      return Refused(kDosAccessDenied, "erase", dosName, where.value.hostPath, "Is a directory");
    }
    if (attr.value.readOnly) {
      return Refused(kDosAccessDenied, "erase", dosName, where.value.hostPath, "read-only file");
    }
  } else if (!held->exists) {
    return Refused(kDosFileNotFound, "erase", dosName, where.value.hostPath,
                   "No such file or directory");
  }
  KeepBytesBefore(key, dosName);
  held_[key] = Held{};
  Note(key, where.value, true, false);
  return {};
}

DosResult<FileHandle> TrackedFiles::OpenRead(const Str255& dosName) {
  if (dryRun()) {
    DosResult<FileLocation> where = inner_.Locate(dosName);
    if (where.ok()) {
      std::string key = KeyOf(where.value.hostPath);
      if (const Held* held = HeldFor(key)) {
        DosResult<FileHandle> result;
        if (!held->exists) {
          result.error = Refused(kDosFileNotFound, "open", dosName, where.value.hostPath,
                                 "No such file or directory");
          return result;
        }
        Open open;
        open.key = key;
        open.dosName = dosName;
        open.content = held->content;
        result.value = Keep(std::move(open));
        return result;
      }
    }
  }
  DosResult<FileHandle> result = inner_.OpenRead(dosName);
  if (result.ok()) reads_[result.value] = dosName;
  return result;
}

DosResult<FileHandle> TrackedFiles::Create(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.Create(dosName);  // fails as the name leads nowhere
  Open open;
  open.key = KeyOf(where.value.hostPath);
  open.dosName = dosName;
  open.created = true;
  open.existed = ExistsBelow(dosName);
  if (open.existed) KeepBytesBefore(open.key, dosName);
  if (!dryRun()) {
    DosResult<FileHandle> result = inner_.Create(dosName);
    if (result.ok()) open_.emplace(result.value, std::move(open));
    return result;
  }
  DosResult<FileHandle> result;
  if (!HeldFor(open.key)) {
    DosResult<FileAttr> attr = inner_.GetAttr(dosName);
    if (attr.ok() && attr.value.directory) {
      result.error =
          Refused(kDosAccessDenied, "create", dosName, where.value.hostPath, "Is a directory");
      return result;
    }
    if (attr.ok() && attr.value.readOnly) {
      result.error =
          Refused(kDosAccessDenied, "create", dosName, where.value.hostPath, "read-only file");
      return result;
    }
  }
  result.value = Keep(std::move(open));
  return result;
}

DosError TrackedFiles::CreateNew(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.CreateNew(dosName);  // fails as the name leads nowhere
  std::string key = KeyOf(where.value.hostPath);
  if (!dryRun()) {
    DosError error = inner_.CreateNew(dosName);
    if (error.ok()) {
      DosResult<FileLocation> made = inner_.Locate(dosName);
      Note(key, made.ok() ? made.value : where.value, false, true);
    }
    return error;
  }
  if (ExistsBelow(dosName) || (!HeldFor(key) && inner_.GetAttr(dosName).ok())) {
    return Refused(kDosAccessDenied, "create", dosName, where.value.hostPath, "File exists");
  }
  held_[key] = Held{true, ""};
  Note(key, where.value, false, true);
  return {};
}

DosResult<size_t> TrackedFiles::Read(FileHandle h, void* buf, size_t n) {
  auto it = open_.find(h);
  if (!dryRun() || it == open_.end()) return inner_.Read(h, buf, n);
  Open& open = it->second;
  DosResult<size_t> result;
  if (open.created) {
    result.error = Refused(kDosAccessDenied, "read", open.dosName, "", "file is open for writing");
    return result;
  }
  size_t got = std::min(n, open.content.size() - open.readAt);
  std::memcpy(buf, open.content.data() + open.readAt, got);
  open.readAt += got;
  result.value = got;
  return result;
}

DosResult<uint64_t> TrackedFiles::FileSize(FileHandle h) {
  auto it = open_.find(h);
  if (!dryRun() || it == open_.end()) return inner_.FileSize(h);
  DosResult<uint64_t> result;
  result.value = it->second.content.size();
  return result;
}

DosResult<ReplaceResult> TrackedFiles::Replace(FileHandle read, std::string_view expected,
                                               std::string_view bytes) {
  DosResult<ReplaceResult> result;
  auto own = open_.find(read);
  bool held = dryRun() && own != open_.end();
  auto name = reads_.find(read);
  if (!held && name == reads_.end()) return inner_.Replace(read, expected, bytes);
  Str255 dosName = held ? own->second.dosName : name->second;
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) {
    result.error = where.error;
    return result;
  }
  std::string key = KeyOf(where.value.hostPath);
  if (!touched_.count(key)) {
    before_[key] = {};
    before_[key].Add(expected);
  }
  if (!dryRun()) {
    result = inner_.Replace(read, expected, bytes);
    if (!result.ok() || result.value != ReplaceResult::kReplaced) return result;
  } else if (held) {
    // Nothing else writes what a dry run holds.
    if (own->second.content != expected) {
      result.value = ReplaceResult::kChanged;
      return result;
    }
  } else {
    DosResult<FileAttr> attr = inner_.GetAttr(dosName);
    if (attr.ok() && attr.value.readOnly) {
      result.error =
          Refused(kDosAccessDenied, "replace", dosName, where.value.hostPath, "read-only file");
      return result;
    }
  }
  if (dryRun()) held_[key] = Held{true, std::string(bytes)};
  Note(key, where.value, true, true);
  Wrote(key, bytes);
  result.value = ReplaceResult::kReplaced;
  return result;
}

DosError TrackedFiles::Write(FileHandle h, const void* buf, size_t n) {
  auto it = open_.find(h);
  if (it == open_.end()) return inner_.Write(h, buf, n);
  if (!dryRun()) {
    DosError error = inner_.Write(h, buf, n);
    if (error.ok()) it->second.content.append(static_cast<const char*>(buf), n);
    return error;
  }
  if (!it->second.created) {
    return Refused(kDosAccessDenied, "write", it->second.dosName, "", "file is open for reading");
  }
  it->second.content.append(static_cast<const char*>(buf), n);
  return {};
}

DosError TrackedFiles::Close(FileHandle h) {
  auto it = open_.find(h);
  if (it == open_.end()) {
    reads_.erase(h);
    return inner_.Close(h);
  }
  Open open = std::move(it->second);
  open_.erase(it);
  if (!dryRun()) {
    DosError error = inner_.Close(h);
    if (error.ok()) {
      DosResult<FileLocation> where = inner_.Locate(open.dosName);
      if (where.ok()) {
        Note(open.key, where.value, open.existed, true);
        Wrote(open.key, std::move(open.content));
      }
    }
    return error;
  }
  if (open.created) {
    held_[open.key] = Held{true, open.content};
    DosResult<FileLocation> where = inner_.Locate(open.dosName);
    if (where.ok()) {
      Note(open.key, where.value, open.existed, true);
      Wrote(open.key, std::move(open.content));
    }
  }
  return {};
}

void TrackedFiles::Abandon(FileHandle h) {
  reads_.erase(h);
  auto it = open_.find(h);
  if (it == open_.end() || !dryRun()) {
    if (it != open_.end()) open_.erase(it);
    inner_.Abandon(h);
    return;
  }
  open_.erase(it);
}

std::string ChangeLine(const TrackedFiles::Change& change, bool dryRun) {
  const char* verb = nullptr;
  // A new kind needs its own case here, as verb starts out null.
  switch (change.kind) {
    case TrackedFiles::Change::kCreated:
      verb = dryRun ? "would create " : "created ";
      break;
    case TrackedFiles::Change::kReplaced:
      verb = dryRun ? "would write " : "wrote ";
      break;
    case TrackedFiles::Change::kErased:
      verb = dryRun ? "would erase " : "erased ";
      break;
  }
  return verb + change.dosPath + " (" + change.hostPath + ")";
}
