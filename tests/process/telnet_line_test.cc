// The telnet line on loopback: the protocol against a scripted peer byte for byte, then
// Debian's telnet client in front of it, with a program behind it on the relay, a Zmodem
// transfer each way with lrzsz, and the door itself on a sample board.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "caller_line/telnet_line.h"
#include "sample_board/sample_board.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char IAC = '\xff', WILL = '\xfb', WONT = '\xfc', DO = '\xfd', DONT = '\xfe';
constexpr char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kLinemode = 34,
               kNewEnviron = 39;
constexpr char kCompress = 85, kCompress2 = 86;  // MCCP, versions 1 and 2

// Bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&s)[N]) {
  return std::string(s, N - 1);
}

std::string Cmd(char verb, char option) { return {IAC, verb, option}; }

// What the line offers as it starts, in this order.
const std::string kOffers = Cmd(WILL, kEcho) + Cmd(WILL, kSga) + Cmd(DO, kSga) +
                            Cmd(WILL, kBinary) + Cmd(DO, kBinary) + Cmd(DO, kNewEnviron);

int MsLeft(Clock::time_point deadline) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// A listening socket on 127.0.0.1 at a port the kernel picks.
int Listen(int* port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (s >= 0) close(s);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return s;
}

// One connection, or -1 when none comes in time. Deliberately not close-on-exec: the line
// must keep the caller's connection from the door by itself.
int Accept(int listener, int ms) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, ms) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

// Everything that arrives on fd within ms (or until it closes).
std::string Drain(int fd, int ms) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int left = MsLeft(deadline);
    if (left <= 0 || !testing::ReadSome(fd, left, &got)) break;
  }
  return got;
}

// Exactly n bytes from fd, or what came before ms ran out.
std::string ReadCount(int fd, size_t n, int ms) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (got.size() < n) {
    const int left = MsLeft(deadline);
    if (left <= 0 || !testing::ReadSome(fd, left, &got)) break;
  }
  return got;
}

std::string Hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// Everything the line has decoded for us within ms.
std::string ReadLine(CallerLine& line, int ms) {
  std::string got;
  unsigned char buf[256];
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const int left = MsLeft(deadline);
    if (left <= 0) break;
    const long n = line.Read(buf, sizeof buf, left);
    if (n <= 0) break;
    got.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
  }
  return got;
}

// A telnet line on one end of a loopback connection whose other end the test holds.
struct Call {
  Call() {
    int port = 0;
    listener = Listen(&port);
    EXPECT_GE(listener, 0);
    peer = testing::ConnectLoopback(port);
    EXPECT_GE(peer, 0);
    conn = Accept(listener, 5000);
    EXPECT_GE(conn, 0);
    line = MakeTelnetLine(conn, conn);
    EXPECT_NE(line, nullptr);
  }
  ~Call() {
    line.reset();
    for (int fd : {peer, conn, listener}) {
      if (fd >= 0) close(fd);
    }
  }
  // The peer's side of the negotiation: binary both ways, or refused both ways.
  void Agree(bool binary) {
    EXPECT_EQ(Hex(ReadCount(peer, kOffers.size(), 5000)), Hex(kOffers));
    const std::string answers = Cmd(DO, kEcho) + Cmd(WILL, kSga) + Cmd(DO, kSga) +
                                (binary ? Cmd(DO, kBinary) + Cmd(WILL, kBinary)
                                        : Cmd(DONT, kBinary) + Cmd(WONT, kBinary));
    EXPECT_TRUE(testing::Send(peer, answers));
    EXPECT_EQ(ReadLine(*line, 300), "");  // takes the answers in; none needs a reply
    EXPECT_EQ(Hex(Drain(peer, 200)), "");
  }

  int listener = -1, peer = -1, conn = -1;
  std::unique_ptr<CallerLine> line;
};

