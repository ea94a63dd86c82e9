// kesto-answer's pieces on their own: the configuration, what a caller's name may be, the
// node's GT.CNF and drop file byte for byte, the callers file and its hashes, the node locks
// and the log-in dialog on a scripted line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "kesto_answer/answer_config.h"
#include "kesto_answer/caller_name.h"
#include "kesto_answer/callers_file.h"
#include "kesto_answer/log_in.h"
#include "kesto_answer/node_files.h"
#include "kesto_answer/node_lock.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

TEST(CallerName, OnlyWhatTheDropFileAndTheLogCanCarry) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"JOHN DOE", true},
      {"SYSOP", true},
      {"O'BRIEN $HOME", true},  // never a shell word: argv and files carry it
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", true},    // 30
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ12345", false},  // 31
      {"", false},
      {"MARY ANN SMITH", false},  // the drop file holds two words
      {"JOHN  DOE", false},
      {" JOHN", false},
      {"JOHN ", false},
      {"JOHN;", false},  // ";" marks a one-word name in the drop file
      {"JOHN\tDOE", false},
      {"JOHN\nDOE", false},
      {"../ETC", true},  // a name is never a path; the dot and slash are only letters
      {"J\x82RG", false},
      {"JOHN\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidCallerName(c.name), c.valid) << c.name;
}

TEST(AnswerConfig, EveryKeyAndTheDefaults) {
  AnswerConfig c;
  std::string error;
  ASSERT_TRUE(ParseAnswerConfig("# a comment\n\nboard = /srv/bbs\n", &c, &error)) << error;
  EXPECT_EQ(c.board, "/srv/bbs");
  EXPECT_EQ(c.home, "C:\\GT");
  EXPECT_EQ(c.nodes, 4);
  EXPECT_EQ(c.callers, "/etc/kesto/callers");
  EXPECT_EQ(c.line, LineKind::kRaw);
  EXPECT_EQ(c.login_seconds, 60);
  EXPECT_EQ(c.minutes, 60);
  EXPECT_EQ(c.idle_minutes, 10);

  AnswerConfig all;
  ASSERT_TRUE(ParseAnswerConfig(
                  "board = /srv/bbs\r\nhome = D:\\BBS\nnodes = 999\ndoor = /opt/kesto\n"
                  "programs = /opt/lib\nswitches = HW\ncallers = /etc/c\nline = ssh\n"
                  "minutes = 90\nspeed = 9600\nansi = no\nsysop = WALTER BRIGGS\nsysop = X\n"
                  "login_seconds = 30\ndrive_D = /srv/d\nidle_minutes = 2.5\n",
                  &all, &error))
      << error;
  EXPECT_EQ(all.home, "D:\\BBS");
  EXPECT_EQ(all.nodes, 999);
  EXPECT_EQ(all.door, "/opt/kesto");
  EXPECT_EQ(all.programs, "/opt/lib");
  EXPECT_EQ(all.switches, "HW");
  EXPECT_EQ(all.callers, "/etc/c");
  EXPECT_EQ(all.line, LineKind::kSsh);
  EXPECT_EQ(all.minutes, 90);
  EXPECT_EQ(all.idle_minutes, 2.5);
  EXPECT_EQ(all.speed, 9600);
  EXPECT_FALSE(all.ansi);
  EXPECT_EQ(all.sysops, (std::vector<std::string>{"WALTER BRIGGS", "X"}));
  EXPECT_EQ(all.login_seconds, 30);
  EXPECT_EQ(all.drives, (std::map<char, std::string>{{'D', "/srv/d"}}));
}

