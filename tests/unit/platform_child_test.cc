/*
 * Runs real child programs through the host environment and checks the status they give, the DOS
 * error of a failed start, and what a child inherits. Shell scripts in a temporary directory,
 * called by DOS path, serve for the status, failure and signal tests. For the inheritance test the
 * child is this test binary itself, reached through a symlink: a static initializer finds
 * KESTO_PROBE_OUT set, writes a report and exits before main. The parent then picks single lines
 * out of that report.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/line_signals.h"
#include "platform/posix_child.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

extern char** environ;

namespace kesto {
namespace {

namespace fs = std::filesystem;

// Gives an empty string when the link cannot be read; the overload with an error code does not
// throw for that.
std::string ReadLink(const std::string& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

// This test binary doubles as a child that reports what it was given: with
// KESTO_PROBE_OUT set it writes its arguments, working directory, environment and open
// descriptors to that file (in its working directory) and exits with KESTO_PROBE_EXIT.
std::string ProbeReport() {
  std::ostringstream out;
  std::vector<std::string> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The dot entries must be ruled out first, since stoi would throw on them. The descriptor
      // that opendir holds is left out because it belongs to the listing, not to what the child
      // was given.
      if (name == "." || name == ".." || std::stoi(name) == dirfd(d)) continue;
      fds.push_back(name);
    }
    closedir(d);
  }
  std::sort(fds.begin(), fds.end());
  out << "fds:";
  for (const auto& fd : fds) out << ' ' << fd;
  out << "\nfd0: " << ReadLink("/proc/self/fd/0") << "\nfd1: " << ReadLink("/proc/self/fd/1");
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string cur;
  for (char c : all) {
    // The kernel ends each argument with a zero byte, so a zero closes the current argument, even
    // an empty one.
    if (c == '\0') {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << "\nargs:";
  // Skips args[0], the program name. The brackets show where each argument begins and ends.
  for (size_t i = 1; i < args.size(); ++i) out << " [" << args[i] << "]";
  out << "\ncwd: " << fs::current_path().string() << "\nenv:";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  std::sort(env.begin(), env.end());
  for (const auto& e : env) out << " [" << e << "]";
  out << "\n";
  return out.str();
}

// Evaluated during static initialization, so a child started as a probe never reaches main or a
// test. In an ordinary run the variable is unset and this only yields false. The child leaves
// through _exit, which runs no static destructors and no exit handlers.
[[maybe_unused]] const bool kProbeRan = [] {
  const char* out = getenv("KESTO_PROBE_OUT");
  if (out == nullptr) return false;
  std::string report = ProbeReport();  // before the report file adds a descriptor
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file; _exit below would not flush it.
  std::ofstream(out, std::ios::binary) << report;
  const char* code = getenv("KESTO_PROBE_EXIT");
  _exit(code ? atoi(code) : 0);
}();

// Returns what follows "key:", with its leading blank, so expected values begin with a space:
// "fds: 0 1 2" gives " 0 1 2". A missing key gives a text that names it in the failure output.
std::string Line(const std::string& report, const std::string& key) {
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    // A search with rfind from position 0 can match only at the start of the line.
    if (line.rfind(key + ":", 0) == 0) return line.substr(key.size() + 1);
  }
  return "<missing " + key + ">";
}

class PosixChildTest : public ::testing::Test {
 protected:
  void Script(const std::string& name, const std::string& body, bool exec = true) {
    dir_.Write(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(dir_.path() / name, exec ? fs::perms::owner_all
                                             : fs::perms::owner_read | fs::perms::owner_write);
  }
  // Links to the resolved path of this binary. A link to /proc/self/exe itself would mean whatever
  // process follows it.
  void Probe(const std::string& name) {
    fs::create_directories((dir_.path() / name).parent_path());
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), dir_.path() / name);
  }
  TempDir dir_;
};

// An exit code sits in the low byte and a signal number in the high byte: exit 7 gives 7, and
// SIGTERM, 15, gives 15 << 8 = 3840. The scripts have no extension, yet .EXE and .COM names reach
// them.
TEST_F(PosixChildTest, ExitCodesAndSignalsMakeTheSixteenBitStatus) {
  Script("bin/ok", "exit 0");
  Script("bin/seven", "exit 7");
  Script("bin/top", "exit 255");
  Script("bin/killed", "kill -KILL $$");
  Script("bin/termed", "kill -TERM $$");
  auto env = MakeHostEnv(dir_.str());
  struct Case {
    const char* program;
    uint16_t status;
  } cases[] = {
      {"\\BIN\\OK.EXE", 0},
      {"\\BIN\\SEVEN.COM", 7},
      {"\\BIN\\TOP", 255},
      {"\\BIN\\KILLED.EXE", SIGKILL << 8},
      {"\\BIN\\TERMED.EXE", SIGTERM << 8},
  };
  for (const Case& c : cases) {
    // A value that no case expects, so a status left unset fails the check.
    uint16_t status = 0xABCD;
    ASSERT_TRUE(env->RunChild(c.program, "", &status).ok()) << c.program;
    EXPECT_EQ(status, c.status) << c.program;
  }
}

TEST_F(PosixChildTest, StartFailuresGiveDosStartErrors) {
  Script("bin/plain", "exit 0", /*exec=*/false);
  Script("bin/noshell", "exit 0");
  // Script has already made the file executable; now its interpreter does not exist. The start
  // then fails with 2, as for a missing program, and not with 5 as for PLAIN.EXE.
  dir_.Write("bin/noshell", "#!/no/such/interpreter\n");
  fs::create_directories(dir_.path() / "bin/FOLDER.EXE");
  auto env = MakeHostEnv(dir_.str());
  struct Case {
    const char* program;
    uint16_t code;
  } cases[] = {
      {"\\BIN\\NONE.EXE", 2},    {"\\NODIR\\NONE.EXE", 2}, {"\\BIN\\FOLDER.EXE", 2},
      {"\\BIN\\PLAIN.EXE", 5},   {"Q:\\PKZIP.EXE", 2},     {"\\BIN\\NOSHELL", 2},
  };
  for (const Case& c : cases) {
    uint16_t status = 0xABCD;
    EXPECT_EQ(env->RunChild(c.program, "x", &status).code(), c.code) << c.program;
    EXPECT_EQ(status, 0) << c.program;
  }
}