TEST(TelnetLineProtocol, OffersItsOptionsAndRefusesTheRest) {
  Call call;
  EXPECT_EQ(Hex(ReadCount(call.peer, kOffers.size(), 5000)), Hex(kOffers));
  // What a client asks or offers, and the line's answer.
  const struct {
    std::string ask, answer;
  } cases[] = {
      {Cmd(WILL, kNaws), Cmd(DONT, kNaws)},          // window size: not used
      {Cmd(WILL, kTtype), Cmd(DONT, kTtype)},        // terminal type: not used
      {Cmd(WILL, kLinemode), Cmd(DONT, kLinemode)},  // the door reads keys, not lines
      {Cmd(WILL, kEcho), Cmd(DONT, kEcho)},          // the client must not echo
      {Cmd(DO, kTtype), Cmd(WONT, kTtype)},
      // Compression never: a compressed stream is one more decoder for a stranger to feed.
      {Cmd(DO, kCompress2), Cmd(WONT, kCompress2)},
      {Cmd(DO, kCompress), Cmd(WONT, kCompress)},
      {Cmd(WILL, kCompress2), Cmd(DONT, kCompress2)},
      {Cmd(DO, kEcho), ""},                          // agreed: we offered it
      {Cmd(DO, kBinary), ""},
      {Cmd(WILL, kBinary), ""},
      {Cmd(DONT, kEcho), Cmd(WONT, kEcho)},          // taken back, acknowledged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.ask));
    ASSERT_TRUE(testing::Send(call.peer, c.ask));
    EXPECT_EQ(ReadLine(*call.line, 200), "");
    EXPECT_EQ(Hex(Drain(call.peer, 200)), Hex(c.answer));
  }
}

// A client that will tell its environment is asked for its locale, and what it sends (as a
// user or a well-known variable) is the caller's; other variables and overlong values are not
// kept whole.
TEST(TelnetLineProtocol, AsksAWillingClientForItsLocale) {
  Call call;
  EXPECT_EQ(Hex(ReadCount(call.peer, kOffers.size(), 5000)), Hex(kOffers));
  constexpr char SB = '\xfa', SE = '\xf0', kIs = 0, kSend = 1, kVar = 0, kValue = 1,
                 kUserVar = 3;
  ASSERT_TRUE(testing::Send(call.peer, Cmd(WILL, kNewEnviron)));
  EXPECT_EQ(ReadLine(*call.line, 200), "");
  std::string ask = {IAC, SB, kNewEnviron, kSend};
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    ask += std::string(1, kUserVar) + name + std::string(1, kVar) + name;
  }
  ask += {IAC, SE};
  EXPECT_EQ(Hex(Drain(call.peer, 200)), Hex(ask));
  std::string value;
  EXPECT_FALSE(call.line->CallerVariable("LANG", &value));
  const std::string is = std::string{IAC, SB, kNewEnviron, kIs} + kUserVar + "LANG" + kValue +
                         "de_DE.UTF-8" + kVar + "LC_CTYPE" + kValue + std::string(100, 'x') +
                         kVar + "USER" + kValue + "anna" + std::string{IAC, SE};
  ASSERT_TRUE(testing::Send(call.peer, is));
  EXPECT_EQ(ReadLine(*call.line, 200), "");
  ASSERT_TRUE(call.line->CallerVariable("LANG", &value));
  EXPECT_EQ(value, "de_DE.UTF-8");
  ASSERT_TRUE(call.line->CallerVariable("LC_CTYPE", &value));
  EXPECT_EQ(value, std::string(64, 'x'));
  EXPECT_FALSE(call.line->CallerVariable("LC_ALL", &value));
  EXPECT_FALSE(call.line->CallerVariable("USER", &value));
}

