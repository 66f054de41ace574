// The commands for scripts over the registration of the screens.
//
// - status reads without a lock and through a file service that writes nothing.
// - A dry run is the real run over a file service that holds every change in memory
//   (machine/recordfiles.h): the same code decides, only nothing reaches the disk.
// - install without DIR takes the stored directory as the screens do, under the lock. A DIR
//   (or stored directory) without "3rdparty.dat" is "nothing done", not a run-time error.
// - The missing-file report (the configuration file gone between its test and its lock)
//   ends a command with exit code 1, not 0: nothing was done.

#include "installer/commands.h"

#include <utility>

#include "filehelp/filehelp.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "machine/ending.h"
#include "machine/recordfiles.h"
#include "machine/runerror.h"
#include "machine/textfile.h"

namespace {

constexpr const char* kProgram = "vorlan-install: ";

const char* YesNo(bool yes) {
  return yes ? "yes" : "no";
}

std::string WithoutProgramName(std::string line) {
  if (line.rfind(kProgram, 0) == 0) line.erase(0, std::char_traits<char>::length(kProgram));
  return line;
}

class Runner {
 public:
  Runner(Machine& m, const CommandRequest& r, RecordingFiles& files, CommandResult& result)
      : m_(m), r_(r), files_(files), result_(result), s_(m) {}

  int Run() {
    switch (r_.kind) {
      case CommandRequest::Kind::kStatus:
        return Status();
      case CommandRequest::Kind::kInstall:
        return Install();
      case CommandRequest::Kind::kUninstall:
        return Uninstall();
    }
    return 2;
  }

  // The lines of the files changed so far.
  void FileLines() {
    for (const RecordingFiles::Change& change : files_.Changes()) {
      Out(ChangeLine(change, r_.dryRun));
    }
  }

 private:
  void Out(std::string line) { result_.out.push_back(std::move(line)); }

  // Why a directory on an unreachable drive has no host list, for the reason line.
  std::string DriveNote(const std::string& dir) const {
    char letter = r_.map.currentDrive;
    if (dir.size() >= 2 && dir[1] == ':') letter = dir[0];
    letter = AsciiUpper(letter);
    auto what = r_.unmappable.find(letter);
    std::string drive = std::string(1, letter) + ":";
    if (what != r_.unmappable.end()) {
      return " (drive " + drive + " is " + what->second +
             ", which has no host directory; give one with --drive " + std::string(1, letter) +
             "=DIR)";
    }
    if (!r_.map.drives.count(letter)) {
      return " (drive " + drive + " is not mapped; give it with --drive " + std::string(1, letter) +
             "=DIR)";
    }
    return {};
  }

  // The DOS path and host path of a DOS name, or the error of a name that leads nowhere.
  void Where(const std::string& key, const Str255& dosName) {
    DosResult<FileLocation> where = m_.files->Locate(dosName);
    Out(key + ": " + (where.ok() ? where.value.dosPath : dosName.str()));
    Out(key + " path: " + (where.ok() ? where.value.hostPath : "none"));
  }

  int Status() {
    for (const auto& [letter, dir] : r_.map.drives) {
      Out(std::string("drive ") + letter + ": " + dir);
    }
    for (const auto& [letter, what] : r_.unmappable) {
      Out(std::string("drive ") + letter + ": not mapped, " + what);
    }
    Out(std::string("C: is the working directory: ") + YesNo(r_.cIsWorkingDir));
    Out(std::string("current directory: ") + r_.map.currentDrive + ":" + r_.map.currentDir);

    Where("configuration file", kConfigName);
    bool present = FileExists(m_, kConfigName);
    Out(std::string("configuration file present: ") + YesNo(present));
    Str255 stored;
    if (present) {
      // Read without the lock: status changes nothing, not even a lock file.
      RecordFile config(*m_.files, sizeof(ModuleConfig));
      DosError error = config.OpenRead(kConfigName);
      if (error.ok()) error = config.Read(&s_.ConfigBuffer);
      if (error.ok()) error = config.Close();
      if (error.ok()) {
        stored = Str255(std::string_view(s_.ConfigBuffer.hostPath, s_.ConfigBuffer.hostPathLength));
      } else {
        Out("configuration file error: " + WithoutProgramName(RunErrorExplanation(error)));
      }
    }
    Out("stored directory: " + (stored.empty() ? std::string("none") : stored.str()));

    bool listed = false;
    if (stored.empty()) {
      Out("host list: none");
      Out("host list path: none");
      Out("active lines: none");
    } else {
      s_.HostDir = stored;
      Where("host list", HostListName(s_));
      try {
        HostListState state = InspectHostList(ReadHostList(s_));
        listed = state.listed;
        Out("active lines: " + std::to_string(state.activeLines));
      } catch (const ProgramEnd& end) {
        if (RequestedEnd().signal != 0) throw;  // a signal ends status too
        std::string why = end.stderrLines.empty() ? "cannot be read" : end.stderrLines.front();
        Out("active lines: none");
        Out("host list error: " + WithoutProgramName(why) + DriveNote(stored.str()));
      }
    }
    Out("active line limit: " + std::to_string(kMaxActiveLines));
    Out(std::string("listed: ") + YesNo(listed));
    Out(std::string("installed: ") + YesNo(listed));
    return listed ? 0 : 1;
  }

