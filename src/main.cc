// The door's entry point: the host layer around one session.
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_env.h"
#include "platform/posix_line.h"
#include "session/door_session.h"
#include "door/main_menu.h"

int main(int argc, char** argv) {
  using namespace kesto;
  // Even a way out no one planned for gives the caller's terminal back.
  std::set_terminate([] {
    RestoreTerminal();
    std::abort();
  });
  std::map<std::string, std::string> vars = ProcessEnvironment();
  const std::string start_dir = ProcessWorkingDirectory();
  // Drive C: defaults to the directory the door was started in; children start elsewhere (in
  // the work directory), so they are told where the door's C: is.
  vars.emplace("KESTO_DRIVE_C", start_dir);
  std::unique_ptr<Env> env = NewPosixEnv(PosixEnvOptions{vars, start_dir});
  // The line puts a terminal into raw mode and gives it back when it is destroyed, on every
  // ordinary way out; strict failures unwind here too.
  std::unique_ptr<Line> line = NewPosixLine(0, 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status;
  {
    DoorSession session(*env, *line, std::move(args));
    status = RunDoor(session);
  }
  line.reset();
  return status;
}
