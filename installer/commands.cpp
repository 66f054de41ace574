// The commands for scripts over the registration of the screens.
//
// - status reads without a lock and through a file service that writes nothing.
// - install and uninstall, a dry run and a mend included, hold the run lock from their first
//   read to their last write: a second run waits for it, or says which run holds it and
//   ends with exit code 1, nothing done.
// - find searches every drive for the folders that hold a host list and reads each list,
//   without a lock; it writes nothing.
// - A dry run is the real run over the machine's file services that hold every change in
//   memory (dryRunFiles): the same code and the same file rules decide, only nothing
//   reaches the disk.
// - Each command works on its DIR or else the stored directory (under the lock, as the
//   screens read it), made absolute. A directory without "3rdparty.dat" is "nothing done",
//   with the reason on stderr, not a run-time error.
// - What a kill can leave is mended by one command: install writes the record of a listed
//   directory that no record names; uninstall takes the entry out even without a record and
//   erases the record only when it names that directory, or alone when the entry is gone.
//   install refuses to add a second entry while the record names another listed directory.
// - The missing-file report (the configuration file gone between its test and its lock)
//   ends a command with exit code 1, not 0: nothing was done.

#include "installer/commands.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "dosfs/textfile.h"
#include "dosfs/trackedfiles.h"
#include "filehelp/filehelp.h"
#include "installer/gamefolders.h"
#include "installer/hostdir.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "machine/ending.h"
#include "machine/runerror.h"
#include "machine/runlock.h"

namespace {

constexpr const char* kProgram = "vorlan-install: ";

const char* YesNo(bool yes) {
  return yes ? "yes" : "no";
}

std::string WithoutProgramName(std::string line) {
  if (line.rfind(kProgram, 0) == 0) line.erase(0, std::char_traits<char>::length(kProgram));
  return line;
}

// How the module stands in one directory, and the one command that mends a half install.
struct Standing {
  bool installed = false;
  std::string state = "not installed";  // or "installed", or "half installed: WHY"
  std::vector<std::string> mend;        // {"install", DIR} or {"uninstall", DIR} for a half install
};

class Runner {
 public:
  Runner(Machine& m, const CommandRequest& r, TrackedFiles& files, CommandResult& result)
      : m_(m), r_(r), files_(files), result_(result), s_(m) {}

  int Run() {
    switch (r_.kind) {
      case CommandRequest::Kind::kStatus:
        return Status();
      case CommandRequest::Kind::kInstall: {
        RunLockHold hold(m_);
        return Install();
      }
      case CommandRequest::Kind::kUninstall: {
        RunLockHold hold(m_);
        return Uninstall();
      }
      case CommandRequest::Kind::kFind:
        return Find();
    }
    return kExitNothingDone;
  }

  // The lines of the files changed so far.
  void FileLines() {
    for (const TrackedFiles::Change& change : files_.Changes()) {
      Out(ChangeLine(change, r_.dryRun));
    }
  }

 private:
  void Out(std::string line) { result_.out.push_back(std::move(line)); }
  const char* Would(const char* dry, const char* done) const { return r_.dryRun ? dry : done; }

  // What the drive map says of the drive of an absolute dir that it does not map.
  std::string DriveNote(const std::string& dir) const {
    char letter = AsciiUpper(dir[0]);
    if (r_.map.drives.count(letter)) return {};
    std::string give = std::string(" with --drive ") + letter + "=DIR";
    auto what = r_.unmappable.find(letter);
    if (what == r_.unmappable.end()) return "; give it" + give;
    return ": it is " + what->second + ", which has no host directory; give one" + give;
  }

  // A directory refused, in one line on stderr: what was not done and why.
  int Refuse(const char* outcome, const std::string& dir, const std::string& refusal) {
    std::string line = std::string(kProgram) + outcome + ": " + refusal + DriveNote(dir);
    if (!r_.dirNote.empty() && dir == r_.dir) line += " (" + r_.dirNote + ")";
    result_.err.push_back(line);
    return 1;
  }

