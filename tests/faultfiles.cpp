#include "tests/faultfiles.h"

DosError FaultInjectingFiles::Before(const char* op, const Str255& dosName) {
  injected_ = ++count_ == failAt_;
  if (!injected_) return {};
  return DosError{failCode_, op, dosName.str(), "",
                  "injected failure of operation " + std::to_string(count_)};
}

DosError FaultInjectingFiles::Write(FileHandle h, const void* buf, size_t n) {
  DosError error = FileLayer::Write(h, buf, n);
  if (injected_) failedWrites_.insert(h);
  return error;
}

DosError FaultInjectingFiles::Close(FileHandle h) {
  if (failedWrites_.erase(h) == 0) return FileLayer::Close(h);
  DosError error = Before("close", "");
  if (error.ok())
    error = DosError{failCode_, "close", "", "", "an earlier write of this file failed"};
  inner_.Abandon(h);
  return error;
}

void FaultInjectingFiles::Abandon(FileHandle h) {
  failedWrites_.erase(h);
  inner_.Abandon(h);
}
