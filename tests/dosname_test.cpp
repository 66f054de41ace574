#include "dosfs/dosname.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "dosfs/hostpath.h"
#include "dosfs/memoryfs.h"

namespace {

struct Folder {
  std::vector<std::string> host;   // in the order the host lists them
  std::vector<std::string> shown;  // what DOSBox's dir showed for each
};

}  // namespace

// Each folder as Debian's DOSBox 0.74 listed it; tests/dosboxnames-posix_test.cpp asks
// DOSBox again for the ones that make folders.
TEST(DosboxNames, AsDosboxListsThem) {
  const std::vector<Folder> folders = {
      // One name alone: short names in upper case, the others aliased.
      {{"BBS Games"}, {"BBSGAM~1"}},
      {{"zoth.game"}, {"ZOTH~1.GAM"}},
      {{"ReallyLongName.extension"}, {"REALLY~1.EXT"}},
      {{"Long File Name.dat"}, {"LONGFI~1.DAT"}},
      {{"lower"}, {"LOWER"}},
      {{"MiXeD.TxT"}, {"MIXED.TXT"}},
      {{"EXACTLY8.TXT"}, {"EXACTLY8.TXT"}},
      {{"NINELETTR"}, {"NINELE~1"}},
      {{"four.exte"}, {"FOUR~1.EXT"}},
      {{".hidden"}, {"HIDDEN~1"}},
      {{".a.b.c.d"}, {"A~1.D"}},
      {{"..hidden.longext"}, {"HIDDEN~1.LON"}},
      {{"abc.defgh.ij"}, {"ABC~1.IJ"}},
      {{"a.b.c.d.e"}, {"A~1.E"}},
      {{"a.b.c"}, {"A.B.C"}},  // short by its first dot, though DOS cannot open it
      {{"..x"}, {"..X"}},
      // Leading dots stay in a name that is a short one without its spaces.
      {{".x y"}, {"~1.XY"}},
      {{"..x y"}, {"~1.XY"}},
      {{"...x y"}, {"XY~1"}},
      {{". x.y"}, {"~1.Y"}},
      {{".x y."}, {"~1"}},
      {{".x y z"}, {"~1.XYZ"}},
      {{".x y.z"}, {"XY~1.Z"}},
      {{"abc."}, {"ABC"}},
      {{"abcdefghi."}, {"ABCDEF~1"}},
      {{"a.."}, {""}},  // not listed
      {{"..."}, {"~1"}},
      {{"  x  "}, {"X~1"}},
      {{"a b.c d"}, {"AB~1.CD"}},
      {{"x.y z"}, {"X~1.YZ"}},
      {{"12345678901234567890"}, {"123456~1"}},
      {{"ZO+TH"}, {"ZO+TH"}},
      {{"Game [v2]"}, {"GAME[V~1"}},
      {{"a+b long name"}, {"A+BLON~1"}},
      {{"Z\xC3\xB6th"}, {"Z\xC3\xB6TH"}},  // UTF-8 bytes as they are
      {{"a\xC3\xB6"
        "bcdefg"},
       {"A\xC3\xB6"
        "BCD~1"}},
      {{"ab\xC3\xB6.t\xC3\xB6t"}, {"AB\xC3\xB6~1.T\xC3\xB6"}},
      {{"abcdef~1"}, {"ABCDEF~1"}},
      // Numbers follow the host's order, not the alphabet.
      {{"LONGFO~1x", "LongFolderName", "LongFolderOther"}, {"LONGFO~1", "LONGFO~2", "LONGFO~3"}},
      {{"LongNameB", "LongNameA", "LongNameC"}, {"LONGNA~1", "LONGNA~2", "LONGNA~3"}},
      // Another extension, another stem.
      {{"zoth.game", "zoth.gamf", "zoth.txt1", "zoth toth"},
       {"ZOTH~1.GAM", "ZOTH~2.GAM", "ZOTH~3.TXT", "ZOTHTO~1"}},
      {{"LongFaXXXX", "LongFbXXXX"}, {"LONGFA~1", "LONGFB~1"}},
      // A short name taken already gets an alias; an alias never checks the short names.
      {{"ZOTH", "zoth", "Zoth"}, {"ZOTH", "ZOTH~1", "ZOTH~2"}},
      {{"..x", "..X"}, {"..X", "~1.X"}},
      {{".ab", ".Ab", ".AB"}, {".AB", "~1.AB", "~2.AB"}},
      {{"ABCDEF~1", "abcdefghij", "abcdefghik"}, {"ABCDEF~1", "ABCDEF~1", "ABCDEF~2"}},
      {{"abcdefghij", "ABCDEF~1", "abcdefghik"}, {"ABCDEF~1", "ABCDEF~2", "ABCDEF~3"}},
      {{"abcdefghij", "ABCDEF~2", "abcdefghik"}, {"ABCDEF~1", "ABCDEF~2", "ABCDEF~2"}},
      {{"a b", "ab~1", "a  b"}, {"AB~1", "AB~1~2", "AB~3"}},
      {{"abcdefghij.txt", "ABCDEF~1"}, {"ABCDEF~1.TXT", "ABCDEF~1"}},
      // A stem counts the aliases whose stem it begins with, when it is at most as long
      // as their name before the dot.
      {{"zothx.long", "zoth.game"}, {"ZOTHX~1.LON", "ZOTH~1.GAM"}},
      {{"zoth.game", "zothx.long"}, {"ZOTH~1.GAM", "ZOTHX~2.LON"}},
      {{"abc.long", "abcde.lonx"}, {"ABC~1.LON", "ABCDE~2.LON"}},
      {{"abc.long", "abcdef.lonx"}, {"ABC~1.LON", "ABCDEF~1.LON"}},
      // ... and, where it is longer than the alias's name before the dot, as many more of
      // the alias's bytes, the "~" and what follows it too.
      {{" ", "~a b"}, {"~1", "~AB~2"}},
      {{" ", "~1bc d"}, {"~1", "~1BCD~1"}},
      {{" ", ".~1bb~x"}, {"~1", "~1BB~X~1"}},
      {{"~~x 11", "~aaaaaaaa"}, {"~~X11~1", "~AAAAA~2"}},
      {{"x~y z", "x~yzabcde"}, {"X~YZ~1", "X~YZAB~2"}},
      {{"abcde.xxxx", "abcde~gh i", "abcde~ghij"}, {"ABCDE~1.XXX", "ABCDE~~2", "ABCDE~~3"}},
      {{" ", "~1bc d", "~a b"}, {"~1", "~1BCD~1", "~AB~2"}},
      {{"~ a", "~ab c", "~abcdefg h"}, {"~A~1", "~ABC~2", "~ABCDE~3"}},
      // ... as the binary search of the sorted aliases finds them: A~1.D sorts after
      // AB~2.DE, and the search for A+BLON turns away before it.
      {{".a.b.c.d", "a b.c.d e", "Game [v2]", "a+b long name", "ab.cdefghij", "ab cd"},
       {"A~1.D", "AB~2.DE", "GAME[V~1", "A+BLON~1", "AB~2.CDE", "ABCD~3"}},
  };
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.host.front());
    EXPECT_EQ(DosboxNames(f.host), f.shown);
  }
}

