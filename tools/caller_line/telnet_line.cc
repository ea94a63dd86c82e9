#include "caller_line/telnet_line.h"

#include <errno.h>
#include <fcntl.h>
#include <libtelnet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>

namespace kesto {
namespace {

// One read from either side, and the unit the relay's buffers are counted in: the door's
// output is read only while less than this waits for the caller, the caller's input only
// while nothing waits for the door, so a side that stops reading holds the other one back
// instead of growing a buffer.
constexpr size_t kChunk = 4096;
// Negotiation answers are small; past this much unsent output the caller's input waits too,
// at the log-in as behind the door: a caller who floods requests and never reads the
// answers fills a socket buffer, not our memory.
constexpr size_t kHighWater = 4 * kChunk;
// After the door's end: how long its last texts may take to leave, and how long the caller
// is given to close after our half-close (a close with unread input would reset the call
// and could cut those texts).
constexpr int kDrainMs = 5000;
constexpr int kLingerMs = 2000;
// How long a door whose end of the line has closed is given to exit before the caller is hung
// up without waiting for it.
constexpr int kExitingMs = 1000;

// What we do: the server echoes (the door does, so the client must not), characters go one
// at a time (no go-ahead), and 8-bit data both ways; the client may tell us its locale
// (NEW-ENVIRON), so a UTF-8 terminal gets UTF-8 screens. libtelnet refuses every other option.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NEW_ENVIRON, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// The caller's variables we ask for and keep, each value cut to this length.
const char* const kLocaleVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
constexpr size_t kMaxVariableLength = 64;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// poll with EINTR retried against one deadline (timeout_ms < 0: none).
int PollRetry(pollfd* fds, nfds_t n, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int r = ::poll(fds, n, timeout_ms < 0 ? -1 : MsLeft(deadline));
    if (r >= 0 || errno != EINTR) return r;
  }
}

bool IsSocket(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

void CloseRetry(int fd) {
  if (fd >= 0) ::close(fd);  // Linux frees the descriptor even when close reports EINTR
}

// A descriptor number above standard input, output and error, close-on-exec: a start
// function's dup2 onto 0 or 1 then always makes a fresh, inheritable copy.
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  CloseRetry(fd);
  return moved;
}

// write() to something that is not a socket without a SIGPIPE ending the process: the
// signal is blocked for the call and, when this write raised it, taken back.
ssize_t WriteNoSignal(int fd, const char* data, size_t len) {
  sigset_t pipe_set, old, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n;
  do {
    n = ::write(fd, data, len);
  } while (n < 0 && errno == EINTR);
  const int saved = errno;
  if (n < 0 && saved == EPIPE && !was_pending) {
    const timespec zero{};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return n;
}

// Pending bytes with a read position, compacted as they go out.
struct Queue {
  std::string bytes;
  size_t pos = 0;

  size_t size() const { return bytes.size() - pos; }
  bool empty() const { return size() == 0; }
  const char* data() const { return bytes.data() + pos; }
  void Drop(size_t n) {
    pos += n;
    if (pos == bytes.size()) {
      bytes.clear();
      pos = 0;
    } else if (pos >= kChunk && pos * 2 >= bytes.size()) {
      bytes.erase(0, pos);
      pos = 0;
    }
  }
  void Clear() {
    bytes.clear();
    pos = 0;
  }
};

enum class Io { kDone, kWouldBlock, kEnded };

class TelnetLine final : public CallerLine {
 public:
  TelnetLine(int in_fd, int out_fd, bool protocol)
      : protocol_(protocol),
        in_fd_(in_fd),
        out_fd_(out_fd),
        in_socket_(IsSocket(in_fd)),
        out_socket_(IsSocket(out_fd)) {}

  ~TelnetLine() override {
    if (telnet_ != nullptr) telnet_free(telnet_);
  }

  bool Start() {
    if (!protocol_) {  // bytes as they are, both ways
      binary_in_ = binary_out_ = true;
      return true;
    }
    telnet_ = telnet_init(kOptions, &TelnetLine::OnEvent, 0, this);
    if (telnet_ == nullptr) return false;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NEW_ENVIRON);
    FlushBlocking();  // a caller already gone shows at the first Read or Write
    return true;
  }

  long Read(unsigned char* buf, size_t len, int timeout_ms) override {
    if (len == 0) return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
      if (!from_caller_.empty()) {
        const size_t n = std::min(len, from_caller_.size());
        std::memcpy(buf, from_caller_.data(), n);
        from_caller_.Drop(n);
        return static_cast<long>(n);
      }
      if (!caller_in_open_) return -1;
      // The time is looked at on every turn: input that is only negotiation keeps the poll
      // below from ever timing out.
      if (timeout_ms >= 0 && Clock::now() >= deadline) return 0;
      const bool sending = caller_out_open_ && !to_caller_.empty();
      const bool receiving = to_caller_.size() < kHighWater;
      pollfd fds[2];
      nfds_t n = 0;
      if (out_fd_ == in_fd_) {
        fds[n++] = {in_fd_,
                    static_cast<short>((receiving ? POLLIN : 0) | (sending ? POLLOUT : 0)), 0};
      } else {
        fds[n++] = {in_fd_, static_cast<short>(receiving ? POLLIN : 0), 0};
        if (sending) fds[n++] = {out_fd_, POLLOUT, 0};
      }
      int r = PollRetry(fds, n, timeout_ms < 0 ? -1 : MsLeft(deadline));
      if (r < 0) {
        CallerGone();
        return -1;
      }
      if (r == 0) return 0;
      if (sending && (fds[n - 1].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0) {
        SendSome();
      }
      if (receiving && (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0) {
        ReceiveSome();
      }
    }
  }

  bool Write(const void* data, size_t len) override {
    const char* p = static_cast<const char*>(data);
    while (len > 0 && caller_out_open_) {
      const size_t n = std::min(len, kChunk);
      Encode(p, n);
      p += n;
      len -= n;
      FlushBlocking();
    }
    return caller_out_open_;
  }

  bool CallerVariable(const std::string& name, std::string* value) const override {
    for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
      if (name == kLocaleVariables[i] && have_locale_[i]) {
        *value = locale_[i];
        return true;
      }
    }
    return false;
  }

  int RunDoor(const std::function<pid_t(int in_fd, int out_fd)>& start,
              const std::function<int(pid_t)>& wait) override {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const int relay = AboveStdio(sv[0]);
    const int door = AboveStdio(sv[1]);
    if (relay < 0 || door < 0 || ::fcntl(relay, F_SETFL, O_NONBLOCK) != 0) {
      CloseRetry(relay);
      CloseRetry(door);
      return -1;
    }
    // The caller's connection is not the door's: it reaches the door only through the relay.
    for (int fd : {in_fd_, out_fd_}) {
      if (fd > 2) ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    const pid_t pid = start(door, door);
    CloseRetry(door);
    if (pid < 0) {
      CloseRetry(relay);
      return -1;
    }
    // The door's exit ends the relay even when a program it left behind still holds its
    // end of the line. Without pidfds, that end's close alone does.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const bool door_exited = Relay(relay, exited);
    CloseRetry(exited);
    CloseRetry(relay);
    // A door that has exited is waited for before the caller is hung up, so whatever wait
    // does (the node given back, the call logged) is done when the caller sees the end. A
    // door that only dropped its end hangs the caller up at once.
    if (door_exited) {
      FlushForHangUp();
      const int status = wait(pid);
      HangUp();
      return status;
    }
    HangUp();
    return wait(pid);
  }

 private:
  static void OnEvent(telnet_t*, telnet_event_t* ev, void* user) {
    static_cast<TelnetLine*>(user)->Handle(*ev);
  }

  void Handle(const telnet_event_t& ev) {
    switch (ev.type) {
      case TELNET_EV_DATA:
        if (!refused_) Received(ev.data.buffer, ev.data.size);
        break;
      case TELNET_EV_SEND:
        if (caller_out_open_) to_caller_.bytes.append(ev.data.buffer, ev.data.size);
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) binary_in_ = ev.type == TELNET_EV_WILL;
        if (ev.neg.telopt == TELNET_TELOPT_NEW_ENVIRON && ev.type == TELNET_EV_WILL) AskLocale();
        break;
      case TELNET_EV_ENVIRON:
        if (ev.environ.cmd == TELNET_ENVIRON_IS || ev.environ.cmd == TELNET_ENVIRON_INFO) {
          KeepLocale(ev.environ.values, ev.environ.size);
        }
        break;
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        if (ev.neg.telopt == TELNET_TELOPT_BINARY) binary_out_ = ev.type == TELNET_EV_DO;
        break;
      case TELNET_EV_COMPRESS:
        // We never offer compression: a caller who starts it anyway is not understood.
        if (ev.compress.state != 0) Refuse();
        break;
      case TELNET_EV_ERROR:
        Refuse();
        break;
      default:  // commands (IP, AYT, ...) and subnegotiations of options we refused
        break;
    }
  }

  // Asks once for the locale variables, as user variables (no standard one names a locale)
  // and as well-known ones, which some clients send them as.
  void AskLocale() {
    if (asked_locale_) return;
    asked_locale_ = true;
    // Laid out here: Debian's libtelnet drops the command byte in telnet_begin_newenviron.
    std::string ask(1, static_cast<char>(TELNET_ENVIRON_SEND));
    for (const char* name : kLocaleVariables) {
      ask += static_cast<char>(TELNET_ENVIRON_USERVAR) + std::string(name);
      ask += static_cast<char>(TELNET_ENVIRON_VAR) + std::string(name);
    }
    telnet_subnegotiation(telnet_, TELNET_TELOPT_NEW_ENVIRON, ask.data(), ask.size());
  }

  void KeepLocale(const telnet_environ_t* values, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      if (values[k].var == nullptr) continue;
      for (size_t i = 0; i < std::size(kLocaleVariables); ++i) {
        if (std::strcmp(values[k].var, kLocaleVariables[i]) != 0) continue;
        const char* v = values[k].value != nullptr ? values[k].value : "";
        locale_[i].assign(v, strnlen(v, kMaxVariableLength));
        have_locale_[i] = true;
      }
    }
  }

