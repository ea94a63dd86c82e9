// dsz's relayed Zmodem receive with a stand-in for lrzsz's rz found first on PATH, so each
// part of the relay shows on its own: the "OO" it gives a receiver whose sender lost it, the
// caller's terminal put back as it was, and a hang-up that ends the receiver with the driver.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/loopback.h"
#include "support/process_tree.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// The door's tail of a Zmodem receive.
const std::vector<std::string> kReceive = {"CON",   "port", "1",  "speed", "38400", "estimate",
                                           "0",     "38400", "ha", "bo",    "rz",    "KESTO.PCK"};

// A receiver that has every file: it sends its ZFIN and waits for the sender's "OO", which it
// writes down, then ends as rz does.
constexpr char kFinishingReceiver[] =
    "#!/bin/sh\n"
    "printf 'the reply' > KESTO.PCK\n"
    "printf '**\\030B0800000000022d\\r\\n'\n"
    "head -c 2 > \"$OO_FILE\"\n";

// A receiver stuck for good, which only a signal ends.
constexpr char kStuckReceiver[] = "#!/bin/sh\nexec sleep 300 </dev/null\n";

class DszRelay : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "work");
  }

  void Receiver(const char* script) {
    dir_.Write("bin/rz", script);
    fs::permissions(dir_.path() / "bin/rz", fs::perms::owner_all);
  }

  // dsz receiving on line (its standard input and output).
  testing::Process StartDsz(int line) {
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("dsz")};
    spec.argv.insert(spec.argv.end(), kReceive.begin(), kReceive.end());
    spec.dir = (dir_.path() / "work").string();
    spec.in_fd = spec.out_fd = line;
    spec.stderr_path = (dir_.path() / "dsz.err").string();
    spec.extra_env = {"PATH=" + (dir_.path() / "bin").string() + ":/usr/bin:/bin",
                      "OO_FILE=" + (dir_.path() / "oo").string()};
    return testing::Process(spec);
  }

  std::string Errors() const { return ReadHostFile(dir_.path() / "dsz.err"); }

  TempDir dir_;
};

// A sender that lost its "OO" (or a line gone quiet) leaves rz waiting after its ZFIN: the
// relay gives it the "OO" itself, and the receive ends a success.
TEST_F(DszRelay, TheReceiverGetsItsOverAndOutAfterItsFin) {
  Receiver(kFinishingReceiver);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  testing::Process dsz = StartDsz(sv[1]);
  close(sv[1]);
  // The caller's side sees the receiver's ZFIN and says nothing more, the line staying up.
  const std::string seen = testing::ReadUntil(sv[0], "B08", 20000);
  EXPECT_NE(seen.find("**\x18" "B08"), std::string::npos) << seen;
  EXPECT_EQ(dsz.Wait(20000), 0) << Errors();
  EXPECT_EQ(ReadHostFile(dir_.path() / "oo"), "OO");
  EXPECT_EQ(ReadHostFile(dir_.path() / "work/KESTO.PCK"), "the reply");
  close(sv[0]);
}

// On a caller's terminal the relay sets raw bytes for the receive, and puts the terminal's
// own modes back when it ends.
TEST_F(DszRelay, TheCallersTerminalIsPutBack) {
  Receiver(kFinishingReceiver);
  testing::Pty pty;
  testing::Process dsz = StartDsz(pty.slave());
  const std::string seen = testing::ReadUntil(pty.master(), "B08", 20000);
  EXPECT_NE(seen.find("B08"), std::string::npos) << seen;
  EXPECT_EQ(pty.Now().c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw while rz runs
  EXPECT_EQ(dsz.Wait(20000), 0) << Errors();
  EXPECT_TRUE(testing::SameModes(pty.Now(), pty.before()));
}

// The board's hang-up reaching the driver ends the receiver too: nothing is left running and
// the receive fails.
TEST_F(DszRelay, AHangUpEndsTheReceiver) {
  Receiver(kStuckReceiver);
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    testing::Process dsz = StartDsz(sv[1]);
    close(sv[1]);
    std::vector<pid_t> receivers;
    ASSERT_TRUE(testing::WaitFor(
        [&] {
          receivers = testing::ChildrenOf(dsz.pid());
          return receivers.size() == 1 &&
                 ReadHostFile("/proc/" + std::to_string(receivers[0]) + "/comm") == "sleep\n";
        },
        10000));
    ASSERT_EQ(kill(dsz.pid(), sig), 0);
    bool left = true;
    const int code = dsz.Wait(10000, {}, &left);
    EXPECT_NE(code, -1) << "dsz did not end: " << Errors();
    EXPECT_NE(code, 0) << Errors();
    EXPECT_FALSE(left) << "rz was left running";
    close(sv[0]);
  }
}

}  // namespace
}  // namespace kesto
