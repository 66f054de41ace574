#pragma once
// Turns the bytes a terminal sends into DOS keys: characters as CP437 bytes, keys without a
// character as 0 and then their PC scan code. Knows the sequences of xterm, tmux and screen,
// and the Linux console (CSI ~ forms, SS3 forms, CSI letters); drops the ones it does not
// know. Plain and terminal-free, so tests can feed it bytes.

#include <cstdint>
#include <deque>

// How long an Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscTimeoutMs = 25;

class KeyDecoder {
 public:
  // Takes one byte from the terminal; the keys it completes are appended to keys().
  void Feed(uint8_t byte);
  // Nothing came within kEscTimeoutMs while Pending(): a lone Esc becomes 27, a cut-off
  // sequence or character is dropped.
  void Timeout();
  // True in the middle of a sequence or a UTF-8 character.
  bool Pending() const { return state_ != State::kGround; }
  // True once Ctrl-C was typed; it ends the program.
  bool interrupted() const { return interrupted_; }
  // The decoded DOS keys, oldest first.
  std::deque<uint8_t>& keys() { return keys_; }

 private:
  enum class State { kGround, kEsc, kCsi, kCsiLinux, kSs3, kUtf8 };
  // What byte does in each state.
  void Ground(uint8_t byte);
  void AfterEsc(uint8_t byte);
  void InCsi(uint8_t byte);
  void AfterSs3(uint8_t byte);
  void InUtf8(uint8_t byte);
  void FinishCsi(uint8_t final);
  void Scan(uint8_t scan);

  State state_ = State::kGround;
  bool interrupted_ = false;
  std::deque<uint8_t> keys_;
  // CSI: the first parameter (-1 when none) and whether the sequence is a private one.
  int param_ = -1;
  bool firstParamDone_ = false;
  bool privateCsi_ = false;
  // UTF-8: the code point so far and the continuation bytes still due.
  char32_t codePoint_ = 0;
  int continuations_ = 0;
  char32_t minCodePoint_ = 0;
};
