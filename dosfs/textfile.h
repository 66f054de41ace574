#pragma once
// Text files and files of fixed-size records over the DOS file services, with the DOS rules:
// a line ends at CR, an LF right after it belongs to the line end, a lone LF is an ordinary
// character; Ctrl-Z (26) or the physical end ends the file; a read keeps 255 characters of a
// longer line and skips the rest; a written line gets CR LF.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dosfs/dosfiles.h"

class TextReader {
 public:
  explicit TextReader(FileService& files) : files_(files) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();  // closes a file still open, ignoring the result

  DosError Open(const Str255& dosName);
  // The next line, its first 255 characters.
  DosResult<Str255> ReadLine();
  // True at Ctrl-Z or the physical end.
  DosResult<bool> Eof();
  DosError Close();

  // The next line whole, however long, for callers that must not lose a byte. With
  // lfEndsLine a lone LF ends a line too.
  DosResult<std::string> ReadLongLine(bool lfEndsLine);
  // Everything from a Ctrl-Z on, to the physical end; call at Eof.
  DosResult<std::string> ReadTail();
  // From now on every byte read from the file is also appended to *into, as it stands.
  void KeepBytes(std::string* into) { kept_ = into; }

 private:
  // The next byte without taking it; -1 at the physical end.
  DosResult<int> Peek();
  FileService& files_;
  FileHandle handle_ = -1;
  Str255 name_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  bool atEnd_ = false;
  std::string* kept_ = nullptr;
};

class TextWriter {
 public:
  explicit TextWriter(FileService& files) : files_(files) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();  // a file never closed is abandoned: the old one stays

  // Creates the file anew. Lines are collected in a buffer and written in large pieces; a
  // write that fails abandons the file, and that failure is the result of every later call.
  DosError Create(const Str255& dosName);
  // line, then CR LF.
  DosError WriteLine(std::string_view line);
  // Bytes as they stand.
  DosError WriteRaw(std::string_view bytes);
  DosError Close();

 private:
  DosError Flush();
  FileService& files_;
  FileHandle handle_ = -1;
  std::string pending_;
  DosError failure_;
  std::optional<uint64_t> wrongSize_;
};

// A file of records of one fixed size.
class RecordFile {
 public:
  RecordFile(FileService& files, size_t recordSize) : files_(files), size_(recordSize) {}
  ~RecordFile();  // a created file never closed is abandoned: the old one stays
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  DosError OpenRead(const Str255& dosName);
  DosError Create(const Str255& dosName);
  // Reads one whole record, from a file of exactly one record; a file of another size is a
  // disk read error (100) that says its size and host path, and record is left as it was.
  DosError Read(void* record);
  // The size of the file that the last Read refused as no record; nothing after a read that
  // was not refused for its size.
  std::optional<uint64_t> WrongSize() const { return wrongSize_; }
  // Writes one record; a failed write abandons a created file, and Close then fails too.
  DosError Write(const void* record);
  DosError Close();

 private:
  // Abandons a file still open, then opens dosName for reading or creates it anew.
  DosError Begin(const Str255& dosName, bool create);
  FileService& files_;
  size_t size_;
  FileHandle handle_ = -1;
  Str255 name_;
  DosError failure_;
  std::optional<uint64_t> wrongSize_;
};
