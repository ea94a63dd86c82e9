/*
 * Runs one or two children to their end under a shared time limit and fills in a ChildResult for
 * each. Start maps a ChildSpec onto StartProcess; WaitAll then polls the pids in turn until the
 * last one is reaped. The parent closes its own copies of the descriptors before it waits, because
 * a socket end still open here would keep one child from seeing end of file when the other ends.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace kesto::testing {
namespace {

pid_t Start(const ChildSpec& spec, int in_fd, int out_fd,
            const std::vector<std::string>& extra_env = {}) {
  ProcessSpec p;
  p.argv = spec.argv;
  p.dir = spec.dir;
  p.in_fd = in_fd;
  p.out_fd = out_fd;
  p.stderr_path = spec.stderr_path;
  p.extra_env = extra_env;
  return StartProcess(p);
}

// Waits for every pid until the deadline, then kills the groups still running.
void WaitAll(const std::vector<pid_t>& pids, int timeout_seconds,
             std::vector<ChildResult*> results, int terminate_first_after_ms = -1) {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(timeout_seconds);
  // A negative delay counts as already sent, so no SIGTERM goes out.
  bool terminated = terminate_first_after_ms < 0;
  std::vector<bool> done(pids.size(), false);
  size_t remaining = pids.size();
  bool killed = false;
  while (remaining > 0) {
    for (size_t i = 0; i < pids.size(); ++i) {
      if (done[i]) continue;
      int status = 0;
      // The group is probed only after the reap: an unreaped child still belongs to its group and
      // would look like a process left behind.
      if (Reaped(pids[i], &status)) {
        done[i] = true;
        --remaining;
        results[i]->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        results[i]->timed_out = killed;
        results[i]->seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Anything the child left running in its group.
        results[i]->left_processes = ::kill(-pids[i], 0) == 0;
        ::kill(-pids[i], SIGKILL);
      }
    }
    if (remaining == 0) break;
    if (!terminated && std::chrono::steady_clock::now() >
                           start + std::chrono::milliseconds(terminate_first_after_ms)) {
      // A pid already reaped is left alone, since its number may belong to another process by now.
      if (!done[0]) ::kill(pids[0], SIGTERM);
      terminated = true;
    }
    if (!killed && std::chrono::steady_clock::now() > deadline) {
      for (size_t i = 0; i < pids.size(); ++i) {
        if (!done[i]) ::kill(-pids[i], SIGKILL);
      }
      // The loop goes on after the kill, as each child must still be reaped to get its result; the
      // flag keeps the kill from being repeated.
      killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ChildResult RunChild(const ChildSpec& spec, int timeout_seconds, const std::string& stdout_path,
                     const std::vector<std::string>& extra_env) {
  int out_fd = -1;
  if (!stdout_path.empty()) {
    out_fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0) throw std::runtime_error("cannot open " + stdout_path);
  }
  const pid_t pid = Start(spec, -1, out_fd, extra_env);
  if (out_fd >= 0) ::close(out_fd);
  ChildResult result;
  WaitAll({pid}, timeout_seconds, {&result});
  return result;
}

void RunConnected(const ChildSpec& a, const ChildSpec& b, int timeout_seconds,
                  ChildResult* result_a, ChildResult* result_b, int terminate_a_after_ms) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  const pid_t pa = Start(a, fds[0], fds[0]);
  pid_t pb = -1;
  try {
    pb = Start(b, fds[1], fds[1]);
  } catch (...) {
    // The first child is already running when the second cannot be started, so it is ended here
    // before the exception goes on.
    KillAndReap(pa);
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[0]);
  ::close(fds[1]);
  WaitAll({pa, pb}, timeout_seconds, {result_a, result_b}, terminate_a_after_ms);
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // When std::system itself fails it returns -1, which does not count as a normal exit and so
  // gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kesto::testing
