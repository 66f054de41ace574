#include "app/cmdline.h"

#include <map>
#include <string_view>

#include "app/dosboxconf.h"
#include "base/asciicase.h"
#include "dosfs/dospath.h"
#include "dosfs/hostpath.h"
#include "installer/hostlist.h"

const char kUsage[] =
    "usage: vorlan-install [OPTION]... [status|install|uninstall [DIR]] [--dry-run]\n"
    "       vorlan-install [OPTION]... find\n"
    "Try 'vorlan-install --help' for more.\n";

// At most 24 lines.
const char kHelp[] =
    "usage: vorlan-install [OPTION]...                  the installer's screens\n"
    "       vorlan-install [OPTION]... status | install | uninstall [DIR] [--dry-run]\n"
    "Installs The Vorlan Quessel into ZOTH on an 80x25 DOS screen in this terminal.\n"
    "commands, for scripts (exit 0 done, 1 nothing done, 64 usage, else DOS error):\n"
    "  status [DIR]     installed or not, half installed, moved, copied; the mend\n"
    "  install [DIR]    into DIR, a DOS or host (/, ~, ./) path; else the stored one\n"
    "  uninstall [DIR]  take the entry out of DIR's list, erase its \\VORLAN.CFG\n"
    "  find             the game's folders on every drive and their DOS paths\n"
    "options:\n"
    "  --drive X=DIR       map the DOS drive X: to the host directory DIR (repeat)\n"
    "  --dosbox-conf FILE  take the drives from the mount commands of a DOSBox\n"
    "                      configuration's [autoexec] (repeatable); --drive wins\n"
    "  --dry-run           with install, uninstall: show the changes, write nothing\n"
    "  --backup            with install: keep a \\VORLAN.CFG it replaces as VORLAN.001\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "  --                  end of the options\n"
    "keys:\n"
    "  main menu       I install or uninstall, C credits, E exit, ? menu again\n"
    "                  (Page Up, F9 and Page Down act as I, C and Q)\n"
    "  ZOTH path       the game's DOS directory; Enter alone takes C:\\zoth\\\n"
    "  uninstall menu  U uninstall, Q back to the main menu\n"
    "  Ctrl-C          leave at once (exit code 130), no file half-written\n"
    "exit 69: the screens have no terminal, 71: system error; more: vorlan-install(1)\n";

const char kVersionLine[] = "vorlan-install " VORLAN_VERSION;

namespace {

// Takes one "X=DIR" into the map; an error line when it is not good.
std::string AddDrive(const std::string& mapping, const DirectoryResolver& resolve, DriveMap& map) {
  if (mapping.size() < 3 || mapping[1] != '=' || !IsAsciiLetter(mapping[0])) {
    return "--drive wants X=DIR with a drive letter A-Z, not '" + mapping + "'";
  }
  char letter = AsciiUpper(mapping[0]);
  std::string dir = mapping.substr(2);
  if (map.drives.count(letter)) return std::string("drive ") + letter + ": is given twice";
  std::optional<std::string> resolved = resolve(dir);
  if (!resolved) return "'" + dir + "' (drive " + letter + ":) is not a directory";
  map.drives[letter] = *resolved;
  return {};
}

// Run as root, the drives that the configuration file (owned by owner, not root) mounted
// beyond those of before count only on folders of that owner: the others become drives that
// cannot be mapped, so that a BBS user's "mount d /etc" gives root no drive /etc.
void DropForeignMounts(const std::string& file, unsigned owner, const HostAccess& host,
                       const std::map<char, std::string>& before, DosboxDrives& drives) {
  for (auto it = drives.drives.begin(); it != drives.drives.end();) {
    auto old = before.find(it->first);
    bool added = old == before.end() || old->second != it->second;
    std::optional<unsigned> dirOwner = added ? host.ownerOf(it->second) : std::nullopt;
    if (!added || dirOwner == owner) {
      ++it;
      continue;
    }
    drives.unmappable[it->first] =
        "a mount of " + it->second + " by " + file + " that a run as root does not take (" +
        (owner == kSeveralUsers
             ? std::string("the file and the symlinks on the way to it belong to several users")
             : "the folder's owner is not the file's, user " + std::to_string(owner)) +
        ")";
    it = drives.drives.erase(it);
  }
}

// Reads the DOSBox configurations in order into drives; an error line when one is not good.
std::string ReadConfigurations(const std::vector<std::string>& files, const HostAccess& host,
                               DosboxDrives& drives) {
  for (const std::string& file : files) {
    std::string why;
    std::optional<HostFileText> read = host.readFile(file, why);
    if (!read) return "cannot read the DOSBox configuration '" + file + "': " + why;
    std::map<char, std::string> before = drives.drives;
    std::string error = ReadDosboxConf(read->text, file, host.home, host.resolve, drives);
    if (!error.empty()) return error;
    if (host.root && read->owner != 0) DropForeignMounts(file, read->owner, host, before, drives);
  }
  if (!files.empty() && !drives.sawMount) {
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "'" : ", '") + file + "'";
    return "no mount command in the [autoexec] section of " + names;
  }
  return {};
}

