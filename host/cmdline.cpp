/*
 * Turns the program's arguments into a CommandLine: an action to take, or a drive map with the
 * current DOS directory. The arguments are read first, with each --drive entered into the map at
 * once and the DOSBox configurations only collected. Those are read after help and version have
 * been answered, and fill just the letters that --drive left open. Drive C: and the current
 * directory are settled last, because they depend on the finished map. Directories and files are
 * reached through HostAccess, and errors travel as strings, where an empty one means success.
 */
#include "host/cmdline.h"

const char kUsage[] =
    "usage: vorlan-install [--drive X=DIR]... [--dosbox-conf FILE]... [-h | --help]\n"
    "                      [-V | --version] [--]\n"
    "Try 'vorlan-install --help' for more.\n";

// At most 24 lines.
const char kHelp[] =
    "usage: vorlan-install [OPTION]...\n"
    "Installs The Vorlan Quessel into ZOTH on an 80x25 DOS screen in this terminal.\n"
    "\n"
    "options:\n"
    "  --drive X=DIR       map the DOS drive X: to the host directory DIR\n"
    "                      (repeatable); C: is the working directory unless mapped\n"
    "  --dosbox-conf FILE  take the drives from the mount commands of a DOSBox\n"
    "                      configuration's [autoexec] (repeatable); --drive wins\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "  --                  end of the options\n"
    "\n"
    "keys:\n"
    "  main menu       I install or uninstall, C credits, E exit, ? menu again\n"
    "                  (Page Up, F9 and Page Down act as I, C and Q)\n"
    "  ZOTH path       the game's DOS directory; Enter alone takes C:\\zoth\\\n"
    "  uninstall menu  U uninstall, Q back to the main menu\n"
    "  Ctrl-C          leave at once (exit code 130), no file half-written\n"
    "\n"
    "More in the manual page vorlan-install(1): the files written, the drive map,\n"
    "DOSBox and dosemu2, the exit codes.\n";

const char kVersionLine[] = "vorlan-install " VORLAN_VERSION;

namespace {

// Takes one "X=DIR" into the map; an error line when it is not good.
std::string AddDrive(const std::string& mapping, const DirectoryResolver& resolve, DriveMap& map) {
  // At least one character must follow the "=", so "C=" is refused. The test against 128 keeps out
  // letters that a locale's isalpha might accept beyond A-Z.
  if (mapping.size() < 3 || mapping[1] != '=' ||
      !std::isalpha(static_cast<unsigned char>(mapping[0])) ||
      static_cast<unsigned char>(mapping[0]) >= 128) {
    return "--drive wants X=DIR with a drive letter A-Z, not '" + mapping + "'";
  }
  // Upper case makes "c=/a" and "C=/b" the same drive, so the second is reported as given twice.
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(mapping[0])));
  std::string dir = mapping.substr(2);
  if (map.drives.count(letter)) return std::string("drive ") + letter + ": is given twice";
  std::optional<std::string> resolved = resolve(dir);
  if (!resolved) return "'" + dir + "' (drive " + letter + ":) is not a directory";
  map.drives[letter] = *resolved;
  return {};
}

// Reads the DOSBox configurations in order into drives; an error line when one is not good.
std::string ReadConfigurations(const std::vector<std::string>& files, const HostAccess& host,
                               DosboxDrives& drives) {
  // All files fill the same drives object, so their order matters; the first one that fails ends
  // the reading.
  for (const std::string& file : files) {
    std::string why;
    std::optional<std::string> text = host.readFile(file, why);
    if (!text) return "cannot read the DOSBox configuration '" + file + "': " + why;
    std::string error = ReadDosboxConf(*text, file, host.home, host.resolve, drives);
    if (!error.empty()) return error;
  }
  // Checked over all the files together: one mount command in any of them is enough.
  if (!files.empty() && !drives.sawMount) {
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "'" : ", '") + file + "'";
    return "no mount command in the [autoexec] section of " + names;
  }
  return {};
}

}  // namespace

