// Program entry: with no command word, brings up the console and file services, runs the
// main menu until the operator leaves it, and ends with exit code 0; with one, runs that
// command for scripts.

#include "host/program.h"
#include "installer/commands.h"
#include "installer/installer.h"

namespace {

int Command(Machine& m, const CommandLine& cl, std::vector<std::string>& out,
            std::vector<std::string>& err) {
  CommandRequest request;
  switch (cl.command) {
    case CommandLine::Command::kInstall:
      request.kind = CommandRequest::Kind::kInstall;
      break;
    case CommandLine::Command::kUninstall:
      request.kind = CommandRequest::Kind::kUninstall;
      break;
    default:
      request.kind = CommandRequest::Kind::kStatus;
      break;
  }
  request.dir = cl.dir;
  request.dryRun = cl.dryRun;
  request.map = cl.map;
  request.unmappable = cl.unmappable;
  request.cIsWorkingDir = cl.cIsWorkingDir;
  CommandResult result = RunCommand(m, request);
  out = std::move(result.out);
  err = std::move(result.err);
  return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  return RunProgram(argc, argv, MainMenu, Command);
}
