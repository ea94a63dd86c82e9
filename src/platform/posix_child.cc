#include "platform/posix_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line_signals.h"

namespace kesto {

namespace {

uint16_t StartError(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosFileNotFound;
    case ENOMEM:
    case EAGAIN:
    case E2BIG:
    case EMFILE:
    case ENFILE:
      return kDosNotEnoughMemory;
    default:
      return kDosAccessDenied;  // EACCES, EPERM, ENOEXEC, ETXTBSY, ...
  }
}

// In the child after fork: only async-signal-safe calls. Marks every descriptor above 2
// close-on-exec (the error pipe is already), restores default signal handling, enters cwd
// and executes. On failure reports errno through the pipe.
[[noreturn]] void ExecChild(const char* program, char* const* argv, char* const* envp,
                            const char* cwd, int error_fd, int max_fd) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
  {
    for (int fd = 3; fd < max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGPIPE, &dfl, nullptr);
  ::sigaction(SIGHUP, &dfl, nullptr);
  ::sigaction(SIGTERM, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = 0;
  if (::chdir(cwd) != 0) {
    err = errno;
  } else {
    ::execve(program, argv, envp);
    err = errno;
  }
  while (::write(error_fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Waits for pid, passing on as SIGTERM every hang-up or termination signal counted after
// `seen`.
int WaitForChild(pid_t pid, unsigned seen) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  int status = 0;
  for (;;) {
    unsigned now = LineSignalCount();
    if (now != seen) {
      seen = now;
      ::kill(pid, SIGTERM);
    }
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      status = 0;
      break;
    }
    // Sleep until the child ends or a signal comes; without a process descriptor, look
    // again every 20 ms.
    struct pollfd fds[2];
    int n = 0;
    if (pidfd >= 0) fds[n++] = {pidfd, POLLIN, 0};
    if (LineSignalFd() >= 0) fds[n++] = {LineSignalFd(), POLLIN, 0};
    int timeout = pidfd >= 0 ? -1 : 20;
    if (::poll(fds, static_cast<nfds_t>(n), timeout) > 0) DrainLineSignalPipe();
  }
  if (pidfd >= 0) ::close(pidfd);
  return status;
}

}  // namespace

std::vector<std::string> SplitCommandTail(const std::string& tail) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    if (j > i) args.push_back(tail.substr(i, j - i));
    i = j;
  }
  return args;
}

Status RunHostChild(const std::string& host_program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& vars, const std::string& cwd,
                    uint16_t* exit_status) {
  *exit_status = 0;
  // Everything the child needs is built before fork: after it only async-signal-safe calls.
  std::vector<std::string> env_text;
  env_text.reserve(vars.size());
  for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(host_program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  long open_max = ::sysconf(_SC_OPEN_MAX);
  int max_fd = (open_max > 0 && open_max < 65536) ? static_cast<int>(open_max) : 65536;

  const unsigned signals_before = LineSignalCount();
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Status::Error(kDosNotEnoughMemory);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return Status::Error(kDosNotEnoughMemory);
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    ExecChild(host_program.c_str(), argv.data(), envp.data(), cwd.c_str(), pipe_fds[1], max_fd);
  }
  ::close(pipe_fds[1]);

  // The pipe closes on a successful exec; an errno arrives when the start failed.
  int err = 0;
  ssize_t got;
  do {
    got = ::read(pipe_fds[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  ::close(pipe_fds[0]);

  int status = WaitForChild(pid, signals_before);
  if (got == static_cast<ssize_t>(sizeof err)) return Status::Error(StartError(err));

  if (WIFEXITED(status)) {
    *exit_status = static_cast<uint16_t>(WEXITSTATUS(status) & 0xFF);
  } else if (WIFSIGNALED(status)) {
    *exit_status = static_cast<uint16_t>((WTERMSIG(status) & 0xFF) << 8);
  }
  return Status::Ok();
}

}  // namespace kesto