  // The DOS path and host path of a DOS name, or the error of a name that leads nowhere.
  void Where(const std::string& key, const Str255& dosName) {
    DosResult<FileLocation> where = m_.files->Locate(dosName);
    Out(key + ": " + (where.ok() ? where.value.dosPath : dosName.str()));
    Out(key + " path: " + (where.ok() ? where.value.hostPath : "none"));
  }

  // The stored directory made absolute, as the commands compare and use it; empty for none.
  std::string Absolute(const Str255& stored) {
    return stored.empty() ? std::string() : AbsoluteHostDir(m_, stored.view());
  }

  // Whether the host list of dir holds the entry; false when dir has none.
  bool ListedIn(const std::string& dir) {
    if (!HostDirRefusal(m_, dir).empty()) return false;
    s_.HostDir = Str255(dir);
    return InspectHostList(ReadHostList(s_)).listed;
  }

  // The install that mends dir; one that keeps a copy of a configuration file that is no
  // record, which install does not replace otherwise.
  std::vector<std::string> InstallMend(const std::string& dir) const {
    if (recordWrongSize_) return {"install", "--backup", dir};
    return {"install", dir};
  }

  // The state of dir, whose list was found, by the module's entry there (none when
  // entry.found is false) against the record's directory (empty when there is none:
  // recordWhat says why).
  Standing Judge(const std::string& dir, const ModuleEntry& entry, const std::string& recordDir,
                 const std::string& recordWhat) {
    const std::string list = dir + std::string(kHostListFile);
    bool listed = entry.found;
    if (listed && !entry.namesDir) return Moved(dir, entry, recordDir, recordWhat);
    if (listed && SameAsciiCaseBlind(recordDir, dir)) return {true, "installed", {}};
    if (listed && !recordDir.empty() && ListedIn(recordDir)) {
      return {false,
              "half installed: " + list + " lists the module, but \\Vorlan.Cfg names " + recordDir +
                  ", whose list holds it too",
              {"uninstall", dir}};
    }
    if (listed) {
      return {false,
              "half installed: " + list + " lists the module, but \\Vorlan.Cfg " +
                  (recordDir.empty() ? recordWhat : "names " + recordDir),
              InstallMend(dir)};
    }
    if (SameAsciiCaseBlind(recordDir, dir)) {
      return {false,
              "half installed: \\Vorlan.Cfg names " + dir + ", but " + list +
                  " does not list the module",
              {"uninstall", dir}};
    }
    return {};
  }

  // The state of dir, whose list holds the entry with another folder than dir in it: moved
  // (install makes it name dir), or copied from the folder the record names, where the
  // module is installed (uninstall takes the copy's entry out: the record holds one folder).
  Standing Moved(const std::string& dir, const ModuleEntry& entry, const std::string& recordDir,
                 const std::string& recordWhat) {
    std::string why =
        "the entry in " + dir + std::string(kHostListFile) +
        (entry.folder.empty() ? " names no folder"
                              : " names " + entry.folder + ", not the folder it is in");
    bool recordNamesDir = SameAsciiCaseBlind(recordDir, dir);
    bool recordNamesEntry = !recordDir.empty() && SameAsciiCaseBlind(recordDir, entry.folder);
    if (!recordNamesDir && !recordDir.empty() && ListedIn(recordDir)) {
      if (recordNamesEntry) {
        return {false,
                "copied: " + why + "; the module is installed there, and \\Vorlan.Cfg names it",
                {"uninstall", dir}};
      }
      return {
          false,
          "moved: " + why + ", and \\Vorlan.Cfg names " + recordDir + ", whose list holds it too",
          {"uninstall", dir}};
    }
    if (recordNamesEntry) {
      why += ", and so does \\Vorlan.Cfg";
    } else if (!recordNamesDir) {
      why += ", and \\Vorlan.Cfg " + (recordDir.empty() ? recordWhat : "names " + recordDir);
    }
    return {false, "moved: " + why, InstallMend(dir)};
  }

