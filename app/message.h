#pragma once
// Messages to the real terminal and to stderr, outside the screen model: the usage errors,
// the run-time error's explanation, the lines printed again once the terminal is restored.
// Names and paths in them come from files, folders and the command line, so every byte that
// a terminal could take as a command is shown as \xHH instead.

#include <cstdio>
#include <string>
#include <string_view>

// text with every C0 byte (NUL, CR, LF and ESC included), DEL, C1 character (U+0080 to
// U+009F in UTF-8) and byte that is not part of valid UTF-8 written as \xHH, one for each
// byte. Everything else, printable UTF-8 included, stays as it is.
std::string TerminalSafeText(std::string_view text);

// Writes TerminalSafeText(line) and a line end to to, and flushes it.
void PrintMessage(std::FILE* to, std::string_view line);
