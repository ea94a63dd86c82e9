// One board on a GlusterFS volume shared by two machines: scripts/gluster-rig mounts the
// volume twice (two client processes, each standing for a machine) and runs these tests with
// the mounts in KESTO_GLUSTER_A and KESTO_GLUSTER_B. Nodes on both mounts post into one area
// at once, callers new to the door start on both at once, and calls take nodes on both at
// once; every round's files are then read back through the other mount. On the volume's
// defaults (KESTO_GLUSTER_TUNING=defaults) the door must either lose nothing or refuse with
// its text and write nothing. Each node is a separate process (this test binary started
// again, running only one child test below). Outside the rig every test is skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kesto_answer/node_lock.h"
#include "msgbase/message_control_record.h"
#include "sample_board/sample_board.h"
#include "session/door_session.h"
#include "session/door_user_file.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"
#include "support/board_files.h"
#include "support/door_process.h"
#include "support/message_texts.h"
#include "support/mini_board.h"
#include "support/reply_board.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

// What a child is given: its directory as its machine sees it, its number, the instant all
// of a round begin at, and a local file for what it saw.
constexpr const char* kDirVar = "KESTO_SV_DIR";
constexpr const char* kNodeVar = "KESTO_SV_NODE";
constexpr const char* kStartVar = "KESTO_SV_START_MS";
constexpr const char* kOutVar = "KESTO_SV_OUT";

constexpr int kReplyRounds = 3;
constexpr int kReplyNodes = 4;  // two a machine
constexpr int kRepliesEach = 40;
constexpr int kLinesEach = 8;
constexpr int kCallerRounds = 6;
constexpr int kCallers = 8;
constexpr int kNodeRounds = 5;
constexpr int kHolders = 6;
constexpr int kNodes = 8;
constexpr int kBenchReplies = 200;
constexpr int kChildrenMs = 240000;  // for all of one round, well inside the rig's bound

const std::string kRefused =
    "** Message Area Cannot Be Posted To Safely: Reply Not Posted **";
const std::string kCallerRefused = "Cannot add a caller to KESTO.CTL safely: ";

struct Rig {
  std::string machine[2];
  bool defaults = false;
};

std::optional<Rig> TheRig() {
  const char* a = std::getenv("KESTO_GLUSTER_A");
  const char* b = std::getenv("KESTO_GLUSTER_B");
  const char* tuning = std::getenv("KESTO_GLUSTER_TUNING");
  if (a == nullptr || b == nullptr) return std::nullopt;
  Rig rig;
  rig.machine[0] = a;
  rig.machine[1] = b;
  rig.defaults = tuning != nullptr && std::string(tuning) == "defaults";
  return rig;
}

#define SKIP_OUTSIDE_THE_RIG(rig)                                                   \
  if (!(rig)) GTEST_SKIP() << "runs inside scripts/gluster-rig (two mounts of one " \
                              "GlusterFS volume)"

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct ChildEnv {
  std::string dir;
  int node = 0;
  int64_t start_ms = 0;
  std::string out;
};

std::optional<ChildEnv> TheChild() {
  const char* dir = std::getenv(kDirVar);
  const char* node = std::getenv(kNodeVar);
  const char* start = std::getenv(kStartVar);
  const char* out = std::getenv(kOutVar);
  if (dir == nullptr || node == nullptr || start == nullptr || out == nullptr) {
    return std::nullopt;
  }
  return ChildEnv{dir, std::atoi(node), std::atoll(start), out};
}

