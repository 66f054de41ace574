#pragma once
// A file service over another that keeps track of what was written and erased. A dry run
// tracks the real rules over a file system that holds every change in memory
// (OverlayFileSystem in memoryfs.h), so it tells what it would have changed.

#include <map>
#include <string>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/filelayer.h"

class TrackedFiles : public FileLayer {
 public:
  // One file changed, as it stands at the end.
  struct Change {
    enum Kind { kCreated, kReplaced, kErased } kind;
    std::string dosPath;
    std::string hostPath;
  };

  explicit TrackedFiles(FileService& inner) : FileLayer(inner) {}

  // The files changed so far, in the order of their first change. A file that was created
  // and erased again (a lock file) is no change and is left out, and so is one that holds
  // at the end the bytes it held before its first change (a host list put back).
  std::vector<Change> Changes() const;

  DosError Erase(const Str255& dosName) override;
  DosResult<FileHandle> OpenRead(const Str255& dosName) override;
  DosResult<FileHandle> Create(const Str255& dosName) override;
  DosError CreateNew(const Str255& dosName) override;
  DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                   std::string_view bytes) override;
  DosResult<ReplaceResult> Restore(FileHandle read) override;
  DosError Write(FileHandle h, const void* buf, size_t n) override;
  DosError Close(FileHandle h) override;
  void Abandon(FileHandle h) noexcept override;

 private:
  // A file's bytes told apart without keeping them: their number and a 64-bit FNV-1a hash.
  struct Fingerprint {
    uint64_t size = 0;
    uint64_t hash = 14695981039346656037ull;
    void Add(std::string_view bytes);
    bool operator==(const Fingerprint&) const = default;
  };
  struct Touched {
    size_t order = 0;
    bool existedBefore = false;
    bool existsNow = false;
    bool written = false;
    FileLocation first;  // where the file was when first changed: an erased one is told so
    FileLocation where;
    bool bytesKnown = false;  // bytes: what this run last wrote into the file
    Fingerprint bytes;
  };
  // A file created through this service, until it is closed.
  struct Created {
    std::string key;
    Str255 dosName;
    bool existed = false;  // whether a file of the name was there before
    std::string content;   // what was written
  };

  void Note(const std::string& key, const FileLocation& where, bool existedBefore, bool existsNow);
  void Wrote(const std::string& key, std::string_view bytes);
  void KeepBytesBefore(const std::string& key, const Str255& dosName);
  // The bytes of the file dosName as they are now; false when it cannot be read.
  bool BytesNow(const Str255& dosName, Fingerprint& bytes);

  std::map<std::string, Touched> touched_;
  std::map<std::string, Fingerprint> before_;  // the bytes of a file before its first change
  std::map<FileHandle, Str255> reads_;         // the inner service's files open for reading
  std::map<FileHandle, Created> created_;      // by the inner service's handle
};

// The line of a change for an operator: "wrote C:\BBS\ZOTH\3rdparty.dat (/host/path)";
// in a dry run "would write ...".
std::string ChangeLine(const TrackedFiles::Change& change, bool dryRun);
