// Hostile bytes in names, paths and stored directories: every message printed outside the
// screen model shows them visibly, and no control character reaches the host list.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/cmdline.h"
#include "app/message.h"
#include "app/program.h"
#include "dosfs/trackedfiles.h"
#include "filehelp/filehelp.h"
#include "host/terminal.h"
#include "installer/commands.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "tests/fixture.h"

namespace {

using namespace std::string_literals;

TEST(TerminalSafeText, ControlBytesAndBrokenUtf8BecomeHexEscapes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"C:\\ZOTH\\3rdparty.dat", "C:\\ZOTH\\3rdparty.dat"},
      {"\x1b]2;title\x07", "\\x1B]2;title\\x07"},
      {"a\r\nb\tc", "a\\x0D\\x0Ab\\x09c"},
      {"cut\0here"s, "cut\\x00here"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},                             // C1 CSI in UTF-8
      {"\xc2\x85|\xc2\xa0", "\\xC2\\x85|\xc2\xa0"},  // NEL is C1, NBSP is not
      {"\x9b"
       "31m",
       "\\x9B31m"},  // a raw C1 byte
      {"\xff\xfe", "\\xFF\\xFE"},
      {"\xe2\x82", "\\xE2\\x82"},                    // cut short
      {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
      {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},           // overlong
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xe2\x1b", "\\xE2\\x1B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(TerminalSafeText(c.in), c.out);
  }
}

// Names that would act on a terminal, forge a line or cut a message short.
const std::string kHostileNames[] = {
    "\x1b]2;pwned\x07",
    "\x1b]52;c;cHduZWQ=\x07",
    "\x1b[2J\x1b[H",
    "x\r\nvorlan-install: forged",
    "cut\0short"s,
    "\x7f\x08\x08",
    "\xc2\x9b"
    "2J",
    "\x9b"
    "2J\x9d"
    "0;t\x9c",
    "\xff\xfe\xc0\xaf",
};

// Every byte a terminal could act on: C0 other than the line ends given, DEL, and any byte
// of 128 or more (the names above hold no printable UTF-8, so none may come out).
bool TerminalSafe(const std::string& out) {
  for (unsigned char c : out) {
    if ((c < 32 && c != '\n') || c >= 127) return false;
  }
  return true;
}

struct Printed {
  std::string out, err;
};

// The whole of what was written to a scratch file opened with fopen.
std::string ReadBack(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

Printed Print(const ProgramEnd& end) {
  static int serial = 0;
  std::filesystem::path dir = std::filesystem::temp_directory_path();
  std::string stem = "vorlan-print-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  std::filesystem::path outPath = dir / (stem + ".out"), errPath = dir / (stem + ".err");
  std::FILE* out = std::fopen(outPath.string().c_str(), "w+b");
  std::FILE* err = std::fopen(errPath.string().c_str(), "w+b");
  if (!out || !err) {
    ADD_FAILURE() << "cannot open scratch files in " << dir;
    return {};
  }
  PrintProgramEnd(end, out, err);
  Printed p{ReadBack(out), ReadBack(err)};
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return p;
}

size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

TEST(HostileNames, EveryMessageOutsideTheScreenShowsThemVisibly) {
  for (const std::string& name : kHostileNames) {
    SCOPED_TRACE(TerminalSafeText(name));
    const std::string shown = TerminalSafeText(name);

    // The run-time error's report through a failing open: the DOS name holds it.
    {
      TestMachine t(TestDrive::kTemporary);
      t.session.HostDir = Str255("C:\\" + name + "\\");
      ProgramEnd end = ExpectProgramEnd([&] { UnregisterModule(t.session); });
      Printed p = Print(end);
      EXPECT_TRUE(TerminalSafe(p.out)) << p.out;
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.out), 1u);
      EXPECT_EQ(Lines(p.err), 1u);
      EXPECT_NE(p.err.find(shown), std::string::npos) << p.err;
    }
    // The host path and the system's text hold it.
    {
      DosError e{kDosAccessDenied, "create", "\\Vorlan.Cfg", "/srv/" + name + "/VORLAN.CFG", name};
      Printed p =
          Print(ProgramEnd{5, {"Runtime error 005 at 1000:0060."}, {RunErrorExplanation(e)}});
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.err), 1u);
      EXPECT_NE(p.err.find("/srv/" + shown + "/VORLAN.CFG"), std::string::npos) << p.err;
    }
    // The commands' lines: status over a record that stores it, install given it as DIR,
    // and the line that tells of a file changed, whose host path holds it.
    for (CommandRequest::Kind kind :
         {CommandRequest::Kind::kStatus, CommandRequest::Kind::kInstall}) {
      TestMachine t(TestDrive::kTemporary);
      std::string dir = "C:\\" + name + "\\";
      std::string record(406, '\0');
      record[0] = static_cast<char>(dir.size());
      record.replace(1, dir.size(), dir);
      CommandRequest request;
      request.kind = kind;
      request.map.drives['C'] = t.C().string();
      if (kind == CommandRequest::Kind::kStatus) {
        WriteHostFile(t.C("VORLAN.CFG"), record);
      } else {
        request.dir = dir;
      }
      CommandResult result = RunCommand(t, request);
      Printed p = Print(ProgramEnd{result.exitCode, result.out, result.err});
      EXPECT_TRUE(TerminalSafe(p.out)) << p.out;
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.out) + Lines(p.err), result.out.size() + result.err.size());
      EXPECT_NE((p.out + p.err).find(shown), std::string::npos) << p.out << p.err;
    }
    {
      TrackedFiles::Change change{TrackedFiles::Change::kCreated, "\\VORLAN.CFG",
                                  "/srv/" + name + "/VORLAN.CFG"};
      Printed p = Print(ProgramEnd{0, {}, {"vorlan-install: " + ChangeLine(change, false)}});
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.err), 1u);
      EXPECT_NE(p.err.find("/srv/" + shown + "/VORLAN.CFG"), std::string::npos) << p.err;
    }
    // The missing-file line printed again once the terminal is restored.
    {
      TestMachine t(TestDrive::kTemporary);
      ProgramEnd end = ExpectProgramEnd([&] { LockFile(t, Str255("\\" + name), true); });
      ASSERT_EQ(end.restoredLines.size(), 1u);
      Printed p = Print(end);
      EXPECT_TRUE(TerminalSafe(p.out)) << p.out;
      EXPECT_EQ(p.out, "\\" + shown + " does not exist!\n");
    }
    // The usage errors quote the argument.
    HostAccess host;
    host.workingDir = "/home/op";
    host.resolve = [](const std::string&) { return std::nullopt; };
    host.readFile = [](const std::string&, std::string& why) -> std::optional<HostFileText> {
      why = "no such file";
      return std::nullopt;
    };
    const std::vector<std::vector<std::string>> argLists = {{"--" + name},
                                                            {name},
                                                            {"--drive", "C=/" + name},
                                                            {"--drive", name},
                                                            {"--dosbox-conf", "/" + name}};
    for (const std::vector<std::string>& args : argLists) {
      CommandLine cl = ParseCommandLine(args, host);
      ASSERT_EQ(cl.action, CommandLine::Action::kError);
      Printed p = Print(ProgramEnd{2, {}, {cl.error}});
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.err), 1u);
      EXPECT_NE(p.err.find(shown), std::string::npos) << p.err;
    }
