// kesto-answer as a sysop sets it up: every setting that keeps the line from answering is one
// log line naming the setting, the path and the system's error, and the caller reads "Sorry,
// this line is out of order." (never "Wrong name or password."); the log says when unless its
// standard error is the journal; a door's fatal error is in the call's line; kesto-callers
// online shows who is on which node while calls are on, and nobody after them. Each call is
// kesto-answer on one end of a socket pair, as a connection manager hands it a connection.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kesto_answer/answer_config.h"
#include "kesto_answer/call_log.h"
#include "kesto_answer/callers_file.h"
#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr int kReadMs = 30000;
constexpr char kPassword[] = "harbor-light-7";
constexpr char kOutOfOrderText[] = "Sorry, this line is out of order.\r\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// "2027-01-04T10:07:29+00:00 " at the start of a line.
bool Stamped(const std::string& line) {
  if (line.size() < 26) return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 23, 24}) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  return line[4] == '-' && line[7] == '-' && line[10] == 'T' && line[13] == ':' &&
         line[16] == ':' && (line[19] == '+' || line[19] == '-') && line[22] == ':' &&
         line[25] == ' ';
}

std::string Unstamped(const std::string& line) {
  return Stamped(line) ? line.substr(26) : line;
}

// One call: kesto-answer with a socket pair's end as its connection; the test holds the other.
struct Call {
  int fd = -1;
  testing::Process answer;
  std::string screen;
  ~Call() {
    if (fd >= 0) close(fd);
  }
  void HangUp() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
};

class AnswerSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    SampleBoardOptions o;
    o.areas = 1;
    o.messages_per_area = 2;
    o.local = false;
    o.com_port = 1;
    SampleBoardLayout layout;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board_.str(), o, &layout, &error)) << error;
    const std::string cnf = ReadHostFile(board_.path() / "GT/GT.CNF");
    const size_t sn = cnf.find("SN ");
    ASSERT_NE(sn, std::string::npos);
    sysop_ = cnf.substr(sn + 3, cnf.find('\r', sn) - sn - 3);
    config_ = (etc_.path() / "answer.conf").string();
    callers_ = (etc_.path() / "callers").string();
    WriteConfig("");
    ASSERT_EQ(Callers("add 'JOHN DOE'", std::string(kPassword) + "\n"), 0);
    ASSERT_EQ(Callers("add '" + sysop_ + "'", std::string(kPassword) + "\n"), 0);
  }

  // answer.conf for the board, with extra lines after the usual ones.
  void WriteConfig(const std::string& extra) {
    etc_.Write("answer.conf", "# the test board\nboard = " + board_.str() + "\ncallers = " +
                                  callers_ + "\nlogin_failures = " + etc_.str() +
                                  "/failures\ndoor = " + testing::ProgramPath("kesto") +
                                  "\nprograms = " + KESTO_BIN_DIR + "\nnodes = 2\n" +
                                  "login_seconds = 20\n" + extra);
  }

  int Callers(const std::string& args, const std::string& input, std::string* out = nullptr) {
    etc_.Write("input", input);
    const std::string captured = (etc_.path() / "callers.out").string();
    const int status = testing::Shell("'" + testing::ProgramPath("kesto-callers") + "' --config '" +
                                      config_ + "' " + args + " < '" + etc_.str() + "/input' > '" +
                                      captured + "' 2>/dev/null");
    if (out != nullptr) *out = ReadHostFile(captured);
    return status;
  }

  // Starts kesto-answer on a new line; its standard error goes to log_ (appended to by
  // every call, as a connection manager's log is).
  void Answer(Call* call, const std::vector<std::string>& args = {},
              const std::vector<std::string>& env = {"JOURNAL_STREAM="}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    call->fd = sv[0];
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("kesto-answer"), "--config", config_};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.dir = etc_.str();
    spec.in_fd = spec.out_fd = sv[1];
    spec.stderr_path = (etc_.path() / ("answer" + std::to_string(++calls_) + ".err")).string();
    spec.extra_env = env;
    call->answer = testing::Process(spec);
    close(sv[1]);
  }
  std::string ErrOf(int call) const {
    return ReadHostFile(etc_.path() / ("answer" + std::to_string(call) + ".err"));
  }

  // A call that logs in and reaches the door's main menu.
  void LogIn(Call* call, const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(Answer(call));
    call->screen += testing::ReadUntil(call->fd, "Name: ", kReadMs);
    ASSERT_NE(call->screen.find("Name: "), std::string::npos) << call->screen;
    ASSERT_TRUE(testing::Send(call->fd, name + "\r"));
    call->screen += testing::ReadUntil(call->fd, "Password: ", kReadMs);
    ASSERT_TRUE(testing::Send(call->fd, std::string(kPassword) + "\r"));
  }

  // Everything the caller reads until kesto-answer closes the line.
  static std::string ReadToEnd(int fd) {
    std::string got;
    for (int i = 0; i < 100; ++i) {
      const size_t before = got.size();
      if (!testing::ReadSome(fd, 300, &got) && got.size() == before) {
        char c;
        if (recv(fd, &c, 1, MSG_DONTWAIT) == 0) break;
      }
    }
    return got;
  }

  std::string Online() {
    std::string out;
    EXPECT_EQ(Callers("online", "", &out), 0);
    return out;
  }

  TempDir board_, etc_;
  std::string config_, callers_, sysop_;
  int calls_ = 0;
};

