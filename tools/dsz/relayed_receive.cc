#include "dsz/relayed_receive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "dsz/zmodem_end.h"
#include "platform/line_signals.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

// Writes all of data to fd; false when fd takes no more (the line or rz is gone), or when a
// hang-up or termination signal interrupts a write that would block.
bool WriteAll(int fd, const char* data, size_t size, unsigned signals_seen) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR && LineSignalCount() == signals_seen) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// In the child after fork: rz gets the relay's end as standard input and output, the
// driver's standard error, default signal handling, and nothing else of the driver's.
[[noreturn]] void StartChild(int end, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::filesystem::path& folder) {
  ::dup2(end, 0);
  ::dup2(end, 1);
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : {SIGPIPE, SIGHUP, SIGTERM}) ::sigaction(sig, &dfl, nullptr);
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

namespace {

// rz (program_sends false) or sz (true) behind the relay; the end is watched for on the
// receiver's side either way.
RelayedResult RunRelayed(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& folder, bool program_sends) {
  RelayedResult result;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return result;
  const unsigned signals_at_start = LineSignalCount();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return result;
  }
  if (pid == 0) StartChild(ends[1], program, args, folder);
  ::close(ends[1]);
  const int rz = ends[0];

  // rz would put a terminal line into raw mode itself; behind the relay it cannot.
  termios saved{};
  const bool tty = ::isatty(0) && ::tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(0, TCSANOW, &raw);
  }

  ZmodemEndWatch watch;
  bool line_in = true;    // the caller's side still sends
  bool line_out = true;   // and still takes what rz sends
  bool rz_out = true;     // rz has not closed its side
  bool rz_in = true;      // rz still takes what the relay gives it
  bool gave_over = false; // the relay gave rz its "OO"
  unsigned signals_seen = signals_at_start;
  Clock::time_point ended_at{};
  char buf[16384];

  // rz waits for the sender's "OO" after its ZFIN; a sender that lost it, or a line that is
  // gone, gets it from the relay.
  auto give_over_and_out = [&] {
    if (program_sends || gave_over || !rz_in) return;
    gave_over = true;
    rz_in = WriteAll(rz, "OO", 2, signals_seen);
  };
  auto line_gone = [&] {
    line_in = false;
    if (watch.ended()) give_over_and_out();
    if (rz_in) ::shutdown(rz, SHUT_WR);
    rz_in = false;
  };

  while (rz_out) {
    pollfd fds[3];
    int n = 0;
    int line_at = -1, rz_at = -1, sig_at = -1;
    if (line_in) {
      fds[n] = {0, POLLIN, 0};
      line_at = n++;
    }
    fds[n] = {rz, POLLIN, 0};
    rz_at = n++;
    if (LineSignalFd() >= 0) {
      fds[n] = {LineSignalFd(), POLLIN, 0};
      sig_at = n++;
    }
    int timeout = -1;
    if (!program_sends && watch.ended() && !gave_over) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          ended_at + std::chrono::milliseconds(kOverAndOutMs) - Clock::now());
      timeout = left.count() < 0 ? 0 : static_cast<int>(left.count());
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
    if (ready < 0 && errno != EINTR) break;

    if (LineSignalCount() != signals_seen) {
      signals_seen = LineSignalCount();
      if (sig_at >= 0) DrainLineSignalPipe();
      ::kill(pid, SIGTERM);
      // The board hung up: nothing more goes to the line, so no write can hold the driver.
      line_out = false;
      line_gone();
      continue;
    }
    if (ready <= 0) {
      if (watch.ended()) give_over_and_out();
      continue;
    }
    if (line_at >= 0 && (fds[line_at].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::read(0, buf, sizeof buf);
      if (got > 0) {
        if (program_sends) watch.Feed(buf, static_cast<size_t>(got));
        if (rz_in) rz_in = WriteAll(rz, buf, static_cast<size_t>(got), signals_seen);
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        line_gone();
      }
    }
    if (fds[rz_at].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = ::read(rz, buf, sizeof buf);
      if (got > 0) {
        const bool was_ended = watch.ended();
        if (!program_sends) watch.Feed(buf, static_cast<size_t>(got));
        if (!was_ended && watch.ended()) {
          ended_at = Clock::now();
          if (!line_in) give_over_and_out();
        }
        if (line_out) line_out = WriteAll(1, buf, static_cast<size_t>(got), signals_seen);
        if (!line_out && line_in) line_gone();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        rz_out = false;
      }
    }
  }
  ::close(rz);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) break;
    if (LineSignalCount() != signals_seen) {
      signals_seen = LineSignalCount();
      DrainLineSignalPipe();
      ::kill(pid, SIGTERM);
    }
  }
  if (tty) ::tcsetattr(0, TCSANOW, &saved);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    result.exit_code = 0;
    result.signal = WTERMSIG(status);
  }
  result.session_ended = watch.ended();
  return result;
}

}  // namespace

RelayedResult RunRelayedReceive(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& folder) {
  return RunRelayed(program, args, folder, false);
}

RelayedResult RunRelayedSend(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& folder) {
  return RunRelayed(program, args, folder, true);
}

}  // namespace kesto
