// The DOS file services over Win32, run under wine by make test-windows: names found without
// regard to case, both forms of a drive's folder, read-only files, rewrites that keep the old
// file's attributes and leave nothing beside it, exclusive creation, names Windows cannot
// hold, and the DOS error numbers of the failures.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/hostfiles.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// A drive C: of its own and the file service over it.
struct WinDrive {
  TestMachine t{TestDrive::kTemporary};
  std::unique_ptr<FileService> files;
  explicit WinDrive(std::string root = "") {
    DriveMap map;
    map.drives['C'] = root.empty() ? t.C().string() : root;
    files = MakeHostFileService(map);
  }
  fs::path C(const std::string& rel = "") const { return t.C(rel); }

  // The file's content through the service, or the DOS error number of the open.
  std::string Read(const char* dosName) {
    DosResult<FileHandle> h = files->OpenRead(Str255(dosName));
    if (!h.ok()) return "error " + std::to_string(h.error.code);
    std::string text;
    char buf[256];
    for (;;) {
      DosResult<size_t> n = files->Read(h.value, buf, sizeof buf);
      if (!n.ok()) return "read error " + std::to_string(n.error.code);
      if (n.value == 0) break;
      text.append(buf, n.value);
    }
    EXPECT_TRUE(files->Close(h.value).ok());
    return text;
  }

  // Creates dosName anew with text; the DOS error number of the first failure, 0 for none.
  int Rewrite(const char* dosName, std::string_view text) {
    DosResult<FileHandle> h = files->Create(Str255(dosName));
    if (!h.ok()) return h.error.code;
    DosError w = files->Write(h.value, text.data(), text.size());
    if (!w.ok()) {
      files->Abandon(h.value);
      return w.code;
    }
    return files->Close(h.value).code;
  }
};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

DWORD Attributes(const fs::path& path) {
  return GetFileAttributesW(path.wstring().c_str());
}

TEST(WinHostFiles, NamesAreFoundWithoutRegardToCaseAndNewOnesAreUpperCase) {
  WinDrive d;
  WriteHostFile(d.C("Zoth/3rdParty.Dat"), "list");
  for (const char* name : {"C:\\ZOTH\\3RDPARTY.DAT", "c:\\zoth\\3rdparty.dat",
                           "\\zOtH/3rdparty.DAT", "zoth\\..\\zoth\\.\\3rdparty.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(d.Read(name), "list");
    DosResult<FileLocation> at = d.files->Locate(Str255(name));
    ASSERT_TRUE(at.ok());
    // The stored names, not the ones asked for.
    EXPECT_EQ(at.value.hostPath, d.C().string() + "/Zoth/3rdParty.Dat");
  }
  EXPECT_EQ(d.Rewrite("c:\\zoth\\3rdparty.dat", "new"), 0);
  EXPECT_EQ(Names(d.C("Zoth")), std::vector<std::string>{"3rdParty.Dat"});  // its name kept
  EXPECT_EQ(d.Rewrite("\\Vorlan.Cfg", "record"), 0);
  EXPECT_EQ(Names(d.C()), (std::vector<std::string>{"VORLAN.CFG", "Zoth"}));
  EXPECT_EQ(d.Read("\\vorlan.cfg"), "record");
  // ".." never leaves the drive.
  WriteHostFile(d.t.root / "outside.dat", "no");
  EXPECT_EQ(d.Read("\\..\\outside.dat"), "error 2");
}

TEST(WinHostFiles, ADrivesFolderWithBackslashesOrSlashes) {
  TestMachine t{TestDrive::kTemporary};
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "list");
  std::string native = t.C().string();
  std::string slashes = native;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  for (const std::string& root : {native, slashes, native + "\\", slashes + "/"}) {
    SCOPED_TRACE(root);
    DriveMap map;
    map.drives['C'] = root;
    std::unique_ptr<FileService> files = MakeHostFileService(map);
    DosResult<FileAttr> attr = files->GetAttr("C:\\zoth\\3rdparty.dat");
    ASSERT_TRUE(attr.ok()) << attr.error.sysText;
    EXPECT_FALSE(attr.value.directory);
    EXPECT_TRUE(files->GetAttr("C:\\zoth").value.directory);
    EXPECT_TRUE(files->GetAttr("C:\\").value.directory);
  }
}

TEST(WinHostFiles, AReadOnlyFileIsAccessDenied) {
  WinDrive d;
  WriteHostFile(d.C("RO.DAT"), "old");
  ASSERT_TRUE(SetFileAttributesW(d.C("RO.DAT").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(d.files->GetAttr("\\ro.dat").value.readOnly);
  EXPECT_EQ(d.Rewrite("\\ro.dat", "new"), kDosAccessDenied);
  EXPECT_EQ(d.files->Erase("\\ro.dat").code, kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(d.C("RO.DAT")), "old");
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"RO.DAT"});
  SetFileAttributesW(d.C("RO.DAT").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WinHostFiles, ARewriteReplacesTheFileWholeAndKeepsItsAttributes) {
  WinDrive d;
  WriteHostFile(d.C("LIST.DAT"), "old");
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW(d.C("LIST.DAT").wstring().c_str(), kept));
  DosResult<FileHandle> h = d.files->Create("\\list.dat");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(d.files->Write(h.value, "new", 3).ok());
  // Until the close the old file stands as it was, the new one beside it.
  EXPECT_EQ(ReadHostFile(d.C("LIST.DAT")), "old");
  EXPECT_EQ(Names(d.C()).size(), 2u);
  ASSERT_TRUE(d.files->Close(h.value).ok());
  EXPECT_EQ(ReadHostFile(d.C("LIST.DAT")), "new");
  EXPECT_EQ(Attributes(d.C("LIST.DAT")) & kept, kept);
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"LIST.DAT"});

  // An abandoned rewrite leaves the old file and nothing beside it.
  h = d.files->Create("\\list.dat");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(d.files->Write(h.value, "lost", 4).ok());
  d.files->Abandon(h.value);
  EXPECT_EQ(ReadHostFile(d.C("LIST.DAT")), "new");
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"LIST.DAT"});

  // So does one the service never closed.
  h = d.files->Create("\\list.dat");
  ASSERT_TRUE(h.ok());
  d.files.reset();
  EXPECT_EQ(ReadHostFile(d.C("LIST.DAT")), "new");
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"LIST.DAT"});
}

