/*
 * Runs the text of DOSBox configuration files through ReadDosboxConf and compares the drive
 * letters it finds, the ones it cannot map and the error text. Directories come from kDirs by way
 * of FakeResolve, so the disk is not touched. Read passes one DosboxDrives through a list of
 * files, which lets the tests see how a later file meets the mounts of an earlier one. An empty
 * error string means success.
 */
#include "app/dosboxconf.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Directories that exist for the tests, as given -> canonical.
const std::map<std::string, std::string> kDirs = {
    {"/dos/c", "/dos/c"},     {"/dos/c/", "/dos/c"},
    {"/dos/d", "/dos/d"},     {"/home/op/dos", "/home/op/dos"},
    {"/home/op", "/home/op"}, {"/dos/my games", "/dos/my games"},
    {"/dos/link", "/dos/c"},
};

// The match is exact, so a path has to be listed in each spelling a test uses: "/dos/c/" is known
// and "/dos/d/" is not. nullopt is what ends up as the "does not exist" error.
std::optional<std::string> FakeResolve(const std::string& dir) {
  auto it = kDirs.find(dir);
  if (it == kDirs.end()) return std::nullopt;
  return it->second;
}

using Drives = std::map<char, std::string>;

// The drives gathered over all files read, with the error of the last one. After an error the
// drives are whatever had been stored by then, so check error first.
struct Result {
  DosboxDrives drives;
  std::string error;
};

// Reads the files in order, as the command line does; stops at the first error.
Result Read(const std::vector<std::string>& files) {
  Result r;
  for (size_t i = 0; i < files.size() && r.error.empty(); ++i) {
    // Names count from 1, so the first file is f1.conf, as the expected messages have it. The same
    // r.drives goes into each call; with a new one per file, the first mount of a letter could not
    // win over a later file's.
    r.error = ReadDosboxConf(files[i], "f" + std::to_string(i + 1) + ".conf", "/home/op",
                             FakeResolve, r.drives);
  }
  return r;
}

TEST(DosboxConf, MountForms) {
  // Both maps are compared whole, so a letter too many fails a case just as a missing one does. A
  // letter belongs to one map or the other: the image on D: stays in unmappable and keeps the
  // later directory out until imgmount -u frees it.
  struct Case {
    const char* name;
    std::vector<std::string> files;
    Drives drives;
    // Letters taken by something other than a plain directory, each with a description and the
    // file that said so.
    Drives unmappable;
  } cases[] = {
      {"plain mount", {"[autoexec]\nmount c /dos/c\n"}, {{'C', "/dos/c"}}, {}},
      {"CR LF lines, upper case, letter with colon, @",
       {"[AUTOEXEC]\r\n@MOUNT C: /dos/c\r\n  Mount d /dos/d \r\n"},
       {{'C', "/dos/c"}, {'D', "/dos/d"}},
       {}},
      {"quoted path with a blank",
       {"[autoexec]\nmount c \"/dos/my games\"\n"},
       {{'C', "/dos/my games"}},
       {}},
      {"~ and ~/",
       {"[autoexec]\nmount c ~/dos\nmount d ~\n"},
       {{'C', "/home/op/dos"}, {'D', "/home/op"}},
       {}},
      {"the path is resolved", {"[autoexec]\nmount c /dos/link\n"}, {{'C', "/dos/c"}}, {}},
      {"options after and before the path",
       {"[autoexec]\nmount c /dos/c -t dir -freesize 100 -label ZOTH\n"
        "mount -label DATA -t DIR d /dos/d\n"},
       {{'C', "/dos/c"}, {'D', "/dos/d"}},
       {}},
      {"other sections, comments and commands are not mounts",
       {"[sdl]\nfullscreen=false\n# mount x /dos/d\n[dosbox]\nmount y /dos/d\n[autoexec]\n"
        "# mount z /dos/d\nrem nothing\necho mount q /dos/d\nmount c /dos/c\nc:\ncd \\bbs\n"
        "[serial]\nmount e /dos/d\n"},
       {{'C', "/dos/c"}},
       {}},
      {"a letter mounted already keeps its first mount, as in DOSBox",
       {"[autoexec]\nmount c /dos/c\nmount c /dos/d\n"},
       {{'C', "/dos/c"}},
       {}},
      {"mount -u frees a letter for a later mount",
       {"[autoexec]\nmount c /dos/c\nmount -u c\nmount c /dos/d\n"},
       {{'C', "/dos/d"}},
       {}},
      {"mount -u of a letter never mounted",
       {"[autoexec]\nmount -u e\nmount c /dos/c\n"},
       {{'C', "/dos/c"}},
       {}},
      {"files layer in order: the first file's mount stays",
       {"[autoexec]\nmount c /dos/c\n", "[autoexec]\nmount c /dos/d\nmount d /dos/d\n"},
       {{'C', "/dos/c"}, {'D', "/dos/d"}},
       {}},
      {"a later file frees and remounts",
       {"[autoexec]\nmount c /dos/c\n", "[autoexec]\nmount -u c:\nmount c /dos/d\n"},
       {{'C', "/dos/d"}},
       {}},
      {"CD-ROM, floppy and overlay are not mapped",
       {"[autoexec]\nmount c /dos/c\nmount d /media/cdrom -t cdrom -usecd 0\n"
        "mount a /no/floppy -t floppy\nmount e /dos/d -t overlay\n"},
       {{'C', "/dos/c"}},
       {{'D', "a CD-ROM drive (f1.conf)"},
        {'A', "a floppy drive (f1.conf)"},
        {'E', "an overlay (f1.conf)"}}},
      {"imgmount is not mapped; a BIOS disk number has no letter",
       {"[autoexec]\nmount c /dos/c\nimgmount d /iso/game.iso -t iso\nimgmount 2 /img/hdd.img -t "
        "hdd\n"},
       {{'C', "/dos/c"}},
       {{'D', "a disk image (f1.conf)"}}},
      {"an image on a letter, freed, then mounted as a directory",
       {"[autoexec]\nimgmount d /iso/game.iso -t iso\nimgmount -u d\nmount d /dos/d\n"},
       {{'D', "/dos/d"}},
       {}},
      {"a mount over an image's letter is refused, as in DOSBox",
       {"[autoexec]\nimgmount d /iso/game.iso\nmount d /dos/d\nmount c /dos/c\n"},
       {{'C', "/dos/c"}},
       {{'D', "a disk image (f1.conf)"}}},
      {"a bare mount lists the drives",
       {"[autoexec]\nmount\nmount c /dos/c\n"},
       {{'C', "/dos/c"}},
       {}},
  };
  // /media/cdrom and /no/floppy are not in kDirs, yet their case expects no error: a drive that is
  // not mapped needs no directory that can be found.
  for (const auto& c : cases) {
    Result r = Read(c.files);
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.drives.drives, c.drives) << c.name;
    EXPECT_EQ(r.drives.unmappable, c.unmappable) << c.name;
    // Holds even where the only mount that took effect came after an image was freed or after a
    // bare mount.
    EXPECT_TRUE(r.drives.sawMount) << c.name;
  }
}

