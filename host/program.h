#pragma once
// The real program around the installer: the command line, the terminal, the keyboard, the
// clock and the host files, set up before body runs and restored on every way out.

#include <cstdio>

#include "machine/console.h"

struct ProgramEnd;

// Parses the command line, builds the machine bound to the terminal, runs body on it and gives
// the terminal back. Returns the exit code: 0 after body returns, the code of a ProgramEnd,
// 2 for a bad command line or a missing terminal, 128 + the signal's number for SIGINT,
// SIGTERM and SIGHUP.
int RunProgram(int argc, char** argv, void (*body)(Machine& m));

// Prints what a ProgramEnd holds once the terminal is restored: its restored lines on out,
// its explanation on err, each as a message (control bytes made visible).
void PrintProgramEnd(const ProgramEnd& end, std::FILE* out, std::FILE* err);