// Each broken setting: what the caller reads, the one log line, the exit status.
TEST_F(AnswerSetup, EveryBrokenSettingIsNamedAndTheLineIsOutOfOrder) {
  const std::string users = (board_.path() / "GT/USER.CTL").string();
  const std::string missing_board = etc_.str() + "/no-board";
  const std::string gt_cnf = (board_.path() / "GT/GT.CNF").string();
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> args;
    std::string logged;  // the log line's text after the stamp and "call from local (raw): "
  } cases[] = {
      {"no board line", [&] { etc_.Write("answer.conf", "nodes = 2\n"); }, {},
       "line out of order: " + config_ + ": no board line"},
      {"a board that is not there", [&] { WriteConfig("board = " + missing_board + "\n"); }, {},
       "line out of order: board = " + missing_board + ": cannot open " + missing_board +
           ": No such file or directory"},
      {"a board that is a file",
       [&] {
         etc_.Write("plain", "x");
         WriteConfig("board = " + etc_.str() + "/plain\n");
       },
       {},
       "line out of order: board = " + etc_.str() + "/plain: cannot open " + etc_.str() +
           "/plain: Not a directory"},
      {"USER.CTL unreadable (a directory in its place)",
       [&] {
         fs::rename(users, users + ".saved");
         fs::create_directory(users);
       },
       {},
       "line out of order: home = C:\\GT: the board's USER.CTL: cannot read " + users +
           ": Is a directory"},
      {"USER.CTL missing, for an ssh caller too", [&] { fs::remove(users); },
       {"--line", "ssh", "--caller", "JOHN DOE"},
       "line out of order: home = C:\\GT: the board's USER.CTL: cannot open " + users +
           ": No such file or directory"},
      {"GT.CNF missing", [&] { fs::rename(gt_cnf, gt_cnf + ".saved"); }, {},
       "line out of order: home = C:\\GT: the board's GT.CNF: cannot open " + gt_cnf +
           ": No such file or directory"},
      {"callers file missing, on a telnet line", [&] { fs::remove(callers_); },
       {"--line", "telnet"},
       "line out of order: callers = " + callers_ + ": cannot open " + callers_ +
           ": No such file or directory"},
      {"callers file missing", [&] { fs::remove(callers_); }, {},
       "line out of order: callers = " + callers_ + ": cannot open " + callers_ +
           ": No such file or directory"},
      {"callers file unreadable (a directory in its place)",
       [&] {
         fs::remove(callers_);
         fs::create_directory(callers_);
       },
       {},
       "line out of order: callers = " + callers_ + ": cannot read " + callers_ +
           ": Is a directory"},
      {"answer.conf missing", [&] { fs::remove(config_); }, {},
       "line out of order: " + config_ + ": cannot read it: No such file or directory"},
      {"an unknown key", [&] { WriteConfig("bord = /srv/bbs\n"); }, {},
       "line out of order: " + config_ + ": line 9: unknown key \"bord\""},
      {"nodes = 0", [&] { WriteConfig("nodes = 0\n"); }, {},
       "line out of order: " + config_ + ": line 9: nodes must be 1 to 999"},
      {"a line without =", [&] { WriteConfig("ansi\n"); }, {},
       "line out of order: " + config_ + ": line 9: not \"key = value\""},
  };
  const std::string saved_users = ReadHostFile(users);
  const std::string saved_callers = ReadHostFile(callers_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Call call;
    ASSERT_NO_FATAL_FAILURE(Answer(&call, c.args));
    const std::string line_kind = c.args.empty() ? "raw" : c.args[1];
    const std::string read = ReadToEnd(call.fd);
    if (line_kind == "telnet") {
      // After the telnet line's option offers (IAC ...), the text alone.
      ASSERT_GE(read.size(), sizeof kOutOfOrderText - 1) << read;
      EXPECT_EQ(read.substr(read.size() - (sizeof kOutOfOrderText - 1)), kOutOfOrderText);
      EXPECT_EQ(read.find("Name: "), std::string::npos) << read;
    } else {
      EXPECT_EQ(read, kOutOfOrderText);
    }
    EXPECT_EQ(call.answer.Wait(kReadMs), 1);
    const std::vector<std::string> log = Lines(ErrOf(calls_));
    ASSERT_EQ(log.size(), 1u) << ErrOf(calls_);
    EXPECT_TRUE(Stamped(log[0])) << log[0];
    EXPECT_EQ(Unstamped(log[0]), "call from local (" + line_kind + "): " + c.logged);
    // Put back what the case broke.
    std::error_code ec;
    fs::remove_all(users, ec);
    fs::remove(users + ".saved", ec);
    if (fs::exists(gt_cnf + ".saved")) fs::rename(gt_cnf + ".saved", gt_cnf);
    fs::remove_all(callers_, ec);
    std::ofstream(users, std::ios::binary) << saved_users;
    std::ofstream(callers_, std::ios::binary) << saved_callers;
    WriteConfig("");
  }
}