void WaitUntil(int64_t ms) {
  while (NowMs() < ms) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void WriteOut(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// True once every child has written its output file, or one has ended without writing it
// (it never will); ended children are left for Wait to reap.
bool AllWroteOrOneEnded(const std::vector<testing::Process>& running, const TempDir& outs) {
  for (size_t k = 0; k < running.size(); ++k) {
    std::error_code ec;
    if (fs::file_size(outs.path() / std::to_string(k), ec) > 0 && !ec) continue;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(running[k].pid()), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid != 0) {
      return true;
    }
    return false;
  }
  return true;
}

// Starts one child a node, node k on machine k % 2, all released at one instant, and waits
// for them all: each node's output file. With held, each child's standard input is one pipe
// that stays open until every child has written its output file: a child that reads it to
// its end holds what it took until all the others have taken theirs, however late a loaded
// machine starts some of them.
std::vector<std::string> RunNodes(const std::string& child_test, const Rig& rig,
                                  const std::string& relative_dir, int nodes,
                                  bool held = false) {
  TempDir outs;
  const std::string start = std::to_string(NowMs() + 500);
  int release[2] = {-1, -1};
  if (held && ::pipe2(release, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return std::vector<std::string>(nodes);
  }
  std::vector<testing::Process> running;
  for (int k = 0; k < nodes; ++k) {
    testing::ProcessSpec spec;
    spec.in_fd = release[0];
    spec.argv = {testing::ProgramPath("kesto_tests"), "--gtest_filter=" + child_test,
                 "--gtest_brief=1"};
    spec.dir = fs::current_path().string();
    spec.stderr_path = (outs.path() / ("err." + std::to_string(k))).string();
    const int log = ::open((outs.path() / ("log." + std::to_string(k))).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    spec.out_fd = log;
    spec.extra_env = {std::string(kDirVar) + "=" + rig.machine[k % 2] + "/" + relative_dir,
                      std::string(kNodeVar) + "=" + std::to_string(k),
                      std::string(kStartVar) + "=" + start,
                      std::string(kOutVar) + "=" + (outs.path() / std::to_string(k)).string()};
    running.emplace_back(spec);
    ::close(log);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kChildrenMs);
  if (held) {
    ::close(release[0]);
    while (!AllWroteOrOneEnded(running, outs) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(release[1]);  // every holder's read comes to its end
  }
  std::vector<std::string> out(nodes);
  for (int k = 0; k < nodes; ++k) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    EXPECT_EQ(running[k].Wait(std::max<int>(0, static_cast<int>(left.count()))), 0)
        << "node " << k << ": " << outs.Read("log." + std::to_string(k))
        << outs.Read("err." + std::to_string(k));
    out[k] = outs.Read(std::to_string(k));
  }
  return out;
}

// Makes a directory through machine A and waits until machine B sees it, as a board's
// directories are there long before its calls.
fs::path MakeDirOnBoth(const Rig& rig, const std::string& relative) {
  fs::create_directories(fs::path(rig.machine[0]) / relative);
  for (int i = 0; i < 100 && !fs::exists(fs::path(rig.machine[1]) / relative); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fs::path(rig.machine[0]) / relative;
}

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Replies

std::string Subject(int node, int reply) {
  return "N" + std::to_string(node) + " R" + std::to_string(reply);
}

std::vector<std::string> TextOf(const std::string& subject) {
  std::vector<std::string> lines;
  for (int l = 0; l < kLinesEach; ++l) {
    lines.push_back(subject + " L" + std::to_string(l) + " " + std::string(40, 'x'));
  }
  return lines;
}

std::string RepliesBag(const std::string& area, int node, int replies) {
  std::string bag = "BAG ID: NODE" + std::to_string(node) + "\r\n";
  for (int r = 0; r < replies; ++r) {
    bag += area + "\r\nall\r\n" + Subject(node, r) + "\r\n0\r\n\r\nGeneral\r\n\r\n";
    for (const std::string& line : TextOf(Subject(node, r))) bag += line + "\r\n";
    bag += "\xFF\r\n";
  }
  return bag;
}

// One node's upload into the shared area; its screen goes to the output file.
TEST(SharedVolumeChild, PostsReplies) {
  const std::optional<ChildEnv> c = TheChild();
  if (!c) GTEST_SKIP() << "runs as a child of the tests below";
  ReplyBoard board(c->dir);
  board.env.UseHostClock();  // real pauses between tries of a busy lock
  const std::string bag = RepliesBag(c->dir, c->node, kRepliesEach);
  WaitUntil(c->start_ms);
  board.Import(bag);
  WriteOut(c->out, board.Screen());
}

// The area as the other machine reads it: records 1.. numbered in order, each naming a reply
// some node sent, none twice, and each text whole in its own slot of its own file.
void ExpectAreaHolds(const fs::path& area, const std::set<std::string>& sent, size_t posted) {
  const std::string ctl = ReadHostFile(area / "MESSAGE.CTL");
  ASSERT_EQ(ctl.size(), (posted + 1) * 128) << "records lost or doubled";
  std::map<int, std::string> subject_of;
  std::set<std::string> subjects;
  for (size_t i = 1; i <= posted; ++i) {
    const MessageControlRecord r = DecodeControl(ctl, i);
    EXPECT_EQ(r.Number, static_cast<int16_t>(i));
    subject_of[static_cast<int>(i)] = r.Subject.Text(30);
    subjects.insert(subject_of[static_cast<int>(i)]);
  }
  EXPECT_EQ(subjects.size(), posted) << "a reply posted twice";
  for (const std::string& s : subjects) EXPECT_TRUE(sent.count(s)) << s;
  for (size_t first = 1; first <= posted; first += 10) {
    const auto messages = MessagesOfTextFile(ReadHostFile(area / TextFileOf(static_cast<int>(first))));
    const size_t slots = std::min<size_t>(10, posted - first + 1);
    ASSERT_EQ(messages.size(), slots) << TextFileOf(static_cast<int>(first));
    for (size_t slot = 0; slot < slots; ++slot) {
      const int number = static_cast<int>(first + slot);
      SCOPED_TRACE(number);
      EXPECT_EQ(messages[slot].first, static_cast<char>('0' + slot));
      EXPECT_EQ(messages[slot].second, TextOf(subject_of[number]));
    }
  }
}

TEST(SharedVolume, RepliesFromTwoMachinesAtOnceKeepEveryTextInItsSlot) {
  const std::optional<Rig> rig = TheRig();
  SKIP_OUTSIDE_THE_RIG(rig);
  for (int round = 0; round < kReplyRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string relative = "replies" + std::to_string(round) + "/SHARED";
    const fs::path on_a = MakeDirOnBoth(*rig, relative + "/GTMSGS").parent_path();
    WriteOut((on_a / "MESSAGE.CTL").string(), EncodeControl(PatternRecordZero(0)));

    const std::vector<std::string> screens =
        RunNodes("SharedVolumeChild.PostsReplies", *rig, relative, kReplyNodes);
    std::set<std::string> sent;
    int refused = 0;
    for (int k = 0; k < kReplyNodes; ++k) {
      const int no = Count(screens[k], kRefused);
      // A node refuses every reply of its bag, or none.
      EXPECT_TRUE(no == 0 || no == kRepliesEach) << "node " << k << ": " << screens[k];
      refused += no;
      if (no == 0) {
        EXPECT_EQ(Count(screens[k], "Subj: "), kRepliesEach) << "node " << k;
        for (int r = 0; r < kRepliesEach; ++r) sent.insert(Subject(k, r));
      }
    }
    const fs::path on_b = fs::path(rig->machine[1]) / relative;
    ExpectAreaHolds(on_b, sent, sent.size());
    if (rig->defaults) {
      // Nothing lost, or nothing written at all: the door says so rather than overwrite.
      EXPECT_TRUE(refused == 0 || refused == kReplyNodes * kRepliesEach) << refused;
      if (refused > 0) {
        EXPECT_FALSE(fs::exists(on_b / TextFileOf(1)));
      }
    } else {
      EXPECT_EQ(refused, 0);
    }
    std::printf("[ volume   ] round %d: %zu replies posted, %d refused\n", round, sent.size(),
                refused);
    if (::testing::Test::HasFailure()) return;
  }
}

// New callers

std::string CallerName(int k) { return "NEW CALLER " + std::to_string(k); }
int32_t CallerNumber(int k) { return 100 + k; }

// One node's start-up as far as the door user file goes; "ok", or what the caller saw.
TEST(SharedVolumeChild, LooksUpANewCaller) {
  const std::optional<ChildEnv> c = TheChild();
  if (!c) GTEST_SKIP() << "runs as a child of the tests below";
  MiniBoard board;
  DoorSession& s = board.NewSession({}, "");
  s.HomeDir = c->dir + "/";
  s.Caller.Name = CallerName(c->node);
  s.Door.MaxPerArea = 100;
  WaitUntil(c->start_ms);
  try {
    LookUpDoorUser(s);
    EXPECT_TRUE(s.FirstVisit);
    Strict(s.DoorUserFile.Close());
    WriteOut(c->out, "ok");
  } catch (const RunEnd&) {
    WriteOut(c->out, board.line().output());
  }
}

TEST(SharedVolume, NewCallersOnTwoMachinesAtOnceEachKeepTheirRecord) {
  const std::optional<Rig> rig = TheRig();
  SKIP_OUTSIDE_THE_RIG(rig);
  std::string prime(100, '\0');
  prime[0] = 0x1A;
  prime[1] = 12;
  prime.replace(2, 12, "RECORD PRIME");
  for (int round = 0; round < kCallerRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string relative = "callers" + std::to_string(round);
    const fs::path on_a = MakeDirOnBoth(*rig, relative);
    std::vector<HostUserRecord> users(kCallers);
    for (int k = 0; k < kCallers; ++k) {
      users[k].Name.Set(CallerName(k));
      users[k].Level = 'B';
      users[k].UserNumber = CallerNumber(k);
    }
    WriteOut((on_a / "USER.CTL").string(), HostUserFileBytes(users));
    WriteOut((on_a / "KESTO.CTL").string(), prime);

    const std::vector<std::string> seen =
        RunNodes("SharedVolumeChild.LooksUpANewCaller", *rig, relative, kCallers);
    std::set<std::pair<std::string, int32_t>> want;
    int refused = 0;
    for (int k = 0; k < kCallers; ++k) {
      if (seen[k] == "ok") {
        want.insert({CallerName(k), CallerNumber(k)});
      } else {
        EXPECT_NE(seen[k].find(kCallerRefused), std::string::npos) << k << ": " << seen[k];
        ++refused;
      }
    }
    const std::string bytes = ReadHostFile(fs::path(rig->machine[1]) / relative / "KESTO.CTL");
    ASSERT_EQ(bytes.size(), 100 * (1 + want.size())) << "records lost";
    EXPECT_EQ(bytes.substr(0, 100), prime);
    std::set<std::pair<std::string, int32_t>> kept;
    for (size_t r = 1; r <= want.size(); ++r) {
      const std::string rec = bytes.substr(100 * r, 100);
      const std::string name = rec.substr(2, static_cast<uint8_t>(rec[1]));
      const int32_t number = static_cast<int32_t>(
          static_cast<uint32_t>(static_cast<uint8_t>(rec[58])) |
          static_cast<uint32_t>(static_cast<uint8_t>(rec[59])) << 8 |
          static_cast<uint32_t>(static_cast<uint8_t>(rec[60])) << 16 |
          static_cast<uint32_t>(static_cast<uint8_t>(rec[61])) << 24);
      EXPECT_EQ(rec.substr(72, 2), std::string("\x01\x00", 2)) << name;
      kept.insert({name, number});
    }
    EXPECT_EQ(kept, want);
    if (rig->defaults) {
      EXPECT_TRUE(refused == 0 || refused == kCallers) << refused;
    } else {
      EXPECT_EQ(refused, 0);
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// Nodes

// One call's node, taken by kesto-answer's own lock among kNodes and held until every holder
// of the round has taken one (its standard input ends), so that all of them hold at once.
TEST(SharedVolumeChild, HoldsANode) {
  const std::optional<ChildEnv> c = TheChild();
  if (!c) GTEST_SKIP() << "runs as a child of the tests below";
  WaitUntil(c->start_ms);
  NodeLock lock;
  std::string error;
  const bool taken = lock.TakeLowest(
      kNodes, [&](int n) { return c->dir + "/NODE" + std::to_string(n) + ".LCK"; }, &error);
  ASSERT_TRUE(taken) << error;
  WriteOut(c->out, std::to_string(lock.node()));
  for (;;) {
    char byte;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
}

TEST(SharedVolume, CallsOnTwoMachinesAtOnceNeverShareANode) {
  const std::optional<Rig> rig = TheRig();
  SKIP_OUTSIDE_THE_RIG(rig);
  for (int round = 0; round < kNodeRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string relative = "nodes";
    MakeDirOnBoth(*rig, relative);
    const std::vector<std::string> nodes =
        RunNodes("SharedVolumeChild.HoldsANode", *rig, relative, kHolders, /*held=*/true);
    std::set<std::string> distinct(nodes.begin(), nodes.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kHolders));
    for (int k = 0; k < kHolders; ++k) {
      const int n = std::atoi(nodes[k].c_str());
      EXPECT_TRUE(n >= 1 && n <= kHolders) << "holder " << k << " took node " << nodes[k];
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// kesto-answer itself on both machines, each with its own configuration naming the board
// through its own mount: four callers logging in at once, two a machine, are each given a
// node of their own, and the door runs on it to the main menu.
TEST(SharedVolume, KestoAnswerOnTwoMachinesGivesEachCallANodeOfItsOwn) {
  const std::optional<Rig> rig = TheRig();
  SKIP_OUTSIDE_THE_RIG(rig);
  constexpr int kCalls = 4;
  constexpr int kReadMs = 60000;
  const fs::path board_a = MakeDirOnBoth(*rig, "answer") / "board";
  SampleBoardOptions o;
  o.areas = 2;
  o.messages_per_area = 5;
  o.local = false;
  o.com_port = 1;
  SampleBoardLayout layout;
  std::string error;
  ASSERT_TRUE(WriteSampleBoard(board_a.string(), o, &layout, &error)) << error;
  // Callers the board knows (USER.CTL), each with a password on both machines.
  std::vector<std::string> callers;
  std::vector<DoorUserRecord> known;
  const std::string users = ReadHostFile(board_a / "GT/USER.CTL");
  for (size_t r = 0; r + HostUserRecord::kEncodedLength <= users.size() &&
                     callers.size() < static_cast<size_t>(kCalls);
       r += HostUserRecord::kEncodedLength) {
    HostUserRecord rec;
    rec.Decode(reinterpret_cast<const uint8_t*>(users.data() + r));
    std::string name;
    if (rec.NameText(&name) && !name.empty()) {
      callers.push_back(name);
      known.emplace_back().Name = name;
      known.back().HostUserNumber = rec.UserNumber;
    }
  }
  ASSERT_EQ(callers.size(), static_cast<size_t>(kCalls));
  // On the volume's defaults the door adds no caller to KESTO.CTL: there the callers have
  // called before. Otherwise the board has no KESTO.CTL yet, and the first calls make it.
  if (rig->defaults) WriteOut((board_a / "GT/KESTO.CTL").string(), DoorUserFileBytes(known));
  const std::string bin = fs::path(testing::ProgramPath("kesto")).parent_path().string();
  TempDir etc[2];
  std::string config[2];
  for (int m = 0; m < 2; ++m) {
    config[m] = (etc[m].path() / "answer.conf").string();
    etc[m].Write("answer.conf", "board = " + rig->machine[m] + "/answer/board\ncallers = " +
                                    (etc[m].path() / "callers").string() +
                                    "\nlogin_failures = " + (etc[m].path() / "failures").string() +
                                    "\nnodes = 8\nlogin_seconds = 30\ndoor = " + bin +
                                    "/kesto\nprograms = " + bin + "\n");
    for (const std::string& name : callers) {
      etc[m].Write("password", "pw-" + name + "\n");
      testing::ProcessSpec add;
      add.argv = {bin + "/kesto-callers", "--config", config[m], "add", name};
      add.dir = etc[m].str();
      const int in = ::open((etc[m].path() / "password").c_str(), O_RDONLY | O_CLOEXEC);
      add.in_fd = in;
      testing::Process p(add);
      ::close(in);
      ASSERT_EQ(p.Wait(20000), 0) << name;
    }
  }

  TempDir logs;
  int line[kCalls];
  std::vector<testing::Process> calls;
  std::string screen[kCalls];
  for (int k = 0; k < kCalls; ++k) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    testing::ProcessSpec spec;
    spec.argv = {bin + "/kesto-answer", "--config", config[k % 2]};
    spec.dir = etc[k % 2].str();
    spec.in_fd = spec.out_fd = pair[1];
    spec.stderr_path = (logs.path() / std::to_string(k)).string();
    calls.emplace_back(spec);
    ::close(pair[1]);
    line[k] = pair[0];
  }
  // Every caller at the password prompt, then every password at once.
  for (int k = 0; k < kCalls; ++k) {
    screen[k] += testing::ReadUntil(line[k], "Name: ", kReadMs);
    ASSERT_TRUE(testing::Send(line[k], callers[k] + "\r"))
        << screen[k] << logs.Read(std::to_string(k));
    screen[k] += testing::ReadUntil(line[k], "Password: ", kReadMs);
    ASSERT_NE(screen[k].find("Password: "), std::string::npos) << screen[k];
  }
  for (int k = 0; k < kCalls; ++k) {
    ASSERT_TRUE(testing::Send(line[k], "pw-" + callers[k] + "\r"))
        << screen[k] << logs.Read(std::to_string(k));
  }
  // All at the main menu at once, then all gone: each call's log line names its node.
  for (int k = 0; k < kCalls; ++k) {
    screen[k] += testing::ReadUntil(line[k], "uit: ", kReadMs);
    EXPECT_NE(screen[k].find("uit: "), std::string::npos) << screen[k] << logs.Read(std::to_string(k));
  }
  std::set<int> nodes;
  for (int k = 0; k < kCalls; ++k) {
    EXPECT_TRUE(testing::Send(line[k], "Q\r"));
    EXPECT_EQ(calls[k].Wait(kReadMs), 0) << logs.Read(std::to_string(k));
    ::close(line[k]);
    const std::string log = logs.Read(std::to_string(k));
    const size_t at = log.find("node ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(": " + callers[k] + " from ", at), std::string::npos) << log;
    nodes.insert(std::atoi(log.c_str() + at + 5));
  }
  EXPECT_EQ(nodes.size(), static_cast<size_t>(kCalls)) << "a node handed out twice";
  for (int node : nodes) EXPECT_TRUE(node >= 1 && node <= kCalls) << node;
}

// The benchmark: one node posting replies on the volume, then on the local disk.

double RepliesASecond(const std::string& area) {
  fs::create_directories(fs::path(area) / "GTMSGS");
  WriteOut(area + "/MESSAGE.CTL", EncodeControl(PatternRecordZero(0)));
  ReplyBoard board(area);
  const std::string bag = RepliesBag(area, 0, kBenchReplies);
  const auto start = std::chrono::steady_clock::now();
  board.Import(bag);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(ReadHostFile(fs::path(area) / "MESSAGE.CTL").size(), (kBenchReplies + 1) * 128u);
  return kBenchReplies / seconds;
}

TEST(SharedVolume, RepliesASecondOnTheVolumeAndOnTheLocalDisk) {
  const std::optional<Rig> rig = TheRig();
  SKIP_OUTSIDE_THE_RIG(rig);
  if (rig->defaults) GTEST_SKIP() << "the door posts nothing on the volume's defaults";
  TempDir local;
  const double on_volume = RepliesASecond(rig->machine[0] + "/bench/SHARED");
  const double on_disk = RepliesASecond(local.str() + "/SHARED");
  std::printf("[ volume   ] %d replies of %d lines: %.0f a second on the volume, %.0f on the "
              "local disk (%.1f times slower)\n",
              kBenchReplies, kLinesEach, on_volume, on_disk, on_disk / on_volume);
}

}  // namespace
}  // namespace kesto