// From the tenth on the stem gives way to the number.
TEST(DosboxNames, NumbersPastNine) {
  std::vector<std::string> host;
  for (int i = 1; i <= 105; ++i) host.push_back("LongFolder" + std::to_string(1000 + i));
  std::vector<std::string> shown = DosboxNames(host);
  EXPECT_EQ(shown[0], "LONGFO~1");
  EXPECT_EQ(shown[8], "LONGFO~9");
  EXPECT_EQ(shown[9], "LONGF~10");
  EXPECT_EQ(shown[98], "LONGF~99");
  EXPECT_EQ(shown[99], "LONG~100");
  EXPECT_EQ(shown[104], "LONG~105");
}

TEST(DosNameProblem, WhatDosCannotOpen) {
  struct Case {
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"ZOTH", ""},
      {"zoth", ""},
      {"BBSGAM~1", ""},
      {"ZO+TH", ""},
      {"A!#$%&'(", ""},
      {"{-@^_`}.~)", ""},
      {"EXACTLY8.TXT", ""},
      {"A.B", ""},
      {"X.", ""},
      {"BBS Games", "has a space"},
      {"NINELETTR", "is longer than 8 characters"},
      {"FOUR.EXTE", "has an extension longer than 3 characters"},
      {"A.B.C", "has more than one dot"},
      {"A..B", "has more than one dot"},
      {".X", "begins with a dot"},
      {"Z\xC3\xB6th", "has a character beyond ASCII, which DOS cannot open"},
      {"A\x01"
       "B",
       "holds a control character"},
      {"A\x7F"
       "B",
       "has a '\x7F', which DOS does not allow"},
      {"A*B", "has a '*', which DOS does not allow"},
      {"A?B", "has a '?', which DOS does not allow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosNameProblem(c.name), c.problem);
  }
  for (char c : std::string("\",:;<=>[]|")) {
    EXPECT_EQ(DosNameProblem(std::string("A") + c + "B"),
              std::string("has a '") + c + "', which DOS does not allow");
  }
}