  int Status() {
    DriveLines();
    bool present = false;
    std::string recordDir = Absolute(RecordLines(present));
    std::string dir = r_.dir.empty() ? recordDir : r_.dir;
    Out("directory: " + (dir.empty() ? std::string("none") : dir));
    std::optional<HostList> list;
    if (dir.empty()) {
      Out("host list: none");
      Out("host list path: none");
      Out("active lines: none");
    } else {
      list = ListLines(dir);
      DosLines(dir);
    }
    ModuleEntry entry = list ? FindModuleEntry(list->bytes, dir) : ModuleEntry{};
    Out("active line limit: " + std::to_string(kMaxActiveLines));
    Out(std::string("listed: ") + YesNo(entry.found));

    Standing standing;
    if (list) {
      try {
        std::string what = !present ? "is missing" : recordWhat_;
        standing = Judge(dir, entry, recordDir, what);
      } catch (const ProgramEnd&) {
        if (RequestedEnd().signal != 0) throw;
        standing = {};  // the other directory's list cannot be read: nothing to judge by
      }
    }
    Out("state: " + standing.state);
    if (!standing.mend.empty()) {
      // The first line for the scripts that read it, the second to paste as it is.
      std::string words;
      for (const std::string& word : standing.mend) words += (words.empty() ? "" : " ") + word;
      Out("mend with the same drive map: " + words);
      Out("mend command: " + SuggestedCommand(r_, standing.mend));
    }
    if (list) ListEntryLines(list->bytes);
    return standing.installed ? 0 : 1;
  }

  // The status lines of what a list holds: its modules' entries, each its name line and the
  // title line after it (the title is the next line unless that is a comment or another name
  // line), the module's own marked; its other active lines; and the room left.
  void ListEntryLines(std::string_view bytes) {
    std::vector<std::string> entries;
    std::vector<std::string> others;
    size_t active = 0;
    size_t count = 0;
    bool afterName = false;  // the line before was a name line
    HostListLines lines(bytes);
    std::string_view line;
    while (lines.Next(line)) {
      if (!IsActive(line)) {
        afterName = false;
        continue;
      }
      ++active;
      std::string text(line);
      if (IsModuleNameLine(line)) {
        entries.push_back("entry " + std::to_string(++count) +
                          (IsEntryLine(line) ? " (this module)" : "") + ": " + text);
        afterName = true;
      } else if (afterName) {
        entries.push_back("entry " + std::to_string(count) + " title: " + text);
        afterName = false;
      } else {
        others.push_back("other active line: " + text);
      }
    }
    size_t room = active <= kMaxActiveLines ? kMaxActiveLines - active : 0;
    // Each entry adds two lines, and the last one may take the list past the limit.
    size_t more = active <= kMaxActiveLines ? room / 2 + 1 : 0;
    Out("room left: " + std::to_string(room));
    Out("entries that can still be added: " + std::to_string(more));
    Out("entries: " + std::to_string(count));
    for (std::string& e : entries) Out(std::move(e));
    Out("other active lines: " + std::to_string(others.size()));
    for (std::string& o : others) Out(std::move(o));
  }

  // The status lines of the drive map and the current directory.
  void DriveLines() {
    for (const auto& [letter, dir] : r_.map.drives) {
      Out(std::string("drive ") + letter + ": " + dir);
    }
    for (const auto& [letter, what] : r_.unmappable) {
      Out(std::string("drive ") + letter + ": not mapped, " + what);
    }
    Out(std::string("C: is the working directory: ") + YesNo(r_.cIsWorkingDir));
    WorkingDirNote();
    Out(std::string("current directory: ") + r_.map.currentDrive + ":" + r_.map.currentDir);
  }