// Gives hostDir as a DOS path from the root of the drive, or nothing when it lies outside. With
// the root /srv/dos, /srv/dos/zoth/a becomes \zoth\a. The comparison is purely textual, so both
// paths must be written in the same form.
std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir) {
  std::string root = driveRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (hostDir == root) return "\\";
  // The closing slash makes the match end at a whole name: /srv/dosbox is not inside /srv/dos. The
  // root "/" already has it.
  std::string prefix = root == "/" ? root : root + "/";
  if (hostDir.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string dos = "\\" + hostDir.substr(prefix.size());
  while (dos.size() > 1 && dos.back() == '/') dos.pop_back();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const HostAccess& host) {
  CommandLine cl;
  bool help = false, version = false;
  std::vector<std::string> configurations;
  // Returns a copy of cl as it stands, so whatever must go with the error, such as showUsage, has
  // to be set before the call.
  auto fail = [&cl](const std::string& error) {
    cl.action = CommandLine::Action::kError;
    cl.error = "vorlan-install: " + error;
    return cl;
  };
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string error;
    // The program takes no plain arguments, so anything after "--" is an error, even "--help".
    if (!options) {
      error = "unexpected argument '" + a + "'";
    } else if (a == "--") {
      options = false;
    } else if (a == "--dosbox-conf") {
      if (i + 1 >= args.size()) {
        error = "--dosbox-conf wants FILE";
      } else {
        configurations.push_back(args[++i]);
      }
    } else if (a.rfind("--dosbox-conf=", 0) == 0) {
      // 14 is the length of "--dosbox-conf=", as 8 is that of "--drive=" below.
      configurations.push_back(a.substr(14));
    } else if (a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
      // Short options, which may be bundled as in -hV.
      for (size_t k = 1; k < a.size() && error.empty(); ++k) {
        if (a[k] == 'h') {
          help = true;
        } else if (a[k] == 'V') {
          version = true;
        } else {
          error = std::string("unknown option '-") + a[k] + "'";
        }
      }
    } else if (a == "--drive") {
      if (i + 1 >= args.size()) {
        error = "--drive wants X=DIR";
      } else {
        error = AddDrive(args[++i], host.resolve, cl.map);
      }
    } else if (a.rfind("--drive=", 0) == 0) {
      error = AddDrive(a.substr(8), host.resolve, cl.map);
    } else {
      // A lone "-" is reported as an argument, not as an option.
      error =
          (a.size() > 1 && a[0] == '-' ? "unknown option '" : "unexpected argument '") + a + "'";
    }
    if (!error.empty()) return fail(error);
  }
  // Reached only when every argument was good. Help goes before version when both are given, and
  // neither reads a configuration file.
  if (help) {
    cl.action = CommandLine::Action::kHelp;
    return cl;
  }
  if (version) {
    cl.action = CommandLine::Action::kVersion;
    return cl;
  }

  DosboxDrives fromFiles;
  std::string error = ReadConfigurations(configurations, host, fromFiles);
  cl.showUsage = false;  // the options were right; what they name is not
  if (!error.empty()) return fail(error);
  // An explicit --drive wins over the configurations.
  for (const auto& [letter, dir] : fromFiles.drives) cl.map.drives.emplace(letter, dir);
  // Runs after the merge, so a letter that has a directory by now is never listed as unmappable.
  for (const auto& [letter, what] : fromFiles.unmappable) {
    if (!cl.map.drives.count(letter)) cl.unmappable[letter] = what;
  }
  // Must come before the default for C: below, or the working directory would silently stand in
  // for a drive that the configuration mounts as something else.
  if (cl.unmappable.count('C')) {
    return fail("drive C: is " + cl.unmappable['C'] +
                ", which has no host directory to work on; give it with --drive C=DIR");
  }
  if (!cl.map.drives.count('C')) {
    cl.map.drives['C'] = host.workingDir;
    cl.cIsWorkingDir = true;
  }
  cl.map.currentDrive = 'C';
  // Starts in the DOS directory that matches the working directory, or in the root of C: when that
  // lies outside the drive. With C: as the working directory itself, this is the root as well.
  cl.map.currentDir = DosPathInside(cl.map.drives['C'], host.workingDir).value_or("\\");
  return cl;
}
