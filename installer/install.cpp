// The install and uninstall screen: finds the host directory, registers the module and,
// when it is listed already, offers to uninstall it.
//
// Where this differs from what a reader might expect, on purpose:
// - A typed directory is made an absolute DOS path against the current DOS directory before
//   it is tested ("C:ZOTH", "ZOTH", "." and "c:/zoth/" included): a relative one in the list
//   or the record is wrong for the game, whose current directory is its own folder.
// - Below "INVALID" one more line says why the directory was refused and where it looked,
//   and when one folder of the drives alone holds a host list, which one.
// - A stored directory that is gone or holds no host list is not a run-time error: one line
//   says why, and the directory is asked for, Enter alone taking the stored one.
// - The configuration file's lock is released on every way out, a failed read included.
//
// Run-time error places of this unit (segment 1100):
//   1100:0010 opening the configuration file   1100:0020 reading its record
//   1100:0030 closing the configuration file
//   1100:0040 the stored directory holds a control character (error 3, path not found)
//   1100:0050 finding a free name for the copy of the configuration file (or none free:
//             error 5, access denied)
//   1100:0060 opening the configuration file to copy it    1100:0070 reading it
//   1100:0080 creating, writing or closing its copy

#include <optional>
#include <string>
#include <string_view>

#include "colour/colour.h"
#include "dosfs/textfile.h"
#include "filehelp/filehelp.h"
#include "installer/gamefolders.h"
#include "installer/hostdir.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/lockguard.h"
#include "installer/register.h"
#include "machine/console.h"
#include "machine/runerror.h"
#include "machine/runlock.h"

