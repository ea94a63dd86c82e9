// Doors on several nodes importing into one area at the same moment: every reply gets a number
// of its own, and every text lands under its own marker. Each node is a separate process (this
// test binary started again, running only the child test below).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "msgbase/message_control_record.h"
#include "reply/reply_import.h"
#include "support/reply_board.h"
#include "support/door_process.h"
#include "support/message_texts.h"
#include "support/test_env.h"

namespace kesto {
namespace {

constexpr int kNodes = 4;
constexpr int kRepliesEach = 50;
constexpr int kLinesEach = 12;
constexpr const char* kAreaVar = "KESTO_SHARED_AREA";
constexpr const char* kNodeVar = "KESTO_SHARED_NODE";
constexpr int kNodesMs = 200000;  // for all of them, well inside the test's own time limit

std::string Subject(int node, int reply) {
  return "N" + std::to_string(node) + " R" + std::to_string(reply);
}

std::string Line(int node, int reply, int line) {
  return Subject(node, reply) + " L" + std::to_string(line) + " " + std::string(40, 'x');
}

// One node's session: 50 replies into the shared area.
TEST(ReplyConcurrencyChild, ImportsFiftyReplies) {
  const char* area = std::getenv(kAreaVar);
  const char* node_text = std::getenv(kNodeVar);
  if (area == nullptr || node_text == nullptr) GTEST_SKIP() << "runs as a child of the test below";
  int node = std::atoi(node_text);
  ReplyBoard board(area);
  std::string bag = "BAG ID: NODE" + std::to_string(node) + "\r\n";
  for (int r = 0; r < kRepliesEach; ++r) {
    bag += std::string(area) + "\r\nall\r\n" + Subject(node, r) + "\r\n0\r\n\r\nGeneral\r\n\r\n";
    for (int l = 0; l < kLinesEach; ++l) bag += Line(node, r, l) + "\r\n";
    bag += "\xFF\r\n";
  }
  board.Import(bag);
}

TEST(ReplyConcurrencyTest, FourNodesImportingAtOnceGiveContiguousNumbersAndOwnSlots) {
  TempDir shared;
  std::string area = shared.str() + "/SHARED";
  shared.Write("SHARED/MESSAGE.CTL", EncodeControl(PatternRecordZero(0)));
  shared.Write("SHARED/GTMSGS/.keep", "");

  // All nodes start before any is waited for; they share one deadline.
  std::vector<testing::Process> nodes;
  for (int n = 0; n < kNodes; ++n) {
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("kesto_tests"), "--gtest_filter=ReplyConcurrencyChild.*",
                 "--gtest_brief=1"};
    spec.dir = std::filesystem::current_path().string();
    spec.extra_env = {std::string(kAreaVar) + "=" + area,
                      std::string(kNodeVar) + "=" + std::to_string(n)};
    nodes.emplace_back(spec);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNodesMs);
  for (int n = 0; n < kNodes; ++n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    EXPECT_EQ(nodes[n].Wait(std::max<int>(0, static_cast<int>(left.count()))), 0)
        << "node " << n;
  }

