/*
 * Checks how TextReader, TextWriter and RecordFile turn DOS text and fixed-size records into file
 * service calls, and how failures come back to the caller. Tests put bytes on the drive of a fresh
 * TestMachine, run one of the classes through its file services, then compare lines, errors or the
 * bytes left on the drive. ReadLines drives the reader in one fixed order: open, lines, tail,
 * close. Where the number of calls, the bytes read or a failure matters, a wrapper around the
 * machine's file services counts or fails them.
 */
#include "dosfs/textfile.h"

#include <string>
#include <vector>

#include "tests/faultfiles.h"
#include "tests/fixture.h"

namespace {

// The tail is what stays unread after the last line: from a Ctrl-Z on, the Ctrl-Z included, or
// empty when the file has none.
struct Lines {
  std::vector<std::string> lines;
  std::string tail;
};

// Reads every line of the file as the host list does: a line, then the end test.
Lines ReadLines(FileService& files, const Str255& name, int mode) {
  // The checks here are EXPECT, since gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns one.
  Lines out;
  TextReader r(files);
  EXPECT_TRUE(r.Open(name).ok());
  for (;;) {
    // Mode 0 reads lines cut to a Str255, 1 reads them whole, and 2 reads them whole and also ends
    // a line at a lone LF.
    if (mode == 0) {
      DosResult<Str255> line = r.ReadLine();
      EXPECT_TRUE(line.ok());
      out.lines.push_back(line.value.str());
    } else {
      DosResult<std::string> line = r.ReadLongLine(mode == 2);
      EXPECT_TRUE(line.ok());
      out.lines.push_back(line.value);
    }
    // Because the end test follows the read, an empty file gives one empty line, while
    // "one\r\ntwo\r\n" gives two lines and no empty third.
    DosResult<bool> eof = r.Eof();
    EXPECT_TRUE(eof.ok());
    if (eof.value) break;
  }
  out.tail = r.ReadTail().value;
  EXPECT_TRUE(r.Close().ok());
  return out;
}

}  // namespace

TEST(TextReader, DosTextRules) {
  TestMachine m;
  // 300 bytes: ReadLine must keep the 255 a's and skip the 45 b's, so that its next call starts at
  // "next" and not in the rest of this line.
  const std::string longLine = std::string(255, 'a') + std::string(45, 'b');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;      // ReadLine
    std::vector<std::string> longLines;  // ReadLongLine(false)
    std::vector<std::string> lfLines;    // ReadLongLine(true)
    std::string tail;
  };
  // A CR ends a line and takes one LF after it along. So "a\r\r\nb" has two line ends and gives
  // "a", "" and "b". The strings with a zero byte carry an explicit length, as they would
  // otherwise stop at it.
  const std::vector<Case> cases = {
      {"empty file", "", {""}, {""}, {""}, ""},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}, {"one", "two"}, {"one", "two"}, ""},
      {"no end at the end", "one\r\ntwo", {"one", "two"}, {"one", "two"}, {"one", "two"}, ""},
      {"CR alone", "one\rtwo\r", {"one", "two"}, {"one", "two"}, {"one", "two"}, ""},
      {"lone LF", "one\ntwo\r\n", {"one\ntwo"}, {"one\ntwo"}, {"one", "two"}, ""},
      {"empty lines", "\r\n\r\nx\r\n", {"", "", "x"}, {"", "", "x"}, {"", "", "x"}, ""},
      {"CR CR LF", "a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}, {"a", "", "b"}, ""},
      {"Ctrl-Z ends the file",
       "one\r\ntw\x1ao\r\nmore",
       {"one", "tw"},
       {"one", "tw"},
       {"one", "tw"},
       "\x1ao\r\nmore"},
      {"Ctrl-Z after the last line", "x\r\n\x1a", {"x"}, {"x"}, {"x"}, "\x1a"},
      {"Ctrl-Z first", "\x1a\r\n", {""}, {""}, {""}, "\x1a\r\n"},
      {"long line",
       longLine + "\r\nnext",
       {std::string(255, 'a'), "next"},
       {longLine, "next"},
       {longLine, "next"},
       ""},
      {"other control bytes stay",
       std::string("a\0\tb\x1b\r\n", 7),
       {std::string("a\0\tb\x1b", 5)},
       {std::string("a\0\tb\x1b", 5)},
       {std::string("a\0\tb\x1b", 5)},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteHostFile(m.C("t.txt"), c.bytes);
    // The file is written as t.txt and opened as T.TXT, so the lookup must ignore case.
    Lines plain = ReadLines(*m.hostFiles, "\\T.TXT", 0);
    EXPECT_EQ(plain.lines, c.lines);
    EXPECT_EQ(plain.tail, c.tail);
    EXPECT_EQ(ReadLines(*m.hostFiles, "\\t.txt", 1).lines, c.longLines);
    Lines lf = ReadLines(*m.hostFiles, "\\t.txt", 2);
    EXPECT_EQ(lf.lines, c.lfLines);
    EXPECT_EQ(lf.tail, c.tail);
  }
}

