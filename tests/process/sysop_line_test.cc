// What the sysop sees of a run that did not serve the caller: one line on standard error (the
// caller's line is standard output) for every start-up failure, strict failure and fatal
// error; and --help and --version answered without touching a board.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/mini_board.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

struct Ended {
  int status = -1;
  std::string out;  // the caller's line
  std::string err;  // the board's standard error
};

// Runs the door in dir with the given arguments and environment ("NAME=value", the whole of
// it), standard input empty; through `prefix` (say, a program that drops privileges).
Ended RunDoor(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::vector<std::string>& prefix = {}) {
  TempDir scratch;
  const std::string out_path = scratch.str() + "/out";
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(out, 0);
  testing::ProcessSpec spec;
  spec.argv = prefix;
  spec.argv.push_back(testing::ProgramPath("kesto"));
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = dir;
  spec.out_fd = out;
  spec.stderr_path = scratch.str() + "/err";
  spec.env = env;
  Ended e;
  e.status = testing::Process(spec).Wait(30000);
  ::close(out);
  e.out = scratch.Read("out");
  e.err = scratch.Read("err");
  return e;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(SysopLine, HelpAndVersionAnswerOutsideABoardWithoutTouchingIt) {
  TempDir empty;
  struct Case {
    std::string arg;
    std::string starts;
  } cases[] = {{"--help", "Usage: kesto [switches] [suffix]\n"},
               {"--version", "kesto " KESTO_VERSION "\n"}};
  for (const Case& c : cases) {
    const Ended e = RunDoor(empty.str(), {c.arg}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(e.status, 0) << c.arg;
    EXPECT_EQ(e.out.rfind(c.starts, 0), 0u) << c.arg << ": " << e.out;
    EXPECT_EQ(e.out.find('\x1b'), std::string::npos) << c.arg << ": no screen clear";
    EXPECT_EQ(e.err, "") << c.arg;
    EXPECT_TRUE(Entries(empty.path()).empty()) << c.arg << ": no KESTO.LOG, no work directory";
  }
  EXPECT_EQ(RunDoor(empty.str(), {"--version"}, {}).out, "kesto " KESTO_VERSION "\n");
}

TEST(SysopLine, EveryFailedStartSaysWhatFailedOnStandardError) {
  // Outside a board: no GT.CNF where the door looks (drive C: is the directory it runs in).
  TempDir empty;
  Ended e = RunDoor(empty.str(), {}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(e.status, 2);
  EXPECT_EQ(e.err, "kesto: cannot read GT.CNF (\\GT.CNF = " + empty.str() +
                       "/GT.CNF): DOS error 2 (file not found)\n");

  struct Case {
    const char* what;
    const char* remove;  // a board file taken away
    int status;
    std::string err;
  } cases[] = {
      {"no drop file", "GT/GTUSER.BBS", 2,
       "kesto: cannot read the drop file GTUSER.BBS (C:\\GT\\GTUSER.BBS = @/GT/GTUSER.BBS): "
       "DOS error 2 (file not found)\n"},
      {"no KESTO.CNF", "GT/KESTO.CNF", 0,
       "kesto: fatal error: Cannot Find KESTO.CNF Configuration File\n"},
      {"no area list", "GT/GTMDIR.BBS", 0, "kesto: fatal error: Cannot find GTMDIR.BBS\n"},
  };
  for (const Case& c : cases) {
    MiniBoard board;
    board.WriteStandard();
    fs::remove(board.Host(c.remove));
    e = RunDoor(board.dir().str(), {}, testing::EnvironmentOf(board.vars()));
    EXPECT_EQ(e.status, c.status) << c.what;
    std::string want = c.err;
    if (size_t at = want.find('@'); at != std::string::npos) want.replace(at, 1, board.dir().str());
    EXPECT_EQ(e.err, want) << c.what;
  }
}

TEST(SysopLine, AReadOnlyBoardsStrictFailureGivesItsLine) {
  MiniBoard board;
  board.WriteStandard();
  board.Write("GT/KESTO.LOG", "KESTO LOG FILE\r\n\r\n");
  // Readable by everyone, writable by no one; root is not held back by modes, so the door
  // then runs as nobody.
  for (const auto& e : fs::recursive_directory_iterator(board.dir().path())) {
    fs::permissions(e.path(),
                    e.is_directory() ? fs::perms::owner_read | fs::perms::owner_exec |
                                           fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec
                                     : fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
  }
  fs::permissions(board.dir().path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
  std::vector<std::string> prefix;
  if (::geteuid() == 0) {
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const Ended e = RunDoor(board.dir().str(), {}, testing::EnvironmentOf(board.vars()), prefix);
  EXPECT_EQ(e.status, 5);
  EXPECT_EQ(e.err, "kesto: cannot open KESTO.LOG (C:\\GT\\KESTO.LOG = " + board.dir().str() +
                       "/GT/KESTO.LOG): DOS error 5 (access denied)\n");
  EXPECT_EQ(board.Read("GT/KESTO.LOG"), "KESTO LOG FILE\r\n\r\n");
  // Writable again, so that the board can be removed.
  for (const auto& entry : fs::recursive_directory_iterator(board.dir().path())) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace kesto
