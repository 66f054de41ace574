// Bad input in the host list, the configuration file and the record's host path: each case
// states its outcome, and none may crash or hang.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace {

const std::string kEntry = EntryLines("C:\\ZOTH\\");
// Both are negative to stay apart from the exit codes that the cases expect, such as 8.
constexpr int kReturned = -1;
constexpr int kKeysRanOut = -2;

// A linear congruential generator: the same seed gives the same bytes, so a failing case can be
// repeated. The arithmetic wraps at 32 bits, and the byte taken is bits 16 to 23: seed 7 becomes
// 3429651764, whose byte is 108, the letter l. NUL, CR, LF and Ctrl-Z can all turn up.
std::string Junk(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

// n must not be negative, as the cast would turn it into a huge size for reserve.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  r.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

struct Outcome {
  int exitCode = kReturned;
  std::string report;  // the first restored line and the explanation, or the screen's text
};

// Runs f and sorts its end into one of three: an exit code with its lines, the keys running out,
// or a plain return, which leaves exitCode at its default.
Outcome RunCase(TestMachine& t, const std::function<void()>& f) {
  Outcome out;
  RunOutcome run = RunUntilEnd(f);
  if (run.ended()) {
    out.exitCode = run.end.exitCode;
    if (!run.end.restoredLines.empty()) out.report = run.end.restoredLines[0];
    // The line break goes in front of each line, which lets a case expect a text that runs from
    // the runtime error line into the explanation.
    for (const std::string& line : run.end.stderrLines) out.report += "\n" + line;
  } else if (run.keysRanOut()) {
    out.exitCode = kKeysRanOut;
  }
  // After a return or when the keys ran out there are no such lines, so the screen shows what was
  // announced or asked last.
  if (out.report.empty()) {
    for (int y = 1; y <= kScreenRows; ++y) out.report += t.Row(y) + "\n";
  }
  return out;
}

TEST(BadInput, HostList) {
  const std::string junk = Junk(4096, 7);
  // Junk without a line end, Ctrl-Z or the marker: one line, kept whole.
  std::string oneLine = Junk(2000, 11);
  // A line end would split the line and Ctrl-Z is the DOS end-of-text mark. Replacing them one for
  // one keeps the length at 2000.
  for (char& c : oneLine) {
    if (c == '\r' || c == '\n' || c == 26) c = '.';
  }
  // With its CR LF this is 1,048,478 bytes, which leaves 98 below 1 MiB for the entry; the next
  // text is a single byte over.
  const std::string megabyteLine = std::string((1 << 20) - 100, 'x') + "\r\n";
  const std::string overMebibyte = std::string((1 << 20) + 1, ';');
  // These are 300,000 and 400,000 bytes, well below 1 MiB, so the size limit cannot be what
  // decides the two cases: only active lines count towards the 16.
  const std::string manyActive = Repeat("M\r\n", 100000);
  const std::string manyComments = Repeat(";c\r\n", 100000);
  struct Case {
    const char* name;
    std::function<void(TestMachine&)> setup;
    int exitCode;        // kReturned when RegisterModule returns
    // A text here also makes the loop go on to unregister, so it has to end in kEntry.
    std::string after;   // the list afterwards; "" for unchanged
    const char* report;  // a text the report or the screen holds
  } cases[] = {
      {"NUL bytes are ordinary characters",
       [](TestMachine& t) {
         // The explicit length of 8 is needed: without it the string would stop at the first NUL
         // and hold just "A".
         WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), std::string("A\0B\r\n\0\r\n", 8));
       },
       kReturned, std::string("A\0B\r\n\0\r\n", 8) + kEntry, "Installed!"},
      {"binary junk: a list of more than 16 active lines is refused, untouched",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), Repeat("\r\n", 17) + junk); },
       kReturned, "", "too many Zoth Utils"},
      {"2000 junk bytes on one line are kept whole",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), oneLine); }, kReturned,
       oneLine + "\r\n" + kEntry, "Installed!"},
      {"a line of almost 1 MiB is kept whole",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), megabyteLine); }, kReturned,
       megabyteLine + kEntry, "Installed!"},
      {"a list over 1 MiB is refused, untouched",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), overMebibyte); }, 8, "",
       "Runtime error 008 at 1000:00D0.\nvorlan-install: read C:\\ZOTH\\3rdparty.dat ("},
      {"100,000 active lines are refused, untouched",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), manyActive); }, kReturned, "",
       "too many Zoth Utils"},
      {"100,000 comment lines are all kept",
       [&](TestMachine& t) { WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), manyComments); }, kReturned,
       manyComments + kEntry, "Installed!"},
      {"a directory bearing the list's name: access denied at the open",
       [](TestMachine& t) { std::filesystem::create_directories(t.C("ZOTH/3RDPARTY.DAT")); },
       kDosAccessDenied, "", "Runtime error 005 at 1000:0010."},
