// Program entry: brings up the console and file services, runs the main menu until the
// operator leaves it, and ends with exit code 0.

#include "host/program.h"
#include "installer/installer.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv, MainMenu);
}
