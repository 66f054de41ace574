// The program's entry: the installer's screens, or with a command word a command for
// scripts (app/program.h).

#include "app/program.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv);
}
