// The display against the reference kept in tests/reference_display: random streams and the
// reference streams, cut at random points, go to both; after every write the screens, the
// cursors, the colours and the interpreter's state must agree.

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi.h"
#include "bench/streams.h"
#include "machine/console.h"
#include "tests/reference_display.h"
#include "tests/support/testmachine.h"

namespace {

class Differential : public ::testing::Test {
 protected:
  // Feeds stream to both in chunks of random sizes up to most; fails at the first write after
  // which they differ, naming it and the bytes written so far.
  void Feed(const std::string& stream, std::mt19937_64& rng, size_t most, const std::string& name) {
    std::uniform_int_distribution<size_t> size(1, most);
    size_t at = 0;
    int writes = 0;
    while (at < stream.size()) {
      size_t n = std::min(size(rng), stream.size() - at);
      std::string_view chunk(stream.data() + at, n);
      AnsiWrite(machine_, Str255(chunk));
      reference_.Write(chunk);
      ++writes;
      std::string why = ReferenceDifference(machine_, reference_);
      if (!why.empty()) {
        size_t from = at > 120 ? at - 120 : 0;
        FAIL() << name << ": after write " << writes << " (bytes " << at << "-" << at + n
               << "): " << why << "\n  bytes before: \""
               << ShownBytes(stream.substr(from, at - from)) << "\"\n  the write: \""
               << ShownBytes(chunk) << "\"";
      }
      at += n;
    }
  }

  Machine machine_;
  ReferenceDisplay reference_;
};

// A random stream that is mostly what the interpreter has rules for: text, the control
// characters it acts on, sequences well formed and not, cut short, overlong, nested.
std::string RandomStream(std::mt19937_64& rng, size_t bytes) {
  static const std::string kFinals = "ABCDHJKfkmsu\x0e";
  static const std::string kParams = "0123456789;;;[=?";
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  std::string out;
  while (out.size() < bytes) {
    switch (pick(16)) {
      case 0:
      case 1:
      case 2: {  // a word or a run of text
        size_t n = 1 + pick(12);
        for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + pick(26));
        out += ' ';
        break;
      }
      case 3:  // a control character the screen or the interpreter acts on
        out += "\r\n\b\a\f\t\x0e\x1b"[pick(8)];
        break;
      case 4:  // any byte
        out += static_cast<char>(pick(256));
        break;
      case 5:
        out += "\r\n";
        break;
      case 6:
      case 7:
      case 8:
      case 9: {  // a sequence of numbers
        out += "\x1b[";
        size_t count = pick(5);
        for (size_t i = 0; i < count; ++i) {
          if (i) out += ';';
          size_t digits = pick(4);
          for (size_t d = 0; d < digits; ++d) out += static_cast<char>('0' + pick(10));
        }
        out += kFinals[pick(kFinals.size())];
        break;
      }
      case 10: {  // a colour sequence as the program writes them
        static const char* kColours[] = {
            "\x1b[0;32m", "\x1b[1;35m", "\x1b[0m", "\x1b[0;5;36m", "\x1b[1;5;33m", "\x1b[44m",
            "\x1b[33;1m", "\x1b[m",     "\x1b[2J", "\x1b[0;1;5m",  "\x1b[5m",      "\x1b[0;44;5m"};
        out += kColours[pick(sizeof kColours / sizeof kColours[0])];
        break;
      }
      case 11: {  // a cursor move or position
        static const char* kMoves[] = {"\x1b[H",   "\x1b[10;5H", "\x1b[25;80f", "\x1b[1D",
                                       "\x1b[5A",  "\x1b[99B",   "\x1b[C",      "\x1b[s",
                                       "\x1b[u",   "\x1b[K",     "\x1b[2K",     "\x1b[0A",
                                       "\x1b[;7H", "\x1b[12x5H", "\x1b[123C",   "\x1b[k"};
        out += kMoves[pick(sizeof kMoves / sizeof kMoves[0])];
        break;
      }
      case 12: {  // a sequence of any parameter characters, maybe broken by a control
        out += "\x1b[";
        size_t n = pick(8);
        for (size_t i = 0; i < n; ++i) {
          out += pick(6) ? kParams[pick(kParams.size())] : "\r\n\b\a\f\t\x1b["[pick(8)];
        }
        if (pick(2)) out += kFinals[pick(kFinals.size())];
        break;
      }
      case 13:  // an ESC not followed by "["
        out += '\x1b';
        out += static_cast<char>(pick(256));
        break;
      case 14: {  // a long sequence, sometimes past 255 characters
        out += "\x1b[";
        size_t n = 200 + pick(120);
        for (size_t i = 0; i < n; ++i) out += kParams[pick(10)];
        out += kFinals[pick(kFinals.size())];
        break;
      }
      default:  // a sequence begun behind an unfinished one
        out += "\x1b[1";
        out += "\x1b[";
        out += static_cast<char>('0' + pick(10));
        out += kFinals[pick(kFinals.size())];
        break;
    }
  }
  return out;
}

TEST_F(Differential, RandomStreamsCutAtRandomPoints) {
  for (uint64_t seed = 1; seed <= 400 && !HasFatalFailure(); ++seed) {
    std::mt19937_64 rng(seed);
    std::string stream = RandomStream(rng, 3000);
    // Small writes cut most sequences; writes of up to 255 bytes are what the program makes.
    Feed(stream, rng, seed % 4 == 0 ? 8 : 255, "random stream, seed " + std::to_string(seed));
  }
}

TEST_F(Differential, ReferenceStreamsCutAtRandomPoints) {
  for (StreamKind kind : {StreamKind::kSgr, StreamKind::kHome, StreamKind::kPlain}) {
    std::mt19937_64 rng(static_cast<uint64_t>(kind) + 7);
    Feed(ReferenceStream(kind, 60000), rng, 255, StreamName(kind));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