TEST(TelnetLineProtocol, DataBytesBothWaysInEachMode) {
  const struct {
    std::string name;
    bool binary;
    std::string from_caller, door_reads;  // through Read
    std::string door_writes, caller_gets;  // through Write
  } cases[] = {
      {"iac", false, "a\xff\xff" "b", "a\xff" "b", "a\xff" "b", "a\xff\xff" "b"},
      {"iac binary", true, "\xff\xff\xff\xff", "\xff\xff", "\xff\xff", "\xff\xff\xff\xff"},
      {"cr nul", false, B("x\r\0y"), "x\ry", "a\rb", B("a\r\0b")},
      {"cr nul binary", true, B("x\r\0y"), B("x\r\0y"), "a\rb", "a\rb"},
      {"cr lf", false, "x\r\ny", "x\ry", "a\r\nb", "a\r\nb"},
      {"cr lf binary", true, "x\r\ny", "x\r\ny", "a\r\nb", "a\r\nb"},
      {"cr last", false, "z\r", "z\r", "\n\r", B("\n\r\0")},
      {"commands", false, B("\xff\xf1q\xff\xfa\x18\x00VT100\xff\xf0r"), "qr", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    call.Agree(c.binary);
    ASSERT_TRUE(testing::Send(call.peer, c.from_caller));
    EXPECT_EQ(Hex(ReadLine(*call.line, 300)), Hex(c.door_reads));
    EXPECT_TRUE(call.line->Write(c.door_writes.data(), c.door_writes.size()));
    EXPECT_EQ(Hex(Drain(call.peer, 200)), Hex(c.caller_gets));
  }
}

// An end of line split between two reads is still one Enter.
TEST(TelnetLineProtocol, EndOfLineAcrossReads) {
  Call call;
  call.Agree(false);
  for (const std::string& second : {B("\0k"), B("\nk")}) {
    ASSERT_TRUE(testing::Send(call.peer, "j\r"));
    EXPECT_EQ(Hex(ReadLine(*call.line, 300)), Hex("j\r"));
    ASSERT_TRUE(testing::Send(call.peer, second));
    EXPECT_EQ(Hex(ReadLine(*call.line, 300)), Hex("k"));
  }
}

TEST(TelnetLineProtocol, ReadWaitsItsTimeAndSeesTheHangUp) {
  Call call;
  call.Agree(true);
  unsigned char b[8];
  const auto t0 = Clock::now();
  EXPECT_EQ(call.line->Read(b, sizeof b, 300), 0);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(250));
  // Negotiation alone is no data: the wait goes on.
  ASSERT_TRUE(testing::Send(call.peer, Cmd(WILL, kNaws) + "k"));
  EXPECT_EQ(call.line->Read(b, sizeof b, 2000), 1);
  EXPECT_EQ(b[0], 'k');
  shutdown(call.peer, SHUT_WR);
  EXPECT_EQ(call.line->Read(b, sizeof b, 2000), -1);
}

// A caller who starts sending compressed anyway is not understood: the call ends, and what
// was in the compressed stream never reaches the log-in or the door.
TEST(TelnetLineProtocol, ACallerWhoCompressesAnywayIsHungUp) {
  Call call;
  call.Agree(true);
  // IAC SB COMPRESS2 IAC SE, then zlib's "hello".
  ASSERT_TRUE(testing::Send(call.peer, "a" + B("\xff\xfa\x56\xff\xf0") +
                                           B("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15")));
  std::string got;
  unsigned char b[64];
  long n;
  while ((n = call.line->Read(b, sizeof b, 2000)) > 0) {
    got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
  }
  EXPECT_EQ(n, -1);
  EXPECT_EQ(got, "a");
}

// A caller who streams option requests: while the caller does not read the answers, the
// line stops reading above its high-water mark (the caller's sending stalls, the line's
// memory stays a few buffers); while the caller does read them, Read still ends at its time
// though input never stops.
TEST(TelnetLineProtocol, AFloodOfRequestsIsHeldBackAndReadKeepsItsTime) {
  std::string burst;
  for (int i = 0; i < 4096; ++i) burst += Cmd(DO, static_cast<char>(40 + i % 200));
  {
    SCOPED_TRACE("the caller never reads");
    Call call;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      unsigned char b[64];
      while (!stop && call.line->Read(b, sizeof b, 100) >= 0) {
      }
    });
    constexpr long kLimit = 32L << 20;  // socket buffers, with room
    fcntl(call.peer, F_SETFL, O_NONBLOCK);
    long sent = 0;
    bool held_back = false;
    while (sent < kLimit && !held_back) {
      const ssize_t n = send(call.peer, burst.data(), burst.size(), MSG_NOSIGNAL);
      if (n > 0) sent += n;
      if (n < 0) {
        pollfd p{call.peer, POLLOUT, 0};
        held_back = poll(&p, 1, 1000) == 0;  // a second without room: the line stopped reading
      }
    }
    EXPECT_TRUE(held_back) << sent;
    EXPECT_LT(sent, kLimit);
    stop = true;
    shutdown(call.peer, SHUT_RDWR);
    reader.join();
  }
  {
    SCOPED_TRACE("the caller reads the answers");
    Call call;
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      const auto until = Clock::now() + std::chrono::seconds(20);
      char sink[65536];
      while (!stop && Clock::now() < until) {
        pollfd p{call.peer, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        if (p.revents & POLLIN) {
          if (recv(call.peer, sink, sizeof sink, MSG_DONTWAIT) <= 0) break;
        }
        if (p.revents & POLLOUT) send(call.peer, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    });
    unsigned char b[64];
    const auto t0 = Clock::now();
    EXPECT_EQ(call.line->Read(b, sizeof b, 300), 0);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3));
    stop = true;
    caller.join();
  }
}

