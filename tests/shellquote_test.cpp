#include "installer/shellquote.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "app/message.h"

namespace {

// Words a path or a DOS directory can hold, the shells' own syntax among them.
const std::vector<std::string> kWords = {
    "install",
    "C:\\BBS\\ZOTH\\",
    "C=/srv/bbs/dos/c",
    "",
    "two  blanks",
    "it's",
    "\"quoted\"",
    "$(touch pwned)",
    "`touch pwned`",
    "$HOME ${HOME} %PATH% %",
    "a;b&c|d>e<f(g)h^i!j",
    "*?[a-z]~#",
    "\\\\server\\share\\",
    "tail\\\\",
    "-n",
    "Spiel-\xC4",      // Latin-1: no valid UTF-8
    "Spiel-\xC3\x84",  // UTF-8
    "esc\x1b[31mred",  // a control byte a terminal acts on
    "c1\xC2\x9B"
    "31m",              // C1 as UTF-8
    "'\xC4'\\\"%\"\\",  // quotes, a byte of no UTF-8, backslashes before quotes
};

#ifndef _WIN32
// What sh makes of line, printed as the program prints it, as the arguments of printf: each
// word followed by a NUL.
std::string ShellWords(const std::string& line) {
  char name[] = "/tmp/vorlan-quote-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return "<no script file>";
  std::string script = "printf '%s\\0' " + TerminalSafeText(line) + "\n";
  bool written = ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  ::close(fd);
  std::string out = written ? "" : "<script not written>";
  if (std::FILE* p = written ? popen((std::string("sh ") + name).c_str(), "r") : nullptr) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  ::unlink(name);
  return out;
}

// Each word, quoted and printed as a message, comes out of sh as it went in; all of them in
// one line too, and no substitution ran.
TEST(ShellQuote, PosixShellGivesBackEveryWordAsItWas) {
  std::string all;
  std::string line;
  for (const std::string& word : kWords) {
    EXPECT_EQ(ShellWords(QuoteForPosixShell(word)), word + '\0') << QuoteForPosixShell(word);
    all += word + '\0';
  }
  EXPECT_EQ(ShellWords(ShellCommandLine(Shell::kPosix, kWords)), all);
  EXPECT_EQ(ShellCommandLine(Shell::kPosix,
                             {"vorlan-install", "--drive", "C=/srv/c", "install", "C:\\ZOTH\\"}),
            "vorlan-install --drive C=/srv/c install 'C:\\ZOTH\\'");
  // A line feed cannot come from a substitution: it stays in the quotes, and the message
  // shows it escaped, inert.
  EXPECT_EQ(ShellWords(QuoteForPosixShell("a\nb")), std::string("a\\x0Ab") + '\0');
}
#endif

// cmd.exe's reading of a command line as far as it can change a word: "%NAME%" is a
// variable's value (every name is taken as set) unless a "^" in it names none; outside
// double quotes "^" makes the next character plain, and & | < > ( ) are its own syntax.
// Then the C runtime's splitting: blanks end a word outside quotes, 2n backslashes and a
// quote are n backslashes and a quote that opens or closes, 2n+1 and a quote are n and a
// quote in the word. Gives the words, or "<cmd syntax>" / "<expanded>".
std::vector<std::string> CmdWords(const std::string& line) {
  std::string afterPercent;
  for (size_t i = 0; i < line.size(); ++i) {
    size_t close = line[i] == '%' ? line.find('%', i + 1) : std::string::npos;
    if (close != std::string::npos && close > i + 1 &&
        line.substr(i + 1, close - i - 1).find('^') == std::string::npos) {
      return {"<expanded>"};
    }
    afterPercent += line[i];
  }
  std::string plain;  // after cmd: the carets gone, the quotes kept
  bool quoted = false;
  for (size_t i = 0; i < afterPercent.size(); ++i) {
    char c = afterPercent[i];
    if (!quoted && c == '^' && i + 1 < afterPercent.size()) {
      plain += afterPercent[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && std::string("&|<>()").find(c) != std::string::npos) return {"<cmd syntax>"};
    plain += c;
  }
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  quoted = false;
  for (size_t i = 0; i < plain.size();) {
    char c = plain[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      ++i;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      size_t n = 0;
      while (i < plain.size() && plain[i] == '\\') ++n, ++i;
      bool quote = i < plain.size() && plain[i] == '"';
      word += std::string(quote ? n / 2 : n, '\\');
      if (quote && n % 2 == 1) word += '"', ++i;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else {
      word += c;
    }
    ++i;
  }
  if (inWord) words.push_back(word);
  return words;
}

TEST(ShellQuote, CmdGivesBackEveryWordAsItWas) {
  // The model itself: what a bare quote, a variable and an operator do to a line.
  EXPECT_EQ(CmdWords("a \"b c\" d\\\"e"), (std::vector<std::string>{"a", "b c", "d\"e"}));
  EXPECT_EQ(CmdWords("echo %PATH%"), std::vector<std::string>{"<expanded>"});
  EXPECT_EQ(CmdWords("a & b"), std::vector<std::string>{"<cmd syntax>"});

  for (const std::string& word : kWords) {
    EXPECT_EQ(CmdWords(QuoteForCmd(word)), std::vector<std::string>{word}) << QuoteForCmd(word);
  }
  EXPECT_EQ(CmdWords(ShellCommandLine(Shell::kCmd, kWords)), kWords);
  EXPECT_EQ(
      ShellCommandLine(Shell::kCmd, {"C:\\Program Files\\vq\\vorlan-install.exe", "--drive",
                                     "C=C:\\dos\\c", "install", "C:\\ZOTH\\"}),
      "\"C:\\Program Files\\vq\\vorlan-install.exe\" --drive C=C:\\dos\\c install C:\\ZOTH\\");
  EXPECT_EQ(QuoteForCmd("100%"), "\"100\"^%");
}

}  // namespace
