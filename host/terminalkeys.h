#pragma once
// The keyboard of the real program: bytes read straight from the terminal on fd 0, turned
// into DOS keys by the KeyDecoder. Ctrl-C ends the program with exit code 130; the end of
// input or a failing terminal ends it like SIGHUP.

#include "machine/console.h"
#include "machine/keydecode.h"

class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}
  uint8_t NextKey() override;

 private:
  int fd_;
  KeyDecoder decoder_;
};
