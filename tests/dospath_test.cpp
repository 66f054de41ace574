/*
 * Tables of typed DOS names check two functions that share the rules for drives, the current
 * directory, "." and "..". ResolveDosName yields a drive and a list of parts, or an error, against
 * a map of drives; AbsoluteDosDir yields one string from a drive letter and a current directory,
 * with no map. Neither test touches a file, so the expected values rest on the text alone.
 */
#include "dosfs/dospath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ResolveDosName, NamesAgainstTheDriveMap) {
  DriveMap map;
  map.drives['C'] = "/host/c";
  map.drives['D'] = "/host/d";
  map.currentDrive = 'C';
  map.currentDir = "\\ZOTH";

  struct Case {
    std::string name;
    char drive;
    // Letter case stays as typed here, while the drive comes back in upper case: "c:/zoth/x.dat"
    // gives 'C' and "zoth", "x.dat". The root gives no parts.
    std::vector<std::string> parts;
  };
  const std::vector<Case> cases = {
      {"C:\\zoth\\3rdparty.dat", 'C', {"zoth", "3rdparty.dat"}},
      {"\\Vorlan.Cfg", 'C', {"Vorlan.Cfg"}},
      {"3rdparty.dat", 'C', {"ZOTH", "3rdparty.dat"}},  // the current directory
      {"C:name", 'C', {"ZOTH", "name"}},
      {"c:/zoth/x.dat", 'C', {"zoth", "x.dat"}},
      {"C:\\zoth/sub\\x", 'C', {"zoth", "sub", "x"}},
      {"D:name", 'D', {"name"}},  // another drive is at its root
      {"d:\\a\\b", 'D', {"a", "b"}},
      {".\\a\\.\\b\\\\c", 'C', {"ZOTH", "a", "b", "c"}},
      {"..\\x", 'C', {"x"}},
      {"sub\\..\\..\\..\\..\\x", 'C', {"x"}},  // never above the root
      {"C:\\..\\..\\etc\\passwd", 'C', {"etc", "passwd"}},
      {"C:\\", 'C', {}},
      {"C:", 'C', {"ZOTH"}},
      {"\\", 'C', {}},
      {"zoth\\", 'C', {"ZOTH", "zoth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosResult<DosPath> r = ResolveDosName(c.name, map);
    ASSERT_TRUE(r.ok()) << r.error.sysText;
    EXPECT_EQ(r.value.drive, c.drive);
    EXPECT_EQ(r.value.parts, c.parts);
  }
}

TEST(ResolveDosName, Failures) {
  DriveMap map;
  map.drives['C'] = "/host/c";
  struct Case {
    std::string name;
    int code;
  };
  // The explicit length 3 keeps the NUL and the "b"; from the bare literal the string would end at
  // "a" and test an ordinary name.
  const std::vector<Case> cases = {
      {"", kDosFileNotFound},
      {std::string("a\0b", 3), kDosFileNotFound},
      {"E:\\x", kDosPathNotFound},
      {"e:x", kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosResult<DosPath> r = ResolveDosName(c.name, map);
    EXPECT_EQ(r.error.code, c.code);
    // The error carries the name as typed, so "e:x" keeps its lower case.
    EXPECT_EQ(r.error.dosName, c.name);
  }
}

// What is stored for each typed form of a directory, with C:\BBS as the current directory.
TEST(AbsoluteDosDir, TypedFormsAndWhatIsStored) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  // Each stored form ends in exactly one backslash, however many were typed.
  const std::vector<Case> cases = {
      {"C:\\ZOTH", "C:\\ZOTH\\"},
      {"C:\\ZOTH\\", "C:\\ZOTH\\"},
      {"C:ZOTH", "C:\\BBS\\ZOTH\\"},  // bash ate the backslash of C:\ZOTH
      {"ZOTH", "C:\\BBS\\ZOTH\\"},
      {".", "C:\\BBS\\"},
      {"..", "C:\\"},
      {"\\ZOTH", "C:\\ZOTH\\"},
      {"C:\\\\ZOTH", "C:\\ZOTH\\"},
      {"c:/zoth/", "c:\\zoth\\"},  // the letter case as typed
      {"C:\\zoth\\", "C:\\zoth\\"},
      {"C:\\ZOTH\\..\\..\\ZOTH", "C:\\ZOTH\\"},  // ".." above the root stays at the root
      {"C:\\ZOTH\\.\\DATA\\\\", "C:\\ZOTH\\DATA\\"},
      {"\\", "C:\\"},
      {"C:", "C:\\BBS\\"},
      {"D:ZOTH", "D:\\ZOTH\\"},  // another drive is at its root
      {"d:\\Games\\Zoth", "d:\\Games\\Zoth\\"},
      {"c:ZOTH", "c:\\BBS\\ZOTH\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbsoluteDosDir(c.typed, 'C', "\\BBS"), c.stored) << c.typed;
  }
  // A current directory at the root is itself a backslash, which must not be doubled before ZOTH.
  EXPECT_EQ(AbsoluteDosDir("ZOTH", 'C', "\\"), "C:\\ZOTH\\");
}
