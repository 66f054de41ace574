#include "host/cmdline.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Directories that exist for the tests, as given -> canonical.
const std::map<std::string, std::string> kDirs = {
    {"/games/dos", "/games/dos"},
    {"/games/dos/", "/games/dos"},
    {"rel", "/home/op/rel"},
    {"/mnt/d", "/mnt/d"},
    {"/", "/"},
};

std::optional<std::string> FakeResolve(const std::string& dir) {
  auto it = kDirs.find(dir);
  if (it == kDirs.end()) return std::nullopt;
  return it->second;
}

CommandLine Parse(std::vector<std::string> args, std::string cwd = "/home/op") {
  return ParseCommandLine(args, cwd, FakeResolve);
}

using Action = CommandLine::Action;

TEST(CommandLine, DrivesAndCurrentDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string cwd;
    std::map<char, std::string> drives;
    std::string currentDir;
  } cases[] = {
      {"no option: C is the working directory", {}, "/home/op", {{'C', "/home/op"}}, "\\"},
      {"C mapped, cwd inside",
       {"--drive", "C=/games/dos"},
       "/games/dos/ZOTH/Data",
       {{'C', "/games/dos"}},
       "\\ZOTH\\Data"},
      {"C mapped, cwd is its root",
       {"--drive", "c=/games/dos/"},
       "/games/dos",
       {{'C', "/games/dos"}},
       "\\"},
      {"C mapped, cwd outside",
       {"--drive", "C=/games/dos"},
       "/home/op",
       {{'C', "/games/dos"}},
       "\\"},
      {"a sibling with the same prefix is outside",
       {"--drive", "C=/games/dos"},
       "/games/dosbox",
       {{'C', "/games/dos"}},
       "\\"},
      {"C is the root of the host", {"--drive=C=/"}, "/home/op", {{'C', "/"}}, "\\home\\op"},
      {"relative DIR is resolved", {"--drive", "C=rel"}, "/home/op", {{'C', "/home/op/rel"}}, "\\"},
      {"another drive only: C stays the working directory",
       {"--drive", "d=/mnt/d"},
       "/home/op/zoth",
       {{'C', "/home/op/zoth"}, {'D', "/mnt/d"}},
       "\\"},
      {"several drives",
       {"--drive", "C=/games/dos", "--drive=D=/mnt/d"},
       "/games/dos/ZOTH",
       {{'C', "/games/dos"}, {'D', "/mnt/d"}},
       "\\ZOTH"},
  };
  for (const auto& c : cases) {
    CommandLine cl = Parse(c.args, c.cwd);
    EXPECT_EQ(cl.action, Action::kRun) << c.name << ": " << cl.error;
    EXPECT_EQ(cl.map.drives, c.drives) << c.name;
    EXPECT_EQ(cl.map.currentDrive, 'C') << c.name;
    EXPECT_EQ(cl.map.currentDir, c.currentDir) << c.name;
  }
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).action, Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--drive", "C=/games/dos", "--version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--version", "--help"}).action, Action::kHelp);
}

TEST(CommandLine, BadOptionsAreErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--drive"}, "--drive"},
      {{"--drive", "C"}, "'C'"},
      {{"--drive", "C="}, "'C='"},
      {{"--drive", "CC=/games/dos"}, "'CC=/games/dos'"},
      {{"--drive", "1=/games/dos"}, "'1=/games/dos'"},
      {{"--drive", "C:/games/dos"}, "'C:/games/dos'"},
      {{"--drive", "C=/no/such"}, "/no/such"},
      {{"--drive", "C=/games/dos", "--drive", "c=/mnt/d"}, "C: is given twice"},
      {{"--verbose"}, "'--verbose'"},
      {{"-h"}, "'-h'"},
      {{"setup.cfg"}, "'setup.cfg'"},
      {{"--help", "--bogus"}, "'--bogus'"},
  };
  for (const auto& c : cases) {
    CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.action, Action::kError) << c.mentions;
    EXPECT_NE(cl.error.find(c.mentions), std::string::npos) << cl.error;
    EXPECT_EQ(cl.error.find('\n'), std::string::npos) << cl.error;
    EXPECT_EQ(cl.error.rfind("vorlan-install: ", 0), 0u) << cl.error;
  }
}

}  // namespace
