// Benchmarks of the display path and of the host list edits.
//
// The display path is measured on the three reference streams (bench/streams.h), fed to
// AnsiWrite in slices of 255 bytes (the most one write takes; sequences are cut across slices)
// and to libvterm (an 80x25 terminal with its screen layer) in 4 KiB chunks, in the same run.
// It is also measured on program-shaped streams written line by line, as the screens write
// them, with libvterm fed the same chunks. Each figure is the median of several repetitions;
// after Google Benchmark's table one summary line per figure follows, with its target.

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ansi/ansi.h"
#include "bench/streams.h"
#include "colour/colour.h"
#include "dosfs/dosfiles.h"
#include "installer/installer.h"
#include "installer/register.h"
#include "machine/console.h"
#include "machine/runerror.h"
#include "tests/support/testmachine.h"

namespace {

// A small deterministic generator, so every run sees the same streams.
class Lcg {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  int Between(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }

 private:
  uint64_t state_ = 0x5eed;
};

constexpr const char* kWords[] = {
    "the",   "host",    "module", "list",   "door",   "game",  "directory", "install",
    "files", "credits", "drink",  "system", "player", "night", "screen",    "colour",
    "IGM",   "slots",   "left",   "simply", "amends", "your",  "operator",  "keyboard",
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

// Colour sequences as the colour layer writes them.
constexpr const char* kSequences[] = {"\x1b[0;32m", "\x1b[1;35m", "\x1b[0m",     "\x1b[1;37m",
                                      "\x1b[0;31m", "\x1b[1;33m", "\x1b[0;5;36m"};
constexpr int kSequenceCount = sizeof kSequences / sizeof kSequences[0];
// Colour codes as the screens hold them.
constexpr const char* kCodes[] = {"`2", "`5", "`%", "`#", "`0", "`4", "`7", "`8", "`1"};
constexpr int kCodeCount = sizeof kCodes / sizeof kCodes[0];

constexpr int kStreamLines = 2000;

enum class Shape { kProgram, kPlain, kCoded };

// One line of 60-76 visible characters. kProgram puts a colour sequence every one to three
// words, kCoded a colour code; kPlain has none. Program and plain lines end in CR LF.
std::string Line(Lcg& rng, Shape shape) {
  int target = rng.Between(60, 76);
  std::string line = "  ";
  int visible = 2;
  int untilColour = 0;
  while (visible < target) {
    if (untilColour-- == 0) {
      if (shape == Shape::kProgram) line += kSequences[rng.Next() % kSequenceCount];
      if (shape == Shape::kCoded) line += kCodes[rng.Next() % kCodeCount];
      untilColour = rng.Between(1, 3);
    }
    std::string word = kWords[rng.Next() % kWordCount];
    if (visible + static_cast<int>(word.size()) + 1 > target) word.resize(target - visible - 1);
    line += word;
    line += ' ';
    visible += static_cast<int>(word.size()) + 1;
  }
  if (shape != Shape::kCoded) line += "\r\n";
  return line;
}

// The stream as the chunks it is written in: one line a chunk, as the screens write them.
// kProgram clears the screen every 25 lines and moves the cursor now and then.
std::vector<Str255> Stream(Shape shape) {
  Lcg rng;
  std::vector<Str255> chunks;
  for (int i = 0; i < kStreamLines; ++i) {
    std::string chunk;
    if (shape == Shape::kProgram) {
      if (i % 25 == 0) chunk += "\x1b[2J\x1b[1;1H";
      if (i % 7 == 3) chunk += "\x1b[s\x1b[10;5H*\x1b[u";
      if (i % 11 == 5) chunk += "\x1b[1D\x1b[1C";
    }
    chunk += Line(rng, shape);
    chunks.push_back(Str255::Cut(chunk));
  }
  return chunks;
}

size_t Bytes(const std::vector<Str255>& chunks) {
  size_t n = 0;
  for (const Str255& c : chunks) n += c.size();
  return n;
}

// What ColourWriteLn hands the display for each coded line, for libvterm.
std::vector<Str255> TranslatedStream() {
  std::vector<Str255> out;
  for (const Str255& line : Stream(Shape::kCoded)) {
    Str255 t = TranslateColourCodes(Str255("`2") + line);
    t += "\r\n";
    out.push_back(t);
  }
  return out;
}

void BM_AnsiWrite(benchmark::State& state, Shape shape) {
  TestMachine m(TestDrive::kNone);  // no display: only the model is written
  const std::vector<Str255> chunks = Stream(shape);
  for (auto _ : state) {
    for (const Str255& c : chunks) AnsiWrite(m.machine, c);
    benchmark::DoNotOptimize(m.machine.screen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(chunks)));
}

void BM_TranslateColourCodes(benchmark::State& state) {
  const std::vector<Str255> lines = Stream(Shape::kCoded);
  for (auto _ : state) {
    for (const Str255& l : lines) benchmark::DoNotOptimize(TranslateColourCodes(l));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}

void BM_ColourWriteLn(benchmark::State& state) {
  TestMachine m(TestDrive::kNone);  // no display: only the model is written
  const std::vector<Str255> lines = Stream(Shape::kCoded);
  for (auto _ : state) {
    for (const Str255& l : lines) ColourWriteLn(m.machine, l);
    benchmark::DoNotOptimize(m.machine.screen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(lines)));
}

// libvterm on the same chunks. processedBytes is what the figure is counted in: the stream's
// own bytes, or for the colour text the coded source that the chunks display.
void VTermFeed(benchmark::State& state, const std::vector<Str255>& chunks, size_t processed) {
  VTerm* vt = vterm_new(kScreenRows, kScreenCols);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (const Str255& c : chunks) vterm_input_write(vt, c.data(), c.size());
  }
  VTermScreenCell cell;
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
  benchmark::DoNotOptimize(cell);
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * processed));
}

