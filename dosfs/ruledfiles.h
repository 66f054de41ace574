#pragma once
// The file service's rules over the primitives of a file system, shared by its three
// parts: the calls themselves (fileservice.cpp), where a DOS name leads and what it may
// reach (filelookup.cpp), and the atomic replace of a file (filereplace.cpp).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dosfs/dosfiles.h"
#include "dosfs/fileservice.h"
#include "dosfs/filesystem.h"

namespace ruledfiles {

constexpr int kNameAttempts = 100;  // new names tried for a rewrite's new file
constexpr int kLateAttempts = 5;    // tries to add an append that came as a file was replaced
constexpr int kLateWriteMs = 10;    // how long a replaced file is watched for a late write
constexpr size_t kStemLength = 64;  // of the replaced file's name, in its new file's name
constexpr const char* kIsDirectory = "Is a directory";
constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kReadOnly = "read-only file";

inline bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline std::string DirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // a Windows drive's root
  return path.substr(0, slash);
}

inline std::string NewFilePrefix(const std::string& stem) {
  return "." + stem + ".new-";
}

inline DosError Failure(int code, const char* op, const std::string& dosName,
                        const std::string& hostPath, const std::string& why) {
  return DosError{code, op, dosName, hostPath, why};
}

inline DosError Failure(int code, const char* op, const Str255& dosName,
                        const std::string& hostPath, const std::string& why) {
  return Failure(code, op, dosName.str(), hostPath, why);
}

inline DosError BadHandle(const char* op) {
  return DosError{kDosInvalidHandle, op, "", "", "invalid file handle"};
}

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

// A file displaced by a replace, kept under the new file's temporary name beside the name it
// had, so that the replace can be undone by renames alone, needing no new space.
struct KeptFile {
  FsFolder folder;
  std::string name;         // where it is kept; empty: nothing kept
  std::string baseName;     // the name it was displaced from
  FsEntry was;              // which file it is
  FsEntry placed;           // the file put in its place
  std::string placedBytes;  // and the bytes written into that one
};

struct OpenFile {
  FsHandle file = kNoFile;
  bool created = false;
  std::string dosName;
  std::string hostPath;  // the file read, or the one a created file replaces
  std::string tempPath;  // created files: where the new content is written
  FsFolder folder;       // created files: the folder they are written in
  std::string baseName;  // created files: the name they get there
  std::string tempName;  // created files: the new file's name there until it is put in place
  bool unnamed = false;  // created files: the new file has no name yet
  bool replaces = false;
  FsEntry old;                 // the file a created one replaces
  DosError writeFailure;       // a created file that failed a write is never put in place
  uint64_t readTo = 0;         // files read: the bytes read through this service so far
  KeptFile kept;               // files read and replaced: the file displaced
  FsEntry made;                // created files: the new file itself, as it was closed
  bool displacedKept = false;  // created files: tempName holds the file they displaced
};

// What Replace checks just before its new file takes the name: the file read (its handle,
// closed where the file system replaces no open file) and the bytes read from it.
struct ReadCheck {
  FsHandle* reader;
  FsEntry was;
  std::string_view expected;
};

// Whether the two entries are one file.
inline bool SameFile(const FsEntry& a, const FsEntry& b) {
  return a.device == b.device && a.inode == b.inode;
}

class RuledFileService : public FileService {
 public:
  RuledFileService(std::shared_ptr<FileSystem> fs, DriveMap map)
      : fs_(std::move(fs)), map_(std::move(map)), confined_(fs_->Privileged()) {
    if (!confined_) return;
    for (const auto& [letter, dir] : map_.drives) roots_.push_back(fs_->RealPath(dir));
  }
  ~RuledFileService() override {
    for (auto& [handle, file] : open_) Discard(file);
  }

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

 private:
  // The file open for reading as h, and in entry what it is now (its descriptor's view);
  // null with the error in error.
  OpenFile* ReadFileOf(FileHandle h, const char* op, FsEntry& entry, DosError& error);

  // Replace without the follow-up: late gets what another program appended to the file read
  // after it was looked at, once the new file took the name.
  DosResult<ReplaceResult> ReplaceOnce(FileHandle read, std::string_view expected,
                                       std::string_view bytes, std::string& late);

 public:
  DosError Write(FileHandle h, const void* buf, size_t n) override;

  DosError Close(FileHandle h) override;

  void Abandon(FileHandle h) noexcept override;

  DosResult<FolderSearch> FindFolders(std::string_view fileName, int maxDepth) override;

  DosResult<FileLocation> Locate(const Str255& dosName) override;

 private:
  // The host path of dosName; an error names op and dosName.
  DosResult<std::string> Find(const char* op, const Str255& dosName);

  // Opens the folder dirPath for writing in it. Confined, the folder actually opened must lie
  // inside a mapped drive (error 5 else); path is the file's, for the explanation.
  DosError OpenFolder(const char* op, const std::string& dosName, const std::string& path,
                      const std::string& dirPath, FsFolder& folder);

