// Real processes for the process tests: the door, the shipped programs and Debian's tools,
// each started on lines the test holds the other end of. Every read and every wait has a
// deadline; a child that overruns it is killed with everything in its process group, and
// reaped, so no test can hang or leave a process behind.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kesto::testing {

// The program in build/bin.
std::string ProgramPath(const std::string& name);

struct ProcessSpec {
  std::vector<std::string> argv;  // argv[0] is a path or a name looked up in PATH
  std::string dir;                // working directory
  int in_fd = -1;                 // standard input; -1: /dev/null
  int out_fd = -1;                // standard output; -1: /dev/null
  std::string stderr_path;        // created or truncated; empty: /dev/null
  // The child's whole environment ("NAME=value"); unset: the test's own. extra_env is put
  // over either, a name given there replacing the same name's entry.
  std::optional<std::vector<std::string>> env;
  std::vector<std::string> extra_env;
  // A session of its own with in_fd (a terminal) as its controlling terminal, as a caller's
  // line is for a door the board starts on it. Otherwise a process group of its own.
  bool terminal_session = false;
};

// A board's variables as environment entries.
std::vector<std::string> EnvironmentOf(const std::map<std::string, std::string>& vars);

// Starts the child; it dies with the thread that started it (PR_SET_PDEATHSIG), so a test
// program killed at its time limit takes it along. It holds no descriptor of the test's but
// its standard input, output and error. Its process id is also its process group's. Throws std::runtime_error when the
// child cannot be set up; a child that cannot enter its directory exits with 126, one whose
// program cannot be executed with 127.
pid_t StartProcess(const ProcessSpec& spec);

// Waits up to timeout_ms for pid to end: its exit code, or 1000 + the signal that ended it,
// or -1 when the time ran out and it was killed. Either way it is reaped and whatever it left
// running in its group is killed (*left_running, when given, says whether there was any).
// while_waiting, when given, runs between looks (say, to read a line the child would
// otherwise block writing to).
int WaitExit(pid_t pid, int timeout_ms, const std::function<void()>& while_waiting = {},
             bool* left_running = nullptr);

// A started child that is killed and reaped when the test lets go of it before it ended.
class Process {
 public:
  Process() = default;
  explicit Process(const ProcessSpec& spec) : pid_(StartProcess(spec)) {}
  ~Process() { Stop(); }
  Process(Process&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  Process& operator=(Process&& other) noexcept {
    if (this != &other) {
      Stop();
      pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
  }

  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // As WaitExit; the child is gone afterwards (-1 when there was none).
  int Wait(int timeout_ms, const std::function<void()>& while_waiting = {},
           bool* left_running = nullptr);
  // Kills and reaps it now.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// One look: true when pid has ended, with *status as waitpid gave it.
bool Reaped(pid_t pid, int* status);

// Kills pid's process group and pid, and reaps pid; for a child the test gives up on.
void KillAndReap(pid_t pid);

// Waits up to timeout_ms for bytes on fd and appends what one read gives to *got; false
// when none came in time or the line is closed.
bool ReadSome(int fd, int timeout_ms, std::string* got);

// Reads fd until what was read contains want, the line closes or timeout_ms passes; returns
// what was read.
std::string ReadUntil(int fd, const std::string& want, int timeout_ms);

// As ReadUntil, but one byte at a time, so nothing after want is taken from the line: what
// follows is for a protocol program started next.
std::string ReadThrough(int fd, const std::string& want, int timeout_ms);

// Writes all of bytes to fd; false when the line took less or its far end has gone.
bool Send(int fd, const std::string& bytes);

// A pseudo-terminal pair with the slave's modes as they were when it was opened.
class Pty {
 public:
  Pty();  // throws std::runtime_error when no terminal can be had
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  const termios& before() const { return before_; }
  termios Now() const;  // the slave's modes now; needs the slave still open here
  // Leaves the slave to the child it was given to: the test keeps only the master.
  void CloseSlave();
  // The far side hangs up, as a modem does: the terminal is hung up for whoever holds it.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
};

// Input, output, local and control modes alike.
bool SameModes(const termios& a, const termios& b);

}  // namespace kesto::testing