TEST(DosboxConf, NoMountIsSeen) {
  // What does not count as a mount: the word in a comment, a bare mount, which names no drive, and
  // a mount command outside [autoexec]. None of them is an error either.
  for (const char* text :
       {"", "[sdl]\nfullscreen=false\n", "[autoexec]\n# You can put your MOUNT lines here.\n\n",
        "[autoexec]\nmount\n", "[dosbox]\nmount c /dos/c\n"}) {
    Result r = Read({text});
    EXPECT_EQ(r.error, "") << text;
    EXPECT_FALSE(r.drives.sawMount) << text;
    EXPECT_TRUE(r.drives.drives.empty()) << text;
  }
}

TEST(DosboxConf, Errors) {
  struct Case {
    const char* text;
    // Part of the message is enough, so several cases leave out the file and line or the advice at
    // the end.
    std::string error;
  } cases[] = {
      {"[autoexec]\nmount c /dos/c\nmount d /no/such\n",
       "f1.conf line 3: the directory of drive D:, '/no/such', does not exist"},
#ifndef _WIN32  // on Windows, DOSBox takes C:\DOS as Windows names it, from its root
      {"[autoexec]\nmount c dos/c\n",
       "f1.conf line 2: the directory of drive C:, 'dos/c', is relative; give it from the root "
       "(/...)"},
      {"[autoexec]\nmount c C:\\DOS\n", "the directory of drive C:, 'C:\\DOS', is relative"},
#endif
      {"[autoexec]\nmount c .\n", "f1.conf line 2: the directory of drive C:, '.', is relative"},
      {"[autoexec]\nmount c ~other/dos\n", "'~other/dos', is relative"},
      {"[autoexec]\nmount c ~/missing\n", "'/home/op/missing', does not exist"},
      {"[autoexec]\nmount c\n", "f1.conf line 2: mount C: names no directory"},
      {"[autoexec]\nmount cd /dos/c\n", "f1.conf line 2: 'cd' is not a drive letter"},
      {"[autoexec]\nmount 1 /dos/c\n", "'1' is not a drive letter"},
      {"[autoexec]\nmount -u\n", "f1.conf line 2: -u wants a drive letter"},
  };
  for (const auto& c : cases) {
    Result r = Read({c.text});
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave: " << r.error;
    // The message has to stay on one line, so the line break that ends the command must not get
    // into it.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

TEST(DosboxConf, TildeWithoutHomeIsAnError) {
  DosboxDrives drives;
  // The fourth argument is the home directory, empty here. Put in front without a check, it would
  // turn ~/dos into /dos, a different directory counted from the root.
  std::string error =
      ReadDosboxConf("[autoexec]\nmount c ~/dos\n", "x.conf", "", FakeResolve, drives);
  EXPECT_NE(error.find("HOME is not set"), std::string::npos) << error;
  // The failed mount must not leave its letter behind.
  EXPECT_TRUE(drives.drives.empty());
}

}  // namespace