  // Opens path for reading (kind tells what it is). Confined, it is opened path-only, so that
  // no FIFO or device is opened at all, and must lie inside a mapped drive; only a regular
  // file is then opened to be read, and one of another kind stays path-only, which is all its
  // kind and place need. On failure nothing stays open.
  DosError OpenConfined(const char* op, const Str255& dosName, const std::string& path,
                        FsHandle& opened, FsKind& kind);

  // Opens path, which a name in a folder of the drives leads to, to be compared with a file
  // read before; confined like OpenConfined, a name that leads outside the drives fails.
  FsResult<FsHandle> OpenToCompare(const std::string& path, FsKind& kind);

  // Confined, the file or folder open as handle (at where) must lie inside a mapped drive,
  // symlinks resolved: error 5 else, marked as outside the drives. path is the file's, for
  // the explanation.
  DosError Confine(const char* op, const std::string& dosName, const std::string& path,
                   FsHandle handle, const char* what, const std::string& where = "");

  bool InsideDrives(const std::string& real) const;

  // Removes the new files that killed runs left in folder, whatever file they were to
  // replace: the exact name pattern of NewFileName, a regular file, and a process that is
  // gone.
  void RemoveLeftovers(const FsFolder& folder);

  // The next name for a new file of stem.
  std::string NextTempName(const std::string& stem);

  // Makes the new file in the folder of the one it replaces, with what that one keeps:
  // unnamed where it can be, else under its temporary name.
  DosError OpenTemp(const char* op, OpenFile& file);

  // Makes the new file of file in its folder, open already (closed on failure).
  DosError MakeNewFile(const char* op, OpenFile& file);

  // Gives the unnamed new file its temporary name in its folder.
  DosError LinkUnnamed(const char* op, OpenFile& file);

  // Flushes a created file and moves it over the old one; on failure the new file goes.
  // With check, only while the name holds the file read with the bytes read (see Replace).
  DosResult<ReplaceResult> PutInPlace(OpenFile& file, const ReadCheck* check);

  // What the name in folder holds: kReplaced (not yet, but it may be) when it is the file
  // read with exactly the bytes read, else what differs. It is opened and read afresh.
  ReplaceResult Holding(const FsFolder& folder, const std::string& name, const ReadCheck& check);

  // Puts the new file (at its temporary name) in place of the file read, only while the name
  // holds that file unchanged; kReplaced with the old file gone, else everything as it was
  // and the new file still at its temporary name (Discard removes it). Where the file system
  // can, the new file is swapped with the name atomically and the file displaced is looked
  // at, then swapped back unless it is the file read, unchanged: a writer that opened the
  // name before the swap wrote into that file, so the look sees its bytes. Elsewhere the look
  // comes just before the move. keep: the file displaced stays at the temporary name
  // (displacedKept), else it goes.
  DosResult<ReplaceResult> SwapInChecked(OpenFile& file, const ReadCheck& check, bool keep);

  // The file that made displaced from the name is kept for src, the file read, with what
  // took its place.
  void KeepDisplaced(OpenFile& src, OpenFile& made, std::string_view bytes);

  void ReleaseKept(KeptFile& kept);

  // The file src read, out of the name now, may still be written: a program that opened it
  // before the swap writes into it (an emulator's file may stay open for a DOS command's
  // length). It is read again after a short while. What was appended to it goes into late;
  // any other change (written in place, shorter, the same length) undoes the replace, kChanged,
  // so that the caller makes its edit anew on that file, and is never added to the new one.
  // A name that another program saved a file of its own into meanwhile is kChanged too.
  DosResult<ReplaceResult> WatchDisplaced(OpenFile& src, std::string_view expected,
                                          std::string_view bytes, std::string& late);

  // The whole of the file at path, when it is still the file was (any file for an entry
  // that names none).
  bool ReadWhole(const std::string& path, const FsEntry& was, std::string& out);

  // Undoes src's replace by swapping the file kept back into the name (see Restore).
  DosResult<ReplaceResult> RestoreKept(OpenFile& src);

  // One try to put late, what another program appended to the file read as it was replaced,
  // after written, what the name took: the name's file is read again and replaced with late
  // inserted there. written and late then follow what took the name. A file under the name
  // that does not begin with written is another program's, and nothing is added to it.
  DosError AddLate(FileHandle read, std::string& written, std::string& late);

  // The rest of the file open for reading as h.
  DosError ReadAll(FileHandle h, std::string& out);

  // Closes the file and removes a new file that was not put in place, and a file displaced
  // that was kept for it.
  void Discard(OpenFile& file);

  std::shared_ptr<FileSystem> fs_;
  DriveMap map_;
  bool confined_;                   // writes only inside the drives
  std::vector<std::string> roots_;  // the drives' folders, symlinks resolved
  OpenFiles<OpenFile> open_;
  unsigned long tempSerial_ = 0;
};

}  // namespace ruledfiles
