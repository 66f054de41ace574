/*
 * Puts a counter in front of another file service and turns one chosen call into an injected
 * error. Each counted method asks Fails first and returns at once if told to, so the failing call
 * never reaches the inner service. Write and Close also share a set of handles, which carries a
 * failed write forward to the close of the same file.
 */
#include "tests/faultfiles.h"

// Must be called exactly once per operation, since asking is what advances the count. After
// FailAt(3, code), calls 1 and 2 pass, call 3 fails and call 4 passes again. With failAt_ left at
// 0 nothing fails, as the first call already counts as 1.
bool FaultInjectingFiles::Fails(DosError& error, const char* op, const Str255& name) {
  if (++count_ != failAt_) return false;
  error = DosError{failCode_, op, name.str(), "",
                   "injected failure of operation " + std::to_string(count_)};
  return true;
}

DosResult<FileAttr> FaultInjectingFiles::GetAttr(const Str255& dosName) {
  DosResult<FileAttr> result;
  if (Fails(result.error, "get attributes", dosName)) return result;
  return inner_.GetAttr(dosName);
}

DosError FaultInjectingFiles::Erase(const Str255& dosName) {
  DosError error;
  if (Fails(error, "erase", dosName)) return error;
  return inner_.Erase(dosName);
}

DosResult<FileHandle> FaultInjectingFiles::OpenRead(const Str255& dosName) {
  DosResult<FileHandle> result;
  if (Fails(result.error, "open", dosName)) return result;
  return inner_.OpenRead(dosName);
}

DosResult<FileHandle> FaultInjectingFiles::Create(const Str255& dosName) {
  DosResult<FileHandle> result;
  if (Fails(result.error, "create", dosName)) return result;
  return inner_.Create(dosName);
}

DosError FaultInjectingFiles::CreateNew(const Str255& dosName) {
  DosError error;
  if (Fails(error, "create", dosName)) return error;
  return inner_.CreateNew(dosName);
}

DosResult<size_t> FaultInjectingFiles::Read(FileHandle h, void* buf, size_t n) {
  DosResult<size_t> result;
  if (Fails(result.error, "read", "")) return result;
  return inner_.Read(h, buf, n);
}

DosResult<uint64_t> FaultInjectingFiles::FileSize(FileHandle h) {
  DosResult<uint64_t> result;
  if (Fails(result.error, "get the size", "")) return result;
  return inner_.FileSize(h);
}

DosResult<ReplaceResult> FaultInjectingFiles::Replace(FileHandle read, std::string_view expected,
                                                      std::string_view bytes) {
  DosResult<ReplaceResult> result;
  if (Fails(result.error, "replace", "")) return result;
  return inner_.Replace(read, expected, bytes);
}

DosError FaultInjectingFiles::Write(FileHandle h, const void* buf, size_t n) {
  DosError error;
  if (Fails(error, "write", "")) {
    // The inner service never saw this write, so its own Close could not know that data is
    // lacking; the handle is remembered here instead.
    failedWrites_.insert(h);
    return error;
  }
  return inner_.Write(h, buf, n);
}

DosError FaultInjectingFiles::Close(FileHandle h) {
  DosError error;
  // Asked even when an earlier write already dooms this close, so that the close still takes its
  // number in the count.
  bool failed = Fails(error, "close", "");
  // If the write was operation 5 and failed, this close is operation 6 and passes the count, yet
  // it fails here with the same code.
  if (!failed && failedWrites_.count(h)) {
    failed = true;
    error = DosError{failCode_, "close", "", "", "an earlier write of this file failed"};
  }
  if (!failed) return inner_.Close(h);
  // Without this, a later file given the same handle value would fail at its close too.
  failedWrites_.erase(h);
  inner_.Abandon(h);
  return error;
}

void FaultInjectingFiles::Abandon(FileHandle h) {
  failedWrites_.erase(h);
  inner_.Abandon(h);
}
