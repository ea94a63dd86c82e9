// The real door binary on real lines: a pseudo-terminal, a socket pair and a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "session/door_user_record.h"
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

// ---------------------------------------------------------------------------------------------
// Whole screens on every kind of line, however the caller goes. The input and the output of a
// line are judged apart: the texts the door writes after the caller's input has ended still
// reach a caller who reads.

enum class LineKind { kPipe, kSocket, kTerminal };

const char* NameOf(LineKind k) {
  switch (k) {
    case LineKind::kPipe:
      return "pipe";
    case LineKind::kSocket:
      return "socket";
    case LineKind::kTerminal:
      return "terminal";
  }
  return "?";
}

// The caller's end of the door's line, and the door running on it.
class CallerLine {
 public:
  CallerLine(MiniBoard& b, LineKind kind, const std::vector<std::string>& args) : kind_(kind) {
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("kesto")};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.dir = b.dir().str();
    spec.env = testing::EnvironmentOf(b.vars());
    int door_in = -1, door_out = -1;
    switch (kind) {
      case LineKind::kPipe: {
        int to_door[2], from_door[2];
        if (pipe2(to_door, O_CLOEXEC) != 0 || pipe2(from_door, O_CLOEXEC) != 0) return;
        door_in = to_door[0];
        keys_ = to_door[1];
        door_out = from_door[1];
        screen_fd_ = from_door[0];
        break;
      }
      case LineKind::kSocket: {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
        keys_ = screen_fd_ = sv[0];
        door_in = door_out = sv[1];
        break;
      }
      case LineKind::kTerminal:
        pty_.emplace();
        keys_ = screen_fd_ = pty_->master();
        door_in = door_out = pty_->slave();
        spec.terminal_session = true;  // its controlling terminal, as a board gives it
        break;
    }
    spec.in_fd = door_in;
    spec.out_fd = door_out;
    door_ = testing::Process(spec);
    started_ = std::chrono::steady_clock::now();
    if (kind == LineKind::kPipe) {
      close(door_in);
      close(door_out);
    } else if (kind == LineKind::kSocket) {
      close(door_in);
    }
    // The terminal's slave stays open here until Close, so its modes can be read after the
    // door has ended.
  }

  ~CallerLine() {
    door_.Stop();
    Close();
  }

  pid_t pid() const { return door_.pid(); }
  const std::string& screen() const { return screen_; }
  Pty* pty() { return pty_ ? &*pty_ : nullptr; }

  void Send(const std::string& keys) { testing::Send(keys_, keys); }

  // Reads until want has come (true), the line closed or the time ran out.
  bool ReadUntil(const std::string& want, int timeout_ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (screen_.find(want) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0 || screen_fd_ < 0 || !testing::ReadSome(screen_fd_, static_cast<int>(left), &screen_)) {
        return false;
      }
    }
    return true;
  }

  // The caller sends no more: a pipe's writer closes, a socket's sending half is shut down.
  // A terminal has no half of its own to close.
  void EndInput() {
    if (kind_ == LineKind::kPipe) {
      close(keys_);
      keys_ = -1;
    } else if (kind_ == LineKind::kSocket) {
      shutdown(keys_, SHUT_WR);
    }
  }

  // The caller goes wholly: nothing is read from here on.
  void Close() {
    if (kind_ == LineKind::kPipe) {
      if (keys_ >= 0) close(keys_);
      if (screen_fd_ >= 0) close(screen_fd_);
    } else if (kind_ == LineKind::kSocket) {
      if (keys_ >= 0) close(keys_);
    } else if (pty_) {
      pty_.reset();
    }
    keys_ = screen_fd_ = -1;
  }

  // Closes only a terminal's master, the modem's side; the slave stays readable for its modes.
  void HangUpTerminal() {
    ASSERT_TRUE(pty_);
    pty_->CloseMaster();
    keys_ = screen_fd_ = -1;
  }

  // The door's exit code (-1 when it had to be killed at the deadline); everything it writes
  // is read meanwhile, unless reading is off (a caller who stopped reading).
  int Wait(int timeout_ms = kWaitMs, bool read = true) {
    const int code = door_.Wait(
        timeout_ms,
        [&] {
          if (!read || screen_fd_ < 0 || !testing::ReadSome(screen_fd_, 20, &screen_)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        },
        &left_running_);
    ended_ = std::chrono::steady_clock::now();
    while (read && screen_fd_ >= 0 && testing::ReadSome(screen_fd_, 0, &screen_)) {
    }
    return code;
  }

  double SecondsRun() const { return std::chrono::duration<double>(ended_ - started_).count(); }
  // Seconds from now until the door ends (Wait).
  void StartClock() { started_ = std::chrono::steady_clock::now(); }
  // Whether the door left anything running in its process group.
  bool left_running() const { return left_running_; }

 private:
  LineKind kind_;
  std::optional<Pty> pty_;
  int keys_ = -1;       // the caller's keys go in here
  int screen_fd_ = -1;  // and the door's output comes out here
  testing::Process door_;
  std::string screen_;
  std::chrono::steady_clock::time_point started_, ended_;
  bool left_running_ = false;
};

