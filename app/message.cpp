#include "app/message.h"

namespace {

bool Continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 character at text[i] that is neither a control character
// nor C1; 0 when the byte there must be escaped.
size_t SafeCharLength(std::string_view text, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = at(i);
  size_t left = text.size() - i;
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    // U+0080 to U+009F are the C1 controls: C2 80 to C2 9F.
    if (left < 2 || !Continuation(at(i + 1))) return 0;
    return c == 0xC2 && at(i + 1) < 0xA0 ? 0 : 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !Continuation(at(i + 1)) || !Continuation(at(i + 2))) return 0;
    if (c == 0xE0 && at(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && at(i + 1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !Continuation(at(i + 1)) || !Continuation(at(i + 2)) ||
        !Continuation(at(i + 3))) {
      return 0;
    }
    if (c == 0xF0 && at(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && at(i + 1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;  // a lone continuation byte, C0, C1 or F5 to FF
}

}  // namespace

std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = SafeCharLength(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    auto c = static_cast<unsigned char>(text[i++]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void PrintMessage(std::FILE* to, std::string_view line) {
  std::string text = VisibleText(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}
