/*
 * Both doubles count calls and compare the count with failAt_, so a test can first run without a
 * fault to learn the count, then fail each operation in turn. FaultInjectingFiles decides in
 * Before and remembers handles whose write failed until Close or Abandon. FaultyFileSystem asks
 * Fails before forwarding a write point, and a failed call other than Close never reaches the
 * inner file system.
 */
#include "tests/faultfiles.h"

DosError FaultInjectingFiles::Before(const char* op, const Str255& dosName) {
  // Counting starts at 1, so the default failAt_ of 0 injects nothing.
  injected_ = ++count_ == failAt_;
  if (!injected_) return {};
  return DosError{failCode_, op, dosName.str(), "",
                  "injected failure of operation " + std::to_string(count_)};
}

DosError FaultInjectingFiles::Write(FileHandle h, const void* buf, size_t n) {
  DosError error = FileLayer::Write(h, buf, n);
  // Read at once, because the next counted call overwrites injected_.
  if (injected_) failedWrites_.insert(h);
  return error;
}

DosError FaultInjectingFiles::Close(FileHandle h) {
  if (failedWrites_.erase(h) == 0) return FileLayer::Close(h);
  DosError error = Before("close", "");
  // If write 3 was failed, this close is operation 4 and Before passes it, yet it must still
  // report failCode_.
  if (error.ok())
    error = DosError{failCode_, "close", "", "", "an earlier write of this file failed"};
  inner_.Abandon(h);
  return error;
}

void FaultInjectingFiles::Abandon(FileHandle h) noexcept {
  // Drops the mark so a later file with the same handle value can close normally.
  failedWrites_.erase(h);
  inner_.Abandon(h);
}

const DiskFault kDiskFaults[3] = {
    {"ENOSPC", FsError{FsFault::kNoSpace, 0, "No space left on device"}, true},
    {"EDQUOT", FsError{FsFault::kNoSpace, 0, "Disk quota exceeded"}, true},
    {"EIO", FsError{FsFault::kOther, 0, "Input/output error"}, false},
};

bool FaultyFileSystem::Fails(bool needsSpace) {
  ++count_;
  // With failAt_ 2 and a full disk, a Write at point 3 fails too, but a Close there passes.
  return count_ == failAt_ || (needsSpace && fault_.full && failed());
}

FsResult<size_t> FaultyFileSystem::Write(FsHandle file, const void* buf, size_t n) {
  if (Fails(true)) return {0, fault_.error};
  return inner_->Write(file, buf, n);
}

FsError FaultyFileSystem::Sync(FsHandle file) {
  if (Fails(true)) return fault_.error;
  return inner_->Sync(file);
}

FsError FaultyFileSystem::Close(FsHandle file) {
  bool fails = Fails(false);
  // Runs even when the fault is due, so the inner handle is not leaked.
  FsError closed = inner_->Close(file);
  return fails ? fault_.error : closed;
}

FsError FaultyFileSystem::SyncFolder(const FsFolder& folder) {
  if (Fails(false)) return fault_.error;
  return inner_->SyncFolder(folder);
}

FsResult<FsHandle> FaultyFileSystem::CreateExclusive(const FsFolder& folder,
                                                     const std::string& name) {
  if (Fails(true)) return {kNoFile, fault_.error};
  return inner_->CreateExclusive(folder, name);
}

FsError FaultyFileSystem::Link(FsHandle file, const FsFolder& folder, const std::string& name) {
  if (Fails(true)) return fault_.error;
  return inner_->Link(file, folder, name);
}

FsError FaultyFileSystem::Replace(const FsFolder& folder, const std::string& from,
                                  const std::string& to, const FsEntry* old) {
  if (Fails(false)) return fault_.error;
  return inner_->Replace(folder, from, to, old);
}

FsError FaultyFileSystem::Exchange(const FsFolder& folder, const std::string& a,
                                   const std::string& b) {
  if (Fails(false)) return fault_.error;
  return inner_->Exchange(folder, a, b);
}
