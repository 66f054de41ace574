/*
 * Builds the byte streams that the display benchmarks feed to both terminals, and computes SHA-256
 * to check them. ReferenceStream starts a generator from a fixed seed on each call, so the same
 * kind and target size give the same bytes. The benchmark's summary hashes a stream with Sha256Hex
 * and compares the result with the digest recorded for its kind. The order and number of random
 * draws are therefore part of the result: one draw added, dropped or moved changes the bytes that
 * follow and the digest no longer matches.
 */
#include "bench/streams.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

class SplitMix64 {
 public:
  // The state only steps by a fixed odd constant; the shifts and multiplications scramble a copy,
  // so the scrambling never feeds back into the sequence.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in lo..hi, both included.
  unsigned Between(unsigned lo, unsigned hi) {
    // The count hi - lo + 1 must not wrap to zero: 61 and 76 give 16 values, added to lo.
    return lo + static_cast<unsigned>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }

 private:
  uint64_t state_ = 0x5eed0f7e1e5ca11ULL;
};

// Word lengths, roughly like English: 1-10 letters.
constexpr unsigned char kWordLengths[] = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5,
                                          5, 5, 6, 6, 6, 7, 7, 8, 9, 10};

}  // namespace

// Whole lines are appended until the target is reached, so the result can run past targetBytes by
// part of a line. The escape conditions test esc first, so a plain stream skips those draws and
// gets different text, while the other two kinds draw alike.
std::string ReferenceStream(StreamKind kind, size_t targetBytes) {
  const bool esc = kind != StreamKind::kPlain;
  const bool home = kind == StreamKind::kHome;
  SplitMix64 rng;
  std::string out;
  out.reserve(targetBytes + 256);
  size_t lines = 0;
  // Counts words down across line ends, so a colour can last into the next line.
  unsigned wordsToColour = rng.Between(1, 3);
  while (out.size() < targetBytes) {
    unsigned visible = 0;
    const unsigned length = rng.Between(61, 76);
    if (esc && rng.Next() % 100 == 0) out += "\x1b[10;5H";
    while (visible < length) {
      if (visible > 0) {
        // A space needs a letter after it; with one column left the line ends one short, which
        // makes 60 the shortest line.
        if (visible + 1 >= length) break;
        out += ' ';
        ++visible;
      }
      // sizeof equals the number of entries only because each entry is one byte.
      unsigned word = kWordLengths[rng.Next() % sizeof kWordLengths];
      if (word > length - visible) word = length - visible;
      if (esc && --wordsToColour == 0) {
        wordsToColour = rng.Between(1, 3);
        unsigned form = static_cast<unsigned>(rng.Next() % 4);
        // Drawn even when the form below uses no hue, which keeps the draw count the same for each
        // form.
        char hue = static_cast<char>('0' + rng.Next() % 8);
        switch (form) {
          case 0:
            out += "\x1b[0;3";
            break;
          case 1:
            out += "\x1b[1;3";
            break;
          case 2:
            out += "\x1b[0;5;3";
            break;
          default:
            out += "\x1b[0";
            // A zero byte, unlike the digit '0', means no hue: this form ends as ESC[0m, while
            // form 1 with hue '5' gives ESC[1;35m.
            hue = 0;
            break;
        }
        if (hue) out += hue;
        out += 'm';
      }
      const bool capital = rng.Next() % 8 == 0;
      char last = 0;
      for (unsigned i = 0; i < word; ++i) {
        char c = static_cast<char>('a' + rng.Next() % 26);
        if (i == 0 && capital) c = static_cast<char>(c - 'a' + 'A');
        out += last = c;
        ++visible;
      }
      if (visible < length && word >= 2) {
        unsigned p = static_cast<unsigned>(rng.Next() % 16);
        if (p == 0 || p == 1) {
          out += last = p == 0 ? '.' : ',';
          ++visible;
        }
      }
      // Steps back one column and writes the same character again, so the text stays as it was and
      // visible needs no change.
      if (esc && rng.Next() % 64 == 0) {
        out += "\x1b[1D";
        out += last;
      }
    }
    out += "\r\n";
    ++lines;
    if (esc && lines % 25 == 0) out += home ? "\x1b[2J\x1b[H" : "\x1b[2J";
  }
  return out;
}

// These names end up in the benchmark names, and the summary looks figures up by them, as in
// "AnsiWrite/sgr".
const char* StreamName(StreamKind kind) {
  switch (kind) {
    case StreamKind::kSgr:
      return "sgr";
    case StreamKind::kHome:
      return "home";
    case StreamKind::kPlain:
      return "plain";
  }
  return "";
}

// The digests hold for the default target size and must be recorded anew when the generator's
// output changes.
const char* ReferenceStreamSha256(StreamKind kind) {
  switch (kind) {
    case StreamKind::kSgr:
      return "a53587d639d894acd32ae3d28b6d873f0f1eb1c4eebad1201f971ec7bfd15dbb";
    case StreamKind::kHome:
      return "fa41e320e7730b5c119672d8191e609675bb59f0cd7a2da4a0c52cbccd7a74b3";
    case StreamKind::kPlain:
      return "c83308a97001b4a0d7a7fcde3e81deb552fcccee2ac68b84a40a2c7ceb463a87";
  }
  return "";
}

namespace {

constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t Rotr(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Folds one 64-byte block into h. The words are read big-endian by shifts, so the host's byte
// order doesn't matter.
void Compress(std::array<uint32_t, 8>& h, const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // The eighth working variable is called k because h is the state itself.
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 =
        k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  std::array<uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t full = data.size() / 64 * 64;
  for (size_t i = 0; i < full; i += 64) Compress(h, bytes + i);
  // The tail, the 0x80 marker and the length in bits fill one or two last blocks.
  unsigned char tail[128] = {};
  size_t rest = data.size() - full;
  for (size_t i = 0; i < rest; ++i) tail[i] = bytes[full + i];
  tail[rest] = 0x80;
  // The marker and length take 9 bytes: a rest of 55 still fits one block, 56 needs two.
  size_t tailSize = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Writes the bit count big-endian into the last 8 bytes, lowest byte last.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  Compress(h, tail);
  if (tailSize == 128) Compress(h, tail + 64);
  std::string hex;
  char digits[9];
  for (uint32_t word : h) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
    hex += digits;
  }
  return hex;
}
