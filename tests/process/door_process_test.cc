// The real door binary on real lines: a pseudo-terminal, a socket pair and a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/mini_board.h"

namespace kesto {
namespace {

const std::string kDoor = std::string(KESTO_BIN_DIR) + "/kesto";

// Starts the door with fd as its stdin and stdout, in the board's root, with the board's
// environment.
pid_t StartDoor(MiniBoard& b, int in_fd, int out_fd, const std::vector<std::string>& args,
                bool new_session_on_tty = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (new_session_on_tty) {
      setsid();
      ioctl(in_fd, TIOCSCTTY, 0);
    }
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    if (chdir(b.dir().str().c_str()) != 0) _exit(120);
    clearenv();
    for (const auto& [k, v] : b.vars()) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kDoor.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kDoor.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Reads what arrives on fd until it contains want or the time runs out.
std::string ReadUntil(int fd, const std::string& want, int ms = 10000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

int WaitExit(pid_t pid, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

struct Pty {
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t;
    tcgetattr(slave, &t);
    before = t;
  }
  ~Pty() {
    close(master);
    if (slave >= 0) close(slave);
  }
  termios Now() const {
    termios t;
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1, slave = -1;
  termios before;
};

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

TEST(DoorOnATerminal, RawModeWhileRunningAndRestoredAfterEveryEnd) {
  struct Case {
    const char* name;
    void (*arrange)(MiniBoard&);
    const char* keys;
    const char* screen_end;
  } cases[] = {
      {"quit", [](MiniBoard&) {}, "Q\r", "Returning to GT...  "},
      {"fatal", [](MiniBoard& b) { std::filesystem::remove(b.Host("GT/GTMDIR.BBS")); }, "",
       "Returning to GT...  "},
  };
  for (const Case& c : cases) {
    MiniBoard b;
    b.WriteStandard();
    c.arrange(b);
    Pty pty;
    pid_t pid = StartDoor(b, pty.slave, pty.slave, {});
    std::string out = ReadUntil(pty.master, std::string(c.keys).empty() ? c.screen_end : "uit: ");
    if (std::string(c.keys).size()) {
      termios running = pty.Now();
      EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.name;
      EXPECT_EQ(running.c_iflag & (IXON | ICRNL), 0u) << c.name;
      ASSERT_EQ(write(pty.master, c.keys, strlen(c.keys)), static_cast<ssize_t>(strlen(c.keys)));
      out += ReadUntil(pty.master, c.screen_end);
    }
    EXPECT_EQ(WaitExit(pid), 0) << c.name;
    EXPECT_NE(out.find(c.screen_end), std::string::npos) << c.name << out;
    EXPECT_TRUE(SameModes(pty.Now(), pty.before)) << c.name;
  }
}

TEST(DoorOnATerminal, HangUpAndTerminationSignalsEndTheRunLikeCarrierLoss) {
  for (int sig : {SIGHUP, SIGTERM}) {
    MiniBoard b;
    b.WriteStandard();
    Pty pty;
    pid_t pid = StartDoor(b, pty.slave, pty.slave, {});
    ReadUntil(pty.master, "uit: ");
    kill(pid, sig);
    EXPECT_EQ(WaitExit(pid), 0) << sig;
    EXPECT_TRUE(SameModes(pty.Now(), pty.before)) << sig;
    EXPECT_FALSE(b.Exists("KS$WORK$.1")) << sig;
    EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n")) << sig;
  }
}

TEST(DoorOnASocket, TheFarSideClosingIsCarrierLoss) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 1"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/false));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  pid_t pid = StartDoor(b, sv[1], sv[1], {});
  close(sv[1]);
  ReadUntil(sv[0], "uit: ");
  close(sv[0]);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
}

TEST(DoorOnASocket, GoodbyeClosesTheConnection) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 1"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/false));
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  pid_t pid = StartDoor(b, sv[1], sv[1], {"H"});
  close(sv[1]);
  ReadUntil(sv[0], "uit: ");
  ASSERT_EQ(write(sv[0], "G\r", 2), 2);
  std::string out = ReadUntil(sv[0], "Hanging Up...");
  // Dropping DTR shuts the connection down: the caller's side reads its end.
  char c;
  pollfd p{sv[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(sv[0], &c, 1), 0);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_NE(out.find("Hanging Up..."), std::string::npos) << out;
  close(sv[0]);
}

TEST(DoorOnAPipe, TheEndOfInputEndsTheRun) {
  MiniBoard b;
  b.WriteStandard();
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t pid = StartDoor(b, in[0], out[1], {});
  close(in[0]);
  close(out[1]);
  ReadUntil(out[0], "uit: ");
  close(in[1]);
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
  close(out[0]);
}

}  // namespace
}  // namespace kesto