// A port on 127.0.0.1 answered once: the connection becomes a telnet line with a program
// behind it, run as a board runs the door (its standard input and output on the line's end).
class TelnetDoor {
 public:
  // before, when given, talks on the line first, as the log-in prompt does.
  explicit TelnetDoor(testing::ProcessSpec door,
                      std::function<void(CallerLine&)> before = {})
      : door_(std::move(door)), before_(std::move(before)) {
    listener_ = Listen(&port_);
    EXPECT_GE(listener_, 0);
    server_ = std::thread([this] { Serve(); });
  }
  ~TelnetDoor() {
    Finish(1);
    if (listener_ >= 0) close(listener_);
  }

  int port() const { return port_; }
  bool ended() const { return ended_; }
  pid_t door_pid() const { return door_pid_; }

  // RunDoor's result once it returned within ms; otherwise the call is cut (the test fails).
  int Finish(int ms) {
    if (!server_.joinable()) return status_;
    if (!testing::WaitFor([this] { return ended_.load(); }, ms)) {
      ADD_FAILURE() << "the telnet line did not end in time";
      if (conn_ >= 0) shutdown(conn_, SHUT_RDWR);
      if (door_pid_ > 0) kill(-door_pid_, SIGKILL);
    }
    server_.join();
    return status_;
  }

 private:
  void Serve() {
    conn_ = Accept(listener_, 20000);
    if (conn_ >= 0) {
      auto line = MakeTelnetLine(conn_, conn_);
      if (line != nullptr && before_) before_(*line);
      if (line != nullptr) {
        status_ = line->RunDoor(
            [this](int in_fd, int out_fd) {
              testing::ProcessSpec spec = door_;
              spec.in_fd = in_fd;
              spec.out_fd = out_fd;
              door_pid_ = testing::StartProcess(spec);
              return door_pid_.load();
            },
            [](pid_t pid) { return testing::WaitExit(pid, 90000); });
      }
      close(conn_);
    }
    ended_ = true;
  }

  testing::ProcessSpec door_;
  std::function<void(CallerLine&)> before_;
  int listener_ = -1;
  int port_ = 0;
  int conn_ = -1;
  std::atomic<pid_t> door_pid_{-1};
  std::atomic<bool> ended_{false};
  int status_ = -2;
  std::thread server_;
};

std::vector<std::string> TelnetClient(int port) {
  // -8: 8-bit data both ways; -E: no escape key; -c: no ~/.telnetrc.
  return {"telnet", "-c", "-8", "-E", "127.0.0.1", std::to_string(port)};
}

// Echoes what it reads in upper case between < and >, and logs it raw.
const char* const kEchoDoor = R"(
import os, sys
log = open(sys.argv[1], 'wb', 0)
os.write(1, b'READY\xff\r\n')
while True:
    b = os.read(0, 4096)
    if not b:
        break
    log.write(b)
    os.write(1, b'<' + b.upper() + b'>')
)";

