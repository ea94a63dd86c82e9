// Running the shipped programs (and Debian's tools) to their end for the program tests: each
// child gets its own working directory, chosen standard input and output, and a time limit
// after which it is killed, so no test can hang or leave a process behind.
#pragma once

#include <string>
#include <vector>

#include "support/door_process.h"

namespace kesto::testing {

struct ChildSpec {
  std::string dir;                // working directory
  std::vector<std::string> argv;  // argv[0] is a path or a name looked up in PATH
  std::string stderr_path;        // empty: /dev/null
};

struct ChildResult {
  int exit_code = -1;    // -1 when a signal ended it (or it was killed at the deadline)
  bool timed_out = false;
  bool left_processes = false;  // something it started was still running when it ended
  double seconds = 0;           // from the start until it ended
};

// Runs one child with standard input from /dev/null and standard output to stdout_path
// (empty: /dev/null); extra_env ("NAME=value") is added to the test's environment.
ChildResult RunChild(const ChildSpec& spec, int timeout_seconds = 30,
                     const std::string& stdout_path = "",
                     const std::vector<std::string>& extra_env = {});

// Runs two children talking to each other over a socket pair (each one's standard input and
// output are its end), as a caller's line joins the door's protocol driver to the caller's
// program. Waits for both; at the deadline both are killed. With terminate_a_after_ms >= 0,
// a gets SIGTERM that long after the start, as the board's hang-up reaches the door's child.
void RunConnected(const ChildSpec& a, const ChildSpec& b, int timeout_seconds,
                  ChildResult* result_a, ChildResult* result_b, int terminate_a_after_ms = -1);

// A shell command line (for fixture builders such as python3 or unzip); its exit code.
int Shell(const std::string& command);

}  // namespace kesto::testing
