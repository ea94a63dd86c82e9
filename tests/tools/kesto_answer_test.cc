// kesto-answer's pieces on their own: the configuration, what a caller's name may be, the
// node's GT.CNF and drop file byte for byte, the callers file and its hashes, the node locks
// and the log-in dialog on a scripted line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "kesto_answer/answer_config.h"
#include "kesto_answer/caller_name.h"
#include "kesto_answer/callers_file.h"
#include "kesto_answer/log_in.h"
#include "kesto_answer/login_failures.h"
#include "kesto_answer/node_files.h"
#include "kesto_answer/node_lock.h"
#include "kesto_answer/node_record.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

// The table fixes the accepted shape: one or two words with exactly one blank between them, 1 to
// 30 characters, no semicolon, no control characters. The \x82 row is a byte above ASCII and \x7f
// is DEL, so both sides of the printable range are tried.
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
  // Traced: CM 2, LN 1 and the old BB and LR go; the bare CR after LN 1 ends a line, so WB 1
  // survives and gets a CR LF. Lower-case cm 3 stays because keys match by exact case. LN 7 stands
  // after the Ctrl-Z and is not read. The node's four lines follow at the end, with 12 in LN.
  EXPECT_EQ(NodeHostConfig(board, 12, "C:\\GT"),
            "SN WALTER BRIGGS\r\nWB 1\r\ncm 3\r\nTP C:\\GT\\DOWNLOAD\r\n"
            "LN 12\r\nCM 1\r\nBB C:\\GT\r\nLR C:\\GT\r\n");
  // With an empty board file the result is just the four node lines.
  EXPECT_EQ(NodeHostConfig("", 1, "C:\\GT"), "LN 1\r\nCM 1\r\nBB C:\\GT\r\nLR C:\\GT\r\n");
}

TEST(NodeFiles, TheDropFileLineOfThisCall) {
  // std::tm counts years from 1900 and months from 0, so 126 and 2 give March 2026, written
  // 03-07-26.
  std::tm at{};
  at.tm_year = 126;
  at.tm_mon = 2;
  at.tm_mday = 7;
  at.tm_hour = 9;
  at.tm_min = 5;
  // Just the name and level are set here; ANSI, 38400 and the 60 minutes in the expected line come
  // from DropFileCaller's defaults.
  DropFileCaller john;
  john.name = "JOHN DOE";
  john.level = 'B';
  // The hour is padded with a blank, not a zero: 9:05 takes five columns, which explains the two
  // blanks before it.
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
  // A one-word name gets a semicolon in the second word's place, so the fields after it keep their
  // positions. The sysop mark joins the ANSI word with a comma and no blank, for the same reason.
  EXPECT_EQ(DropFileLine(sysop, at), "A SYSOP ; NOANSI,SY 9600 03-07-26 23:59 120 120 23:59\r\n");
}

// A line that does not parse is named by its number and matches nobody, and the file written
// back keeps it byte for byte between the lines around it.
void ExpectSkippedAndKept(const std::string& bad) {
  CallersFile f;
  std::string error;
  const std::string text = "# callers\n" + bad + "$y$j9T$abc$def SYSOP\n";
  ASSERT_TRUE(ParseCallersFile(text, &f, &error)) << bad;
  EXPECT_EQ(f.bad_lines, std::vector<int>{2}) << bad;
  EXPECT_EQ(f.Find("JOHN DOE"), nullptr) << bad;
  EXPECT_EQ(f.Find("JOHN"), nullptr) << bad;
  ASSERT_NE(f.Find("SYSOP"), nullptr) << bad;
  f.Set("SYSOP", "$y$new$salt$hash");
  f.Set("NEW ONE", "$y$a$b$c");
  EXPECT_EQ(f.Text(), "# callers\n" + bad + "$y$new$salt$hash SYSOP\n$y$a$b$c NEW ONE\n")
      << bad;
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
    ExpectSkippedAndKept(bad);
  }
}