  // On stderr, when C: is only the working directory.
  void WorkingDirNote() {
    if (!r_.cIsWorkingDir) return;
    result_.err.push_back(std::string(kProgram) + "C: is the working directory, " +
                          r_.map.drives.at('C') +
                          ", as nothing maps it; map the emulator's C: with --drive C=DIR, "
                          "--drive C=. or --dosbox-conf FILE");
  }

  // The line of one game folder: its DOS directory as DOSBox shows it, its host path and
  // whether the list holds the module's entry, or why that is not known.
  static std::string FolderLine(const GameFolder& f) {
    std::string listed = !f.dosProblem.empty()  ? "unknown, " + f.dosProblem
                         : !f.readError.empty() ? "unknown, " + WithoutProgramName(f.readError)
                                                : YesNo(f.listed);
    std::string dos = f.where.dosDir.empty() ? "none" : f.where.dosDir;
    return "game folder: " + dos + " (" + f.where.hostPath + "), listed: " + listed;
  }

  // Every folder of the mapped drives that holds a host list, then what was searched.
  int Find() {
    WorkingDirNote();
    GameFolders found = FindGameFolders(m_);
    for (const GameFolder& f : found.folders) Out(FolderLine(f));
    for (const auto& [letter, dir] : r_.map.drives) {
      size_t games = 0;
      for (const GameFolder& f : found.folders) games += f.where.drive == letter;
      Out(std::string("searched: ") + letter + ": (" + dir + "), " +
          std::to_string(found.search.searched[letter]) + " folders, " + std::to_string(games) +
          (games == 1 ? " game folder" : " game folders"));
    }
    for (const auto& [letter, what] : r_.unmappable) {
      Out(std::string("not searched: ") + letter + ":, " + what);
    }
    for (const DosError& e : found.search.unreadable) {
      result_.err.push_back(std::string(kProgram) + "not searched: " + e.dosName + " (" +
                            e.hostPath + "): " + e.sysText);
    }
    if (!found.folders.empty()) return 0;
    result_.err.push_back(std::string(kProgram) + "no folder of the mapped drives holds " +
                          std::string(kHostListFile) + ", down to " +
                          std::to_string(kGameFolderDepth) + " folders below each drive's root");
    return kExitNothingDone;
  }

  // The status lines of the configuration file; the directory it stores, empty when none,
  // and in present whether the file is there.
  Str255 RecordLines(bool& present) {
    Where("configuration file", kConfigName);
    present = FileExists(m_, kConfigName);
    Out(std::string("configuration file present: ") + YesNo(present));
    Str255 stored;
    if (present) {
      // Read without the lock: status changes nothing, not even a lock file.
      RecordFile config(*m_.files, sizeof(ModuleConfig));
      DosError error = config.OpenRead(kConfigName);
      if (error.ok()) error = config.Read(&s_.configRecord);
      if (error.ok()) error = config.Close();
      if (config.WrongSize()) {
        recordWrongSize_ = true;
        StoredRecord wrong{{}, config.WrongSize(), error.hostPath};
        recordWhat_ = "is " + std::to_string(*wrong.wrongSize) + " bytes, not a record of " +
                      std::to_string(sizeof(ModuleConfig));
        Out("configuration file error: " + WrongRecordText(wrong) + ": " + kWrongRecordRemedy);
      } else if (error.ok()) {
        stored = Str255(std::string_view(s_.configRecord.hostPath, s_.configRecord.hostPathLength));
      } else {
        Out("configuration file error: " + WithoutProgramName(RunErrorExplanation(error)));
      }
    }
    Out("stored directory: " + (stored.empty() ? std::string("none") : stored.str()));
    return stored;
  }

  // What DOS makes of dir, in lines only where there is something to say: a path the game
  // cannot open inside DOS, names that DOSBox made up.
  void DosLines(const std::string& dir) {
    if (std::string refusal = DosDirRefusal(m_, dir); !refusal.empty()) {
      Out("DOS path error: " + refusal);
    }
    if (std::string note = AliasNote(m_, dir); !note.empty()) Out(note);
  }

