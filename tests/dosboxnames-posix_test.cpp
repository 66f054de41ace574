// The DOS names and paths of our rule, asked of Debian's DOSBox, headless: folders of host
// names made on a real drive, DOSBox's `dir` of each, and a small DOS program that opens a
// file by the DOS path our rule gives. All cases go into one run of DOSBox.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dosfs/dosname.h"
#include "dosfs/hostpath.h"
#include "host/hostfiles.h"
#include "support/testmachine.h"

namespace {

// A DOS program (.COM, loaded at 100h) that opens path, writes up to 512 bytes of it to
// standard output and ends; it ends with exit code 1 and writes nothing when the open fails.
std::string PrintFileProgram(const std::string& path) {
  std::string code;
  auto bytes = [&](std::initializer_list<int> list) {
    for (int b : list) code += static_cast<char>(b);
  };
  bytes({0xBA, 0, 0});                    // mov dx, path
  bytes({0xB8, 0x00, 0x3D, 0xCD, 0x21});  // mov ax, 3D00h; int 21h: open for reading
  bytes({0x72, 0});                       // jc fail
  size_t jumpOpen = code.size() - 1;
  bytes({0x89, 0xC3, 0xB4, 0x3F, 0xB9, 0x00, 0x02});  // mov bx, ax; mov ah, 3Fh; mov cx, 512
  bytes({0xBA, 0, 0});                                // mov dx, buffer
  size_t buffer1 = code.size() - 2;
  bytes({0xCD, 0x21, 0x72, 0});  // int 21h: read; jc fail
  size_t jumpRead = code.size() - 1;
  bytes({0x89, 0xC1, 0xB4, 0x40, 0xBB, 0x01, 0x00});  // mov cx, ax; mov ah, 40h; mov bx, 1
  bytes({0xBA, 0, 0});                                // mov dx, buffer
  size_t buffer2 = code.size() - 2;
  bytes({0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21});  // int 21h: write; exit 0
  size_t fail = code.size();
  bytes({0xB8, 0x01, 0x4C, 0xCD, 0x21});  // exit 1
  size_t name = code.size();
  code += path;
  code += '\0';
  size_t buffer = code.size();
  auto put16 = [&](size_t at, size_t value) {
    code[at] = static_cast<char>((0x100 + value) & 0xFF);
    code[at + 1] = static_cast<char>((0x100 + value) >> 8);
  };
  put16(1, name);
  put16(buffer1, buffer);
  put16(buffer2, buffer);
  code[jumpOpen] = static_cast<char>(fail - jumpOpen - 1);
  code[jumpRead] = static_cast<char>(fail - jumpRead - 1);
  return code;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The lines of a DOS text file.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// One folder of the test: host names made in the order given (each a folder with a marker
// file in it), with which of them are removed again afterwards, and those made then.
struct NameCase {
  std::vector<std::string> made;
  std::vector<std::string> removed = {};
  std::vector<std::string> added = {};
};

// The host names, one to a folder: spaces, dots, letter case, lengths, the characters DOS
// forbids, bytes beyond ASCII.
const std::vector<std::string> kSingleNames = {
    "BBS Games",
    "zoth.game",
    "ReallyLongName.extension",
    "Long File Name.dat",
    "lower",
    "MiXeD.TxT",
    "EXACTLY8.TXT",
    "NINELETTR",
    "four.exte",
    ".hidden",
    ".a.b.c.d",
    "..hidden.longext",
    "abc.defgh.ij",
    "a.b.c",
    "..x",
    ".x y",
    "..x y",
    "...x y",
    ". x.y",
    ".x y.",
    "abc.",
    "abcdefghi.",
    "...",
    "  x  ",
    "a b.c d",
    "x.y z",
    "12345678901234567890",
    "ZO+TH",
    "A!#$%&'(",
    "{-@^_`}.~)",
    "Game [v2]",
    "a+b long name",
    "abcdef~1",
    "x.",
    "Z\xC3\xB6th",
    "a\xC3\xB6"
    "bcdefg",
    "A\x81"
    "B",
    "A\xFF"
    "B",
    "A\x01"
    "B",
    "A,B",
    "A;B",
    "A=B",
    "A[B",
    "A]B",
    "A|B",
    "A\"B",
    "A<B",
    "A>B",
    "A:B",
    "A\\B",
    "A*B",
    "A?B",
};

// Names the rule refuses though DOSBox opens them: a wildcard matches there, and of the
// bytes beyond ASCII it opens only a few (A0, BD, E5, F6, FF), no rule a sysop could follow.
const std::set<std::string> kRefusedThoughOpened = {"A*B", "A?B",
                                                    "A\xFF"
                                                    "B"};

// Folders of names that share their first letters, made in different orders.
std::vector<NameCase> NumberingCases() {
  std::vector<NameCase> cases = {
      {{"LongFolderName", "LongFolderOther", "LONGFO~1x"}},
      {{"LONGFO~1x", "LongFolderOther", "LongFolderName"}},
      {{"zoth.game", "zoth.gamf", "zoth.txt1", "zoth toth"}},
      {{"ZOTH", "zoth", "Zoth"}},
      {{"..x", "..X"}},
      {{" ", "~a b", "~1bc d"}},
      {{"~ a", "~ab c", "~abcdefg h"}},
      {{"abcde.xxxx", "abcde~gh i", "abcde~ghij"}},
      {{"~~x 11", "~aaaaaaaa"}},
      {{"x~y z", "x~yzabcde"}},
      {{" ", ".~1bb~x"}},
      {{"abcdefghij", "ABCDEF~1", "abcdefghik"}},
      {{".a.b.c.d", "a b.c.d e", "Game [v2]", "a+b long name", "ab.cdefghij", "ab cd"}},
      {{"BBS Games 1", "BBS Games 2", "BBS Games 3", "BBS Games 4", "BBS Games 5"},
       {"BBS Games 2"},
       {"BBS Games 6"}},
  };
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("Vorlan Data " + std::to_string(i));
  cases.push_back({twelve});
  std::reverse(twelve.begin(), twelve.end());
  cases.push_back({twelve});
  std::vector<std::string> shuffled;
  for (int i : {7, 2, 11, 4, 9, 1, 12, 5, 3, 10, 6, 8}) {
    shuffled.push_back("DoorGames" + std::to_string(i));
  }
  cases.push_back({shuffled});
  return cases;
}

class DosboxRun {
 public:
  explicit DosboxRun(TestMachine& m) : m_(m), tools_(m.At("D").path()) {
    std::filesystem::create_directories(tools_);
    std::filesystem::create_directories(m.C().path());
  }

  // Adds a line to the batch file that DOSBox runs.
  void Line(const std::string& line) { batch_ += line + "\r\n"; }

  // A program that prints the file of dosPath into D:\OUT<n>.TXT; returns n.
  int PrintFile(const std::string& dosPath) {
    int n = programs_++;
    WriteBytes(tools_ / ("P" + std::to_string(n) + ".COM"), PrintFileProgram(dosPath));
    Line("D:\\P" + std::to_string(n) + ".COM > D:\\OUT" + std::to_string(n) + ".TXT");
    return n;
  }

  std::string Output(int n) const {
    return ReadBytes(tools_ / ("OUT" + std::to_string(n) + ".TXT"));
  }
  std::string Result(const std::string& name) const { return ReadBytes(tools_ / name); }

  // Runs the batch file; false with the log when DOSBox fails.
  bool Run(std::string& log) {
    WriteBytes(tools_ / "RUN.BAT", batch_);
    std::filesystem::path home = m_.At("home").path();
    std::filesystem::create_directories(home);
    std::filesystem::path conf = home / "dosbox.conf";
    std::ofstream(conf) << "[sdl]\nfullscreen=false\noutput=surface\n[cpu]\ncycles=max\n"
                        << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
                        << "[midi]\nmpu401=none\n[autoexec]\nmount c \"" << m_.C().string()
                        << "\"\nmount d \"" << tools_.string()
                        << "\"\nc:\ncall D:\\RUN.BAT\nexit\n";
    std::string command =
        "HOME='" + home.string() +
        "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf '" + conf.string() +
        "' >'" + (home / "log").string() + "' 2>&1";
    int status = std::system(command.c_str());
    log = ReadBytes(home / "log");
    return status == 0;
  }

 private:
  TestMachine& m_;
  std::filesystem::path tools_;
  std::string batch_;
  int programs_ = 0;
};

// A folder of the test, made on the drive, and what our rule says of it.
struct MadeFolder {
  std::string dos;                   // C:\Tnn
  std::vector<DosboxEntry> entries;  // as the host lists them, with our rule's names
  std::map<std::string, int> opens;  // the program that opens each entry's marker, by name
};

}  // namespace

TEST(DosboxDifferential, NamesAndPathsAsDosboxHasThem) {
  if (std::system("command -v dosbox >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dosbox is not installed (Debian's dosbox; .ci/run installs it): the "
                    "names of the rule are not asked of DOSBox";
  }
  TestMachine m(TestDrive::kTemporary);
  DosboxRun dosbox(m);
  std::shared_ptr<FileSystem> fs = MakeHostFileSystem();

  std::vector<NameCase> cases;
  for (const std::string& name : kSingleNames) cases.push_back({{name}});
  std::vector<NameCase> numbering = NumberingCases();
  cases.insert(cases.end(), numbering.begin(), numbering.end());

  std::vector<MadeFolder> folders;
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string t = "T" + std::to_string(100 + i);
    std::filesystem::path dir = m.C(t).path();
    std::filesystem::create_directory(dir);
    auto make = [&](const std::string& name) {
      std::filesystem::create_directory(dir / name);
      WriteBytes(dir / name / "F.TXT", t + "/" + name);
    };
    for (const std::string& name : cases[i].made) make(name);
    for (const std::string& name : cases[i].removed) std::filesystem::remove_all(dir / name);
    for (const std::string& name : cases[i].added) make(name);

    MadeFolder folder{"C:\\" + t, DosboxListing(*fs, dir.string()).value, {}};
    dosbox.Line("dir /b " + folder.dos + " > D:\\L" + t + ".TXT");
    for (const DosboxEntry& e : folder.entries) {
      if (e.dosName.empty()) continue;
      folder.opens[e.hostName] = dosbox.PrintFile(folder.dos + "\\" + e.dosName + "\\F.TXT");
    }
    folders.push_back(folder);
  }

  // A game folder below folders that are no DOS names, and a list path at DOSBox's limit.
  std::filesystem::create_directories(m.C("Game Folders/BBS Games/Zoth Game").path());
  WriteBytes(m.C("Game Folders/BBS Games/Zoth Game/3rdparty.dat").path(), "the list");
  DriveMap map;
  map.drives['C'] = m.C().string();
  std::string game = DosboxDirOf(*fs, m.C("Game Folders/BBS Games/Zoth Game").string(), map).value;
  EXPECT_EQ(game, "C:\\GAMEFO~1\\BBSGAM~1\\ZOTHGA~1\\");
  EXPECT_EQ(DosDirProblem(game), "");
  int gameOpen = dosbox.PrintFile(game + "3RDPARTY.DAT");
  std::string deep = "C:\\";
  while (deep.size() + 9 + kDosFileNameMax <= kDosPathMax) deep += "AAAAAAAA\\";
  std::string atLimit =
      deep + std::string(kDosPathMax - kDosFileNameMax - deep.size() - 1, 'B') + "\\";
  std::string overLimit = atLimit.substr(0, atLimit.size() - 1) + "B\\";
  for (const std::string& dir : {atLimit, overLimit}) {
    std::string rel = dir.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::filesystem::create_directories(m.C(rel).path());
    WriteBytes(m.C(rel + "3RDPARTY.DAT").path(), dir);
  }
  int atOpen = dosbox.PrintFile(atLimit + "3RDPARTY.DAT");
  int overOpen = dosbox.PrintFile(overLimit + "3RDPARTY.DAT");

  std::string log;
  ASSERT_TRUE(dosbox.Run(log)) << log;

  size_t names = 0;
  size_t opened = 0;
  for (const MadeFolder& f : folders) {
    SCOPED_TRACE(f.dos + " " + f.entries.front().hostName);
    std::vector<std::string> expected;
    for (const DosboxEntry& e : f.entries) {
      if (!e.dosName.empty()) expected.push_back(e.dosName);
    }
    std::vector<std::string> listed = Lines(dosbox.Result("L" + f.dos.substr(3) + ".TXT"));
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    names += f.entries.size();
    for (const DosboxEntry& e : f.entries) {
      if (e.dosName.empty()) continue;
      SCOPED_TRACE(e.hostName + " as " + e.dosName);
      bool unique = std::count(expected.begin(), expected.end(), e.dosName) == 1;
      std::string got = dosbox.Output(f.opens.at(e.hostName));
      if (DosNameProblem(e.dosName).empty()) {
        // A name the rule lets through opens the folder it was given for.
        if (unique) {
          EXPECT_EQ(got, f.dos.substr(3) + "/" + e.hostName);
        }
        opened += unique;
      } else if (kRefusedThoughOpened.count(e.hostName)) {
        EXPECT_EQ(got, f.dos.substr(3) + "/" + e.hostName);
      } else {
        // One it refuses, DOS cannot open.
        EXPECT_EQ(got, "") << DosNameProblem(e.dosName);
      }
    }
  }
  EXPECT_EQ(dosbox.Output(gameOpen), "the list");
  EXPECT_EQ(dosbox.Output(atOpen), atLimit);
  EXPECT_EQ(DosDirProblem(atLimit), "");
  EXPECT_EQ(dosbox.Output(overOpen), "");
  EXPECT_NE(DosDirProblem(overLimit), "");
  std::cout << "dosbox: " << names << " host names in " << folders.size()
            << " folders listed as the rule names them, " << opened
            << " folders opened by those names; " << game << "3RDPARTY.DAT opened, a list path of "
            << atLimit.size() + 12 << " characters opened and one of " << overLimit.size() + 12
            << " not\n";
}
