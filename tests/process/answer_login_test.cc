// kesto-answer's log-in against hostile callers, installed and behind systemd's socket
// activation on loopback as in production: a telnet caller flooding option requests and a
// raw caller who never reads both end within the log-in's time plus the write allowance in a
// few megabytes; wrong passwords wait, and too many from one address lock it out for a time
// (the test moves the state file's times as a clock would); a caller already on a node is
// refused a second one, also when both log in at once; an entry of the callers file made for
// another board user is refused until kesto-callers pins it anew.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kesto_answer/log_in.h"
#include "kesto_answer/login_failures.h"
#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kReadMs = 30000;
constexpr int kLogInSeconds = 5;
constexpr char kJohnPassword[] = "harbor-light-7";
constexpr char kSysopPassword[] = "lighthouse-keeper-3";
// What a hostile call may hold beyond a quiet one's peak resident memory: a few buffers.
constexpr long kFloodAllowanceKb = 8 * 1024;
#if !defined(__SANITIZE_ADDRESS__)
// And what a quiet call takes, its program and libraries (not so under AddressSanitizer).
constexpr long kQuietCallLimitKb = 8 * 1024;
#endif

// The kesto-answer processes systemd-socket-activate started (its children).
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                   "/children");
  pid_t p;
  while (in >> p) out.push_back(p);
  return out;
}

// A process's peak resident memory (VmHWM) in kB; -1 once it has ended (a zombie has none).
long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

bool ReadToClose(int fd, int ms, std::string* got) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) {
    if (!testing::ReadSome(fd, 200, got)) {
      char c;
      const ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return true;
      if (n == 1) got->push_back(c);
    }
  }
  return false;
}

struct Conn {
  int fd = -1;
  std::string screen;
  ~Conn() {
    if (fd >= 0) close(fd);
  }
};

class AnswerLogIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const char* given = std::getenv("KESTO_INSTALLED_PREFIX"); given != nullptr) {
      prefix_ = given;
      return;
    }
    if (install_ != nullptr) return;
    install_ = new TempDir();
    prefix_ = install_->path();
    ASSERT_EQ(testing::Shell("'" + std::string(KESTO_CMAKE_COMMAND) + "' --install '" +
                             std::string(KESTO_BUILD_DIR) + "' --prefix '" + prefix_.string() +
                             "' >/dev/null"),
              0);
  }
  // The installed copy (45 MB) goes with the suite, however its tests ended.
  static void TearDownTestSuite() {
    delete install_;
    install_ = nullptr;
  }

  void SetUp() override {
    if (access("/usr/bin/systemd-socket-activate", X_OK) != 0) {
      GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
    }
    SampleBoardOptions o;
    o.areas = 1;
    o.messages_per_area = 2;
    o.local = false;
    o.com_port = 1;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board_.str(), o, &layout_, &error)) << error;
    const std::string cnf = ReadHostFile(board_.path() / "GT/GT.CNF");
    const size_t sn = cnf.find("SN ");
    ASSERT_NE(sn, std::string::npos);
    sysop_ = cnf.substr(sn + 3, cnf.find('\r', sn) - sn - 3);
    config_ = (etc_.path() / "answer.conf").string();
    failures_ = etc_.path() / "failures";
    log_ = (etc_.path() / "journal.txt").string();
  }

  void TearDown() override { listener_.Stop(); }

  void Start(const std::string& line_kind) {
    etc_.Write("answer.conf", "board = " + board_.str() + "\ncallers = " +
                                  (etc_.path() / "callers").string() + "\nlogin_failures = " +
                                  failures_.string() + "\nnodes = 4\nlogin_seconds = " +
                                  std::to_string(kLogInSeconds) + "\nline = " + line_kind + "\n");
    ASSERT_EQ(Callers("add 'JOHN DOE'", kJohnPassword), 0);
    ASSERT_EQ(Callers("add '" + sysop_ + "'", kSysopPassword), 0);
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
      const int port = testing::FreePort();
      testing::ProcessSpec spec;
      spec.argv = {"/usr/bin/systemd-socket-activate", "--inetd", "-a", "-l",
                   "127.0.0.1:" + std::to_string(port), (prefix_ / "bin/kesto-answer").string(),
                   "--config", config_};
      spec.dir = etc_.str();
      spec.stderr_path = log_;
      listener_ = testing::Process(spec);
      if (testing::WaitFor([&] { return Journal().find("Listening on") != std::string::npos; },
                           5000)) {
        port_ = port;
      } else {
        listener_.Stop();
      }
    }
    ASSERT_GT(port_, 0) << Journal();
  }

  // kesto-callers with the password as its standard input's first line: its exit status.
  int Callers(const std::string& args, const std::string& password, std::string* out = nullptr) {
    etc_.Write("pw", password + "\n");
    const std::string command = "'" + (prefix_ / "bin/kesto-callers").string() + "' --config '" +
                                config_ + "' " + args + " < '" + etc_.str() + "/pw' 2>/dev/null";
    if (out != nullptr) {
      *out = CaptureCommand(command + "; echo \"status $?\"");
      const size_t at = out->rfind("status ");
      const int status = std::atoi(out->c_str() + at + 7);
      out->erase(at);
      return status;
    }
    return testing::Shell(command);
  }

  std::string Journal() const { return ReadHostFile(log_); }
  bool JournalHas(const std::string& text, int ms = 10000) const {
    return testing::WaitFor([&] { return Journal().find(text) != std::string::npos; }, ms);
  }

  // The kesto-answer of the call just connected.
  pid_t NewCall(const std::vector<pid_t>& before) {
    pid_t found = -1;
    testing::WaitFor(
        [&] {
          for (pid_t p : ChildrenOf(listener_.pid())) {
            if (std::find(before.begin(), before.end(), p) == before.end()) found = p;
          }
          return found > 0;
        },
        5000);
    return found;
  }

  void LogIn(Conn* c, const std::string& name, const std::string& password) {
    c->screen += testing::ReadUntil(c->fd, "Name: ", kReadMs);
    ASSERT_TRUE(c->screen.ends_with("Name: ")) << c->screen;
    ASSERT_TRUE(testing::Send(c->fd, name + "\r"));
    c->screen += testing::ReadUntil(c->fd, "Password: ", kReadMs);
    ASSERT_TRUE(c->screen.ends_with("Password: ")) << c->screen;
    ASSERT_TRUE(testing::Send(c->fd, password + "\r"));
  }

  void Dial(Conn* c) {
    c->fd = testing::ConnectLoopback(port_);
    ASSERT_GE(c->fd, 0);
  }

  void ToMenu(Conn* c, const std::string& name, const std::string& password) {
    ASSERT_NO_FATAL_FAILURE(Dial(c));
    ASSERT_NO_FATAL_FAILURE(LogIn(c, name, password));
    c->screen += testing::ReadUntil(c->fd, "uit: ", kReadMs);
    ASSERT_NE(c->screen.find("uit: "), std::string::npos) << c->screen << Journal();
  }

  void Quit(Conn* c) {
    ASSERT_TRUE(testing::Send(c->fd, "\x1bQ\r"));
    EXPECT_TRUE(ReadToClose(c->fd, kReadMs, &c->screen)) << c->screen;
  }

  // The peak memory of a quiet call that has come as far as the log-in's first prompt.
  long QuietCallKb() {
    const std::vector<pid_t> before = ChildrenOf(listener_.pid());
    Conn c;
    Dial(&c);
    const pid_t call = NewCall(before);
    c.screen = testing::ReadUntil(c.fd, "Name: ", kReadMs);
    EXPECT_TRUE(c.screen.ends_with("Name: ")) << c.screen;
    const long kb = PeakRssKb(call);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(kb, kQuietCallLimitKb);
#endif
    close(c.fd);
    c.fd = -1;
    testing::WaitFor([&] { return PeakRssKb(call) < 0; }, kReadMs);
    return kb;
  }

  // A hostile caller on a fresh call: send() is given the call's socket (non-blocking) and
  // sends one more burst; the caller never reads. Returns how long the call lasted, the
  // call's peak memory and the limit it must stay under (a quiet call's peak and the
  // allowance); the flood stops early once the call passes the limit.
  void Flood(const std::function<void(int)>& send_burst, double* seconds, long* peak_kb,
             long* limit_kb, int rcvbuf = 0) {
    *limit_kb = QuietCallKb() + kFloodAllowanceKb;
    const std::vector<pid_t> before = ChildrenOf(listener_.pid());
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto t0 = Clock::now();
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const pid_t call = NewCall(before);
    ASSERT_GT(call, 0);
    *peak_kb = 0;
    const auto give_up = t0 + std::chrono::seconds(40);
    for (;;) {
      const long kb = PeakRssKb(call);
      if (kb < 0) break;  // the call has ended
      *peak_kb = std::max(*peak_kb, kb);
      if (kb > *limit_kb || Clock::now() > give_up) {
        kill(call, SIGKILL);  // a failure: no need to watch it eat the machine
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 20) == 1 && (p.revents & POLLOUT) != 0) send_burst(fd);
    }
    *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    close(fd);
  }

  static TempDir* install_;
  static fs::path prefix_;
  TempDir board_;
  TempDir etc_;
  SampleBoardLayout layout_;
  std::string sysop_;
  std::string config_;
  fs::path failures_;
  std::string log_;
  testing::Process listener_;
  int port_ = -1;
};

