/*
 * Puts one gate, Before, ahead of the calls handed to inner_. Calls that return a DosResult pass
 * it in Checked, those that return a bare DosError test it themselves; either way an error from
 * Before goes back to the caller and the service below does not see the call.
 */
#include "dosfs/filelayer.h"

// Lets everything through, so a layer that does not override it changes nothing.
DosError FileLayer::Before(const char* /*op*/, const Str255& /*dosName*/) {
  return {};
}

// The call comes as a lambda so that it runs after Before has agreed. It captures the arguments by
// reference, which holds because it is run before the method returns. On a refusal the value
// beside the error is a default one.
template <typename T, typename Call>
DosResult<T> FileLayer::Checked(const char* op, const Str255& dosName, Call call) {
  DosResult<T> result;
  result.error = Before(op, dosName);
  if (!result.ok()) return result;
  return call();
}

DosResult<FileAttr> FileLayer::GetAttr(const Str255& dosName) {
  return Checked<FileAttr>("get attributes", dosName, [&] { return inner_.GetAttr(dosName); });
}

DosError FileLayer::Erase(const Str255& dosName) {
  DosError error = Before("erase", dosName);
  return error.ok() ? inner_.Erase(dosName) : error;
}

DosResult<FileHandle> FileLayer::OpenRead(const Str255& dosName) {
  return Checked<FileHandle>("open", dosName, [&] { return inner_.OpenRead(dosName); });
}

DosResult<FileHandle> FileLayer::Create(const Str255& dosName) {
  return Checked<FileHandle>("create", dosName, [&] { return inner_.Create(dosName); });
}

// Gives Before the same op as Create, so an override cannot tell the two apart by it.
DosError FileLayer::CreateNew(const Str255& dosName) {
  DosError error = Before("create", dosName);
  return error.ok() ? inner_.CreateNew(dosName) : error;
}

DosResult<size_t> FileLayer::Read(FileHandle h, void* buf, size_t n) {
  return Checked<size_t>("read", "", [&] { return inner_.Read(h, buf, n); });
}

DosResult<uint64_t> FileLayer::FileSize(FileHandle h) {
  return Checked<uint64_t>("get the size", "", [&] { return inner_.FileSize(h); });
}

DosResult<ReplaceResult> FileLayer::Replace(FileHandle read, std::string_view expected,
                                            std::string_view bytes) {
  return Checked<ReplaceResult>("replace", "",
                                [&] { return inner_.Replace(read, expected, bytes); });
}

DosResult<ReplaceResult> FileLayer::Restore(FileHandle read) {
  return Checked<ReplaceResult>("restore", "", [&] { return inner_.Restore(read); });
}

DosError FileLayer::Write(FileHandle h, const void* buf, size_t n) {
  DosError error = Before("write", "");
  return error.ok() ? inner_.Write(h, buf, n) : error;
}

DosError FileLayer::Close(FileHandle h) {
  DosError error = Before("close", "");
  if (error.ok()) return inner_.Close(h);
  // inner_.Close is not reached on this way, so this is what lets go of h; the caller still gets
  // the error of Before.
  inner_.Abandon(h);
  return error;
}

DosResult<FolderSearch> FileLayer::FindFolders(std::string_view fileName, int maxDepth) {
  return Checked<FolderSearch>("search", "",
                               [&] { return inner_.FindFolders(fileName, maxDepth); });
}
