/*
 * Empties a descriptor by polling and reading in turn, under one fixed deadline that arriving
 * bytes do not extend.
 */
#include "dsz/line_settle.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/line_signals.h"

namespace kesto {

void DiscardUntilQuiet(int fd, int quiet_ms, int limit_ms) {
  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + std::chrono::milliseconds(limit_ms);
  const unsigned signals = LineSignalCount();
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
    if (left <= 0 || LineSignalCount() != signals) return;
    pollfd fds[2] = {{fd, POLLIN, 0}, {LineSignalFd(), POLLIN, 0}};
    const nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    // Each read restarts the quiet wait, capped by the time left: with 300 and 2000, at 1900 ms it
    // waits 100.
    const int r = ::poll(fds, n, static_cast<int>(left < quiet_ms ? left : quiet_ms));
    // The loop's top then sees whether a line signal was counted.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;  // quiet, or the line cannot be polled
    if (n == 2 && fds[1].revents != 0) return;
    char buf[4096];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // At end of input poll keeps reporting ready, so going on would spin until the limit.
    if (got <= 0) return;
  }
}

}  // namespace kesto