// A callers-file line that does not parse is named once a call by its number, and every other
// caller still logs in.
TEST_F(AnswerSetup, ABadCallersLineIsNamedOnceAndSkipped) {
  const std::string good = ReadHostFile(callers_);
  etc_.Write("callers", "$y$j9T$x$y JOHN;DOE\n" + good);
  Call call;
  ASSERT_NO_FATAL_FAILURE(LogIn(&call, "JOHN DOE"));
  call.screen += testing::ReadUntil(call.fd, "uit: ", kReadMs);
  ASSERT_NE(call.screen.find("uit: "), std::string::npos) << call.screen;
  call.HangUp();
  EXPECT_EQ(call.answer.Wait(kReadMs), 0);
  const std::string log = ErrOf(calls_);
  const std::string named = callers_ + ": line 1 not \"hash name[;key=value]...\", skipped";
  const size_t first = log.find(named);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(named, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: JOHN DOE from local (raw): exit status 0, "), std::string::npos)
      << log;
  // kesto-callers keeps the line as it was through a change of another caller.
  ASSERT_EQ(Callers("passwd 'JOHN DOE'", "another\n"), 0);
  EXPECT_EQ(ReadHostFile(callers_).rfind("$y$j9T$x$y JOHN;DOE\n", 0), 0u);
}

// Lines are stamped with the local time, except when standard error is the journal's stream
// (JOURNAL_STREAM names its device and inode).
TEST_F(AnswerSetup, TimeStampsUnlessStandardErrorIsTheJournal) {
  fs::remove(config_);
  enum Stream { kThisLog, kAnotherFile, kEmpty, kGarbage };
  const struct {
    Stream stream;
    bool stamped;
  } cases[] = {{kThisLog, false}, {kAnotherFile, true}, {kEmpty, true}, {kGarbage, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    // The call's log file is made first (the call truncates it, the inode stays), so its
    // device and inode are known before the call starts.
    const fs::path err = etc_.path() / ("answer" + std::to_string(calls_ + 1) + ".err");
    std::ofstream(err).flush();
    struct stat st{};
    ASSERT_EQ(stat((c.stream == kAnotherFile ? etc_.path() : err).c_str(), &st), 0);
    const std::string named = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    const std::string journal = c.stream == kEmpty     ? ""
                                : c.stream == kGarbage ? named + "x"
                                                       : named;
    Call call;
    ASSERT_NO_FATAL_FAILURE(Answer(&call, {}, {"JOURNAL_STREAM=" + journal}));
    ReadToEnd(call.fd);
    EXPECT_EQ(call.answer.Wait(kReadMs), 1);
    const std::vector<std::string> log = Lines(ErrOf(calls_));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(Stamped(log[0]), c.stamped) << log[0];
    EXPECT_EQ(Unstamped(log[0]).rfind("call from local (raw): line out of order: ", 0), 0u)
        << log[0];
  }
}

// The door's own one-line reason after a fatal error is in the call's line, and is passed on.
TEST_F(AnswerSetup, TheDoorsFatalErrorIsInTheCallLine) {
  fs::remove(board_.path() / "GT/KESTO.CNF");
  Call call;
  ASSERT_NO_FATAL_FAILURE(LogIn(&call, "JOHN DOE"));
  ReadToEnd(call.fd);
  EXPECT_EQ(call.answer.Wait(kReadMs), 0);
  const std::string reason = "kesto: fatal error: Cannot Find KESTO.CNF Configuration File";
  const std::vector<std::string> log = Lines(ErrOf(calls_));
  bool passed_on = false, in_call_line = false;
  for (const std::string& line : log) {
    EXPECT_TRUE(Stamped(line)) << line;
    passed_on = passed_on || Unstamped(line) == reason;
    in_call_line = in_call_line ||
                   Unstamped(line).rfind("node 1: JOHN DOE from local (raw): exit status 0 (" +
                                             reason + "), ",
                                         0) == 0;
  }
  EXPECT_TRUE(passed_on) << ErrOf(calls_);
  EXPECT_TRUE(in_call_line) << ErrOf(calls_);
}

// kesto-callers online during two calls, and after them.
TEST_F(AnswerSetup, OnlineListsTheNodesInUse) {
  EXPECT_EQ(Online(), "");
  Call john, sysop;
  ASSERT_NO_FATAL_FAILURE(LogIn(&john, "JOHN DOE"));
  john.screen += testing::ReadUntil(john.fd, "uit: ", kReadMs);
  ASSERT_NO_FATAL_FAILURE(LogIn(&sysop, sysop_));
  sysop.screen += testing::ReadUntil(sysop.fd, "uit: ", kReadMs);
  ASSERT_NE(sysop.screen.find("uit: "), std::string::npos) << sysop.screen;
  const std::vector<std::string> on = Lines(Online());
  ASSERT_EQ(on.size(), 2u) << Online();
  const struct {
    const char* head;
    std::string name;
  } want[] = {{"1 ", "JOHN DOE"}, {"2 ", sysop_}};
  for (size_t i = 0; i < 2; ++i) {
    const std::string head = want[i].head + want[i].name + " since ";
    ASSERT_EQ(on[i].rfind(head, 0), 0u) << on[i];
    // The time the call took the node, then where from and over what.
    EXPECT_TRUE(Stamped(on[i].substr(head.size(), 25) + " ")) << on[i];
    EXPECT_EQ(on[i].substr(head.size() + 25), " from local (raw)") << on[i];
  }
  john.HangUp();
  EXPECT_EQ(john.answer.Wait(kReadMs), 0);
  EXPECT_EQ(Lines(Online()).size(), 1u);
  EXPECT_EQ(Online().rfind("2 " + sysop_ + " since ", 0), 0u) << Online();
  sysop.HangUp();
  EXPECT_EQ(sysop.answer.Wait(kReadMs), 0);
  EXPECT_EQ(Online(), "");
}

// The package's answer.conf: every setting there, commented out at kesto-answer's own default
// (board, sysop and the other drives have none: theirs are examples).
TEST(AnswerConfFile, EverySettingCommentedAtItsDefault) {
  const std::string text =
      ReadHostFile(fs::path(KESTO_SOURCE_DIR) / "packaging/answer.conf");
  std::string uncommented = "board = /srv/bbs\n";
  std::vector<std::string> keys;
  for (const std::string& line : Lines(text)) {
    ASSERT_TRUE(line.empty() || line[0] == '#') << "a setting is set: " << line;
    const size_t eq = line.find(" =");
    if (line.size() < 2 || line[1] == ' ' || eq == std::string::npos) continue;  // prose
    const std::string key = line.substr(1, eq - 1);
    keys.push_back(key);
    if (key != "board" && key != "sysop" && key.rfind("drive_", 0) != 0) {
      uncommented += line.substr(1) + "\n";
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"board", "home", "nodes", "door", "programs",
                                            "switches", "callers", "line", "minutes", "speed",
                                            "ansi", "sysop", "login_seconds", "drive_D"}));
  AnswerConfig got, defaults;
  got.door = defaults.door = "/usr/bin/kesto";
  got.programs = defaults.programs = "/usr/libexec/kesto";
  std::string error;
  ASSERT_TRUE(ParseAnswerConfig(uncommented, &got, &error)) << error << "\n" << uncommented;
  EXPECT_EQ(got.home, defaults.home);
  EXPECT_EQ(got.nodes, defaults.nodes);
  EXPECT_EQ(got.door, defaults.door);
  EXPECT_EQ(got.programs, defaults.programs);
  EXPECT_EQ(got.switches, defaults.switches);
  EXPECT_EQ(got.callers, defaults.callers);
  EXPECT_EQ(got.line, defaults.line);
  EXPECT_EQ(got.minutes, defaults.minutes);
  EXPECT_EQ(got.speed, defaults.speed);
  EXPECT_EQ(got.ansi, defaults.ansi);
  EXPECT_EQ(got.login_seconds, defaults.login_seconds);
}

// A new callers file is the service's group's, 0640; a rewritten one keeps its owner, group
// and mode, whoever rewrites it. (Giving files away takes root, as the sysop who runs
// kesto-callers is.)
TEST(CallersFileOwner, NewForTheServicesGroupOldKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner takes root";
  TempDir dir;
  const std::string path = (dir.path() / "callers").string();
  CallersFile f;
  f.Set("JOHN DOE", "$y$a$b$c");
  std::string error;
  ASSERT_TRUE(WriteCallersFile(path, f, &error, 4242)) << error;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_gid, 4242u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(chown(path.c_str(), 4343, 4444), 0);
  ASSERT_EQ(chmod(path.c_str(), 0660), 0);
  f.Set("SYSOP", "$y$d$e$f");
  ASSERT_TRUE(WriteCallersFile(path, f, &error, 4242)) << error;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4343u);
  EXPECT_EQ(st.st_gid, 4444u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(ReadHostFile(path), "$y$a$b$c JOHN DOE\n$y$d$e$f SYSOP\n");
}

}  // namespace
}  // namespace kesto
