#include "host/cmdline.h"

const char kUsage[] =
    "usage: vorlan-install [--drive X=DIR]... [--help] [--version]\n"
    "  --drive X=DIR  map the DOS drive X: to the host directory DIR (repeatable);\n"
    "                 C: is the working directory unless it is mapped\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n";

const char kVersionLine[] = "vorlan-install 1.0.0";

namespace {

// Takes one "X=DIR" into the map; an error line when it is not good.
std::string AddDrive(const std::string& mapping, const DirectoryResolver& resolve, DriveMap& map) {
  if (mapping.size() < 3 || mapping[1] != '=' ||
      !std::isalpha(static_cast<unsigned char>(mapping[0])) ||
      static_cast<unsigned char>(mapping[0]) >= 128) {
    return "--drive wants X=DIR with a drive letter A-Z, not '" + mapping + "'";
  }
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(mapping[0])));
  std::string dir = mapping.substr(2);
  if (map.drives.count(letter)) return std::string("drive ") + letter + ": is given twice";
  std::optional<std::string> resolved = resolve(dir);
  if (!resolved) return "'" + dir + "' (drive " + letter + ":) is not a directory";
  map.drives[letter] = *resolved;
  return {};
}

}  // namespace

std::optional<std::string> DosPathInside(const std::string& driveRoot, const std::string& hostDir) {
  std::string root = driveRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (hostDir == root) return "\\";
  std::string prefix = root == "/" ? root : root + "/";
  if (hostDir.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::string dos = "\\" + hostDir.substr(prefix.size());
  while (dos.size() > 1 && dos.back() == '/') dos.pop_back();
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& workingDir,
                             const DirectoryResolver& resolve) {
  CommandLine cl;
  bool help = false, version = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string error;
    if (a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--drive") {
      if (i + 1 >= args.size()) {
        error = "--drive wants X=DIR";
      } else {
        error = AddDrive(args[++i], resolve, cl.map);
      }
    } else if (a.rfind("--drive=", 0) == 0) {
      error = AddDrive(a.substr(8), resolve, cl.map);
    } else {
      error =
          (a.size() > 1 && a[0] == '-' ? "unknown option '" : "unexpected argument '") + a + "'";
    }
    if (!error.empty()) {
      cl.action = CommandLine::Action::kError;
      cl.error = "vorlan-install: " + error;
      return cl;
    }
  }
  if (help) {
    cl.action = CommandLine::Action::kHelp;
  } else if (version) {
    cl.action = CommandLine::Action::kVersion;
  }
  if (!cl.map.drives.count('C')) cl.map.drives['C'] = workingDir;
  cl.map.currentDrive = 'C';
  cl.map.currentDir = DosPathInside(cl.map.drives['C'], workingDir).value_or("\\");
  return cl;
}
