// kesto-answer as installed, answering real calls on loopback: behind systemd's socket
// activation (each connection a raw TCP call that logs in with a password, or a telnet call
// from inetutils' telnet through the telnet line) and behind a real sshd (each caller's key
// names the caller in authorized_keys). The same scenarios run on each: two callers at once are two callers with their own records and pointers; 1,200 calls
// one after another while one caller stays on never get the node in use and leave no node
// behind; stopping the calls mid-call lets every door clean up. Over TCP, wrong log-ins end
// the call and the log shows only the failure.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kesto_answer/node_lock.h"
#include "kesto_answer/node_record.h"
#include "msgbase/area_pointer_record.h"
#include "sample_board/sample_board.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"
#include "support/child_process.h"
#include "support/loopback.h"
#include "support/door_process.h"
#include "support/process_tree.h"
#include "support/temp_dir.h"
#include "support/tmux_terminal.h"
#include "tools/kesto_packet_support.h"

namespace kesto {
namespace {

// The process number of the call holding a node, from its lock file's note.
pid_t CallOnNode(const std::filesystem::path& lock) {
  NodeCaller who;
  ParseNodeCaller(ReadHostFile(lock), &who);
  return static_cast<pid_t>(who.pid);
}

namespace fs = std::filesystem;

constexpr int kReadMs = 30000;
constexpr int kSequentialCalls = 1200;
// Over ssh the many calls are on a pseudo-terminal, as from a caller's terminal. A call still
// takes 60 to 210 ms here (delayed acknowledgements between sshd and ssh, and a busy machine),
// so 1,200 would come near the loop's bound and the runner's limit: a quarter of them.
constexpr int kSshSequentialCalls = 300;
constexpr char kJohnPassword[] = "harbor-light-7";
constexpr char kSysopPassword[] = "lighthouse-keeper-3";

// Reads until the far side closes (or the time runs out): true when it closed. A socket
// closes with a read of 0 bytes, a terminal's master once the far side is gone with EIO.
bool ReadToClose(int fd, int ms, std::string* got = nullptr) {
  std::string local;
  std::string& out = got != nullptr ? *got : local;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return true;
    }
  }
}

// kesto-answer begins its lines with the local time ("2027-01-04T10:07:29+00:00 ") unless its
// standard error is the journal; the call's own text follows.
void DropStamp(std::string* line) {
  const std::string& l = *line;
  if (l.size() > 26 && l[4] == '-' && l[10] == 'T' && l[13] == ':' && l[25] == ' ') {
    line->erase(0, 26);
  }
}

// Whether some line of log is before, a port number, then after (the rest of the line when
// whole, else its beginning). Lines are taken from their last CR on: lrzsz's progress ends
// with CRs on the same standard error.
bool HasPortLine(const std::string& log, const std::string& before, const std::string& after,
                 bool whole = false) {
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(pos, end - pos);
    pos = end + 1;
    line.erase(0, line.find_last_of('\r') + 1);
    DropStamp(&line);
    if (line.rfind(before, 0) != 0) continue;
    size_t i = before.size();
    const size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits) continue;
    const std::string rest = line.substr(i);
    if (whole ? rest == after : rest.rfind(after, 0) == 0) return true;
  }
  return false;
}

