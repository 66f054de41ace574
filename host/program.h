#pragma once
// The real program around the installer: the command line, the terminal, the keyboard, the
// clock and the host files, set up before body runs and restored on every way out.

#include <cstdio>
#include <string>
#include <vector>

#include "host/cmdline.h"
#include "machine/console.h"

struct ProgramEnd;

// Runs the command word of cl on m, which has no terminal; leaves the lines for stdout and
// stderr in out and err and returns the exit code.
using CommandBody = int (*)(Machine& m, const CommandLine& cl, std::vector<std::string>& out,
                            std::vector<std::string>& err);

// Parses the command line. With a command word, runs command on a machine without a terminal.
// Otherwise builds the machine bound to the terminal, runs body on it, gives the terminal
// back and tells on stderr which files the run changed. Returns the exit code: 0 after body
// returns, the code of a ProgramEnd, 2 for a bad command line or a missing terminal, 128 + the
// signal's number for SIGINT, SIGTERM and SIGHUP.
int RunProgram(int argc, char** argv, void (*body)(Machine& m), CommandBody command);

// Prints what a ProgramEnd holds once the terminal is restored: its restored lines on out,
// its explanation on err, each as a message (control bytes made visible).
void PrintProgramEnd(const ProgramEnd& end, std::FILE* out, std::FILE* err);
