#pragma once
// The DOS file services: DOS names resolved through the drive map, case-blind, over the host
// file system. Every operation returns its failure as a value: a DOS error number with what
// is needed to explain it. Files that are created anew are written to a new file beside the
// old one and renamed over it on Close, so an old file is only ever replaced whole.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/str255.h"

// DOS error numbers the services report.
enum DosErrorCode : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosSharingViolation = 32,
  kDosDiskReadError = 100,
  kDosDiskWriteError = 101,
};

// A failed operation: the DOS error number (0 for success), the operation's name, the DOS
// name it was given, the host path it reached and the system's error text.
struct DosError {
  int code = kDosOk;
  std::string op;
  std::string dosName;
  std::string hostPath;
  std::string sysText;
  // Run as root, the file lies outside the mapped drives (code 5): even a query of it is a
  // run-time error, not a missing file.
  bool outsideDrives = false;

  bool ok() const { return code == kDosOk; }
};

template <class T>
struct DosResult {
  T value{};
  DosError error;
  bool ok() const { return error.ok(); }
};

// The attributes of one directory entry.
struct FileAttr {
  bool directory = false;
  bool readOnly = false;
};

// Which host directory each DOS drive letter stands for, and the current drive and directory.
struct DriveMap {
  std::map<char, std::string> drives;  // upper-case letter -> host directory
  char currentDrive = 'C';
  std::string currentDir = "\\";  // DOS path of the current directory on the current drive
};

using FileHandle = int;

// What Replace found. With an error, kReplaced tells that the new file did take the name and
// a step after it failed; any other value, that nothing was replaced.
enum class ReplaceResult {
  kChanged,    // the file no longer held the bytes read: nothing was replaced
  kOtherFile,  // the name held another file than the one read: nothing was replaced
  kReplaced,   // the file now holds the new bytes
};

// Where a DOS name leads: its full DOS path ("C:\\BBS\\ZOTH\\3rdparty.dat") and the host path
// it reaches (for a name that matches no file, the one a Create would give the new file).
struct FileLocation {
  std::string dosPath;
  std::string hostPath;
  // The DOS path DOSBox shows for hostPath, aliases such as BBSGAM~1 for host names that are
  // no DOS names ("C:\\BBSGAM~1\\ZOTH\\3RDPARTY.DAT"); empty where it cannot be told.
  std::string dosboxPath;
};

// A folder found by a search of the drives: its drive, the host names of the folders from
// the drive's root down to it (none for the root), its host path, and the DOS directory
// DOSBox shows for it ("C:\BBSGAM~1\ZOTH\"), or why there is none (DOSBox does not list a
// folder on the way).
struct FoundFolder {
  char drive = 'C';
  std::vector<std::string> parts;
  std::string hostPath;
  std::string dosDir;
  std::string noDosDir;
};

// What a search of the drives found, drive by drive in the order of the names, and the
// folders it could not look into.
struct FolderSearch {
  std::vector<FoundFolder> found;
  std::map<char, size_t> searched;   // the folders looked into on each drive
  std::vector<DosError> unreadable;  // a folder that could not be listed, or lies outside
};

class FileService {
 public:
  virtual ~FileService() = default;
  // Attribute query of one name.
  virtual DosResult<FileAttr> GetAttr(const Str255& dosName) = 0;
  virtual DosError Erase(const Str255& dosName) = 0;
  virtual DosResult<FileHandle> OpenRead(const Str255& dosName) = 0;
  // Creates the file anew: empty now, it replaces the old one whole when Close succeeds.
  virtual DosResult<FileHandle> Create(const Str255& dosName) = 0;
  // Creates an empty file of that name that must not exist yet, and closes it: the way a lock
  // is taken. A name that exists in any form, a symlink included, is access denied (5); a
  // symlink is never followed.
  virtual DosError CreateNew(const Str255& dosName) = 0;
  // Reads up to n bytes; 0 at the physical end.
  virtual DosResult<size_t> Read(FileHandle h, void* buf, size_t n) = 0;
  // The size in bytes of the file open for reading as h.
  virtual DosResult<uint64_t> FileSize(FileHandle h) = 0;
  // Replaces the file open for reading as read (it stays open) with bytes, as a rewrite: a
  // new file in that file's folder, with that file's owner, group and mode, renamed over it.
  // Only while its name still holds that same file and the file holds exactly expected (the
  // bytes read from it): else kChanged or kOtherFile, and nothing is replaced, so that the
  // caller reads it again and makes its edit anew. Where the file system can exchange two
  // names, the file displaced is kept beside it until read is closed or abandoned, so that
  // Restore can undo the replace. A change of the file displaced that is not an append, made
  // just as it was replaced, is never added to the new file: the replace is undone and the
  // result is kChanged.
  virtual DosResult<ReplaceResult> Replace(FileHandle read, std::string_view expected,
                                           std::string_view bytes) = 0;
  // Undoes the last Replace of the file read as read by renames alone, so it needs no new
  // space on the disk: the file displaced, with whatever another program appended to it,
  // takes its name again, only while the name still holds the file Replace put there with
  // exactly the bytes written. kReplaced when it did; else nothing is done (nothing kept, or
  // the name changed since).
  virtual DosResult<ReplaceResult> Restore(FileHandle read) = 0;
  virtual DosError Write(FileHandle h, const void* buf, size_t n) = 0;
  // Closes h; for a created file this flushes it and puts it in place. For a file read and
  // replaced, Close and Abandon remove the file displaced that Replace kept.
  virtual DosError Close(FileHandle h) = 0;
  // Closes h without putting a created file in place: the old file stays as it was. For a
  // file opened for reading it is a Close whose result does not matter. It never throws, as
  // the destructors of open files and every way out call it.
  virtual void Abandon(FileHandle h) noexcept = 0;
  // Where dosName leads, without touching the file; the errors of a name that leads nowhere.
  virtual DosResult<FileLocation> Locate(const Str255& dosName) = 0;
  // Searches every mapped drive for the folders that hold a file named fileName (in any
  // letter case), down to maxDepth folders below each drive's root. Symlinked folders are
  // followed while they stay inside their drive, each folder is looked into once, so a link
  // never leads round in a loop, and a folder reached by its own name is shown by that name.
  virtual DosResult<FolderSearch> FindFolders(std::string_view fileName, int maxDepth) = 0;
};
