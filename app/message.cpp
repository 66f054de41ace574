#include "app/message.h"

#include "display/cp437.h"

namespace {

// The length of the valid UTF-8 character at text[i] that is neither a control character
// nor C1; 0 when the byte there must be escaped.
size_t SafeCharLength(std::string_view text, size_t i) {
  char32_t u = 0;
  size_t n = Utf8CharAt(text, i, u);
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) ? 0 : n;
}

}  // namespace

std::string TerminalSafeText(std::string_view text) {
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
  std::string text = TerminalSafeText(line);
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}