TempDir* AnswerLogIn::install_ = nullptr;
fs::path AnswerLogIn::prefix_;

// The call's whole life may be the log-in's time and the allowance for its last write,
// with a little room for a busy machine.
constexpr double kCallBoundSeconds = kLogInSeconds + kLogInWriteAllowanceSeconds + 4;

// A telnet caller who streams option requests and never reads the refusals: the line stops
// reading above its high-water mark, the log-in's time still runs out, and the call ends.
TEST_F(AnswerLogIn, TelnetOptionFloodIsBoundedInMemoryAndTime) {
  ASSERT_NO_FATAL_FAILURE(Start("telnet"));
  std::string burst;
  for (int i = 0; i < 20000; ++i) {
    burst += {'\xff', '\xfd', static_cast<char>(40 + i % 200)};  // IAC DO <option>
  }
  double seconds = 0;
  long peak = 0, limit = 0;
  ASSERT_NO_FATAL_FAILURE(Flood([&](int fd) { send(fd, burst.data(), burst.size(), MSG_NOSIGNAL); },
                                &seconds, &peak, &limit));
  EXPECT_LT(peak, limit) << peak << " kB";
  EXPECT_LT(seconds, kCallBoundSeconds);
  EXPECT_GE(seconds, kLogInSeconds - 0.5);  // it was the log-in's time that ended it
  EXPECT_TRUE(JournalHas("(telnet): log-in timed out")) << Journal();
  std::printf("telnet flood: %.1f s, peak %ld kB\n", seconds, peak);
}

// A raw caller who types a letter and a backspace in pairs and never reads the echo: every
// write of the log-in gives up within the stall limit, the call ends.
TEST_F(AnswerLogIn, RawCallerWhoNeverReadsIsBoundedInMemoryAndTime) {
  ASSERT_NO_FATAL_FAILURE(Start("raw"));
  std::string burst;
  for (int i = 0; i < 8192; ++i) burst += "a\b";
  double seconds = 0;
  long peak = 0, limit = 0;
  ASSERT_NO_FATAL_FAILURE(Flood([&](int fd) { send(fd, burst.data(), burst.size(), MSG_NOSIGNAL); },
                                &seconds, &peak, &limit, 4096));
  EXPECT_LT(peak, limit) << peak << " kB";
  EXPECT_LT(seconds, kCallBoundSeconds);
  EXPECT_TRUE(JournalHas("(raw): the caller stopped reading at the log-in")) << Journal();
  EXPECT_EQ(Journal().find("node 1:"), std::string::npos) << Journal();
  std::printf("raw caller who never reads: %.1f s, peak %ld kB\n", seconds, peak);
}

