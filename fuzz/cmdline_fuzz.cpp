// The command line from arbitrary arguments: the input's bytes after the first, split at
// each NUL byte; the first byte's lowest bit runs it as root. A few host folders and DOSBox
// configurations exist. Whatever the arguments, the reading must hold: an error that names
// the program and is one line as printed; for a run, C: mapped, every drive a letter A to Z
// with an absolute host folder and never also unmappable, a guessed C: only for what writes
// nothing, a DIR made an absolute DOS directory that fits with the host list's name; and the
// same reading twice.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/message.h"
#include "dosfs/memoryfs.h"
#include "fuzz/fuzzmachine.h"
#include "installer/hostlist.h"

namespace {

// The host folders there are, as given -> canonical.
const std::map<std::string, std::string> kDirs = {
    {"/games/dos", "/games/dos"},
    {"/games/dos/", "/games/dos"},
    {"/games/dos/ZOTH", "/games/dos/ZOTH"},
    {"/mnt/d", "/mnt/d"},
    {"/", "/"},
    {"/home/op", "/home/op"},
    {"rel", "/home/op/rel"},
    {"./zoth", "/home/op/zoth"},
    {"/games/dos/BBS Games", "/games/dos/BBS Games"},
    {"/home/op/rel", "/home/op/rel"},
};

const std::map<std::string, std::string> kFiles = {
    {"a.conf", "[autoexec]\nmount c /games/dos\nmount d /mnt/d -t cdrom\n"},
    {"b.conf", "[autoexec]\nmount -u d\nmount d ~/rel\nmount e /\n"},
    {"none.conf", "[sdl]\nfullscreen=false\n"},
};

std::optional<std::string> Resolve(const std::string& dir) {
  auto it = kDirs.find(dir);
  if (it == kDirs.end()) return std::nullopt;
  return it->second;
}

CommandLine Parse(const std::vector<std::string>& args, bool root) {
  HostAccess host;
  host.workingDir = "/games/dos/ZOTH";
  host.home = "/home/op";
  host.resolve = Resolve;
  static const std::shared_ptr<MemoryFileSystem> files = [] {
    auto fs = std::make_shared<MemoryFileSystem>();
    for (const auto& [given, canonical] : kDirs) fs->MakeFolders(canonical);
    return fs;
  }();
  host.files = files;
  host.readFile = [](const std::string& path, std::string& why) -> std::optional<HostFileText> {
    auto it = kFiles.find(path);
    if (it != kFiles.end()) return HostFileText{it->second, path[0] == 'b' ? 1000u : 0u};
    why = "No such file or directory";
    return std::nullopt;
  };
  host.root = root;
  host.ownerOf = [](const std::string& dir) -> std::optional<unsigned> {
    return dir.rfind("/home/op", 0) == 0 ? 1000u : 0u;
  };
  return ParseCommandLine(args, host);
}

void CheckRun(const CommandLine& cl) {
  const CommandRequest& r = cl.request;
  FUZZ_CHECK(r.map.drives.count('C') && r.map.currentDrive == 'C');
  FUZZ_CHECK(!r.map.currentDir.empty() && r.map.currentDir[0] == '\\');
  for (const auto& [letter, dir] : r.map.drives) {
    FUZZ_CHECK(letter >= 'A' && letter <= 'Z' && !dir.empty() && dir[0] == '/');
    FUZZ_CHECK(!r.unmappable.count(letter));
  }
  bool writes = !cl.screens && r.kind != CommandRequest::Kind::kStatus &&
                r.kind != CommandRequest::Kind::kFind;
  FUZZ_CHECK(!(r.cIsWorkingDir && writes));
  FUZZ_CHECK(!r.dryRun || writes);
  FUZZ_CHECK(r.kind != CommandRequest::Kind::kFind || r.dir.empty());
  if (!r.dir.empty()) {
    const std::string& d = r.dir;
    FUZZ_CHECK(d.size() >= 3 && d[1] == ':' && d[2] == '\\' && d.back() == '\\');
    FUZZ_CHECK((d[0] >= 'A' && d[0] <= 'Z') || (d[0] >= 'a' && d[0] <= 'z'));
    FUZZ_CHECK(d.find("\\\\") == std::string::npos);
    FUZZ_CHECK(HostListNameFits(d));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool root = data[0] & 1;
  std::vector<std::string> args;
  if (size > 1) args.emplace_back();
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  CommandLine cl = Parse(args, root);
  if (cl.action == CommandLine::Action::kError) {
    FUZZ_CHECK(cl.error.rfind("vorlan-install: ", 0) == 0);
    // An argument's own line ends are shown as \x0A: the message stays one line.
    FUZZ_CHECK(TerminalSafeText(cl.error).find('\n') == std::string::npos);
  } else if (cl.action == CommandLine::Action::kRun) {
    CheckRun(cl);
  }
  CommandLine again = Parse(args, root);
  FUZZ_CHECK(again.action == cl.action && again.error == cl.error);
  FUZZ_CHECK(again.request.dir == cl.request.dir &&
             again.request.map.drives == cl.request.map.drives);
  return 0;
}
