// Processes as /proc lists them, for the tests that check what a program leaves running.
#pragma once

#include <sys/types.h>

#include <vector>

namespace kesto::testing {

struct ProcessInfo {
  pid_t pid = 0;
  pid_t ppid = 0;
  pid_t pgid = 0;
  pid_t sid = 0;
  char state = '?';  // R, S, T (stopped), Z (a zombie), ...
};

// Every process now, zombies included.
std::vector<ProcessInfo> AllProcesses();
// The live (not zombie) processes whose parent is parent.
std::vector<pid_t> ChildrenOf(pid_t parent);
// The live processes of a process group, or of a session.
std::vector<ProcessInfo> GroupMembers(pid_t pgid);
std::vector<ProcessInfo> SessionMembers(pid_t sid);

}  // namespace kesto::testing
