// Whole-process runs for the benchmarks: a program started with keys on its standard input,
// timed from outside (wall clock; user, system and peak memory as the kernel reports them).
#pragma once

#include <string>
#include <vector>

namespace kesto::bench {

struct RunFigures {
  double wall_ms = 0;
  double cpu_ms = 0;  // user + system, the program's and its children's
  long peak_kb = 0;   // the largest single process
  int status = 0;
};

// Runs argv in dir with env (NAME=value entries), keys written to its standard input, its
// output thrown away.
RunFigures RunTimed(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& env, const std::string& keys);

double Median(std::vector<double> v);

// Runs of the door paired with runs of its yardstick: the medians, the median of the pairs'
// ratios (which holds when the machine's speed drifts), and each side's peak memory.
struct PairedFigures {
  std::vector<double> door_ms, other_ms, ratio;
  long door_kb = 0, other_kb = 0;
  void Add(const RunFigures& door, const RunFigures& other);
};

// Every byte of a file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kesto::bench
