// Reading and registering on an arbitrary host list: RegisterModule, UnregisterModule and
// RegisterModule again on a temporary drive, keys scripted. Whatever the list holds, a
// register followed by an unregister takes out exactly the two lines that the register
// added, and registering again writes the same bytes as the first time.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzmachine.h"
#include "installer/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine m;
  const std::string before(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path list = m.C("ZOTH/3RDPARTY.DAT");
  const std::filesystem::path config = m.C("VORLAN.CFG");  // the name DOS gives it
  WriteBytes(list, before);
  m.session.HostDir = "C:\\ZOTH\\";
  m.keys.Type("          ");  // for every "<MORE>" pause

  bool listed = false;
  FUZZ_CHECK(m.Run([&] { listed = RegisterModule(m.session) == RegisterResult::kListed; }));
  const std::string registered = ReadBytes(list);
  if (listed || ReadBytes(config) == "<missing>") {
    // Listed already, or refused: nothing written.
    FUZZ_CHECK(registered == before);
    FUZZ_CHECK(m.Run([&] { UnregisterModule(m.session); }));
    return 0;
  }
  FUZZ_CHECK(ReadBytes(config).size() == sizeof(ModuleConfig));
  // The entry ends the lines, right before the bytes from a Ctrl-Z on.
  const std::string entry = "Vorlan * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n";
  const size_t linesEnd = std::min(registered.find('\x1a'), registered.size());
  FUZZ_CHECK(linesEnd >= entry.size() &&
             registered.compare(linesEnd - entry.size(), entry.size(), entry) == 0);

  FUZZ_CHECK(m.Run([&] { UnregisterModule(m.session); }));
  FUZZ_CHECK(ReadBytes(config) == "<missing>");
  const std::string unregistered = ReadBytes(list);
  FUZZ_CHECK(unregistered ==
             registered.substr(0, linesEnd - entry.size()) + registered.substr(linesEnd));

  FUZZ_CHECK(m.Run([&] { listed = RegisterModule(m.session) == RegisterResult::kListed; }));
  FUZZ_CHECK(!listed);
  FUZZ_CHECK(ReadBytes(list) == registered);
  return 0;
}
