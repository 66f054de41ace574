/*
 * Reads and writes whole host files byte for byte, without newline translation.
 */
#include "tests/fixture.h"

#include <fstream>
#include <sstream>

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Tells a missing file from an empty one.
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  // The stream creates no folders itself.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
