#include "platform/posix_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "platform/line_signals.h"

namespace kesto {

namespace {

// The terminal to put back on every way out (RestoreTerminal), and how it was.
std::atomic<int> g_raw_tty_fd{-1};
struct termios g_saved_tty;

enum class ModemKind { kSerial, kSocket, kTerminal, kOther };

enum class Intake {
  kGot,         // at least one byte queued
  kNothing,     // nothing there (only without waiting)
  kEmptyRead,   // a line-mode terminal read gave 0 bytes (end-of-file key)
  kEnded,       // the input ended, or a signal came
};

class PosixLine : public Line {
 public:
  PosixLine(int in_fd, int out_fd)
      : in_fd_(in_fd), out_fd_(out_fd), signal_base_(LineSignalCount()) {
    int bits = 0;
    struct stat st;
    if (::ioctl(in_fd_, TIOCMGET, &bits) == 0) {
      kind_ = ModemKind::kSerial;
    } else if (::fstat(in_fd_, &st) == 0 && S_ISSOCK(st.st_mode)) {
      kind_ = ModemKind::kSocket;
    } else if (::isatty(in_fd_)) {
      kind_ = ModemKind::kTerminal;
    }
    OpenPrivateOutput();
    if (::isatty(in_fd_) && ::tcgetattr(in_fd_, &saved_) == 0) {
      raw_ = saved_;
      raw_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                             IGNCR | ICRNL | IXON | IXOFF | IXANY);
      raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
      raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
      raw_.c_cflag |= CS8;
      raw_.c_cc[VMIN] = 1;
      raw_.c_cc[VTIME] = 0;
      // One line of ordinary input: the raw settings plus line editing and echo.
      line_ = raw_;
      line_.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
      line_.c_iflag |= ICRNL;
      line_.c_oflag |= OPOST | ONLCR;
      for (int i = 0; i < NCCS; ++i) line_.c_cc[i] = saved_.c_cc[i];
      if (SetTerminal(raw_)) {
        tty_ = true;
        g_saved_tty = saved_;
        g_raw_tty_fd.store(in_fd_);
        static std::once_flag once;
        std::call_once(once, [] { std::atexit(RestoreTerminal); });
      }
    }
  }

  ~PosixLine() override {
    if (nb_fd_ >= 0) ::close(nb_fd_);
    if (!tty_) return;
    // Skipped when RestoreTerminal already put this terminal back.
    int expected = in_fd_;
    if (g_raw_tty_fd.compare_exchange_strong(expected, -1) || expected != -1) {
      SetTerminal(saved_);
    }
  }

  bool ReadByte(uint8_t* b) override {
    if (Signalled() || broken_) return false;
    if (queue_.empty()) {
      if (ended_) return false;
      // One byte at a time: whatever the door has not asked for stays in the input for the
      // programs it starts.
      if (Fill(true, 1, false) != Intake::kGot) return false;
    }
    *b = queue_.front();
    queue_.pop_front();
    return true;
  }

  bool DiscardLine() override {
    if (Signalled() || broken_) return false;
    while (!queue_.empty()) {
      uint8_t b = queue_.front();
      queue_.pop_front();
      if (b == '\r' || b == '\n') return true;
    }
    if (ended_) return false;
    if (tty_) return DiscardTerminalLine();
    for (;;) {
      if (Fill(true, 1, false) != Intake::kGot) return false;
      uint8_t b = queue_.front();
      queue_.pop_front();
      if (b == '\r' || b == '\n') return true;
    }
  }

  uint8_t LastArrivedByte() override {
    if (!ended_) {
      while (Fill(false, 4096, false) == Intake::kGot) {
      }
    }
    return last_arrived_;
  }

  // A failed write marks the line gone too: on a port whose carrier line still reads high,
  // or whose input never ends, nothing else would end the session of a caller who is gone.
  bool Gone() override { return Signalled() || broken_ || (ended_ && queue_.empty()); }

