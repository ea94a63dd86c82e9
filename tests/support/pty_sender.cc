#include "support/pty_sender.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kesto::testing {

PtySender::PtySender(int line, const std::string& dir, const std::vector<std::string>& sz_args,
                     bool hang_up_at_zfin, std::function<void()> at_zfin)
    : line_(line), hang_up_(hang_up_at_zfin), at_zfin_(std::move(at_zfin)) {
  // A terminal program sets its line raw before it starts sz on it (minicom does; so does
  // socat's "rawer").
  termios raw = pty_.before();
  ::cfmakeraw(&raw);
  ::tcsetattr(pty_.slave(), TCSANOW, &raw);
  ProcessSpec spec;
  spec.argv = {"/usr/bin/sz"};
  spec.argv.insert(spec.argv.end(), sz_args.begin(), sz_args.end());
  spec.dir = dir;
  spec.in_fd = spec.out_fd = pty_.slave();
  sz_ = Process(spec);
  pty_.CloseSlave();
  relay_ = std::thread([this] { Relay(); });
}

PtySender::~PtySender() {
  Stop();
  sz_.Stop();
}

int PtySender::WaitSender(int timeout_ms) {
  int code = sz_.Wait(timeout_ms);
  sender_ended_ = Clock::now();
  return code;
}

void PtySender::Stop() {
  stop_ = true;
  if (relay_.joinable()) relay_.join();
  if (line_ >= 0) ::close(line_);
  line_ = -1;
}

void PtySender::Relay() {
  const std::string zfin = "**\x18" "B08";
  std::string seen;  // the door's side, for the ZFIN
  char buf[8192];
  // Bounded: every test using it ends well within this.
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  while (!stop_ && Clock::now() < deadline) {
    pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {line_, POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(pty_.master(), buf, sizeof buf);
      if (n > 0) {
        if (!Send(line_, std::string(buf, static_cast<size_t>(n)))) return;
      } else if (n < 0 && errno == EIO) {
        // sz closed the terminal; go on carrying the door's side until told to stop.
        ::usleep(20000);
      }
    }
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(line_, buf, sizeof buf);
      if (n <= 0) return;
      seen.append(buf, static_cast<size_t>(n));
      bool zfin_now = false;
      if (!saw_zfin_ && seen.find(zfin) != std::string::npos) {
        zfin_at_ = Clock::now().time_since_epoch().count();
        saw_zfin_ = true;
        zfin_now = true;
      }
      if (seen.size() > 64) seen.erase(0, seen.size() - 16);
      if (zfin_now && hang_up_) {
        ::close(line_);
        line_ = -1;
        if (at_zfin_) at_zfin_();
        return;
      }
      if (zfin_now && at_zfin_) at_zfin_();
      ssize_t off = 0;
      while (off < n) {
        ssize_t w = ::write(pty_.master(), buf + off, static_cast<size_t>(n - off));
        if (w <= 0) break;
        off += w;
      }
    }
  }
}

}  // namespace kesto::testing
