// RunInstall with an arbitrary configuration file present beside a valid host list. The
// input is the record, cut or padded with zeros to 406 bytes; an input that begins with 255
// is the file's bytes as they stand, of any length. Keys:
// Enter at a prompt, a key for each pause, then Q in the uninstall menu. The run must end
// normally or with the program's own report, never outside the drive or in a crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzmachine.h"
#include "installer/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestMachine m;
  WriteHostFile(m.C("zoth/3RDPARTY.DAT"), "; host list\r\nGRIMFEN * C:\\ZOTH\\GRIMFEN\\\r\n");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == 255)
    bytes.erase(0, 1);
  else
    bytes.resize(sizeof(ModuleConfig), '\0');
  WriteHostFile(m.C("Vorlan.Cfg"), bytes);
  m.keys.Type("\r  Q");
  RunOutcome run = RunUntilEnd([&] { RunInstall(m.session); });
  int exitCode = run.ended() ? run.end.exitCode : 0;
  // Only DOS error numbers of the file services, or 0.
  FUZZ_CHECK(exitCode == 0 || (exitCode >= 2 && exitCode <= 6) || exitCode == 100 ||
             exitCode == 101);
  CheckScreen(m.machine.screen);
  return 0;
}
