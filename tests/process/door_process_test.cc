// The real door binary on real lines: a pseudo-terminal, a socket pair and a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

using testing::Pty;
using testing::SameModes;

constexpr int kWaitMs = 10000;

// Starts the door with in_fd as its stdin and out_fd as its stdout, in the board's root, with
// the board's environment.
testing::Process StartDoor(MiniBoard& b, int in_fd, int out_fd,
                           const std::vector<std::string>& args) {
  testing::ProcessSpec spec;
  spec.argv = {testing::ProgramPath("kesto")};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = b.dir().str();
  spec.in_fd = in_fd;
  spec.out_fd = out_fd;
  spec.env = testing::EnvironmentOf(b.vars());
  return testing::Process(spec);
}

std::string ReadUntil(int fd, const std::string& want) {
  return testing::ReadUntil(fd, want, kWaitMs);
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
    testing::Process door = StartDoor(b, pty.slave(), pty.slave(), {});
    std::string out = ReadUntil(pty.master(), std::string(c.keys).empty() ? c.screen_end : "uit: ");
    if (std::string(c.keys).size()) {
      termios running = pty.Now();
      EXPECT_EQ(running.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.name;
      EXPECT_EQ(running.c_iflag & (IXON | ICRNL), 0u) << c.name;
      ASSERT_EQ(write(pty.master(), c.keys, strlen(c.keys)), static_cast<ssize_t>(strlen(c.keys)));
      out += ReadUntil(pty.master(), c.screen_end);
    }
    EXPECT_EQ(door.Wait(kWaitMs), 0) << c.name;
    EXPECT_NE(out.find(c.screen_end), std::string::npos) << c.name << out;
    EXPECT_TRUE(SameModes(pty.Now(), pty.before())) << c.name;
  }
}

TEST(DoorOnATerminal, HangUpAndTerminationSignalsEndTheRunLikeCarrierLoss) {
  for (int sig : {SIGHUP, SIGTERM}) {
    MiniBoard b;
    b.WriteStandard();
    Pty pty;
    testing::Process door = StartDoor(b, pty.slave(), pty.slave(), {});
    ReadUntil(pty.master(), "uit: ");
    kill(door.pid(), sig);
    EXPECT_EQ(door.Wait(kWaitMs), 0) << sig;
    EXPECT_TRUE(SameModes(pty.Now(), pty.before())) << sig;
    EXPECT_FALSE(b.Exists("KS$WORK$.1")) << sig;
    EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n")) << sig;
  }
}

// A remote caller on COM1, which on this host is the caller's line itself.
void WriteRemoteBoard(MiniBoard& b) {
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 1"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/false));
}

TEST(DoorOnASocket, TheFarSideClosingIsCarrierLoss) {
  MiniBoard b;
  WriteRemoteBoard(b);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  testing::Process door = StartDoor(b, sv[1], sv[1], {});
  close(sv[1]);
  ReadUntil(sv[0], "uit: ");
  close(sv[0]);
  EXPECT_EQ(door.Wait(kWaitMs), 0);
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
}

TEST(DoorOnASocket, GoodbyeClosesTheConnection) {
  MiniBoard b;
  WriteRemoteBoard(b);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  testing::Process door = StartDoor(b, sv[1], sv[1], {"H"});
  close(sv[1]);
  ReadUntil(sv[0], "uit: ");
  ASSERT_EQ(write(sv[0], "G\r", 2), 2);
  std::string out = ReadUntil(sv[0], "Hanging Up...");
  // Dropping DTR shuts the connection down: the caller's side reads its end.
  char c;
  pollfd p{sv[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_EQ(read(sv[0], &c, 1), 0);
  EXPECT_EQ(door.Wait(kWaitMs), 0);
  EXPECT_NE(out.find("Hanging Up..."), std::string::npos) << out;
  close(sv[0]);
}

TEST(DoorOnAPipe, TheEndOfInputEndsTheRun) {
  MiniBoard b;
  b.WriteStandard();
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  testing::Process door = StartDoor(b, in[0], out[1], {});
  close(in[0]);
  close(out[1]);
  ReadUntil(out[0], "uit: ");
  close(in[1]);
  EXPECT_EQ(door.Wait(kWaitMs), 0);
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
  close(out[0]);
}

}  // namespace
}  // namespace kesto
