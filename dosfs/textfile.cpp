/*
 * Reads and writes DOS text files through a buffer, and fixed-size records directly, over a
 * FileService handle where -1 means that none is held. The reading calls for lines, tail and end
 * of file take their bytes through Peek, which refills the buffer, and differ in where they stop.
 * Written text gathers in memory and the remainder goes out at Close, so a text file is complete
 * only once Close has succeeded. TextWriter and RecordFile remember a failed write and answer
 * later writes and Close with it until a file is opened anew. A handle still held at destruction
 * or reopening is abandoned, not closed.
 */
#include "dosfs/textfile.h"

#include <cstring>

namespace {

// One size serves both directions: how much a reader asks for at a time, and how much a writer
// lets gather before it writes.
constexpr size_t kBufferSize = 64 * 1024;
constexpr int kCtrlZ = 26;

}  // namespace

// TextReader

TextReader::~TextReader() {
  if (handle_ >= 0) files_.Abandon(handle_);
}

DosError TextReader::Open(const Str255& dosName) {
  if (handle_ >= 0) files_.Abandon(handle_);
  handle_ = -1;
  buf_.clear();
  pos_ = 0;
  atEnd_ = false;
  name_ = dosName;
  DosResult<FileHandle> opened = files_.OpenRead(dosName);
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  return {};
}

DosResult<int> TextReader::Peek() {
  DosResult<int> result;
  if (pos_ < buf_.size()) {
    // Through unsigned char, so that a byte 0xFF comes out as 255 and is not mistaken for the -1
    // of the end.
    result.value = static_cast<unsigned char>(buf_[pos_]);
    return result;
  }
  result.value = -1;
  if (atEnd_) return result;
  buf_.resize(kBufferSize);
  pos_ = 0;
  DosResult<size_t> got = files_.Read(handle_, buf_.data(), buf_.size());
  if (!got.ok()) {
    // The buffer was just grown to full size; left so, its filler would be served as file bytes by
    // the next call.
    buf_.clear();
    result.error = got.error;
    if (result.error.dosName.empty()) result.error.dosName = name_.str();
    return result;
  }
  buf_.resize(got.value);
  // Bytes are kept as they are fetched, so the copy can run ahead of the lines taken and hold what
  // follows a Ctrl-Z.
  if (kept_) kept_->append(buf_.data(), buf_.size());
  if (got.value == 0) {
    atEnd_ = true;
    return result;
  }
  result.value = static_cast<unsigned char>(buf_[0]);
  return result;
}

DosResult<Str255> TextReader::ReadLine() {
  DosResult<Str255> result;
  DosResult<std::string> line = ReadLongLine(false);
  result.error = line.error;
  // A line read keeps its first 255 characters; the rest of the line has been read past.
  result.value = Str255::Cut(line.value);
  return result;
}

// Takes bytes one by one until a line end. From "A\nB\r\nC" it gives "A\nB" and then "C", or with
// lfEndsLine "A", "B" and "C". An empty result may be an empty line or the end of the file; Eof
// tells them apart.
DosResult<std::string> TextReader::ReadLongLine(bool lfEndsLine) {
  DosResult<std::string> result;
  for (;;) {
    DosResult<int> c = Peek();
    if (!c.ok()) {
      result.error = c.error;
      return result;
    }
    // Ctrl-Z is left in place: it ends this line and the file.
    if (c.value < 0 || c.value == kCtrlZ) return result;
    ++pos_;
    if (c.value == '\n' && lfEndsLine) return result;
    if (c.value == '\r') {
      // This may refill the buffer, so a CR that ends one piece and an LF that starts the next
      // still make one line end.
      DosResult<int> next = Peek();
      if (!next.ok()) {
        result.error = next.error;
        return result;
      }
      if (next.value == '\n') ++pos_;
      return result;
    }
    result.value += static_cast<char>(c.value);
  }
}

DosResult<bool> TextReader::Eof() {
  DosResult<bool> result;
  DosResult<int> c = Peek();
  result.error = c.error;
  // A failed Peek leaves -1, so the value is true along with the error, and a loop that looks at
  // the value alone stops.
  result.value = c.value < 0 || c.value == kCtrlZ;
  return result;
}

DosResult<std::string> TextReader::ReadTail() {
  DosResult<std::string> result;
  for (;;) {
    DosResult<int> c = Peek();
    if (!c.ok()) {
      result.error = c.error;
      return result;
    }
    if (c.value < 0) return result;
    result.value.append(buf_.data() + pos_, buf_.size() - pos_);
    pos_ = buf_.size();
  }
}

