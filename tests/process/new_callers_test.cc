// Callers new to the door starting on several nodes at the same moment: each gets a
// KESTO.CTL record of its own. Each node is a separate process (this test binary started
// again, running only the child test below), all released at one instant.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "session/door_session.h"
#include "session/door_user_file.h"
#include "session/host_user_record.h"
#include "support/board_files.h"
#include "support/door_process.h"
#include "support/mini_board.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

constexpr int kCallers = 8;
constexpr int kRounds = 20;
constexpr const char* kHomeVar = "KESTO_SHARED_HOME";
constexpr const char* kCallerVar = "KESTO_NEW_CALLER";
constexpr const char* kStartVar = "KESTO_START_AT_MS";  // since the epoch, steady for all
constexpr int kRoundMs = 30000;

std::string CallerName(int k) { return "NEW CALLER " + std::to_string(k); }
int32_t CallerNumber(int k) { return 100 + k; }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One node's start-up as far as the door user file goes.
TEST(NewCallersChild, LooksUpItsCaller) {
  const char* home = std::getenv(kHomeVar);
  const char* caller = std::getenv(kCallerVar);
  const char* start = std::getenv(kStartVar);
  if (home == nullptr || caller == nullptr || start == nullptr) {
    GTEST_SKIP() << "runs as a child of the test below";
  }
  MiniBoard board;
  DoorSession& s = board.NewSession({}, "");
  s.HomeDir = std::string(home) + "/";
  s.Caller.Name = std::string(caller);
  s.Door.MaxPerArea = 100;
  // Every node measures and appends at the same instant, as far as the clock lets them.
  const int64_t at = std::atoll(start);
  while (NowMs() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
  LookUpDoorUser(s);
  EXPECT_TRUE(s.FirstVisit);
  Strict(s.DoorUserFile.Close());
}

TEST(NewCallersTest, EightAtOnceEachGetARecordOfTheirOwn) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir home;
    std::vector<HostUserRecord> users(kCallers);
    for (int k = 0; k < kCallers; ++k) {
      users[k].Name.Set(CallerName(k));
      users[k].Level = 'B';
      users[k].UserNumber = CallerNumber(k);
    }
    home.Write("USER.CTL", HostUserFileBytes(users));
    std::string prime(100, '\0');
    prime[0] = 0x1A;
    prime[1] = 12;
    prime.replace(2, 12, "RECORD PRIME");
    home.Write("KESTO.CTL", prime);

    const std::string start = std::to_string(NowMs() + 400);
    std::vector<testing::Process> nodes;
    for (int k = 0; k < kCallers; ++k) {
      testing::ProcessSpec spec;
      spec.argv = {testing::ProgramPath("kesto_tests"), "--gtest_filter=NewCallersChild.*",
                   "--gtest_brief=1"};
      spec.dir = std::filesystem::current_path().string();
      spec.extra_env = {std::string(kHomeVar) + "=" + home.str(),
                        std::string(kCallerVar) + "=" + CallerName(k),
                        std::string(kStartVar) + "=" + start};
      nodes.emplace_back(spec);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoundMs);
    for (int k = 0; k < kCallers; ++k) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      EXPECT_EQ(nodes[k].Wait(std::max<int>(0, static_cast<int>(left.count()))), 0)
          << "node " << k;
    }

    // The prime record as written, then one whole record per caller: name (counted, at 1),
    // user number (at 58) and one visit (at 72).
    const std::string bytes = home.Read("KESTO.CTL");
    ASSERT_EQ(bytes.size(), 100u * (1 + kCallers));
    EXPECT_EQ(bytes.substr(0, 100), prime);
    std::set<std::pair<std::string, int32_t>> seen;
    for (int r = 1; r <= kCallers; ++r) {
      const std::string rec = bytes.substr(100 * r, 100);
      const std::string name = rec.substr(2, static_cast<uint8_t>(rec[1]));
      const int32_t number = static_cast<int32_t>(
          static_cast<uint8_t>(rec[58]) | static_cast<uint8_t>(rec[59]) << 8 |
          static_cast<uint8_t>(rec[60]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(rec[61])) << 24);
      EXPECT_EQ(rec.substr(72, 2), std::string("\x01\x00", 2)) << name;
      seen.insert({name, number});
    }
    std::set<std::pair<std::string, int32_t>> want;
    for (int k = 0; k < kCallers; ++k) want.insert({CallerName(k), CallerNumber(k)});
    EXPECT_EQ(seen, want);
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kesto