// Debian's rz receiving into dir from the line. A line that is a terminal's master (the
// telnet client's) is joined to rz's socket pair by a thread, as a terminal program joins its
// receiver: rz flushes a terminal as it exits, which would drop its last header before the
// client has read it, and the sender would wait for it.
int Receive(int line, const fs::path& dir) {
  testing::ProcessSpec rz;
  rz.argv = {"rz", "-q"};
  rz.dir = dir.string();
  if (!isatty(line)) {
    rz.in_fd = rz.out_fd = line;
    return testing::Process(rz).Wait(60000);
  }
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  rz.in_fd = rz.out_fd = sv[1];
  testing::Process receiver(rz);
  close(sv[1]);
  std::thread join([&] {
    char buf[4096];
    for (;;) {
      pollfd fds[2] = {{sv[0], POLLIN, 0}, {line, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) {  // rz's side first: its end closes when it exits
        const ssize_t n = read(sv[0], buf, sizeof buf);
        if (n <= 0 || !testing::Send(line, std::string(buf, static_cast<size_t>(n)))) break;
      } else if (fds[1].revents != 0) {
        const ssize_t n = read(line, buf, sizeof buf);
        // rz may have ended meanwhile: its end refuses the bytes, with no SIGPIPE here.
        if (n <= 0 || send(sv[0], buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
      }
    }
  });
  const int code = receiver.Wait(60000);
  join.join();
  close(sv[0]);
  return code;
}

// One call as the test holds it: the line, and the program that dialled (ssh), if any.
struct Line {
  int fd = -1;
  testing::Process dialer;
  std::string screen;
  std::unique_ptr<testing::Pty> pty;  // the dialer's terminal, when it has one
  ~Line() {
    if (fd >= 0) close(fd);
  }
};

class AnswerCallTest : public ::testing::Test {
 protected:
  static void InstallOnce(TempDir** dir, fs::path* prefix) {
    if (const char* given = std::getenv("KESTO_INSTALLED_PREFIX"); given != nullptr) {
      *prefix = given;
      return;
    }
    if (*dir != nullptr) return;
    // Removed when the test program ends: every test program installs its own copy.
    static std::vector<std::unique_ptr<TempDir>> installs;
    installs.push_back(std::make_unique<TempDir>());
    *dir = installs.back().get();
    *prefix = (*dir)->path();
    ASSERT_EQ(testing::Shell("'" + std::string(KESTO_CMAKE_COMMAND) + "' --install '" +
                             std::string(KESTO_BUILD_DIR) + "' --prefix '" + prefix->string() +
                             "' >/dev/null"),
              0);
  }

  void SetUpBoard(const fs::path& prefix) {
    prefix_ = prefix;
    SampleBoardOptions o;
    o.areas = 4;
    o.messages_per_area = 20;
    o.local = false;
    o.com_port = 1;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board_.str(), o, &layout_, &error)) << error;
    // The board's sysop (GT.CNF's SN line) is the second caller: a member of every area.
    const std::string cnf = ReadHostFile(board_.path() / "GT/GT.CNF");
    const size_t sn = cnf.find("SN ");
    ASSERT_NE(sn, std::string::npos);
    sysop_ = cnf.substr(sn + 3, cnf.find('\r', sn) - sn - 3);
    // A caller of the board without a password in the callers file.
    const std::string users = ReadHostFile(board_.path() / "GT/USER.CTL");
    for (size_t r = 0; r + HostUserRecord::kEncodedLength <= users.size() && other_.empty();
         r += HostUserRecord::kEncodedLength) {
      HostUserRecord rec;
      rec.Decode(reinterpret_cast<const uint8_t*>(users.data() + r));
      std::string name;
      if (rec.NameText(&name) && name != sysop_ && name != "JOHN DOE") other_ = name;
    }
    ASSERT_FALSE(other_.empty());
    config_ = (etc_.path() / "answer.conf").string();
    etc_.Write("answer.conf", "# kesto-answer for the test board\nboard = " + board_.str() +
                                  "\ncallers = " + (etc_.path() / "callers").string() +
                                  "\nlogin_failures = " + (etc_.path() / "failures").string() +
                                  "\nnodes = 4\nlogin_seconds = 5\n");
    ASSERT_EQ(AddCaller("john doe", kJohnPassword), 0);
    ASSERT_EQ(AddCaller(sysop_, kSysopPassword), 0);
  }

  int AddCaller(const std::string& name, const std::string& password) {
    etc_.Write("password", password + "\n");
    testing::ProcessSpec spec;
    spec.argv = {Installed("bin/kesto-callers"), "--config", config_, "add", name};
    spec.dir = etc_.str();
    const int in = open((etc_.path() / "password").c_str(), O_RDONLY | O_CLOEXEC);
    spec.in_fd = in;
    testing::Process p(spec);
    close(in);
    return p.Wait(20000);
  }

  // The door's greeting names the caller from the drop file.
  static std::string Standby(const std::string& name) {
    return "Standby, \x1b[36m" + name + "\x1b[33m.  Initializing";
  }

  std::string Installed(const std::string& relative) const {
    return (prefix_ / relative).string();
  }
  fs::path WorkDir(int node) const {
    return board_.path() / ("KS$WORK$." + std::to_string(node));
  }
  fs::path NodeHome(int node) const {
    return board_.path() / "GT" / ("NODE" + std::to_string(node));
  }

  // The call lines kesto-answer wrote, one a call.
  virtual std::string CallLog() const = 0;
  // Everything written beside them, for a failure's report.
  virtual std::string RawLog() const { return CallLog(); }
  // Starts a call for caller (JOHN DOE or the sysop) and brings it to the main menu.
  virtual void Dial(const std::string& caller, Line* line) = 0;
  // Stops the service (or its calls) while calls are on.
  virtual void StopService() = 0;

  std::map<int, int> NodesInLog() const {
    std::map<int, int> nodes;
    const std::string log = CallLog();
    for (size_t p = log.find("node "); p != std::string::npos; p = log.find("node ", p + 1)) {
      size_t i = p + 5;
      int n = 0;
      while (i < log.size() && log[i] >= '0' && log[i] <= '9') n = n * 10 + (log[i++] - '0');
      if (i > p + 5 && log.compare(i, 2, ": ") == 0) ++nodes[n];
    }
    return nodes;
  }

  void ExpectNoNodeInUse(int nodes) {
    for (int n = 1; n <= nodes; ++n) {
      EXPECT_FALSE(fs::exists(WorkDir(n))) << n;
      const fs::path lock = NodeHome(n) / "NODE.LCK";
      if (fs::exists(lock)) {
        EXPECT_TRUE(NodeLockFree(lock.string())) << n;
      }
    }
  }

  // Every caller's USER_MSG.CTL records (area, record) -> (owner, last read).
  std::map<std::pair<int, int>, std::pair<int32_t, int16_t>> Pointers() const {
    std::map<std::pair<int, int>, std::pair<int32_t, int16_t>> out;
    for (size_t a = 0; a < layout_.areas.size(); ++a) {
      const std::string bytes = ReadHostFile(fs::path(layout_.areas[a].dir_host) / "USER_MSG.CTL");
      for (size_t r = 0; r + AreaPointerRecord::kEncodedLength <= bytes.size();
           r += AreaPointerRecord::kEncodedLength) {
        AreaPointerRecord rec;
        rec.Decode(reinterpret_cast<const uint8_t*>(bytes.data() + r));
        out[{static_cast<int>(a), static_cast<int>(r / AreaPointerRecord::kEncodedLength)}] = {
            rec.Owner, rec.LastRead};
      }
    }
    return out;
  }

  std::map<std::string, DoorUserRecord> DoorUsers() const {
    std::map<std::string, DoorUserRecord> out;
    const std::string bytes = ReadHostFile(board_.path() / "GT/KESTO.CTL");
    for (size_t r = DoorUserRecord::kEncodedLength;
         r + DoorUserRecord::kEncodedLength <= bytes.size(); r += DoorUserRecord::kEncodedLength) {
      DoorUserRecord rec;
      rec.Decode(reinterpret_cast<const uint8_t*>(bytes.data() + r));
      out[std::string(rec.Name.view())] = rec;
    }
    return out;
  }

  void Send(const Line& line, const std::string& keys) {
    EXPECT_TRUE(testing::Send(line.fd, keys));
  }

  // Zmodem chosen, the packet downloaded with Debian's rz, back at the menu.
  // Zmodem chosen, and the download asked for and agreed to: the door's sender starts.
  void StartZmodemDownload(Line* line) {
    const int fd = line->fd;
    Send(*line, "C\r");
    line->screen += testing::ReadUntil(fd, "to Exit: ", kReadMs);
    Send(*line, "A\r");
    line->screen += testing::ReadUntil(fd, "Select a protocol: ", kReadMs);
    Send(*line, "Z\r");
    line->screen += testing::ReadUntil(fd, "to Exit: ", kReadMs);
    Send(*line, "\r");
    line->screen += testing::ReadUntil(fd, "uit: ", kReadMs);
    Send(*line, "D\r");
    line->screen += testing::ReadUntil(fd, "]: ", kReadMs);
    Send(*line, "\r");
  }

  void Download(Line* line, const fs::path& into) {
    const int fd = line->fd;
    StartZmodemDownload(line);
    const std::string banner = testing::ReadThrough(fd, "to Cancel ***\r\n", kReadMs);
    ASSERT_NE(banner.find(" download:"), std::string::npos) << line->screen << banner;
    line->screen += banner;
    fs::create_directories(into);
    EXPECT_EQ(Receive(fd, into), 0);
    line->screen += testing::ReadUntil(fd, "uit: ", kReadMs);
    EXPECT_NE(line->screen.find("uit: "), std::string::npos) << line->screen << RawLog();
    // Whether the door counted it delivered shows in its log and the pointers: its text
    // right after the transfer may have gone into rz's last read of the line.
    EXPECT_FALSE(fs::is_empty(into));
  }

  // The door on node took its download as delivered.
  void ExpectDelivered(int node) {
    const std::string log = ReadHostFile(NodeHome(node) / "KESTO.LOG");
    EXPECT_NE(log.find(" XMIT..... "), std::string::npos) << node << log;
    EXPECT_EQ(log.find("Transmission Failure."), std::string::npos) << node << log;
  }

  void HangUpByQuitting(Line* line) {
    // Bytes rz left on the line may have been taken as keys: Esc clears the menu's line.
    Send(*line, "\x1bQ\r");
    EXPECT_TRUE(ReadToClose(line->fd, kReadMs, &line->screen)) << line->screen;
    if (line->dialer.running()) {
      EXPECT_EQ(line->dialer.Wait(kReadMs), 0);
    }
  }

  // Two callers at once are two callers: a node each, their own door records, each
  // download moving only that caller's own pointers.
  void TwoCallersAtOnce() {
    const auto before = Pointers();
    Line john, sysop;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    ASSERT_NO_FATAL_FAILURE(Dial(sysop_, &sysop));
    EXPECT_TRUE(fs::is_directory(WorkDir(1)));
    EXPECT_TRUE(fs::is_directory(WorkDir(2)));
    EXPECT_NE(john.screen.find(Standby("JOHN DOE")), std::string::npos) << john.screen;
    EXPECT_NE(sysop.screen.find(Standby(sysop_)), std::string::npos) << sysop.screen;
    ASSERT_NO_FATAL_FAILURE(Download(&john, caller_.path() / "john"));
    ASSERT_NO_FATAL_FAILURE(Download(&sysop, caller_.path() / "sysop"));
    HangUpByQuitting(&john);
    HangUpByQuitting(&sysop);
    ExpectDelivered(1);
    ExpectDelivered(2);

    const auto users = DoorUsers();
    ASSERT_EQ(users.size(), 2u);
    ASSERT_EQ(users.count("JOHN DOE"), 1u);
    ASSERT_EQ(users.count(sysop_), 1u);
    EXPECT_EQ(users.at("JOHN DOE").HostUserNumber, layout_.caller_user_number);
    EXPECT_EQ(users.at(sysop_).HostUserNumber, 1);  // the first record of USER.CTL
    // Whose pointers moved: each caller's own, and nobody else's.
    std::set<int32_t> moved;
    const auto after = Pointers();
    for (const auto& [where, was] : before) {
      if (after.at(where) != was) moved.insert(was.first);
    }
    EXPECT_EQ(moved, (std::set<int32_t>{1, layout_.caller_user_number}));
    const std::map<int, int> nodes = NodesInLog();
    EXPECT_EQ(nodes, (std::map<int, int>{{1, 1}, {2, 1}})) << CallLog() << RawLog();
    EXPECT_NE(CallLog().find("node 1: JOHN DOE from "), std::string::npos) << CallLog();
    EXPECT_NE(CallLog().find("node 2: " + sysop_ + " from "), std::string::npos) << CallLog();
    ExpectNoNodeInUse(4);
  }

  // While one caller stays on node 1, many calls one after another all get node 2: never
  // the node in use, never a higher one, and none is left in use.
  void ManyCallsOneAfterAnother(int count) {
    Line stays;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &stays));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      Line call;
      ASSERT_NO_FATAL_FAILURE(Dial(sysop_, &call)) << "call " << i;
      Send(call, "Q\r");
      ASSERT_TRUE(ReadToClose(call.fd, kReadMs, &call.screen)) << "call " << i << call.screen;
      if (call.dialer.running()) {
        ASSERT_EQ(call.dialer.Wait(kReadMs), 0) << "call " << i;
      }
      // A bound for a stuck run, below the test runner's own limit (sanitized builds are slower).
      ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(250));
    }
    EXPECT_TRUE(fs::is_directory(WorkDir(1)));  // the caller who stayed
    EXPECT_EQ(NodesInLog(), (std::map<int, int>{{2, count}}));
    EXPECT_FALSE(fs::exists(WorkDir(2)));
    EXPECT_FALSE(fs::exists(NodeHome(3)));
    HangUpByQuitting(&stays);
    ExpectNoNodeInUse(4);
    const std::string log = ReadHostFile(NodeHome(2) / "KESTO.LOG");
    size_t outs = 0;
    for (size_t p = log.find(" LOG OUT.. "); p != std::string::npos;
         p = log.find(" LOG OUT.. ", p + 1)) {
      ++outs;
    }
    EXPECT_EQ(outs, static_cast<size_t>(count));
  }

  // Stopped mid-call (one caller at the menu, one in the configuration menu): each door
  // hears a hang-up, cleans up its node and logs out.
  void StoppedMidCall() {
    Line john, sysop;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    ASSERT_NO_FATAL_FAILURE(Dial(sysop_, &sysop));
    Send(sysop, "C\r");
    sysop.screen += testing::ReadUntil(sysop.fd, "to Exit: ", kReadMs);
    ASSERT_TRUE(fs::is_directory(WorkDir(1)));
    ASSERT_TRUE(fs::is_directory(WorkDir(2)));
    StopService();
    EXPECT_TRUE(ReadToClose(john.fd, kReadMs, &john.screen)) << john.screen;
    EXPECT_TRUE(ReadToClose(sysop.fd, kReadMs, &sysop.screen)) << sysop.screen;
    ASSERT_TRUE(testing::WaitFor([&] { return NodesInLog().size() == 2; }, kReadMs)) << CallLog();
    const std::string log = CallLog();
    EXPECT_NE(log.find("node 1: JOHN DOE from "), std::string::npos) << log;
    EXPECT_NE(log.find("exit status 0 after a hang-up signal"), std::string::npos) << log;
    EXPECT_EQ(log.find("ended by signal"), std::string::npos) << log;
    ExpectNoNodeInUse(4);
    for (int node : {1, 2}) {
      const std::string door_log = ReadHostFile(NodeHome(node) / "KESTO.LOG");
      EXPECT_NE(door_log.find(" LOG OUT.. "), std::string::npos) << node << door_log;
    }
  }

  // Lines added to the configuration every call reads.
  void Configure(const std::string& lines) {
    etc_.Write("answer.conf", ReadHostFile(config_) + lines);
  }

  // The pid of the call's kesto-answer on a node, as its lock names it.
  pid_t CallPid(int node) const {
    const std::string text = ReadHostFile(NodeHome(node) / "NODE.LCK");
    const size_t key = text.find("pid=");
    const size_t from = key == std::string::npos ? 0 : key + 4;
    return static_cast<pid_t>(std::atol(text.c_str() + from));
  }

  // The call has ended as a hang-up the door cleaned up after, and was logged so.
  void ExpectHungUpAndClean(const std::string& logged) {
    ASSERT_TRUE(testing::WaitFor([&] { return CallLog().find(logged) != std::string::npos; },
                                 kReadMs))
        << CallLog() << RawLog();
    EXPECT_NE(CallLog().find("node 1: JOHN DOE from "), std::string::npos) << CallLog();
    ExpectNoNodeInUse(4);
    const std::string door_log = ReadHostFile(NodeHome(1) / "KESTO.LOG");
    EXPECT_NE(door_log.find(" LOG OUT.. JOHN DOE"), std::string::npos) << door_log;
  }

  // A caller who types nothing at the menu is warned, then hung up; the door cleans up.
  void IdleCallEnds() {
    Configure("idle_minutes = 0.1\n");  // 6 seconds, the warning half-way
    Line john;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    const size_t menu = john.screen.size();
    EXPECT_TRUE(ReadToClose(john.fd, kReadMs, &john.screen)) << john.screen;
    const std::string after = john.screen.substr(menu);
    const size_t warned =
        after.find("*** No key for a while: the call ends in 3 seconds unless you type. ***");
    const size_t bye = after.find("*** No key for too long. Goodbye. ***");
    ASSERT_NE(warned, std::string::npos) << after;
    ASSERT_NE(bye, std::string::npos) << after;
    EXPECT_LT(warned, bye);
    ExpectHungUpAndClean(": exit status 0 after 0.1 idle minutes, ");
  }

  // The caller's minutes end the call however busy the caller is: a warning, then the end.
  void CallersTimeEnds() {
    Configure("minutes = 0.1\nidle_minutes = 0\n");
    Line john;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    // The drop file has whole minutes: the door shows one.
    EXPECT_NE(john.screen.find("Time Left: \x1b[36m1 min"), std::string::npos) << john.screen;
    const size_t menu = john.screen.size();
    john.screen += testing::ReadUntil(john.fd, "the call ends in 3 seconds. ***\r\n", kReadMs);
    ASSERT_NE(john.screen.find("*** Your time is nearly up: the call ends in 3 seconds. ***",
                               menu),
              std::string::npos)
        << john.screen;
    Send(john, "C\r");  // a caller still at work
    EXPECT_TRUE(ReadToClose(john.fd, kReadMs, &john.screen)) << john.screen;
    const size_t bye = john.screen.find("*** Your time is up. Goodbye. ***", menu);
    EXPECT_NE(bye, std::string::npos) << john.screen;
    EXPECT_NE(john.screen.find("to Exit: ", menu), std::string::npos) << john.screen;
    ExpectHungUpAndClean(": exit status 0 after the caller's time was used up, ");
  }

  // The door killed while its transfer program runs: nothing of its group is left, and the
  // caller's line is closed, within two seconds. A stuck transfer program (one that ignores
  // the end of its line and every hang-up) goes too.
  void DoorKilledMidTransfer(bool stuck_transfer = false) {
    if (stuck_transfer) {
      const fs::path programs = etc_.path() / "programs";
      fs::create_directories(programs);
      for (const auto& e : fs::directory_iterator(Installed("libexec/kesto"))) {
        fs::copy_file(e.path(), programs / e.path().filename());
      }
      fs::remove(programs / "DSZ.EXE");
      etc_.Write("programs/DSZ.EXE", "#!/bin/sh\ntrap '' HUP TERM PIPE\nprintf 'B00'\n"
                                     "exec sleep 300 </dev/null >/dev/null\n");
      fs::permissions(programs / "DSZ.EXE", fs::perms::owner_all);
      Configure("programs = " + programs.string() + "\n");
    }
    Line john;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    const int fd = john.fd;
    StartZmodemDownload(&john);
    // sz's first header: the transfer program runs, waiting for the caller's receiver.
    john.screen += testing::ReadUntil(fd, "B00", kReadMs);
    ASSERT_NE(john.screen.find("B00"), std::string::npos) << john.screen;
    const pid_t call = CallPid(1);
    ASSERT_GT(call, 0);
    const std::vector<pid_t> doors = testing::ChildrenOf(call);
    ASSERT_EQ(doors.size(), 1u);
    const pid_t door = doors[0];
    ASSERT_GT(testing::GroupMembers(door).size(), 1u);  // the door and its transfer
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(door, SIGKILL), 0);
    EXPECT_TRUE(ReadToClose(fd, 2000)) << "the line is still open";
    EXPECT_TRUE(testing::WaitFor([&] { return testing::GroupMembers(door).empty(); }, 2000));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(2000));
    for (const auto& p : testing::GroupMembers(door)) ADD_FAILURE() << "left running: " << p.pid;
    ASSERT_TRUE(testing::WaitFor([&] { return !NodesInLog().empty(); }, kReadMs)) << RawLog();
    EXPECT_NE(CallLog().find("node 1: JOHN DOE from "), std::string::npos) << CallLog();
    EXPECT_NE(CallLog().find(": ended by signal 9, "), std::string::npos) << CallLog();
    EXPECT_TRUE(NodeLockFree((NodeHome(1) / "NODE.LCK").string()));
  }

  fs::path prefix_;
  TempDir board_;
  TempDir etc_;
  TempDir caller_;
  SampleBoardLayout layout_;
  std::string sysop_;
  std::string other_;
  std::string config_;
};

