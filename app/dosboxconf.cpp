// The mount commands of a DOSBox configuration's [autoexec] section.
//
// As DOSBox runs them (checked against Debian's dosbox):
// - the section runs from its "[autoexec]" line to the next section; "#" starts a comment
//   line; "@" before a command only hides its echo; command words and options are case-blind;
// - "mount X PATH" with X, X: or x, a quoted PATH for blanks, "~" for the home directory,
//   options before or after (-t TYPE, -freesize N, -size S, -label L, -usecd N take a value);
// - a letter that is mounted already stays as it is: the second mount fails in DOSBox, also
//   when the first came from an earlier file. "mount -u X" frees the letter;
// - "-t cdrom", "-t floppy", "-t overlay" and imgmount give drives that cannot be mapped to
//   one host directory; they are remembered as such, so that a game on one can be told.

#include "app/dosboxconf.h"

#include <set>
#include <vector>

#include "base/asciicase.h"

namespace {

// DOSBox on Windows mounts folders as Windows names them: D:\DOSBox\C, D:/DOSBox/C, or
// \\server\share\C.
#ifdef _WIN32
constexpr bool kWindowsPaths = true;
constexpr const char* kRootExample = "D:\\...";
#else
constexpr bool kWindowsPaths = false;
constexpr const char* kRootExample = "/...";
#endif

bool Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  if (!kWindowsPaths) return false;
  bool drive = path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' &&
               (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Splits a command line at blanks; double quotes group and are dropped.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, inWord = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The options of mount and imgmount that take a value.
const std::set<std::string> kValueOptions = {"-t",     "-size", "-freesize", "-label",
                                             "-usecd", "-fs",   "-ide"};

struct Command {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // lower-case option -> value ("" for a flag)
};

Command Split(const std::vector<std::string>& words) {
  Command cmd;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.size() > 1 && w[0] == '-') {
      std::string option = AsciiLower(w);
      if (kValueOptions.count(option) && i + 1 < words.size()) {
        cmd.options[option] = AsciiLower(words[++i]);
      } else {
        cmd.options[option] = "";
      }
    } else {
      cmd.positional.push_back(w);
    }
  }
  return cmd;
}

// The drive letter of "c", "C" or "c:", upper case; 0 when it is none.
char LetterOf(const std::string& word) {
  if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return 0;
  if (!IsAsciiLetter(word[0])) return 0;
  return AsciiUpper(word[0]);
}

std::string Describe(const std::string& type) {
  if (type == "cdrom") return "a CD-ROM drive";
  if (type == "floppy") return "a floppy drive";
  if (type == "overlay") return "an overlay";
  return "a drive of type " + type;
}

class Reader {
 public:
  Reader(const std::string& fileName, const std::string& home, const DirectoryResolver& resolve,
         DosboxDrives& drives)
      : fileName_(fileName), home_(home), resolve_(resolve), drives_(drives) {}

  std::string Line(int number, std::string_view text) {
    std::string_view line = Trim(text);
    if (line.empty()) return {};
    if (line[0] == '[') {
      autoexec_ = AsciiLower(Trim(line)) == "[autoexec]";
      return {};
    }
    if (!autoexec_ || line[0] == '#') return {};
    while (!line.empty() && line[0] == '@') line = Trim(line.substr(1));
    std::vector<std::string> words = Words(line);
    if (words.empty()) return {};
    std::string word = AsciiLower(words[0]);
    where_ = fileName_ + " line " + std::to_string(number) + ": ";
    if (word == "mount") return Mount(Split(words));
    if (word == "imgmount") return ImgMount(Split(words));
    return {};
  }

 private:
  bool Taken(char letter) const {
    return drives_.drives.count(letter) || drives_.unmappable.count(letter);
  }

  // "-u X" frees X; returns true when cmd was one.
  bool Unmount(const Command& cmd, std::string& error) {
    auto u = cmd.options.find("-u");
    if (u == cmd.options.end()) return false;
    char letter = cmd.positional.empty() ? 0 : LetterOf(cmd.positional[0]);
    if (!letter) {
      error = where_ + "-u wants a drive letter";
      return true;
    }
    drives_.drives.erase(letter);
    drives_.unmappable.erase(letter);
    return true;
  }

  std::string Mount(const Command& cmd) {
    std::string error;
    if (Unmount(cmd, error)) return error;
    if (cmd.positional.empty()) return {};  // a bare "mount" lists the drives
    char letter = LetterOf(cmd.positional[0]);
    if (!letter) return where_ + "'" + cmd.positional[0] + "' is not a drive letter";
    if (cmd.positional.size() < 2) return where_ + "mount " + letter + ": names no directory";
    drives_.sawMount = true;
    if (Taken(letter)) return {};  // DOSBox refuses it: the letter keeps its first mount
    auto type = cmd.options.find("-t");
    if (type != cmd.options.end() && type->second != "dir") {
      drives_.unmappable[letter] = Describe(type->second) + " (" + fileName_ + ")";
      return {};
    }
    std::string path = cmd.positional[1];
    if (path == "~" || path.rfind("~/", 0) == 0 || (kWindowsPaths && path.rfind("~\\", 0) == 0)) {
      if (home_.empty())
        return where_ + "'" + path + "' needs a home directory, and HOME is not set";
      path = home_ + path.substr(1);
    }
    if (!Absolute(path)) {
      return where_ + "the directory of drive " + letter + ":, '" + path +
             "', is relative; give it from the root (" + kRootExample + ")";
    }
    std::optional<std::string> resolved = resolve_(path);
    if (!resolved) {
      return where_ + "the directory of drive " + letter + ":, '" + path + "', does not exist";
    }
    drives_.drives[letter] = *resolved;
    return {};
  }

  std::string ImgMount(const Command& cmd) {
    std::string error;
    if (Unmount(cmd, error)) return error;
    if (cmd.positional.empty()) return {};
    drives_.sawMount = true;
    // A number mounts a BIOS disk without a letter.
    char letter = LetterOf(cmd.positional[0]);
    if (letter && !Taken(letter)) drives_.unmappable[letter] = "a disk image (" + fileName_ + ")";
    return {};
  }

  const std::string& fileName_;
  const std::string& home_;
  const DirectoryResolver& resolve_;
  DosboxDrives& drives_;
  bool autoexec_ = false;
  std::string where_;
};

}  // namespace

std::string ReadDosboxConf(std::string_view text, const std::string& fileName,
                           const std::string& home, const DirectoryResolver& resolve,
                           DosboxDrives& drives) {
  Reader reader(fileName, home, resolve, drives);
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string error = reader.Line(++number, line);
    if (!error.empty()) return error;
  }
  return {};
}
