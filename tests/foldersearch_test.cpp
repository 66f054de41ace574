#include "dosfs/foldersearch.h"

#include <memory>
#include <string>
#include <vector>

#include "dosfs/fileservice.h"
#include "tests/fixture.h"

namespace {

// The search on drive C: (and D: beside it), in memory and on the host's own folders.
class FolderSearchTest : public ::testing::TestWithParam<TestDrive> {
 protected:
  TestMachine t{GetParam()};

  // What a search of C: and D: through the file service finds, as "D:PART/PART" lines.
  std::vector<std::string> Found(int maxDepth = 8) {
    DriveMap map;
    map.drives['C'] = t.C().string();
    map.drives['D'] = t.At("D").string();
    MakeFolders(t.At("D"));
    std::unique_ptr<FileService> files = t.FilesFor(map);
    DosResult<FolderSearch> search = files->FindFolders("3rdparty.dat", maxDepth);
    EXPECT_TRUE(search.ok());
    last = search.value;
    std::vector<std::string> lines;
    for (const FoundFolder& f : last.found) {
      std::string line(1, f.drive);
      line += ":";
      for (size_t i = 0; i < f.parts.size(); ++i) line += (i ? "/" : "") + f.parts[i];
      lines.push_back(line);
      EXPECT_EQ(f.hostPath, (f.drive == 'C' ? t.C() : t.At("D")).string() +
                                (f.parts.empty() ? "" : "/" + line.substr(2)));
    }
    return lines;
  }

