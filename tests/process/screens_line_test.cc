// The real door on a real caller's line (a pseudo-terminal, or a pipe): the whole-line read
// after the bag-last warning, and Ctrl-K from the caller stopping the help text.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sample_board/sample_board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

enum class LineKind { kTerminal, kPipe };

// One run of build/kesto with its standard input and output on a line the test holds the
// other end of. Every wait has a deadline; the destructor kills a door still running.
class DoorProcess {
 public:
  DoorProcess(LineKind kind, const std::string& dir, const std::vector<std::string>& env) {
    testing::ProcessSpec spec;
    spec.argv = {std::string(KESTO_BIN_DIR) + "/../kesto"};
    spec.dir = dir;
    spec.env = env;
    int child_in = -1, child_out = -1;
    if (kind == LineKind::kTerminal) {
      pty_.emplace();
      in_ = out_ = pty_->master();
      child_in = child_out = pty_->slave();
      spec.terminal_session = true;  // the line is the session's controlling terminal
    } else {
      int to_door[2], from_door[2];
      if (::pipe2(to_door, O_CLOEXEC) != 0) return;
      if (::pipe2(from_door, O_CLOEXEC) != 0) {
        ::close(to_door[0]);
        ::close(to_door[1]);
        return;
      }
      child_in = to_door[0];
      in_ = to_door[1];
      child_out = from_door[1];
      out_ = from_door[0];
    }
    spec.in_fd = child_in;
    spec.out_fd = child_out;
    door_ = testing::Process(spec);
    // The child's ends are the child's alone.
    if (pty_) {
      pty_->CloseSlave();
    } else {
      ::close(child_in);
      ::close(child_out);
    }
  }

  ~DoorProcess() {
    door_.Stop();
    if (!pty_) {
      if (in_ >= 0) ::close(in_);
      if (out_ >= 0) ::close(out_);
    }
  }

  bool started() const { return door_.running() && out_ >= 0; }
  const std::string& output() const { return output_; }

  void Send(const std::string& keys) { testing::Send(in_, keys); }

  // Reads until text has appeared after position from (or the deadline passes).
  bool ReadUntil(const std::string& text, size_t from = 0, int timeout_ms = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (output_.find(text, from) != std::string::npos) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || !ReadSome(static_cast<int>(left))) return false;
    }
  }

  // True when nothing at all arrives for ms milliseconds.
  bool QuietFor(int ms) {
    size_t before = output_.size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0) break;
      if (!ReadSome(static_cast<int>(left))) break;
    }
    return output_.size() == before;
  }

  // The door's exit code, or -1 when a signal ended it or it did not end by itself in time.
  // What it wrote is read meanwhile, so it never waits on a full line.
  int Wait(int timeout_ms = 10000) {
    const int code = door_.Wait(timeout_ms, [this] { ReadSome(20); });
    while (ReadSome(0)) {
    }
    return code >= 1000 ? -1 : code;
  }

 private:
  // Waits up to ms for output; false when none came (or the line closed).
  bool ReadSome(int ms) { return testing::ReadSome(out_, ms, &output_); }

  std::optional<testing::Pty> pty_;
  int in_ = -1;   // the test writes the caller's keys here
  int out_ = -1;  // and reads the door's output here
  testing::Process door_;
  std::string output_;
};

// The host file of a DOS name below dir, matched without regard to letter case.
std::filesystem::path FindBelow(const std::filesystem::path& dir, const std::string& upper) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == upper) return e.path();
  }
  return {};
}

struct Board {
  explicit Board(SampleBoardOptions o) {
    o.ansi = false;
    std::string error;
    ok = WriteSampleBoard(dir.str(), o, &layout, &error);
    env = SampleBoardEnvironment(layout);
    // Start-up wants the outside programs to be there; these screens never run them, so
    // stand-ins serve where the shipped ones are not built.
    std::filesystem::path stand_ins = dir.path() / "stand-ins";
    std::filesystem::create_directories(stand_ins);
    for (const char* name : {"pkzip", "pkunzip", "dsz", "command"}) {
      std::ofstream(stand_ins / name) << "#!/bin/sh\nexit 0\n";
      std::filesystem::permissions(stand_ins / name, std::filesystem::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + KESTO_BIN_DIR + ":" + stand_ins.string() + ":" +
                  (path ? path : "/usr/bin:/bin"));
    env.push_back("COMSPEC=" + (stand_ins / "command").string());
    env.push_back("TERM=dumb");
  }
  void WriteHelp(const std::string& bytes) {
    std::filesystem::path p = FindBelow(layout.home_host, "KESTO.HLP");
    if (p.empty()) p = std::filesystem::path(layout.home_host) / "KESTO.HLP";
    std::ofstream(p, std::ios::binary) << bytes;
  }

  TempDir dir;
  SampleBoardLayout layout;
  std::vector<std::string> env;
  bool ok = false;
};

const char kMenuPrompt[] = "]uit: ";
const char kConfigPrompt[] = "] to Exit: ";
const char kContinue[] = "Press RETURN to continue: ";

void WholeLineAfterTheWarning(LineKind kind) {
  Board board(SampleBoardOptions{});
  ASSERT_TRUE(board.ok);
  DoorProcess door(kind, board.layout.home_host, board.env);
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.ReadUntil(kMenuPrompt)) << door.output();
  door.Send("C\r");
  ASSERT_TRUE(door.ReadUntil(kConfigPrompt)) << door.output();
  door.Send("E\r");
  ASSERT_TRUE(door.ReadUntil(kContinue)) << door.output();
  const size_t waiting = door.output().find(kContinue) + sizeof kContinue - 1;