TEST(TextReader, LinesAcrossBufferBoundariesAndFewReads) {
  TestMachine m;
  std::string bytes;
  std::vector<std::string> expected;
  // Lengths run through 0 to 96 q's plus the number, so buffer ends fall at varying places in a
  // line. The number makes a lost, doubled or swapped line show up.
  for (int i = 0; bytes.size() < 1000000; ++i) {
    std::string line = std::string(static_cast<size_t>(i % 97), 'q') + std::to_string(i);
    expected.push_back(line);
    bytes += line + "\r\n";
  }
  WriteHostFile(m.C("big.txt"), bytes);
  FaultInjectingFiles counting(*m.hostFiles);
  Lines got = ReadLines(counting, "\\big.txt", 1);
  EXPECT_EQ(got.lines, expected);
  // One open, a read per 64 KiB, the read at the end, one close.
  EXPECT_LE(counting.operations(), 2 + static_cast<int>(bytes.size() / 65536) + 2);
}

TEST(TextReader, ReadFailureIsADiskReadError) {
  TestMachine m;
  WriteHostFile(m.C("t.txt"), "one\r\ntwo\r\n");
  FaultInjectingFiles faulty(*m.hostFiles);
  // Operations count from 1 and the open is the first.
  faulty.FailAt(2, kDosDiskReadError);  // the first read after the open
  TextReader r(faulty);
  ASSERT_TRUE(r.Open("\\t.txt").ok());
  DosResult<Str255> line = r.ReadLine();
  EXPECT_EQ(line.error.code, kDosDiskReadError);
  EXPECT_EQ(line.error.dosName, "\\t.txt");
}

TEST(TextWriter, WritesCrLfLinesAndRawBytesInFewWrites) {
  TestMachine m;
  WriteHostFile(m.C("out.txt"), "old old old");
  FaultInjectingFiles counting(*m.hostFiles);
  TextWriter w(counting);
  ASSERT_TRUE(w.Create("\\OUT.txt").ok());
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    ASSERT_TRUE(w.WriteLine("line " + std::to_string(i)).ok());
    expected += "line " + std::to_string(i) + "\r\n";
  }
  ASSERT_TRUE(w.WriteLine("").ok());
  ASSERT_TRUE(w.WriteRaw("\x1atail").ok());
  expected += "\r\n\x1atail";
  // Until Close succeeds the old content stays in place under the name, even after many lines have
  // been written.
  EXPECT_EQ(ReadHostFile(m.C("out.txt")), "old old old");
  ASSERT_TRUE(w.Close().ok());
  EXPECT_EQ(ReadHostFile(m.C("out.txt")), expected);
  // The text is 228897 bytes, so the limit is 2 + 3 + 1 = 6 operations for more than 20000 lines.
  EXPECT_LE(counting.operations(), 2 + static_cast<int>(expected.size() / 65536) + 1);
}

TEST(TextWriter, AWriteFailureSticksAndNothingReplacesTheOldFile) {
  TestMachine m;
  WriteHostFile(m.C("out.txt"), "old\r\n");
  FaultInjectingFiles faulty(*m.hostFiles);
  // Operation 1 is the create, so this fails the first write, which a short text reaches only at
  // Close.
  faulty.FailAt(2, kDosDiskWriteError);
  TextWriter w(faulty);
  ASSERT_TRUE(w.Create("\\out.txt").ok());
  ASSERT_TRUE(w.WriteLine("short").ok());  // still in the buffer
  EXPECT_EQ(w.Close().code, kDosDiskWriteError);
  // The error is kept: later calls return it again, and a second Close must not put the incomplete
  // text in place.
  EXPECT_EQ(w.WriteLine("more").code, kDosDiskWriteError);
  EXPECT_EQ(w.Close().code, kDosDiskWriteError);
  EXPECT_EQ(ReadHostFile(m.C("out.txt")), "old\r\n");
}

