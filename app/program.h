#pragma once
// The real program around the installer: the command line, the terminal, the keyboard, the
// clock and the host files, set up before the installer runs and restored on every way out.

#include <cstdio>

struct ProgramEnd;

// The screens have no terminal that can show them (sysexits' EX_UNAVAILABLE): the same command
// line may run in a terminal, so it is no usage error, and it is no DOS error number.
constexpr int kExitNoTerminal = 69;
// The system refused what every run needs: the working directory, the signal handlers
// (sysexits' EX_OSERR).
constexpr int kExitSystem = 71;

// Parses the command line. With a command word, runs the installer's command on a machine
// without a terminal. Otherwise builds the machine bound to the terminal, runs the main menu
// on it, gives the terminal back and tells on stderr which files the run changed. Returns the
// exit code: 0 after the menu returns, the code of a ProgramEnd or of a command, kExitUsage
// for a bad command line, kExitNoTerminal, kExitSystem, 128 + the signal's number for SIGINT,
// SIGTERM and SIGHUP, 101 when a write to standard output failed in a run that would have ended
// with 0. Every other signal that ends the program ends it by that signal, after what was changed
// is put back.
int RunProgram(int argc, char** argv);

// Prints what a ProgramEnd holds once the terminal is restored: its restored lines on out,
// its explanation on err, each as a message (control bytes made visible).
void PrintProgramEnd(const ProgramEnd& end, std::FILE* out, std::FILE* err);