  Status Write(const void* data, size_t n) override {
    if (broken_) return Status::Ok();
    // The door's own writes never block in the kernel: a wait for room is a poll that a
    // hang-up or termination signal ends, after which what the line cannot take at once is
    // dropped. The file description is shared (with the board, and with the input on a
    // terminal), so its flags are left alone where the door has a way of its own to write
    // without waiting; only where it has none is it non-blocking, for the length of this call.
    std::optional<NonBlocking> scope;
    if (output_ == Output::kShared) scope.emplace(out_fd_);
    const int fd = output_ == Output::kPrivate ? nb_fd_ : out_fd_;
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      ssize_t w = output_ == Output::kSocket
                      ? ::send(fd, p + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL)
                      : ::write(fd, p + done, n - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        continue;
      }
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (Signalled()) return Status::Ok();
        WaitWritable();
        continue;
      }
      if (w < 0 && (errno == EPIPE || errno == EIO || errno == ECONNRESET || errno == ENXIO ||
                    errno == ENOTCONN || errno == ESHUTDOWN)) {
        broken_ = true;
        return Status::Ok();
      }
      return Status::Error(kDosWriteError);
    }
    return Status::Ok();
  }

  bool CarrierDetected() override {
    if (Signalled()) return false;
    switch (kind_) {
      case ModemKind::kSerial: {
        int bits = 0;
        return ::ioctl(in_fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) != 0;
      }
      case ModemKind::kSocket:
        return !dtr_dropped_ && SocketOpen();
      case ModemKind::kTerminal:
        return !dtr_dropped_ && InputOpen();
      case ModemKind::kOther:
        return InputOpen();
    }
    return false;
  }

  void SetDtr(bool on) override {
    switch (kind_) {
      case ModemKind::kSerial: {
        int bit = TIOCM_DTR;
        ::ioctl(in_fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
        break;
      }
      case ModemKind::kSocket:
        // The connection is shut down for good: bytes the caller sent before still queued
        // are no carrier.
        if (!on) {
          ::shutdown(in_fd_, SHUT_RDWR);
          dtr_dropped_ = true;
        }
        break;
      case ModemKind::kTerminal:
        // A pseudo-terminal has no modem lines: dropping DTR is the hang-up itself, and the
        // service holding its other end closes the caller's connection once the door ends.
        // Waiting for the caller to go instead would keep the caller on the line.
        if (!on) dtr_dropped_ = true;
        break;
      case ModemKind::kOther:
        break;
    }
  }

  void SendByteDirect(uint8_t b) override { IgnoreStatus(Write(&b, 1)); }

 private:
  bool Signalled() const { return LineSignalCount() != signal_base_; }

  bool SetTerminal(const struct termios& t) {
    while (::tcsetattr(in_fd_, TCSANOW, &t) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // Reads up to max bytes into the queue, first waiting for them when wait is set. A read of
  // 0 bytes is the end of the input, except in line mode on a terminal (end-of-file key).
  Intake Fill(bool wait, size_t max, bool line_mode) {
    for (;;) {
      if (Signalled()) return Intake::kEnded;
      struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {LineSignalFd(), POLLIN, 0}};
      nfds_t n = fds[1].fd >= 0 ? 2 : 1;
      int r = ::poll(fds, n, wait ? -1 : 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        ended_ = true;
        return Intake::kEnded;
      }
      if (r == 0) return Intake::kNothing;
      if (n == 2 && fds[1].revents != 0) {
        DrainLineSignalPipe();  // Signalled() decides; an old wake-up just loops
        if (fds[0].revents == 0) continue;
      }
      if (fds[0].revents == 0) continue;
      uint8_t buf[4096];
      if (max > sizeof buf) max = sizeof buf;
      ssize_t got = ::read(in_fd_, buf, max);
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) queue_.push_back(buf[i]);
        last_arrived_ = buf[got - 1];
        return Intake::kGot;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!wait && errno != EINTR) return Intake::kNothing;
        continue;
      }
      if (got == 0 && line_mode) return Intake::kEmptyRead;
      ended_ = true;  // end of input, a hung-up terminal (EIO), or a broken connection
      return Intake::kEnded;
    }
  }

  bool DiscardTerminalLine() {
    SetTerminal(line_);
    bool ok = false;
    for (;;) {
      Intake in = Fill(true, 256, true);
      if (in == Intake::kEmptyRead) {
        ok = true;
        break;
      }
      if (in != Intake::kGot) break;
      bool end = false;
      while (!queue_.empty() && !end) {
        uint8_t b = queue_.front();
        queue_.pop_front();
        end = b == '\r' || b == '\n';
      }
      if (end) {
        ok = true;
        break;
      }
    }
    SetTerminal(raw_);
    return ok;
  }

  // A socket is open while the far side has not closed: queued or waiting data counts as
  // open; the peek neither consumes nor waits.
  bool SocketOpen() {
    if (!queue_.empty()) return true;
    if (ended_) return false;
    for (;;) {
      char b;
      ssize_t r = ::recv(in_fd_, &b, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r > 0) return true;
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      ended_ = true;
      return false;
    }
  }

  // Any other input is open until it ends. While the far side is there nothing is taken
  // in; once it has hung up, what it left is queued and counts as still open.
  bool InputOpen() {
    if (!queue_.empty()) return true;
    if (ended_) return false;
    struct pollfd fd = {in_fd_, POLLIN, 0};
    int r;
    do {
      r = ::poll(&fd, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r > 0 && (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      if ((fd.revents & POLLNVAL) != 0) ended_ = true;
      while (!ended_ && Fill(false, 4096, false) == Intake::kGot) {
      }
      return !queue_.empty() || !ended_;
    }
    return true;
  }

  // Returns when the output may take bytes (or has failed), or when a signal came.
  void WaitWritable() {
    struct pollfd fds[2] = {{out_fd_, POLLOUT, 0}, {LineSignalFd(), POLLIN, 0}};
    nfds_t n = fds[1].fd >= 0 ? 2 : 1;
    if (::poll(fds, n, -1) > 0 && n == 2 && fds[1].revents != 0) DrainLineSignalPipe();
  }

  // How a write reaches the caller without ever waiting in the kernel.
  enum class Output {
    kSocket,   // send() asks for it per call
    kRegular,  // a regular file never makes a write wait for a reader
    kPrivate,  // a description of the door's own on the same pipe or terminal, non-blocking
    kShared,   // none of these: the shared description is made non-blocking per write
  };

  // A pipe or terminal opened again through /proc gives the door a description of its own,
  // so O_NONBLOCK there touches no one else's descriptor and costs no call per write.
  void OpenPrivateOutput() {
    struct stat out;
    if (::fstat(out_fd_, &out) != 0) return;
    if (S_ISSOCK(out.st_mode)) {
      output_ = Output::kSocket;
      // A screen goes out as one write; on TCP it must not then wait for the caller's
      // delayed acknowledgement of the one before. Other sockets refuse the option.
      int on = 1;
      ::setsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return;
    }
    if (S_ISREG(out.st_mode)) {
      output_ = Output::kRegular;
      return;
    }
    if (!S_ISFIFO(out.st_mode) && !S_ISCHR(out.st_mode)) return;
    const std::string path = "/proc/self/fd/" + std::to_string(out_fd_);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    struct stat mine;
    if (::fstat(fd, &mine) != 0 || mine.st_dev != out.st_dev || mine.st_ino != out.st_ino) {
      ::close(fd);
      return;
    }
    nb_fd_ = fd;
    output_ = Output::kPrivate;
  }

  // O_NONBLOCK on a descriptor for one scope, put back as it was; a descriptor whose flags
  // cannot be read or set stays as it is (its writes then block as before).
  class NonBlocking {
   public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
      if (flags_ < 0 || (flags_ & O_NONBLOCK) != 0 ||
          ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) != 0) {
        flags_ = -1;
      }
    }
    ~NonBlocking() {
      if (flags_ >= 0) ::fcntl(fd_, F_SETFL, flags_);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

   private:
    const int fd_;
    int flags_;
  };

  const int in_fd_;
  const int out_fd_;
  const unsigned signal_base_;
  ModemKind kind_ = ModemKind::kOther;
  bool tty_ = false;
  struct termios saved_ {};
  struct termios raw_ {};
  struct termios line_ {};
  std::deque<uint8_t> queue_;
  uint8_t last_arrived_ = 0;
  bool ended_ = false;   // the input ended (bytes may still be queued)
  bool broken_ = false;  // the output failed as a closed line does: writes are dropped
  bool dtr_dropped_ = false;  // a socket or terminal hung up by DTR off: no carrier from then on
  Output output_ = Output::kShared;
  int nb_fd_ = -1;  // the private description (Output::kPrivate)
};

}  // namespace

std::unique_ptr<Line> NewPosixLine(int in_fd, int out_fd) {
  InstallLineSignals();
  return std::make_unique<PosixLine>(in_fd, out_fd);
}

void RestoreTerminal() {
  int fd = g_raw_tty_fd.exchange(-1);
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &g_saved_tty);
}

}  // namespace kesto
