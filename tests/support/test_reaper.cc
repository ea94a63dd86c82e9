// Every process a test starts ends with the test, however the test ends. The test program is
// a subreaper: what its children leave behind (a daemon's own children, a script's process
// group of its own) is re-parented to it rather than to init, so after each test, and at the
// program's end, it kills and reaps every process left under it. The children it starts die
// with it too (support/door_process.cc asks for a death signal), and a runner that kills the
// test program at its time limit kills the whole tree it finds below it, orphans included.
#include "support/test_reaper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/process_tree.h"

namespace kesto::testing {

// Every child of this process, those re-parented here included, round by round as their own
// children are re-parented in turn.
void EndEveryChild() {
  const pid_t self = getpid();
  for (int round = 0; round < 200; ++round) {
    bool any = false;
    for (const ProcessInfo& p : AllProcesses()) {
      if (p.ppid != self) continue;
      any = true;
      if (p.state != 'Z') {
        if (p.pgid == p.pid) kill(-p.pid, SIGKILL);  // its group: never this program's own
        kill(p.pid, SIGKILL);
      }
      int status = 0;
      waitpid(p.pid, &status, WNOHANG);
    }
    if (!any) return;
    usleep(5000);
  }
}

namespace {

class Reaper : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { EndEveryChild(); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { EndEveryChild(); }
};

const bool kReaperInstalled = [] {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Reaper);
  return true;
}();

}  // namespace
}  // namespace kesto::testing
