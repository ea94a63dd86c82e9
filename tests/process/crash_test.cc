// The real door killed (SIGKILL) part-way: before the Nth call of each file system call it
// makes, across a whole upload of 50 replies and a whole bagging of three areas. strace stops
// the unmodified binary from outside, so the product carries no test hook. Afterwards the
// board serves the next session (a download, then quit) with status 0, its record files are
// whole, and a re-upload of the same bag is refused as a duplicate exactly when the bag ID
// was stored (else it is imported whole, each reply once).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "session/door_user_record.h"
#include "support/board_files.h"
#include "support/door_process.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr int kDoorMs = 30000;
constexpr int kReplies = 50;
// The calls that touch files; each is counted by strace on its own.
const char* const kCalls = "openat,pread64,pwrite64,ftruncate,unlink,unlinkat,mkdir,rmdir,chdir";

std::string Area(int k) { return "C:\\GT\\MSG\\AREA" + std::to_string(k); }

std::string Bag() {
  std::string bag = "BAG ID: CRASH50\r\n";
  for (int i = 0; i < kReplies; ++i) {
    bag += Area(1 + i % 3) + "\r\nall\r\nReply " + std::to_string(i) +
           "\r\n0\r\n\r\nAREA: x\r\n\r\nline one of " + std::to_string(i) + "\r\nline two\r\n\xFF\r\n";
  }
  return bag;
}

// strace from the test's own PATH (the door's environment has the board's PATH).
std::string Strace() {
  const char* path = getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/strace").c_str(), X_OK) == 0) return dir + "/strace";
  }
  return "strace";
}

bool StraceWorks() {
  testing::ProcessSpec spec;
  spec.argv = {Strace(), "-qq", "-o", "/dev/null", "-e", "trace=getpid", "/bin/true"};
  spec.dir = "/";
  try {
    return testing::Process(spec).Wait(10000) == 0;
  } catch (...) {
    return false;
  }
}