TEST(RecordFile, WholeRecordsOnly) {
  TestMachine m;
  constexpr size_t kSize = 406;
  std::string record(kSize, '\0');
  // The cast wraps the values, so the record holds all 256 byte values. At i = 150, 1050 wraps to
  // 26, a Ctrl-Z, which must not end a record as it ends a text.
  for (size_t i = 0; i < kSize; ++i) record[i] = static_cast<char>(i * 7);
  {
    RecordFile f(*m.hostFiles, kSize);
    ASSERT_TRUE(f.Create("\\Vorlan.Cfg").ok());
    ASSERT_TRUE(f.Write(record.data()).ok());
    ASSERT_TRUE(f.Close().ok());
  }
  EXPECT_EQ(ReadHostFile(m.C("VORLAN.CFG")), record);

  std::string back(kSize, 'x');
  RecordFile f(*m.hostFiles, kSize);
  ASSERT_TRUE(f.OpenRead("\\vorlan.cfg").ok());
  ASSERT_TRUE(f.Read(back.data()).ok());
  EXPECT_EQ(back, record);
  DosError e = f.Read(back.data());  // nothing left
  EXPECT_EQ(e.code, kDosDiskReadError);
  ASSERT_TRUE(f.Close().ok());

  // One byte short of a record. The same object is opened again after its failed read and Close,
  // and the error carries the name as given to OpenRead.
  WriteHostFile(m.C("VORLAN.CFG"), record.substr(0, 405));
  ASSERT_TRUE(f.OpenRead("\\Vorlan.Cfg").ok());
  e = f.Read(back.data());
  EXPECT_EQ(e.code, kDosDiskReadError);
  EXPECT_EQ(e.dosName, "\\Vorlan.Cfg");
  ASSERT_TRUE(f.Close().ok());
}

TEST(RecordFile, AFailedWriteKeepsTheOldRecord) {
  TestMachine m;
  WriteHostFile(m.C("Vorlan.Cfg"), std::string(406, 'o'));
  FaultInjectingFiles faulty(*m.hostFiles);
  faulty.FailAt(2, kDosDiskWriteError);
  RecordFile f(faulty, 406);
  std::string record(406, 'n');
  ASSERT_TRUE(f.Create("\\Vorlan.Cfg").ok());
  // Unlike TextWriter's short line, a record reaches the file service within Write itself, so the
  // error shows here and again at Close.
  EXPECT_EQ(f.Write(record.data()).code, kDosDiskWriteError);
  EXPECT_EQ(f.Close().code, kDosDiskWriteError);
  EXPECT_EQ(ReadHostFile(m.C("Vorlan.Cfg")), std::string(406, 'o'));
}

// A record file of any size but one record is never read: not a byte of it, however large,
// and the record buffer keeps what it held. The explanation gives the size.
TEST(RecordFile, AFileOfAnotherSizeIsNeverRead) {
  // Passes reads on unchanged and adds up the bytes they deliver, so a read that fetched even part
  // of a wrong-sized file would be seen.
  struct CountsReads : ForwardingFiles {
    using ForwardingFiles::ForwardingFiles;
    DosResult<size_t> Read(FileHandle h, void* b, size_t n) override {
      DosResult<size_t> got = inner_.Read(h, b, n);
      bytes += got.value;
      return got;
    }
    size_t bytes = 0;
  };
  // Empty, one byte short, one byte over, and far too large.
  for (size_t size : {size_t{0}, size_t{405}, size_t{407}, size_t{1} << 20}) {
    SCOPED_TRACE(size);
    TestMachine m;
    WriteHostFile(m.C("VORLAN.CFG"), std::string(size, 'r'));
    CountsReads counting(*m.hostFiles);
    RecordFile f(counting, 406);
    std::string record(406, 'k');
    // The open succeeds whatever the size; it is Read that refuses the file.
    ASSERT_TRUE(f.OpenRead("\\Vorlan.Cfg").ok());
    DosError e = f.Read(record.data());
    EXPECT_EQ(e.code, kDosDiskReadError);
    EXPECT_EQ(e.sysText, "\\Vorlan.Cfg is " + std::to_string(size) + " bytes; a record is 406");
    EXPECT_EQ(record, std::string(406, 'k'));
    EXPECT_EQ(counting.bytes, 0u);
    f.Close();
  }
#ifndef _WIN32
  // A sparse record of 64 GiB on a real disk: refused at once.
  TestMachine disk(TestDrive::kTemporary);
  // The file must exist before resize_file can extend it. That call needs a path on the disk,
  // hence the temporary drive in place of the one in memory.
  WriteHostFile(disk.C("VORLAN.CFG"), "");
  std::filesystem::resize_file(disk.C("VORLAN.CFG"), uint64_t{64} << 30);
  RecordFile f(*disk.hostFiles, 406);
  std::string record(406, 'k');
  ASSERT_TRUE(f.OpenRead("\\Vorlan.Cfg").ok());
  EXPECT_EQ(f.Read(record.data()).sysText, "\\Vorlan.Cfg is 68719476736 bytes; a record is 406");
  f.Close();
#endif
}
