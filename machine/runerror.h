#pragma once
// Ending the program. The program ends by unwinding to its entry with a ProgramEnd, so the
// terminal is restored on the way out and no created file is left half-written.

#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "dosfs/dosfiles.h"

struct Machine;

// A std::exception, so that what catches every exception tells this one too; its what() is
// the explanation on stderr, else the first restored line.
struct ProgramEnd : std::exception {
  ProgramEnd() = default;
  explicit ProgramEnd(int exitCode, std::vector<std::string> restoredLines = {},
                      std::vector<std::string> stderrLines = {})
      : exitCode(exitCode),
        restoredLines(std::move(restoredLines)),
        stderrLines(std::move(stderrLines)) {}
  const char* what() const noexcept override;

  int exitCode = 0;
  std::vector<std::string> restoredLines;  // printed again on the restored terminal
  std::vector<std::string> stderrLines;    // printed on stderr after them
};

// The place of a failing call, shown as SSSS:OOOO. Each unit documents its call sites.
struct ErrorPlace {
  uint16_t segment;
  uint16_t offset;
};

// The console line of a run-time error: "Runtime error NNN at SSSS:OOOO."
std::string RunErrorLine(int code, ErrorPlace place);
// The plain explanation of a failed operation for stderr.
std::string RunErrorExplanation(const DosError& error);

// Writes the run-time error line on the console and ends the program with the DOS error
// number as exit code.
[[noreturn]] void RunError(Machine& m, const DosError& error, ErrorPlace place);
// Ends the program with the given exit code; restoredLines are shown again on the restored
// terminal. Every end but a run-time error goes through here.
[[noreturn]] void EndProgram(int exitCode, std::vector<std::string> restoredLines = {});
// Ends the program with the run-time error report when error is a failure.
inline void CheckDos(Machine& m, const DosError& error, ErrorPlace place) {
  if (!error.ok()) RunError(m, error, place);
}
