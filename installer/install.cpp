// The install and uninstall screen: finds the host directory, registers the module and,
// when it is listed already, offers to uninstall it.
//
// The configuration file's lock is released on every way out, a failed read included.
//
// Run-time error places of this unit (segment 1100):
//   1100:0010 opening the configuration file   1100:0020 reading its record
//   1100:0030 closing the configuration file
//   1100:0040 the stored directory holds a control character (error 3, path not found)

#include <string_view>

#include "colour/colour.h"
#include "filehelp/filehelp.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/lockguard.h"
#include "machine/console.h"
#include "machine/runerror.h"
#include "machine/textfile.h"

namespace {

// The existence test and the unlock name the file with a lower-case c; names are case-blind.
constexpr const char* kConfigName = "\\Vorlan.Cfg";
constexpr const char* kConfigNameLower = "\\Vorlan.cfg";
constexpr const char* kDefaultHostDir = "C:\\zoth\\";

constexpr ErrorPlace kOpenConfig{0x1100, 0x0010};
constexpr ErrorPlace kReadConfig{0x1100, 0x0020};
constexpr ErrorPlace kCloseConfig{0x1100, 0x0030};
constexpr ErrorPlace kControlInStoredDir{0x1100, 0x0040};

// Reads the configuration record into the shared buffer under its lock.
void ReadConfigRecord() {
  LockFile(kConfigName, true);
  LockGuard lock(kConfigNameLower);
  RecordFile config(*Sys().files, sizeof(ModuleConfig));
  CheckDos(config.OpenRead(kConfigName), kOpenConfig);
  CheckDos(config.Read(&ConfigBuffer), kReadConfig);
  CheckDos(config.Close(), kCloseConfig);
}

// The directory loop: from the configuration file, or typed and verified.
void FindHostDir() {
  for (;;) {
    HostDir.clear();
    if (FileExists(kConfigNameLower)) {
      ReadConfigRecord();
      HostDir = Str255(std::string_view(ConfigBuffer.hostPath, ConfigBuffer.hostPathLength));
      // A CR or LF in it would add lines to the host list; nothing has been changed yet.
      if (HoldsControlByte(HostDir.view())) {
        RunError(DosError{kDosPathNotFound, "use the directory", HostDir.str(), "",
                          "the directory stored in \\Vorlan.Cfg holds a control character"},
                 kControlInStoredDir);
      }
    }
    if (!HostDir.empty()) return;

    WriteLine("");
    ColourWrite("  `2Please enter your ZOTH path `0(`$C:\\ZOTH\\`0)`!:`% ");
    HostDir = ReadLine();
    if (HostDir.empty()) HostDir = kDefaultHostDir;
    WriteLine("");
    ColourWrite("`2Path is...");
    if (HostDir.back() != '\\') HostDir += '\\';
    // Line input drops control characters; a directory that holds one all the same is not
    // taken.
    if (!HoldsControlByte(HostDir.view()) && FileExists(HostDir + "3rdparty.dat")) {
      ColourWriteLn("`0VERIFIED!");
      return;
    }
    ColourWriteLn("`4INVALID");
  }
}

}  // namespace

void RunInstall() {
  ClearScreen();
  ColourWriteLn("                    `%Vorlan Quessel Instalation!");
  WriteLine("");
  FindHostDir();
  if (!RegisterModule()) return;

  for (;;) {
    ClearScreen();
    for (int i = 0; i < 4; ++i) ColourWriteLn("");
    ColourWriteLn("  `0(`2U`0)`2ninstall The Vorlan Quessel");
    ColourWriteLn("  `0(`2Q`0)`2uit Install");
    ColourWriteLn("");
    ColourWrite("  `0Your Command, `4Master`2? : ");
    uint8_t key = ReadKey();
    if (UpCase(key) == 'Q') return;
    if (UpCase(key) == 'U') UnregisterModule();
    if (key == 255) return;
  }
}