// ----- behind systemd-socket-activate, raw TCP with a log-in -----

class SocketActivated : public AnswerCallTest {
 protected:
  static void SetUpTestSuite() { InstallOnce(&install_, &installed_prefix_); }

  void SetUp() override {
    if (access("/usr/bin/systemd-socket-activate", X_OK) != 0) {
      GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
    }
    ASSERT_NO_FATAL_FAILURE(SetUpBoard(installed_prefix_));
    log_ = (etc_.path() / "journal.txt").string();
    std::string conf = ReadHostFile(config_);
    etc_.Write("answer.conf", conf + "line = " + line_kind_ + "\n");
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
      const int port = testing::FreePort();
      testing::ProcessSpec spec;
      spec.argv = {"/usr/bin/systemd-socket-activate", "--inetd", "-a",
                   "-l",  "127.0.0.1:" + std::to_string(port),
                   Installed("bin/kesto-answer"), "--config", config_};
      spec.dir = etc_.str();
      spec.stderr_path = log_;
      listener_ = testing::Process(spec);
      if (testing::WaitFor([&] { return ReadHostFile(log_).find("Listening on") != std::string::npos; },
                  5000)) {
        port_ = port;
      } else {
        listener_.Stop();
      }
    }
    ASSERT_GT(port_, 0) << ReadHostFile(log_);
  }
  void TearDown() override { listener_.Stop(); }

  std::string CallLog() const override {
    // systemd-socket-activate's own lines are about connections and children, not calls.
    std::string out;
    const std::string all = ReadHostFile(log_);
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find('\n', pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      // lrzsz, run by the door on the same standard error, ends its lines with CR, and a
      // transfer program killed mid-line leaves its start in front of the call's line.
      line.erase(0, line.find_last_of('\r') + 1);
      DropStamp(&line);
      size_t at = line.rfind("kesto-answer", 0) == 0 ? 0 : line.find("call from ");
      for (size_t n = line.find("node "); at == std::string::npos && n != std::string::npos;
           n = line.find("node ", n + 1)) {
        if (n + 5 < line.size() && line[n + 5] >= '0' && line[n + 5] <= '9') at = n;
      }
      if (at != std::string::npos) out += line.substr(at) + "\n";
      pos = end + 1;
    }
    return out;
  }

  std::string RawLog() const override { return ReadHostFile(log_); }

  std::string PasswordOf(const std::string& caller) const {
    return caller == sysop_ ? kSysopPassword : kJohnPassword;
  }

  void LogIn(Line* line, const std::string& name, const std::string& password) {
    line->screen += testing::ReadUntil(line->fd, "Name: ", kReadMs);
    ASSERT_NE(line->screen.find("Name: "), std::string::npos) << line->screen;
    Send(*line, name + "\r");
    line->screen += testing::ReadUntil(line->fd, "Password: ", kReadMs);
    ASSERT_NE(line->screen.find("Password: "), std::string::npos) << line->screen;
    Send(*line, password + "\r");
  }

  void Dial(const std::string& caller, Line* line) override {
    line->fd = testing::ConnectLoopback(port_);
    ASSERT_GE(line->fd, 0);
    ASSERT_NO_FATAL_FAILURE(LogIn(line, caller, PasswordOf(caller)));
    line->screen += testing::ReadUntil(line->fd, "uit: ", kReadMs);
    ASSERT_NE(line->screen.find("uit: "), std::string::npos) << line->screen;
  }

  // As systemctl stop does to the socket's calls: SIGTERM to every process of the service.
  void StopService() override { kill(-listener_.pid(), SIGTERM); }

  static TempDir* install_;
  static fs::path installed_prefix_;
  std::string line_kind_ = "raw";
  testing::Process listener_;
  std::string log_;
  int port_ = -1;
};

TempDir* SocketActivated::install_ = nullptr;
fs::path SocketActivated::installed_prefix_;

