#pragma once
// The reference streams of the display benchmarks: three deterministic byte streams shaped like
// the installer's screen output, the same bytes other terminal interpreters were measured on.
//
// Shape (kSgr):
// - lines of 60-76 visible characters (the target is uniform in 61-76, one short when a single
//   cell would be left), words of a-z split by single spaces, some capitalised, some followed
//   by "." or ","
// - a colour sequence every 1-3 words (uniform), just before a word: one of ESC[0;3Xm,
//   ESC[1;3Xm, ESC[0;5;3Xm and ESC[0m (uniform), X uniform in 0-7
// - CR LF line ends; ESC[2J after every 25th line
// - about 1 word in 64 followed by ESC[1D and its last character again (one cell back and
//   written over: the visible text stays)
// - about 1 line in 100 begins with ESC[10;5H
// kHome is kSgr with ESC[H after every ESC[2J; kPlain the same words and lines with no escape
// sequence at all. The random numbers are splitmix64 from a fixed seed; generation stops at the
// first line end at or past the target size.

#include <cstddef>
#include <string>
#include <string_view>

enum class StreamKind { kSgr, kHome, kPlain };

constexpr size_t kReferenceStreamBytes = size_t{16} << 20;

std::string ReferenceStream(StreamKind kind, size_t targetBytes = kReferenceStreamBytes);

// The stream's name as the benchmark tables use it: "sgr", "home", "plain".
const char* StreamName(StreamKind kind);
// The sha256 the full-size stream must have, in hex.
const char* ReferenceStreamSha256(StreamKind kind);

// The sha256 of data, in lower-case hex.
std::string Sha256Hex(std::string_view data);
