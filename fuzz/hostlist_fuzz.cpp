// Reading and registering on an arbitrary host list: RegisterModule, UnregisterModule and
// RegisterModule again on a temporary drive, keys scripted. Whatever the list holds, a
// register followed by an unregister takes out exactly the two lines that the register
// added, and registering again writes the same bytes as the first time; an entry that names
// another folder has its name line changed and nothing else.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzmachine.h"
#include "installer/hostlist.h"
#include "installer/installer.h"
#include "installer/register.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TestMachine m;
  const std::string before(reinterpret_cast<const char*>(data), size);
  const TestPath list = m.C("ZOTH/3RDPARTY.DAT");
  const TestPath config = m.C("VORLAN.CFG");  // the name DOS gives it
  WriteHostFile(list, before);
  m.session.HostDir = "C:\\ZOTH\\";
  m.keys.Type("          ");  // for every "<MORE>" pause

  RegisterResult result = RegisterResult::kAdded;
  FUZZ_CHECK(RunUntilEnd([&] { result = RegisterModule(m.session); }).returned());
  bool listed = result == RegisterResult::kListed;
  const std::string registered = ReadHostFile(list);
  if (result == RegisterResult::kMoved) {
    // The entry named another folder: its name line now names this one, and every other byte
    // is as it was.
    const ModuleEntry was = FindModuleEntry(before, "C:\\ZOTH\\");
    FUZZ_CHECK(was.found && ReadHostFile(config).size() == sizeof(ModuleConfig));
    FUZZ_CHECK(registered == RenamedEntry(before, was, "Vorlan * C:\\ZOTH\\"));
    return 0;
  }
  if (listed || ReadHostFile(config) == "<missing>") {
    // Listed already, or refused: nothing written.
    FUZZ_CHECK(registered == before);
    FUZZ_CHECK(RunUntilEnd([&] { UnregisterModule(m.session); }).returned());
    return 0;
  }
  FUZZ_CHECK(ReadHostFile(config).size() == sizeof(ModuleConfig));
  // The entry ends the lines, right before the bytes from a Ctrl-Z on.
  const std::string entry = EntryLines("C:\\ZOTH\\");
  const size_t linesEnd = std::min(registered.find('\x1a'), registered.size());
  FUZZ_CHECK(linesEnd >= entry.size() &&
             registered.compare(linesEnd - entry.size(), entry.size(), entry) == 0);

  FUZZ_CHECK(RunUntilEnd([&] { UnregisterModule(m.session); }).returned());
  FUZZ_CHECK(ReadHostFile(config) == "<missing>");
  const std::string unregistered = ReadHostFile(list);
  FUZZ_CHECK(unregistered ==
             registered.substr(0, linesEnd - entry.size()) + registered.substr(linesEnd));

  FUZZ_CHECK(RunUntilEnd([&] { result = RegisterModule(m.session); }).returned());
  FUZZ_CHECK(result == RegisterResult::kAdded);
  FUZZ_CHECK(ReadHostFile(list) == registered);
  return 0;
}