TEST_F(SocketActivated, TwoCallersAtOnceAreTwoCallers) { TwoCallersAtOnce(); }
TEST_F(SocketActivated, ManyCallsOneAfterAnotherNeverShareANode) {
  ManyCallsOneAfterAnother(kSequentialCalls);
}
TEST_F(SocketActivated, StoppingTheServiceLetsEveryDoorCleanUp) { StoppedMidCall(); }
TEST_F(SocketActivated, AnIdleCallIsWarnedThenHungUp) { IdleCallEnds(); }
TEST_F(SocketActivated, TheCallersTimeIsWarnedThenEndsTheCall) { CallersTimeEnds(); }
TEST_F(SocketActivated, TheDoorKilledMidTransferLeavesNothingAndClosesTheLine) {
  DoorKilledMidTransfer();
}
TEST_F(SocketActivated, TheDoorKilledWithAStuckTransferLeavesNothing) {
  DoorKilledMidTransfer(true);
}

// Three wrong log-ins, or none in time, end the call without a node; the log says only that
// it failed, never a name or a password typed.
TEST_F(SocketActivated, FailedLogInsEndTheCallAndLogOnlyTheFailure) {
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> tries;
    const char* caller_sees;
    const char* logged;
  } cases[] = {
      {"wrong password", {{"JOHN DOE", "harbor-light-8"}, {"john doe", "Harbor-Light-7"},
                          {"JOHN DOE", "harbor-light-"}},
       "Too many tries. Goodbye.", "log-in refused after 3 tries"},
      {"no such caller", {{"MALLORY", kJohnPassword}, {"JOHN DOES", kJohnPassword},
                          {"JOHN", kJohnPassword}},
       "Too many tries. Goodbye.", "log-in refused after 3 tries"},
      // In USER.CTL but not in the callers file.
      {"caller without a password", {{other_, "x"}, {other_, ""}, {other_, "other-pass"}},
       "Too many tries. Goodbye.", "log-in refused after 3 tries"},
      {"nothing typed", {}, "Time is up. Goodbye.", "log-in timed out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t log_before = CallLog().size();
    Line line;
    line.fd = testing::ConnectLoopback(port_);
    ASSERT_GE(line.fd, 0);
    for (const auto& [name, password] : c.tries) {
      ASSERT_NO_FATAL_FAILURE(LogIn(&line, name, password));
      line.screen += testing::ReadUntil(line.fd, "\r\n", kReadMs);
    }
    EXPECT_TRUE(ReadToClose(line.fd, 15000, &line.screen)) << line.screen;
    EXPECT_NE(line.screen.find(c.caller_sees), std::string::npos) << line.screen;
    ASSERT_TRUE(testing::WaitFor([&] { return CallLog().size() > log_before; }, 5000));
    const std::string logged = CallLog().substr(log_before);
    EXPECT_TRUE(HasPortLine(logged, "call from 127.0.0.1:", std::string(" (raw): ") + c.logged,
                            true))
        << logged;
    // And a line for each failure, naming the address alone.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'),
              static_cast<long>(c.tries.size()) + 1)
        << logged;
    if (!c.tries.empty()) {
      EXPECT_TRUE(HasPortLine(logged, "call from 127.0.0.1:", " (raw): failed log-in from 127.0.0.1",
                              true))
          << logged;
    }
    for (const auto& [name, password] : c.tries) {
      if (password.size() >= 6) {
        EXPECT_EQ(line.screen.find(password), std::string::npos);
      }
    }
  }
  // No password typed, right or wrong, is in any log; no call got a node.
  const std::string everything = ReadHostFile(log_) + CaptureCommand(
      "cat '" + board_.str() + "'/GT/NODE*/KESTO.LOG 2>/dev/null");
  for (const char* secret : {"harbor-light", "Harbor-Light", kJohnPassword, "other-pass"}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
  EXPECT_FALSE(fs::exists(NodeHome(1)));
}

// With every node taken, the next caller is told so at once, before any log-in, and the call
// ends.
TEST_F(SocketActivated, AllLinesBusy) {
  etc_.Write("answer.conf", "board = " + board_.str() + "\ncallers = " +
                                (etc_.path() / "callers").string() + "\nlogin_failures = " +
                                (etc_.path() / "failures").string() + "\nnodes = 1\n");
  Line first;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &first));
  Line second;
  second.fd = testing::ConnectLoopback(port_);
  ASSERT_GE(second.fd, 0);
  EXPECT_TRUE(ReadToClose(second.fd, kReadMs, &second.screen));
  EXPECT_EQ(second.screen, "All lines are busy. Please call again later.\r\n");
  ASSERT_TRUE(testing::WaitFor([&] { return CallLog().find("nodes busy") != std::string::npos; }, 5000));
  EXPECT_TRUE(HasPortLine(CallLog(), "call from 127.0.0.1:", " (raw): all 1 nodes busy", true))
      << CallLog();
  EXPECT_FALSE(fs::exists(NodeHome(2)));
  HangUpByQuitting(&first);
}

// A call whose kesto-answer dies (SIGKILL) loses its line: the door behind it hears the
// carrier go, cleans up and ends, and only then is the node free again. What a call left in
// its work directory is gone before the next caller's door starts there.
TEST_F(SocketActivated, ANodeOfACallThatDiedIsReclaimed) {
  Line first;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &first));
  const pid_t pid = CallOnNode(NodeHome(1) / "NODE.LCK");
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_TRUE(ReadToClose(first.fd, kReadMs, &first.screen)) << first.screen;
  ASSERT_TRUE(testing::WaitFor([&] { return NodeLockFree((NodeHome(1) / "NODE.LCK").string()); },
                               kReadMs));
  const std::string door_log = ReadHostFile(NodeHome(1) / "KESTO.LOG");
  EXPECT_NE(door_log.find(" LOG OUT.. JOHN DOE"), std::string::npos) << door_log;
  board_.Write("KS$WORK$.1/LEFTOVER.TXT", "what a dead call left");
  Line second;
  ASSERT_NO_FATAL_FAILURE(Dial(sysop_, &second));
  EXPECT_TRUE(fs::is_directory(WorkDir(1)));
  EXPECT_FALSE(fs::exists(WorkDir(1) / "LEFTOVER.TXT"));
  HangUpByQuitting(&second);
  ASSERT_TRUE(testing::WaitFor([&] { return NodesInLog()[1] == 1; }, kReadMs)) << CallLog();
  EXPECT_NE(CallLog().find("node 1: " + sysop_), std::string::npos) << CallLog();
  ExpectNoNodeInUse(4);
}

// ----- behind systemd-socket-activate with the telnet line: a real telnet client logs in -----

class TelnetActivated : public SocketActivated {
 protected:
  TelnetActivated() { line_kind_ = "telnet"; }