// Each wrong password makes the caller wait before the next prompt; the journal names the
// address of each failure and never what was typed.
TEST_F(AnswerLogIn, AWrongPasswordDelaysTheNextPrompt) {
  ASSERT_NO_FATAL_FAILURE(Start("raw"));
  Conn c;
  ASSERT_NO_FATAL_FAILURE(Dial(&c));
  ASSERT_NO_FATAL_FAILURE(LogIn(&c, "JOHN DOE", "harbor-light-8"));
  const auto sent = Clock::now();
  c.screen += testing::ReadUntil(c.fd, "Name: ", kReadMs);
  const double waited = std::chrono::duration<double>(Clock::now() - sent).count();
  EXPECT_TRUE(c.screen.ends_with("Password: \r\nWrong name or password.\r\n\r\nName: "))
      << c.screen;
  EXPECT_GE(waited, kWrongPasswordDelayMs / 1000.0 - 0.05);
  // The delay was the service's: the log-in's own time is still there for the right one.
  ASSERT_TRUE(testing::Send(c.fd, "JOHN DOE\r"));
  c.screen += testing::ReadUntil(c.fd, "Password: ", kReadMs);
  ASSERT_TRUE(testing::Send(c.fd, std::string(kJohnPassword) + "\r"));
  c.screen += testing::ReadUntil(c.fd, "uit: ", kReadMs);
  ASSERT_NE(c.screen.find("uit: "), std::string::npos) << c.screen;
  Quit(&c);
  ASSERT_TRUE(JournalHas("node 1: JOHN DOE from 127.0.0.1:"));
  const std::string journal = Journal();
  EXPECT_NE(journal.find(" (raw): failed log-in from 127.0.0.1\n"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("harbor-light"), std::string::npos) << journal;
}

// Writes the state file as it would be after these failures of 127.0.0.1, seconds ago.
void WriteFailures(const fs::path& path, const std::vector<int>& seconds_ago, int64_t locked_for,
                   const std::string& others = "") {
  const int64_t now = std::time(nullptr);
  std::string line = "127.0.0.1 " + std::to_string(locked_for == 0 ? 0 : now + locked_for);
  for (int ago : seconds_ago) line += " " + std::to_string(now - ago);
  std::ofstream(path) << "# written by the test\n" << others << line << "\n";
}

// More than ten failures from one address within fifteen minutes refuse the address for
// fifteen minutes, before any prompt, on every call; other addresses are not touched; once
// the time has passed (the test moves the recorded times back) the address may log in again.
TEST_F(AnswerLogIn, TooManyFailuresFromOneAddressLockItOut) {
  ASSERT_NO_FATAL_FAILURE(Start("raw"));
  // Nine failures in the last minutes, and one from an hour ago, which no longer counts.
  WriteFailures(failures_, {3600, 120, 110, 100, 90, 80, 70, 60, 50, 40}, 0,
                "192.0.2.9 0 " + std::to_string(std::time(nullptr) - 30) + "\n");
  {
    Conn c;
    ASSERT_NO_FATAL_FAILURE(Dial(&c));
    ASSERT_NO_FATAL_FAILURE(LogIn(&c, "JOHN DOE", "wrong-1"));  // the tenth: allowed
    c.screen += testing::ReadUntil(c.fd, "Name: ", kReadMs);
    EXPECT_TRUE(c.screen.ends_with("Wrong name or password.\r\n\r\nName: ")) << c.screen;
    ASSERT_TRUE(testing::Send(c.fd, "JOHN DOE\r"));
    c.screen += testing::ReadUntil(c.fd, "Password: ", kReadMs);
    ASSERT_TRUE(testing::Send(c.fd, "wrong-2\r"));  // the eleventh: one too many
    EXPECT_TRUE(ReadToClose(c.fd, kReadMs, &c.screen));
    EXPECT_TRUE(c.screen.ends_with(std::string("Password: \r\n") + kLockedOutText)) << c.screen;
  }
  ASSERT_TRUE(JournalHas("127.0.0.1 refused for 15 minutes")) << Journal();
  const std::vector<AddressFailures> state = ParseLoginFailures(ReadHostFile(failures_));
  ASSERT_EQ(state.size(), 2u) << ReadHostFile(failures_);
  const AddressFailures& mine = state[0].address == "127.0.0.1" ? state[0] : state[1];
  EXPECT_NEAR(static_cast<double>(mine.locked_until),
              static_cast<double>(std::time(nullptr) + kLockOutSeconds), 10);
  EXPECT_EQ(mine.times.size(), 11u);  // the hour-old one is gone
  // The next call is refused at once, even with the right password in hand.
  {
    Conn c;
    ASSERT_NO_FATAL_FAILURE(Dial(&c));
    EXPECT_TRUE(ReadToClose(c.fd, kReadMs, &c.screen));
    EXPECT_EQ(c.screen, kLockedOutText);
    EXPECT_TRUE(JournalHas("(raw): refused: too many failed log-ins from 127.0.0.1")) << Journal();
  }
  // Nearly fifteen minutes on, still refused.
  WriteFailures(failures_, {890, 885, 880, 875, 870, 865, 860, 855, 850, 845, 840}, 10);
  {
    Conn c;
    ASSERT_NO_FATAL_FAILURE(Dial(&c));
    EXPECT_TRUE(ReadToClose(c.fd, kReadMs, &c.screen));
    EXPECT_EQ(c.screen, kLockedOutText);
  }
  // Fifteen minutes and a second on: the lock-out is over and the old failures no longer
  // count (one more wrong password is only the first again).
  WriteFailures(failures_, {915, 910, 905, 900, 900, 900, 900, 900, 900, 900, 901}, -1);
  Conn c;
  ASSERT_NO_FATAL_FAILURE(Dial(&c));
  ASSERT_NO_FATAL_FAILURE(LogIn(&c, "JOHN DOE", "wrong-3"));
  c.screen += testing::ReadUntil(c.fd, "Name: ", kReadMs);
  EXPECT_TRUE(c.screen.ends_with("Wrong name or password.\r\n\r\nName: ")) << c.screen;
  ASSERT_TRUE(testing::Send(c.fd, "JOHN DOE\r"));
  c.screen += testing::ReadUntil(c.fd, "Password: ", kReadMs);
  ASSERT_TRUE(testing::Send(c.fd, std::string(kJohnPassword) + "\r"));
  c.screen += testing::ReadUntil(c.fd, "uit: ", kReadMs);
  ASSERT_NE(c.screen.find("uit: "), std::string::npos) << c.screen << Journal();
  Quit(&c);
  // Without a state file to count in, password log-ins are out of order (guessing would be
  // unbounded), and the journal names the file.
  etc_.Write("answer.conf", ReadHostFile(config_) + "login_failures = " +
                                (etc_.path() / "missing" / "failures").string() + "\n");
  Conn broken;
  ASSERT_NO_FATAL_FAILURE(Dial(&broken));
  EXPECT_TRUE(ReadToClose(broken.fd, kReadMs, &broken.screen));
  EXPECT_EQ(broken.screen, "Sorry, this line is out of order.\r\n");
  EXPECT_TRUE(JournalHas("(raw): cannot open " + (etc_.path() / "missing" / "failures").string()))
      << Journal();
}

// A caller on a node is refused a second one, and of two log-ins of one caller at the same
// moment exactly one gets a node.
TEST_F(AnswerLogIn, ACallerAlreadyOnANodeIsRefusedASecond) {
  ASSERT_NO_FATAL_FAILURE(Start("raw"));
  {
    Conn first, second;
    ASSERT_NO_FATAL_FAILURE(ToMenu(&first, "JOHN DOE", kJohnPassword));
    ASSERT_NO_FATAL_FAILURE(Dial(&second));
    ASSERT_NO_FATAL_FAILURE(LogIn(&second, "john doe", kJohnPassword));
    EXPECT_TRUE(ReadToClose(second.fd, kReadMs, &second.screen));
    EXPECT_TRUE(second.screen.ends_with("Password: \r\nYou are already on node 1.\r\n"))
        << second.screen;
    EXPECT_TRUE(JournalHas("(raw): refused: JOHN DOE is already on node 1")) << Journal();
    // Another caller is not held back by it.
    Conn sysop;
    ASSERT_NO_FATAL_FAILURE(ToMenu(&sysop, sysop_, kSysopPassword));
    Quit(&sysop);
    Quit(&first);
  }
  // The look at who is on which node and the taking of a node are one step, under the home's
  // NODES.LCK: while the test holds it, a call that has logged in waits for it there.
  {
    const int held = open((fs::path(layout_.home_host) / "NODES.LCK").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    ASSERT_GE(held, 0);
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);
    const std::vector<pid_t> before = ChildrenOf(listener_.pid());
    Conn c;
    ASSERT_NO_FATAL_FAILURE(Dial(&c));
    const pid_t call = NewCall(before);
    ASSERT_NO_FATAL_FAILURE(LogIn(&c, "JOHN DOE", kJohnPassword));
    const std::string in_flock = std::to_string(SYS_fcntl) + " ";
    EXPECT_TRUE(testing::WaitFor(
        [&] {
          return ReadHostFile("/proc/" + std::to_string(call) + "/syscall").rfind(in_flock, 0) == 0;
        },
        10000));
    close(held);
    c.screen += testing::ReadUntil(c.fd, "uit: ", kReadMs);
    ASSERT_NE(c.screen.find("uit: "), std::string::npos) << c.screen;
    Quit(&c);
  }
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    Conn a, b;
    ASSERT_NO_FATAL_FAILURE(Dial(&a));
    ASSERT_NO_FATAL_FAILURE(Dial(&b));
    for (Conn* c : {&a, &b}) {
      c->screen += testing::ReadUntil(c->fd, "Name: ", kReadMs);
      ASSERT_TRUE(testing::Send(c->fd, "JOHN DOE\r"));
      c->screen += testing::ReadUntil(c->fd, "Password: ", kReadMs);
    }
    // Both passwords at once.
    ASSERT_TRUE(testing::Send(a.fd, std::string(kJohnPassword) + "\r"));
    ASSERT_TRUE(testing::Send(b.fd, std::string(kJohnPassword) + "\r"));
    for (Conn* c : {&a, &b}) {
      c->screen += testing::ReadUntil(c->fd, "uit: ", kReadMs);
    }
    const bool a_in = a.screen.find("uit: ") != std::string::npos;
    const bool b_in = b.screen.find("uit: ") != std::string::npos;
    EXPECT_NE(a_in, b_in) << a.screen << "\n----\n" << b.screen;
    Conn& out = a_in ? b : a;
    EXPECT_NE(out.screen.find("You are already on node 1.\r\n"), std::string::npos) << out.screen;
    Quit(a_in ? &a : &b);
  }
}