// The DOS directory that DOSBox shows for the host directory given ("C:\\BBSGAM~1\\ZOTH\\"),
// through the drive map. An error line when it is no folder, on no mapped drive, or DOSBox
// does not list a folder on the way.
std::string DosDirOf(const std::string& given, const HostAccess& host, const DriveMap& map,
                     std::string& dos) {
  std::string path = given;
  if (path == "~" || path.rfind("~/", 0) == 0) {
    if (host.home.empty()) return "'" + given + "' needs a home directory, and HOME is not set";
    path = host.home + path.substr(1);
  }
  std::optional<std::string> resolved = host.resolve(path);
  if (!resolved) {
    return "'" + given +
           "' is no host directory: it does not exist or is no folder (host paths keep their "
           "letter case; a DOS path such as C:\\ZOTH does not)";
  }
  // Stored as DOSBox shows it, aliases included, on the drive that holds it most closely:
  // whether DOS can open it is the install's question.
  DosResult<std::string> shown;
  if (host.files) {
    shown = DosboxDirOf(*host.files, *resolved, map);
  } else {
    shown.error.sysText = "its folders cannot be listed";
  }
  if (!shown.ok()) {
    // An error without a DOS name is one of no drive at all.
    return "'" + given + "' (" + *resolved + ") " +
           (shown.error.dosName.empty() && host.files ? "" : "has no DOS path: ") +
           shown.error.sysText;
  }
  dos = shown.value;
  return {};
}

}  // namespace

