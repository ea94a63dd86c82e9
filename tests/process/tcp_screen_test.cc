// The door started directly on a TCP connection, as inetd or socat's nofork hands it one: a
// screen goes out as one write with nothing held back by the kernel, so it reaches the caller
// at once instead of after the caller's delayed acknowledgement of the screen before.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

using Clock = std::chrono::steady_clock;

TEST(DoorOnTcp, TheConfigurationScreenArrivesWithinFiveMillisecondsOfTheKey) {
  if (testing::Shell("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "no socat";
  TempDir board;
  SampleBoardOptions o;
  o.areas = 2;
  o.messages_per_area = 3;
  o.local = false;
  o.com_port = 1;
  SampleBoardLayout layout;
  std::string error;
  ASSERT_TRUE(WriteSampleBoard(board.str(), o, &layout, &error)) << error;
  const int port = testing::FreePort();
  testing::ProcessSpec spec;
  spec.argv = {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
               "EXEC:" + testing::ProgramPath("kesto") + ",nofork"};
  spec.dir = board.str();
  spec.extra_env = SampleBoardEnvironment(layout);
  spec.extra_env.push_back(std::string("PATH=") + KESTO_BIN_DIR + ":/usr/bin:/bin");
  testing::Process door(spec);
  int fd = -1;
  ASSERT_TRUE(testing::WaitFor([&] { return (fd = testing::ConnectLoopback(port)) >= 0; }, 5000));
  // The caller's side as a terminal program's: Nagle's algorithm on, delayed ACKs as Linux
  // does them. Only the door's side may be what makes a screen wait.
  std::string screen = testing::ReadUntil(fd, "uit: ", 30000);
  ASSERT_NE(screen.find("uit: "), std::string::npos) << screen;
  std::vector<double> ms;
  for (int round = 0; round < 10; ++round) {
    const auto sent = Clock::now();
    ASSERT_TRUE(testing::Send(fd, "c\r"));
    screen = testing::ReadUntil(fd, "to Exit: ", 30000);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    ASSERT_NE(screen.find("identifaction"), std::string::npos) << screen;
    ASSERT_TRUE(testing::Send(fd, "\r"));
    ASSERT_NE(testing::ReadUntil(fd, "uit: ", 30000).find("uit: "), std::string::npos);
  }
  // The best of ten rounds: a busy machine may delay some, a held screen delays every one.
  EXPECT_LT(*std::min_element(ms.begin(), ms.end()), 5.0)
      << "rounds: " << ::testing::PrintToString(ms);
  ASSERT_TRUE(testing::Send(fd, "q\r"));
  EXPECT_NE(testing::ReadUntil(fd, "Returning to GT...  ", 30000).find("Returning"),
            std::string::npos);
  close(fd);
  EXPECT_EQ(door.Wait(30000), 0);
}

}  // namespace
}  // namespace kesto