TEST_F(PosixChildTest, ChildGetsTheTailTheVariablesTheDosDirectoryAndOnlyTheStandardStreams) {
  Probe("tools/probe");
  dir_.Write("gt/work/.keep", "");
  std::map<std::string, std::string> vars = {
      {"KESTO_PROBE_OUT", "REPORT.TXT"}, {"KESTO_PROBE_EXIT", "3"},
      {"GTPATH", "C:\\GT"}, {"PATH", "C:\\TOOLS;C:\\DOS"}};
  auto env = MakeHostEnv(dir_.str(), vars);
  ASSERT_TRUE(env->ChangeDir("\\GT\\WORK").ok());
  // Door files and a stray descriptor without close-on-exec must not reach the child.
  std::unique_ptr<File> door_file;
  ASSERT_TRUE(env->OpenFile("KESTO.LOG", OpenMode::kCreate, &door_file).ok());
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 0);

  uint16_t status = 0;
  ASSERT_TRUE(
      env->RunChild("\\TOOLS\\PROBE.EXE", "  -A  -O\tSAMPLE.RDR SAMPLE.MSG ", &status).ok());
  ::close(stray);
  EXPECT_EQ(status, 3);
  std::string report = dir_.Read("gt/work/REPORT.TXT");
  EXPECT_EQ(Line(report, "args"), " [-A] [-O] [SAMPLE.RDR] [SAMPLE.MSG]");
  // The working directory a process reads back has its links resolved, so the expected path is
  // resolved too.
  EXPECT_EQ(Line(report, "cwd"), " " + fs::canonical(dir_.path() / "gt/work").string());
  // The child sees just the four variables passed to MakeHostEnv, nothing from the test's own
  // environment, and PATH keeps its DOS form.
  EXPECT_EQ(Line(report, "env"),
            " [GTPATH=C:\\GT] [KESTO_PROBE_EXIT=3] [KESTO_PROBE_OUT=REPORT.TXT]"
            " [PATH=C:\\TOOLS;C:\\DOS]");
  EXPECT_EQ(Line(report, "fds"), " 0 1 2");
  EXPECT_EQ(Line(report, "fd0"), " " + ReadLink("/proc/self/fd/0"));
  EXPECT_EQ(Line(report, "fd1"), " " + ReadLink("/proc/self/fd/1"));
}

TEST_F(PosixChildTest, ATerminationSignalWhileWaitingIsPassedToTheChild) {
  // Must come before the signal: by default SIGTERM would end the test process.
  InstallLineSignals();
  // With exec, sleep takes over the shell's process, so the signal passed on hits the sleeper
  // itself.
  Script("bin/sleeper", "exec sleep 30");
  auto env = MakeHostEnv(dir_.str());
  std::thread board([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), SIGTERM);
  });
  auto start = std::chrono::steady_clock::now();
  uint16_t status = 0;
  Status s = env->RunChild("\\BIN\\SLEEPER.EXE", "", &status);
  auto waited = std::chrono::steady_clock::now() - start;
  board.join();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(status, SIGTERM << 8);
  // Well below the 30 seconds of the sleep, so the signal ended the child and not the passing of
  // time.
  EXPECT_LT(waited, std::chrono::seconds(10));
}

// Blanks and tabs at either end or in a row give no empty arguments, and slashes and backslashes
// stay as they are.
TEST(CommandTailTest, SplitsAtBlanks) {
  EXPECT_EQ(SplitCommandTail(""), std::vector<std::string>{});
  EXPECT_EQ(SplitCommandTail("   "), std::vector<std::string>{});
  EXPECT_EQ(SplitCommandTail("/c copy A:\\X.RDR  C:\\Y"),
            (std::vector<std::string>{"/c", "copy", "A:\\X.RDR", "C:\\Y"}));
  EXPECT_EQ(SplitCommandTail("\tON\t"), std::vector<std::string>{"ON"});
}

}  // namespace
}  // namespace kesto
