#pragma once
// What the file services over every OS share: the table of open files, finding the host
// file of a DOS name, the error of a bad handle, and the names of a rewrite's new files.

#include <map>
#include <string>
#include <utility>

#include "machine/dosfiles.h"

// The open files of a file service by DOS handle: handles count from 5, after DOS's five
// standard handles, and a closed file's handle is never given out again.
template <class File>
class OpenFiles {
 public:
  File* Find(FileHandle h) {
    auto it = files_.find(h);
    return it == files_.end() ? nullptr : &it->second;
  }
  FileHandle Add(File file) {
    FileHandle h = next_++;
    files_.emplace(h, std::move(file));
    return h;
  }
  void Remove(FileHandle h) { files_.erase(h); }
  auto begin() { return files_.begin(); }
  auto end() { return files_.end(); }

 private:
  std::map<FileHandle, File> files_;
  FileHandle next_ = 5;
};

// The host path of dosName through map; an error names op and dosName.
DosResult<std::string> FindHostFile(const char* op, const Str255& dosName, const DriveMap& map);

// Where dosName leads through map: its host path and its full DOS path.
DosResult<FileLocation> LocateHostFile(const Str255& dosName, const DriveMap& map);

// The error of op on a handle that no open file has.
DosError BadHandle(const char* op);

// The last component of the host path path.
std::string BaseName(const std::string& path);

// A rewrite's new file beside the file whose name begins with stem is ".STEM.new-PID-N",
// so that a later run can tell the leftovers of a killed one.
std::string NewFilePrefix(const std::string& stem);
std::string NewFileName(const std::string& stem, unsigned long pid, unsigned long serial);
// The PID of such a new file of stem; 0 for any other name.
unsigned long LeftoverPid(const std::string& name, const std::string& stem);