#ifndef _WIN32  // wine, like Windows without the right to, makes no symlinks
      {"a dangling symlink: file not found at the open",
       [](TestMachine& t) {
         // create_symlink makes no parent directories, so ZOTH has to be there first. Nothing
         // creates gone.dat, which leaves the link dangling.
         std::filesystem::create_directories(t.C("ZOTH"));
         std::filesystem::create_symlink(t.C("ZOTH/gone.dat"), t.C("ZOTH/3RDPARTY.DAT"));
       },
       kDosFileNotFound, "", "Runtime error 002 at 1000:0010."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t(TestDrive::kTemporary);
    c.setup(t);
    // Read back through the same call as afterwards, so that the directory and the dangling link
    // can be compared too.
    std::string before = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
    // RegisterModule is called directly here, without RunInstall, so the test sets the directory
    // itself; it must be the one kEntry was built from.
    t.session.HostDir = "C:\\ZOTH\\";
    t.keys.Type(" ");
    auto start = std::chrono::steady_clock::now();
    Outcome out = RunCase(t, [&] { RegisterModule(t.session); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(out.exitCode, c.exitCode);
    EXPECT_NE(out.report.find(c.report), std::string::npos) << out.report.substr(0, 300);
    std::string after = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
    // EXPECT_EQ would print both lists on a failure, up to a megabyte each; this prints the size
    // alone.
    EXPECT_TRUE(after == (c.after.empty() ? before : c.after)) << after.size();
    // What was added comes out again whole.
    if (!c.after.empty()) {
      t.keys.Type(" ");
      EXPECT_EQ(RunCase(t, [&] { UnregisterModule(t.session); }).exitCode, kReturned);
      // Only the entry goes. A CR LF that registering put behind an unfinished line stays: the
      // 2000 junk bytes come back as 2002.
      std::string expected = c.after.substr(0, c.after.size() - kEntry.size());
      EXPECT_TRUE(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")) == expected);
    }
  }
}

// Runs the whole installer on a prepared VORLAN.CFG. Either it returns, with the list extended and
// a full record on the disk, or both files must be byte for byte as they were.
TEST(BadInput, ConfigurationFile) {
  std::string junkPath = Junk(255, 3);
  struct Case {
    const char* name;
    std::string config;
    int exitCode;
    const char* report;
  } cases[] = {
      {"0 bytes: no record, disk read error", "", kDosDiskReadError,
       "Runtime error 100 at 1100:0020."},
      {"405 bytes: a short record", ConfigRecord("C:\\ZOTH\\", 405), kDosDiskReadError,
       "/VORLAN.CFG) failed: \\Vorlan.Cfg is 405 bytes; a record is 406"},
      {"407 bytes: not a record file", ConfigRecord("C:\\ZOTH\\", 407), kDosDiskReadError,
       "\\Vorlan.Cfg is 407 bytes; a record is 406"},
      {"100,000 bytes: not a record file", ConfigRecord("C:\\ZOTH\\", 100000), kDosDiskReadError,
       "Runtime error 100 at 1100:0020."},
      // The report names the file's host path, and the next line what the operator can do.
      {"100 bytes: named with its host path and the way out", ConfigRecord("C:\\ZOTH\\", 100),
       kDosDiskReadError,
       "/VORLAN.CFG) failed: \\Vorlan.Cfg is 100 bytes; a record is 406: it is no record this "
       "program wrote, or it was cut short, so it is left as it is: move it away, or give "
       "install DIR --backup"},
      {"junk after the host path's length is ignored",
       ConfigRecord("C:\\ZOTH\\").replace(9, 397, Junk(397, 5)), kReturned, "Installed!"},
      {"a host path of 255 junk bytes holds control characters: refused as path not found",
       ConfigRecord(junkPath), kDosPathNotFound, "Runtime error 003 at 1100:0040."},
      {"a host path of 255 letters leaves no room for the host list's name: asked for",
       ConfigRecord(std::string(255, 'A')), kKeysRanOut, "AAAA is too long"},
      {"a host path leading out of the drive stays on it",
       ConfigRecord("C:\\..\\..\\..\\..\\ZOTH\\"), kReturned, "Installed!"},
      {"a host path on an unmapped drive: asked for", ConfigRecord("Q:\\ZOTH\\"), kKeysRanOut,
       "Q: is not a mapped drive; Enter alone tries Q:\\ZOTH\\ again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine t(TestDrive::kTemporary);
    const std::string list = "; modules\r\n";
    WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), list);
    WriteHostFile(t.C("VORLAN.CFG"), c.config);
    // No Enter is among the keys, so a case that asks for a path cannot complete the line and ends
    // as kKeysRanOut.
    t.keys.Type(" Q");
    Outcome out = RunCase(t, [&] { RunInstall(t.session); });
    EXPECT_EQ(out.exitCode, c.exitCode);
    EXPECT_NE(out.report.find(c.report), std::string::npos) << out.report;
    // The lock is given back on every way out.
    EXPECT_FALSE(std::filesystem::exists(t.C("VORLAN.CFX")));
    std::string after = ReadHostFile(t.C("ZOTH/3RDPARTY.DAT"));
    if (c.exitCode == kReturned) {
      EXPECT_EQ(after.substr(0, list.size()), list);
      EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")).size(), 406u);
    } else {
      // Cases that stopped at a question come here as well as those that ended with an error.
      EXPECT_EQ(after, list);
      EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")), c.config);
    }
    // Nothing was made beside the drive.
    for (const auto& e : std::filesystem::directory_iterator(t.root)) {
      // C is the directory of the mapped drive. Had the path with the four ".." steps climbed out
      // of it, a ZOTH directory could show up here.
      EXPECT_EQ(e.path().filename(), "C");
    }
  }
}

// No VORLAN.CFG is written, so the path has to be typed. The one Enter ends the junk answer, and
// the next question finds no keys left.
TEST(BadInput, TypedDirectoryOfJunkIsInvalid) {
  TestMachine t(TestDrive::kTemporary);
  // An empty list is in place, so INVALID comes from the typed path and not from a drive without a
  // host list.
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "");
  // Control characters are dropped by the line input; what is left names no host list.
  t.keys.Type(std::string("\x01\x1b..\\..\\\xff\xfe:*?\x7f", 14) + Junk(200, 9) + "\r");
  Outcome out = RunCase(t, [&] { RunInstall(t.session); });
  EXPECT_EQ(out.exitCode, kKeysRanOut) << "asked again after INVALID, until the keys ran out";
  EXPECT_NE(out.report.find("Path is...INVALID"), std::string::npos) << out.report;
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), "");
}

}  // namespace
