#include "display/keydecode.h"

#include <array>

#include "display/cp437.h"

namespace {

// PC scan codes of the keys without a character.
constexpr uint8_t kF1 = 59, kF11 = 133, kF12 = 134, kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75,
                  kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
                  kShiftTab = 15;

struct Final {
  char ch;
  uint8_t scan;
};

// CSI n ~ (xterm, tmux, screen, the Linux console; 7 and 8 from rxvt).
constexpr std::array<uint8_t, 35> kTildeKeys = [] {
  std::array<uint8_t, 35> t{};
  t[1] = kHome;
  t[2] = kIns;
  t[3] = kDel;
  t[4] = kEnd;
  t[5] = kPgUp;
  t[6] = kPgDn;
  t[7] = kHome;
  t[8] = kEnd;
  for (int i = 0; i < 5; ++i) t[11 + i] = static_cast<uint8_t>(kF1 + i);      // F1-F5
  for (int i = 0; i < 5; ++i) t[17 + i] = static_cast<uint8_t>(kF1 + 5 + i);  // F6-F10
  t[23] = kF11;
  t[24] = kF12;
  return t;
}();

// CSI letters and SS3 letters (cursor keys in normal and application mode, xterm's F1-F4).
constexpr Final kLetterKeys[] = {
    {'A', kUp}, {'B', kDown},   {'C', kRight},  {'D', kLeft},   {'H', kHome},     {'F', kEnd},
    {'P', kF1}, {'Q', kF1 + 1}, {'R', kF1 + 2}, {'S', kF1 + 3}, {'Z', kShiftTab},
};

// The Linux console's F1-F5: CSI [ A to CSI [ E.
constexpr Final kLinuxKeys[] = {
    {'A', kF1}, {'B', kF1 + 1}, {'C', kF1 + 2}, {'D', kF1 + 3}, {'E', kF1 + 4},
};

// SS3 keypad keys in application mode that stand for characters.
constexpr struct {
  char ch;
  uint8_t key;
} kKeypadChars[] = {
    {'M', 13},  {'j', '*'}, {'k', '+'}, {'m', '-'}, {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'},
    {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

template <class Table>
uint8_t Lookup(const Table& table, uint8_t ch) {
  for (const auto& entry : table) {
    if (static_cast<uint8_t>(entry.ch) == ch) return entry.scan;
  }
  return 0;
}

}  // namespace

void KeyDecoder::Scan(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(scan);
}

void KeyDecoder::Feed(uint8_t byte) {
  switch (state_) {
    case State::kGround:
      Ground(byte);
      return;
    case State::kEsc:
      AfterEsc(byte);
      return;
    case State::kCsi:
      InCsi(byte);
      return;
    case State::kCsiLinux:
      state_ = State::kGround;
      if (uint8_t scan = Lookup(kLinuxKeys, byte)) Scan(scan);
      return;
    case State::kSs3:
      AfterSs3(byte);
      return;
    case State::kUtf8:
      InUtf8(byte);
      return;
  }
}

void KeyDecoder::AfterEsc(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    param_ = -1;
    firstParamDone_ = false;
    privateCsi_ = false;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == 27) {
    // Esc typed twice: the first one is the key, the second may start a sequence.
    keys_.push_back(27);
  } else {
    // Alt with a key, which DOS programs here never see: dropped.
    state_ = State::kGround;
    if (byte < 32 || byte >= 128) Ground(byte);
  }
}

void KeyDecoder::InCsi(uint8_t byte) {
  if (byte >= '0' && byte <= '9') {
    if (!firstParamDone_) param_ = (param_ < 0 ? 0 : param_) * 10 + (byte - '0');
    if (param_ > 1000) param_ = 1000;
  } else if (byte == ';' || byte == ':') {
    firstParamDone_ = true;
  } else if (byte >= 0x3C && byte <= 0x3F) {
    privateCsi_ = true;  // <, =, >, ?: reports and mouse, not keys
  } else if (byte >= 0x20 && byte <= 0x2F) {
    privateCsi_ = true;  // intermediate bytes: no key sequence has them
  } else if (byte == '[' && param_ < 0 && !firstParamDone_ && !privateCsi_) {
    state_ = State::kCsiLinux;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
    if (!privateCsi_) FinishCsi(byte);
  } else {
    // A control character or a stray byte cuts the sequence off; it counts on its own.
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::AfterSs3(uint8_t byte) {
  state_ = State::kGround;
  if (uint8_t scan = Lookup(kLetterKeys, byte); scan && byte != 'Z') {
    Scan(scan);
    return;
  }
  for (const auto& k : kKeypadChars) {
    if (static_cast<uint8_t>(k.ch) == byte) keys_.push_back(k.key);
  }
}

void KeyDecoder::InUtf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    // A character cut short: dropped, and the new byte starts afresh.
    state_ = State::kGround;
    Ground(byte);
    return;
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
  if (--continuations_ > 0) return;
  state_ = State::kGround;
  if (codePoint_ < minCodePoint_ || codePoint_ > 0x10FFFF) return;  // overlong
  if (uint8_t c = UnicodeToCp437High(codePoint_)) keys_.push_back(c);
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte >= 0x80) {
    if (byte >= 0xC2 && byte <= 0xDF) {
      continuations_ = 1;
      codePoint_ = byte & 0x1F;
      minCodePoint_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      continuations_ = 2;
      codePoint_ = byte & 0x0F;
      minCodePoint_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      continuations_ = 3;
      codePoint_ = byte & 0x07;
      minCodePoint_ = 0x10000;
    } else {
      return;  // not a UTF-8 lead byte
    }
    state_ = State::kUtf8;
    return;
  }
  switch (byte) {
    case 27:
      state_ = State::kEsc;
      return;
    case 3:
      interrupted_ = true;
      return;
    case 10:  // some terminals send LF for Enter
    case 13:
      keys_.push_back(13);
      return;
    case 127:
      keys_.push_back(8);
      return;
    case 0:
      Scan(3);  // Ctrl-@, as the PC gives it
      return;
    default:
      keys_.push_back(byte);
  }
}

void KeyDecoder::FinishCsi(uint8_t final) {
  if (final == '~') {
    if (param_ >= 0 && param_ < static_cast<int>(kTildeKeys.size()) && kTildeKeys[param_]) {
      Scan(kTildeKeys[param_]);
    }
    return;
  }
  if (uint8_t scan = Lookup(kLetterKeys, final)) Scan(scan);
}

void KeyDecoder::Timeout() {
  if (state_ == State::kEsc) keys_.push_back(27);
  state_ = State::kGround;
}