  // The status lines of dir's host list; the list, when it could be read.
  std::optional<HostList> ListLines(const std::string& dir) {
    s_.HostDir = Str255(dir);
    Where("host list", HostListName(s_));
    std::string refusal = HostDirRefusal(m_, dir);
    if (refusal.empty()) {
      try {
        HostList list = ReadHostList(s_);
        Out("active lines: " + std::to_string(InspectHostList(list).activeLines));
        return list;
      } catch (const ProgramEnd& end) {
        if (RequestedEnd().signal != 0) throw;  // a signal ends status too
        refusal = end.stderrLines.empty() ? "cannot be read"
                                          : WithoutProgramName(end.stderrLines.front());
      }
    }
    Out("active lines: none");
    Out("host list error: " + refusal + DriveNote(dir));
    return std::nullopt;
  }

  int Install() {
    StoredRecord stored = ReadStoredRecord(s_);
    std::string recordDir = Absolute(stored.dir);
    std::string dir = r_.dir.empty() ? recordDir : r_.dir;
    if (dir.empty()) {
      result_.err.push_back(std::string(kProgram) + "install wants DIR: " +
                            (stored.wrongSize ? WrongRecordText(stored) + ": " + kWrongRecordRemedy
                                              : "no directory is stored in \\Vorlan.Cfg"));
      return kExitUsage;
    }
    std::string refusal = HostDirRefusal(m_, dir);
    if (refusal.empty()) refusal = DosDirRefusal(m_, dir);
    if (!refusal.empty()) return Refuse("not installed", dir, refusal);
    if (stored.wrongSize && !r_.backup) {
      Out("not installed: " + WrongRecordText(stored) +
          ": it is no record this program wrote, or it was cut short, so it is not replaced; "
          "to keep it as \\VORLAN.001 (or the next free number) and install: " +
          SuggestedCommand(r_, {"install", "--backup", dir}));
      return kExitNothingDone;
    }
    bool recordNamesDir = SameAsciiCaseBlind(recordDir, dir);
    // A second entry elsewhere would leave the first one without its record.
    if (!recordDir.empty() && !recordNamesDir && ListedIn(recordDir)) {
      Out("not installed: the module is installed in " + recordDir +
          " (\\Vorlan.Cfg names it); this frees it: " +
          SuggestedCommand(r_, {"uninstall", recordDir}));
      return 1;
    }
    s_.HostDir = Str255(dir);
    EntryEdit edit;
    // The copy is made once the list is written and before the record replaces the file: a
    // failure of it puts the list back.
    auto keep = [this] {
      if (r_.backup) KeepConfigCopy(m_);
    };
    switch (AddModuleEntry(s_, edit, keep)) {
      case RegisterResult::kListed:
        if (recordNamesDir) {
          Out("not installed: the module is listed already in " + HostListName(s_).str());
          return 1;
        }
        // Listed, but no record names it: what a kill after the list's rewrite leaves.
        keep();
        WriteConfigRecord(s_);
        FileLines();
        Out(std::string(Would("would complete the install in ", "completed the install in ")) +
            dir + ": " + HostListName(s_).str() + " listed the module without its record");
        return 0;
      case RegisterResult::kRefused:
        Out("not installed: " + HostListName(s_).str() + " has " +
            std::to_string(edit.activeLines) + " active lines; the entry is added only to a " +
            "list of at most " + std::to_string(kMaxActiveLines));
        return 1;
      case RegisterResult::kAdded:
      case RegisterResult::kMoved:
        break;
    }
    if (edit.renamedFrom.empty()) {
      for (const std::string& line : edit.lines) {
        Out(Would("would add line: ", "added line: ") + line);
      }
    } else {
      Out(Would("would change line: ", "changed line: ") + edit.renamedFrom);
      Out(Would("would change it to: ", "changed it to: ") + edit.lines.front());
    }
    FileLines();
    Out(Would("would install in ", "installed in ") + dir);
    if (std::string note = AliasNote(m_, dir); !note.empty()) Out(note);
    return 0;
  }