  const int total = kNodes * kRepliesEach;
  std::string ctl = shared.Read("SHARED/MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), static_cast<size_t>(total + 1) * 128);
  std::map<int, std::string> subject_of;  // message number -> subject
  std::set<std::string> subjects;
  for (int i = 1; i <= total; ++i) {
    MessageControlRecord r = DecodeControl(ctl, i);
    EXPECT_EQ(r.Number, i);
    subject_of[i] = r.Subject.Text(30);
    subjects.insert(subject_of[i]);
  }
  EXPECT_EQ(subjects.size(), static_cast<size_t>(total));

  // Each file holds slots 0 to 9 in order, and each slot the text of its own message.
  for (int f = 1; f <= total / 10; ++f) {
    std::string name = std::to_string(f);
    name.insert(0, 5 - name.size(), '0');
    auto messages = MessagesOfTextFile(shared.Read("SHARED/GTMSGS/" + name + ".MES"));
    ASSERT_EQ(messages.size(), 10u) << name;
    for (int slot = 0; slot < 10; ++slot) {
      int number = (f - 1) * 10 + slot + 1;
      SCOPED_TRACE(number);
      EXPECT_EQ(messages[slot].first, '0' + slot);
      const std::string& subject = subject_of[number];
      std::vector<std::string> expected;
      for (int l = 0; l < kLinesEach; ++l) {
        expected.push_back(subject + " L" + std::to_string(l) + " " + std::string(40, 'x'));
      }
      EXPECT_EQ(messages[slot].second, expected);
    }
  }
}

constexpr const char* kLockedAreaVar = "KESTO_LOCKED_AREA";
constexpr int kHoldMs = 15000;

// A node posting one reply into an area whose lock another process holds; its screen goes
// to SCREEN beside the area when the import is done.
TEST(ReplyLockChild, ImportsOneReply) {
  const char* area = std::getenv(kLockedAreaVar);
  if (area == nullptr) GTEST_SKIP() << "runs as a child of the test below";
  ReplyBoard board(area);
  board.env.UseHostClock();  // real pauses between tries of the lock
  board.Import("BAG ID: LOCKED\r\n" + std::string(area) +
               "\r\nall\r\nAfter the lock\r\n0\r\n\r\nGeneral\r\n\r\nposted\r\n\xFF\r\n");
  board.dir.Write("screen", board.Screen());  // a directory of its own; copied below
  std::filesystem::copy_file(board.dir.path() / "screen",
                             std::filesystem::path(area).parent_path() / "SCREEN");
}

TEST(ReplyConcurrencyTest, ALockHeldByAnotherProcessIsWaitedForWithoutWriting) {
  TempDir shared;
  const std::string area = shared.str() + "/SHARED";
  std::vector<MessageControlRecord> ctl = {PatternRecordZero(0)};
  for (int16_t n = 1; n <= 4; ++n) ctl.emplace_back().Number = n;
  std::string ctl_bytes;
  for (const MessageControlRecord& r : ctl) ctl_bytes += EncodeControl(r);
  shared.Write("SHARED/MESSAGE.CTL", ctl_bytes);
  shared.Write("SHARED/GTMSGS/00001.MES", ReplyBoard::kOldText);

  // This process holds the lock as a door does (an exclusive fcntl lock on the whole file).
  auto host = MakeHostEnv(shared.str());
  std::unique_ptr<File> holder;
  ASSERT_TRUE(host->OpenFile("SHARED\\MESSAGE.CTL", OpenMode::kReadWrite, &holder).ok());
  ASSERT_TRUE(holder->Lock().ok());

  testing::ProcessSpec spec;
  spec.argv = {testing::ProgramPath("kesto_tests"), "--gtest_filter=ReplyLockChild.*",
               "--gtest_brief=1"};
  spec.dir = std::filesystem::current_path().string();
  spec.extra_env = {std::string(kLockedAreaVar) + "=" + area};
  testing::Process node(spec);

  // Not one byte of the area's files changes while the lock is held.
  const auto release = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMs);
  while (std::chrono::steady_clock::now() < release) {
    ASSERT_EQ(shared.Read("SHARED/MESSAGE.CTL"), ctl_bytes);
    ASSERT_EQ(shared.Read("SHARED/GTMSGS/00001.MES"), ReplyBoard::kOldText);
    ASSERT_FALSE(shared.Exists("SCREEN")) << "the import ended while the lock was held";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(holder->Close().ok());  // lets go of the lock
  EXPECT_EQ(node.Wait(20000), 0);

  const std::string after = shared.Read("SHARED/MESSAGE.CTL");
  ASSERT_EQ(after.size(), 6u * 128);
  EXPECT_EQ(after.substr(0, 5 * 128), ctl_bytes);
  EXPECT_EQ(DecodeControl(after, 5).Number, 5);
  EXPECT_EQ(DecodeControl(after, 5).Subject.Text(30), "After the lock");
  EXPECT_EQ(shared.Read("SHARED/GTMSGS/00001.MES"),
            std::string(ReplyBoard::kOldText) + "\x18SOM4\r\nposted\r\n");

  // A line every 3 seconds of the wait, then the report of the reply.
  const std::string screen = shared.Read("SCREEN");
  std::string notices;
  for (int s = 3; s <= 12; s += 3) {
    notices += "{Y}Another node is posting in this area, waiting... {C}" + std::to_string(s) +
               "{Y} seconds\r\n";
  }
  EXPECT_EQ(screen.substr(0, notices.size()), notices);
  const size_t report = screen.find("{Y}Area: {C}General\r\n");
  ASSERT_NE(report, std::string::npos);
  EXPECT_EQ(screen.rfind("waiting...", report), screen.rfind("waiting..."));
}

}  // namespace
}  // namespace kesto
