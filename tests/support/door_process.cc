#include "support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace kesto::testing {
namespace {

using Clock = std::chrono::steady_clock;

int OpenOrNull(const std::string& path, int flags) {
  const int fd = ::open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + (path.empty() ? "/dev/null" : path));
  return fd;
}

// An entry without '=' is taken whole as the name, because substr then gets npos as its length.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// base with every entry of over put on it, later entries winning.
std::vector<std::string> Overlay(std::vector<std::string> base,
                                 const std::vector<std::string>& over) {
  for (const std::string& e : over) {
    const std::string name = NameOf(e);
    // Erasing before adding also drops an earlier entry from over: base A=1 with over A=2, A=3
    // ends with A=3 alone.
    std::erase_if(base, [&](const std::string& b) { return NameOf(b) == name; });
    base.push_back(e);
  }
  return base;
}

// In the child after fork: only async-signal-safe calls from here on.
void Place(int from, int to) {
  // dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag is
  // cleared by hand; a copy made by dup2 starts without it.
  if (from == to) {
    ::fcntl(to, F_SETFD, 0);  // kept across exec
  } else {
    ::dup2(from, to);
  }
}

int MillisecondsLeft(Clock::time_point deadline) {
  // Rounded up: a read given the time left waits until the deadline, not just short of it.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, since a negative timeout would make poll wait without limit. With
  // 0.2 ms left the result is 1.
  return left > 0 ? static_cast<int>(left) : 0;
}

constexpr size_t kReadChunk = 4096;

// Waits up to timeout_ms for bytes on fd and appends up to max of them to *got.
bool ReadAvailable(int fd, int timeout_ms, size_t max, std::string* got) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  char buf[kReadChunk];
  ssize_t n;
  do {
    n = ::read(fd, buf, std::min(max, sizeof buf));
  } while (n < 0 && errno == EINTR);
  // Zero is end of file. An error counts as a closed line too, such as the EIO a pty master gives
  // once nobody holds the slave.
  if (n <= 0) return false;
  got->append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::string ProgramPath(const std::string& name) { return std::string(KESTO_BIN_DIR) + "/" + name; }

std::vector<std::string> EnvironmentOf(const std::map<std::string, std::string>& vars) {
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

pid_t StartProcess(const ProcessSpec& spec) {
  if (spec.argv.empty()) throw std::runtime_error("no program to start");
  // Everything the child needs is built before fork.
  std::vector<std::string> own;
  if (!spec.env) {
    for (char** e = environ; *e != nullptr; ++e) own.emplace_back(*e);
  }
  std::vector<std::string> env_text = Overlay(spec.env ? *spec.env : own, spec.extra_env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (const std::string& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const int max_fd = (open_max > 0 && open_max < 65536) ? static_cast<int>(open_max) : 65536;

  const int in_fd = spec.in_fd >= 0 ? spec.in_fd : OpenOrNull("", O_RDONLY);
  const int out_fd = spec.out_fd >= 0 ? spec.out_fd : OpenOrNull("", O_WRONLY);
  const int err_fd = OpenOrNull(spec.stderr_path, O_WRONLY | O_CREAT | O_TRUNC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // It dies with the test program (a runner's kill at its time limit included).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(125);
    if (spec.terminal_session) {
      ::setsid();
      ::ioctl(in_fd, TIOCSCTTY, 0);
    } else {
      // Own process group, so a kill at the deadline reaches anything the child starts.
      ::setpgid(0, 0);
    }
    if (::chdir(spec.dir.c_str()) != 0) ::_exit(126);
    Place(in_fd, 0);
    Place(out_fd, 1);
    Place(err_fd, 2);
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
    {
      for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
    }
    // execvp looks the program up in the child's own PATH.
    environ = envp.data();
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  const int fork_errno = errno;
  if (pid > 0 && !spec.terminal_session) ::setpgid(pid, pid);  // either side may get there first
  if (spec.in_fd < 0) ::close(in_fd);
  if (spec.out_fd < 0) ::close(out_fd);
  ::close(err_fd);
  if (pid < 0) throw std::runtime_error("fork failed: errno " + std::to_string(fork_errno));
  return pid;
}

// WNOHANG makes waitpid return 0 while the child runs, and an error gives -1; neither equals pid,
// so both read as not ended.
bool Reaped(pid_t pid, int* status) {
  pid_t r;
  do {
    r = ::waitpid(pid, status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r == pid;
}

void KillAndReap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // before it had a group of its own
  int status = 0;
  // Blocks until the killed child is collected, so that no zombie stays. Only an interrupted wait
  // is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int WaitExit(pid_t pid, int timeout_ms, const std::function<void()>& while_waiting,
             bool* left_running) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (left_running) *left_running = false;
  for (;;) {
    int status = 0;
    // Looking before the deadline check means that a child which has already ended gives its exit
    // code even with timeout_ms 0.
    if (Reaped(pid, &status)) {
      if (left_running) *left_running = ::kill(-pid, 0) == 0;
      ::kill(-pid, SIGKILL);  // whatever it left behind
      // Exit codes end at 255, so the two ranges cannot meet: a child ended by SIGKILL (9) gives
      // 1009.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) {
      KillAndReap(pid);
      return -1;
    }
    if (while_waiting) {
      // There is no sleep on this path: the callback sets the pace, and one that returns at once
      // makes the loop spin.
      while_waiting();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

int Process::Wait(int timeout_ms, const std::function<void()>& while_waiting,
                  bool* left_running) {
  if (pid_ <= 0) return -1;
  // pid_ is cleared before the wait, so a later Stop or the destructor cannot signal a number
  // already reaped.
  return WaitExit(std::exchange(pid_, -1), timeout_ms, while_waiting, left_running);
}

void Process::Stop() {
  if (pid_ > 0) KillAndReap(std::exchange(pid_, -1));
}

bool ReadSome(int fd, int timeout_ms, std::string* got) {
  return ReadAvailable(fd, timeout_ms, kReadChunk, got);
}

std::string ReadUntil(int fd, const std::string& want, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string got;
  // The whole text is searched after each read, so a match split over two reads is found. Bytes
  // that came after it in the same read are returned as well.
  while (got.find(want) == std::string::npos) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || !ReadSome(fd, left, &got)) break;
  }
  return got;
}

std::string ReadThrough(int fd, const std::string& want, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string got;
  // With one byte added at a time, a match can first appear only at the very end, so ends_with is
  // enough.
  while (!got.ends_with(want)) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0 || !ReadAvailable(fd, left, 1, &got)) break;
  }
  return got;
}

bool Send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A socket whose far end has gone fails with EPIPE here instead of ending the whole test
    // program by SIGPIPE with no word of which call went; a pipe or terminal takes write().
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The modes are saved before any child gets the slave, so before() can be compared with Now()
// later. Both ends are close-on-exec; a child gets the slave only as a standard descriptor.
Pty::Pty() {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &before_);
}

Pty::~Pty() {
  CloseMaster();
  CloseSlave();
}

termios Pty::Now() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

void Pty::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // With -1 stored, the destructor can call this again without closing a number that has since
  // been given to another descriptor.
  master_ = -1;
}

void Pty::CloseSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

// The control characters in c_cc are not compared, so a changed interrupt key alone still counts
// as the same modes.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

}  // namespace kesto::testing
