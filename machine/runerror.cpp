#include "machine/runerror.h"

#include <cstdio>
#include <utility>

#include "machine/console.h"

std::string RunErrorLine(int code, ErrorPlace place) {
  char line[64];
  // Padded with zeros: code 5 at 1A:2F hex gives "Runtime error 005 at 001A:002F."
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code, place.segment,
                place.offset);
  return line;
}

std::string RunErrorExplanation(const DosError& error) {
  std::string text = "vorlan-install: " + error.op + " " + error.dosName;
  if (!error.hostPath.empty()) text += " (" + error.hostPath + ")";
  text += " failed: ";
  text += error.sysText.empty() ? "DOS error " + std::to_string(error.code) : error.sysText;
  return text;
}

const char* ProgramEnd::what() const noexcept {
  if (!stderrLines.empty()) return stderrLines.front().c_str();
  if (!restoredLines.empty()) return restoredLines.front().c_str();
  return "the program ends";
}

void EndProgram(int exitCode, std::vector<std::string> restoredLines) {
  throw ProgramEnd(exitCode, std::move(restoredLines));
}

void RunError(Machine& m, const DosError& error, ErrorPlace place) {
  std::string line = RunErrorLine(error.code, place);
  WriteLine(m, line);
  throw ProgramEnd(error.code, {line}, {RunErrorExplanation(error)});
}
