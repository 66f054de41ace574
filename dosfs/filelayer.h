#pragma once
// A file service over another: a layer that watches, checks or changes some of its calls.

#include "dosfs/dosfiles.h"

// Passes every call on to the service below it. Before runs ahead of each call but Abandon
// and Locate, which always go through so that a way out can let go of what it opened; an
// error it returns fails the call instead (a failed Close abandons the file, so that a
// created one never takes the old one's place). A layer overrides Before for what it does
// ahead of every call, and the calls it changes beyond that.
class FileLayer : public FileService {
 public:
  explicit FileLayer(FileService& inner) : inner_(inner) {}

  DosResult<FileAttr> GetAttr(const Str255& dosName) override;
  DosError Erase(const Str255& dosName) override;
  DosResult<FileHandle> OpenRead(const Str255& dosName) override;
  DosResult<FileHandle> Create(const Str255& dosName) override;
  DosError CreateNew(const Str255& dosName) override;
  DosResult<size_t> Read(FileHandle h, void* buf, size_t n) override;
  DosResult<uint64_t> FileSize(FileHandle h) override;
  DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                   std::string_view bytes) override;
  DosResult<ReplaceResult> Restore(FileHandle read) override;
  DosError Write(FileHandle h, const void* buf, size_t n) override;
  DosError Close(FileHandle h) override;
  void Abandon(FileHandle h) noexcept override { inner_.Abandon(h); }
  DosResult<FileLocation> Locate(const Str255& dosName) override { return inner_.Locate(dosName); }
  DosResult<FolderSearch> FindFolders(std::string_view fileName, int maxDepth) override;

 protected:
  // Ahead of the call op ("open", "write", ...) on dosName (empty for a call on a handle).
  virtual DosError Before(const char* op, const Str255& dosName);

  FileService& inner_;

 private:
  template <typename T, typename Call>
  DosResult<T> Checked(const char* op, const Str255& dosName, Call call);
};
