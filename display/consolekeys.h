#pragma once
// The Windows console's key events turned into DOS keys, the same keys the terminal decoder
// gives on Linux: characters as CP437 bytes, keys without a character as 0 and then their PC
// scan code. Plain and free of the console API, so tests on every host can feed it events.

#include <cstdint>
#include <deque>

// One key event as ReadConsoleInputW gives it. The numbers are the console's own: virtual
// key codes, the keyboard's scan code, the UTF-16 character (0 for none) and the state of the
// modifier keys.
struct ConsoleKeyEvent {
  bool down = true;
  uint16_t repeat = 1;
  uint16_t virtualKey = 0;
  uint16_t scanCode = 0;
  char16_t ch = 0;
  uint32_t modifiers = 0;
};

// Modifier bits of ConsoleKeyEvent::modifiers (the console's dwControlKeyState).
constexpr uint32_t kRightAltPressed = 0x0001, kLeftAltPressed = 0x0002, kRightCtrlPressed = 0x0004,
                   kLeftCtrlPressed = 0x0008, kShiftPressed = 0x0010;

class ConsoleKeyTranslator {
 public:
  // Takes one event; the keys it gives are appended to keys(). Key releases, modifier keys
  // alone, Alt with a key and keys DOS has no code for give nothing.
  void Feed(const ConsoleKeyEvent& event);
  // True once Ctrl-C came as a key; it ends the program.
  bool interrupted() const { return interrupted_; }
  std::deque<uint8_t>& keys() { return keys_; }

 private:
  void Character(char32_t u, const ConsoleKeyEvent& event);
  bool interrupted_ = false;
  char16_t highSurrogate_ = 0;
  std::deque<uint8_t> keys_;
};