TEST(WinHostFiles, ANewFileIsCreatedExclusively) {
  WinDrive d;
  // Another program makes the file while ours is being written: its file stays.
  DosResult<FileHandle> h = d.files->Create("\\Vorlan.Cfg");
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(d.files->Write(h.value, "ours", 4).ok());
  WriteHostFile(d.C("VORLAN.CFG"), "theirs");
  EXPECT_EQ(d.files->Close(h.value).code, kDosAccessDenied);
  EXPECT_EQ(ReadHostFile(d.C("VORLAN.CFG")), "theirs");
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"VORLAN.CFG"});

  // A lock: made empty when there is none, refused when there is one in any case.
  EXPECT_TRUE(d.files->CreateNew("\\Vorlan.CfX").ok());
  EXPECT_EQ(ReadHostFile(d.C("VORLAN.CFX")), "");
  EXPECT_EQ(d.files->CreateNew("\\vorlan.cfx").code, kDosAccessDenied);
  EXPECT_TRUE(d.files->Erase("\\VORLAN.CFX").ok());
  EXPECT_EQ(Names(d.C()), std::vector<std::string>{"VORLAN.CFG"});
}

TEST(WinHostFiles, LeftoversOfAKilledRunAreRemoved) {
  WinDrive d;
  WriteHostFile(d.C("LIST.DAT"), "old");
  // No process has the number 99999996; this one has its own.
  WriteHostFile(d.C(".LIST.DAT.new-99999996-1"), "half");
  std::string ours = ".LIST.DAT.new-" + std::to_string(GetCurrentProcessId()) + "-999";
  WriteHostFile(d.C(ours), "mine");
  WriteHostFile(d.C(".LIST.DAT.new-x-1"), "not one");
  EXPECT_EQ(d.Rewrite("\\list.dat", "new"), 0);
  std::vector<std::string> left = {".LIST.DAT.new-x-1", ours, "LIST.DAT"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(d.C()), left);
}

TEST(WinHostFiles, FailuresAreDosErrorNumbers) {
  WinDrive d;
  WriteHostFile(d.C("ZOTH/3RDPARTY.DAT"), "list");
  fs::create_directory(d.C("DIR.DAT"));
  struct Case {
    const char* what;
    const char* name;
    int open;    // OpenRead's error number
    int create;  // Create's
  } cases[] = {
      {"no such file", "\\zoth\\none.dat", kDosFileNotFound, 0},
      {"no such folder", "\\none\\3rdparty.dat", kDosPathNotFound, kDosPathNotFound},
      {"a file on the way", "\\zoth\\3rdparty.dat\\x", kDosPathNotFound, kDosPathNotFound},
      {"a directory", "\\dir.dat", kDosAccessDenied, kDosAccessDenied},
      {"an unmapped drive", "D:\\x.dat", kDosPathNotFound, kDosPathNotFound},
      {"a wildcard", "\\zoth\\*.dat", kDosPathNotFound, kDosPathNotFound},
      {"a question mark", "\\zoth\\3rdparty.da?", kDosPathNotFound, kDosPathNotFound},
      {"a stream name", "\\zoth\\3rdparty.dat:x", kDosPathNotFound, kDosPathNotFound},
      {"a device", "\\con", kDosAccessDenied, kDosAccessDenied},
      {"a device with an extension", "\\zoth\\nul.dat", kDosAccessDenied, kDosAccessDenied},
      {"a device as a folder", "\\lpt1\\x.dat", kDosPathNotFound, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DosResult<FileHandle> opened = d.files->OpenRead(Str255(c.name));
    EXPECT_EQ(opened.error.code, c.open) << opened.error.sysText;
    if (opened.ok()) d.files->Abandon(opened.value);
    DosResult<FileHandle> created = d.files->Create(Str255(c.name));
    EXPECT_EQ(created.error.code, c.create) << created.error.sysText;
    if (created.ok()) d.files->Abandon(created.value);
  }
  // Nothing was made anywhere.
  EXPECT_EQ(Names(d.C()), (std::vector<std::string>{"DIR.DAT", "ZOTH"}));
  EXPECT_EQ(Names(d.C("ZOTH")), std::vector<std::string>{"3RDPARTY.DAT"});
  EXPECT_EQ(ReadHostFile(d.C("ZOTH/3RDPARTY.DAT")), "list");
}

}  // namespace