void BM_VTerm(benchmark::State& state, Shape shape) {
  if (shape == Shape::kCoded) {
    VTermFeed(state, TranslatedStream(), Bytes(Stream(Shape::kCoded)));
  } else {
    std::vector<Str255> chunks = Stream(shape);
    VTermFeed(state, chunks, Bytes(chunks));
  }
}

// The reference streams, made once: the bytes, and the same bytes as the slices AnsiWrite is fed.
struct ReferenceInput {
  std::string bytes;
  std::vector<Str255> slices;
};

const ReferenceInput& Reference(StreamKind kind) {
  static std::map<StreamKind, ReferenceInput> made;
  auto it = made.find(kind);
  if (it != made.end()) return it->second;
  ReferenceInput& in = made[kind];
  in.bytes = ReferenceStream(kind);
  std::string_view all(in.bytes);
  for (size_t at = 0; at < all.size(); at += Str255::kMax) {
    in.slices.push_back(Str255::Cut(all.substr(at, Str255::kMax)));
  }
  return in;
}

void BM_AnsiWriteReference(benchmark::State& state, StreamKind kind) {
  TestMachine m(TestDrive::kNone);  // no display: only the model is written
  const ReferenceInput& in = Reference(kind);
  for (auto _ : state) {
    for (const Str255& s : in.slices) AnsiWrite(m.machine, s);
    benchmark::DoNotOptimize(m.machine.screen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes.size()));
}

void BM_VTermReference(benchmark::State& state, StreamKind kind) {
  constexpr size_t kChunk = 4096;
  const ReferenceInput& in = Reference(kind);
  VTerm* vt = vterm_new(kScreenRows, kScreenCols);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (size_t at = 0; at < in.bytes.size(); at += kChunk) {
      vterm_input_write(vt, in.bytes.data() + at, std::min(kChunk, in.bytes.size() - at));
    }
  }
  VTermScreenCell cell;
  vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
  benchmark::DoNotOptimize(cell);
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.bytes.size()));
}

// A test machine whose drive C: is in memory where the host has /dev/shm (so the figure is
// the program's and not the disk's), holding a host list of the given number of lines: ten
// active ones, the rest comments. Every key is Enter, for the pauses.
class HostListDrive {
 public:
  explicit HostListDrive(int lines) : t_(TestDrive::kMemory) {
    std::string list;
    for (int i = 0; i < lines; ++i) {
      if (i < 10) {
        list += "Util" + std::to_string(i) + " * C:\\zoth\\util" + std::to_string(i) + "\\\r\n";
      } else {
        list += "; an entry of a module taken out long ago, number " + std::to_string(i) + "\r\n";
      }
    }
    WriteHostFile(t_.C("zoth/3RDPARTY.DAT"), list);
    t_.keys.whenEmpty = 13;
    t_.session.HostDir = "C:\\zoth\\";
  }
  InstallSession& session() { return t_.session; }

 private:
  TestMachine t_{TestDrive::kTemporary};
};