  // inetutils' telnet on a terminal of its own, as a caller runs it: 8-bit, no escape key.
  // The test holds the terminal's far side, as the caller's keyboard and screen.
  void DialClient(Line* line) {
    line->pty = std::make_unique<testing::Pty>();
    testing::ProcessSpec client;
    client.argv = {"telnet", "-c", "-8", "-E", "127.0.0.1", std::to_string(port_)};
    client.dir = etc_.str();
    client.in_fd = client.out_fd = line->pty->slave();
    client.terminal_session = true;
    client.extra_env = {"TERM=vt100"};
    line->dialer = testing::Process(client);
    line->fd = fcntl(line->pty->master(), F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(line->fd, 0);
  }

  // The cheapest client that still speaks telnet, for the many calls: a socket that answers
  // the line's offers (binary both ways) and types as a client in binary mode does.
  void DialScripted(Line* line) {
    line->fd = testing::ConnectLoopback(port_);
    ASSERT_GE(line->fd, 0);
    const char answers[] = {'\xff', '\xfd', 1, '\xff', '\xfd', 3, '\xff', '\xfb', 3,
                            '\xff', '\xfd', 0, '\xff', '\xfb', 0};
    ASSERT_TRUE(testing::Send(line->fd, std::string(answers, sizeof answers)));
  }

  void Dial(const std::string& caller, Line* line) override {
    const bool scripted = scripted_sysop_ && caller == sysop_;
    if (scripted) {
      ASSERT_NO_FATAL_FAILURE(DialScripted(line));
    } else {
      ASSERT_NO_FATAL_FAILURE(DialClient(line));
    }
    ASSERT_NO_FATAL_FAILURE(LogIn(line, caller, PasswordOf(caller)));
    line->screen += testing::ReadUntil(line->fd, "uit: ", kReadMs);
    ASSERT_NE(line->screen.find("uit: "), std::string::npos) << line->screen << RawLog();
    if (scripted) return;
    // The client left its terminal to the far side (no local echo, a key at a time), and
    // the far side echoed the name once and nothing of the password.
    EXPECT_TRUE(testing::WaitFor([&] { return (line->pty->Now().c_lflag & (ECHO | ICANON)) == 0; }, 5000))
        << std::hex << line->pty->Now().c_lflag;
    EXPECT_NE(line->screen.find("\r\nName: " + caller + "\r\nPassword: \r\n"), std::string::npos)
        << line->screen;
    EXPECT_EQ(line->screen.find(PasswordOf(caller)), std::string::npos) << line->screen;
    // The terminal is the client's alone now: its end shows as the line's end here.
    line->pty->CloseSlave();
  }

  // The caller's reply archive, stored (so its 0xFF bytes go over the line as they are),
  // sent with sz from the menu's Upload; back at the menu.
  void Upload(Line* line, const std::string& bag) {
    const fs::path out = caller_.path() / "reply";
    fs::create_directories(out);
    caller_.Write("reply/SAMPLE.BAG", bag);
    ASSERT_EQ(testing::Shell("cd '" + out.string() + "' && zip -0 -q SAMPLE.PCK SAMPLE.BAG"), 0);
    ASSERT_NE(ReadHostFile(out / "SAMPLE.PCK").find('\xff'), std::string::npos);
    Send(*line, "U\r");
    line->screen += testing::ReadThrough(line->fd, "to Cancel ***\r\n", kReadMs);
    ASSERT_NE(line->screen.find("to Cancel ***\r\n"), std::string::npos) << line->screen;
    testing::ProcessSpec sz;
    sz.argv = {"sz", "-q", "SAMPLE.PCK"};
    sz.dir = out.string();
    sz.in_fd = sz.out_fd = line->fd;
    EXPECT_EQ(testing::Process(sz).Wait(60000), 0);
    line->screen += testing::ReadUntil(line->fd, "uit: ", 60000);
  }

  bool scripted_sysop_ = false;
};

TEST_F(TelnetActivated, TwoCallersAtOnceAreTwoCallers) { TwoCallersAtOnce(); }
TEST_F(TelnetActivated, ManyCallsOneAfterAnotherNeverShareANode) {
  scripted_sysop_ = true;  // the caller who stays on is the real client
  ManyCallsOneAfterAnother(kSequentialCalls);
}
TEST_F(TelnetActivated, StoppingTheServiceLetsEveryDoorCleanUp) { StoppedMidCall(); }
TEST_F(TelnetActivated, AnIdleCallIsWarnedThenHungUp) { IdleCallEnds(); }
TEST_F(TelnetActivated, TheCallersTimeIsWarnedThenEndsTheCall) { CallersTimeEnds(); }
TEST_F(TelnetActivated, TheDoorKilledMidTransferLeavesNothingAndClosesTheLine) {
  DoorKilledMidTransfer();
}

// Zmodem both ways through the telnet line and the real client, with 0xFF bytes in both
// archives: the packet arrives as the door made it, and the reply is posted.
TEST_F(TelnetActivated, ZmodemDownloadAndUploadWithIacBytes) {
  Line john;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
  ASSERT_NO_FATAL_FAILURE(Download(&john, caller_.path() / "in"));
  const std::string got = ReadHostFile(caller_.path() / "in/SAMPLE.RDR");
  const std::string made = ReadHostFile(WorkDir(1) / "SAMPLE.RDR");
  ASSERT_FALSE(made.empty());
  EXPECT_NE(made.find('\xff'), std::string::npos);
  EXPECT_EQ(got.size(), made.size());
  EXPECT_TRUE(got == made);

  const SampleArea& area = layout_.areas[0];
  const auto ctl_before = fs::file_size(fs::path(area.dir_host) / "MESSAGE.CTL");
  ASSERT_NO_FATAL_FAILURE(Upload(
      &john, "BAG ID: TELNET-1\r\n" + area.dir_dos + "\r\nmary smith\r\nOver telnet\r\n0\r\n\r\n" +
                 "AREA: " + area.name + "\r\n\r\nSent through the telnet line.\r\n\xff\r\n"));
  EXPECT_NE(john.screen.find("Over telnet"), std::string::npos) << john.screen;
  HangUpByQuitting(&john);
  EXPECT_EQ(fs::file_size(fs::path(area.dir_host) / "MESSAGE.CTL"), ctl_before + 128);
  EXPECT_NE(CaptureCommand("cat '" + area.dir_host + "'/GTMSGS/* 2>/dev/null")
                .find("Sent through the telnet line."),
            std::string::npos);
  ExpectNoNodeInUse(4);
}

// A caller with MultiMail on a board whose KESTO.CNF names a QWK ID, over the telnet line
// with lrzsz: QWK turned on at [H], the QWK packet downloaded and read in MultiMail (a forged
// "From:" line shows as the text it is), replies written in two areas, the reply packet
// uploaded in the same call and posted byte for byte; the next call brings none of them back.
TEST_F(TelnetActivated, QwkCallReadInMultiMailAndItsRepliesPosted) {
  if (testing::Shell("command -v tmux >/dev/null 2>&1 && command -v mm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux or MultiMail (Debian packages tmux, multimail) is not installed";
  }
  const fs::path cnf = board_.path() / "GT/KESTO.CNF";
  etc_.Write("kesto.cnf", ReadHostFile(cnf) + "HARBOR QWK ID\r\n");
  fs::copy_file(etc_.path() / "kesto.cnf", cnf, fs::copy_options::overwrite_existing);
  std::vector<const SampleArea*> offered;
  for (const SampleArea& a : layout_.areas) {
    if (a.role != SampleAreaRole::kAboveLevel) offered.push_back(&a);
  }
  std::vector<const SampleArea*> two;
  for (const SampleArea* a : offered) {
    if (a->role == SampleAreaRole::kTaken && a->new_readable > 0 && two.size() < 2) two.push_back(a);
  }
  ASSERT_EQ(two.size(), 2u);
  packet_tool::PostOnBoard(*two[0], other_, "Not from the sysop",
                           {"From: " + sysop_, "The sysop says so."});

  Line john;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
  Send(john, "C\r");
  john.screen += testing::ReadUntil(john.fd, "to Exit: ", kReadMs);
  ASSERT_NE(john.screen.find("] Use QWK packets  for  any  QWK reader: \x1b[36mNO"),
            std::string::npos)
      << john.screen;
  Send(john, "H\r");
  john.screen += testing::ReadUntil(john.fd, "to Exit: ", kReadMs);
  ASSERT_NE(john.screen.find("QWK reader: \x1b[36mYES"), std::string::npos) << john.screen;
  Send(john, "\r");
  john.screen += testing::ReadUntil(john.fd, "uit: ", kReadMs);
  ASSERT_NO_FATAL_FAILURE(Download(&john, caller_.path() / "in"));
  EXPECT_NE(john.screen.find(" download:\x1b[36m HARBOR.QWK \x1b[33m  *** Press ["),
            std::string::npos)
      << john.screen;
  const fs::path qwk = caller_.path() / "in/HARBOR.QWK";
  ASSERT_TRUE(fs::exists(qwk));

  // MultiMail in a terminal of its own, its editor a script that writes each reply.
  TempDir home;
  const std::string mmail = home.str() + "/mmail";
  fs::create_directories(mmail + "/down");
  fs::create_directories(mmail + "/up");
  fs::copy_file(qwk, mmail + "/down/HARBOR.QWK");
  home.Write("editor.sh",
             "#!/bin/sh\n"
             "sleep 1.2  # a newer time than the file it was given: MultiMail keeps the letter\n"
             "n=$(cat \"$0.count\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$0.count\"\n"
             "printf 'Reply %s written in MultiMail.\\nIts second line.\\n' $n > \"$1\"\n"
             "touch \"$0.done$n\"\n");
  fs::permissions(home.path() / "editor.sh", fs::perms::owner_all);
  home.Write(".mmailrc", "mmHomeDir: " + mmail + "\nTempDir: " + mmail + "\nPacketDir: " + mmail +
                             "/down\nReplyDir: " + mmail + "/up\nSaveDir: " + mmail +
                             "/save\neditor: " + home.str() + "/editor.sh\nUseTaglines: No\n"
                             "UseColors: No\nMouse: No\nAutoSaveReplies: Yes\nUseLynxNav: Yes\n"
                             "ExpertMode: No\nAreaMode: Subscribed\nLetterMode: Unread\n");
  testing::Terminal t(home.str() + "/tmux.sock");
  ASSERT_TRUE(t.Start("env HOME=" + testing::Quoted(home.str()) + " TERM=xterm mm " +
                      testing::Quoted(mmail + "/down/HARBOR.QWK") + "; sleep 60"));
  if (t.WaitFor("Edit .mmailrc now?", 3000)) t.Keys("n Enter");
  ASSERT_TRUE(t.WaitFor("Letters written by you"));

  auto reply_in = [&](const SampleArea& a, const std::string& subject, int n) {
    for (int i = 0; i < 12 && t.Highlighted().find(a.description) == std::string::npos; ++i) {
      t.Keys("Down");
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_NE(t.Highlighted().find(a.description), std::string::npos) << t.Screen();
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Unread in " + a.description));
    if (!subject.empty()) {
      for (int i = 0; i < 40 && t.Highlighted().find(subject) == std::string::npos; ++i) {
        t.Keys("Down");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ASSERT_NE(t.Highlighted().find(subject), std::string::npos) << t.Screen();
    }
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("  Msg#: "));
    if (!subject.empty()) {
      // The sender is the real one; the forged line is text.
      const std::string screen = t.last();
      EXPECT_NE(screen.find("  From: " + other_), std::string::npos) << screen;
      EXPECT_EQ(screen.find("  From: " + sysop_), std::string::npos) << screen;
      EXPECT_NE(screen.find(" From: " + sysop_), std::string::npos) << screen;
      EXPECT_NE(screen.find("The sysop says so."), std::string::npos) << screen;
    }
    t.Keys("r");
    ASSERT_TRUE(t.WaitFor("Reply goes to area:"));
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Subj: Re:"));
    t.Keys("Enter");
    ASSERT_TRUE(t.WaitFor("Make letter private?"));
    t.Keys("n");
    for (int i = 0; i < 100 && !home.Exists("editor.sh.done" + std::to_string(n)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(home.Exists("editor.sh.done" + std::to_string(n))) << t.Screen();
    ASSERT_TRUE(t.WaitFor("F1 or ? - Help"));
    t.Keys("Left");
    ASSERT_TRUE(t.WaitFor("Unread in " + a.description));
    t.Keys("Left");
    ASSERT_TRUE(t.WaitFor("Subscribed Areas"));
  };
  ASSERT_NO_FATAL_FAILURE(reply_in(*two[0], "Not from the sysop", 1));
  ASSERT_NO_FATAL_FAILURE(reply_in(*two[1], "", 2));
  const fs::path rep = fs::path(mmail) / "up" / "harbor.rep";
  for (int i = 0; i < 100 && !fs::exists(rep); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(rep)) << t.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  fs::create_directories(caller_.path() / "out");
  fs::copy_file(rep, caller_.path() / "out/harbor.rep");

  // Uploaded in the same call, with sz.
  const uintmax_t ctl0 = fs::file_size(fs::path(two[0]->dir_host) / "MESSAGE.CTL");
  const uintmax_t ctl1 = fs::file_size(fs::path(two[1]->dir_host) / "MESSAGE.CTL");
  const size_t shown_before = john.screen.size();
  Send(john, "U\r");
  john.screen += testing::ReadThrough(john.fd, "to Cancel ***\r\n", kReadMs);
  ASSERT_NE(john.screen.find(" upload:\x1b[36m HARBOR.REP "), std::string::npos) << john.screen;
  testing::ProcessSpec sz;
  sz.argv = {"sz", "-q", "harbor.rep"};
  sz.dir = (caller_.path() / "out").string();
  sz.in_fd = sz.out_fd = john.fd;
  EXPECT_EQ(testing::Process(sz).Wait(60000), 0);
  john.screen += testing::ReadUntil(john.fd, "uit: ", 60000);
  const std::string upload = john.screen.substr(shown_before);
  EXPECT_EQ(packet_tool::Count(upload, "  To: \x1b[36m"), 2u) << upload;
  HangUpByQuitting(&john);
  ASSERT_EQ(fs::file_size(fs::path(two[0]->dir_host) / "MESSAGE.CTL"), ctl0 + 128) << upload;
  ASSERT_EQ(fs::file_size(fs::path(two[1]->dir_host) / "MESSAGE.CTL"), ctl1 + 128) << upload;
  // Byte for byte: each reply's text as MultiMail wrote it into HARBOR.MSG (lines ended by
  // E3h, the last block padded with blanks), read here by its offsets.
  const std::string msg = CaptureCommand(
      "unzip -p " + testing::Quoted((caller_.path() / "out/harbor.rep").string()) + " HARBOR.MSG");
  std::vector<std::vector<std::string>> written;
  for (size_t b = 1; (b + 1) * 128 <= msg.size();) {
    const size_t blocks = std::stoul(msg.substr(b * 128 + 116, 6));
    std::string text = msg.substr((b + 1) * 128, (blocks - 1) * 128);
    text.erase(text.find_last_not_of(std::string(" \xE3", 2)) + 1);
    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();) {
      const size_t end = std::min(text.find('\xE3', at), text.size());
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    written.push_back(lines);
    b += blocks;
  }
  ASSERT_EQ(written.size(), 2u) << msg;
  for (int k = 0; k < 2; ++k) {
    const SampleArea& a = *two[static_cast<size_t>(k)];
    const int n = static_cast<int>(fs::file_size(fs::path(a.dir_host) / "MESSAGE.CTL") / 128) - 1;
    const packet_tool::BoardMessage m = packet_tool::FromBoard(a.dir_dos, a.dir_host, n);
    EXPECT_EQ(m.from, "JOHN DOE");
    ASSERT_GE(written[static_cast<size_t>(k)].size(), 2u);
    EXPECT_EQ(written[static_cast<size_t>(k)][0],
              "Reply " + std::to_string(k + 1) + " written in MultiMail.");
    EXPECT_EQ(m.lines, written[static_cast<size_t>(k)]);
  }
  EXPECT_EQ(packet_tool::FromBoard(two[0]->dir_dos, two[0]->dir_host,
                                   static_cast<int>(ctl0 / 128))
                .to,
            [&] {
              std::string to = other_;
              for (size_t i = 1; i < to.size(); ++i) {
                if (to[i - 1] != ' ') to[i] = static_cast<char>(std::tolower(to[i]));
              }
              return to;
            }());

  // The next call: nothing new, the caller's own replies included.
  Line again;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &again));
  Send(again, "D\r");
  again.screen += testing::ReadUntil(again.fd, "uit: ", kReadMs);
  EXPECT_NE(again.screen.find("No new messages available for downloading at this time."),
            std::string::npos)
      << again.screen;
  HangUpByQuitting(&again);
  ExpectNoNodeInUse(4);
}

// The line hangs the caller up only once the door is gone, the node given back and the call
// logged: a caller who calls again at once finds the lowest node free.
TEST_F(TelnetActivated, TheCallerSeesTheEndOnlyOnceTheNodeIsFreeAndTheCallLogged) {
  scripted_sysop_ = true;
  for (int i = 1; i <= 3; ++i) {
    Line call;
    ASSERT_NO_FATAL_FAILURE(Dial(sysop_, &call));
    Send(call, "Q\r");
    ASSERT_TRUE(ReadToClose(call.fd, kReadMs, &call.screen)) << call.screen;
    EXPECT_EQ(NodesInLog(), (std::map<int, int>{{1, i}})) << CallLog();
    EXPECT_TRUE(NodeLockFree((NodeHome(1) / "NODE.LCK").string())) << i;
  }
}

// A wrong password three times from the real client ends the call; the log has the failure
// alone, and no password is echoed or logged.
TEST_F(TelnetActivated, WrongPasswordThreeTimesEndsTheCall) {
  Line line;
  ASSERT_NO_FATAL_FAILURE(DialClient(&line));
  for (const char* wrong : {"harbor-light-8", "Harbor-Light-7", "harbor-light-"}) {
    ASSERT_NO_FATAL_FAILURE(LogIn(&line, "JOHN DOE", wrong));
    line.screen += testing::ReadUntil(line.fd, "\r\n", kReadMs);
  }
  line.pty->CloseSlave();
  line.screen += testing::ReadUntil(line.fd, "Too many tries. Goodbye.", 15000);
  EXPECT_NE(line.screen.find("Too many tries. Goodbye."), std::string::npos) << line.screen;
  EXPECT_EQ(line.screen.find("harbor-light"), std::string::npos) << line.screen;
  EXPECT_EQ(line.screen.find("Harbor-Light"), std::string::npos) << line.screen;
  ASSERT_TRUE(testing::WaitFor(
      [&] { return CallLog().find("refused after") != std::string::npos; }, 5000));
  const std::string logged = CallLog();
  EXPECT_TRUE(HasPortLine(logged, "call from 127.0.0.1:", " (telnet): log-in refused after 3 tries",
                          true))
      << logged;
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 4) << logged;  // and 3 failures
  const std::string everything = ReadHostFile(log_);
  for (const char* secret : {"harbor-light", "Harbor-Light"}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
  EXPECT_FALSE(fs::exists(NodeHome(1)));
}

// ----- behind a real sshd: the caller's key names the caller -----

class OverSsh : public AnswerCallTest {
 protected:
  static void SetUpTestSuite() { InstallOnce(&install_, &installed_prefix_); }

  void SetUp() override {
    if (access("/usr/sbin/sshd", X_OK) != 0 || access("/usr/bin/ssh", X_OK) != 0) {
      GTEST_SKIP() << "sshd or ssh is not installed (Debian openssh-server, openssh-client)";
    }
    // sshd started by root wants its privilege separation directory, which its own service
    // makes at boot.
    if (geteuid() == 0 && !fs::is_directory("/run/sshd") && mkdir("/run/sshd", 0755) != 0) {
      GTEST_SKIP() << "sshd cannot run here: no /run/sshd";
    }
    ASSERT_NO_FATAL_FAILURE(SetUpBoard(installed_prefix_));
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    user_ = me->pw_name;
    ssh_ = etc_.path() / "ssh";
    fs::create_directories(ssh_);
    log_ = (ssh_ / "answer.log").string();
    for (const char* key : {"host", "john", "sysop"}) {
      ASSERT_EQ(testing::Shell("ssh-keygen -q -t ed25519 -N '' -C test -f '" + (ssh_ / key).string() +
                               "' >/dev/null"),
                0);
    }
    // As git hosting does: each key runs kesto-answer for its caller, whatever the caller
    // asks for; what kesto-answer writes on standard error goes to the board's log.
    std::string keys;
    for (const auto& [key, caller] : {std::pair{"john", std::string("JOHN DOE")},
                                      std::pair{"sysop", sysop_}}) {
      keys += "command=\"" + Installed("bin/kesto-answer") + " --config " + config_ +
              " --line ssh --caller '" + caller + "' 2>>" + log_ +
              "\",no-port-forwarding,no-agent-forwarding,no-X11-forwarding " +
              ReadHostFile(ssh_ / (std::string(key) + ".pub"));
    }
    etc_.Write("ssh/authorized_keys", keys);
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
      const int port = testing::FreePort();
      etc_.Write("ssh/sshd_config",
                 "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
                     (ssh_ / "host").string() + "\nAuthorizedKeysFile " +
                     (ssh_ / "authorized_keys").string() +
                     "\nPidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                     "KbdInteractiveAuthentication no\nPermitRootLogin forced-commands-only\n"
                     "MaxSessions 50\nMaxStartups 50\nLogLevel INFO\n");
      testing::ProcessSpec spec;
      spec.argv = {"/usr/sbin/sshd", "-D", "-e", "-f", (ssh_ / "sshd_config").string()};
      spec.dir = ssh_.string();
      spec.stderr_path = (ssh_ / "sshd.log").string();
      sshd_ = testing::Process(spec);
      if (testing::WaitFor([&] {
            return ReadHostFile(ssh_ / "sshd.log").find("Server listening") != std::string::npos;
          },
                  5000)) {
        port_ = port;
      } else {
        sshd_.Stop();
      }
    }
    if (port_ < 0) GTEST_SKIP() << "sshd cannot run here: " << ReadHostFile(ssh_ / "sshd.log");
  }
  void TearDown() override {
    master_.Stop();
    sshd_.Stop();
  }

  std::vector<std::string> SshArgs(const std::string& key) const {
    return {"ssh", "-F", "/dev/null", "-i", (ssh_ / key).string(), "-p", std::to_string(port_),
            "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
            "-o", "BatchMode=yes", "-o", "LogLevel=ERROR", "-o", "IdentitiesOnly=yes"};
  }

  std::string CallLog() const override { return ReadHostFile(log_); }

  // The sysop's many calls share one connection, as ssh's connection sharing makes them:
  // every call is still a session of its own, with kesto-answer started for it.
  void StartMaster() {
    testing::ProcessSpec spec;
    spec.argv = SshArgs("sysop");
    for (const char* a : {"-M", "-N", "-S"}) spec.argv.push_back(a);
    spec.argv.push_back((ssh_ / "mux").string());
    spec.argv.push_back(user_ + "@127.0.0.1");
    spec.dir = ssh_.string();
    master_ = testing::Process(spec);
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(ssh_ / "mux"); }, 10000));
  }

  void Dial(const std::string& caller, Line* line) override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    line->fd = sv[0];
    testing::ProcessSpec spec;
    spec.argv = SshArgs(caller == sysop_ ? "sysop" : "john");
    if (caller == sysop_ && master_.running()) {
      for (const char* a : {"-o", "ControlMaster=no", "-S"}) spec.argv.push_back(a);
      spec.argv.push_back((ssh_ / "mux").string());
    }
    if (on_terminal_) {
      // As a caller's ssh from a terminal: a pseudo-terminal, the door's line; no escape key,
      // so no byte is taken for one.
      for (const char* a : {"-tt", "-e", "none"}) spec.argv.push_back(a);
    } else {
      spec.argv.push_back("-T");
    }
    spec.argv.push_back(user_ + "@127.0.0.1");
    spec.dir = ssh_.string();
    spec.in_fd = spec.out_fd = sv[1];
    spec.stderr_path = (ssh_ / "client.log").string();
    line->dialer = testing::Process(spec);
    close(sv[1]);
    line->screen += testing::ReadUntil(line->fd, "uit: ", kReadMs);
    ASSERT_NE(line->screen.find("uit: "), std::string::npos)
        << line->screen << ReadHostFile(ssh_ / "client.log") << CallLog();
  }

  // Stopping the calls: SIGTERM to each call's kesto-answer, whose pid its node's lock names.
  void StopService() override {
    for (int node : {1, 2}) {
      const pid_t pid = CallOnNode(NodeHome(node) / "NODE.LCK");
      ASSERT_GT(pid, 0) << node;
      kill(pid, SIGTERM);
    }
  }

  static TempDir* install_;
  static fs::path installed_prefix_;
  fs::path ssh_;
  std::string user_;
  std::string log_;
  testing::Process sshd_;
  testing::Process master_;
  int port_ = -1;
  bool on_terminal_ = false;  // the calls get a pseudo-terminal (ssh -tt)
};

