#pragma once
// A file service over another that keeps track of what was written and erased. In a dry
// run it writes nothing, not even a lock file: created and erased files are held in memory,
// and what is read afterwards sees them, so the code above runs exactly as it would for real.

#include <map>
#include <string>
#include <vector>

#include "machine/dosfiles.h"

class TrackedFiles : public FileService {
 public:
  enum class Mode { kReal, kDryRun };

  // One file changed, as it stands at the end.
  struct Change {
    enum Kind { kCreated, kReplaced, kErased } kind;
    std::string dosPath;
    std::string hostPath;
  };

  TrackedFiles(FileService& inner, Mode mode) : inner_(inner), mode_(mode) {}

  bool dryRun() const { return mode_ == Mode::kDryRun; }
  // The files changed so far, in the order of their first change. A file that was created
  // and erased again (a lock file) is no change and is left out, and so is one that holds
  // at the end the bytes it held before its first change (a host list put back).
  std::vector<Change> Changes() const;

  DosResult<FileAttr> GetAttr(const Str255& dosName) override;
  DosError Erase(const Str255& dosName) override;
  DosResult<FileHandle> OpenRead(const Str255& dosName) override;
  DosResult<FileHandle> Create(const Str255& dosName) override;
  DosError CreateNew(const Str255& dosName) override;
  DosResult<size_t> Read(FileHandle h, void* buf, size_t n) override;
  DosResult<uint64_t> FileSize(FileHandle h) override;
  DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                   std::string_view bytes) override;
  DosError Write(FileHandle h, const void* buf, size_t n) override;
  DosError Close(FileHandle h) override;
  void Abandon(FileHandle h) override;
  DosResult<FileLocation> Locate(const Str255& dosName) override { return inner_.Locate(dosName); }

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
  // A dry run's file held in memory: present with its content, or erased.
  struct Held {
    bool exists = false;
    std::string content;
  };
  // A file opened through this service: created (pending), or read from memory in a dry run.
  struct Open {
    std::string key;
    Str255 dosName;
    bool created = false;
    bool existed = false;  // created: whether a file of the name was there before
    std::string content;   // what was written, or in a dry run what is read
    size_t readAt = 0;
  };

  void Note(const std::string& key, const FileLocation& where, bool existedBefore, bool existsNow);
  void Wrote(const std::string& key, std::string_view bytes);
  void KeepBytesBefore(const std::string& key, const Str255& dosName);
  const Held* HeldFor(const std::string& key) const;
  bool ExistsBelow(const Str255& dosName);
  FileHandle Keep(Open open);

  FileService& inner_;
  Mode mode_;
  std::map<std::string, Touched> touched_;
  std::map<std::string, Held> held_;
  std::map<std::string, Fingerprint> before_;  // the bytes of a file before its first change
  std::map<FileHandle, Str255> reads_;         // the inner service's files open for reading
  std::map<FileHandle, Open> open_;            // real run: created files by inner handle; dry: ours
  FileHandle nextHandle_ = 1 << 20;            // far above the inner service's handles
};

// The line of a change for an operator: "wrote C:\BBS\ZOTH\3rdparty.dat (/host/path)";
// in a dry run "would write ...".
std::string ChangeLine(const TrackedFiles::Change& change, bool dryRun);
