// kesto-bench-bagging [--areas N] [--messages M] [--per-area P] [--max-k K] [--runs R]
//                     [--old] [--keep DIR]
//
// --keep DIR writes the board into DIR and leaves it there; a later run with the same DIR
// bags that board again without writing it (the other board options are then ignored).
// Writes a sample board of N areas with M messages each, starts the door on it in-process
// (a scripted caller, the compressor faked) and times BagMessages. Beside it the time `cat`
// takes to read the same message files (the ones the run opened), and the process's peak
// resident memory. The board is written by a child run of this program, so the peak is the
// door's alone.
#include <algorithm>
#include <chrono>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "download/bagging.h"
#include "session/session_packet.h"
#include "platform/posix_env.h"
#include "platform/process_stats.h"
#include "sample_board/sample_board.h"
#include "session/door_session.h"
#include "door/startup.h"
#include "support/scripted_line.h"

namespace kesto {
namespace {

struct BenchOptions {
  int areas = 20;
  int messages = 1000;  // per area
  int per_area = 32767;
  int max_k = 32767;
  int runs = 3;
  bool old_packets = false;
  std::string keep;       // write the board here and leave it
  std::string write_to;   // child mode: only write the board
};

// Thrown by the faked compressor: the packet is complete and closed when it starts.
struct BaggingDone {};

bool EndsWith(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (a != tail[i]) return false;
  }
  return true;
}

// The host with the outside programs present and the compressor replaced; remembers the
// message files the door opens.
class BenchEnv : public EnvWrapper {
 public:
  BenchEnv(Env* target, bool record) : EnvWrapper(target), record_(record) {}
  std::vector<std::string> message_files;  // DOS paths, in first-open order, when recording

  Status OpenFile(const std::string& p, OpenMode m, std::unique_ptr<File>* out) override {
    Status s = EnvWrapper::OpenFile(p, m, out);
    if (s.ok() && record_ && (EndsWith(p, ".MES") || EndsWith(p, "\\MESSAGE.CTL"))) {
      if (seen_.insert(p).second) message_files.push_back(p);
    }
    return s;
  }
  bool ProgramExists(const std::string&) override { return true; }
  Status RunChild(const std::string& prog, const std::string&, uint16_t* status) override {
    *status = 0;
    if (EndsWith(prog, "PKZIP.EXE")) throw BaggingDone{};
    return Status::Ok();
  }

 private:
  bool record_;
  std::set<std::string> seen_;
};

struct RunResult {
  double seconds = 0;
  double user = 0, system = 0;  // processor seconds of the bagging
  uint16_t bagged = 0;
  uint32_t records = 0;
  int32_t size_k = 0;
  uint64_t bytes_read = 0;
  std::vector<std::string> files;
};

// The environment lines the board writer left in root/kEnvFile, as the door's variables.
constexpr const char* kEnvFile = "bench-environment.txt";

// record: remember the message files opened (a run apart, so the list's memory does not
// count in the door's peak).
RunResult BagOnce(const BenchOptions& o, const std::filesystem::path& root, bool record) {
  PosixEnvOptions env_options;
  std::ifstream lines(root / kEnvFile);
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) env_options.vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  env_options.vars["PATH"] = "C:\\BIN";
  env_options.vars["COMSPEC"] = "C:\\COMMAND.COM";
  env_options.start_dir = root.string();
  std::unique_ptr<Env> posix = NewPosixEnv(env_options);
  BenchEnv env(posix.get(), record);
  ScriptedLine line;
  DoorSession s(env, line, {});
  StartUp(s);
  s.DoorUser.MaxPerArea = static_cast<uint16_t>(o.per_area);
  s.DoorUser.MaxPacketK = static_cast<uint16_t>(o.max_k);
  s.DoorUser.OldPackets = o.old_packets ? 1 : 0;
  env.message_files.clear();

  RunResult r;
  double user0, system0;
  ProcessorSeconds(&user0, &system0);
  auto start = std::chrono::steady_clock::now();
  try {
    BagMessages(s);
  } catch (const BaggingDone&) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ProcessorSeconds(&r.user, &r.system);
  r.user -= user0;
  r.system -= system0;
  r.bagged = s.TotalBagged;
  Strict(s.Packet.Open(s.env, s.Door.PacketName.str() + ".MSG"));
  r.records = RecordCount(s);
  r.size_k = SizeK(s);
  ClosePacket(s);
  // Host names only now: finding one costs the host layer a walk of the path.
  for (const std::string& f : env.message_files) r.files.push_back(env.HostPath(f));
  for (const std::string& f : r.files) {
    std::error_code ec;
    r.bytes_read += std::filesystem::file_size(f, ec);
  }
  s.CloseAllFiles();
  return r;
}

double CatSeconds(const std::vector<std::string>& files, const std::string& list_path) {
  {
    std::ofstream list(list_path);
    for (const std::string& f : files) list << f << '\n';
  }
  const std::string cmd = "xargs -d '\\n' cat < '" + list_path + "' > /dev/null";
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) std::fprintf(stderr, "kesto-bench-bagging: cat failed (%d)\n", rc);
  return t;
}