TempDir* OverSsh::install_ = nullptr;
fs::path OverSsh::installed_prefix_;

TEST_F(OverSsh, TwoCallersAtOnceAreTwoCallers) { TwoCallersAtOnce(); }
TEST_F(OverSsh, ManyCallsOneAfterAnotherNeverShareANode) {
  ASSERT_NO_FATAL_FAILURE(StartMaster());
  on_terminal_ = true;
  ManyCallsOneAfterAnother(kSshSequentialCalls);
}
TEST_F(OverSsh, StoppingTheCallsLetsEveryDoorCleanUp) { StoppedMidCall(); }
TEST_F(OverSsh, AnIdleCallIsWarnedThenHungUp) { IdleCallEnds(); }
TEST_F(OverSsh, AnIdleCallOnATerminalIsWarnedThenHungUp) {
  on_terminal_ = true;
  IdleCallEnds();
}
TEST_F(OverSsh, TheCallersTimeIsWarnedThenEndsTheCall) { CallersTimeEnds(); }
TEST_F(OverSsh, TheDoorKilledMidTransferLeavesNothingAndClosesTheLine) {
  DoorKilledMidTransfer();
}

// One key, one node: the key's caller, already on a node, is refused a second call.
TEST_F(OverSsh, ACallerAlreadyOnANodeIsRefusedASecond) {
  Line first;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &first));
  Line second;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  second.fd = sv[0];
  testing::ProcessSpec spec;
  spec.argv = SshArgs("john");
  spec.argv.push_back("-T");
  spec.argv.push_back(user_ + "@127.0.0.1");
  spec.dir = ssh_.string();
  spec.in_fd = spec.out_fd = sv[1];
  second.dialer = testing::Process(spec);
  close(sv[1]);
  EXPECT_TRUE(ReadToClose(second.fd, kReadMs, &second.screen));
  EXPECT_EQ(second.screen, "You are already on node 1.\r\n");
  EXPECT_NE(second.dialer.Wait(kReadMs), -1);
  EXPECT_TRUE(HasPortLine(CallLog(), "call from 127.0.0.1:",
                          " (ssh): refused: JOHN DOE is already on node 1", true))
      << CallLog();
  HangUpByQuitting(&first);
  ExpectNoNodeInUse(4);
}

