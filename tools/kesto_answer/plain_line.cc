#include "kesto_answer/plain_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "caller_line/telnet_line.h"

namespace kesto {

long PlainLine::Read(unsigned char* buf, size_t len, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (hung_up_->load()) return -1;
    int wait = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return 0;
      wait = static_cast<int>(left.count());
    }
    pollfd p{in_, POLLIN, 0};
    const int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) continue;  // the deadline is looked at again above
    const ssize_t n = read(in_, buf, len);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return -1;
    return n;
  }
}

bool PlainLine::Write(const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = write(out_, p, len);
    if (n < 0 && errno == EINTR) {
      if (hung_up_->load()) return false;
      continue;
    }
    if (n <= 0) return false;
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int PlainLine::RunDoor(const std::function<pid_t(int, int)>& start,
                       const std::function<int(pid_t)>& wait) {
  std::unique_ptr<CallerLine> relay = MakePlainRelayLine(in_, out_);
  if (!relay) return -1;
  relay->SetWatch(watch_);
  return relay->RunDoor(start, wait);
}

}  // namespace kesto