std::string AbsoluteHostPath(const std::string& path, const std::string& workingDir) {
  bool absolute =
      !path.empty() && (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
  if (absolute || workingDir.empty()) return path;
  // The working directory's own separator: a Windows one holds backslashes only.
  char separator = workingDir.find('/') == std::string::npos ? '\\' : '/';
  std::string_view rest = path;
  while (rest.size() > 1 && rest[0] == '.' && (rest[1] == '/' || rest[1] == '\\')) {
    rest.remove_prefix(2);
  }
  std::string dir = workingDir.back() == separator ? workingDir : workingDir + separator;
  return dir + std::string(rest);
}

std::string InvokedProgram(const char* argv0, const std::string& workingDir) {
  std::string program = argv0 ? argv0 : "";
  if (program.empty()) return "vorlan-install";
  // A name without a folder was found on the PATH, and is found there again.
  if (program.find_first_of("/\\") == std::string::npos) return program;
  return AbsoluteHostPath(program, workingDir);
}

namespace {

// One reading of the command line: the words first (options, the command word, its DIR),
// then the drive map they give, then DIR through that map. Each step returns an error line
// without the program's name, empty when all is well.
class Parser {
 public:
  explicit Parser(const HostAccess& host) : host_(host) {}

  CommandLine Run(const std::vector<std::string>& args) {
    std::string error = ReadWords(args);
    if (error.empty() && request_.dryRun &&
        (cl_.screens || request_.kind == CommandRequest::Kind::kStatus ||
         request_.kind == CommandRequest::Kind::kFind)) {
      error = "--dry-run goes with install or uninstall";
    }
    if (error.empty() && request_.backup &&
        (cl_.screens || request_.kind != CommandRequest::Kind::kInstall)) {
      error = "--backup goes with install";
    }
    if (!error.empty()) return Fail(error);
    if (help_) return Done(CommandLine::Action::kHelp);
    if (version_) return Done(CommandLine::Action::kVersion);
    cl_.showUsage = false;  // the options were right; what they name is not
    error = MapDrives();
    if (error.empty() && dirGiven_) error = TakeDir();
    return error.empty() ? cl_ : Fail(error);
  }

 private:
  CommandLine Fail(const std::string& error) {
    cl_.action = CommandLine::Action::kError;
    cl_.error = "vorlan-install: " + error;
    return cl_;
  }

  CommandLine Done(CommandLine::Action action) {
    cl_.action = action;
    return cl_;
  }

  std::string ReadWords(const std::vector<std::string>& args) {
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      std::string error;
      if (!options || a.size() < 2 || a[0] != '-') {
        error = Positional(a);
      } else if (a == "--") {
        options = false;
      } else if (a[1] != '-') {
        error = ShortOptions(a);
      } else {
        error = LongOption(args, i);
      }
      if (!error.empty()) return error;
    }
    return {};
  }

  // Short options, which may be bundled as in -hV.
  std::string ShortOptions(const std::string& a) {
    for (size_t k = 1; k < a.size(); ++k) {
      if (a[k] == 'h') {
        help_ = true;
      } else if (a[k] == 'V') {
        version_ = true;
      } else {
        return std::string("unknown option '-") + a[k] + "'";
      }
    }
    return {};
  }

  // args[i], a word that begins with "--"; one that takes a value may take args[i + 1].
  std::string LongOption(const std::vector<std::string>& args, size_t& i) {
    const std::string& a = args[i];
    auto next = [&](const char* what, std::string& value) -> std::string {
      if (i + 1 >= args.size()) return a + " wants " + what;
      value = args[++i];
      return {};
    };
    std::string value;
    if (a == "--help") {
      help_ = true;
    } else if (a == "--version") {
      version_ = true;
    } else if (a == "--dry-run") {
      request_.dryRun = true;
    } else if (a == "--backup") {
      request_.backup = true;
    } else if (a == "--dosbox-conf" || a.rfind("--dosbox-conf=", 0) == 0) {
      if (a.size() > 13) {
        value = a.substr(14);
      } else if (std::string error = next("FILE", value); !error.empty()) {
        return error;
      }
      configurations_.push_back(value);
    } else if (a == "--drive" || a.rfind("--drive=", 0) == 0) {
      if (a.size() > 7) {
        value = a.substr(8);
      } else if (std::string error = next("X=DIR", value); !error.empty()) {
        return error;
      }
      return AddDrive(value, host_.resolve, request_.map);
    } else {
      return "unknown option '" + a + "'";
    }
    return {};
  }

  // A word that is no option: the command word, then its DIR.
  std::string Positional(const std::string& a) {
    using Kind = CommandRequest::Kind;
    if (cl_.screens && (a == "status" || a == "install" || a == "uninstall" || a == "find")) {
      cl_.screens = false;
      request_.kind = a == "status"      ? Kind::kStatus
                      : a == "install"   ? Kind::kInstall
                      : a == "uninstall" ? Kind::kUninstall
                                         : Kind::kFind;
    } else if (!cl_.screens && request_.kind == Kind::kFind) {
      return "find searches every mapped drive and takes no DIR, not '" + a + "'";
    } else if (!cl_.screens && !dirGiven_) {
      dirGiven_ = true;
      given_ = a;
      if (a.empty()) return "DIR must be a directory, not an empty argument";
    } else {
      return "unexpected argument '" + a + "'";
    }
    return {};
  }

  // The drives of the configurations, under those of --drive, and C: with the current
  // directory.
  std::string MapDrives() {
    DosboxDrives fromFiles;
    std::string error = ReadConfigurations(configurations_, host_, fromFiles);
    if (!error.empty()) return error;
    // A suggested command line carries the options of this map, valid from any folder.
    for (const std::string& file : configurations_) {
      request_.mapOptions.insert(request_.mapOptions.end(),
                                 {"--dosbox-conf", AbsoluteHostPath(file, host_.workingDir)});
    }
    for (const auto& [letter, dir] : request_.map.drives) {
      request_.mapOptions.insert(request_.mapOptions.end(), {"--drive", letter + ("=" + dir)});
    }
    // An explicit --drive wins over the configurations.
    DriveMap& map = request_.map;
    for (const auto& [letter, dir] : fromFiles.drives) map.drives.emplace(letter, dir);
    for (const auto& [letter, what] : fromFiles.unmappable) {
      if (!map.drives.count(letter)) request_.unmappable[letter] = what;
    }
    if (request_.unmappable.count('C')) {
      return "drive C: is " + request_.unmappable['C'] +
             ", which has no host directory to work on; give it with --drive C=DIR";
    }
    if (!map.drives.count('C')) {
      // A script must not write into a guessed drive: only the screens and what reads only
      // take this one, and say so.
      if (!cl_.screens && request_.kind != CommandRequest::Kind::kStatus &&
          request_.kind != CommandRequest::Kind::kFind) {
        return std::string(request_.kind == CommandRequest::Kind::kInstall ? "install"
                                                                           : "uninstall") +
               " needs drive C: mapped, and nothing maps it: give --drive C=DIR, --drive C=. "
               "for the working directory, or --dosbox-conf FILE";
      }
      map.drives['C'] = host_.workingDir;
      request_.cIsWorkingDir = true;
      request_.mapOptions.insert(request_.mapOptions.end(), {"--drive", "C=" + host_.workingDir});
    }
    map.currentDrive = 'C';
    map.currentDir = DosPathInside(map.drives['C'], host_.workingDir).value_or("\\");
    return {};
  }

  // The command's DIR: a host path made the DOS directory of a mapped drive, or a DOS path
  // made absolute.
  std::string TakeDir() {
    if (given_[0] == '/' || given_[0] == '~' || given_[0] == '.') {
      std::string error = DosDirOf(given_, host_, request_.map, request_.dir);
      if (!error.empty()) return error;
      cl_.dirFrom = given_;
    } else {
      request_.dir = AbsoluteDosDir(given_, request_.map.currentDrive, request_.map.currentDir);
      // A host folder of that name here, or a "/" in it: the operator may have meant that.
      if (given_.find('/') != std::string::npos || host_.resolve(given_)) {
        request_.dirNote = "'" + given_ + "' was taken as the DOS path " + request_.dir +
                           "; a host directory is given as /..., ~/... or ./" + given_;
      }
    }
    if (!HostListNameFits(request_.dir)) return "DIR is too long for DOS: " + request_.dir;
    return {};
  }

  const HostAccess& host_;
  CommandLine cl_;
  CommandRequest& request_ = cl_.request;
  bool help_ = false;
  bool version_ = false;
  bool dirGiven_ = false;
  std::string given_;  // the command's DIR as written
  std::vector<std::string> configurations_;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const HostAccess& host) {
  return Parser(host).Run(args);
}
