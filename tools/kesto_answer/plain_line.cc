#include "kesto_answer/plain_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

#include "caller_line/telnet_line.h"

namespace kesto {

namespace {

// At most this much to a pipe or terminal after POLLOUT: what a pipe is bound to take then.
constexpr size_t kPipeChunk = 512;

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

PlainLine::PlainLine(int in_fd, int out_fd, const std::atomic<bool>* hung_up)
    : in_(in_fd), out_(out_fd), out_socket_(IsSocket(out_fd)), hung_up_(hung_up) {}

long PlainLine::Read(unsigned char* buf, size_t len, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Looked at on each round: a signal that interrupts poll leads back here, so a hang-up set by
    // its handler ends the read.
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
    // End of input is reported as -1, because 0 already means that the time ran out.
    if (n <= 0) return -1;
    return n;
  }
}

// Never a write that blocks: the descriptors are the door's later, so their mode stays as it
// is; a socket takes MSG_DONTWAIT, anything else gets no more after POLLOUT than a pipe
// always takes then.
bool PlainLine::Write(const void* data, size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0 && !gone_) {
    if (hung_up_->load()) break;
    pollfd w{out_, POLLOUT, 0};
    const int wait = WriteWaitMs();
    const int r = wait > 0 ? poll(&w, 1, wait) : 0;
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) NoteStoppedReading();  // the caller took nothing in time
    if (r <= 0) break;
    ssize_t n;
    if (out_socket_) {
      n = send(out_, p, len, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      n = write(out_, p, len < kPipeChunk ? len : kPipeChunk);
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;
    p += n;
    len -= static_cast<size_t>(n);
  }
  if (len > 0) gone_ = true;
  return !gone_;
}

int PlainLine::RunDoor(const std::function<pid_t(int, int)>& start,
                       const std::function<int(pid_t)>& wait) {
  std::unique_ptr<CallerLine> relay = MakePlainRelayLine(in_, out_);
  if (!relay) return -1;
  relay->SetWatch(watch_);
  return relay->RunDoor(start, wait);
}

}  // namespace kesto
