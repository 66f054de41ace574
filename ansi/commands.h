#pragma once
// The commands of the ANSI display: one handler for each final character of a sequence,
// chosen from a table (ansi/commands.cpp). The collector (ansi/ansi.cpp) hands a finished
// sequence to Dispatch; the fast path for the colour layer's strings hands its strings to their
// handler, ColourCommand, directly.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/console.h"

// The colour strings the colour layer writes, ESC[0m, ESC[d;3Xm and ESC[d;5;3Xm (d 0 or 1,
// X 0-7), numbered: 0 for ESC[0m, 1 + 8d + X for ESC[d;3Xm, 17 + 8d + X for ESC[d;5;3Xm.
constexpr int kColourStrings = 33;

// A finished sequence: its characters from the "[" to the command character, and the numbers
// read from the characters before the command.
struct AnsiSequence {
  std::string_view text;
  const uint8_t* numbers = nullptr;
  size_t count = 0;
  int colourString = -1;  // which colour string of the colour layer it is; -1 when not known
};

// Carries out sequence with the handler of its last character.
void Dispatch(Machine& m, const AnsiSequence& sequence);

// The handler of "J" and "m": each number in turn, then the fix-ups that settle the colours. It
// is Dispatch's for those characters; the display's fast path for the colour layer's strings
// calls it directly.
void ColourCommand(Machine& m, const AnsiSequence& sequence);

// Reads the numbers of a sequence one character at a time, as the collector receives them:
// a digit begins a number, a second digit right after it ends it, any other character only
// ends it.
inline void ReadNumberCharacter(AnsiState& a, uint8_t c) {
  const auto digit = static_cast<uint8_t>(c - '0');
  if (digit > 9) {
    a.numberOpen = false;
  } else if (a.numberOpen) {
    uint8_t& n = a.numbers[a.numberCount - 1];
    n = static_cast<uint8_t>(n * 10 + digit);
    a.numberOpen = false;
  } else if (a.numberCount < a.numbers.size()) {
    a.numbers[a.numberCount++] = digit;
    a.numberOpen = true;
  }
}