  FolderSearch last;
};

TEST_P(FolderSearchTest, FindsTheListInAnyLetterCaseOnEveryDrive) {
  WriteHostFile(t.C("ZOTH/3RDPARTY.DAT"), "");
  WriteHostFile(t.C("BBS Games/Zoth/3rdparty.dat"), "");
  WriteHostFile(t.C("BBS Games/Zoth/DATA/3rdParty.Dat"), "");
  WriteHostFile(t.C("3rdparty.dat"), "");  // the drive's root holds one too
  MakeFolders(t.C("OTHER/3rdparty.dat"));  // a folder of that name is no list
  WriteHostFile(t.C("OTHER/3rdparty.dat.bak"), "");
  WriteHostFile(t.At("D/GAMES/ZOTH/3RDPARTY.DAT"), "");
  EXPECT_EQ(Found(), (std::vector<std::string>{"C:", "C:BBS Games/Zoth", "C:BBS Games/Zoth/DATA",
                                               "C:ZOTH", "D:GAMES/ZOTH"}));
  std::vector<std::string> dos;
  for (const FoundFolder& f : last.found) dos.push_back(f.dosDir + f.noDosDir);
  EXPECT_EQ(dos,
            (std::vector<std::string>{"C:\\", "C:\\BBSGAM~1\\ZOTH\\", "C:\\BBSGAM~1\\ZOTH\\DATA\\",
                                      "C:\\ZOTH\\", "D:\\GAMES\\ZOTH\\"}));
  EXPECT_EQ(last.searched['D'], 3u);
  EXPECT_TRUE(last.unreadable.empty());
}

TEST_P(FolderSearchTest, GoesNoDeeperThanItIsTold) {
  WriteHostFile(t.C("A/B/C/3RDPARTY.DAT"), "");
  WriteHostFile(t.C("A/B/C/D/3RDPARTY.DAT"), "");
  EXPECT_EQ(Found(3), (std::vector<std::string>{"C:A/B/C"}));
  EXPECT_EQ(last.searched['C'], 4u);  // C:\, A, B and C; D is not looked into
  EXPECT_EQ(Found(4), (std::vector<std::string>{"C:A/B/C", "C:A/B/C/D"}));
}

TEST_P(FolderSearchTest, FollowsSymlinksInsideTheDriveOnceAndNoFurther) {
#ifdef _WIN32
  if (GetParam() == TestDrive::kTemporary) {
    // The wine subset's find makes these links on the Linux side, which wine shows as
    // Windows symbolic links.
    GTEST_SKIP() << "no symlinks are made here (std::filesystem on mingw-w64 makes none, wine's "
                    "CreateSymbolicLinkW none either); the drive in memory has them";
  }
#endif
  WriteHostFile(t.C("BBS/ZOTH/3RDPARTY.DAT"), "");
  WriteHostFile(t.C("deep/a/b/c/GAME/3RDPARTY.DAT"), "");
  WriteHostFile(t.At("outside/ZOTH/3RDPARTY.DAT"), "");
  WriteHostFile(t.C("linked.dat"), "");
  MakeSymlink(t.C().string(), t.C("BBS/loop"));              // back up to the root
  MakeSymlink("ZOTH", t.C("BBS/zlink"));                     // a folder found by its name
  MakeSymlink(t.C("deep/a/b/c").string(), t.C("shortcut"));  // below the depth by name
  MakeSymlink(t.At("outside").string(), t.C("out"));         // leaves the drive
  MakeSymlink("../linked.dat", t.C("BBS/3rdparty.dat"));     // a list that is a symlink
  MakeSymlink("nowhere", t.C("BBS/dangling"));
  EXPECT_EQ(Found(3), (std::vector<std::string>{"C:BBS", "C:BBS/ZOTH", "C:shortcut/GAME"}));
  EXPECT_TRUE(last.unreadable.empty());
}

INSTANTIATE_TEST_SUITE_P(Drives, FolderSearchTest,
                         ::testing::Values(TestDrive::kInMemory, TestDrive::kTemporary),
                         [](const auto& info) {
                           return info.param == TestDrive::kInMemory ? "InMemory" : "OnTheHost";
                         });

// A file system in memory where one folder cannot be opened, one was swapped for a symlink
// to a folder outside the drive after it was listed as a folder, and, run as root, the folder
// a symlink leads to is found to be another one than its path says once opened (swapped too).
class SwappedFolders : public MemoryFileSystem {
 public:
  FsResult<FsFolder> OpenFolder(const std::string& path) override {
    if (path == "/drives/C/private") return {{}, {FsFault::kDenied, 0, "Permission denied"}};
    return MemoryFileSystem::OpenFolder(path);
  }
  FsResult<std::vector<FsName>> ListKinds(const FsFolder& folder) override {
    FsResult<std::vector<FsName>> names = MemoryFileSystem::ListKinds(folder);
    for (FsName& entry : names.value) {
      if (entry.name == "swapped") entry = FsName{"swapped", FsKind::kDirectory, true};
    }
    return names;
  }
  bool OpenedPath(const FsFolder& folder, std::string& real) override {
    if (folder.path == "/drives/C/go") {
      real = "/etc";
      return true;
    }
    return MemoryFileSystem::OpenedPath(folder, real);
  }
};

TEST(FolderSearch, LooksIntoNoFolderItCannotOrMayNot) {
  auto fs = std::make_shared<SwappedFolders>();
  for (const char* list : {"ZOTH", "private/ZOTH", "a/b/c/ZOTH"}) {
    fs->Put("/drives/C/" + std::string(list) + "/3RDPARTY.DAT", "");
  }
  fs->Put("/outside/ZOTH/3RDPARTY.DAT", "");
  fs->Symlink("/outside", "/drives/C/swapped");
  fs->Symlink("/drives/C/a/b/c", "/drives/C/go");  // c is too deep to be reached by name
  DriveMap map;
  map.drives['C'] = "/drives/C";
  for (bool root : {false, true}) {
    fs->privileged = root;
    DosResult<FolderSearch> search = MakeFileService(fs, map)->FindFolders("3rdparty.dat", 2);
    ASSERT_TRUE(search.ok());
    std::vector<std::string> found;
    for (const FoundFolder& f : search.value.found) found.push_back(f.hostPath);
    std::vector<std::string> unreadable;
    for (const DosError& e : search.value.unreadable) {
      unreadable.push_back(e.dosName + " " + e.hostPath + ": " + e.sysText);
    }
    std::vector<std::string> foundExpected = {"/drives/C/ZOTH"};
    std::vector<std::string> unreadableExpected = {
        "C:\\private /drives/C/private: Permission denied",
        "C:\\swapped /drives/C/swapped: not a folder"};
    if (root) {
      unreadableExpected.push_back(
          "C:\\go /drives/C/go: run as root, only the drive's folders are searched, and this "
          "one is /etc, symlinks resolved");
    } else {
      foundExpected.insert(foundExpected.begin(), "/drives/C/go/ZOTH");
    }
    EXPECT_EQ(found, foundExpected) << "root: " << root;
    EXPECT_EQ(unreadable, unreadableExpected) << "root: " << root;
  }
}

}  // namespace
