// Writes one reference stream to a file, to feed it to other programs:
//   vorlan_streams sgr|home|plain FILE [BYTES]   (BYTES defaults to 16 MiB)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/streams.h"

// Exits with 2 when the arguments are wrong, 1 when the file cannot be opened or written, and 0 on
// success.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s sgr|home|plain FILE [BYTES]\n", argv[0]);
    return 2;
  }
  StreamKind kind;
  if (std::strcmp(argv[1], "sgr") == 0) {
    kind = StreamKind::kSgr;
  } else if (std::strcmp(argv[1], "home") == 0) {
    kind = StreamKind::kHome;
  } else if (std::strcmp(argv[1], "plain") == 0) {
    kind = StreamKind::kPlain;
  } else {
    std::fprintf(stderr, "%s: unknown stream %s\n", argv[0], argv[1]);
    return 2;
  }
  size_t bytes = kReferenceStreamBytes;
  if (argc == 4) {
    char* end = nullptr;
    // Base 0 takes hexadecimal and octal too: 0x100 is 256, and 010 is 8.
    bytes = std::strtoull(argv[3], &end, 0);
    // A size must be a number to its last character: for "16M" the parse stops at the M, so it is
    // refused.
    if (!end || *end != '\0') {
      std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[3]);
      return 2;
    }
  }
  std::string stream = ReferenceStream(kind, bytes);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = std::fwrite(stream.data(), 1, stream.size(), f) == stream.size();
  // The close comes first in the expression so that it runs even after a short write; buffered
  // bytes may fail only here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::perror(argv[2]);
    return 1;
  }
  // The published digest belongs to the full-size stream alone, so a shorter one gets no line.
  if (bytes == kReferenceStreamBytes) {
    std::printf("%s: %zu bytes, sha256 %s\n", argv[2], stream.size(), Sha256Hex(stream).c_str());
  }
  return 0;
}