TEST(DosDirProblem, ComponentsAndLength) {
  EXPECT_EQ(DosDirProblem("C:\\"), "");
  EXPECT_EQ(DosDirProblem("C:\\BBSGAM~1\\ZOTH\\"), "");
  EXPECT_EQ(DosDirProblem("C:\\BBS Games\\Zoth\\"), "'BBS Games' has a space");
  EXPECT_EQ(DosDirProblem("C:\\ZOTH\\A.B.C\\"), "'A.B.C' has more than one dot");
  // DOSBox opens C:\...\3RDPARTY.DAT up to 81 characters: a directory of 69 holds it.
  std::string dir = "C:\\";
  while (dir.size() < 69) dir += "AAAAAAA\\";
  dir.resize(69);
  dir.back() = '\\';
  EXPECT_EQ(DosDirProblem(dir), "");
  EXPECT_EQ(DosDirProblem(dir.substr(0, 68) + "A\\"),
            dir.substr(0, 68) +
                "A\\ is too long for DOS: with a file name of 12 characters it "
                "makes 82, and DOSBox opens at most 81");
}

TEST(DosboxDirOf, HostFolderAsDosboxShowsIt) {
  auto fs = std::make_shared<MemoryFileSystem>();
  for (const char* dir : {"/c/BBS Games/Zoth", "/c/BBS Gamez", "/d/sub/deeper"})
    fs->MakeFolders(dir);
  DriveMap map;
  map.drives['C'] = "/c";
  map.drives['D'] = "/d/sub";  // a drive inside another folder
  EXPECT_EQ(DosboxDirOf(*fs, "/c/BBS Games/Zoth", map).value, "C:\\BBSGAM~1\\ZOTH\\");
  EXPECT_EQ(DosboxDirOf(*fs, "/c/BBS Gamez", map).value, "C:\\BBSGAM~2\\");
  EXPECT_EQ(DosboxDirOf(*fs, "/c", map).value, "C:\\");
  EXPECT_EQ(DosboxDirOf(*fs, "/d/sub/deeper", map).value, "D:\\DEEPER\\");
  DosResult<std::string> outside = DosboxDirOf(*fs, "/d", map);
  EXPECT_EQ(outside.error.code, kDosPathNotFound);
  EXPECT_EQ(outside.error.sysText, "lies on no mapped drive");
  EXPECT_EQ(DosboxDirOf(*fs, "/c/gone", map).error.code, kDosPathNotFound);
}

TEST(DosboxAliases, LeadToTheFolderDosboxOpens) {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->Put("/c/BBS Games/Zoth/3rdparty.dat", "games");
  fs->Put("/c/BBS Gamez/Zoth/3rdparty.dat", "gamez");
  fs->Put("/c/BBSGAM~9/x", "a folder of that very name");
  DriveMap map;
  map.drives['C'] = "/c";
  std::unique_ptr<FileService> files = MakeFileService(fs, map);
  struct Case {
    const char* dosName;
    const char* hostPath;
  };
  const Case cases[] = {
      {"C:\\BBSGAM~1\\ZOTH\\3RDPARTY.DAT", "/c/BBS Games/Zoth/3rdparty.dat"},
      {"c:\\bbsgam~2\\zoth\\3rdparty.dat", "/c/BBS Gamez/Zoth/3rdparty.dat"},
      {"C:\\BBSGAM~9\\X", "/c/BBSGAM~9/x"},
      {"C:\\BBS Games\\Zoth", "/c/BBS Games/Zoth"},  // the host's own name still leads there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosName);
    DosResult<FileLocation> where = files->Locate(Str255(c.dosName));
    ASSERT_TRUE(where.ok()) << where.error.sysText;
    EXPECT_EQ(where.value.hostPath, c.hostPath);
  }
  // An alias DOSBox gives no folder: a new file goes in upper case, as DOS names it.
  EXPECT_EQ(files->Locate(Str255("C:\\BBSGAM~3")).value.hostPath, "/c/BBSGAM~3");
  EXPECT_EQ(files->Locate(Str255("C:\\BBSGAM~3\\X")).error.code, kDosPathNotFound);
}
