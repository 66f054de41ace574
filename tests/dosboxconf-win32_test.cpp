// The mount commands of DOSBox on Windows, which names folders as Windows does.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/dosboxconf.h"

namespace {

TEST(DosboxConfOnWindows, MountsOfWindowsFolders) {
  std::map<std::string, std::string> asked;
  // Notes each path it is asked for and accepts them all, so no such folder has to exist. The
  // number in the answer grows with each new path, which gives the four drives different folders.
  DirectoryResolver resolve = [&](const std::string& dir) -> std::optional<std::string> {
    asked[dir] = dir;
    return "Z:/canonical/" + std::to_string(asked.size());
  };
  const std::string conf =
      "[autoexec]\n"
      "mount c D:\\DOSBox\\C\n"
      "mount d \"D:/DOS Games/D\"\n"
      "mount e \\\\server\\share\\E\n"
      "mount f ~\\dos\\f\n";
  DosboxDrives drives;
  std::string error = ReadDosboxConf(conf, "dosbox.conf", "C:\\Users\\op", resolve, drives);
  EXPECT_EQ(error, "");
  // Backslashes, forward slashes and the double backslash of a share must reach the resolver
  // unchanged. Only the quotes go, and ~ is replaced by the home folder.
  EXPECT_EQ(asked, (std::map<std::string, std::string>{
                       {"D:\\DOSBox\\C", "D:\\DOSBox\\C"},
                       {"D:/DOS Games/D", "D:/DOS Games/D"},
                       {"\\\\server\\share\\E", "\\\\server\\share\\E"},
                       {"C:\\Users\\op\\dos\\f", "C:\\Users\\op\\dos\\f"},
                   }));
  EXPECT_EQ(drives.drives.size(), 4u);

  DosboxDrives relative;
  // The resolver would accept this path, so the error must come from the check for a root.
  error = ReadDosboxConf("[autoexec]\nmount c DOSBox\\C\n", "dosbox.conf", "", resolve, relative);
  EXPECT_NE(error.find("is relative; give it from the root (D:\\...)"), std::string::npos) << error;
}

}  // namespace