  // The host list of dir is there; else the reason line, for exit code 1.
  bool HostListThere(const Str255& dir, const char* outcome) {
    s_.HostDir = dir;
    if (FileExists(m_, HostListName(s_))) return true;
    Out(std::string(outcome) + ": no 3rdparty.dat in " + dir.str() + DriveNote(dir.str()));
    return false;
  }

  int Install() {
    Str255 dir = !r_.dir.empty() ? Str255(r_.dir) : ReadStoredHostDir(s_);
    if (dir.empty()) {
      result_.err.push_back(std::string(kProgram) +
                            "install wants DIR: no directory is stored in \\Vorlan.Cfg");
      return 2;
    }
    if (!HostListThere(dir, "not installed")) return 1;
    EntryEdit edit;
    switch (AddModuleEntry(s_, edit, {})) {
      case RegisterResult::kListed:
        Out("not installed: the module is listed already in " + HostListName(s_).str());
        return 1;
      case RegisterResult::kRefused:
        Out("not installed: " + HostListName(s_).str() + " has " +
            std::to_string(edit.activeLines) + " active lines; the entry is added only to a " +
            "list of at most " + std::to_string(kMaxActiveLines));
        return 1;
      case RegisterResult::kAdded:
        break;
    }
    for (const std::string& line : edit.lines) {
      Out((r_.dryRun ? "would add line: " : "added line: ") + line);
    }
    FileLines();
    Out((r_.dryRun ? "would install in " : "installed in ") + dir.str());
    return 0;
  }

  int Uninstall() {
    Str255 dir = ReadStoredHostDir(s_);
    if (dir.empty()) {
      Out(FileExists(m_, kConfigName) ? "not installed: no directory is stored in \\Vorlan.Cfg"
                                      : "not installed: there is no \\Vorlan.Cfg");
      return 1;
    }
    if (!HostListThere(dir, "not uninstalled")) return 1;
    EntryEdit edit;
    if (!RemoveModuleEntry(s_, edit)) {
      Out("not installed: the module is not listed in " + HostListName(s_).str());
      return 1;
    }
    for (const std::string& line : edit.lines) {
      Out((r_.dryRun ? "would remove line: " : "removed line: ") + line);
    }
    FileLines();
    Out((r_.dryRun ? "would uninstall from " : "uninstalled from ") + dir.str());
    return 0;
  }

  Machine& m_;
  const CommandRequest& r_;
  RecordingFiles& files_;
  CommandResult& result_;
  InstallSession s_;
};

}  // namespace

CommandResult RunCommand(Machine& m, const CommandRequest& request) {
  CommandResult result;
  FileService* real = m.files;
  bool writes = !request.dryRun && request.kind != CommandRequest::Kind::kStatus;
  RecordingFiles files(*real, writes ? RecordingFiles::Mode::kReal : RecordingFiles::Mode::kDryRun);
  struct Restore {
    Machine& m;
    FileService* files;
    ~Restore() { m.files = files; }
  } restore{m, real};
  m.files = &files;
  Runner runner(m, request, files, result);
  try {
    result.exitCode = runner.Run();
  } catch (const ProgramEnd& end) {
    // What was changed before the failure is told first, then the failure.
    runner.FileLines();
    result.exitCode = end.exitCode == 0 ? 1 : end.exitCode;
    for (const std::string& line : end.restoredLines) result.err.push_back(line);
    for (const std::string& line : end.stderrLines) result.err.push_back(line);
  }
  // What the way out put back, after the failure.
  for (std::string& line : m.closingLines) result.err.push_back(std::move(line));
  m.closingLines.clear();
  return result;
}
