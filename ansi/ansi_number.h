#pragma once
// Reading the numbers of a collected sequence. Positions count from 1, like the sequence's
// own layout: position 1 holds the "[", the parameters begin at position 2.

#include <cstddef>
#include <string_view>

struct SeqNumber {
  int value = 0;
  size_t digits = 0;  // 0 when there is no number at the position
};

// Whether position pos of seq holds one of the ten ASCII digits; a position past the end holds
// none.
inline bool SeqDigitAt(std::string_view seq, size_t pos) {
  return pos >= 1 && pos <= seq.size() && seq[pos - 1] >= '0' && seq[pos - 1] <= '9';
}

// The number at position pos: one digit, or two when the next character is a digit too. A
// third digit is not read; it begins the next number.
inline SeqNumber SeqNumberAt(std::string_view seq, size_t pos) {
  SeqNumber n;
  if (!SeqDigitAt(seq, pos)) return n;
  n.value = seq[pos - 1] - '0';
  n.digits = 1;
  if (SeqDigitAt(seq, pos + 1)) {
    n.value = n.value * 10 + (seq[pos] - '0');
    n.digits = 2;
  }
  return n;
}