TEST(TelnetLineClient, CharacterModeWithoutLocalEchoAndIacBothWays) {
  TempDir dir;
  testing::ProcessSpec door;
  door.argv = {"python3", "-c", kEchoDoor, dir.str() + "/log"};
  door.dir = dir.str();
  TelnetDoor served(door);
  testing::Pty pty;
  testing::ProcessSpec client;
  client.argv = TelnetClient(served.port());
  client.dir = dir.str();
  client.in_fd = client.out_fd = pty.slave();
  client.terminal_session = true;
  client.extra_env = {"TERM=vt100"};
  testing::Process telnet(client);

  // The door's 0xFF arrives as one byte, right before the line end.
  const std::string hello = testing::ReadUntil(pty.master(), "READY\xff\r\n", 15000);
  ASSERT_NE(hello.find("READY\xff\r\n"), std::string::npos) << Hex(hello);
  // The server echoes and suppresses go-ahead: the client leaves its terminal to the far
  // side, one character at a time and no local echo.
  EXPECT_TRUE(testing::WaitFor([&] { return (pty.Now().c_lflag & (ECHO | ICANON)) == 0; }, 5000))
      << std::hex << pty.Now().c_lflag;
  ASSERT_TRUE(testing::Send(pty.master(), "x"));
  EXPECT_EQ(testing::ReadUntil(pty.master(), "<X>", 5000), "<X>");  // the door's echo only
  ASSERT_TRUE(testing::Send(pty.master(), "\xff"));
  EXPECT_EQ(Hex(testing::ReadUntil(pty.master(), "<\xff>", 5000)), Hex("<\xff>"));
  EXPECT_EQ(Hex(dir.Read("log")), Hex("x\xff"));

  // The caller hangs up: the door's input ends, it ends, and so does the line.
  kill(telnet.pid(), SIGTERM);
  telnet.Wait(5000);
  EXPECT_EQ(served.Finish(10000), 0);
}

// A file Zmodem and telnet must both carry intact: IAC runs, CR NUL and CR LF, Zmodem's own
// escape and flow-control bytes, and every other byte value.
std::string TransferData() {
  std::string data;
  uint32_t x = 12345;
  for (int i = 0; i < 150000; ++i) {
    x = x * 1103515245 + 12345;
    data += static_cast<char>(i % 3 == 0 ? 0xFF : (x >> 16) & 0xFF);
  }
  data += B("\xff\xff\xff\r\0\r\n\x18\x11\x13\xff\xfb\x01\xff\xf0");
  return data;
}

// Zmodem over the telnet path: the door's side runs one lrzsz program behind the line; the
// caller's side is the telnet client in 8-bit mode with its standard input and output joined
// to the other lrzsz program.
TEST(TelnetLineClient, ZmodemBothWaysWithIacBytes) {
  const std::string data = TransferData();
  const struct {
    std::string name;
    std::vector<std::string> door, caller;
    bool door_sends;
  } cases[] = {
      {"download", {"sz", "-q", "data.bin"}, {"rz", "-q"}, true},
      {"upload", {"rz", "-q"}, {"sz", "-q", "data.bin"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir door_dir, caller_dir;
    (c.door_sends ? door_dir : caller_dir).Write("data.bin", data);
    testing::ProcessSpec door;
    door.argv = c.door;
    door.dir = door_dir.str();
    door.stderr_path = door_dir.str() + "/door.err";
    TelnetDoor served(door);

    int joined[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, joined), 0);
    testing::ProcessSpec client;
    client.argv = TelnetClient(served.port());
    client.dir = caller_dir.str();
    client.in_fd = client.out_fd = joined[0];
    client.stderr_path = caller_dir.str() + "/telnet.err";
    testing::Process telnet(client);
    // The caller starts the transfer once connected, as a terminal program does when the
    // door asks: the client's own lines before that are no Zmodem (sz takes the C of
    // "Connected" for a Ymodem receiver).
    const std::string banner = "Escape character is 'off'.\n";
    ASSERT_TRUE(testing::ReadThrough(joined[1], banner, 15000).ends_with(banner));
    testing::ProcessSpec program;
    program.argv = c.caller;
    program.dir = caller_dir.str();
    program.in_fd = program.out_fd = joined[1];
    program.stderr_path = caller_dir.str() + "/lrzsz.err";
    testing::Process lrzsz(program);
    close(joined[0]);
    close(joined[1]);

    EXPECT_EQ(lrzsz.Wait(60000), 0) << ReadHostFile(caller_dir.path() / "lrzsz.err");
    // The door's program ends with the transfer, and the line hangs up the caller.
    EXPECT_EQ(served.Finish(20000), 0) << ReadHostFile(door_dir.path() / "door.err");
    EXPECT_NE(telnet.Wait(10000), -1);
    const TempDir& received = c.door_sends ? caller_dir : door_dir;
    const std::string got = ReadHostFile(received.path() / "data.bin");
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
  }
}

// The peer's half of a telnet call on the port: it agrees to binary both ways.
int Caller(int port) {
  const int fd = testing::ConnectLoopback(port);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(Hex(ReadCount(fd, kOffers.size(), 5000)), Hex(kOffers));
  EXPECT_TRUE(testing::Send(fd, Cmd(DO, kEcho) + Cmd(DO, kSga) + Cmd(WILL, kSga) +
                                    Cmd(DO, kBinary) + Cmd(WILL, kBinary)));
  return fd;
}

testing::ProcessSpec Python(const TempDir& dir, const std::string& program) {
  testing::ProcessSpec spec;
  spec.argv = {"python3", "-c", program};
  spec.dir = dir.str();
  spec.stderr_path = dir.str() + "/door.err";
  return spec;
}

// Whether the process waits in a write() now.
bool BlockedInWrite(pid_t pid) {
  const std::string call = ReadHostFile("/proc/" + std::to_string(pid) + "/syscall");
  return call.rfind(std::to_string(SYS_write) + " ", 0) == 0;
}

// Everything until the line closes (at most ms), and whether it closed.
std::string UntilClosed(int fd, int ms, bool* closed) {
  std::string got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  *closed = false;
  for (;;) {
    const int left = MsLeft(deadline);
    if (left <= 0) return got;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) != 1) return got;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      *closed = true;
      return got;
    }
    got.append(buf, static_cast<size_t>(n));
  }
}