const char kStartUp[] =
    "\x1b[2JStandby, JOHN DOE.  Initializing Mail Pack Door...\xDB\b \b  Complete.\r\n"
    "KESTO Mail Packet Door 1.0 for Linux\r\n\r\n  Time Left: # min\r\n\r\n"
    "This is your first time in this door. Before uploading or downloading\r\n"
    "any packets, be sure to set your protocol via the  [C]onfig  command.\r\n\r\n";
const char kMenu[] = "[C]onfig, [L]ist, [H]elp, [D]ownload, [U]pload, [G]oodbye or [Q]uit: ";
const char kLost[] = "\r\n\r\n\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n";
const char kHangLoose[] = "Hang loose while I clean up my mess...  ";
const char kReturning[] = "  Returning to GT...  ";
const char kMore[] = "More [y/n]: ";

// The screen with the minutes left (which follow the host's clock) shown as #.
std::string Masked(std::string screen) {
  const std::string label = "Time Left: ";
  size_t at = screen.find(label);
  if (at == std::string::npos) return screen;
  at += label.size();
  size_t end = screen.find(" min", at);
  if (end != std::string::npos) screen.replace(at, end - at, "#");
  return screen;
}

std::string HelpLines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "Help line " + std::to_string(i) + "\r\n";
  return out;
}

// How the caller's side ends the call once the keys are sent (and `wait_for` has shown).
enum class CallerEnds {
  kNothing,        // it keeps the line and reads
  kInput,          // it sends no more (pipe writer closed, socket half shut down)
  kWholly,         // it closes the socket, or the terminal's master, and reads no more
  kHangUpSignal,   // the board sends SIGHUP
  kTermSignal,     // the board sends SIGTERM
};

struct LineCase {
  const char* name;
  LineKind line;
  const char* keys;      // sent once the menu is shown
  const char* wait_for;  // shown before the caller ends ("" = end at once)
  CallerEnds ends;
  std::string want;      // the screen after start-up
  void (*board)(MiniBoard&) = nullptr;  // the board's set-up after the remote caller's
};

// A remote caller on COM1 (on this host the line itself), with switch H, and a help text of
// 40 lines.
void RunLineCase(const LineCase& c) {
  SCOPED_TRACE(std::string(c.name) + " on a " + NameOf(c.line));
  MiniBoard b;
  WriteRemoteBoard(b);
  b.Write("GT/KESTO.HLP", HelpLines(1, 40));
  if (c.board) c.board(b);
  CallerLine line(b, c.line, {"H"});
  ASSERT_TRUE(line.ReadUntil(kMenu)) << line.screen();
  line.Send(c.keys);
  if (*c.wait_for != '\0') {
    ASSERT_TRUE(line.ReadUntil(c.wait_for)) << line.screen();
  }
  switch (c.ends) {
    case CallerEnds::kNothing:
      break;
    case CallerEnds::kInput:
      line.EndInput();
      break;
    case CallerEnds::kWholly:
      if (c.line == LineKind::kTerminal) {
        line.HangUpTerminal();
      } else {
        line.Close();
      }
      break;
    case CallerEnds::kHangUpSignal:
      kill(line.pid(), SIGHUP);
      break;
    case CallerEnds::kTermSignal:
      kill(line.pid(), SIGTERM);
      break;
  }
  EXPECT_EQ(line.Wait(), 0);
  EXPECT_LT(line.SecondsRun(), 5.0);
  EXPECT_FALSE(line.left_running());
  EXPECT_EQ(Masked(line.screen()), kStartUp + c.want);
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
  if (c.line == LineKind::kTerminal && c.ends != CallerEnds::kWholly) {
    EXPECT_TRUE(SameModes(line.pty()->Now(), line.pty()->before()));
  }
}

