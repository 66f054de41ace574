/*
 * Prints one-line messages, with each byte that PrintableCharLength gives no length for spelled
 * out as \xHH.
 */
#include "app/message.h"

#include "display/cp437.h"

std::string TerminalSafeText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = PrintableCharLength(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // Unsigned, so that c >> 4 stays within kHex: byte 0x9B gives 9 and B.
    auto c = static_cast<unsigned char>(text[i++]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void PrintMessage(std::FILE* to, std::string_view line) {
  std::string text = TerminalSafeText(line);
  // Added after the escaping, so this newline does not go through it.
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), to);
  std::fflush(to);
}
