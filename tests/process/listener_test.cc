// The sample board answering calls over TCP (scripts/listen, as scripts/run-sample --listen
// runs it): two callers at once, each logging in and on a node of its own, each downloading
// with Debian's rz and uploading a reply with sz, then hanging up. The first calls straight
// over TCP; the second as a terminal program does, on a pseudo-terminal that socat joins to
// the port. A stop of the listener (Ctrl-C) hangs up every call, and each door cleans up.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "packet/packet_format.h"
#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr int kReadMs = 30000;
constexpr char kPassword[] = "listener-test-pw";

// One caller's side: its terminal program's directory, and what it saw.
struct Caller {
  std::string name = "JOHN DOE";
  std::string bag_id;
  std::string subject;
  TempDir dir;
  int line = -1;
  bool on_terminal = false;  // on a pseudo-terminal joined to the port by socat
  std::string packet;       // the packet inside the archive that arrived
  std::string screen;
  std::atomic<bool> at_menu{false};
};

class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleBoardOptions o;
    o.areas = 6;
    o.messages_per_area = 40;
    o.local = false;
    o.com_port = 1;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board_.str(), o, &layout_, &error)) << error;
    for (const SampleArea& a : layout_.areas) {
      if (a.role == SampleAreaRole::kTaken) {
        area_ = a;
        break;
      }
    }
    ASSERT_FALSE(area_.name.empty());

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    listener_out_ = out[0];
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
      int port = testing::FreePort();
      testing::ProcessSpec spec;
      spec.argv = {std::string(KESTO_SOURCE_DIR) + "/scripts/listen", std::to_string(port),
                   board_.str(), KESTO_BIN_DIR};
      spec.dir = board_.str();
      spec.out_fd = out[1];
      listener_ = testing::Process(spec);
      std::string said = testing::ReadUntil(listener_out_, "\n", 15000);
      if (said.find("Listening on 127.0.0.1:" + std::to_string(port)) != std::string::npos) {
        port_ = port;
      } else {
        listener_.Stop();  // the port was taken in between: another one
      }
    }
    close(out[1]);
    ASSERT_GT(port_, 0);
    // The callers file the listener's answer.conf names: the sample board's caller.
    board_.Write("password", std::string(kPassword) + "\n");
    // The board's sysop (GT.CNF's SN line) calls too: a caller of every area.
    const std::string cnf = ReadHostFile(board_.path() / "GT/GT.CNF");
    const size_t sn = cnf.find("SN ");
    ASSERT_NE(sn, std::string::npos);
    sysop_ = cnf.substr(sn + 3, cnf.find('\r', sn) - sn - 3);
    for (const std::string& name : {std::string("JOHN DOE"), sysop_}) {
      ASSERT_EQ(testing::Shell("'" + testing::ProgramPath("kesto-callers") + "' --config '" +
                               board_.str() + "/answer.conf' add '" + name + "' < '" +
                               board_.str() + "/password' 2>/dev/null"),
                0);
    }
  }

  // The log-in kesto-answer asks for on a raw TCP line.
  static void LogIn(int fd, std::string* screen, const std::string& name = "JOHN DOE") {
    *screen += testing::ReadUntil(fd, "Name: ", kReadMs);
    EXPECT_TRUE(testing::Send(fd, name + "\r"));
    *screen += testing::ReadUntil(fd, "Password: ", kReadMs);
    EXPECT_TRUE(testing::Send(fd, std::string(kPassword) + "\r"));
  }

  void TearDown() override {
    // The script's own stop first: its exit trap ends socat, which has a group of its own.
    if (listener_.running()) {
      kill(listener_.pid(), SIGTERM);
      listener_.Wait(kReadMs);
    }
    if (listener_out_ >= 0) close(listener_out_);
  }

  std::string ListenLog() const { return ReadHostFile(board_.path() / "listen.log"); }
  fs::path WorkDir(int node) const {
    return board_.path() / ("KS$WORK$." + std::to_string(node));
  }

  std::string ReplyBag(const Caller& c) const {
    return "BAG ID: " + c.bag_id + "\r\n" + area_.dir_dos + "\r\nwalter briggs\r\n" +
           c.subject + "\r\n0\r\n\r\nAREA: " + area_.description + "\r\n\r\nA reply of " +
           c.bag_id + ".\r\n\xFF\r\n";
  }

  // The whole call up to the menu after the upload: Zmodem chosen, the packet downloaded
  // with rz, the reply uploaded with sz.
  void Session(Caller* c) {
    const int fd = c->line;
    auto send = [&](const std::string& keys) { EXPECT_TRUE(testing::Send(fd, keys)); };
    LogIn(fd, &c->screen, c->name);
    c->screen += testing::ReadUntil(fd, "uit: ", kReadMs);
    ASSERT_NE(c->screen.find("uit: "), std::string::npos) << c->screen;
    c->at_menu = true;
    send("C\r");
    c->screen += testing::ReadUntil(fd, "to Exit: ", kReadMs);
    send("A\r");
    c->screen += testing::ReadUntil(fd, "Select a protocol: ", kReadMs);
    send("Z\r");
    c->screen += testing::ReadUntil(fd, "to Exit: ", kReadMs);
    send("\r");
    c->screen += testing::ReadUntil(fd, "uit: ", kReadMs);
    send("D\r");
    c->screen += testing::ReadUntil(fd, "]: ", kReadMs);
    send("\r");
    std::string banner = testing::ReadThrough(fd, "to Cancel ***\r\n", kReadMs);
    ASSERT_NE(banner.find(" download:"), std::string::npos) << c->screen << banner;

    fs::create_directories(c->dir.path() / "in");
    testing::ProcessSpec rz;
    rz.argv = {"rz", "-q"};
    rz.dir = (c->dir.path() / "in").string();
    rz.in_fd = rz.out_fd = fd;
    EXPECT_EQ(testing::Process(rz).Wait(60000), 0);
    // The door's text right after the transfer may have gone into rz's last read of the line
    // (or a terminal's flush at its exit): the node's log says whether it was delivered.
    c->screen += testing::ReadUntil(fd, "uit: ", kReadMs);
    const std::string archive = (c->dir.path() / "in" / (layout_.packet_name + ".RDR")).string();
    EXPECT_EQ(CaptureCommand("unzip -Z1 '" + archive + "'"), layout_.packet_name + ".MSG\n");
    c->packet = CaptureCommand("unzip -p '" + archive + "'");

    // The reply as the caller's reader zips it.
    fs::create_directories(c->dir.path() / "out");
    c->dir.Write("out/" + layout_.packet_name + ".BAG", ReplyBag(*c));
    const std::string out = (c->dir.path() / "out").string();
    ASSERT_EQ(testing::Shell("cd '" + out + "' && zip -q " + layout_.packet_name + ".PCK " +
                             layout_.packet_name + ".BAG"),
              0);
    // Bytes rz left on the line may have been taken as keys: Esc clears the menu's line.
    std::string upload;
    for (int i = 0; i < 3 && upload.find("to Cancel ***\r\n") == std::string::npos; ++i) {
      send("\x1bU\r");
      upload += testing::ReadThrough(fd, "to Cancel ***\r\n", 5000);
    }
    ASSERT_NE(upload.find("to Cancel ***\r\n"), std::string::npos) << upload;
    testing::ProcessSpec sz;
    sz.argv = {"sz", "-q", "--zmodem", layout_.packet_name + ".PCK"};
    sz.dir = out;
    sz.in_fd = sz.out_fd = fd;
    EXPECT_EQ(testing::Process(sz).Wait(60000), 0);
    // On a terminal, sz ends by flushing its line, and its closing "OO" is lost when socat
    // has not read it yet: the door's receiver then waits for it up to half a minute.
    c->screen += testing::ReadUntil(fd, "uit: ", c->on_terminal ? 90000 : kReadMs);
    EXPECT_NE(c->screen.find(c->subject), std::string::npos) << c->bag_id << c->screen;
  }

  TempDir board_;
  SampleBoardLayout layout_;
  SampleArea area_;
  std::string sysop_;
  testing::Process listener_;
  int listener_out_ = -1;
  int port_ = -1;
};