TEST(AnswerConfig, MistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"nodes = 4\n", "no board line"},
      {"board = srv/bbs\n", "line 1: board must be an absolute host directory"},
      {"board = /b\nnodes = 0\n", "line 2: nodes must be 1 to 999"},
      {"board = /b\nnodes = 1000\n", "line 2: nodes must be 1 to 999"},
      {"board = /b\nnodes = 4x\n", "line 2: nodes must be 1 to 999"},
      {"board = /b\n\nline = ssl\n", "line 3: line must be raw, telnet or ssh"},
      {"board = /b\nswitches = HX\n", "line 2: switches takes the door's switch letters only"},
      {"board = /b\nnode = 4\n", "line 2: unknown key \"node\""},
      {"board = /b\ndrive_C = /c\n", "line 2: unknown key \"drive_C\""},
      {"board = /b\nansi\n", "line 2: not \"key = value\""},
      {"board = /b\nspeed = 70000\n", "line 2: speed must be 300 to 65535"},
      {"board = /b\nminutes = 0\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nminutes = 0.04\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nminutes = .5\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nminutes = 1.\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nminutes = 1.2345\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nminutes = 1,5\n", "line 2: minutes must be 0.05 to 32767"},
      {"board = /b\nidle_minutes = -1\n",
       "line 2: idle_minutes must be 0 (no limit) or up to 32767"},
      {"board = /b\nidle_minutes = 32768\n",
       "line 2: idle_minutes must be 0 (no limit) or up to 32767"},
  };
  for (const auto& c : cases) {
    AnswerConfig config;
    std::string error;
    EXPECT_FALSE(ParseAnswerConfig(c.text, &config, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(NodeFiles, TheBoardsHostConfigWithTheNodesLines) {
  // CM, LN, BB and LR of the board's file are replaced, everything else stays, in order; a
  // Ctrl-Z ends the file, an LF after a CR belongs to the line end.
  const std::string board =
      "SN WALTER BRIGGS\r\nCM 2\r\nLN 1\rWB 1\r\nBB C:\\OLD\r\nLR C:\\OLD\r\ncm 3\r\n"
      "TP C:\\GT\\DOWNLOAD\r\n\x1aLN 7\r\n";
  EXPECT_EQ(NodeHostConfig(board, 12, "C:\\GT"),
            "SN WALTER BRIGGS\r\nWB 1\r\ncm 3\r\nTP C:\\GT\\DOWNLOAD\r\n"
            "LN 12\r\nCM 1\r\nBB C:\\GT\r\nLR C:\\GT\r\n");
  EXPECT_EQ(NodeHostConfig("", 1, "C:\\GT"), "LN 1\r\nCM 1\r\nBB C:\\GT\r\nLR C:\\GT\r\n");
}

TEST(NodeFiles, TheDropFileLineOfThisCall) {
  std::tm at{};
  at.tm_year = 126;
  at.tm_mon = 2;
  at.tm_mday = 7;
  at.tm_hour = 9;
  at.tm_min = 5;
  DropFileCaller john;
  john.name = "JOHN DOE";
  john.level = 'B';
  EXPECT_EQ(DropFileLine(john, at), "B JOHN DOE ANSI 38400 03-07-26  9:05 60 60  9:05\r\n");
  DropFileCaller sysop;
  sysop.name = "SYSOP";
  sysop.level = 'A';
  sysop.sysop = true;
  sysop.ansi = false;
  sysop.speed = 9600;
  sysop.minutes = 120;
  at.tm_hour = 23;
  at.tm_min = 59;
  EXPECT_EQ(DropFileLine(sysop, at), "A SYSOP ; NOANSI,SY 9600 03-07-26 23:59 120 120 23:59\r\n");
}

TEST(CallersFile, LinesCommentsAndHashes) {
  CallersFile f;
  std::string error;
  ASSERT_TRUE(ParseCallersFile("# board callers\n$y$j9T$abc$def JOHN DOE\n\n$y$x$y$z SYSOP\n", &f,
                               &error))
      << error;
  ASSERT_NE(f.Find("JOHN DOE"), nullptr);
  EXPECT_EQ(*f.Find("JOHN DOE"), "$y$j9T$abc$def");
  EXPECT_EQ(f.Find("john doe"), nullptr);  // the name is kept as USER.CTL spells it
  f.Set("SYSOP", "$y$new$salt$hash");
  EXPECT_TRUE(f.Remove("JOHN DOE"));
  EXPECT_FALSE(f.Remove("JOHN DOE"));
  f.Set("NEW ONE", "$y$a$b$c");
  EXPECT_EQ(f.Text(), "# board callers\n\n$y$new$salt$hash SYSOP\n$y$a$b$c NEW ONE\n");
  for (const char* bad : {"$y$abc JOHN  DOE\n", "nohash JOHN\n", "$y$abc\n", "$y$a\tb JOHN\n"}) {
    EXPECT_FALSE(ParseCallersFile(bad, &f, &error)) << bad;
  }
}

TEST(CallersFile, PasswordsMatchOnlyTheirOwnHash) {
  const std::string hash = HashPassword("harbor light");
  ASSERT_EQ(hash.rfind("$y$", 0), 0u) << hash;
  EXPECT_NE(HashPassword("harbor light"), hash);  // a fresh salt each time
  EXPECT_TRUE(PasswordMatches("harbor light", hash));
  for (const char* wrong : {"harbor ligh", "harbor light ", "Harbor light", ""}) {
    EXPECT_FALSE(PasswordMatches(wrong, hash)) << wrong;
  }
  EXPECT_FALSE(PasswordMatches("", ""));
  EXPECT_FALSE(PasswordMatches("harbor light", hash.substr(0, hash.size() - 1)));
  EXPECT_FALSE(PasswordMatches("x", "not a hash"));
}

TEST(CallersFile, WrittenWholeWithAModeForTheBoardOnly) {
  TempDir dir;
  const std::string path = (dir.path() / "callers").string();
  CallersFile f;
  f.Set("JOHN DOE", "$y$a$b$c");
  std::string error;
  ASSERT_TRUE(WriteCallersFile(path, f, &error)) << error;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  f.Set("SYSOP", "$y$d$e$f");
  ASSERT_TRUE(WriteCallersFile(path, f, &error)) << error;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // the sysop's choice of mode stays
  CallersFile back;
  ASSERT_TRUE(ReadCallersFile(path, false, &back, &error)) << error;
  EXPECT_EQ(back.Text(), "$y$a$b$c JOHN DOE\n$y$d$e$f SYSOP\n");
  // Nothing but the file is left in the directory.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

TEST(NodeLock, TheLowestFreeNodeAndNeverOneInUse) {
  TempDir dir;
  auto path = [&](int n) { return (dir.path() / ("NODE" + std::to_string(n))).string(); };
  std::string error;
  NodeLock a, b, c, d;
  ASSERT_TRUE(a.TakeLowest(3, path, &error)) << error;
  ASSERT_TRUE(b.TakeLowest(3, path, &error)) << error;
  ASSERT_TRUE(c.TakeLowest(3, path, &error)) << error;
  EXPECT_EQ(a.node(), 1);
  EXPECT_EQ(b.node(), 2);
  EXPECT_EQ(c.node(), 3);
  EXPECT_FALSE(d.TakeLowest(3, path, &error));
  EXPECT_EQ(error, "");  // all in use is no error
  EXPECT_FALSE(NodeLockFree(path(2)));
  b.Release();
  EXPECT_TRUE(NodeLockFree(path(2)));
  ASSERT_TRUE(d.TakeLowest(3, path, &error));
  EXPECT_EQ(d.node(), 2);
  // A call that dies holding node 1 gives it back with its death.
  a.Release();
  const pid_t child = fork();
  if (child == 0) {
    NodeLock mine;
    std::string e;
    _exit(mine.Take(1, path(1), &e) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(NodeLockFree(path(1)));
  NodeLock again;
  ASSERT_TRUE(again.TakeLowest(3, path, &error));
  EXPECT_EQ(again.node(), 1);
  // A node whose lock file cannot be made is an error, not "busy".
  NodeLock none;
  EXPECT_FALSE(none.Take(4, (dir.path() / "missing" / "NODE4").string(), &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// A caller's keys, in the pieces the line delivers them; an empty piece is a time-out.
class ScriptedLine : public CallerLine {
 public:
  explicit ScriptedLine(std::deque<std::string> pieces) : pieces_(std::move(pieces)) {}
  long Read(unsigned char* buf, size_t len, int) override {
    if (pieces_.empty()) return -1;  // hung up
    std::string p = pieces_.front();
    pieces_.pop_front();
    if (p.size() > len) {
      pieces_.push_front(p.substr(len));
      p.resize(len);
    }
    std::copy(p.begin(), p.end(), buf);
    return static_cast<long>(p.size());
  }
  bool Write(const void* data, size_t len) override {
    shown.append(static_cast<const char*>(data), len);
    return true;
  }
  int RunDoor(const std::function<pid_t(int, int)>&, const std::function<int(pid_t)>&) override {
    return -1;
  }
  std::string shown;

 private:
  std::deque<std::string> pieces_;
};

TEST(LogIn, ThreeTriesNameEchoedPasswordNever) {
  const auto check = [](const std::string& name, const std::string& password,
                        std::string* spelling) {
    *spelling = "JOHN DOE";
    return name == "JOHN DOE" && password == "s3cret";
  };
  const struct {
    const char* what;
    std::deque<std::string> keys;
    LogInResult result;
    const char* ends_with;
  } cases[] = {
      {"first try", {"JOHN DOE\r", "s3cret\r"}, LogInResult::kAccepted, "Password: \r\n"},
      {"CR LF and CR NUL line ends", {"JOHN DOE\r\n", std::string("x\r\0", 3), "JOHN DOE\r", "\ns3cret\r"},
       LogInResult::kAccepted, "Password: \r\n"},
      {"backspace and DEL", {"JOHN DOX\bE\r", "s3crex\x7ft\r"}, LogInResult::kAccepted,
       "Password: \r\n"},
      {"third try", {"JOHN DOE\r", "a\r", "JOHN DOE\r", "b\r", "JOHN DOE\r", "s3cret\r"},
       LogInResult::kAccepted, "Password: \r\n"},
      {"three wrong", {"JOHN DOE\r", "a\r", "JOHN DOE\r", "b\r", "JOHN DOE\r", "s3cre\r"},
       LogInResult::kRefused, "Wrong name or password.\r\nToo many tries. Goodbye.\r\n"},
      {"silence", {""}, LogInResult::kTimeUp, "Name: \r\nTime is up. Goodbye.\r\n"},
      {"silence at the password", {"JOHN DOE\r", "s3c", ""}, LogInResult::kTimeUp,
       "Password: \r\nTime is up. Goodbye.\r\n"},
      {"hang-up", {"JOHN"}, LogInResult::kHungUp, "Name: JOHN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line(c.keys);
    std::string name;
    EXPECT_EQ(RunLogIn(line, 5, check, &name), c.result);
    EXPECT_TRUE(line.shown.ends_with(c.ends_with)) << line.shown;
    EXPECT_EQ(line.shown.find("s3cre"), std::string::npos) << line.shown;  // never echoed
    if (c.result == LogInResult::kAccepted) {
      EXPECT_EQ(name, "JOHN DOE");
    }
    if (std::string(c.what) == "first try") {
      EXPECT_EQ(line.shown, "\r\nName: JOHN DOE\r\nPassword: \r\n");
    }
  }
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

// kesto-callers on a sample board: only USER.CTL's callers, each once; passwd and remove
// only for a caller in the file; the password from a line of standard input.
TEST(KestoCallers, KeepsTheCallersFileForUserCtlCallersOnly) {
  TempDir board, etc;
  ASSERT_EQ(testing::Shell("'" + testing::ProgramPath("kesto-sample-board") + "' '" + board.str() +
                           "' --areas 1 --messages 1 >/dev/null"),
            0);
  const std::string config = (etc.path() / "answer.conf").string();
  const std::string callers = (etc.path() / "callers").string();
  etc.Write("answer.conf", "board = " + board.str() + "\ncallers = " + callers + "\n");
  auto run = [&](const std::string& args, const std::string& password) {
    etc.Write("pw", password);
    return testing::Shell("'" + testing::ProgramPath("kesto-callers") + "' --config '" + config +
                          "' " + args + " < '" + etc.str() + "/pw' 2>/dev/null");
  };
  auto hash_of = [&](const std::string& name) {
    CallersFile f;
    std::string error;
    EXPECT_TRUE(ReadCallersFile(callers, true, &f, &error)) << error;
    const std::string* h = f.Find(name);
    return h == nullptr ? std::string() : *h;
  };
  EXPECT_EQ(run("add 'john doe'", "first\n"), 0);  // stored as USER.CTL spells it
  EXPECT_TRUE(PasswordMatches("first", hash_of("JOHN DOE")));
  const struct {
    const char* args;
    const char* password;
    int status;
  } cases[] = {
      {"add 'JOHN DOE'", "again\n", 1},     // there already
      {"add 'NOBODY HERE'", "x\n", 1},      // not in USER.CTL
      {"add 'JOHN;DOE'", "x\n", 1},         // not a caller's name
      {"passwd 'JOHN DOE'", "", 1},         // no password given
      {"passwd 'NOBODY HERE'", "x\n", 1},
      {"remove 'SOMEONE ELSE'", "", 1},
      {"add", "", 2},
      {"rename 'JOHN DOE'", "", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.args, c.password), c.status) << c.args;
  EXPECT_TRUE(PasswordMatches("first", hash_of("JOHN DOE")));
  EXPECT_EQ(run("passwd 'JOHN DOE'", "second\r\n"), 0);
  EXPECT_TRUE(PasswordMatches("second", hash_of("JOHN DOE")));
  EXPECT_FALSE(PasswordMatches("first", hash_of("JOHN DOE")));
  EXPECT_EQ(run("remove 'JOHN DOE'", ""), 0);
  EXPECT_EQ(hash_of("JOHN DOE"), "");
}

}  // namespace
}  // namespace kesto
