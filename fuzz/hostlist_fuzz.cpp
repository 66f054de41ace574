// Reading and registering on an arbitrary host list: RegisterModule, UnregisterModule and
// RegisterModule again on a temporary drive, keys scripted. Whatever the list holds, a
// register followed by an unregister gives back the list that the register read, and
// registering again writes the same bytes as the first time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzmachine.h"
#include "installer/installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzMachine m;
  const std::string before(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path list = m.C("ZOTH/3RDPARTY.DAT");
  const std::filesystem::path config = m.C("Vorlan.Cfg");
  WriteBytes(list, before);
  HostDir = "C:\\ZOTH\\";
  m.keys.Type("          ");  // for every "<MORE>" pause

  bool listed = false;
  FUZZ_CHECK(m.Run([&] { listed = RegisterModule(); }));
  const std::string registered = ReadBytes(list);
  if (listed || ReadBytes(config) == "<missing>") {
    // Listed already, or refused: nothing written.
    FUZZ_CHECK(registered == before);
    FUZZ_CHECK(m.Run([] { UnregisterModule(); }));
    return 0;
  }
  FUZZ_CHECK(ReadBytes(config).size() == sizeof(ModuleConfig));
  FUZZ_CHECK(registered.find("Vorlan * C:\\ZOTH\\\r\n`#T`5he `#V`5orlan `#Q`5uessel\r\n") !=
             std::string::npos);

  FUZZ_CHECK(m.Run([] { UnregisterModule(); }));
  FUZZ_CHECK(ReadBytes(config) == "<missing>");
  const std::string unregistered = ReadBytes(list);
  // The bytes from a Ctrl-Z on are no part of the list and may hold anything.
  FUZZ_CHECK(unregistered.substr(0, unregistered.find('\x1a')).find("Vorlan") == std::string::npos);

  FUZZ_CHECK(m.Run([&] { listed = RegisterModule(); }));
  FUZZ_CHECK(!listed);
  FUZZ_CHECK(ReadBytes(list) == registered);
  return 0;
}