// The key decides who calls: what the caller asks to run is not looked at, and the call
// is logged with the key's caller.
TEST_F(OverSsh, TheKeyNamesTheCallerWhateverTheCallerAsks) {
  Line line;
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  line.fd = sv[0];
  testing::ProcessSpec spec;
  spec.argv = SshArgs("john");
  for (const char* a : {"-T", "--"}) spec.argv.push_back(a);
  spec.argv.push_back(user_ + "@127.0.0.1");
  spec.argv.push_back("kesto-answer --caller '" + sysop_ + "'; touch /tmp/kesto-ssh-owned");
  spec.dir = ssh_.string();
  spec.in_fd = spec.out_fd = sv[1];
  line.dialer = testing::Process(spec);
  close(sv[1]);
  line.screen = testing::ReadUntil(line.fd, "uit: ", kReadMs);
  EXPECT_NE(line.screen.find(Standby("JOHN DOE")), std::string::npos) << line.screen;
  HangUpByQuitting(&line);
  EXPECT_FALSE(fs::exists("/tmp/kesto-ssh-owned"));
  EXPECT_NE(CallLog().find("node 1: JOHN DOE from 127.0.0.1:"), std::string::npos) << CallLog();
}

// ----- on a pseudo-terminal, as sshd gives a caller one: the caller's keys stay keys -----

class OnATerminal : public AnswerCallTest {
 protected:
  static void SetUpTestSuite() { InstallOnce(&install_, &installed_prefix_); }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpBoard(installed_prefix_));
    log_ = (etc_.path() / "answer.log").string();
  }

  std::string CallLog() const override { return ReadHostFile(log_); }

  // kesto-answer as sshd starts it for a caller with a terminal: a session of its own, the
  // terminal its controlling one. The test keeps the slave open to read its modes.
  void Dial(const std::string& caller, Line* line) override {
    line->pty = std::make_unique<testing::Pty>();
    testing::ProcessSpec spec;
    spec.argv = {Installed("bin/kesto-answer"), "--config", config_, "--line", "ssh",
                 "--caller", caller};
    spec.dir = etc_.str();
    spec.in_fd = spec.out_fd = line->pty->slave();
    spec.terminal_session = true;
    spec.stderr_path = log_;
    line->dialer = testing::Process(spec);
    line->fd = fcntl(line->pty->master(), F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(line->fd, 0);
  }

  void StopService() override {}

  // A call that ends before the door: what the caller read, and kesto-answer's exit.
  std::string RefusedCall(int* exit) {
    Line line;
    Dial("JOHN DOE", &line);
    std::string screen;
    *exit = line.dialer.Wait(kReadMs, [&] { testing::ReadSome(line.fd, 20, &screen); });
    while (testing::ReadSome(line.fd, 0, &screen)) {
    }
    return screen;
  }

  // JOHN DOE's record of USER.CTL with another level.
  void SetJohnsLevel(char level) {
    const fs::path users = board_.path() / "GT/USER.CTL";
    std::string bytes = ReadHostFile(users);
    const size_t at = bytes.find(std::string("\0JOHN DOE\0", 10));
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(at % HostUserRecord::kEncodedLength, 0u);
    bytes[at + 134] = level;
    board_.Write("GT/USER.CTL", bytes);
  }

  // The door as a script that writes down its environment and ends.
  std::map<std::string, std::string> DoorEnvironment(const std::vector<std::string>& inherited) {
    const fs::path dump = etc_.path() / "door.env";
    // As the door was handed it (a shell would fold names given twice into one).
    etc_.Write("door.sh", "#!/bin/sh\ntr '\\000' '\\n' < /proc/$$/environ > '" + dump.string() +
                              "'\n");
    fs::permissions(etc_.path() / "door.sh", fs::perms::owner_all);
    Configure("door = " + (etc_.path() / "door.sh").string() + "\nprograms = " +
              (etc_.path() / "programs").string() + "\ndrive_D = /srv/files\n");
    Line line;
    line.pty = std::make_unique<testing::Pty>();
    testing::ProcessSpec spec;
    spec.argv = {Installed("bin/kesto-answer"), "--config", config_, "--caller", "JOHN DOE"};
    spec.dir = etc_.str();
    spec.in_fd = spec.out_fd = line.pty->slave();
    spec.terminal_session = true;
    spec.stderr_path = log_;
    spec.extra_env = inherited;
    line.dialer = testing::Process(spec);
    line.fd = fcntl(line.pty->master(), F_DUPFD_CLOEXEC, 3);
    std::string screen;
    EXPECT_EQ(line.dialer.Wait(kReadMs, [&] { testing::ReadSome(line.fd, 20, &screen); }), 0)
        << screen << CallLog();
    std::map<std::string, std::string> env;
    const std::string text = ReadHostFile(dump);
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      const std::string entry = text.substr(pos, end - pos);
      const size_t eq = entry.find('=');
      if (eq != std::string::npos) {
        const std::string name = entry.substr(0, eq);
        env[name] = env.count(name) != 0 ? "(given twice)" : entry.substr(eq + 1);
      }
      pos = end + 1;
    }
    return env;
  }

  // No process of the call is stopped, and the door is still there.
  void ExpectCallRunning(const Line& line) {
    const std::vector<testing::ProcessInfo> call = testing::SessionMembers(line.dialer.pid());
    EXPECT_GE(call.size(), 2u);  // kesto-answer and the door
    for (const auto& p : call) EXPECT_NE(p.state, 'T') << "stopped: " << p.pid;
  }

  static TempDir* install_;
  static fs::path installed_prefix_;
  std::string log_;
};