// An entry of the callers file keeps the board user it was made for: once the name belongs
// to another user, the old password no longer logs in, list marks the entry, and passwd pins
// it to the new user. An entry from before user numbers were kept logs in as it did.
TEST_F(AnswerLogIn, AStaleCallersEntryIsRefused) {
  ASSERT_NO_FATAL_FAILURE(Start("raw"));
  const fs::path callers = etc_.path() / "callers";
  std::string text = ReadHostFile(callers);
  const std::string pin = ";user=" + std::to_string(layout_.caller_user_number) + "\n";
  ASSERT_NE(text.find("JOHN DOE" + pin), std::string::npos) << text;  // add pinned it
  // As if JOHN DOE had been removed from the board and registered again as another number.
  const int32_t old_number = layout_.caller_user_number + 40;
  text.replace(text.find("JOHN DOE" + pin), 8 + pin.size(),
               "JOHN DOE;user=" + std::to_string(old_number) + "\n");
  // The sysop's entry as one written before user numbers were kept.
  const size_t sysop_pin = text.find(sysop_ + ";user=");
  ASSERT_NE(sysop_pin, std::string::npos) << text;
  text.erase(sysop_pin + sysop_.size(), text.find('\n', sysop_pin) - sysop_pin - sysop_.size());
  std::ofstream(callers) << text;

  std::string listed;
  ASSERT_EQ(Callers("list", "", &listed), 0);
  EXPECT_EQ(listed, "JOHN DOE  (stale: made for board user " + std::to_string(old_number) +
                        ", now user " + std::to_string(layout_.caller_user_number) +
                        "'s name: refused)\n" + sysop_ +
                        "  (not pinned to a board user: passwd pins it)\n");
  {
    Conn c;
    ASSERT_NO_FATAL_FAILURE(Dial(&c));
    ASSERT_NO_FATAL_FAILURE(LogIn(&c, "JOHN DOE", kJohnPassword));
    c.screen += testing::ReadUntil(c.fd, "Name: ", kReadMs);
    EXPECT_TRUE(c.screen.ends_with("Wrong name or password.\r\n\r\nName: ")) << c.screen;
  }
  ASSERT_TRUE(JournalHas("(raw): refused: the callers file's entry for the name was made for "
                         "board user " +
                         std::to_string(old_number) + ", and USER.CTL gives the name to user " +
                         std::to_string(layout_.caller_user_number)))
      << Journal();
  {
    Conn sysop;  // not pinned: accepted as before
    ASSERT_NO_FATAL_FAILURE(ToMenu(&sysop, sysop_, kSysopPassword));
    Quit(&sysop);
  }
  ASSERT_EQ(Callers("passwd 'JOHN DOE'", "new-tide-9"), 0);
  ASSERT_EQ(Callers("list", "", &listed), 0);
  EXPECT_EQ(listed.substr(0, listed.find('\n') + 1), "JOHN DOE\n");
  Conn c;
  ASSERT_NO_FATAL_FAILURE(ToMenu(&c, "JOHN DOE", "new-tide-9"));
  Quit(&c);
}

}  // namespace
}  // namespace kesto