const std::string kMenuQuit = std::string(kMenu) + "Q\r\n\r\n" + kHangLoose + kReturning;
const std::string kMenuLost = std::string(kMenu) + kLost + kHangLoose + kReturning;
const std::string kHelpPage = std::string(kMenu) + "H\r\n\r\n" + HelpLines(1, 23) + kMore;

TEST(CallerLine, QuitReachesTheCallerAfterTheInputEnds) {
  const LineCase cases[] = {
      {"Q", LineKind::kPipe, "Q\r", "", CallerEnds::kInput, kMenuQuit},
      {"Q", LineKind::kSocket, "Q\r", "", CallerEnds::kInput, kMenuQuit},
      {"Q", LineKind::kTerminal, "Q\r", "", CallerEnds::kNothing, kMenuQuit},
  };
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, GoodbyeHangsUpWithoutWaiting) {
  const std::string hanging = std::string(kMenu) + "G\r\n\r\n" + kHangLoose + "Hanging Up...";
  const LineCase cases[] = {
      // DTR has no effect on a pipe; its carrier went with the input.
      {"G", LineKind::kPipe, "G\r", "", CallerEnds::kInput, hanging + "  Raising DTR..."},
      // Dropping DTR shuts the socket down, typed-ahead keys and all: no line is left for
      // the last text, and no carrier to wait for.
      {"G, keys typed ahead", LineKind::kSocket, "G\rQ\r", "", CallerEnds::kNothing, hanging},
      {"G", LineKind::kSocket, "G\r", "", CallerEnds::kInput, hanging},
      // A pseudo-terminal (an ssh caller's) has no modem to wait for: dropping DTR is the
      // hang-up, and the door ends at once while the caller still holds the line.
      {"G", LineKind::kTerminal, "G\r", "", CallerEnds::kNothing, hanging + "  Raising DTR..."},
  };
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, CarrierLossAtTheMenuIsShownWhileTheLineTakesOutput) {
  const LineCase cases[] = {
      {"input ends", LineKind::kPipe, "", "", CallerEnds::kInput, kMenuLost},
      {"sending half shut down", LineKind::kSocket, "", "", CallerEnds::kInput, kMenuLost},
      {"closed", LineKind::kSocket, "", "", CallerEnds::kWholly, kMenu},
      {"master closed", LineKind::kTerminal, "", "", CallerEnds::kWholly, kMenu},
  };
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, CarrierLossAtAMorePrompt) {
  const std::string lost = kHelpPage + kLost + kHangLoose + kReturning;
  const LineCase cases[] = {
      {"input ends", LineKind::kPipe, "H\r", kMore, CallerEnds::kInput, lost},
      {"sending half shut down", LineKind::kSocket, "H\r", kMore, CallerEnds::kInput, lost},
      {"closed", LineKind::kSocket, "H\r", kMore, CallerEnds::kWholly, kHelpPage},
      {"master closed", LineKind::kTerminal, "H\r", kMore, CallerEnds::kWholly, kHelpPage},
  };
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, HangUpAndTerminationSignalsAtTheMenuStillShowTheTexts) {
  std::vector<LineCase> cases;
  for (LineKind line : {LineKind::kPipe, LineKind::kSocket, LineKind::kTerminal}) {
    cases.push_back({"SIGHUP", line, "", "", CallerEnds::kHangUpSignal, kMenuLost});
    cases.push_back({"SIGTERM", line, "", "", CallerEnds::kTermSignal, kMenuLost});
  }
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, TheHelpViewersLookAtTheLastByteLeavesTheOutputAlone) {
  // The look at the last byte takes in the input to its end; the Q behind it is still used,
  // and what follows it still shown.
  const std::string want = std::string(kMenu) + "H\r\n\r\n" + HelpLines(1, 23) + kMore + "\r\n" +
                           HelpLines(24, 40) + "\r\n" + kMenuQuit;
  const LineCase cases[] = {
      {"H, Enter, Q", LineKind::kPipe, "H\r\rQ\r", "", CallerEnds::kInput, want},
      {"H, Enter, Q", LineKind::kSocket, "H\r\rQ\r", "", CallerEnds::kInput, want},
      {"H, Enter, Q", LineKind::kTerminal, "H\r\rQ\r", "", CallerEnds::kNothing, want},
  };
  for (const LineCase& c : cases) RunLineCase(c);
}