namespace {

// The existence test and the unlock name the file with a lower-case c; names are case-blind.
constexpr Str255 kConfigNameLower = "\\Vorlan.cfg";
constexpr Str255 kDefaultHostDir = "C:\\zoth\\";

constexpr ErrorPlace kOpenConfig{0x1100, 0x0010};
constexpr ErrorPlace kReadConfig{0x1100, 0x0020};
constexpr ErrorPlace kCloseConfig{0x1100, 0x0030};
constexpr ErrorPlace kControlInStoredDir{0x1100, 0x0040};
constexpr ErrorPlace kCopyName{0x1100, 0x0050};
constexpr ErrorPlace kCopyOpen{0x1100, 0x0060};
constexpr ErrorPlace kCopyRead{0x1100, 0x0070};
constexpr ErrorPlace kCopyWrite{0x1100, 0x0080};

// The reason line is written in pieces that leave room for the colour code in front.
constexpr size_t kRefusalPiece = 200;

// Reads the configuration record into the session's buffer under its lock. A file of another
// size than a record is not read: stored tells its size and host path.
void ReadConfigRecord(InstallSession& s, StoredRecord& stored) {
  Machine& m = s.machine;
  LockFile(m, kConfigName, true);
  LockGuard lock(m, kConfigNameLower);
  RecordFile config(*m.files, sizeof(ModuleConfig));
  DosError opened = config.OpenRead(kConfigName);
  DosError read = opened.ok() ? config.Read(&s.configRecord) : DosError{};
  if (config.WrongSize()) {
    stored.wrongSize = config.WrongSize();
    stored.hostPath = read.hostPath;
    return;
  }
  // The explanation says what the operator can do, in its one line.
  const char* remedy =
      "; nothing was changed: give this user read and write access to "
      "\\Vorlan.Cfg, or move it away if it is not this program's";
  if (!opened.ok()) opened.sysText += remedy;
  if (!read.ok()) read.sysText += remedy;
  CheckDos(m, opened, kOpenConfig);
  CheckDos(m, read, kReadConfig);
  CheckDos(m, config.Close(), kCloseConfig);
}

// The reason a typed directory was refused, on the line below "INVALID" in the screen's own
// colours; a long one goes on over as many lines as it needs.
void WriteRefusal(Machine& m, const std::string& refusal) {
  std::string text = "  " + ScreenSafeText(refusal);
  for (size_t at = 0; at < text.size(); at += kRefusalPiece) {
    Str255 piece(std::string_view(text).substr(at, kRefusalPiece));
    if (at + kRefusalPiece < text.size()) {
      ColourWrite(m, piece);
    } else {
      ColourWriteLn(m, piece);
    }
  }
}

// The refusal of the typed directory dir, naming the one folder of the drives that holds a
// host list when there is exactly one, it is another and the refusal does not name it yet;
// the drives are searched once a screen, into only.
std::string WithGameFolder(Machine& m, const std::string& dir, const std::string& refusal,
                           std::optional<std::string>& only) {
  if (!only) only = OnlyGameFolder(m);
  // A refusal that ends in "give C:\ZOTH\" names it already.
  bool named =
      refusal.size() >= only->size() &&
      SameAsciiCaseBlind(std::string_view(refusal).substr(refusal.size() - only->size()), *only);
  if (only->empty() || named || SameAsciiCaseBlind(*only, dir)) return refusal;
  return refusal + "; the one 3rdparty.dat on the drives is in " + *only;
}

// The directory loop: from the configuration file, or typed, made absolute and verified. A
// stored directory that is gone or holds no host list is said so, once, in one line, and the
// directory is asked for as if none were stored, Enter alone giving the stored one (a drive
// not mounted yet may be back); the record stays as it is until an install completes.
void FindHostDir(InstallSession& s) {
  Machine& m = s.machine;
  Str255 told;  // the stored directory last said to be unusable
  std::optional<std::string> onlyGameFolder;
  for (;;) {
    s.HostDir = Str255();
    Str255 stored = ReadStoredHostDir(s);
    if (!stored.empty()) {
      std::string unusable = HostDirRefusal(m, stored.view());
      if (unusable.empty()) {
        s.HostDir = stored;
        return;
      }
      if (stored != told) {
        WriteRefusal(
            m, "\\Vorlan.Cfg: " + unusable + "; Enter alone tries " + stored.str() + " again");
      }
      told = stored;
    }

    WriteLine(m, "");
    ColourWrite(m, "  `2Please enter your ZOTH path `0(`$C:\\ZOTH\\`0)`!:`% ");
    Str255 typed = ReadLine(m);
    if (typed.empty()) typed = stored.empty() ? kDefaultHostDir : stored;
    WriteLine(m, "");
    ColourWrite(m, "`2Path is...");
    std::string dir = AbsoluteHostDir(m, typed.view());
    std::string refusal = HostDirRefusal(m, dir);
    if (refusal.empty()) refusal = DosDirRefusal(m, dir);
    if (refusal.empty()) {
      s.HostDir = Str255(dir);
      ColourWriteLn(m, "`0VERIFIED!");
      std::string note = AliasNote(m, dir);
      if (!note.empty()) WriteRefusal(m, note);
      return;
    }
    ColourWriteLn(m, "`4INVALID");
    WriteRefusal(m, WithGameFolder(m, dir, refusal, onlyGameFolder));
  }
}

}  // namespace

const char kWrongRecordRemedy[] =
    "it is no record this program wrote, or it was cut short, so it is left as it is: move it "
    "away, or give install DIR --backup, which keeps it as \\VORLAN.001 (or the next free "
    "number) and writes a new record";

std::string WrongRecordText(const StoredRecord& stored) {
  std::string where = stored.hostPath.empty() ? "" : " (" + stored.hostPath + ")";
  return kConfigName.str() + where + " is " + std::to_string(stored.wrongSize.value_or(0)) +
         " bytes, not a record of " + std::to_string(sizeof(ModuleConfig));
}

StoredRecord ReadStoredRecord(InstallSession& s) {
  Machine& m = s.machine;
  // No other run erases the record between the look and the read.
  RunLockHold hold(m);
  StoredRecord stored;
  if (!FileExists(m, kConfigNameLower)) return stored;
  ReadConfigRecord(s, stored);
  if (stored.wrongSize) return stored;
  stored.dir = Str255(std::string_view(s.configRecord.hostPath, s.configRecord.hostPathLength));
  // A CR or LF in it would add lines to the host list; nothing has been changed yet.
  if (HoldsControlByte(stored.dir.view())) {
    RunError(m,
             DosError{kDosPathNotFound, "use the directory", stored.dir.str(), "",
                      "the directory stored in \\Vorlan.Cfg holds a control character"},
             kControlInStoredDir);
  }
  return stored;
}