TEST(CallersFile, SettingsAfterTheNameReadAndWrittenBack) {
  CallersFile f;
  std::string error;
  ASSERT_TRUE(ParseCallersFile("$y$a$b$c JOHN DOE;user=12;charset=utf-8\n$y$d$e$f SYSOP;charset=cp437\n"
                               "$y$g$h$i OLD CALLER\n",
                               &f, &error))
      << error;
  ASSERT_EQ(f.entries.size(), 3u);
  EXPECT_EQ(f.entries[0].name, "JOHN DOE");
  EXPECT_EQ(f.entries[0].user, 12);
  EXPECT_EQ(f.entries[0].charset, "utf-8");
  EXPECT_EQ(f.entries[1].user, 0);
  EXPECT_EQ(f.entries[1].charset, "cp437");
  EXPECT_EQ(f.entries[2].user, 0);
  EXPECT_EQ(f.entries[2].charset, "");
  EXPECT_EQ(f.Text(),
            "$y$a$b$c JOHN DOE;user=12;charset=utf-8\n$y$d$e$f SYSOP;charset=cp437\n"
            "$y$g$h$i OLD CALLER\n");
  for (const char* bad :
       {"$y$a$b$c JOHN DOE;\n", "$y$a$b$c JOHN DOE;user=\n", "$y$a$b$c JOHN DOE;user=0\n",
        "$y$a$b$c JOHN DOE;user=12x\n", "$y$a$b$c JOHN DOE;charset=latin1\n",
        "$y$a$b$c JOHN DOE;colour=red\n", "$y$a$b$c JOHN DOE;user\n", "$y$a$b$c ;user=1\n",
        "$y$a$b$c JOHN;DOE\n"}) {
    ExpectSkippedAndKept(bad);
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
  // A name without a hash is checked against a dummy one: no password matches that, not
  // even the one the dummy was made from.
  for (const char* any : {"", "no such caller", "x"}) {
    EXPECT_FALSE(PasswordMatches(any, "")) << any;
    EXPECT_FALSE(PasswordMatches(any, "$y$")) << any;
  }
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
  // But never a mode that lets others read the hashes, or anyone run them.
  ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  ASSERT_TRUE(WriteCallersFile(path, f, &error)) << error;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  CallersFile back;
  ASSERT_TRUE(ReadCallersFile(path, false, &back, &error)) << error;
  EXPECT_EQ(back.Text(), "$y$a$b$c JOHN DOE\n$y$d$e$f SYSOP\n");
  // Nothing but the file is left in the directory.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

// A rewrite that fails leaves the old file as it was and no new file beside it: when the
// disk is full (a file size limit here) and when the rename cannot be done.
TEST(CallersFile, AFailedWriteLeavesNoTemporaryFile) {
  CallersFile f;
  for (int i = 0; i < 50; ++i) f.Set("CALLER " + std::to_string(i), "$y$j9T$salt$hash");
  for (const bool disk_full : {true, false}) {
    SCOPED_TRACE(disk_full ? "disk full" : "rename fails");
    TempDir dir;
    const std::string path = (dir.path() / "callers").string();
    if (disk_full) {
      dir.Write("callers", "$y$a$b$c OLD ONE\n");
    } else {
      dir.Write("callers/in-the-way", "");  // a directory of that name: rename cannot replace it
    }
    const pid_t child = fork();
    if (child == 0) {
      if (disk_full) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
      }
      std::string error;
      _exit(WriteCallersFile(path, f, &error) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"callers"});
    if (disk_full) {
      EXPECT_EQ(dir.Read("callers"), "$y$a$b$c OLD ONE\n");
    }
  }
}

// Failed log-ins by address: more than ten within fifteen minutes refuse the address for
// fifteen minutes; older ones drop out; the table stays bounded whatever calls.
TEST(LoginFailures, TheLockOutCountsRecentFailuresOfOneAddress) {
  std::vector<AddressFailures> all;
  const int64_t t = 1800000000;
  for (int i = 0; i < kFailuresAllowed; ++i) {
    EXPECT_FALSE(AddFailure(&all, "192.0.2.7", t + i)) << i;
  }
  EXPECT_FALSE(AddressLockedOut(all, "192.0.2.7", t + 10));
  EXPECT_FALSE(AddFailure(&all, "198.51.100.1", t + 10));  // another address: its own count
  EXPECT_TRUE(AddFailure(&all, "192.0.2.7", t + 11));      // the eleventh
  EXPECT_TRUE(AddressLockedOut(all, "192.0.2.7", t + 11));
  EXPECT_TRUE(AddressLockedOut(all, "192.0.2.7", t + 11 + kLockOutSeconds - 1));
  EXPECT_FALSE(AddressLockedOut(all, "192.0.2.7", t + 11 + kLockOutSeconds));
  EXPECT_FALSE(AddressLockedOut(all, "198.51.100.1", t + 11));
  EXPECT_EQ(EncodeLoginFailures(ParseLoginFailures(EncodeLoginFailures(all))),
            EncodeLoginFailures(all));
  // Failures spread wider than the window never add up to a lock-out.
  std::vector<AddressFailures> slow;
  for (int i = 0; i < 40; ++i) {
    EXPECT_FALSE(AddFailure(&slow, "192.0.2.8", t + i * (kFailureWindowSeconds / 10 + 1))) << i;
  }
  EXPECT_LE(slow.at(0).times.size(), static_cast<size_t>(kFailuresAllowed));

  // The file's text, laid out by hand: comment, then address, refused-until, failure times.
  const std::vector<AddressFailures> read = ParseLoginFailures(
      "# comment\n192.0.2.7 1800000900 1800000001 1800000002\nnot a line\n::1 0 5\n"
      "192.0.2.9 x 1\n\n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].address, "192.0.2.7");
  EXPECT_EQ(read[0].locked_until, 1800000900);
  EXPECT_EQ(read[0].times, (std::vector<int64_t>{1800000001, 1800000002}));
  EXPECT_EQ(read[1].address, "::1");
  EXPECT_EQ(EncodeLoginFailures({{"::1", 0, {5, 6}}}),
            "# kesto-answer: failed log-ins: address, refused until, failure times\n::1 0 5 6\n");

  // Many addresses: the table keeps its size, refused addresses longest.
  std::vector<AddressFailures> many;
  for (int i = 0; i <= kFailuresAllowed; ++i) AddFailure(&many, "203.0.113.1", t);
  for (size_t i = 0; i < 3 * kMaxAddresses; ++i) {
    AddFailure(&many, "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                          "." + std::to_string(i % 256),
               t + 1 + static_cast<int64_t>(i % 100));
  }
  EXPECT_EQ(many.size(), kMaxAddresses);
  EXPECT_TRUE(AddressLockedOut(many, "203.0.113.1", t + 1));
  EXPECT_LT(EncodeLoginFailures(many).size(), 1u << 20);

  EXPECT_EQ(AddressWithoutPort("192.0.2.7:40312"), "192.0.2.7");
  EXPECT_EQ(AddressWithoutPort("[2001:db8::1]:40312"), "2001:db8::1");
  EXPECT_EQ(AddressWithoutPort("local"), "local");
}

// The state file under its lock: failures from several processes at once all count.
TEST(LoginFailures, TheStateFileCountsEveryCallsFailures) {
  TempDir dir;
  const std::string path = (dir.path() / "failures").string();
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      bool locked = false;
      std::string error;
      bool ok = true;
      for (int k = 0; k < 20; ++k) {
        ok = ok && LoginFailureFile(path).RecordFailure("192.0.2." + std::to_string(k % 2),
                                                        std::time(nullptr), &locked, &error);
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t c : children) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  bool locked = false;
  std::string error;
  ASSERT_TRUE(LoginFailureFile(path).LockedOut("192.0.2.0", std::time(nullptr), &locked, &error))
      << error;
  EXPECT_TRUE(locked);
  const std::vector<AddressFailures> all = ParseLoginFailures(dir.Read("failures"));
  ASSERT_EQ(all.size(), 2u);
  // 60 failures each, of which the file keeps the last eleven.
  EXPECT_EQ(all[0].times.size(), static_cast<size_t>(kFailuresAllowed + 1));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(LoginFailureFile((dir.path() / "none" / "f").string())
                   .LockedOut("192.0.2.0", 0, &locked, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(NodeLock, TheLowestFreeNodeAndNeverOneInUse) {
  TempDir dir;
  // One path function serves the locks and the probes, so TakeLowest and NodeLockFree speak of the
  // same file for a given node number.
  auto path = [&](int n) { return (dir.path() / ("NODE" + std::to_string(n))).string(); };
  std::string error;
  NodeLock a, b, c, d;
  ASSERT_TRUE(a.TakeLowest(3, path, &error)) << error;
  ASSERT_TRUE(b.TakeLowest(3, path, &error)) << error;
  ASSERT_TRUE(c.TakeLowest(3, path, &error)) << error;
  EXPECT_EQ(a.node(), 1);
  EXPECT_EQ(b.node(), 2);
  EXPECT_EQ(c.node(), 3);
  // Nodes 1 to 3 are held by a, b and c, so the fourth taker fails. A caller of TakeLowest has to
  // look at the error text to tell a full board from a real failure.
  EXPECT_FALSE(d.TakeLowest(3, path, &error));
  EXPECT_EQ(error, "");  // all in use is no error
  EXPECT_FALSE(NodeLockFree(path(2)));
  b.Release();
  // The probe must not keep the lock it tests: d takes node 2 right after this line.
  EXPECT_TRUE(NodeLockFree(path(2)));
  ASSERT_TRUE(d.TakeLowest(3, path, &error));
  EXPECT_EQ(d.node(), 2);
  // A call that dies holding node 1 gives it back with its death.
  a.Release();
  // Node 1 was released just before, so the child can take it. Its exit code tells the parent
  // whether it did; otherwise a free node 1 afterwards would prove nothing.
  const pid_t child = fork();
  if (child == 0) {
    NodeLock mine;
    std::string e;
    // _exit runs no destructors, so mine is not released by its own code and the process's end has
    // to do it. It also keeps the child from cleaning up the parent's TempDir or running the rest
    // of the tests.
    _exit(mine.Take(1, path(1), &e) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(NodeLockFree(path(1)));
  NodeLock again;
  ASSERT_TRUE(again.TakeLowest(3, path, &error));
  // d still holds 2 and c holds 3, so node 1 is the only one left to get.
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
  // Returns the number of bytes, 0 for a scripted time-out and -1 once the script has run out. The
  // time limit is ignored, so the silence cases finish at once.
  long Read(unsigned char* buf, size_t len, int) override {
    if (pieces_.empty()) return -1;  // hung up
    std::string p = pieces_.front();
    pieces_.pop_front();
    if (p.size() > len) {
      // A piece longer than the buffer is handed out in parts. The rest goes back to the front
      // before p is cut: with len 1, JOHN gives J and leaves OHN for the next call.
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
  // Collects everything the dialog writes, which is the caller's screen.
  std::string shown;

 private:
  std::deque<std::string> pieces_;
};

LogInLimits QuickLimits() {
  LogInLimits limits;
  limits.seconds = 5;
  limits.wrong_delay_ms = 0;
  return limits;
}

TEST(LogIn, ThreeTriesNameEchoedPasswordNever) {
  const auto check = [](const std::string& name, const std::string& password,
                        std::string* spelling) {
    *spelling = "JOHN DOE";
    return name == "JOHN DOE" && password == "s3cret" ? LogInVerdict::kAccepted
                                                      : LogInVerdict::kWrong;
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
    EXPECT_EQ(RunLogIn(line, QuickLimits(), check, &name), c.result);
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

// What is typed is capped: a megabyte of password reaches the check as its first
// kMaxTypedPassword characters, a long name as its first kMaxTypedName.
TEST(LogIn, TypedNameAndPasswordAreCapped) {
  std::string seen_name, seen_password;
  const auto check = [&](const std::string& name, const std::string& password, std::string*) {
    seen_name = name;
    seen_password = password;
    return LogInVerdict::kAccepted;
  };
  std::deque<std::string> keys = {std::string(200, 'N') + "\r", std::string(kMaxTypedPassword, 'p')};
  for (int i = 0; i < 4096; ++i) keys.push_back(std::string(256, 'q'));  // a megabyte more
  keys.push_back("\r");
  ScriptedLine line(keys);
  std::string name;
  EXPECT_EQ(RunLogIn(line, QuickLimits(), check, &name), LogInResult::kAccepted);
  EXPECT_EQ(seen_name, std::string(kMaxTypedName, 'N'));
  EXPECT_EQ(seen_password, std::string(kMaxTypedPassword, 'p'));
}

// A wrong password waits before the next prompt, and that wait is not the caller's time;
// a check that locks the caller's address out ends the dialog at once.
TEST(LogIn, WrongPasswordsWaitAndALockOutEndsTheDialog) {
  int checks = 0;
  const auto check = [&](const std::string&, const std::string&, std::string*) {
    return ++checks == 2 ? LogInVerdict::kLockedOut : LogInVerdict::kWrong;
  };
  ScriptedLine line({"A\r", "a\r", "B\r", "b\r", "C\r", "c\r"});
  LogInLimits limits;
  limits.seconds = 5;
  limits.wrong_delay_ms = 300;
  std::string name;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(RunLogIn(line, limits, check, &name), LogInResult::kLockedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(line.shown, "\r\nName: A\r\nPassword: \r\nWrong name or password.\r\n"
                        "\r\nName: B\r\nPassword: \r\n");
}

TEST(NodeRecord, WhoIsOnANodeWhileItsLockIsHeld) {
  NodeCaller who;
  who.pid = 4242;
  who.caller = "JOHN DOE";
  who.user = 7;
  who.since = "2027-01-04T10:07:29+00:00";
  who.address = "127.0.0.1:40000";
  who.line = "telnet";
  const std::string text = EncodeNodeCaller(who);
  EXPECT_EQ(text,
            "pid=4242\ncaller=JOHN DOE\nuser=7\nsince=2027-01-04T10:07:29+00:00\n"
            "address=127.0.0.1:40000\nline=telnet\n");
  NodeCaller back;
  ASSERT_TRUE(ParseNodeCaller("line=ssh\nnew=key\ncaller=SYSOP\nuser=x\npid=9\n", &back));
  EXPECT_EQ(back.caller, "SYSOP");
  EXPECT_EQ(back.line, "ssh");
  EXPECT_EQ(back.pid, 9);
  EXPECT_EQ(back.user, 0);  // not a number: unknown
  EXPECT_FALSE(ParseNodeCaller("pid=9\n", &back));
  // A value never makes a line of its own.
  who.caller = "A\nline=raw";
  ASSERT_TRUE(ParseNodeCaller(EncodeNodeCaller(who), &back));
  EXPECT_EQ(back.line, "telnet");

  TempDir dir;
  auto path = [&](int n) { return (dir.path() / ("NODE" + std::to_string(n) + ".LCK")).string(); };
  std::string error;
  NodeLock one, two;
  ASSERT_TRUE(one.TakeLowest(3, path, &error)) << error;
  ASSERT_TRUE(two.TakeLowest(3, path, &error)) << error;
  who.caller = "JOHN DOE";
  two.Describe(who);
  one.Release();
  const std::vector<OnlineNode> on = ReadOnlineNodes(3, path);
  ASSERT_EQ(on.size(), 1u);  // node 1's file is there, but nobody holds it
  EXPECT_EQ(on[0].node, 2);
  EXPECT_EQ(on[0].who.caller, "JOHN DOE");
  EXPECT_EQ(on[0].who.since, "2027-01-04T10:07:29+00:00");
  two.Release();
  EXPECT_TRUE(ReadOnlineNodes(3, path).empty());
  const std::string stamp = LocalIsoTime(0);
  ASSERT_EQ(stamp.size(), 25u) << stamp;
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[22], ':');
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
  // Runs one command and returns its exit status. The password goes through a file on standard
  // input, rewritten for each run, and so stays off the command line.
  auto run = [&](const std::string& args, const std::string& password) {
    etc.Write("pw", password);
    return testing::Shell("'" + testing::ProgramPath("kesto-callers") + "' --config '" + config +
                          "' " + args + " < '" + etc.str() + "/pw' 2>/dev/null");
  };
  // Gives an empty string for a caller who is not in the file, which PasswordMatches refuses for
  // the passwords tried here.
  auto hash_of = [&](const std::string& name) {
    CallersFile f;
    std::string error;
    EXPECT_TRUE(ReadCallersFile(callers, true, &f, &error)) << error;
    const std::string* h = f.Find(name);
    return h == nullptr ? std::string() : *h;
  };
  EXPECT_EQ(run("add 'john doe'", "first\n"), 0);  // stored as USER.CTL spells it
  EXPECT_TRUE(PasswordMatches("first", hash_of("JOHN DOE")));
  // Status 1 is a request refused, status 2 a command line that makes no sense: a missing name or
  // an unknown command.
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
  // The refused commands above must leave the stored hash alone, above all the second add and the
  // passwd without a password.
  EXPECT_TRUE(PasswordMatches("first", hash_of("JOHN DOE")));
  // The password ends in CR LF here; the CR must not become part of it.
  EXPECT_EQ(run("passwd 'JOHN DOE'", "second\r\n"), 0);
  EXPECT_TRUE(PasswordMatches("second", hash_of("JOHN DOE")));
  EXPECT_FALSE(PasswordMatches("first", hash_of("JOHN DOE")));
  EXPECT_EQ(run("remove 'JOHN DOE'", ""), 0);
  EXPECT_EQ(hash_of("JOHN DOE"), "");
}

}  // namespace
}  // namespace kesto
