#pragma once
// The command lines the program suggests (the mend of a half install, the uninstall that
// frees a directory), quoted for the shell the operator pastes them into, so that a line
// pasted as it was printed runs what it says and no byte of a path or name in it is taken
// as the shell's own syntax.

#include <string>
#include <string_view>
#include <vector>

// The shell a printed command line is pasted into.
enum class Shell {
  kPosix,  // sh and the shells that read its syntax (bash, dash, zsh, ksh): Linux
  kCmd,    // cmd.exe, running a program that splits its command line as the C runtime does
};

// One word for a POSIX shell: as it is when every byte is one the shell and the terminal
// take literally (letters, digits and _ @ % + = : , . / -), else in single quotes. Bytes that
// a message to the terminal would show escaped (control bytes, DEL, C1, bytes of no valid
// UTF-8) come from printf in a command substitution, so the printed line still holds them;
// a line feed stays in the quotes, as a substitution would drop it.
std::string QuoteForPosixShell(std::string_view word);

// One word for cmd.exe and the C runtime's splitting of the command line: as it is when it
// holds no blank, quote or character cmd acts on, else in double quotes, with the
// backslashes before a closing quote doubled. A "%" or a quote is put outside the double
// quotes and escaped with "^", so that cmd neither expands a variable nor loses track of
// what is quoted.
std::string QuoteForCmd(std::string_view word);

// The words quoted for shell and joined by blanks.
std::string ShellCommandLine(Shell shell, const std::vector<std::string>& words);
