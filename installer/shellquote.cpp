#include "installer/shellquote.h"

#include "display/cp437.h"

namespace {

bool IsBareByte(char c, std::string_view others) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         others.find(c) != std::string_view::npos;
}

// Whether word can stand as it is: not empty, and every byte one of the bare ones.
bool IsBare(std::string_view word, std::string_view others) {
  if (word.empty()) return false;
  for (char c : word) {
    if (!IsBareByte(c, others)) return false;
  }
  return true;
}

// The bytes of run as a printf format of octal escapes, for a command substitution.
std::string PrintfOf(std::string_view run) {
  std::string out = "\"$(printf '";
  for (char c : run) {
    auto u = static_cast<unsigned char>(c);
    out += '\\';
    out += static_cast<char>('0' + (u >> 6));
    out += static_cast<char>('0' + ((u >> 3) & 7));
    out += static_cast<char>('0' + (u & 7));
  }
  return out + "')\"";
}

// A run of printable characters (and line feeds) in single quotes; a quote in it closes the
// quotes, stands escaped and opens them again.
std::string SingleQuoted(std::string_view run) {
  std::string out = "'";
  for (char c : run) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// A run of a word for the C runtime in double quotes: it holds no quote, so only the
// backslashes before the closing quote are doubled to stay backslashes.
std::string DoubleQuoted(std::string_view run) {
  size_t trailing = 0;
  while (trailing < run.size() && run[run.size() - 1 - trailing] == '\\') ++trailing;
  return "\"" + std::string(run) + std::string(trailing, '\\') + "\"";
}

}  // namespace

std::string QuoteForPosixShell(std::string_view word) {
  if (IsBare(word, "_@%+=:,./-")) return std::string(word);
  if (word.empty()) return "''";
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    // The longest run that the terminal shows as it is, or the longest that it would not.
    size_t start = i;
    bool shown = word[i] == '\n' || PrintableCharLength(word, i) > 0;
    while (i < word.size()) {
      size_t n = word[i] == '\n' ? 1 : PrintableCharLength(word, i);
      if ((n > 0) != shown) break;
      i += shown ? n : 1;
    }
    std::string_view run = word.substr(start, i - start);
    out += shown ? SingleQuoted(run) : PrintfOf(run);
  }
  return out;
}

std::string QuoteForCmd(std::string_view word) {
  if (IsBare(word, "_@+=:,./-\\")) return std::string(word);
  if (word.empty()) return "\"\"";
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= word.size(); ++i) {
    if (i < word.size() && word[i] != '%' && word[i] != '"') continue;
    if (i > start) out += DoubleQuoted(word.substr(start, i - start));
    start = i + 1;
    if (i == word.size()) break;
    // Outside the quotes: cmd takes "^%" as a "%" that starts no variable, and the C runtime
    // takes a backslash before a quote as a quote that is part of the word.
    out += word[i] == '%' ? "^%" : "\\^\"";
  }
  return out;
}

std::string ShellCommandLine(Shell shell, const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += shell == Shell::kCmd ? QuoteForCmd(word) : QuoteForPosixShell(word);
  }
  return line;
}
