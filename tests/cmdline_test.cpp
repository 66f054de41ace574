/*
 * Feeds argument lists to ParseCommandLine and checks the action, drive map, DOS directory, notes
 * and error text that come back. Parse is the way in for the tests: it builds a HostAccess from
 * the two tables and the small fakes below, so no test touches the real disk, user or working
 * directory. FakeResolve and the in-memory file system both draw on kDirs, and FakeRead and
 * FakeOwner answer for the configurations in kFiles, so a new case usually needs an entry in a
 * table first. Most tests are tables of cases run through one loop; the last one also checks
 * InvokedProgram, which needs none of the fakes.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "dosfs/memoryfs.h"

namespace {

// Directories that exist for the tests, as given -> canonical.
const std::map<std::string, std::string> kDirs = {
    {"/games/dos", "/games/dos"},
    {"/games/dos/", "/games/dos"},
    {"rel", "/home/op/rel"},
    {"/home/op/rel", "/home/op/rel"},
    {"/mnt/d", "/mnt/d"},
    {"/", "/"},
    {"/games/dos/bbs/zoth", "/games/dos/bbs/zoth"},
    {"/home/op/dos/c/BBS/ZOTH", "/games/dos/bbs/zoth"},  // through a symlink
    {"./zoth", "/home/op/zoth"},
    {"/games/dos/My Games", "/games/dos/My Games"},
    {"/games/dos/longfilename", "/games/dos/longfilename"},
    {"/games/dos/a.b.c", "/games/dos/a.b.c"},
    {"/srv/zoth", "/srv/zoth"},
    {"/home/op", "/home/op"},
    {"/mnt/d/zoth", "/mnt/d/zoth"},
};

// The lookup is by the exact spelling, with no normalising: "/games/dos/" is found only because it
// has its own entry. A directory that is absent yields nullopt, which stands for one that does not
// exist, as "/no/such" does in the error cases.
std::optional<std::string> FakeResolve(const std::string& dir) {
  auto it = kDirs.find(dir);
  if (it == kDirs.end()) return std::nullopt;
  return it->second;
}

// DOSBox configurations that exist for the tests.
const std::map<std::string, std::string> kFiles = {
    {"dosbox.conf", "[autoexec]\nmount c /games/dos\nmount d /mnt/d\n"},
    {"base.conf", "[sdl]\nfullscreen=false\n[autoexec]\n# You can put your MOUNT lines here.\n"},
    {"d-only.conf", "[autoexec]\nmount d /mnt/d\n"},
    {"cdrom-d.conf", "[autoexec]\nmount c /games/dos\nmount d /mnt/d -t cdrom\n"},
    {"image-c.conf", "[autoexec]\nimgmount c /games/hdd.img -t hdd\n"},
    {"free-d.conf", "[autoexec]\nmount -u d\nmount d /\n"},
    {"bad.conf", "[autoexec]\nmount c /no/such\n"},
    {"op-etc.conf", "[autoexec]\nmount c /home/op/rel\nmount d /games/dos\n"},
    {"op-own.conf", "[autoexec]\nmount c ~/rel\n"},
    {"op-root-c.conf", "[autoexec]\nmount c /games/dos\n"},
    {"op-two-users.conf", "[autoexec]\nmount c /games/dos\nmount d /home/op/rel\n"},
};

// Who owns what, for the runs as root: the configurations and folders of user 1000 ("op")
// begin with "op-" or lie in /home/op; everything else is root's.
unsigned FakeOwner(const std::string& name) {
  // rfind with position 0 can match only at the start, so this is a prefix test that does not scan
  // the whole string. The conditional binds last: either prefix gives 1000, anything else 0.
  return name.rfind("op-", 0) == 0 || name.rfind("/home/op", 0) == 0 ? 1000 : 0;
}

// Returns the text together with its owner, because the parser weighs the owner against that of
// each mounted folder when it runs as root. The keys of kFiles are relative names, so a file is
// found only when it is asked for as the command line gave it.
std::optional<HostFileText> FakeRead(const std::string& path, std::string& why) {
  auto it = kFiles.find(path);
  if (it != kFiles.end()) {
    // A symlink of another user's on the way to it.
    if (path == "op-two-users.conf") return HostFileText{it->second, kSeveralUsers};
    // The owner comes from the name alone: "op-etc.conf" gives 1000, "dosbox.conf" gives 0.
    return HostFileText{it->second, FakeOwner(path)};
  }
  // The reason surfaces in the user's message; BadOptionsAreErrors expects "'missing.conf': No
  // such file or directory".
  why = "No such file or directory";
  return std::nullopt;
}

// The defaults are an ordinary user standing in the home directory. A test changes the working
// directory to move the current DOS directory, and sets root to bring file and folder owners into
// play.
CommandLine Parse(std::vector<std::string> args, std::string cwd = "/home/op", bool root = false) {
  HostAccess host;
  host.workingDir = cwd;
  // A leading "~" has to be expanded with this before FakeResolve is asked, as kDirs has no key
  // that starts with it. "~/dos/c/BBS/ZOTH" becomes "/home/op/dos/c/BBS/ZOTH", which the table
  // then leads to "/games/dos/bbs/zoth".
  host.home = "/home/op";
  host.resolve = FakeResolve;
  host.readFile = FakeRead;
  auto files = std::make_shared<MemoryFileSystem>();
  // Only the canonical paths become folders, so a symlinked spelling exists for FakeResolve but
  // not here. Several keys share one canonical path, so the same folder is made more than once.
  for (const auto& [given, canonical] : kDirs) files->MakeFolders(canonical);
  host.files = files;
  host.root = root;
  // Wrapped in a lambda because the host may also answer that the owner is unknown, while
  // FakeOwner has an answer for every name.
  host.ownerOf = [](const std::string& dir) -> std::optional<unsigned> { return FakeOwner(dir); };
  return ParseCommandLine(args, host);
}

using Action = CommandLine::Action;

// What a command line runs: "screens", "status", "install" or "uninstall".
std::string WhatRuns(const CommandLine& cl) {
  // Must come before the switch: request.kind holds some value even when no command was given, and
  // would otherwise be reported as that command.
  if (cl.screens) return "screens";
  switch (cl.request.kind) {
    case CommandRequest::Kind::kStatus:
      return "status";
    case CommandRequest::Kind::kInstall:
      return "install";
    case CommandRequest::Kind::kUninstall:
      return "uninstall";
    case CommandRequest::Kind::kFind:
      return "find";
  }
  // Reached only when kind holds none of the listed values; the "?" then matches no expected name
  // and the case fails.
  return "?";
}

// Each case gives the options and the host's working directory, and expects the complete drive
// map. The current DOS directory is what remains of the working directory below C:'s folder:
// "/games/dos/ZOTH/Data" less "/games/dos" gives "\ZOTH\Data", with the letter case kept. When the
// working directory is not below that folder, it is the root, "\".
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
      {"a DOSBox configuration",
       {"--dosbox-conf", "dosbox.conf"},
       "/games/dos/ZOTH",
       {{'C', "/games/dos"}, {'D', "/mnt/d"}},
       "\\ZOTH"},
      {"--drive overrides a letter of the configuration, in either order",
       {"--drive", "D=/", "--dosbox-conf=dosbox.conf"},
       "/home/op",
       {{'C', "/games/dos"}, {'D', "/"}},
       "\\"},
      {"configurations layer in order: a base one without mounts, then the game's",
       {"--dosbox-conf", "base.conf", "--dosbox-conf", "dosbox.conf"},
       "/home/op",
       {{'C', "/games/dos"}, {'D', "/mnt/d"}},
       "\\"},
      {"a later file frees a letter and mounts it again",
       {"--dosbox-conf", "dosbox.conf", "--dosbox-conf", "free-d.conf"},
       "/home/op",
       {{'C', "/games/dos"}, {'D', "/"}},
       "\\"},
      {"a configuration without C: leaves C: the working directory",
       {"--dosbox-conf", "d-only.conf"},
       "/home/op/zoth",
       {{'C', "/home/op/zoth"}, {'D', "/mnt/d"}},
       "\\"},
      {"an image on C: given a directory with --drive",
       {"--dosbox-conf", "image-c.conf", "--drive", "C=/games/dos"},
       "/home/op",
       {{'C', "/games/dos"}},
       "\\"},
  };
  for (const auto& c : cases) {
    CommandLine cl = Parse(c.args, c.cwd);
    EXPECT_EQ(cl.action, Action::kRun) << c.name << ": " << cl.error;
    // Compares the whole map, so a drive too many fails as surely as one missing.
    EXPECT_EQ(cl.request.map.drives, c.drives) << c.name;
    // C: stays the current drive in every case, even where only D: was given on the command line.
    EXPECT_EQ(cl.request.map.currentDrive, 'C') << c.name;
    EXPECT_EQ(cl.request.map.currentDir, c.currentDir) << c.name;
  }
}

// A drive that a configuration names but that has no host folder must not vanish silently: it is
// left out of the map and kept in unmappable with a reason and the file that named it.
TEST(CommandLine, SaysWhatIsNotMappedAndWhetherCIsTheWorkingDirectory) {
  CommandRequest plain = Parse({}).request;
  EXPECT_TRUE(plain.cIsWorkingDir);
  EXPECT_TRUE(plain.unmappable.empty());

  CommandLine cdrom = Parse({"--dosbox-conf", "cdrom-d.conf"});
  ASSERT_EQ(cdrom.action, Action::kRun) << cdrom.error;
  EXPECT_FALSE(cdrom.request.cIsWorkingDir);
  // Checked apart from unmappable, since the letter must be in one of the two maps and not in
  // both.
  EXPECT_EQ(cdrom.request.map.drives.count('D'), 0u);
  EXPECT_EQ(cdrom.request.unmappable,
            (std::map<char, std::string>{{'D', "a CD-ROM drive (cdrom-d.conf)"}}));

  // A --drive gives the letter a directory and it is no longer unmappable.
  CommandRequest mapped = Parse({"--dosbox-conf", "cdrom-d.conf", "--drive", "D=/mnt/d"}).request;
  // at() throws for a missing letter and so fails the test, where operator[] would quietly add an
  // empty path.
  EXPECT_EQ(mapped.map.drives.at('D'), "/mnt/d");
  EXPECT_TRUE(mapped.unmappable.empty());
  EXPECT_FALSE(Parse({"--drive", "C=/games/dos"}).request.cIsWorkingDir);
}

// Run as root, a configuration that root does not own mounts only folders of its owner; the
// others are told as drives without a folder. A --drive is trusted.
TEST(CommandLine, RunAsRootForeignMountsCountOnlyOnTheirOwnersFolders) {
  // The pairs of cases differ in one thing at a time. op-etc.conf mounts /home/op/rel and
  // /games/dos; the file belongs to 1000 and so does the first folder, but the second is 0's. As
  // root only C: remains, and with root off both drives do.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool root;
    std::map<char, std::string> drives;
    std::string unmappableD;  // what D: is said to be; empty when it is mapped or not named
  } cases[] = {
      {"a user's configuration mounts a folder of root's",
       {"--dosbox-conf", "op-etc.conf"},
       true,
       {{'C', "/home/op/rel"}},
       "a mount of /games/dos by op-etc.conf that a run as root does not take (the folder's "
       "owner is not the file's, user 1000)"},
      {"the same run by that user",
       {"--dosbox-conf", "op-etc.conf"},
       false,
       {{'C', "/home/op/rel"}, {'D', "/games/dos"}},
       ""},
      {"root's own configuration",
       {"--dosbox-conf", "dosbox.conf"},
       true,
       {{'C', "/games/dos"}, {'D', "/mnt/d"}},
       ""},
      {"a user's configuration of their own folder",
       {"--dosbox-conf", "op-own.conf"},
       true,
       {{'C', "/home/op/rel"}},
       ""},
      {"a configuration of two users, even of one's folder",
       {"--dosbox-conf", "op-two-users.conf", "--drive", "C=/games/dos"},
       true,
       {{'C', "/games/dos"}},
       "a mount of /home/op/rel by op-two-users.conf that a run as root does not take (the file "
       "and the symlinks on the way to it belong to several users)"},
      {"--drive is trusted",
       {"--dosbox-conf", "op-etc.conf", "--drive", "D=/games/dos"},
       true,
       {{'C', "/home/op/rel"}, {'D', "/games/dos"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLine cl = Parse(c.args, "/home/op", c.root);
    // The loop ends here on a failure, as the map of a refused command line has nothing to
    // compare.
    ASSERT_EQ(cl.action, Action::kRun) << cl.error;
    EXPECT_EQ(cl.request.map.drives, c.drives);
    // A letter that is absent reads as "", which lets one string say both that D: has a reason and
    // what it is. The count comes first because at() would throw.
    EXPECT_EQ(cl.request.unmappable.count('D') ? cl.request.unmappable.at('D') : "", c.unmappableD);
  }
  // A drive C: that does not count is refused with the reason.
  CommandLine refused = Parse({"--dosbox-conf", "op-root-c.conf"}, "/home/op", true);
  // Losing D: still lets the run go on, but losing C: does not: the parser must not fall back to
  // the working directory when a configuration did name C:.
  EXPECT_EQ(refused.action, Action::kError);
  // The reason is worded like the unmappable text above, here following "drive C: is".
  EXPECT_NE(refused.error.find("drive C: is a mount of /games/dos by op-root-c.conf that a run "
                               "as root does not take"),
            std::string::npos)
      << refused.error;
}

// Help wins over version in whichever order they come, also when bundled as "-Vh", and repeating
// an option is harmless. A lone "--" only ends the options, so the run goes on as if it were not
// there.
TEST(CommandLine, HelpVersionAndTheEndOfOptions) {
  struct Case {
    std::vector<std::string> args;
    Action action;
  } cases[] = {
      {{"--help"}, Action::kHelp},
      {{"-h"}, Action::kHelp},
      {{"--version"}, Action::kVersion},
      {{"-V"}, Action::kVersion},
      {{"--drive", "C=/games/dos", "-V"}, Action::kVersion},
      {{"--version", "--help"}, Action::kHelp},
      {{"-V", "-h"}, Action::kHelp},
      {{"-Vh"}, Action::kHelp},
      {{"-VV"}, Action::kVersion},
      {{"--"}, Action::kRun},
      {{"-V", "--"}, Action::kVersion},
      {{"--drive", "C=/games/dos", "--"}, Action::kRun},
  };
  for (const auto& c : cases) {
    CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.action, c.action) << ::testing::PrintToString(c.args) << ": " << cl.error;
  }
  // Shows that the options before "--" still count, which the action alone would not reveal.
  EXPECT_EQ(Parse({"--drive", "C=/games/dos", "--"}).request.map.drives.at('C'), "/games/dos");
}

// The help fits a 25-line terminal without scrolling, names every option and the manual page.
TEST(CommandLine, HelpFitsTheScreen) {
  std::string help = kHelp;
  int lines = 0;
  size_t start = 0;
  // Walks from one line end to the next, start being the first character of the current line. nl -
  // start is thus the line's length without its newline, and 80 is still allowed.
  for (size_t nl; (nl = help.find('\n', start)) != std::string::npos; start = nl + 1) {
    ++lines;
    EXPECT_LE(nl - start, 80u) << help.substr(start, nl - start);
  }
  // After the loop start lies just behind the last newline, so it equals the size only if no
  // unfinished line follows. Such a line would also have escaped the count and the width check.
  EXPECT_EQ(start, help.size()) << "the help ends in a line end";
  // At most 24 lines, which leaves one row of the 25 for the prompt that follows.
  EXPECT_LT(lines, 25);
  for (const char* word :
       {"--drive X=DIR", "-h, --help", "-V, --version", "--  ", "vorlan-install(1)", "Page Up",
        "Ctrl-C", "--dosbox-conf FILE", "--dry-run", "status [DIR]", "install [DIR]",
        "uninstall [DIR]", "  find  "}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST(CommandLine, Commands) {
  // install and uninstall need C: mapped; C: is the working directory, /home/op, here.
  const std::vector<std::string> c = {"--drive", "C=/home/op"};
  // Puts the drive option in front of the given arguments. It takes them by value, so the list
  // that is changed is its own.
  auto mapped = [&c](std::vector<std::string> args) {
    args.insert(args.begin(), c.begin(), c.end());
    return args;
  };
  // dir is the DOS directory as the request stores it: absolute and ending in a backslash, or
  // empty when no DIR was given. Typed DOS names keep their case ("zoth" gives "C:\zoth\"), while
  // host folders come out in upper case ("./zoth" gives "C:\ZOTH\"). A ".." above the root stays
  // at the root, so "C:\BBS\..\..\ZOTH\.\" ends as "C:\ZOTH\". The drive of a DOS path need not be
  // mapped at this stage, as "d:\zoth" shows.
  struct Case {
    std::vector<std::string> args;
    std::string runs;
    std::string dir;
    bool dryRun;
    std::string cwd = "/home/op";
  } cases[] = {
      {{}, "screens", "", false},
      {{"status"}, "status", "", false},
      {{"status", "C:\\ZOTH"}, "status", "C:\\ZOTH\\", false},
      {{"--drive", "C=/games/dos", "status"}, "status", "", false},
      {mapped({"install"}), "install", "", false},
      {mapped({"install", "C:\\BBS\\ZOTH"}), "install", "C:\\BBS\\ZOTH\\", false},
      {mapped({"install", "C:\\BBS\\ZOTH\\", "--dry-run"}), "install", "C:\\BBS\\ZOTH\\", true},
      {mapped({"--dry-run", "install", "d:\\zoth"}), "install", "d:\\zoth\\", true},
      // Made absolute against the current DOS directory, the bash-eaten C:\ZOTH too.
      {mapped({"install", "zoth"}), "install", "C:\\zoth\\", false},
      {mapped({"install", "C:ZOTH"}), "install", "C:\\ZOTH\\", false},
      {{"--drive", "C=/games/dos", "install", "C:ZOTH"},
       "install",
       "C:\\bbs\\ZOTH\\",
       false,
       "/games/dos/bbs"},
      {mapped({"install", "C:\\BBS\\..\\..\\ZOTH\\.\\"}), "install", "C:\\ZOTH\\", false},
      {{"--drive", "C=/games/dos", "install", "/games/dos/bbs/zoth"},
       "install",
       "C:\\BBS\\ZOTH\\",
       false},
      {{"--drive", "C=/games/dos", "install", "~/dos/c/BBS/ZOTH"},
       "install",
       "C:\\BBS\\ZOTH\\",
       false},
      {mapped({"install", "./zoth"}), "install", "C:\\ZOTH\\", false},
      // A host folder that is no DOS name is stored as DOSBox shows it; whether DOS can open
      // it is the install's question.
      {{"--drive", "C=/games/dos", "install", "/games/dos/My Games"},
       "install",
       "C:\\MYGAME~1\\",
       false},
      {{"--drive", "C=/games/dos", "install", "/games/dos/longfilename"},
       "install",
       "C:\\LONGFI~1\\",
       false},
      {{"--drive", "C=/games/dos", "install", "/games/dos/a.b.c"}, "install", "C:\\A.B.C\\", false},
      {{"--drive", "C=/games/dos", "install", "/games/dos"}, "install", "C:\\", false},
      // The drive that holds the directory most closely.
      {{"--drive", "C=/", "--drive", "D=/mnt/d", "install", "/mnt/d/zoth"},
       "install",
       "D:\\ZOTH\\",
       false},
      {mapped({"uninstall", "--dry-run"}), "uninstall", "", true},
      {mapped({"uninstall", "C:\\ZOTH"}), "uninstall", "C:\\ZOTH\\", false},
      {{"--dosbox-conf", "dosbox.conf", "uninstall"}, "uninstall", "", false},
      {mapped({"install", "--", "-ZOTH"}), "install", "C:\\-ZOTH\\", false},
      {{"--", "status"}, "status", "", false},
      // find reads only, so a guessed C: will do, as for status.
      {{"find"}, "find", "", false},
      {{"--dosbox-conf", "dosbox.conf", "find"}, "find", "", false},
  };
  for (const auto& k : cases) {
    CommandLine cl = Parse(k.args, k.cwd);
    // The arguments are not printed here, so the parser's own message is what identifies the
    // failing case.
    ASSERT_EQ(cl.action, Action::kRun) << cl.error;
    EXPECT_EQ(WhatRuns(cl), k.runs) << ::testing::PrintToString(k.args);
    EXPECT_EQ(cl.request.dir, k.dir) << ::testing::PrintToString(k.args);
    EXPECT_EQ(cl.request.dryRun, k.dryRun);
    // No note is due for any of these, not even for the bare "zoth": unlike "rel" below, that
    // spelling is not a key of kDirs.
    EXPECT_EQ(cl.request.dirNote, "") << ::testing::PrintToString(k.args);
  }
  // The request holds the DOS form, "C:\BBS\ZOTH\"; dirFrom keeps what the user typed, with the
  // tilde unexpanded.
  EXPECT_EQ(Parse({"--drive", "C=/games/dos", "install", "~/dos/c/BBS/ZOTH"}).dirFrom,
            "~/dos/c/BBS/ZOTH");
  // A host folder's name without ./ is a DOS path; the note for a refusal says so.
  CommandLine rel = Parse(mapped({"install", "rel"}));
  // "rel" is also a host folder in kDirs, yet the DOS reading wins and the command still runs;
  // only the note records the other possibility.
  EXPECT_EQ(rel.request.dir, "C:\\rel\\");
  EXPECT_EQ(rel.request.dirNote,
            "'rel' was taken as the DOS path C:\\rel\\; a host directory is given as /..., ~/... "
            "or ./rel");
  // Forward slashes without a leading /, ~/ or ./ earn the note as well, though kDirs has no such
  // folder.
  EXPECT_NE(Parse(mapped({"install", "dos/c/zoth"})).request.dirNote, "");
}

// Separates two sorts of refusal. Arguments that do not fit the syntax are answered with the
// usage; a well-formed command that cannot be carried out, for want of a mapped C: or a usable
// folder, gets its message alone.
TEST(CommandLine, CommandErrors) {
  const std::vector<std::string> c = {"--drive", "C=/home/op"};
  auto mapped = [&c](std::vector<std::string> args) {
    args.insert(args.begin(), c.begin(), c.end());
    return args;
  };
  // Shared by the install and uninstall cases. Mapping D: alone does not lift the refusal, even
  // when DIR lies on D:.
  const std::string noMap =
      "needs drive C: mapped, and nothing maps it: give --drive C=DIR, --drive C=. for the "
      "working directory, or --dosbox-conf FILE";
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
    bool usage;
  } cases[] = {
      {{"remove"}, "unexpected argument 'remove'", true},
      {{"install", "C:\\A", "C:\\B"}, "unexpected argument 'C:\\B'", true},
      {{"uninstall", "C:\\A", "C:\\B"}, "unexpected argument 'C:\\B'", true},
      {{"status", "C:\\A", "C:\\B"}, "unexpected argument 'C:\\B'", true},
      {{"install", ""}, "DIR must be a directory", true},
      {{"--dry-run"}, "--dry-run goes with install or uninstall", true},
      {{"status", "--dry-run"}, "--dry-run goes with install or uninstall", true},
      {{"find", "--dry-run"}, "--dry-run goes with install or uninstall", true},
      {{"find", "C:\\ZOTH"},
       "find searches every mapped drive and takes no DIR, not 'C:\\ZOTH'",
       true},
      // A script's install or uninstall never writes into a guessed C:.
      {{"install", "C:\\ZOTH"}, "vorlan-install: install " + noMap, false},
      {{"install", "--dry-run"}, "vorlan-install: install " + noMap, false},
      {{"uninstall"}, "vorlan-install: uninstall " + noMap, false},
      {{"--drive", "D=/mnt/d", "uninstall", "D:\\ZOTH"}, "uninstall " + noMap, false},
      {mapped({"install", "/no/such"}),
       "'/no/such' is no host directory: it does not exist or is no folder (host paths keep "
       "their letter case; a DOS path such as C:\\ZOTH does not)",
       false},
      {{"--drive", "C=/games/dos", "install", "/srv/zoth"},
       "'/srv/zoth' (/srv/zoth) lies on no mapped drive",
       false},
      {mapped({"install", std::string(250, 'A')}), "DIR is too long for DOS", false},
  };
  for (const auto& k : cases) {
    CommandLine cl = Parse(k.args);
    EXPECT_EQ(cl.action, Action::kError) << k.mentions;
    // A search for a part of the text, so a case may leave out the program's name and whatever
    // follows.
    EXPECT_NE(cl.error.find(k.mentions), std::string::npos) << cl.error;
    EXPECT_EQ(cl.showUsage, k.usage) << k.mentions;
  }
  // status still runs, and C: is the working directory.
  CommandLine status = Parse({"status"});
  // The counterpart to the refusals above: status only reads, so it accepts a C: that nothing
  // maps, and cIsWorkingDir lets its caller say so.
  EXPECT_EQ(status.action, Action::kRun);
  EXPECT_TRUE(status.request.cIsWorkingDir);
}

// An error outranks help, as "--help --bogus" shows, and in a bundle the faulty letter is named by
// itself: "-hx" complains of '-x'. After "--" everything is an argument, so a second "--" is an
// unexpected one. A --drive that repeats a letter is refused whatever the case of the letter,
// although a --drive may override a configuration.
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
      {{"-x"}, "'-x'"},
      {{"-hx"}, "'-x'"},
      {{"-"}, "'-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--", "C"}, "unexpected argument 'C'"},
      {{"--", "--"}, "unexpected argument '--'"},
      {{"setup.cfg"}, "'setup.cfg'"},
      {{"--help", "--bogus"}, "'--bogus'"},
      {{"--dosbox-conf"}, "--dosbox-conf wants FILE"},
      {{"--dosbox-conf", "missing.conf"}, "'missing.conf': No such file or directory"},
      {{"--dosbox-conf", "bad.conf"}, "bad.conf line 2: the directory of drive C:, '/no/such'"},
      {{"--dosbox-conf", "base.conf"}, "no mount command in the [autoexec] section of 'base.conf'"},
      {{"--dosbox-conf", "image-c.conf"}, "drive C: is a disk image (image-c.conf)"},
      {{"--dosbox-conf", "dosbox.conf", "--drive", "C=/no/such"}, "/no/such"},
  };
  for (const auto& c : cases) {
    CommandLine cl = Parse(c.args);
    EXPECT_EQ(cl.action, Action::kError) << c.mentions;
    EXPECT_NE(cl.error.find(c.mentions), std::string::npos) << cl.error;
    // The message is one line without a newline of its own, even when the usage is to be shown
    // with it.
    EXPECT_EQ(cl.error.find('\n'), std::string::npos) << cl.error;
    // Position 0 makes this a test of the beginning: the program's name has to come first, not
    // just somewhere in the text.
    EXPECT_EQ(cl.error.rfind("vorlan-install: ", 0), 0u) << cl.error;
    // A bad option gets the usage; a bad configuration only its line.
    EXPECT_EQ(cl.showUsage, c.mentions.find(".conf") == std::string::npos &&
                                c.mentions.find("drive C: is") == std::string::npos)
        << c.mentions;
  }
}

}  // namespace

namespace {

// A suggested command line names the program as it was started and carries the options of
// the run's drive map, their paths absolute, so that it runs alike from any folder.
TEST(CommandLine, TheDriveMapOptionsOfASuggestedLine) {
  // The options come out in one fixed form however they were typed: configurations first, then
  // drives, each option and its value as separate arguments and the letter in upper case.
  // "--drive=C=/games/dos/" before "--dosbox-conf=d-only.conf" thus becomes "--drive",
  // "C=/games/dos" after the configuration. The configuration's path is joined to the working
  // directory, and the drive's folder is the resolved one.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options;
  } cases[] = {
      {{"--dosbox-conf", "dosbox.conf", "--drive", "d=rel", "status"},
       {"--dosbox-conf", "/home/op/dosbox.conf", "--drive", "D=/home/op/rel"}},
      {{"--drive=C=/games/dos/", "--dosbox-conf=d-only.conf", "install", "C:\\ZOTH"},
       {"--dosbox-conf", "/home/op/d-only.conf", "--drive", "C=/games/dos"}},
      // Status on a C: nothing maps: the line acts on the drive that status looked at.
      {{"status"}, {"--drive", "C=/home/op"}},
  };
  for (const Case& c : cases) {
    CommandLine cl = Parse(c.args);
    ASSERT_EQ(cl.action, Action::kRun) << cl.error;
    EXPECT_EQ(cl.request.mapOptions, c.options) << c.args[0];
  }
  // A bare name stays bare, since the shell finds it from any folder. A relative path is joined to
  // the working directory without its "./", and an absolute one is unchanged. An empty or null
  // argv0 falls back to the plain program name. The Windows forms are recognised by their
  // spelling, so these cases hold on any host.
  struct Program {
    const char* argv0;
    const char* cwd;
    std::string named;
  } programs[] = {
      {"vorlan-install", "/home/op", "vorlan-install"},
      {"./build/vorlan-install", "/home/op/src", "/home/op/src/build/vorlan-install"},
      {"/usr/bin/vorlan-install", "/home/op", "/usr/bin/vorlan-install"},
      {"", "/home/op", "vorlan-install"},
      {nullptr, "/home/op", "vorlan-install"},
      {"tools\\vorlan-install.exe", "C:\\Users\\op", "C:\\Users\\op\\tools\\vorlan-install.exe"},
      {"C:\\vq\\vorlan-install.exe", "D:\\", "C:\\vq\\vorlan-install.exe"},
  };
  for (const Program& p : programs) {
    // The message replaces a null argv0 with a word, because a null character pointer must not be
    // streamed.
    EXPECT_EQ(InvokedProgram(p.argv0, p.cwd), p.named) << (p.argv0 ? p.argv0 : "null");
  }
}

}  // namespace