TEST(CallerLine, ALocalGoodbyeNeverWaitsForTheConsolesCarrier) {
  // The sysop at the board's keyboard (a terminal that stays open), with a port in GT.CNF.
  const LineCase local = {
      "local G with CM 1", LineKind::kTerminal, "G\r", "", CallerEnds::kNothing,
      std::string(kMenu) + "G\r\n\r\n" + kHangLoose + "Hanging Up...  Raising DTR...",
      [](MiniBoard& b) {
        b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "LOCAL", /*ansi=*/false));
      }};
  RunLineCase(local);
}

// An unattended caller on a socket, downloading with switch H; the stand-in protocol driver
// delivers at once.
TEST(CallerLine, TheCountdownsHangUpOnASocketEndsTheRunAtOnce) {
  MiniBoard b;
  WriteRemoteBoard(b);
  b.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage{}, BoardMessage{}});
  DoorUserRecord john;
  john.Name = "JOHN DOE";
  john.HostUserNumber = 7;
  john.Protocol = 'Z';
  john.Unattended = 1;
  john.BagFirst = 1;
  john.MaxPerArea = 50;
  john.MaxPacketK = 100;
  john.Visits = 1;
  b.WriteDoorUsers("GT/KESTO.CTL", {john});
  CallerLine line(b, LineKind::kSocket, {"H"});
  ASSERT_TRUE(line.ReadUntil(kMenu)) << line.screen();
  line.Send("D\r");
  const std::string countdown = "Seconds Left: 60";
  ASSERT_TRUE(line.ReadUntil(countdown)) << line.screen();
  // The H the caller presses is taken in by the look at the last byte and never read: it
  // must not count as a carrier once DTR has dropped.
  line.StartClock();
  line.Send("H");
  EXPECT_EQ(line.Wait(), 0);
  EXPECT_LT(line.SecondsRun(), 3.0);
  EXPECT_FALSE(line.left_running());
  // The figures as the seconds went, then the hang-up; the connection is shut down before
  // "  Raising DTR..." could go.
  std::string tail = line.screen().substr(line.screen().find(countdown) + countdown.size());
  while (tail.starts_with("\b\b")) tail.erase(0, 4);
  EXPECT_EQ(tail, std::string("\r\n\r\n") + kHangLoose + "Hanging Up...") << line.screen();
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
}

// A caller who stops reading while the door writes: the board's signal still ends the run
// within seconds, with the cleanup done and the terminal put back.
TEST(CallerLine, ACallerWhoStopsReadingCannotHoldTheDoor) {
  struct Case {
    LineKind line;
    int sig;
  } cases[] = {{LineKind::kSocket, SIGTERM},
               {LineKind::kSocket, SIGHUP},
               {LineKind::kTerminal, SIGTERM},
               {LineKind::kTerminal, SIGHUP}};
  // Pages of long lines, far more than any line holds unread.
  std::string help;
  for (int i = 0; i < 23 * 200; ++i) help += std::string(250, 'x') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.line)) + " " + strsignal(c.sig));
    MiniBoard b;
    WriteRemoteBoard(b);
    b.Write("GT/KESTO.HLP", help);
    CallerLine line(b, c.line, {"H"});
    ASSERT_TRUE(line.ReadUntil(kMenu)) << line.screen();
    line.Send("H\r" + std::string(200, '\r'));  // every More prompt answered ahead
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    line.StartClock();
    kill(line.pid(), c.sig);
    EXPECT_EQ(line.Wait(kWaitMs, /*read=*/false), 0);
    EXPECT_LT(line.SecondsRun(), 3.0);
    EXPECT_FALSE(line.left_running());
    EXPECT_FALSE(b.Exists("KS$WORK$.1"));
    EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
    if (line.pty()) {
      EXPECT_TRUE(SameModes(line.pty()->Now(), line.pty()->before()));
    }
  }
}

}  // namespace
}  // namespace kesto
