// kesto-bench-startup DIR [--areas A] [--callers C] [--runs R] [--door PROGRAM]
//
// Start-up on a large board as whole processes. Writes a sample board of A areas (255 by
// default) whose pointer files hold C callers each (30,000), the caller's own record after
// all the others, and runs the door straight to "Q" against `cat` of those pointer files.
// Prints one line: medians of the wall times, the median of the pairs' ratios and the peak
// resident memory of each.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "sample_board/sample_board.h"
#include "whole_process.h"

namespace fs = std::filesystem;
using namespace kesto;
using namespace kesto::bench;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: kesto-bench-startup DIR [--areas A] [--callers C] [--runs R] "
                 "[--door PROGRAM]\n");
    return 2;
  }
  const std::string dir = fs::absolute(argv[1]).string();
  int callers = 30000, runs = 5;
  std::string door_path;
  SampleBoardOptions o;
  o.areas = 255;
  o.messages_per_area = 20;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--areas") o.areas = std::atoi(argv[i + 1]);
    if (a == "--callers") callers = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--door") door_path = argv[i + 1];
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  SampleBoardLayout layout;
  std::string error;
  if (!WriteSampleBoard(dir + "/board", o, &layout, &error)) {
    std::fprintf(stderr, "kesto-bench-startup: %s\n", error.c_str());
    return 1;
  }
  // Other callers first: the door reads past all of them to find its own.
  std::vector<std::string> files;
  for (const SampleArea& a : layout.areas) {
    const std::string path = a.dir_host + "/USER_MSG.CTL";
    // The door passes over the areas above the caller's level: cat reads only the others.
    if (!fs::exists(path) || a.role == SampleAreaRole::kAboveLevel) continue;
    std::string own = ReadFileBytes(path);
    const size_t others = static_cast<size_t>(std::max(0, callers - static_cast<int>(
                                                  own.size() / AreaPointerRecord::kEncodedLength)));
    std::string bytes(others * AreaPointerRecord::kEncodedLength, '\0');
    for (size_t k = 0; k < others; ++k) {
      AreaPointerRecord r;
      r.Owner = 100000 + static_cast<int32_t>(k);
      r.LastRead = static_cast<int16_t>(k % 20);
      r.HashCode = static_cast<uint16_t>(k);
      r.Encode(reinterpret_cast<uint8_t*>(bytes.data()) + k * AreaPointerRecord::kEncodedLength);
    }
    WriteFileBytes(path, bytes + own);
    files.push_back(path);
  }
  const std::string bin = fs::read_symlink("/proc/self/exe").parent_path().string();
  std::vector<std::string> env = SampleBoardEnvironment(layout);
  env.push_back("KESTO_DRIVE_P=" + bin);
  env.push_back(std::string("PATH=P:\\;") + (getenv("PATH") ? getenv("PATH") : ""));
  env.push_back("COMSPEC=P:\\COMMAND");
  const std::vector<std::string> door = {door_path.empty() ? bin + "/kesto" : door_path};
  std::vector<std::string> cat = {"/bin/cat"};
  cat.insert(cat.end(), files.begin(), files.end());

  RunTimed(door, layout.home_host, env, "Q\r");  // the first visit writes the caller's record
  PairedFigures f;
  for (int i = 0; i < runs; ++i) {
    RunFigures d = RunTimed(door, layout.home_host, env, "Q\r");
    RunFigures c = RunTimed(cat, dir, {}, "");
    f.Add(d, c);
  }
  std::printf(
      "start-up: %zu pointer files of %d callers, door %.1f ms, cat %.1f ms, ratio %.2f "
      "(median of %d pairs); peak RSS door %ld KB, cat %ld KB\n",
      files.size(), callers, Median(f.door_ms), Median(f.other_ms), Median(f.ratio), runs,
      f.door_kb, f.other_kb);
  return 0;
}