class CrashBoard {
 public:
  CrashBoard() {
    b.WriteStandard();  // a local caller: the copy and the archivers run, no protocol
    for (const auto& [dos, tool] : {std::pair{"COMMAND.COM", "command"},
                                    {"PKZIP.EXE", "pkzip"}, {"PKUNZIP.EXE", "pkunzip"}}) {
      fs::copy_file(testing::ProgramPath(tool), b.Host(std::string("BIN/") + dos),
                    fs::copy_options::overwrite_existing);
    }
    b.Write("GT/GTMDIR.BBS", CrLf({"B 1" + Area(1) + " One", "B 2" + Area(2) + " Two",
                                   "B 3" + Area(3) + " Three"}));
    for (int k = 1; k <= 3; ++k) {
      const std::string dir = "GT/MSG/AREA" + std::to_string(k);
      b.WriteControlFile(dir, 0, {BoardMessage(), BoardMessage(), BoardMessage()});
      b.WritePointers(dir, {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
    }
    b.WriteDoorUsers("GT/KESTO.CTL", {MiniBoard::KnownCaller("JOHN DOE", 7)});
    // The caller's reply archive waits in the local upload directory.
    b.Write("BAGDIR/KESTO.BAG", Bag());
    testing::ProcessSpec zip;
    zip.argv = {testing::ProgramPath("pkzip"), "-A", "-O", "KESTO.PCK", "KESTO.BAG"};
    zip.dir = b.Host("BAGDIR");
    EXPECT_EQ(testing::Process(zip).Wait(kDoorMs), 0);
    fs::create_directories(b.Host("GT/UPLOAD"));
    fs::copy_file(b.Host("BAGDIR/KESTO.PCK"), b.Host("GT/UPLOAD/KESTO.PCK"));
  }

  // Runs the door with keys (then the end of input) under strace: prefix is strace's own
  // options, empty for a run without it. The door's status (1009 when killed), its screen.
  int Run(const std::string& keys, const std::vector<std::string>& prefix, std::string* screen) {
    int in[2];
    if (pipe(in) != 0) return -2;
    const std::string out_path = b.Host("screen.out");
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    testing::ProcessSpec spec = {};
    spec.argv = prefix;
    spec.argv.push_back(testing::ProgramPath("kesto"));
    spec.dir = b.dir().str();
    spec.in_fd = in[0];
    spec.out_fd = out;
    spec.env = testing::EnvironmentOf(b.vars());
    // A sanitized door's leak check cannot trace a process that strace already traces.
    if (!prefix.empty()) spec.extra_env = {"ASAN_OPTIONS=detect_leaks=0"};
    testing::Process door(spec);
    close(in[0]);
    close(out);
    (void)!write(in[1], keys.data(), keys.size());
    close(in[1]);
    const int status = door.Wait(kDoorMs);
    *screen = b.Read("screen.out");
    fs::remove(out_path);
    return status;
  }

  int Plain(const std::string& keys, std::string* screen) { return Run(keys, {}, screen); }

  // How often the door makes each of kCalls in a session with keys.
  std::map<std::string, int> CountCalls(const std::string& keys) {
    const std::string trace = b.Host("calls.trace");
    std::string screen;
    EXPECT_EQ(Run(keys, {Strace(), "-qq", "-o", trace, "-e", std::string("trace=") + kCalls},
                  &screen),
              0)
        << screen;
    std::map<std::string, int> counts;
    std::istringstream lines(b.Read("calls.trace"));
    for (std::string line; std::getline(lines, line);) {
      const size_t paren = line.find('(');
      if (paren != std::string::npos && paren > 0) ++counts[line.substr(0, paren)];
    }
    fs::remove(trace);
    return counts;
  }

  int Killed(const std::string& keys, const std::string& call, int nth, std::string* screen) {
    return Run(keys,
               {Strace(), "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                "inject=" + call + ":signal=KILL:when=" + std::to_string(nth)},
               screen);
  }

  size_t Records(int k) const {
    return b.Read("GT/MSG/AREA" + std::to_string(k) + "/MESSAGE.CTL").size() /
           MessageControlRecord::kEncodedLength;
  }
  size_t AllRecords() const { return Records(1) + Records(2) + Records(3); }

  std::string StoredBagId() const {
    const std::string bytes = b.Read("GT/KESTO.CTL");
    for (size_t at = DoorUserRecord::kEncodedLength; at + DoorUserRecord::kEncodedLength <= bytes.size();
         at += DoorUserRecord::kEncodedLength) {
      DoorUserRecord r;
      r.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
      if (r.Name.view() == "JOHN DOE") return std::string(r.BagId.view());
    }
    return "";
  }

  void ExpectRecordFilesWhole(const std::string& context) const {
    for (int k = 1; k <= 3; ++k) {
      const std::string dir = "GT/MSG/AREA" + std::to_string(k);
      EXPECT_EQ(b.Read(dir + "/MESSAGE.CTL").size() % MessageControlRecord::kEncodedLength, 0u)
          << context;
      EXPECT_EQ(b.Read(dir + "/USER_MSG.CTL").size() % AreaPointerRecord::kEncodedLength, 0u)
          << context;
    }
    const size_t users = b.Read("GT/KESTO.CTL").size();
    EXPECT_EQ(users % DoorUserRecord::kEncodedLength, 0u) << context;
    EXPECT_GE(users, 2 * DoorUserRecord::kEncodedLength) << context;
  }

  MiniBoard b;
};

// Where to kill: before every call that changes the disk (so every state the disk passes
// through is left once), and before every stride-th of the others, stride chosen so that
// about budget runs do.
bool Changes(const std::string& call) { return call != "openat" && call != "pread64" && call != "chdir"; }

std::vector<std::pair<std::string, int>> Points(const std::map<std::string, int>& counts,
                                                int budget, int* stride) {
  int changes = 0, others = 0;
  for (const auto& [call, n] : counts) (Changes(call) ? changes : others) += n;
  const int left = std::max(1, budget - changes);
  *stride = std::max(1, (others + left - 1) / left);
  std::vector<std::pair<std::string, int>> points;
  int i = 0;
  for (const auto& [call, n] : counts) {
    for (int k = 1; k <= n; ++k) {
      if (Changes(call) || i++ % *stride == 0) points.emplace_back(call, k);
    }
  }
  return points;
}

std::string Describe(const std::map<std::string, int>& counts) {
  std::string out;
  for (const auto& [call, n] : counts) out += call + " " + std::to_string(n) + ", ";
  return out;
}

struct Road {
  const char* name;
  std::string keys;
  int budget;  // runs at most, about
  int shards;  // the runs are dealt out to this many tests, which run side by side
};

const Road kRoads[] = {
    {"upload of 50 replies", "U\rQ\r", 150, 4},
    {"bagging of three areas", "D\rQ\r", 45, 1},
};

struct Shard {
  int road;
  int shard;
};

void PrintTo(const Shard& s, std::ostream* os) { *os << "road " << s.road << " shard " << s.shard + 1; }

class CrashAtEveryStep : public ::testing::TestWithParam<Shard> {};

TEST_P(CrashAtEveryStep, NextSessionRunsAndAReUploadIsJudgedByTheStoredBagId) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  const Road& road = kRoads[GetParam().road];
  {
    SCOPED_TRACE(road.name);
    const auto start = std::chrono::steady_clock::now();
    std::map<std::string, int> counts;
    size_t clean_records = 0;
    {
      CrashBoard f;
      const size_t before = f.AllRecords();
      counts = f.CountCalls(road.keys);
      clean_records = f.AllRecords() - before;
    }
    if (road.keys[0] == 'U') {
      ASSERT_EQ(clean_records, static_cast<size_t>(kReplies));
    }
    int stride = 1;
    const auto points = Points(counts, road.budget, &stride);
    int killed = 0, duplicates = 0, reimported = 0, runs = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (static_cast<int>(i % road.shards) != GetParam().shard) continue;
      ++runs;
      const auto& [call, nth] = points[i];
      const std::string context = std::string(road.name) + ": killed at " + call + " #" +
                                  std::to_string(nth);
      CrashBoard f;
      const size_t before = f.AllRecords();
      std::string screen;
      const int status = f.Killed(road.keys, call, nth, &screen);
      ASSERT_TRUE(status == 1000 + SIGKILL || status == 0) << context << ": " << status;
      if (status != 0) ++killed;
      f.ExpectRecordFilesWhole(context);

      // The next session on the board: a download, then quit.
      EXPECT_EQ(f.Plain("D\rQ\r", &screen), 0) << context << ": " << screen;
      EXPECT_TRUE(screen.ends_with("Returning to GT...  ")) << context << ": " << screen;
      f.ExpectRecordFilesWhole(context + ", next session");

      if (road.keys[0] == 'U') {
        const size_t after_crash = f.AllRecords();
        const bool stored = f.StoredBagId() == "CRASH50";
        ASSERT_EQ(f.Plain("U\rQ\r", &screen), 0) << context << ": " << screen;
        const bool refused =
            screen.find("Your upload has been identified as a duplicate.") != std::string::npos;
        EXPECT_EQ(refused, stored) << context << ": " << screen;
        if (stored) {
          ++duplicates;
          EXPECT_EQ(f.AllRecords(), after_crash) << context;
        } else {
          // Nothing was imported before the bag ID was stored: the whole bag goes in now.
          ++reimported;
          EXPECT_EQ(after_crash, before) << context;
          EXPECT_EQ(f.AllRecords(), before + kReplies) << context;
        }
        f.ExpectRecordFilesWhole(context + ", re-upload");
      }
      if (HasFailure()) break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ crashes  ] %s, shard %d of %d: calls %s%zu points (every change, other calls "
                "stride %d), %d run here, %d killed, %d refused, %d imported again, %.1f s\n",
                road.name, GetParam().shard + 1, road.shards, Describe(counts).c_str(),
                points.size(), stride, runs, killed, duplicates, reimported, seconds);
    EXPECT_GT(killed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, CrashAtEveryStep,
                         ::testing::Values(Shard{0, 0}, Shard{0, 1}, Shard{0, 2}, Shard{0, 3},
                                           Shard{1, 0}),
                         [](const ::testing::TestParamInfo<Shard>& info) {
                           return std::string(info.param.road == 0 ? "Upload" : "Bagging") +
                                  "Shard" + std::to_string(info.param.shard + 1);
                         });

}  // namespace
}  // namespace kesto