// Whichever side hangs up, the other follows: the caller's hang-up is the door's end of
// input (its texts after that still reach a caller who only stopped sending), and the door's
// end, its dropped DTR, or its exit hangs up the caller.
TEST(TelnetLineRelay, HangUpOnEitherSideEndsTheOther) {
  const struct {
    std::string name;
    std::string door;           // python3
    std::string caller_sends;   // then the caller shuts down its sending half, if set
    bool caller_stops;
    std::string caller_gets;    // before the line closes
    int closed_within_ms;
  } cases[] = {
      {"caller stops sending",
       "import os\nd=b''\nwhile True:\n  b=os.read(0,99)\n  if not b: break\n  d+=b\n"
       "open('got','wb').write(d)\nos.write(1,b'bye\\xff')\n",
       "hello\xff\xff", true, "bye\xff\xff", 5000},
      {"door ends", "import os\nos.write(1,b'end\\xff')\n", "", false, "end\xff\xff", 3000},
      {"door drops DTR",
       "import os,socket,time\nos.write(1,b'dtr')\n"
       "socket.socket(fileno=os.dup(0)).shutdown(socket.SHUT_RDWR)\ntime.sleep(4)\n",
       "", false, "dtr", 1500},
      {"door leaves a child on the line",
       "import os,subprocess\nsubprocess.Popen(['sleep','4'])\nos.write(1,b'left')\n", "", false,
       "left", 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Keys typed at the log-in prompt beyond what it took go to the door first.
    std::string prompt_got;
    TelnetDoor served(Python(dir, c.door), [&](CallerLine& line) {
      unsigned char b[2];
      for (long n = 0; prompt_got.size() < 2 && n >= 0;) {
        n = line.Read(b, 2 - prompt_got.size(), 5000);
        if (n > 0) prompt_got.append(reinterpret_cast<char*>(b), static_cast<size_t>(n));
      }
    });
    const int fd = Caller(served.port());
    ASSERT_TRUE(testing::Send(fd, "ok" + c.caller_sends));
    if (c.caller_stops) shutdown(fd, SHUT_WR);
    const auto t0 = Clock::now();
    bool closed = false;
    const std::string got = UntilClosed(fd, c.closed_within_ms, &closed);
    EXPECT_TRUE(closed) << "after " << (Clock::now() - t0).count() / 1000000 << " ms";
    EXPECT_EQ(Hex(got), Hex(c.caller_gets));
    EXPECT_EQ(served.Finish(10000), 0) << dir.Read("door.err");
    EXPECT_EQ(prompt_got, "ok");
    if (c.caller_stops) {
      EXPECT_EQ(Hex(dir.Read("got")), Hex("hello\xff"));
    }
    close(fd);
  }
}

// A caller who resets the call (a crashed client) is the door's carrier loss too.
TEST(TelnetLineRelay, ResetCallEndsTheDoor) {
  TempDir dir;
  TelnetDoor served(Python(dir, "import os,time\nos.read(0,99)\nos.write(1,b'got it')\n"
                                "while os.read(0,99): pass\n"
                                "try:\n  for i in range(50):\n"
                                "    os.write(1,b'x'*999)\n    time.sleep(0.01)\n"
                                "except OSError: pass\n"));
  const int fd = Caller(served.port());
  ASSERT_TRUE(testing::Send(fd, "k"));
  // The door has the key: the reset comes while it reads on.
  ASSERT_NE(testing::ReadUntil(fd, "got it", 10000).find("got it"), std::string::npos);
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
  EXPECT_EQ(served.Finish(10000), 0) << dir.Read("door.err");
}

// A side that stops reading holds the other back: what the line takes in meanwhile is a
// few buffers, never everything the other side has to send.
TEST(TelnetLineRelay, BoundedWhenOneSideStopsReading) {
  constexpr long kLimit = 32L << 20;   // socket buffers and the line's own, with room
  constexpr long kOffered = 200L << 20;
  {
    SCOPED_TRACE("caller stops reading");
    TempDir dir;
    TelnetDoor served(Python(
        dir, "import os\nn=0\nb=b'\\xff'*65536\n"
             "try:\n  while n<" + std::to_string(kOffered) + ":\n    n+=os.write(1,b)\n"
             "    open('count','w').write(str(n))\nexcept OSError: pass\n"));
    int rcv = 65536;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    close(fd);
    fd = Caller(served.port());
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
    // Until the door is stuck in a write the line does not take (no progress over a few
    // looks), or has written past the bound: a line that reads on never stalls it.
    long seen = -1;
    int stalled = 0;
    EXPECT_TRUE(testing::WaitFor(
        [&] {
          const long now = std::atol(dir.Read("count").c_str());
          stalled = now == seen && BlockedInWrite(served.door_pid()) ? stalled + 1 : 0;
          seen = now;
          return now >= kLimit || stalled >= 5;
        },
        60000));
    const long written = std::atol(dir.Read("count").c_str());
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kLimit);
    close(fd);  // the caller hangs up: the door's writes fail and it ends
    EXPECT_EQ(served.Finish(15000), 0) << dir.Read("door.err");
  }
  {
    SCOPED_TRACE("door stops reading");
    TempDir dir;
    // A door that reads nothing until the test is done, then ends.
    TelnetDoor served(Python(dir, "import os,time\nwhile not os.path.exists('done'):\n"
                                  "  time.sleep(0.02)\n"));
    const int fd = Caller(served.port());
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const std::string block(65536, '\xff');  // doubled on the wire: 32 KiB of data
    // Until the line takes nothing more for a second, or has taken everything offered.
    long sent = 0;
    while (sent < kOffered) {
      const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
      if (n > 0) sent += n;
      if (n >= 0) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) == 0) break;
    }
    EXPECT_LT(sent, kLimit);
    dir.Write("done", "");
    close(fd);
    EXPECT_EQ(served.Finish(15000), 0) << dir.Read("door.err");
  }
}

