// kesto-bench-replies DIR [--replies N] [--runs R] [--door PROGRAM]
//
// Importing many replies as whole processes. Writes a sample board into DIR, makes its
// caller's reply packet hold N replies (10,000 by default: the board's two sample replies in
// turn) and runs the door ("U", then "Q") R times, the two areas' message files put back
// before each run; against it, in turn, kesto-bench-reply-limit making the calls an import
// cannot do without on the same board, once knowing its file names exactly and once looking
// for other letter cases before it makes a text file, as the host's name rule asks (the
// board each leaves is compared with the door's), and `cat >>` appending the same bytes the
// import adds. Prints two lines: medians of the wall
// times, the time a reply, the medians of the pairs' ratios, peak resident memory, and a
// digest of the two areas' files after the import (the same board imported by another build
// of the door, --door, gives the same digest when the bytes are the same; the records hold
// the date and minute of the import).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/message_control_record.h"
#include "sample_board/sample_board.h"
#include "whole_process.h"

namespace fs = std::filesystem;
using namespace kesto;
using namespace kesto::bench;

namespace {

std::string Self() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

uint64_t Digest(const std::string& bytes, uint64_t h) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

int Fail(const char* what) {
  std::fprintf(stderr, "kesto-bench-replies: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kesto-bench-replies DIR [--replies N] [--runs R] [--door PROGRAM]\n");
    return 2;
  }
  const std::string dir = fs::absolute(argv[1]).string();
  int replies = 10000, runs = 5;
  std::string door_path;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--replies") replies = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--door") door_path = argv[i + 1];
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  SampleBoardOptions o;
  SampleBoardLayout layout;
  std::string error;
  if (!WriteSampleBoard(dir + "/board", o, &layout, &error)) return Fail(error.c_str());
  if (layout.reply_areas.size() < 2) return Fail("the board has no two reply areas");
  const std::string bin = Self();

  // The sample packet's two replies, over and over, under a bag id of its own.
  const std::string work = dir + "/pack";
  fs::create_directories(work);
  RunTimed({"/usr/bin/unzip", "-o", "-q", layout.reply_packet_host, "-d", work}, dir, {}, "");
  std::string bag_name;
  for (const auto& e : fs::directory_iterator(work)) bag_name = e.path().filename().string();
  std::string bag = ReadFileBytes(work + "/" + bag_name);
  std::vector<std::string> records;
  size_t at = bag.find("\r\n") + 2;  // after the bag id line
  for (int k = 0; k < 2; ++k) {
    size_t end = bag.find("\xFF\r\n", at) + 3;
    records.push_back(bag.substr(at, end - at));
    at = end;
  }
  std::string many = "BAG ID: BENCH-000001\r\n";
  for (int i = 0; i < replies; ++i) many += records[static_cast<size_t>(i % 2)];
  WriteFileBytes(work + "/" + bag_name, many);
  fs::remove(layout.reply_packet_host);
  RunTimed({"/usr/bin/zip", "-q", "-j", layout.reply_packet_host, work + "/" + bag_name}, dir,
           {}, "");

  // What a run changes: the two areas' files, the door's user file and its log.
  std::vector<std::string> area_dirs;
  for (int k : layout.reply_areas) area_dirs.push_back(layout.areas[static_cast<size_t>(k)].dir_host);
  const std::string saved = dir + "/saved";
  auto copy_tree = [](const std::string& from, const std::string& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  };
  for (size_t k = 0; k < area_dirs.size(); ++k) copy_tree(area_dirs[k], saved + std::to_string(k));
  const std::string packet_copy = dir + "/packet.pck";
  fs::copy_file(layout.reply_packet_host, packet_copy);
  auto restore = [&] {
    fs::remove_all(dir + "/limit-work");
    fs::create_directories(dir + "/limit-work");
    for (size_t k = 0; k < area_dirs.size(); ++k) copy_tree(saved + std::to_string(k), area_dirs[k]);
    fs::remove(layout.home_host + "/KESTO.CTL");
    fs::copy_file(packet_copy, layout.reply_packet_host, fs::copy_options::overwrite_existing);
  };
  auto area_bytes = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& d : area_dirs) {
      for (const auto& e : fs::recursive_directory_iterator(d)) {
        if (e.is_regular_file()) files[e.path().string()] = ReadFileBytes(e.path().string());
      }
    }
    return files;
  };
  const auto before = area_bytes();

  std::vector<std::string> env = SampleBoardEnvironment(layout);
  env.push_back("KESTO_DRIVE_P=" + bin);
  env.push_back(std::string("PATH=P:\\;") + (getenv("PATH") ? getenv("PATH") : ""));
  env.push_back("COMSPEC=P:\\COMMAND");
  const std::vector<std::string> door = {door_path.empty() ? bin + "/kesto" : door_path};

  // The bytes the import adds, for cat to append.
  restore();
  RunFigures first = RunTimed(door, layout.home_host, env, "U\rQ\r");
  if (first.status != 0) return Fail("the door failed");
  std::string added;
  uint64_t digest = 14695981039346656037ull;
  for (const auto& [path, bytes] : area_bytes()) {
    auto old = before.find(path);
    const size_t from = old == before.end() ? 0 : old->second.size();
    added += bytes.substr(std::min(from, bytes.size()));
    digest = Digest(path.substr(dir.size()) + bytes, digest);
  }
  WriteFileBytes(dir + "/added.bin", added);
  const std::string target = dir + "/appended.bin";

  // The limit program's plan: the expanded bag, the import's stamp (from the last record the
  // door appended), the areas and the caller; it must leave the board the door left.
  const auto door_board = area_bytes();
  const std::string last_ctl = door_board.at(area_dirs[0] + "/MESSAGE.CTL");
  MessageControlRecord last;
  last.Decode(reinterpret_cast<const uint8_t*>(last_ctl.data() + last_ctl.size() -
                                               MessageControlRecord::kEncodedLength));
  const std::string limit_work = dir + "/limit-work";
  std::string plan = "UNZIP " + bin + "/pkunzip " + packet_copy + " " + limit_work + "\nBAG " +
                     limit_work + "/" + bag_name + "\nSTAMP " + last.Date.Text(8) + " " +
                     last.Time.Text(5) + " " + std::to_string(last.WeekDay) + "\n";
  for (int k : layout.reply_areas) {
    const SampleArea& a = layout.areas[static_cast<size_t>(k)];
    plan += "AREA " + a.dir_host + " " + a.dir_dos + "\n";
  }
  plan += "CALLER " + layout.caller + "\n";
  WriteFileBytes(dir + "/limit.plan", plan);
  WriteFileBytes(dir + "/limit-cases.plan", plan + "CASES\n");
  const std::vector<std::string> limit = {bin + "/kesto-bench-reply-limit", dir + "/limit.plan"};
  const std::vector<std::string> limit_cases = {bin + "/kesto-bench-reply-limit",
                                                dir + "/limit-cases.plan"};
  bool same_board = true;
  for (const auto* l : {&limit, &limit_cases}) {
    restore();
    if (RunTimed(*l, dir, {}, "").status != 0) return Fail("the limit program failed");
    same_board = same_board && area_bytes() == door_board;
  }

  PairedFigures f, h, g;
  for (int i = 0; i < runs; ++i) {
    restore();
    WriteFileBytes(target, "");
    RunFigures d = RunTimed(door, layout.home_host, env, "U\rQ\r");
    restore();
    RunFigures l = RunTimed(limit, dir, {}, "");
    restore();
    RunFigures lc = RunTimed(limit_cases, dir, {}, "");
    RunFigures c = RunTimed({"/bin/sh", "-c", "exec cat added.bin >>appended.bin"}, dir, {}, "");
    f.Add(d, l);
    h.Add(d, lc);
    g.Add(d, c);
  }
  std::printf(
      "replies: %d imported, door %.1f ms (%.1f us a reply), limit %.1f ms (%.1f us a reply), "
      "ratio %.2f; limit looking for other letter cases %.1f ms (%.1f us a reply), ratio %.2f "
      "(medians of %d pairs), %s; peak RSS door %ld KB, limit %ld KB\n",
      replies, Median(f.door_ms), Median(f.door_ms) * 1000.0 / replies, Median(f.other_ms),
      Median(f.other_ms) * 1000.0 / replies, Median(f.ratio), Median(h.other_ms),
      Median(h.other_ms) * 1000.0 / replies, Median(h.ratio), runs,
      same_board ? "boards identical" : "BOARDS DIFFER", f.door_kb, f.other_kb);
  std::printf(
      "replies against cat >>: cat %.1f ms (%zu bytes), ratio %.1f (median of %d pairs); peak "
      "RSS cat %ld KB; board digest %016llx\n",
      Median(g.other_ms), added.size(), Median(g.ratio), runs, g.other_kb,
      static_cast<unsigned long long>(digest));
  return same_board ? 0 : 1;
}