Str255 ReadStoredHostDir(InstallSession& s) {
  StoredRecord stored = ReadStoredRecord(s);
  if (!stored.wrongSize) return stored.dir;
  // The explanation, one line, names the file's host path and says what the operator can do.
  RunError(s.machine,
           DosError{kDosDiskReadError, "read", kConfigName.str(), stored.hostPath,
                    kConfigName.str() + " is " + std::to_string(*stored.wrongSize) +
                        " bytes; a record is " + std::to_string(sizeof(ModuleConfig)) + ": " +
                        kWrongRecordRemedy},
           kReadConfig);
}

Str255 KeepConfigCopy(Machine& m) {
  LockFile(m, kConfigName, false);
  LockGuard lock(m, kConfigName);
  if (!FileExists(m, kConfigName)) return {};
  Str255 copy;
  for (int n = 1; n <= 999 && copy.empty(); ++n) {
    std::string digits = std::to_string(1000 + n).substr(1);
    Str255 name(std::string_view("\\VORLAN." + digits));
    DosResult<FileAttr> there = m.files->GetAttr(name);
    if (there.ok()) continue;
    if (there.error.code != kDosFileNotFound) RunError(m, there.error, kCopyName);
    // Taken by name first, so that a copy made meanwhile by another run is not replaced.
    CheckDos(m, m.files->CreateNew(name), kCopyName);
    copy = name;
  }
  if (copy.empty()) {
    RunError(m,
             DosError{kDosAccessDenied, "keep a copy of", kConfigName.str(), "",
                      "\\VORLAN.001 to \\VORLAN.999 are all there"},
             kCopyName);
  }
  DosResult<FileHandle> from = m.files->OpenRead(kConfigName);
  CheckDos(m, from.error, kCopyOpen);
  struct Close {
    FileService& files;
    FileHandle h;
    ~Close() { files.Abandon(h); }
  } closeFrom{*m.files, from.value};
  DosResult<FileHandle> to = m.files->Create(copy);
  CheckDos(m, to.error, kCopyWrite);
  struct Abandon {
    FileService& files;
    FileHandle h;
    bool closed = false;
    ~Abandon() {
      if (!closed) files.Abandon(h);
    }
  } abandonTo{*m.files, to.value};
  char buf[65536];
  for (;;) {
    DosResult<size_t> got = m.files->Read(from.value, buf, sizeof buf);
    CheckDos(m, got.error, kCopyRead);
    if (got.value == 0) break;
    CheckDos(m, m.files->Write(to.value, buf, got.value), kCopyWrite);
  }
  abandonTo.closed = true;
  CheckDos(m, m.files->Close(to.value), kCopyWrite);
  return copy;
}

void RunInstall(InstallSession& s) {
  Machine& m = s.machine;
  ClearScreen(m);
  ColourWriteLn(m, "                    `%Vorlan Quessel Instalation!");
  WriteLine(m, "");
  FindHostDir(s);
  if (RegisterModule(s) != RegisterResult::kListed) return;

  for (;;) {
    ClearScreen(m);
    for (int i = 0; i < 4; ++i) ColourWriteLn(m, "");
    ColourWriteLn(m, "  `0(`2U`0)`2ninstall The Vorlan Quessel");
    ColourWriteLn(m, "  `0(`2Q`0)`2uit Install");
    ColourWriteLn(m, "");
    ColourWrite(m, "  `0Your Command, `4Master`2? : ");
    uint8_t key = ReadKey(m);
    char upper = AsciiUpper(static_cast<char>(key));
    if (upper == 'Q') return;
    if (upper == 'U') UnregisterModule(s);
    if (key == 255) return;
  }
}
