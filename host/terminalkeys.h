#pragma once
// The keyboard of the real program: what the terminal on fd 0 sends, turned into DOS keys.
// On POSIX the KeyDecoder decodes the terminal's bytes; on Windows the ConsoleKeyTranslator
// translates the console's key events. Ctrl-C ends the program with exit code 130; the end
// of input or a failing terminal ends it like SIGHUP.

#include <functional>

#include "display/consolekeys.h"
#include "display/keydecode.h"
#include "machine/console.h"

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
#ifdef _WIN32
  ConsoleKeyTranslator decoder_;  // keeps a half surrogate pair between events
#else
  KeyDecoder decoder_;
#endif
  std::function<bool()> ignore_;
};
