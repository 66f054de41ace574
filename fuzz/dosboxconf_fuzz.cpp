// A DOSBox configuration of arbitrary bytes, read twice in a row as two layered files. Every
// absolute directory exists. The reader must never crash, and what it gives must hold: drive
// letters A to Z, mapped directories absolute, no letter both mapped and unmappable, an
// error of one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/dosboxconf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  DirectoryResolver resolve = [](const std::string& dir) -> std::optional<std::string> {
    if (dir.empty() || dir[0] != '/') std::abort();  // only absolute paths are asked for
    return dir;
  };
  DosboxDrives drives;
  for (const char* name : {"a.conf", "b.conf"}) {
    std::string error = ReadDosboxConf(text, name, "/home/op", resolve, drives);
    if (error.find('\n') != std::string::npos) std::abort();
    if (!error.empty()) break;
  }
  for (const auto& [letter, dir] : drives.drives) {
    if (letter < 'A' || letter > 'Z' || dir.empty() || dir[0] != '/') std::abort();
    if (drives.unmappable.count(letter)) std::abort();
  }
  for (const auto& [letter, what] : drives.unmappable) {
    if (letter < 'A' || letter > 'Z' || what.empty()) std::abort();
  }
  return 0;
}