#ifndef _WIN32  // the Windows console has no TERM
    // The line that names an unusable TERM.
    {
      std::string line = TerminalProblem(name.c_str());
      ASSERT_FALSE(line.empty());
      Printed p = Print(ProgramEnd{2, {}, {line}});
      EXPECT_TRUE(TerminalSafe(p.err)) << p.err;
      EXPECT_EQ(Lines(p.err), 1u);
    }
#endif
  }
}

TEST(TerminalProblem, NamesTermAndWhatIsNeeded) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows console has no TERM";
#endif
  struct Case {
    const char* term;
    const char* says;  // nullptr: usable
  } cases[] = {
      {"xterm", nullptr},
      {"vt100", nullptr},
      {nullptr, "vorlan-install: TERM is not set; "},
      {"", "vorlan-install: TERM is not set; "},
      {"dumb", "vorlan-install: TERM=dumb cannot place the cursor; "},
      {"no-such-terminal", "vorlan-install: TERM=no-such-terminal is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(unset)");
    std::string line = TerminalProblem(c.term);
    if (!c.says) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_EQ(line.rfind(c.says, 0), 0u) << line;
    EXPECT_NE(line.find("the screens need a terminal that can place the cursor"),
              std::string::npos);
  }
}

// A host folder that bears the control characters really exists, with a host list in it:
// only the refusal keeps the forged line out of the list.
TEST(ControlCharacters, NeverWrittenIntoTheHostListOrTheRecord) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows holds no folder named with control characters";
#endif
  const std::string folder = "zo\r\nGRIM * C:";
  const std::string list = "; modules\r\nGRIM * C:\\ZOTH\\GRIM\\\r\n";
  for (const char* how : {"stored", "registered"}) {
    SCOPED_TRACE(how);
    TestMachine t(TestDrive::kTemporary);
    WriteHostFile(t.C(folder + "/3RDPARTY.DAT"), list);
    std::string dir = "C:\\" + folder + "\\";
    std::string record(406, '\0');
    record[0] = static_cast<char>(dir.size());
    record.replace(1, dir.size(), dir);
    ProgramEnd end;
    if (std::string(how) == "stored") {
      WriteHostFile(t.C("VORLAN.CFG"), record);
      t.keys.Type("   ");
      end = ExpectProgramEnd([&] { RunInstall(t.session); });
    } else {
      t.session.HostDir = Str255(dir);
      t.keys.Type("   ");
      end = ExpectProgramEnd([&] { RegisterModule(t.session); });
    }
    EXPECT_EQ(end.exitCode, kDosPathNotFound);
    ASSERT_EQ(end.stderrLines.size(), 1u);
    EXPECT_NE(end.stderrLines[0].find("holds a control character"), std::string::npos);
    EXPECT_EQ(ReadHostFile(t.C(folder + "/3RDPARTY.DAT")), list);
    EXPECT_EQ(ReadHostFile(t.C("VORLAN.CFG")), std::string(how) == "stored" ? record : "<missing>");
    EXPECT_FALSE(std::filesystem::exists(t.C("VORLAN.CFX")));
  }
}

// Line input takes no control character, so a typed directory never holds one: the bytes
// are dropped and the directory without them is verified.
TEST(ControlCharacters, TypedOnesAreNotTaken) {
  TestMachine t(TestDrive::kTemporary);
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "; x\r\n");
  t.keys.Type("C:\\zo\x1b\x7fth\n\r ");
  RunInstall(t.session);
  EXPECT_EQ(ReadHostFile(t.C("ZOTH/3RDPARTY.DAT")), "; x\r\n" + EntryLines("C:\\zoth\\"));
}

}  // namespace
