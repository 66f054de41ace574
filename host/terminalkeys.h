#pragma once
// The keyboard of the real program: bytes read straight from the terminal on fd 0, turned
// into DOS keys by the KeyDecoder. Ctrl-C ends the program with exit code 130; the end of
// input or a failing terminal ends it like SIGHUP.

#include <functional>

#include "machine/console.h"
#include "machine/keydecode.h"

class TerminalKeys : public KeySource {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}
  uint8_t NextKey() override;
  // While ignore() holds (the operator cannot see the screen), keys are read and dropped.
  void IgnoreWhile(std::function<bool()> ignore) { ignore_ = std::move(ignore); }
  // Drops what was typed and not yet taken.
  void DropTyped();

 private:
  int fd_;
  KeyDecoder decoder_;
  std::function<bool()> ignore_;
};
