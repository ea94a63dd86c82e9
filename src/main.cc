// The door's entry point: the host layer around one session.
#include <cstdio>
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

namespace {

constexpr char kUsage[] =
    "Usage: kesto [switches] [suffix]\n"
    "       kesto --help | --version\n"
    "\n"
    "KESTO " KESTO_VERSION ", the mail packet door for the GT bulletin board system. The board\n"
    "starts it for one caller, in the board's directory, with the caller's line on standard\n"
    "input and output and GTPATH naming the node's home (GT.CNF, GTUSER.BBS, KESTO.CNF).\n"
    "\n"
    "switches  one word of letters in any order and case:\n"
    "  D  switch the console redirector off and on around every transfer\n"
    "  E  conceal area directories in the packet\n"
    "  G  offer Ymodem-G in the configuration menu\n"
    "  H  offer Goodbye at the main menu; hang up after an unattended download\n"
    "  L  read USER.CTL from the GT.CNF LR directory\n"
    "  M  Zmodem transfers use z -m\n"
    "  Q  replace the byte DEh by | in imported replies\n"
    "  S  handshake slow instead of bo for the protocol driver\n"
    "  T  test mode: every transfer counts as failed\n"
    "  W  show GTBYE.CBS / GTBYE.BBS before hanging up\n"
    "suffix    appended to the node's work directory name (only with exactly two arguments)\n"
    "\n"
    "Exit status: 0 for every ordinary end; after a failed file operation the DOS error\n"
    "number (2 file not found, 3 path not found, 5 access denied, 101 write error, ...),\n"
    "with one line on standard error saying what failed. See kesto(1).\n";

const char* DosErrorMeaning(int code) {
  switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 8: return "not enough memory";
    case 100: return "read error";
    case 101: return "write error or disk full";
    case 103: return "file not open";
    default: return "I/O error";
  }
}

// The sysop's one line about a run that did not serve the caller. Standard error is the
// board's (its log or journal); the caller's line is standard output.
void TellSysop(const kesto::DoorSession& session, int status) {
  std::string line;
  if (status != 0) {
    line = "cannot " + (session.Doing.empty() ? std::string("go on with the session") : session.Doing) +
           ": DOS error " + std::to_string(status) + " (" + DosErrorMeaning(status) + ")";
  } else {
    line = session.SysopNote;
  }
  if (!line.empty()) std::fprintf(stderr, "kesto: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kesto;
  // Asked from a shell: answered without touching a board (no screen, no log, no files).
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--version")) {
    const bool help = std::string(argv[1]) == "--help";
    std::fputs(help ? kUsage : "kesto " KESTO_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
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
    TellSysop(session, status);
  }
  line.reset();
  return status;
}
