/*
 * Walks the numeric entries of /proc and turns the stat line of each into a ProcessInfo. The three
 * filters each take a new listing and pick from it by parent, group or session, so nothing is
 * cached between calls. Entries are read one after another, so a listing shows no single instant:
 * processes may start or end while it is made.
 */
#include "support/process_tree.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kesto::testing {
namespace {

bool ReadStat(pid_t pid, ProcessInfo* info) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return false;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // The command name is in parentheses and may hold anything: the fields follow the last ')'.
  const char* close = std::strrchr(buf, ')');
  if (close == nullptr) return false;
  int ppid = 0, pgid = 0, sid = 0;
  char state = '?';
  // State, parent, group and session follow the name in this order; with fewer than four read,
  // info stays untouched.
  if (std::sscanf(close + 1, " %c %d %d %d", &state, &ppid, &pgid, &sid) != 4) return false;
  info->pid = pid;
  info->state = state;
  info->ppid = ppid;
  info->pgid = pgid;
  info->sid = sid;
  return true;
}

}  // namespace

std::vector<ProcessInfo> AllProcesses() {
  std::vector<ProcessInfo> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0') continue;
    ProcessInfo info;
    // A process that ended after readdir named it has no stat left to read and is skipped.
    if (ReadStat(static_cast<pid_t>(pid), &info)) out.push_back(info);
  }
  closedir(proc);
  return out;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> out;
  for (const ProcessInfo& p : AllProcesses()) {
    // Only the direct parent is compared, so grandchildren are not found.
    if (p.ppid == parent && p.state != 'Z') out.push_back(p.pid);
  }
  return out;
}

std::vector<ProcessInfo> GroupMembers(pid_t pgid) {
  std::vector<ProcessInfo> out;
  for (const ProcessInfo& p : AllProcesses()) {
    if (p.pgid == pgid && p.state != 'Z') out.push_back(p);
  }
  return out;
}

std::vector<ProcessInfo> SessionMembers(pid_t sid) {
  std::vector<ProcessInfo> out;
  for (const ProcessInfo& p : AllProcesses()) {
    if (p.sid == sid && p.state != 'Z') out.push_back(p);
  }
  return out;
}

}  // namespace kesto::testing
