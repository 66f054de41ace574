// The files a run wrote and erased, kept track of.
//
// A file is known by the host path its name leads to, the last component taken without
// regard to letter case: "\Vorlan.Cfg" and "\Vorlan.cfg" are one file before it exists too.

#include "dosfs/trackedfiles.h"

#include <algorithm>

#include "base/asciicase.h"

namespace {

// Only the last component is folded: "/srv/Bbs/a.Dat" becomes "/srv/Bbs/A.DAT". Directories keep
// their case, so equal names in "/srv/Bbs" and "/srv/bbs" stay two files. The key serves for
// lookup; paths shown to the operator come from FileLocation.
std::string KeyOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return hostPath.substr(0, start) + AsciiUpper(std::string_view(hostPath).substr(start));
}

}  // namespace

// Judges each touched file by its state before the first change and its state now, then sorts by
// order, because the map itself runs by key.
std::vector<TrackedFiles::Change> TrackedFiles::Changes() const {
  std::vector<std::pair<size_t, Change>> ordered;
  for (const auto& [key, t] : touched_) {
    if (!t.existedBefore && !t.existsNow) continue;
    // Bytes are compared only when the last contents are known; otherwise the file is reported as
    // replaced.
    if (t.existedBefore && t.existsNow && t.bytesKnown) {
      auto was = before_.find(key);
      if (was != before_.end() && was->second == t.bytes) continue;  // put back as it was
    }
    Change::Kind kind = !t.existsNow      ? Change::kErased
                        : t.existedBefore ? Change::kReplaced
                                          : Change::kCreated;
    const FileLocation& at = kind == Change::kErased ? t.first : t.where;
    ordered.push_back({t.order, Change{kind, at.dosPath, at.hostPath}});
  }
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Change> changes;
  for (auto& [order, change] : ordered) changes.push_back(std::move(change));
  return changes;
}

// Works byte by byte on the running hash, so contents added in several pieces give the same
// fingerprint as the whole added at once.
void TrackedFiles::Fingerprint::Add(std::string_view bytes) {
  size += bytes.size();
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
}

// Call after Note, which sets up the entry's order and first state and clears bytesKnown. The
// fingerprint starts afresh, as the bytes given are the whole new content.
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
  // The first state is set once and later calls leave it alone. A file that was there, erased and
  // then created again thus counts as replaced, while one created and then rewritten still counts
  // as created.
  if (fresh) {
    // The size already includes the new entry, so the first file gets 1. Entries are not removed,
    // so no two share a number.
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
  // An earlier attempt may have kept a fingerprint and then failed to change the file. It is
  // dropped, so that a failed read now cannot leave the old one standing.
  before_.erase(key);
  Fingerprint bytes;
  if (BytesNow(dosName, bytes)) before_[key] = bytes;
}

// Reads through the inner service, so this handle does not enter reads_. On false, bytes may hold
// part of the file and must not be used.
bool TrackedFiles::BytesNow(const Str255& dosName, Fingerprint& bytes) {
  DosResult<FileHandle> h = inner_.OpenRead(dosName);
  if (!h.ok()) return false;
  char buf[4096];
  for (;;) {
    DosResult<size_t> got = inner_.Read(h.value, buf, sizeof buf);
    if (!got.ok()) {
      inner_.Close(h.value);
      return false;
    }
    if (got.value == 0) break;
    bytes.Add(std::string_view(buf, got.value));
  }
  return inner_.Close(h.value).ok();
}

DosError TrackedFiles::Erase(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.Erase(dosName);  // fails as the name leads nowhere
  std::string key = KeyOf(where.value.hostPath);
  // Location and bytes must be taken before the erase, since afterwards there is nothing left to
  // read. Note follows only when the erase succeeded.
  KeepBytesBefore(key, dosName);
  DosError error = inner_.Erase(dosName);
  if (error.ok()) Note(key, where.value, true, false);
  return error;
}

DosResult<FileHandle> TrackedFiles::OpenRead(const Str255& dosName) {
  DosResult<FileHandle> result = inner_.OpenRead(dosName);
  // Replace and Restore are given only a handle; this is how they find the name again.
  if (result.ok()) reads_[result.value] = dosName;
  return result;
}