bool ParseInt(const char* text, int* value) {
  std::string_view v(text);
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *value);
  return ec == std::errc() && end == v.data() + v.size();
}

int Usage() {
  std::fprintf(stderr,
               "usage: kesto-bench-bagging [--areas N] [--messages M] [--per-area P] "
               "[--max-k K] [--runs R] [--old] [--keep DIR]\n"
               "  M messages in each of N areas; P and K are the caller's limits.\n");
  return 2;
}

SampleBoardOptions BoardOptions(const BenchOptions& o) {
  SampleBoardOptions b;
  b.areas = o.areas;
  b.messages_per_area = o.messages;
  b.max_per_area = o.per_area;
  return b;
}

int Main(int argc, char** argv) {
  BenchOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    bool has_value = i + 1 < argc;
    bool ok = true;
    if (a == "--areas" && has_value) {
      ok = ParseInt(argv[++i], &o.areas);
    } else if (a == "--messages" && has_value) {
      ok = ParseInt(argv[++i], &o.messages);
    } else if (a == "--per-area" && has_value) {
      ok = ParseInt(argv[++i], &o.per_area);
    } else if (a == "--max-k" && has_value) {
      ok = ParseInt(argv[++i], &o.max_k);
    } else if (a == "--runs" && has_value) {
      ok = ParseInt(argv[++i], &o.runs) && o.runs >= 1;
    } else if (a == "--old") {
      o.old_packets = true;
    } else if (a == "--keep" && has_value) {
      o.keep = argv[++i];
    } else if (a == "--write-board" && has_value) {
      o.write_to = argv[++i];
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }

  if (!o.write_to.empty()) {
    SampleBoardLayout layout;
    std::string error;
    if (!WriteSampleBoard(o.write_to, BoardOptions(o), &layout, &error)) {
      std::fprintf(stderr, "kesto-bench-bagging: %s\n", error.c_str());
      return 1;
    }
    std::ofstream env_file(std::filesystem::path(o.write_to) / kEnvFile);
    for (const std::string& line : SampleBoardEnvironment(layout)) env_file << line << '\n';
    return env_file ? 0 : 1;
  }

  std::filesystem::path root;
  if (!o.keep.empty()) {
    root = std::filesystem::absolute(o.keep);
  } else {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() /
           ("kesto-bench-" + std::to_string(rd()) + std::to_string(rd()));
  }
  std::filesystem::create_directories(root);
  const std::string write_cmd = "'" + std::string(argv[0]) + "' --write-board '" +
                                root.string() + "' --areas " + std::to_string(o.areas) +
                                " --messages " + std::to_string(o.messages) + " --per-area " +
                                std::to_string(o.per_area);
  // A kept board from an earlier run is used again as it is.
  const bool reuse = !o.keep.empty() && std::filesystem::exists(root / kEnvFile);
  if (!reuse && std::system(write_cmd.c_str()) != 0) {
    std::fprintf(stderr, "kesto-bench-bagging: writing the board failed\n");
    return 1;
  }
  const int64_t peak_before = PeakResidentKilobytes();

  RunResult best;
  for (int run = 0; run < o.runs; ++run) {
    RunResult r = BagOnce(o, root, false);
    if (run == 0 || r.seconds < best.seconds) best = r;
  }
  const int64_t peak = PeakResidentKilobytes();
  const RunResult listed = BagOnce(o, root, true);
  best.files = listed.files;
  best.bytes_read = listed.bytes_read;
  double best_cat = 0;
  const std::string list_path = (root / "bench-files.txt").string();
  for (int run = 0; run < o.runs; ++run) {
    double cat = CatSeconds(best.files, list_path);
    if (run == 0 || cat < best_cat) best_cat = cat;
  }

  const double mb = static_cast<double>(best.bytes_read) / (1024.0 * 1024.0);
  if (reuse) {
    std::printf("board            kept in %s, %zu files, %.1f MB read\n", root.c_str(),
                best.files.size(), mb);
  } else {
    std::printf("board            %d areas x %d messages = %d messages, %zu files, %.1f MB read\n",
                o.areas, o.messages, o.areas * o.messages, best.files.size(), mb);
  }
  std::printf("packet           %u messages, %u records, %d K (%s style)\n", best.bagged,
              best.records, best.size_k, o.old_packets ? "older" : "newer");
  std::printf("bagging          %.3f s  %.0f messages/s  %.1f MB/s  (user %.3f s, system %.3f s)\n",
              best.seconds, best.bagged / best.seconds, mb / best.seconds, best.user,
              best.system);
  std::printf("cat              %.3f s  %.1f MB/s\n", best_cat, mb / best_cat);
  std::printf("ratio            %.2f x cat\n", best.seconds / best_cat);
  std::printf("peak resident    %lld KB (%lld KB before the first run)\n",
              static_cast<long long>(peak), static_cast<long long>(peak_before));
  if (o.keep.empty()) std::filesystem::remove_all(root);
  return 0;
}

}  // namespace
}  // namespace kesto

int main(int argc, char** argv) { return kesto::Main(argc, argv); }