  // Whether the record goes with the entry of dir: when it names dir, or when it names the
  // folder the entry names and no list there holds the entry (the game was moved, list and
  // all, and the record was left naming where it was).
  bool RecordGoesWith(const std::string& dir, const std::string& recordDir) {
    if (recordDir.empty()) return false;
    if (SameAsciiCaseBlind(recordDir, dir)) return true;
    s_.HostDir = Str255(dir);
    ModuleEntry entry = FindModuleEntry(ReadHostList(s_).bytes, "");
    return entry.found && SameAsciiCaseBlind(entry.folder, recordDir) && !ListedIn(recordDir);
  }

  int Uninstall() {
    StoredRecord stored = ReadStoredRecord(s_);
    std::string recordDir = Absolute(stored.dir);
    std::string dir = r_.dir.empty() ? recordDir : r_.dir;
    if (dir.empty()) {
      Out(stored.wrongSize ? "not installed: " + WrongRecordText(stored) +
                                 ", so it names no directory; give uninstall DIR"
          : FileExists(m_, kConfigName)
              ? "not installed: no directory is stored in \\Vorlan.Cfg; give uninstall DIR"
              : "not installed: there is no \\Vorlan.Cfg; give uninstall DIR");
      return 1;
    }
    std::string refusal = HostDirRefusal(m_, dir);
    if (!refusal.empty()) return Refuse("not uninstalled", dir, refusal);
    bool recordNamesDir = RecordGoesWith(dir, recordDir);
    s_.HostDir = Str255(dir);
    EntryEdit edit;
    if (!RemoveModuleEntry(s_, edit, recordNamesDir)) {
      if (!recordNamesDir) {
        Out("not installed: the module is not listed in " + HostListName(s_).str());
        return 1;
      }
      // The entry is gone and the record is not: what a kill after the list's rewrite leaves.
      EraseConfigIfPresent(m_);
      FileLines();
      Out(Would("would uninstall from ", "uninstalled from ") + dir + ": " +
          HostListName(s_).str() + " did not list the module any more");
      return 0;
    }
    for (const std::string& line : edit.lines) {
      Out(Would("would remove line: ", "removed line: ") + line);
    }
    FileLines();
    if (!recordDir.empty() && !recordNamesDir) {
      Out("\\Vorlan.Cfg names " + recordDir + ", not " + dir + ", and stays");
    }
    if (stored.wrongSize) Out(WrongRecordText(stored) + ", and stays");
    Out(Would("would uninstall from ", "uninstalled from ") + dir);
    return 0;
  }

  Machine& m_;
  const CommandRequest& r_;
  TrackedFiles& files_;
  CommandResult& result_;
  InstallSession s_;
  bool recordWrongSize_ = false;                   // status found a file that is no record
  std::string recordWhat_ = "names no directory";  // what status says of a record it cannot use
};

}  // namespace

std::string SuggestedCommand(const CommandRequest& request, const std::vector<std::string>& words) {
  std::vector<std::string> all = {request.program};
  all.insert(all.end(), request.mapOptions.begin(), request.mapOptions.end());
  all.insert(all.end(), words.begin(), words.end());
  return ShellCommandLine(request.shell, all);
}

CommandResult RunCommand(Machine& m, const CommandRequest& request) {
  CommandResult result;
  FileService* real = m.files;
  bool writes = !request.dryRun && request.kind != CommandRequest::Kind::kStatus &&
                request.kind != CommandRequest::Kind::kFind;
  // find only searches and reads, and searches faster on the host's own primitives than
  // through the layer that would hold a dry run's changes.
  bool readsOnly = request.kind == CommandRequest::Kind::kFind;
  FileService* below = writes || readsOnly ? real : m.dryRunFiles;
  if (!below) throw std::logic_error("a run that writes nothing has no file services for it");
  TrackedFiles files(*below);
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