TempDir* OnATerminal::install_ = nullptr;
fs::path OnATerminal::installed_prefix_;

// Ctrl-C, Ctrl-Z and Ctrl-\ while the door starts and at its menu are keys the door ignores:
// nothing is stopped or killed, the call goes on, and the terminal's modes are back as they
// were once the call has ended.
TEST_F(OnATerminal, SignalKeysNeverStopOrKillTheDoor) {
  Line john;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
  EXPECT_TRUE(testing::WaitFor([&] { return (john.pty->Now().c_lflag & ISIG) == 0; }, 5000));
  Send(john, "\x03\x1a\x1c");
  john.screen += testing::ReadUntil(john.fd, "uit: ", kReadMs);
  ASSERT_NE(john.screen.find("uit: "), std::string::npos) << john.screen << CallLog();
  const termios during = john.pty->Now();
  EXPECT_EQ(during.c_lflag & (ISIG | ICANON | ECHO), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
  for (const char* key : {"\x1a", "\x03", "\x1c"}) {
    Send(john, key);
    Send(john, "\r");  // the menu, shown again for an empty answer
    const std::string again = testing::ReadUntil(john.fd, "uit: ", kReadMs);
    EXPECT_NE(again.find("uit: "), std::string::npos) << static_cast<int>(key[0]) << again;
    ExpectCallRunning(john);
  }
  Send(john, "Q\r");
  EXPECT_EQ(john.dialer.Wait(kReadMs), 0) << CallLog();
  EXPECT_TRUE(testing::SameModes(john.pty->Now(), john.pty->before()));
  EXPECT_TRUE(testing::WaitFor([&] { return !NodesInLog().empty(); }, kReadMs));
  EXPECT_NE(CallLog().find("node 1: JOHN DOE from "), std::string::npos) << CallLog();
  EXPECT_NE(CallLog().find(": exit status 0, "), std::string::npos) << CallLog();
  EXPECT_EQ(CallLog().find("signal"), std::string::npos) << CallLog();
  ExpectNoNodeInUse(4);
}

// The node's GT.CNF and drop file are written only as files of their own: where a link
// stands in for one, nothing is written through it and the call ends before the door.
TEST_F(OnATerminal, TheNodesFilesAreNeverWrittenThroughALink) {
  for (const char* name : {"GT.CNF", "GTUSER.BBS"}) {
    SCOPED_TRACE(name);
    etc_.Write("target", "the sysop's own file\n");
    fs::create_directories(NodeHome(1));
    fs::remove(NodeHome(1) / name);
    fs::create_symlink(etc_.path() / "target", NodeHome(1) / name);
    int exit = -1;
    const std::string screen = RefusedCall(&exit);
    EXPECT_EQ(exit, 1);
    EXPECT_NE(screen.find("Sorry, this line is out of order."), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Standby"), std::string::npos) << screen;
    EXPECT_EQ(ReadHostFile(etc_.path() / "target"), "the sysop's own file\n");
    EXPECT_NE(CallLog().find("cannot write " + (NodeHome(1) / name).string()), std::string::npos)
        << CallLog();
    fs::remove(NodeHome(1) / name);
  }
}

// A caller whose USER.CTL record has no usable access level is refused before the door.
TEST_F(OnATerminal, ACallerWithoutAnAccessLevelIsRefused) {
  for (const char level : {' ', '\0', '\x7f', '\xe1'}) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(level)));
    ASSERT_NO_FATAL_FAILURE(SetJohnsLevel(level));
    int exit = -1;
    const std::string screen = RefusedCall(&exit);  // each call's log is its own
    EXPECT_EQ(exit, 1);
    EXPECT_NE(screen.find("Sorry, this line is out of order."), std::string::npos) << screen;
    EXPECT_NE(CallLog().find("JOHN DOE has no access level in USER.CTL"), std::string::npos)
        << CallLog();
    EXPECT_FALSE(fs::exists(WorkDir(1)));
  }
}

// A caller the configuration names as a sysop gets sysop rights in the drop file, and the door
// says so; any other caller does not.
TEST_F(OnATerminal, TheConfiguredSysopIsMarked) {
  for (const bool sysop : {false, true}) {
    SCOPED_TRACE(sysop);
    if (sysop) Configure("sysop = WALTER BRIGGS\nsysop = JOHN DOE\n");
    Line john;
    ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
    john.screen += testing::ReadUntil(john.fd, "uit: ", kReadMs);
    ASSERT_NE(john.screen.find("uit: "), std::string::npos) << john.screen;
    EXPECT_EQ(john.screen.find("Sysop Authorities Acknowledged.") != std::string::npos, sysop)
        << john.screen;
    const std::string drop = ReadHostFile(NodeHome(1) / "GTUSER.BBS");
    EXPECT_EQ(drop.find(" ANSI,SY ") != std::string::npos, sysop) << drop;
    Send(john, "Q\r");
    EXPECT_EQ(john.dialer.Wait(kReadMs), 0);
  }
}

// The door's environment: the board's drives and the node's home from the configuration,
// the programs' directory and the system's on PATH; what the connection manager had for
// these is never passed on, everything else is.
TEST_F(OnATerminal, TheDoorsEnvironment) {
  const auto env = DoorEnvironment({"PATH=/tmp/elsewhere:/usr/bin:/bin", "KESTO_DRIVE_C=/tmp/c",
                                    "KESTO_DRIVE_E=/tmp/e", "KESTO_DRIVE=E", "GTPATH=/tmp/gt",
                                    "COMSPEC=/tmp/sh", "LANG=C.UTF-8", "KESTO_TEST_NOTE=kept"});
  const std::string programs = (etc_.path() / "programs").string();
  const struct {
    const char* name;
    std::string value;  // empty: not there
  } cases[] = {
      {"KESTO_DRIVE_C", board_.str()},
      {"KESTO_DRIVE_D", "/srv/files"},
      {"KESTO_DRIVE_E", ""},
      {"KESTO_DRIVE", ""},
      {"GTPATH", "C:\\GT\\NODE1"},
      {"COMSPEC", programs + "/COMMAND.COM"},
      {"PATH", programs + ":/usr/local/bin:/usr/bin:/bin"},
      {"LANG", "C.UTF-8"},
      {"KESTO_TEST_NOTE", "kept"},
  };
  ASSERT_FALSE(env.empty()) << CallLog();
  for (const auto& c : cases) {
    const auto it = env.find(c.name);
    EXPECT_EQ(it == env.end() ? "" : it->second, c.value) << c.name;
  }
}

// A door that ignores its hang-up: after the grace time its whole group is killed, the node
// is given back and the call logged.
TEST_F(OnATerminal, ADoorThatIgnoresItsHangUpIsKilledWithItsGroup) {
  etc_.Write("door.sh", "#!/bin/sh\ntrap '' HUP TERM INT PIPE\nprintf 'Q]uit: '\n"
                        "sleep 300 & wait; wait; wait\n");
  fs::permissions(etc_.path() / "door.sh", fs::perms::owner_all);
  Configure("door = " + (etc_.path() / "door.sh").string() + "\n");
  Line john;
  ASSERT_NO_FATAL_FAILURE(Dial("JOHN DOE", &john));
  john.screen += testing::ReadUntil(john.fd, "uit: ", kReadMs);
  ASSERT_NE(john.screen.find("uit: "), std::string::npos) << john.screen << CallLog();
  const std::vector<pid_t> doors = testing::ChildrenOf(john.dialer.pid());
  ASSERT_EQ(doors.size(), 1u);
  ASSERT_TRUE(testing::WaitFor([&] { return testing::GroupMembers(doors[0]).size() == 2; },
                               5000));  // the script and its sleep
  const auto hung_up = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(john.dialer.pid(), SIGTERM), 0);
  EXPECT_EQ(john.dialer.Wait(40000), 128 + SIGKILL) << CallLog();
  const auto took = std::chrono::steady_clock::now() - hung_up;
  EXPECT_GE(took, std::chrono::seconds(19));
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(testing::GroupMembers(doors[0]).empty());
  EXPECT_NE(CallLog().find(": ended by signal 9 after a hang-up signal, "), std::string::npos)
      << CallLog();
  EXPECT_TRUE(NodeLockFree((NodeHome(1) / "NODE.LCK").string()));
}

}  // namespace
}  // namespace kesto