void BM_RegisterUnregister(benchmark::State& state) {
  HostListDrive drive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    try {
      if (RegisterModule(drive.session()) == RegisterResult::kListed) {
        state.SkipWithError("the module was listed already");
        break;
      }
      UnregisterModule(drive.session());
    } catch (const ProgramEnd& end) {
      state.SkipWithError(("the program ended with code " + std::to_string(end.exitCode)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A drive C: in /dev/shm (where there is one, so the disk does not count) of folders
// folders: C:\Gnnn\Fnnnnn, a hundred to a group, and the game's folder with its host list
// among them, as a board's drive of doors, files and message bases looks.
class FolderDrive {
 public:
  explicit FolderDrive(int folders) {
    const std::string root = t_.C().string();
    for (int i = 0; i < folders - 1; ++i) {
      std::string group = root + "/G" + std::to_string(i / 100);
      if (i % 100 == 0) ::mkdir(group.c_str(), 0755);
      ::mkdir((group + "/F" + std::to_string(i)).c_str(), 0755);
    }
    WriteHostFile(t_.C("G0/F0/3RDPARTY.DAT"), "; host list\r\n");
  }
  FileService& files() { return *t_.machine.files; }

 private:
  TestMachine t_{TestDrive::kMemory};
};

void BM_FindFolders(benchmark::State& state) {
  FolderDrive drive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DosResult<FolderSearch> search = drive.files().FindFolders("3rdparty.dat", 32);
    if (!search.ok() || search.value.found.size() != 1) {
      state.SkipWithError("the game's folder was not found once");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Keeps the medians for the summary while the console reporter prints the table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double bytesPerSecond = 0;
    double secondsPerIteration = 0;
  };
  std::map<std::string, Figure> medians;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name != "median" || run.error_occurred) continue;
      Figure f;
      auto bytes = run.counters.find("bytes_per_second");
      if (bytes != run.counters.end()) f.bytesPerSecond = bytes->second.value;
      f.secondsPerIteration =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      medians[name] = f;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void RegisterAll() {
  constexpr int kRepetitions = 7;
  auto display = [](benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
  };
  for (StreamKind kind : {StreamKind::kSgr, StreamKind::kHome, StreamKind::kPlain}) {
    display(benchmark::RegisterBenchmark((std::string("AnsiWrite/") + StreamName(kind)).c_str(),
                                         BM_AnsiWriteReference, kind));
    display(benchmark::RegisterBenchmark((std::string("libvterm/") + StreamName(kind)).c_str(),
                                         BM_VTermReference, kind));
  }
  display(benchmark::RegisterBenchmark("AnsiWrite/program", BM_AnsiWrite, Shape::kProgram));
  display(benchmark::RegisterBenchmark("AnsiWrite/plainlines", BM_AnsiWrite, Shape::kPlain));
  display(benchmark::RegisterBenchmark("TranslateColourCodes", BM_TranslateColourCodes));
  display(benchmark::RegisterBenchmark("ColourWriteLn", BM_ColourWriteLn));
  display(benchmark::RegisterBenchmark("libvterm/program", BM_VTerm, Shape::kProgram));
  display(benchmark::RegisterBenchmark("libvterm/plainlines", BM_VTerm, Shape::kPlain));
  display(benchmark::RegisterBenchmark("libvterm/colour", BM_VTerm, Shape::kCoded));
  benchmark::RegisterBenchmark("RegisterUnregister", BM_RegisterUnregister)
      ->Arg(30)
      ->Arg(1000)
      ->Arg(100000)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("FindFolders", BM_FindFolders)
      ->Arg(1000)
      ->Arg(10000)
      ->Arg(100000)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

void PrintSummary(const std::map<std::string, SummaryReporter::Figure>& m) {
  auto mbs = [&](const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0.0 : it->second.bytesPerSecond / 1e6;
  };
  std::printf("\nSummary (medians of the repetitions above)\n");
  for (StreamKind kind : {StreamKind::kSgr, StreamKind::kHome, StreamKind::kPlain}) {
    const std::string& bytes = Reference(kind).bytes;
    bool same = Sha256Hex(bytes) == ReferenceStreamSha256(kind);
    std::printf("reference stream %-5s %zu bytes, sha256 %s\n", StreamName(kind), bytes.size(),
                same ? "as recorded: ok" : "DIFFERS from the recorded one: MISSED");
  }
  struct Pair {
    const char* label;
    const char* ours;
    const char* theirs;
    double ratio;  // the ratio to reach, or 0 for a figure only
    double mbs;    // the speed to reach, or 0
  };
  const Pair pairs[] = {
      // The floors are the ratios the display reached before: a change that costs the display
      // speed shows as MISSED. The home stream reaches 18x only on a quiet machine.
      {"AnsiWrite, reference stream sgr", "AnsiWrite/sgr", "libvterm/sgr", 21, 0},
      {"AnsiWrite, reference stream home", "AnsiWrite/home", "libvterm/home", 14.5, 0},
      {"AnsiWrite, reference stream plain", "AnsiWrite/plain", "libvterm/plain", 66, 0},
      {"AnsiWrite, program-shaped stream", "AnsiWrite/program", "libvterm/program", 0, 0},
      {"AnsiWrite, plain program text", "AnsiWrite/plainlines", "libvterm/plainlines", 0, 0},
      {"ColourWriteLn, colour-coded text", "ColourWriteLn", "libvterm/colour", 22, 0},
  };
  for (const Pair& p : pairs) {
    double ours = mbs(p.ours), theirs = mbs(p.theirs);
    double ratio = theirs > 0 ? ours / theirs : 0.0;
    char target[48] = "(figure only)";
    bool ok = true;
    if (p.ratio > 0) {
      std::snprintf(target, sizeof target, "target >= %gx", p.ratio);
      ok = ratio >= p.ratio;
    } else if (p.mbs > 0) {
      std::snprintf(target, sizeof target, "target >= %.0f MB/s", p.mbs);
      ok = ours >= p.mbs;
    }
    std::printf("%-34s %8.1f MB/s   libvterm %8.1f MB/s   ratio %6.2fx %-20s %s\n", p.label, ours,
                theirs, ratio, target, ok ? "ok" : "MISSED");
  }
  std::printf("%-34s %8.1f MB/s\n", "TranslateColourCodes", mbs("TranslateColourCodes"));
  double first = 0, last = 0;
  for (int lines : {30, 1000, 100000}) {
    auto it = m.find("RegisterUnregister/" + std::to_string(lines));
    if (it == m.end()) continue;
    double perLine = it->second.secondsPerIteration / lines * 1e9;
    if (lines == 1000) first = perLine;
    if (lines == 100000) last = perLine;
    std::printf("RegisterModule+UnregisterModule %6d lines: %10.1f us a pair, %8.1f ns a line\n",
                lines, it->second.secondsPerIteration * 1e6, perLine);
  }
  if (first > 0 && last > 0) {
    std::printf(
        "per-line cost, 100,000 lines / 1,000 lines: %.2f (linear when about 1 or less) %s\n",
        last / first, last / first <= 2.0 ? "ok" : "MISSED");
  }
  // The search of a drive for the game's folders: well under a second for 100,000 folders,
  // and the same cost a folder for 1,000.
  double smallest = 0, largest = 0, largestSeconds = 0;
  for (int folders : {1000, 10000, 100000}) {
    auto it = m.find("FindFolders/" + std::to_string(folders));
    if (it == m.end()) continue;
    double perFolder = it->second.secondsPerIteration / folders * 1e9;
    if (folders == 1000) smallest = perFolder;
    if (folders == 100000) largest = perFolder, largestSeconds = it->second.secondsPerIteration;
    std::printf("FindFolders %6d folders: %10.1f ms a search, %8.1f ns a folder\n", folders,
                it->second.secondsPerIteration * 1e3, perFolder);
  }
  if (smallest > 0 && largest > 0) {
    std::printf("FindFolders, 100,000 folders: %.3f s (target < 0.5 s) %s\n", largestSeconds,
                largestSeconds < 0.5 ? "ok" : "MISSED");
    std::printf(
        "per-folder cost, 100,000 folders / 1,000 folders: %.2f (linear when about 1 or less) "
        "%s\n",
        largest / smallest, largest / smallest <= 2.0 ? "ok" : "MISSED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The repetitions of all benchmarks run in a random order, interleaved, unless the command
  // line says otherwise: a figure and the libvterm figure it is compared with then share the
  // machine's slow and fast moments, instead of one getting a quiet minute and the other a
  // busy one.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  const bool given = std::any_of(args.begin(), args.end(), [](const char* a) {
    return std::string_view(a).starts_with("--benchmark_enable_random_interleaving");
  });
  if (!given) args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  PrintSummary(reporter.medians);
  return 0;
}