DosResult<FileHandle> TrackedFiles::Create(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.Create(dosName);  // fails as the name leads nowhere
  Created file;
  file.key = KeyOf(where.value.hostPath);
  file.dosName = dosName;
  DosResult<FileAttr> attr = inner_.GetAttr(dosName);
  file.existed = attr.ok() && !attr.value.directory;
  // Must come before the inner Create, while the old contents can still be read under the name.
  if (file.existed) KeepBytesBefore(file.key, dosName);
  DosResult<FileHandle> result = inner_.Create(dosName);
  // Nothing is noted yet: the file becomes a change at a successful Close, and an abandoned one
  // leaves no trace.
  if (result.ok()) created_.emplace(result.value, std::move(file));
  return result;
}

DosError TrackedFiles::CreateNew(const Str255& dosName) {
  DosResult<FileLocation> where = inner_.Locate(dosName);
  if (!where.ok()) return inner_.CreateNew(dosName);  // fails as the name leads nowhere
  DosError error = inner_.CreateNew(dosName);
  if (error.ok()) {
    // Located again so that the paths reported are those of the file now made; if that fails, the
    // earlier location serves. The key stays the one from before the creation.
    DosResult<FileLocation> made = inner_.Locate(dosName);
    Note(KeyOf(where.value.hostPath), made.ok() ? made.value : where.value, false, true);
  }
  return error;
}

DosResult<ReplaceResult> TrackedFiles::Replace(FileHandle read, std::string_view expected,
                                               std::string_view bytes) {
  auto name = reads_.find(read);
  if (name == reads_.end()) return inner_.Replace(read, expected, bytes);
  DosResult<ReplaceResult> result;
  DosResult<FileLocation> where = inner_.Locate(name->second);
  if (!where.ok()) {
    result.error = where.error;
    return result;
  }
  std::string key = KeyOf(where.value.hostPath);
  // For a file not touched yet, the expected bytes stand for its earlier contents, which spares
  // reading it. If the replacement does not happen, a later KeepBytesBefore discards them.
  if (!touched_.count(key)) {
    before_[key] = {};
    before_[key].Add(expected);
  }
  result = inner_.Replace(read, expected, bytes);
  // With an error too: the new file took the name.
  if (result.value != ReplaceResult::kReplaced) return result;
  Note(key, where.value, true, true);
  Wrote(key, bytes);
  return result;
}

DosResult<ReplaceResult> TrackedFiles::Restore(FileHandle read) {
  DosResult<ReplaceResult> result = inner_.Restore(read);
  auto name = reads_.find(read);
  if (result.value != ReplaceResult::kReplaced || name == reads_.end()) return result;
  DosResult<FileLocation> where = inner_.Locate(name->second);
  if (!where.ok()) return result;
  // The file displaced is back, with whatever another program appended to it meanwhile.
  std::string key = KeyOf(where.value.hostPath);
  Note(key, where.value, true, true);
  Fingerprint bytes;
  // The contents are read back, as they are not passed in here. If they match the fingerprint in
  // before_, Changes leaves the file out.
  if (BytesNow(name->second, bytes)) {
    touched_[key].bytesKnown = true;
    touched_[key].bytes = bytes;
  }
  return result;
}

DosError TrackedFiles::Write(FileHandle h, const void* buf, size_t n) {
  DosError error = inner_.Write(h, buf, n);
  auto it = created_.find(h);
  // Only bytes the inner service accepted are collected, and only for files opened by Create. They
  // stay in memory until Close or Abandon.
  if (error.ok() && it != created_.end()) {
    it->second.content.append(static_cast<const char*>(buf), n);
  }
  return error;
}

DosError TrackedFiles::Close(FileHandle h) {
  auto it = created_.find(h);
  if (it == created_.end()) {
    reads_.erase(h);
    return inner_.Close(h);
  }
  // Taken out of the map before the inner Close, so that no entry outlives its handle, even when
  // closing fails. A failed Close notes no change.
  Created file = std::move(it->second);
  created_.erase(it);
  DosError error = inner_.Close(h);
  if (error.ok()) {
    DosResult<FileLocation> where = inner_.Locate(file.dosName);
    if (where.ok()) {
      Note(file.key, where.value, file.existed, true);
      Wrote(file.key, file.content);
    }
  }
  return error;
}

void TrackedFiles::Abandon(FileHandle h) noexcept {
  reads_.erase(h);
  created_.erase(h);
  inner_.Abandon(h);
}

std::string ChangeLine(const TrackedFiles::Change& change, bool dryRun) {
  // The switch must cover every kind, since a null verb cannot be joined to the path.
  const char* verb = nullptr;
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
