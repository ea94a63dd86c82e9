// The process harness the line tests stand on: what a child is handed, how it is waited for,
// and what reading takes from the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"
#include "support/loopback.h"
#include "support/process_tree.h"
#include "support/temp_dir.h"
#include "support/test_reaper.h"

namespace kesto {
namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void CloseWriteEnd() {
    ::close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

// Runs sh -c script with its output on a pipe; what it wrote, and its exit.
std::string ShellOutput(const std::string& script, testing::ProcessSpec spec, int* exit = nullptr) {
  Pipe out;
  spec.argv = {"/bin/sh", "-c", script};
  if (spec.dir.empty()) spec.dir = "/";
  spec.out_fd = out.fds[1];
  testing::Process child(spec);
  out.CloseWriteEnd();
  std::string got;
  const int code = child.Wait(10000, [&] { testing::ReadSome(out.fds[0], 20, &got); });
  while (testing::ReadSome(out.fds[0], 0, &got)) {
  }
  if (exit != nullptr) *exit = code;
  return got;
}

TEST(ProcessHarness, AChildHoldsOnlyItsStandardDescriptors) {
  // A descriptor the test holds without close-on-exec is not handed over either.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 3);
  std::string held;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const std::string fd = e.path().filename().string();
    if (std::stoi(fd) > 2) held += " " + fd;
  }
  testing::ProcessSpec spec;
  spec.extra_env = {"HELD=0 1 2" + held};
  int code = -2;
  EXPECT_EQ(ShellOutput("for n in $HELD; do [ -e /proc/$$/fd/$n ] && echo $n; done; true",
                        spec, &code),
            "0\n1\n2\n")
      << held;
  EXPECT_EQ(code, 0);
  ::close(leaked);
}

TEST(ProcessHarness, EnvironmentDirectoryAndExit) {
  TempDir dir;
  ::setenv("KESTO_HARNESS_OWN", "own", 1);
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> env;
    std::vector<std::string> extra;
    const char* script;
    std::string dir;
    std::string out;
    int exit;
  } cases[] = {
      {"the test's own environment, with extras put over it", std::nullopt,
       {"KESTO_HARNESS_OWN=over", "KESTO_HARNESS_NEW=new"},
       "echo \"$KESTO_HARNESS_OWN|$KESTO_HARNESS_NEW\"", "", "over|new\n", 0},
      {"a whole environment of its own", std::vector<std::string>{"A=1", "B=2"}, {"B=3"},
       "echo \"$A|$B|$KESTO_HARNESS_OWN\"", "", "1|3|\n", 0},
      {"the working directory", std::nullopt, {}, "pwd; exit 3", dir.str(), dir.str() + "\n", 3},
      {"a signal ends it", std::nullopt, {}, "kill -TERM $$", "", "", 1000 + SIGTERM},
      {"a directory it cannot enter", std::nullopt, {}, "echo ran", dir.str() + "/none", "",
       126},
  };
  for (const Case& c : cases) {
    testing::ProcessSpec spec;
    spec.env = c.env;
    spec.extra_env = c.extra;
    spec.dir = c.dir;
    int code = -2;
    EXPECT_EQ(ShellOutput(c.script, spec, &code), c.out) << c.name;
    EXPECT_EQ(code, c.exit) << c.name;
  }
  ::unsetenv("KESTO_HARNESS_OWN");
}

// Running and not a zombie.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

TEST(ProcessHarness, AnOverrunningChildIsKilledWithWhatItStarted) {
  Pipe out;
  testing::ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", "sleep 60 & echo $!; sleep 60"};
  spec.dir = "/";
  spec.out_fd = out.fds[1];
  testing::Process child(spec);
  out.CloseWriteEnd();
  const std::string line = testing::ReadUntil(out.fds[0], "\n", 10000);
  ASSERT_TRUE(line.ends_with("\n")) << line;
  const pid_t started = std::stoi(line);
  ASSERT_TRUE(Alive(started));

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(child.Wait(300), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_FALSE(child.running());
  for (int i = 0; i < 200 && Alive(started); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Alive(started));
}

// What a child leaves in a session of its own (as a script's daemon, or socat under
// scripts/listen, is left) is re-parented to the test program, and ended after the test.
TEST(ProcessHarness, WhatAChildLeavesBehindEndsWithTheTest) {
  int exit = -1;
  const std::string line =
      ShellOutput("setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!", {}, &exit);
  ASSERT_EQ(exit, 0);
  const pid_t left = std::stoi(line);
  // Its parent is gone: it is the test program's now, not init's.
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        for (const auto& p : testing::AllProcesses()) {
          if (p.pid == left) return p.ppid == getpid();
        }
        return false;
      },
      5000));
  testing::EndEveryChild();
  EXPECT_FALSE(Alive(left));
}

// A child dies with the thread that started it, as with a test program killed at its time
// limit: nothing waits for a clean-up that never comes.
TEST(ProcessHarness, AChildDiesWithItsStarter) {
  pid_t child = -1;
  std::thread starter([&] {
    testing::ProcessSpec spec;
    spec.argv = {"/bin/sleep", "300"};
    spec.dir = "/";
    child = testing::StartProcess(spec);
    // Once it runs sleep it has asked for its death signal.
    testing::WaitFor([&] { return ReadHostFile("/proc/" + std::to_string(child) + "/comm") ==
                                  "sleep\n"; },
                     5000);
  });
  starter.join();
  ASSERT_GT(child, 0);
  int status = 0;
  EXPECT_TRUE(testing::WaitFor([&] { return testing::Reaped(child, &status); }, 5000));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(ProcessHarness, ReadingStopsAtTheTextOrTheDeadline) {
  Pipe line;
  ASSERT_TRUE(testing::Send(line.fds[1], "menu: ZMODEM-bytes"));
  // Byte by byte nothing past the text is taken; what follows stays for the next reader.
  EXPECT_EQ(testing::ReadThrough(line.fds[0], "menu: ", 5000), "menu: ");
  EXPECT_EQ(testing::ReadUntil(line.fds[0], "bytes", 5000), "ZMODEM-bytes");

  // A text that never comes: what did come, once the time is up.
  ASSERT_TRUE(testing::Send(line.fds[1], "partial"));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(testing::ReadUntil(line.fds[0], "never", 200), "partial");
  EXPECT_EQ(testing::ReadThrough(line.fds[0], "never", 200), "");
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_GE(took, std::chrono::milliseconds(380));
  EXPECT_LT(took, std::chrono::seconds(5));

  // A closed line ends the read at once.
  ASSERT_TRUE(testing::Send(line.fds[1], "last"));
  line.CloseWriteEnd();
  EXPECT_EQ(testing::ReadUntil(line.fds[0], "never", 10000), "last");
  EXPECT_EQ(testing::ReadThrough(line.fds[0], "never", 10000), "");
}

}  // namespace
}  // namespace kesto
