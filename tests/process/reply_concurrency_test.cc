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
#include <vector>

#include "msgbase/message_control_record.h"
#include "reply/reply_import.h"
#include "support/reply_board.h"
#include "support/door_process.h"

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

// Splits a .MES file into (slot digit, text lines) per marker.
std::vector<std::pair<char, std::vector<std::string>>> Messages(const std::string& bytes) {
  std::vector<std::pair<char, std::vector<std::string>>> out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() == 5 && line.starts_with("\x18SOM")) {
      out.push_back({line[4], {}});
    } else if (!out.empty()) {
      out.back().second.push_back(line);
    } else {
      out.push_back({'?', {line}});
    }
  }
  return out;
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
    auto messages = Messages(shared.Read("SHARED/GTMSGS/" + name + ".MES"));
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

}  // namespace
}  // namespace kesto
