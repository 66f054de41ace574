#include "machine/dospath.h"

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
    EXPECT_EQ(r.error.dosName, c.name);
  }
}