// The door gets its own end of the line and nothing else of the line's: neither the caller's
// connection nor the relay's end, even from a start that does not close descriptors itself.
TEST(TelnetLineRelay, DoorHoldsNoOtherSocket) {
  TempDir dir;
  int port = 0;
  const int listener = Listen(&port);
  ASSERT_GE(listener, 0);
  const int peer = testing::ConnectLoopback(port);
  const int conn = Accept(listener, 5000);
  ASSERT_GE(conn, 0);
  auto line = MakeTelnetLine(conn, conn);
  ASSERT_NE(line, nullptr);
  const std::string program =
      "import os\nfor f in os.listdir('/proc/self/fd'):\n"
      "  t=os.readlink('/proc/self/fd/'+f) if os.path.exists('/proc/self/fd/'+f) else ''\n"
      "  if int(f)>2 and t.startswith('socket:'): os.write(1,('fd %s '%f).encode())\n"
      "os.write(1,b'done')\n";
  std::thread peer_side([&] {
    bool closed = false;
    const std::string got = UntilClosed(peer, 10000, &closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(got.substr(std::min(got.size(), kOffers.size())), "done");
  });
  const int status = line->RunDoor(
      [&](int in_fd, int out_fd) {
        const pid_t pid = fork();
        if (pid == 0) {
          setpgid(0, 0);
          dup2(in_fd, 0);
          dup2(out_fd, 1);
          execlp("python3", "python3", "-c", program.c_str(), static_cast<char*>(nullptr));
          _exit(127);
        }
        return pid;
      },
      [](pid_t pid) { return testing::WaitExit(pid, 20000); });
  peer_side.join();
  EXPECT_EQ(status, 0);
  for (int fd : {peer, conn, listener}) close(fd);
}

// The door itself behind the line, on a sample board with the modem on CM 1: the caller's
// hang-up at the menu is carrier loss, the door's Goodbye hangs up the call; either way the
// door cleans up its node and ends with status 0.
TEST(TelnetLineDoor, HangUpFromEitherSide) {
  for (const bool door_hangs_up : {false, true}) {
    SCOPED_TRACE(door_hangs_up ? "door hangs up" : "caller hangs up");
    TempDir board;
    SampleBoardOptions o;
    o.areas = 3;
    o.messages_per_area = 10;
    o.local = false;
    o.com_port = 1;
    SampleBoardLayout layout;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board.str(), o, &layout, &error)) << error;
    testing::ProcessSpec door;
    door.argv = {std::string(KESTO_BIN_DIR) + "/kesto", "H"};
    door.dir = layout.root;
    door.stderr_path = board.str() + "/door.err";
    door.env = testing::EnvironmentOf({{"KESTO_DRIVE_C", layout.root},
                                       {"GTPATH", layout.home_dos},
                                       {"PATH", std::string(KESTO_BIN_DIR) + ":/usr/bin:/bin"},
                                       {"COMSPEC", std::string(KESTO_BIN_DIR) + "/command"}});
    TelnetDoor served(door);

    int joined[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, joined), 0);
    testing::ProcessSpec client;
    client.argv = TelnetClient(served.port());
    client.dir = board.str();
    client.in_fd = client.out_fd = joined[0];
    client.stderr_path = board.str() + "/telnet.err";
    testing::Process telnet(client);
    close(joined[0]);
    const int keys = joined[1];
    std::string screen = testing::ReadUntil(keys, "uit: ", 20000);
    ASSERT_NE(screen.find("uit: "), std::string::npos) << screen;
    const auto t0 = Clock::now();
    if (door_hangs_up) {
      ASSERT_TRUE(testing::Send(keys, "G\r"));
      bool closed = false;
      screen += UntilClosed(keys, 10000, &closed);
      EXPECT_NE(screen.find("Hanging Up..."), std::string::npos) << screen;
      EXPECT_NE(telnet.Wait(5000), -1);  // the client ended with the call
      const std::string said = ReadHostFile(board.path() / "telnet.err");
      EXPECT_NE(said.find("Connection closed by foreign host."), std::string::npos) << said;
    } else {
      kill(telnet.pid(), SIGKILL);
      EXPECT_NE(telnet.Wait(5000), -1);
    }
    EXPECT_EQ(served.Finish(15000), 0) << ReadHostFile(board.path() / "door.err");
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    close(keys);
    const std::string log = ReadHostFile(fs::path(layout.home_host) / "KESTO.LOG");
    EXPECT_NE(log.find(" LOG OUT.. " + layout.caller), std::string::npos) << log;
    bool work_left = false;
    for (const auto& e : fs::directory_iterator(layout.root)) {
      work_left |= e.path().filename().string().starts_with("KS$WORK$");
    }
    EXPECT_FALSE(work_left);
  }
}

}  // namespace
}  // namespace kesto