  // The caller's data bytes. In the NVT's default mode an end of line is CR LF and a bare CR
  // is CR NUL: both are the Enter key, one CR, for the door. In binary mode every byte counts.
  void Received(const char* p, size_t n) {
    if (watch_ != nullptr && n > 0) watch_->Activity(Clock::now());
    if (binary_in_) {
      cr_in_ = false;
      from_caller_.bytes.append(p, n);
      return;
    }
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (cr_in_ && (c == '\n' || c == '\0')) {
        cr_in_ = false;
        continue;
      }
      cr_in_ = c == '\r';
      from_caller_.bytes.push_back(c);
    }
  }

  // Bytes for the caller, IAC doubled by libtelnet; outside binary mode a CR that does not
  // start a CR LF goes out as CR NUL, as the NVT needs it.
  void Encode(const char* p, size_t n) {
    if (!protocol_) {
      to_caller_.bytes.append(p, n);
      return;
    }
    if (binary_out_) {
      telnet_send(telnet_, p, n);
      return;
    }
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n')) {
        telnet_send(telnet_, p + from, i + 1 - from);
        telnet_send(telnet_, "", 1);
        from = i + 1;
      }
    }
    if (from < n) telnet_send(telnet_, p + from, n - from);
  }

  void Refuse() {
    refused_ = true;
    CallerGone();
  }

  void CallerGone() {
    caller_in_open_ = false;
    caller_out_open_ = false;
    to_caller_.Clear();
  }

  // One read from the caller, through libtelnet.
  Io ReceiveSome() {
    char buf[kChunk];
    ssize_t n;
    do {
      n = in_socket_ ? ::recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT)
                     : ::read(in_fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      if (protocol_) {
        telnet_recv(telnet_, buf, static_cast<size_t>(n));
      } else {
        Received(buf, static_cast<size_t>(n));
      }
      return Io::kDone;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::kWouldBlock;
    if (n == 0) {
      caller_in_open_ = false;  // the caller hung up, or only stopped sending
    } else {
      CallerGone();  // reset or broken
    }
    return Io::kEnded;
  }

  // One write to the caller of what is pending, without blocking.
  Io SendSome() {
    if (!caller_out_open_) return Io::kEnded;
    if (to_caller_.empty()) return Io::kDone;
    ssize_t n;
    if (out_socket_) {
      do {
        n = ::send(out_fd_, to_caller_.data(), to_caller_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      } while (n < 0 && errno == EINTR);
    } else {
      // Not ours to make non-blocking: after POLLOUT, a write of this size fits a pipe.
      n = WriteNoSignal(out_fd_, to_caller_.data(), std::min<size_t>(to_caller_.size(), 512));
    }
    if (n >= 0) {
      to_caller_.Drop(static_cast<size_t>(n));
      return Io::kDone;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::kWouldBlock;
    CallerGone();
    return Io::kEnded;
  }

  // Sends everything pending; a caller who takes nothing within the write bound has gone.
  void FlushBlocking() {
    while (caller_out_open_ && !to_caller_.empty()) {
      pollfd fd = {out_fd_, POLLOUT, 0};
      const int wait = WriteWaitMs();
      int r = wait > 0 ? PollRetry(&fd, 1, wait) : 0;
      if (r <= 0) {
        if (r == 0) NoteStoppedReading();
        CallerGone();
        return;
      }
      SendSome();
    }
  }

  // Carries bytes both ways until the door's side has ended; true when the door has exited
  // (as its pidfd shows).
  bool Relay(int relay, int exited) {
    bool door_reading = true;  // the door's input is still open
    bool door_writing = true;  // the door may still send
    bool door_told = false;    // the door's input was shut down
    bool door_cut = false;     // its output too: the caller has gone
    const bool have_pidfd = exited >= 0;
    bool door_exited = false;
    Clock::time_point exit_deadline{};
    constexpr short kTrouble = POLLERR | POLLHUP | POLLNVAL;
    while (door_writing) {
      // The caller has gone for good: the door's carrier goes, and its writes fail.
      if (!caller_out_open_ && !door_cut) {
        ::shutdown(relay, SHUT_RDWR);
        door_reading = false;
        door_told = door_cut = true;
        from_caller_.Clear();
      }
      // The caller stopped sending: once what came is with the door, its input ends.
      if (!caller_in_open_ && (from_caller_.empty() || !door_reading) && !door_told) {
        ::shutdown(relay, SHUT_WR);
        door_reading = false;
        door_told = true;
        from_caller_.Clear();
      }
      // The door has exited: what it wrote is in the line already, and nothing more comes,
      // even when a program it left behind still holds its end.
      if (door_exited && to_caller_.size() < kChunk &&
          DoorSome(relay, &door_writing) == Io::kWouldBlock) {
        break;
      }
      if (!door_writing) break;

      const bool want_caller_in =
          caller_in_open_ && from_caller_.empty() && to_caller_.size() < kHighWater;
      const bool want_caller_out = caller_out_open_ && !to_caller_.empty();
      const bool want_door_in = door_writing && to_caller_.size() < kChunk;
      const bool want_door_out = door_reading && !from_caller_.empty();

      pollfd fds[5];  // the caller (one or two), the line, the door's exit, the watch
      int caller_in = -1, caller_out = -1, line = -1, pid = -1;
      nfds_t n = 0;
      auto add = [&](int fd, short events) {
        fds[n] = {fd, events, 0};
        return static_cast<int>(n++);
      };
      if (in_fd_ == out_fd_) {
        const short ev =
            static_cast<short>((want_caller_in ? POLLIN : 0) | (want_caller_out ? POLLOUT : 0));
        if (ev != 0) caller_in = caller_out = add(in_fd_, ev);
      } else {
        if (want_caller_in) caller_in = add(in_fd_, POLLIN);
        if (want_caller_out) caller_out = add(out_fd_, POLLOUT);
      }
      const short line_ev =
          static_cast<short>((want_door_in ? POLLIN : 0) | (want_door_out ? POLLOUT : 0));
      if (line_ev != 0) line = add(relay, line_ev);
      if (have_pidfd && !door_exited) pid = add(exited, POLLIN);
      if (n == 0) break;  // nothing can move any more
      const bool watching = watch_ != nullptr && !door_exited;
      int wake = -1;
      if (watching && watch_->WakeFd() >= 0) wake = add(watch_->WakeFd(), POLLIN);
      // Once the door has exited, a caller who stops reading holds the end only so long.
      int timeout = door_exited ? MsLeft(exit_deadline) : -1;
      if (watching && watch_->NextLook() != Clock::time_point::max()) {
        timeout = MsLeft(watch_->NextLook());
      }
      const int r = PollRetry(fds, n, timeout);
      if (r < 0 || (r == 0 && door_exited)) break;
      if (watching && ((wake >= 0 && fds[wake].revents != 0) ||
                       Clock::now() >= watch_->NextLook())) {
        if (!Look()) break;
        continue;
      }

      if (pid >= 0 && fds[pid].revents != 0) {
        door_exited = true;
        exit_deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
      }
      if (line >= 0) {
        const short re = fds[line].revents;
        if (want_door_out && (re & (POLLOUT | kTrouble)) != 0) ToDoorSome(relay, &door_reading);
        if (want_door_in && (re & (POLLIN | kTrouble)) != 0) DoorSome(relay, &door_writing);
      }
      if (caller_out >= 0 && want_caller_out &&
          (fds[caller_out].revents & (POLLOUT | kTrouble)) != 0) {
        const size_t before = to_caller_.size();
        SendSome();
        if (door_exited && to_caller_.size() < before) {
          exit_deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
        }
      }
      if (caller_in >= 0) {
        const short re = fds[caller_in].revents;
        if (want_caller_in && (re & (POLLIN | kTrouble)) != 0) {
          ReceiveSome();
        } else if (!want_caller_in && (re & kTrouble) != 0) {
          CallerGone();  // seen on the shared socket while only writing: the call is gone
        }
      }
    }
    // The door's end closes a moment before its exit shows: a door that is exiting is given
    // that moment.
    if (have_pidfd && !door_exited) {
      pollfd p = {exited, POLLIN, 0};
      door_exited = PollRetry(&p, 1, kExitingMs) == 1;
    }
    return door_exited;
  }

  // The watch's look: its text goes to the caller; false when the call ends here, the door's
  // side then cut as at the caller's hang-up.
  bool Look() {
    std::string tell;
    const LineWatch::Verdict verdict = watch_->Look(Clock::now(), &tell);
    if (!tell.empty() && caller_out_open_) {
      Encode(tell.data(), tell.size());
      SendSome();
    }
    if (verdict == LineWatch::Verdict::kGoOn) return true;
    FlushForHangUp();
    CallerGone();
    from_caller_.Clear();
    return false;
  }

  // One read of the door's output, encoded for the caller (dropped once the caller has gone).
  Io DoorSome(int relay, bool* door_writing) {
    char buf[kChunk];
    ssize_t n;
    do {
      n = ::read(relay, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      if (watch_ != nullptr) watch_->Activity(Clock::now());
      if (caller_out_open_) Encode(buf, static_cast<size_t>(n));
      if (caller_out_open_) SendSome();
      return Io::kDone;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Io::kWouldBlock;
    *door_writing = false;  // the door closed or shut down its end: its hang-up
    return Io::kEnded;
  }

  // One write of the caller's bytes to the door.
  void ToDoorSome(int relay, bool* door_reading) {
    ssize_t n;
    do {
      n = ::send(relay, from_caller_.data(), from_caller_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
      from_caller_.Drop(static_cast<size_t>(n));
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      *door_reading = false;
      from_caller_.Clear();
    }
  }

  // The door's last texts go out, for a while.
  void FlushForHangUp() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
    while (caller_out_open_ && !to_caller_.empty()) {
      pollfd fd = {out_fd_, POLLOUT, 0};
      if (PollRetry(&fd, 1, MsLeft(deadline)) <= 0) break;
      SendSome();
    }
  }

  // The door's side has ended: its last texts go out (for a while), then the call ends.
  void HangUp() {
    FlushForHangUp();
    if (out_socket_) {
      ::shutdown(out_fd_, SHUT_WR);
      // What the caller still sends is read and dropped until it closes, so the close is not
      // a reset that could cut the texts above.
      const auto linger = Clock::now() + std::chrono::milliseconds(kLingerMs);
      while (in_fd_ == out_fd_ && caller_in_open_) {
        pollfd fd = {in_fd_, POLLIN, 0};
        if (PollRetry(&fd, 1, MsLeft(linger)) <= 0) break;
        char buf[kChunk];
        ssize_t n;
        do {
          n = ::recv(in_fd_, buf, sizeof buf, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      }
      ::shutdown(out_fd_, SHUT_RDWR);
    }
    if (in_socket_ && in_fd_ != out_fd_) ::shutdown(in_fd_, SHUT_RDWR);
    CallerGone();
    from_caller_.Clear();
  }

  const bool protocol_;  // telnet; otherwise plain bytes
  const int in_fd_;
  const int out_fd_;
  const bool in_socket_;
  const bool out_socket_;
  telnet_t* telnet_ = nullptr;
  Queue from_caller_;  // decoded data bytes not yet read or passed to the door
  Queue to_caller_;    // encoded bytes not yet sent
  bool caller_in_open_ = true;
  bool caller_out_open_ = true;
  bool binary_in_ = false;   // the caller sends binary
  bool binary_out_ = false;  // we send binary
  bool cr_in_ = false;       // the last data byte received was a CR
  bool refused_ = false;
  bool asked_locale_ = false;
  std::string locale_[std::size(kLocaleVariables)];
  bool have_locale_[std::size(kLocaleVariables)] = {};
};

}  // namespace

namespace {

std::unique_ptr<CallerLine> MakeLine(int in_fd, int out_fd, bool protocol) {
  if (in_fd < 0 || out_fd < 0) return nullptr;
  auto line = std::make_unique<TelnetLine>(in_fd, out_fd, protocol);
  if (!line->Start()) return nullptr;
  return line;
}

}  // namespace

std::unique_ptr<CallerLine> MakeTelnetLine(int in_fd, int out_fd) {
  return MakeLine(in_fd, out_fd, true);
}

std::unique_ptr<CallerLine> MakePlainRelayLine(int in_fd, int out_fd) {
  return MakeLine(in_fd, out_fd, false);
}

}  // namespace kesto
