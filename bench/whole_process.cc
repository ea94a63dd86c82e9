/*
 * Runs a program through the kesto-bench-spawn helper and reads back the one line of figures the
 * helper prints. The benchmarks pass these figures in pairs to PairedFigures, then take medians of
 * the collected lists. The two file functions move whole files as raw bytes, so boards can be
 * compared and digested exactly.
 */
#include "whole_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kesto::bench {

// A process's peak memory counts what it held before its exec, so the timed program is
// started by kesto-bench-spawn, a small program of its own beside this one.
namespace {
std::string ReadLink(const char* path) {
  char buf[4096];
  ssize_t n = readlink(path, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}
}  // namespace

RunFigures RunTimed(const std::vector<std::string>& argv, const std::string& dir,
                    const std::vector<std::string>& env, const std::string& keys) {
  const std::string self = ReadLink("/proc/self/exe");
  // The entry count tells the helper where the environment ends and the program's own arguments
  // begin.
  std::vector<std::string> spawn = {self.substr(0, self.rfind('/')) + "/kesto-bench-spawn", dir,
                                    keys, std::to_string(env.size())};
  spawn.insert(spawn.end(), env.begin(), env.end());
  spawn.insert(spawn.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // These pointers borrow from the strings in spawn, which must stay unchanged until the exec.
  for (const std::string& a : spawn) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int out[2];
  RunFigures f;
  // Stays -1 if the pipe fails or the helper's line cannot be parsed.
  f.status = -1;
  if (pipe(out) != 0) return f;
  // The child borrows this process's memory until execv, so it makes only system calls and leaves
  // by _exit.
  pid_t pid = vfork();
  if (pid == 0) {
    dup2(out[1], 1);
    execv(args[0], args.data());
    _exit(127);
  }
  // While this write end stayed open, the read loop below would never see end of file.
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t r; (r = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(r));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  // Death by a signal arrives as 1000 plus its number, so signal 9 gives 1009.
  std::sscanf(text.c_str(), "%lf %lf %ld %d", &f.wall_ms, &f.cpu_ms, &f.peak_kb, &f.status);
  return f;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // For 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void PairedFigures::Add(const RunFigures& door, const RunFigures& other) {
  door_ms.push_back(door.wall_ms);
  other_ms.push_back(other.wall_ms);
  // Above 1 the door was slower: 30 ms against 20 ms gives 1.5.
  ratio.push_back(door.wall_ms / other.wall_ms);
  door_kb = std::max(door_kb, door.peak_kb);
  other_kb = std::max(other_kb, other.peak_kb);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kesto::bench