DosError TextReader::Close() {
  FileHandle h = handle_;
  handle_ = -1;
  buf_.clear();
  pos_ = 0;
  atEnd_ = false;
  return files_.Close(h);
}

// TextWriter

TextWriter::~TextWriter() {
  if (handle_ >= 0) files_.Abandon(handle_);
}

DosError TextWriter::Create(const Str255& dosName) {
  if (handle_ >= 0) files_.Abandon(handle_);
  handle_ = -1;
  pending_.clear();
  failure_ = {};
  DosResult<FileHandle> created = files_.Create(dosName);
  if (!created.ok()) return created.error;
  handle_ = created.value;
  return {};
}

DosError TextWriter::Flush() {
  if (pending_.empty()) return {};
  DosError error = files_.Write(handle_, pending_.data(), pending_.size());
  pending_.clear();
  if (!error.ok()) {
    failure_ = error;
    files_.Abandon(handle_);
    handle_ = -1;
  }
  return error;
}

DosError TextWriter::WriteRaw(std::string_view bytes) {
  // Tested before the handle: a failed Flush also sets the handle to -1, and the real cause would
  // otherwise be reported as a file not open.
  if (!failure_.ok()) return failure_;
  if (handle_ < 0) return DosError{kDosInvalidHandle, "write", "", "", "file not open"};
  // Appended before the size is tested, so a piece can exceed the limit: 65,000 bytes pending and
  // 1,000 more go out as one write of 66,000.
  pending_ += bytes;
  if (pending_.size() >= kBufferSize) return Flush();
  return {};
}

DosError TextWriter::WriteLine(std::string_view line) {
  DosError error = WriteRaw(line);
  if (!error.ok()) return error;
  return WriteRaw("\r\n");
}

DosError TextWriter::Close() {
  if (!failure_.ok()) return failure_;
  if (handle_ < 0) return DosError{kDosInvalidHandle, "close", "", "", "file not open"};
  DosError error = Flush();
  if (!error.ok()) return error;
  FileHandle h = handle_;
  handle_ = -1;
  return files_.Close(h);
}

// RecordFile

RecordFile::~RecordFile() {
  if (handle_ >= 0) files_.Abandon(handle_);
}

DosError RecordFile::Begin(const Str255& dosName, bool create) {
  if (handle_ >= 0) files_.Abandon(handle_);
  handle_ = -1;
  failure_ = {};
  name_ = dosName;
  DosResult<FileHandle> opened = create ? files_.Create(dosName) : files_.OpenRead(dosName);
  if (!opened.ok()) return opened.error;
  handle_ = opened.value;
  return {};
}

DosError RecordFile::OpenRead(const Str255& dosName) {
  return Begin(dosName, false);
}

DosError RecordFile::Create(const Str255& dosName) {
  return Begin(dosName, true);
}

DosError RecordFile::Read(void* record) {
  // A file of another size holds no record of ours: it is never read, whatever it holds.
  wrongSize_.reset();
  DosResult<uint64_t> size = files_.FileSize(handle_);
  if (!size.ok()) return size.error;
  if (size.value != size_) {
    wrongSize_ = size.value;
    DosResult<FileLocation> where = files_.Locate(name_);
    return DosError{kDosDiskReadError, "read", name_.str(), where.ok() ? where.value.hostPath : "",
                    name_.str() + " is " + std::to_string(size.value) + " bytes; a record is " +
                        std::to_string(size_)};
  }
  // Into the caller's record only when it was read whole.
  std::vector<char> buf(size_);
  size_t got = 0;
  // A read may deliver less than asked: for a record of 100 bytes, 60 and then 40 fill it, the
  // second placed at offset 60.
  while (got < size_) {
    DosResult<size_t> part = files_.Read(handle_, buf.data() + got, size_ - got);
    if (!part.ok()) return part.error;
    if (part.value == 0) break;
    got += part.value;
  }
  if (got < size_) {
    return DosError{
        kDosDiskReadError, "read", name_.str(), "",
        "short record: " + std::to_string(got) + " of " + std::to_string(size_) + " bytes"};
  }
  std::memcpy(record, buf.data(), size_);
  return {};
}

DosError RecordFile::Write(const void* record) {
  if (!failure_.ok()) return failure_;
  DosError error = files_.Write(handle_, record, size_);
  // Without a handle the error is returned but not remembered, as there is no file to give up.
  if (!error.ok() && handle_ >= 0) {
    failure_ = error;
    files_.Abandon(handle_);
    handle_ = -1;
  }
  return error;
}

DosError RecordFile::Close() {
  if (!failure_.ok()) return failure_;
  FileHandle h = handle_;
  handle_ = -1;
  return files_.Close(h);
}
