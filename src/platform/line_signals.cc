/*
 * Turns hang-up and termination signals into a running count and a byte in a pipe, both reached
 * through process-wide atomics. Installation stores the pipe's ends before setting the handlers,
 * so the first signal can already wake a poll. Draining empties the pipe but leaves the count.
 */
#include "platform/line_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace kesto {

namespace {

std::atomic<unsigned> g_count{0};
std::atomic<int> g_read_fd{-1};
std::atomic<int> g_write_fd{-1};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

void OnLineSignal(int) {
  // write may change errno under the code this signal interrupted.
  int saved = errno;
  g_count.fetch_add(1, std::memory_order_relaxed);
  int fd = g_write_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    char b = 1;
    ssize_t ignored = ::write(fd, &b, 1);  // a full pipe already wakes every poll
    (void)ignored;
  }
  errno = saved;
}

}  // namespace

void InstallLineSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    // Without O_NONBLOCK a full pipe would hang the handler. If this call fails, signals are still
    // counted.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      g_read_fd.store(fds[0]);
      g_write_fd.store(fds[1]);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnLineSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(SIGHUP, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    struct sigaction ign;
    std::memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ::sigaction(SIGPIPE, &ign, nullptr);
  });
}

unsigned LineSignalCount() { return g_count.load(std::memory_order_relaxed); }

int LineSignalFd() { return g_read_fd.load(); }

void DrainLineSignalPipe() {
  int fd = g_read_fd.load();
  if (fd < 0) return;
  char buf[64];
  // Once the pipe is empty, read gives -1 with EAGAIN, which ends the loop.
  while (::read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace kesto