  // Keys without a line end do not end the wait, not even a Q.
  EXPECT_TRUE(door.QuietFor(200)) << door.output();
  door.Send("q x");
  door.QuietFor(400);
  EXPECT_EQ(door.output().find("A maximum of", waiting), std::string::npos) << door.output();

  door.Send("yz\r");
  ASSERT_TRUE(door.ReadUntil(kConfigPrompt, waiting)) << door.output();
  const std::string after = door.output().substr(waiting);
  // A terminal echoes the line as ordinary line input does; a pipe shows nothing.
  const std::string echo = kind == LineKind::kTerminal ? "q xyz\r\n" : "";
  EXPECT_EQ(after.substr(0, echo.size() + 2 + 12), echo + "\r\nA maximum of");
  EXPECT_NE(after.find("[E] Bag first messages  or  last messages: LAST\r\n"),
            std::string::npos);

  // Back to single keys: Enter alone leaves the menu at once and stores the record.
  const size_t menu = door.output().size();
  door.Send("\r");
  ASSERT_TRUE(door.ReadUntil(kMenuPrompt, menu)) << door.output();
  const std::string ctl = ReadHostFile(FindBelow(board.dir.path(), "KESTO.CTL"));
  ASSERT_EQ(ctl.size(), 200u);
  EXPECT_EQ(ctl[100 + 66], 0);  // BagFirst of the caller's record: LAST

  door.Send("Q\r");
  EXPECT_EQ(door.Wait(), 0) << door.output();
}

TEST(ScreensOnALine, ItemEWaitsForAWholeLineOnATerminal) {
  WholeLineAfterTheWarning(LineKind::kTerminal);
}

TEST(ScreensOnALine, ItemEWaitsForAWholeLineOnAPipe) {
  WholeLineAfterTheWarning(LineKind::kPipe);
}

std::string HelpLines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "Help line " + std::to_string(i) + "\r\n";
  return out;
}

struct AbortCase {
  std::string name;
  bool local;
  int com_port;
  bool stops;
};

void CtrlKStopsTheHelpText(const AbortCase& c) {
  SCOPED_TRACE(c.name);
  SampleBoardOptions o;
  o.local = c.local;
  o.com_port = c.com_port;
  Board board(o);
  ASSERT_TRUE(board.ok);
  board.WriteHelp(HelpLines(40));
  DoorProcess door(LineKind::kTerminal, board.layout.home_host, board.env);
  ASSERT_TRUE(door.started());
  ASSERT_TRUE(door.ReadUntil(kMenuPrompt)) << door.output();
  const size_t start = door.output().size();
  // The Ctrl-K comes in right behind the answer at the More prompt: it is on the line while
  // the next screen scrolls.
  door.Send("H\r");
  ASSERT_TRUE(door.ReadUntil("More [y/n]: ", start)) << door.output();
  const size_t more = door.output().find("More [y/n]: ", start);
  door.Send("\r\x0b");
  ASSERT_TRUE(door.ReadUntil(kMenuPrompt, more)) << door.output();
  const std::string shown = door.output().substr(more);
  // Then the final line end, and the main menu again.
  const std::string want =
      "More [y/n]: \r\n" +
      (c.stops ? std::string("Help line 24\r\n^K") : HelpLines(40).substr(HelpLines(23).size())) +
      "\r\n[C]onfig, ";
  EXPECT_EQ(shown.substr(0, want.size()), want);

  // The Ctrl-K also reached the door's input; the menu prompt passes over it.
  const size_t menu = door.output().size();
  door.Send("Q\r");
  ASSERT_TRUE(door.ReadUntil("Q\r\n", menu)) << door.output();
  EXPECT_EQ(door.Wait(), 0) << door.output();
}

TEST(ScreensOnALine, CtrlKFromTheCallerStopsTheHelpText) {
  const std::vector<AbortCase> cases = {
      {"remote caller, modem on COM1", false, 1, true},
      {"remote caller, no port configured", false, 0, false},
      {"at the board's keyboard", true, 0, true},
  };
  for (const AbortCase& c : cases) CtrlKStopsTheHelpText(c);
}

}  // namespace
}  // namespace kesto
