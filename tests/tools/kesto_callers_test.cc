// kesto-callers as a sysop runs it: several at once never lose a name, the password asked on
// a terminal is never echoed (and the terminal is as it was afterwards), and a name USER.CTL
// holds in two letter cases must be given exactly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kesto_answer/callers_file.h"
#include "session/host_user_record.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

class KestoCallersTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::Shell("'" + testing::ProgramPath("kesto-sample-board") + "' '" +
                             board_.str() + "' --areas 1 --messages 1 >/dev/null"),
              0);
    // More callers of the board: eight, and one name in two letter cases.
    std::ofstream users(board_.path() / "GT/USER.CTL", std::ios::binary | std::ios::app);
    auto add = [&](const std::string& name, int32_t number) {
      HostUserRecord r;
      r.Name.Set(name);
      r.Level = 'B';
      r.UserNumber = number;
      std::array<uint8_t, HostUserRecord::kEncodedLength> bytes{};
      r.Encode(bytes.data());
      users.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    for (int i = 1; i <= 8; ++i) add("CALLER " + std::to_string(i), 100 + i);
    add("MARY SMITH", 201);
    add("Mary Smith", 202);
    users.close();
    config_ = (etc_.path() / "answer.conf").string();
    callers_ = (etc_.path() / "callers").string();
    etc_.Write("answer.conf", "board = " + board_.str() + "\ncallers = " + callers_ + "\n");
    etc_.Write("pw", "tide-pool-42\n");
  }

  testing::ProcessSpec Run(const std::vector<std::string>& args) const {
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("kesto-callers"), "--config", config_};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.dir = etc_.str();
    return spec;
  }

  // Runs it with the password file as standard input; its exit status.
  int RunWithPassword(const std::vector<std::string>& args, const std::string& err = "") const {
    testing::ProcessSpec spec = Run(args);
    const int in = open((etc_.path() / "pw").c_str(), O_RDONLY | O_CLOEXEC);
    spec.in_fd = in;
    spec.stderr_path = err;
    testing::Process p(spec);
    close(in);
    return p.Wait(30000);
  }

  CallersFile File() const {
    CallersFile f;
    std::string error;
    EXPECT_TRUE(ReadCallersFile(callers_, true, &f, &error)) << error;
    return f;
  }

  TempDir board_, etc_;
  std::string config_, callers_;
};

// Eight sysops' adds at once: each reads, changes and rewrites the file, one at a time, so
// every name is there in the end, each pinned to its own board user.
TEST_F(KestoCallersTool, EightAddsAtOnceKeepEveryName) {
  std::vector<std::unique_ptr<testing::Process>> adds;
  for (int i = 1; i <= 8; ++i) {
    testing::ProcessSpec spec = Run({"add", "CALLER " + std::to_string(i)});
    spec.in_fd = open((etc_.path() / "pw").c_str(), O_RDONLY | O_CLOEXEC);
    adds.push_back(std::make_unique<testing::Process>(spec));
    close(spec.in_fd);
  }
  for (auto& p : adds) EXPECT_EQ(p->Wait(60000), 0);
  const CallersFile f = File();
  for (int i = 1; i <= 8; ++i) {
    const CallersFile::Entry* e = f.FindEntry("CALLER " + std::to_string(i));
    ASSERT_NE(e, nullptr) << i << "\n" << ReadHostFile(callers_);
    EXPECT_EQ(e->user, 100 + i);
    EXPECT_TRUE(PasswordMatches("tide-pool-42", e->hash));
  }
}

// A name USER.CTL holds in two letter cases is refused unless given exactly; given exactly,
// each is its own caller with its own user number.
TEST_F(KestoCallersTool, ANameOfTwoLetterCasesMustBeGivenExactly) {
  const std::string err = (etc_.path() / "err").string();
  EXPECT_EQ(RunWithPassword({"add", "mary smith"}, err), 1);
  EXPECT_NE(ReadHostFile(err).find("several letter cases"), std::string::npos)
      << ReadHostFile(err);
  EXPECT_EQ(File().FindEntry("MARY SMITH"), nullptr);
  EXPECT_EQ(File().FindEntry("Mary Smith"), nullptr);
  EXPECT_EQ(RunWithPassword({"add", "Mary Smith"}), 0);
  EXPECT_EQ(RunWithPassword({"add", "MARY SMITH"}), 0);
  EXPECT_EQ(RunWithPassword({"passwd", "mary SMITH"}), 1);
  const CallersFile f = File();
  ASSERT_NE(f.FindEntry("Mary Smith"), nullptr);
  ASSERT_NE(f.FindEntry("MARY SMITH"), nullptr);
  EXPECT_EQ(f.FindEntry("Mary Smith")->user, 202);
  EXPECT_EQ(f.FindEntry("MARY SMITH")->user, 201);
}

// On a terminal the password is asked twice with echo off (only the line end shows); the
// terminal's modes are as they were once it is done.
TEST_F(KestoCallersTool, ThePasswordOnATerminalIsNeverEchoed) {
  testing::Pty pty;
  testing::ProcessSpec spec = Run({"add", "JOHN DOE"});
  spec.in_fd = spec.out_fd = pty.slave();
  spec.terminal_session = true;
  const std::string err = (etc_.path() / "prompts").string();
  spec.stderr_path = err;
  testing::Process p(spec);
  std::string screen;
  for (const char* prompt : {"Password: ", "Again: "}) {
    ASSERT_TRUE(testing::WaitFor(
        [&] { return ReadHostFile(err).find(prompt) != std::string::npos; }, 10000))
        << ReadHostFile(err);
    EXPECT_EQ(pty.Now().c_lflag & ECHO, 0u) << prompt;
    ASSERT_TRUE(testing::Send(pty.master(), "secret-pass-1\n"));
    screen += testing::ReadUntil(pty.master(), "\n", 5000);  // ECHONL: the line end only
  }
  EXPECT_EQ(p.Wait(30000), 0) << ReadHostFile(err);
  testing::ReadSome(pty.master(), 200, &screen);
  EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
  EXPECT_TRUE(testing::SameModes(pty.Now(), pty.before()));
  ASSERT_NE(File().FindEntry("JOHN DOE"), nullptr);
  EXPECT_TRUE(PasswordMatches("secret-pass-1", File().FindEntry("JOHN DOE")->hash));
}

}  // namespace
}  // namespace kesto