TEST_F(ListenerTest, TwoCallersAtOnceEachOnANodeOfItsOwn) {
  const std::string control = area_.dir_host + "/MESSAGE.CTL";
  const uintmax_t control_before = fs::file_size(control);
  Caller first, second;
  first.bag_id = "FIRST-CALL";
  first.subject = "From the first node";
  second.bag_id = "SECOND-CALL";
  second.subject = "From the second node";
  second.on_terminal = true;
  second.name = sysop_;

  // The first call is node 1: the second comes in once the first is at its menu.
  first.line = testing::ConnectLoopback(port_);
  ASSERT_GE(first.line, 0);
  std::thread a([&] { Session(&first); });
  ASSERT_TRUE(testing::WaitFor([&] { return first.at_menu.load(); }, kReadMs));
  const std::string pty_link = (second.dir.path() / "line").string();
  testing::ProcessSpec bridge;
  bridge.argv = {"socat", "PTY,link=" + pty_link + ",rawer",
                 "TCP:127.0.0.1:" + std::to_string(port_)};
  bridge.dir = second.dir.str();
  testing::Process socat(bridge);
  if (testing::WaitFor([&] { return fs::exists(pty_link); }, 10000)) {
    second.line = open(pty_link.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  std::thread b([&] {
    if (second.line >= 0) Session(&second);
  });
  a.join();
  b.join();
  ASSERT_GE(second.line, 0);

  // Both sessions are up: each node's work directory holds its own packet and its own reply,
  // and nothing of the other's.
  for (auto [node, mine, other] : {std::tuple{1, &first, &second}, {2, &second, &first}}) {
    SCOPED_TRACE(node);
    const fs::path work = WorkDir(node);
    EXPECT_EQ(ReadHostFile(work / (layout_.packet_name + ".MSG")), mine->packet);
    const std::string bag = ReadHostFile(work / (layout_.packet_name + ".BAG"));
    EXPECT_NE(bag.find(mine->bag_id), std::string::npos);
    EXPECT_EQ(bag.find(other->bag_id), std::string::npos);
    // The packet decodes: the board's header and one area record per listed area.
    ASSERT_GE(mine->packet.size(), kPacketRecordLength);
    PacketHeader header;
    header.Decode(reinterpret_cast<const uint8_t*>(mine->packet.data()));
    EXPECT_EQ(std::string(header.CallerName.view()), mine->name);
    // The sysop's level (A) lists every area; the sample caller's passes some over.
    EXPECT_EQ(header.AreaCount, mine == &first ? layout_.CallerAreaCount()
                                               : static_cast<int>(layout_.areas.size()));
    EXPECT_GT(header.TotalBagged, 0);
  }
  EXPECT_FALSE(fs::exists(WorkDir(3)));
  for (int node : {1, 2}) {
    const std::string door_log =
        ReadHostFile(board_.path() / "GT" / ("NODE" + std::to_string(node)) / "KESTO.LOG");
    EXPECT_NE(door_log.find(" XMIT..... "), std::string::npos) << node << door_log;
    EXPECT_EQ(door_log.find("Transmission Failure."), std::string::npos) << node << door_log;
  }

  // Hanging up ends each session: the door cleans up its own node and ends with status 0.
  close(first.line);
  close(second.line);
  kill(socat.pid(), SIGTERM);  // the terminal's caller hangs up: the bridge ends its call
  EXPECT_NE(socat.Wait(10000), -1);
  // "node N: NAME from 127.0.0.1:PORT (raw): exit status 0, ..." for each.
  auto ended = [&](const std::string& log, const std::string& head) {
    for (size_t p = log.find(head); p != std::string::npos; p = log.find(head, p + 1)) {
      size_t i = p + head.size();
      const size_t digits = i;
      while (i < log.size() && log[i] >= '0' && log[i] <= '9') ++i;
      const std::string tail = " (raw): exit status 0, ";
      if (i > digits && log.compare(i, tail.size(), tail) == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        const std::string log = ListenLog();
        return ended(log, "node 1: JOHN DOE from 127.0.0.1:") &&
               ended(log, "node 2: " + sysop_ + " from 127.0.0.1:");
      },
      kReadMs))
      << ListenLog();
  EXPECT_FALSE(fs::exists(WorkDir(1)));
  EXPECT_FALSE(fs::exists(WorkDir(2)));
  for (auto [node, caller] : {std::pair{1, &first}, {2, &second}}) {
    const std::string log =
        ReadHostFile(board_.path() / "GT" / ("NODE" + std::to_string(node)) / "KESTO.LOG");
    EXPECT_NE(log.find(" LOG IN... " + caller->name), std::string::npos) << node;
    EXPECT_NE(log.find(" XMIT..... "), std::string::npos) << node;
  }
  // Both replies are in the one shared message base.
  EXPECT_EQ(fs::file_size(control), control_before + 2 * 128);
  std::string texts;
  for (const auto& e : fs::directory_iterator(fs::path(area_.dir_host) / "GTMSGS")) {
    texts += ReadHostFile(e.path());
  }
  EXPECT_NE(texts.find("A reply of FIRST-CALL."), std::string::npos);
  EXPECT_NE(texts.find("A reply of SECOND-CALL."), std::string::npos);
}

// Ctrl-C at the listener's terminal (SIGINT to its foreground group) hangs up both calls:
// each door hears a hang-up, cleans up its node and logs out, and the listener ends.
TEST_F(ListenerTest, StoppingTheListenerHangsUpEveryCall) {
  int lines[2];
  std::string screens[2];
  for (int i = 0; i < 2; ++i) {
    lines[i] = testing::ConnectLoopback(port_);
    ASSERT_GE(lines[i], 0);
    LogIn(lines[i], &screens[i], i == 0 ? "JOHN DOE" : sysop_);  // one caller, one node
    screens[i] += testing::ReadUntil(lines[i], "uit: ", kReadMs);
    ASSERT_NE(screens[i].find("uit: "), std::string::npos) << screens[i];
  }
  ASSERT_TRUE(fs::is_directory(WorkDir(1)));
  ASSERT_TRUE(fs::is_directory(WorkDir(2)));
  kill(-listener_.pid(), SIGINT);
  EXPECT_EQ(listener_.Wait(kReadMs), 0);
  for (int i = 0; i < 2; ++i) {
    screens[i] += testing::ReadUntil(lines[i], "\x01 never sent", 5000);
    EXPECT_NE(screens[i].find("Returning to GT"), std::string::npos) << screens[i];
    close(lines[i]);
  }
  const std::string log = ListenLog();
  EXPECT_NE(log.find("node 1: JOHN DOE"), std::string::npos) << log;
  EXPECT_NE(log.find("node 2: " + sysop_), std::string::npos) << log;
  EXPECT_EQ(log.find("ended by signal"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(WorkDir(1)));
  EXPECT_FALSE(fs::exists(WorkDir(2)));
  for (int node : {1, 2}) {
    const std::string door_log =
        ReadHostFile(board_.path() / "GT" / ("NODE" + std::to_string(node)) / "KESTO.LOG");
    EXPECT_NE(door_log.find(" LOG OUT.. " + (node == 1 ? std::string("JOHN DOE") : sysop_)),
              std::string::npos)
        << node << door_log;
  }
}

}  // namespace
}  // namespace kesto
