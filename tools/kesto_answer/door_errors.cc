#include "kesto_answer/door_errors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kesto {

namespace {

constexpr size_t kMaxLine = 1024;
constexpr int kLingerMs = 200;  // after the door ended, for a last line still in the pipe
constexpr int kMaxLingerMs = 1000;  // however much a program the door left behind writes

}  // namespace

int DoorErrors::Start() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  reader_ = std::thread([this] { Pass(); });
  return write_fd_;
}

void DoorErrors::Started() {
  if (write_fd_ >= 0) close(write_fd_);
  write_fd_ = -1;
}

void DoorErrors::Finish() {
  Started();
  door_ended_ = true;
  if (reader_.joinable()) reader_.join();
  if (read_fd_ >= 0) close(read_fd_);
  read_fd_ = -1;
}

void DoorErrors::Line(const std::string& text) {
  if (text.empty()) return;  // nothing to say, and no time to say it at
  log_.Write(text);
  if (text.compare(0, 7, "kesto: ") == 0) reason_ = text;
}

void DoorErrors::Pass() {
  std::string line;
  char buf[512];
  std::chrono::steady_clock::time_point until{};
  for (;;) {
    if (door_ended_) {
      const auto now = std::chrono::steady_clock::now();
      if (until == std::chrono::steady_clock::time_point{}) {
        until = now + std::chrono::milliseconds(kMaxLingerMs);
      } else if (now > until) {
        break;
      }
    }
    pollfd p{read_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, door_ended_ ? kLingerMs : 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if (door_ended_) break;
      continue;
    }
    const ssize_t n = read(read_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Line(line);
        line.clear();
      } else {
        line.push_back(buf[i]);
        if (line.size() >= kMaxLine) {
          Line(line);
          line.clear();
        }
      }
    }
  }
  if (!line.empty()) Line(line);
}

std::string WithReason(const std::string& reason) {
  return reason.empty() ? std::string() : " (" + reason + ")";
}

}  // namespace kesto
