// kesto-bench-screen-latency DIR [--delay-ms D] [--rounds R] [--door PROGRAM]
//
// How long a screen takes to reach a caller far away. The door runs directly on a TCP
// connection (as inetd hands it one); between it and the caller a relay holds every chunk D
// milliseconds (25 by default) in each direction, as a long line does. The caller types C at
// the menu and times the configuration screen from the Enter to the screen's last byte,
// against one round trip (a key to its echo) over the same relay. Prints the medians and
// their ratio: 1 is one round trip a screen, each piece held or split adds another.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sample_board/sample_board.h"

namespace fs = std::filesystem;
using namespace kesto;
using Clock = std::chrono::steady_clock;

namespace {

struct Held {
  Clock::time_point due;
  std::string bytes;
};

void RelayUntilOneSideEnds(int a, int b, int delay_ms, const std::atomic<bool>* stop);

// Carries bytes both ways between a and b, each chunk delay_ms late, until stop or until one
// side ends, which ends the other.
void Relay(int a, int b, int delay_ms, const std::atomic<bool>* stop) {
  RelayUntilOneSideEnds(a, b, delay_ms, stop);
  ::shutdown(a, SHUT_RDWR);
  ::shutdown(b, SHUT_RDWR);
}

void RelayUntilOneSideEnds(int a, int b, int delay_ms, const std::atomic<bool>* stop) {
  std::deque<Held> to_b, to_a;
  const auto delay = std::chrono::milliseconds(delay_ms);
  while (!stop->load()) {
    int timeout = 50;
    for (auto* q : {&to_b, &to_a}) {
      if (q->empty()) continue;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(q->front().due - Clock::now());
      timeout = std::min<int>(timeout, std::max<int>(0, static_cast<int>(left.count())));
    }
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0) continue;
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) return;
      (i == 0 ? to_b : to_a).push_back({Clock::now() + delay, std::string(buf, static_cast<size_t>(n))});
    }
    for (auto [q, fd] : {std::pair{&to_b, b}, std::pair{&to_a, a}}) {
      while (!q->empty() && q->front().due <= Clock::now()) {
        const std::string& s = q->front().bytes;
        if (::write(fd, s.data(), s.size()) != static_cast<ssize_t>(s.size())) return;
        q->pop_front();
      }
    }
  }
}

// Reads from fd until text has arrived; the time it arrived.
Clock::time_point ReadUntil(int fd, const std::string& text, std::string* seen) {
  seen->clear();
  char buf[4096];
  while (seen->find(text) == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      std::fprintf(stderr, "kesto-bench-screen-latency: the door ended; it showed:\n%s\n",
                   seen->c_str());
      std::exit(1);
    }
    seen->append(buf, static_cast<size_t>(n));
  }
  return Clock::now();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kesto-bench-screen-latency DIR [--delay-ms D] [--rounds R] [--door PROGRAM]\n");
    return 2;
  }
  const fs::path self_dir = fs::read_symlink("/proc/self/exe").parent_path();
  std::string door = (self_dir / "kesto").string();
  int delay_ms = 25, rounds = 9;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--delay-ms") delay_ms = std::atoi(argv[i + 1]);
    if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (a == "--door") door = argv[i + 1];
  }
  SampleBoardOptions o;
  o.areas = 4;
  o.messages_per_area = 10;
  o.local = false;
  o.com_port = 1;
  SampleBoardLayout layout;
  std::string error;
  const std::string dir = fs::absolute(argv[1]).string();
  if (!WriteSampleBoard(dir, o, &layout, &error)) {
    std::fprintf(stderr, "kesto-bench-screen-latency: %s\n", error.c_str());
    return 1;
  }
  // The door's end of a loopback TCP connection, and the relay's.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("kesto-bench-screen-latency: listen");
    return 1;
  }
  const int near = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(near, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("kesto-bench-screen-latency: connect");
    return 1;
  }
  const int door_end = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(door_end, 0);
    ::dup2(door_end, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const std::string& e : SampleBoardEnvironment(layout)) ::putenv(strdup(e.c_str()));
    const std::string path = "PATH=" + self_dir.string() + ":/usr/bin:/bin";
    ::putenv(strdup(path.c_str()));
    ::execl(door.c_str(), door.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(door_end);
  int caller[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller);
  std::atomic<bool> stop{false};
  std::thread relay(Relay, near, caller[1], delay_ms, &stop);

  std::string seen;
  ReadUntil(caller[0], "uit: ", &seen);
  std::vector<double> trip, screen;
  auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (int r = 0; r < rounds; ++r) {
    auto sent = Clock::now();
    if (::write(caller[0], "c", 1) != 1) return 1;
    trip.push_back(ms(sent, ReadUntil(caller[0], "c", &seen)));
    sent = Clock::now();
    if (::write(caller[0], "\r", 1) != 1) return 1;
    screen.push_back(ms(sent, ReadUntil(caller[0], "to Exit: ", &seen)));
    if (::write(caller[0], "\r", 1) != 1) return 1;
    ReadUntil(caller[0], "uit: ", &seen);
  }
  if (::write(caller[0], "q\r", 2) != 2) return 1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  stop = true;
  ::shutdown(near, SHUT_RDWR);
  relay.join();
  std::printf("configuration screen over a %d ms relay: median %.1f ms; one round trip %.1f ms; "
              "%.2f round trips a screen (%d rounds)\n",
              delay_ms, Median(screen), Median(trip), Median(screen) / Median(trip), rounds);
  return 0;
}
