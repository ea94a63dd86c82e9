// Callers as today's clients call: a person at a terminal (a tmux pane) types `ssh` to a real
// sshd set up as the sysop's guide says, or `telnet`, and presses the keys. What reaches the
// pane is checked byte for byte (tmux's pipe-pane) and as the screen shows it: UTF-8 glyphs
// for a caller whose locale is UTF-8, the code page 437 bytes for one without, and the callers
// file's setting over either. Goodbye ends the call within two seconds; Zmodem both ways with
// lrzsz through zssh leaves no protocol text on the screen; a caller without a key logs in
// with name and password through the shared account.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kPassword[] = "harbor-light-7";
constexpr int kScreenMs = 30000;

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The sysop's good-bye screen, box art in code page 437.
const std::string kGoodbye = "\xC9\xCD\xCD\xCD\xCD\xCD\xBB\r\n\xBA BYE \xBA\r\n\xC8\xCD\xCD\xCD\xCD\xCD\xBC\r\n";
const std::string kGoodbyeUtf8 =
    "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97\r\n"
    "\xE2\x95\x91 BYE \xE2\x95\x91\r\n"
    "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D\r\n";
// The start-up spinner's mark, as each terminal gets it.
const std::string kSpinnerCp437 = "\xDB\b \b";
const std::string kSpinnerUtf8 = "\xE2\x96\x88\b \b";

// A terminal of its own (one tmux server, UTF-8 forced), every byte that reaches its pane
// recorded as it arrives.
class Pane {
 public:
  explicit Pane(const fs::path& dir)
      : tmux_("tmux -u -S " + Quoted((dir / "tmux.sock").string()) + " -f /dev/null"),
        raw_(dir / "pane.raw") {}
  ~Pane() { testing::Shell(tmux_ + " kill-server 2>/dev/null"); }

  // Runs command in the pane once its bytes are recorded, then a mark once it has ended.
  bool Start(const std::string& command) {
    const std::string go = (raw_.parent_path() / "go").string();
    if (testing::Shell("LANG=C.UTF-8 " + tmux_ + " new-session -d -x 100 -y 45 " +
                       Quoted("until [ -e " + Quoted(go) + " ]; do sleep 0.05; done; " + command +
                              "; echo CALL-ENDED; sleep 600")) != 0 ||
        testing::Shell(tmux_ + " pipe-pane -O " + Quoted("cat >> " + Quoted(raw_.string()))) != 0) {
      return false;
    }
    return testing::Shell("touch " + Quoted(go)) == 0;
  }
  // Keys as a person presses them: the text, then Enter.
  void Type(const std::string& text) {
    if (!text.empty()) testing::Shell(tmux_ + " send-keys -l " + Quoted(text));
    testing::Shell(tmux_ + " send-keys Enter");
  }
  void Key(const std::string& name) { testing::Shell(tmux_ + " send-keys " + name); }
  std::string Screen() {
    const fs::path out = raw_.parent_path() / "screen.txt";
    testing::Shell(tmux_ + " capture-pane -p -S -200 > " + Quoted(out.string()) + " 2>/dev/null");
    return ReadHostFile(out);
  }
  std::string Raw() const { return ReadHostFile(raw_); }
  // Waits until the bytes that reached the pane hold text (after from).
  ::testing::AssertionResult WaitRaw(const std::string& text, size_t from = 0,
                                     int ms = kScreenMs) {
    if (testing::WaitFor([&] { return Raw().find(text, from) != std::string::npos; }, ms)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "never reached the pane: " << text << "\n" << Screen();
  }

 private:
  std::string tmux_;
  fs::path raw_;
};

class CallerTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the shared account needs a mount namespace (root)";
    for (const char* tool : {"tmux", "ssh", "/usr/sbin/sshd", "unshare", "zssh", "sz", "rz"}) {
      if (testing::Shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    if (!fs::is_directory("/run/sshd") && mkdir("/run/sshd", 0755) != 0) {
      GTEST_SKIP() << "sshd cannot run here: no /run/sshd";
    }
    SampleBoardOptions o;
    o.areas = 2;
    o.messages_per_area = 40;
    o.local = false;
    o.com_port = 1;
    std::string error;
    ASSERT_TRUE(WriteSampleBoard(board_.str(), o, &layout_, &error)) << error;
    board_.Write("GT/GTBYE.CBS", kGoodbye);
    config_ = (etc_.path() / "answer.conf").string();
    log_ = (etc_.path() / "answer.log").string();
    etc_.Write("answer.conf", "board = " + board_.str() + "\ncallers = " +
                                  (etc_.path() / "callers").string() +
                                  "\nlogin_failures = " + (etc_.path() / "failures").string() +
                                  "\nnodes = 2\nswitches = HW\ndoor = " +
                                  testing::ProgramPath("kesto") +
                                  "\nprograms = " + fs::path(testing::ProgramPath("kesto")).parent_path().string() +
                                  "\nlogin_seconds = 60\n");
    ASSERT_EQ(Callers("add 'JOHN DOE'", std::string(kPassword) + "\n"), 0);
    ASSERT_NO_FATAL_FAILURE(StartSshd());
  }
  void TearDown() override { sshd_.Stop(); }

  int Callers(const std::string& args, const std::string& input = "") {
    etc_.Write("in", input);
    return testing::Shell(Quoted(testing::ProgramPath("kesto-callers")) + " --config " +
                          Quoted(config_) + " " + args + " < " +
                          Quoted((etc_.path() / "in").string()) + " 2>/dev/null");
  }

  std::string AnswerCommand(const std::string& caller) const {
    return testing::ProgramPath("kesto-answer") + " --config " + config_ + " --line ssh" +
           (caller.empty() ? "" : " --caller '" + caller + "'") + " 2>>" + log_;
  }

  // sshd as the guide sets it up: each caller's key names the caller; the shared account
  // "bbs", without a password, runs the log-in. The test's "bbs" lives only in the mount
  // namespace sshd runs in (its own /etc/passwd and /etc/shadow), as root's second name.
  void StartSshd() {
    const fs::path ssh = etc_.path() / "ssh";
    fs::create_directories(ssh);
    for (const char* key : {"host", "john"}) {
      ASSERT_EQ(testing::Shell("ssh-keygen -q -t ed25519 -N '' -C test -f " +
                               Quoted((ssh / key).string()) + " >/dev/null"),
                0);
    }
    etc_.Write("ssh/authorized_keys",
               "command=\"" + AnswerCommand("JOHN DOE") +
                   "\",no-port-forwarding,no-agent-forwarding,no-X11-forwarding " +
                   ReadHostFile(ssh / "john.pub"));
    etc_.Write("ssh/passwd", ReadHostFile("/etc/passwd") + "bbs:x:0:0:callers:" + etc_.str() +
                                 ":/bin/sh\n");
    etc_.Write("ssh/shadow", ReadHostFile("/etc/shadow") + "bbs::19000:0:99999:7:::\n");
    chmod((ssh / "shadow").c_str(), 0600);
    for (int attempt = 0; attempt < 3 && port_ < 0; ++attempt) {
      const int port = testing::FreePort();
      etc_.Write("ssh/sshd_config",
                 "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " +
                     (ssh / "host").string() + "\nAuthorizedKeysFile " +
                     (ssh / "authorized_keys").string() +
                     "\nPidFile none\nStrictModes no\nUsePAM no\nLogLevel INFO\n"
                     "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                     "PermitRootLogin forced-commands-only\nAcceptEnv LANG LC_*\n"
                     "Match User bbs\n"
                     "    PasswordAuthentication yes\n    PermitEmptyPasswords yes\n"
                     "    PermitRootLogin yes\n    DisableForwarding yes\n"
                     "    ForceCommand " + AnswerCommand("") + "\n");
      testing::ProcessSpec spec;
      spec.argv = {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                   "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/shadow && "
                   "exec /usr/sbin/sshd -D -e -f \"$3\"",
                   "sh", (ssh / "passwd").string(), (ssh / "shadow").string(),
                   (ssh / "sshd_config").string()};
      spec.dir = ssh.string();
      spec.stderr_path = (ssh / "sshd.log").string();
      sshd_ = testing::Process(spec);
      if (testing::WaitFor(
              [&] { return ReadHostFile(ssh / "sshd.log").find("Server listening") != std::string::npos; },
              5000)) {
        port_ = port;
      } else {
        sshd_.Stop();
      }
    }
    if (port_ < 0) GTEST_SKIP() << "sshd cannot run here: " << ReadHostFile(ssh / "sshd.log");
  }

  // What the caller types at the shell: ssh with a terminal, its locale sent or unset.
  std::string Ssh(const std::string& lang, const std::string& user = "",
                  const std::string& client = "ssh") const {
    std::string env = "env -u LC_ALL -u LC_CTYPE -u LANG";
    if (!lang.empty()) env += " LANG=" + lang;
    std::string args = "-F /dev/null -p " + std::to_string(port_) +
                       " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
                       " -o LogLevel=ERROR -o SendEnv=LANG";
    args += user.empty() ? " -o IdentitiesOnly=yes -i " +
                               Quoted((etc_.path() / "ssh" / "john").string()) + " root@127.0.0.1"
                         : " -o PubkeyAuthentication=no " + user + "@127.0.0.1";
    return env + " " + client + (client == "zssh" ? " -- " : " ") + args;
  }

  // Goodbye at the menu; the time until the caller's ssh has ended.
  double Goodbye(Pane& pane) {
    const auto start = Clock::now();
    pane.Type("g");
    EXPECT_TRUE(testing::WaitFor([&] { return pane.Screen().find("CALL-ENDED") != std::string::npos; },
                                 kScreenMs))
        << pane.Screen();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  TempDir board_, etc_, caller_;
  SampleBoardLayout layout_;
  std::string config_, log_;
  testing::Process sshd_;
  int port_ = -1;
};

// The screens' character set follows the caller's locale, and the callers file's setting
// overrides it both ways; whichever it is, Goodbye ends the call at once.
TEST_F(CallerTerminalTest, ScreensInTheCallersCharacterSetAndGoodbyeHangsUpAtOnce) {
  const struct {
    const char* name;
    const char* lang;     // sent by ssh; empty: unset
    const char* setting;  // kesto-callers charset
    bool utf8;
  } cases[] = {
      {"UTF-8 locale", "C.UTF-8", "auto", true},
      {"no locale", "", "auto", false},
      {"UTF-8 locale, set to code page 437", "C.UTF-8", "cp437", false},
      {"no locale, set to UTF-8", "", "utf-8", true},
  };
  int call = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Callers(std::string("charset 'JOHN DOE' ") + c.setting), 0);
    const fs::path dir = caller_.path() / std::to_string(++call);
    fs::create_directories(dir);
    Pane pane(dir);
    ASSERT_TRUE(pane.Start(Ssh(c.lang)));
    ASSERT_TRUE(pane.WaitRaw("]uit: ")) << ReadHostFile(log_);
    const std::string start = pane.Raw();
    const double seconds = Goodbye(pane);
    EXPECT_LT(seconds, 2.0);
    const std::string raw = pane.Raw();
    const std::string screen = pane.Screen();
    // DTR drops after "Hanging Up...": the call ends there, as a modem's would.
    EXPECT_NE(raw.find("Hanging Up..."), std::string::npos) << raw;
    if (c.utf8) {
      // The spinner no longer swallows the text after it.
      EXPECT_NE(screen.find("Initializing Mail Pack Door...  Complete."), std::string::npos)
          << screen;
      EXPECT_NE(start.find(kSpinnerUtf8), std::string::npos) << start;
      EXPECT_NE(raw.find(kGoodbyeUtf8), std::string::npos) << raw;
      EXPECT_NE(screen.find("\xE2\x95\x91 BYE \xE2\x95\x91"), std::string::npos) << screen;  // ║ BYE ║
      EXPECT_EQ(raw.find(kSpinnerCp437), std::string::npos);
    } else {
      // The exact bytes the door has always written.
      EXPECT_NE(start.find(kSpinnerCp437), std::string::npos) << start;
      EXPECT_NE(raw.find(kGoodbye), std::string::npos) << raw;
      EXPECT_EQ(raw.find("\xE2\x95"), std::string::npos) << raw;
    }
  }
}

// Zmodem through zssh on the caller's terminal, both ways, in a UTF-8 locale: the packet
// arrives byte for byte and its pointers move, the reply packet (with a member holding every
// byte) is posted, and no frame shows on the screen afterwards.
TEST_F(CallerTerminalTest, ZmodemBothWaysOverTheSshTerminalLeavesNoFrameOnTheScreen) {
  const fs::path dir = caller_.path() / "z";
  fs::create_directories(dir);
  Pane pane(dir);
  ASSERT_TRUE(pane.Start("cd " + Quoted(dir.string()) + " && " + Ssh("C.UTF-8", "", "zssh")));
  ASSERT_TRUE(pane.WaitRaw("]uit: ")) << ReadHostFile(log_);
  for (const char* keys : {"c", "a", "z", "", ""}) pane.Type(keys);
  ASSERT_TRUE(pane.WaitRaw("ZMODEM"));
  size_t at = pane.Raw().size();
  pane.Type("d");
  ASSERT_TRUE(pane.WaitRaw("Download your new packet", at));
  pane.Type("");
  ASSERT_TRUE(pane.WaitRaw("to Cancel ***", at));
  // As a person does: the sender's request shows, then the transfer key.
  ASSERT_TRUE(pane.WaitRaw("B00000000000000", at));
  pane.Key("C-@");  // zssh's file transfer mode
  ASSERT_TRUE(pane.WaitRaw("zssh > ", at));
  pane.Type("rz");
  ASSERT_TRUE(pane.WaitRaw("]uit: ", pane.Raw().find("zssh > ", at)));
  const std::string after_download = pane.Raw().substr(pane.Raw().find("zssh > ", at));
  EXPECT_NE(after_download.find("Updating your last read pointers..."), std::string::npos)
      << after_download;
  EXPECT_EQ(after_download.find("B08000"), std::string::npos) << after_download;
  const std::string rdr = ReadHostFile(dir / "SAMPLE.RDR");
  ASSERT_FALSE(rdr.empty()) << pane.Screen();
  EXPECT_EQ(testing::Shell("unzip -tq " + Quoted((dir / "SAMPLE.RDR").string()) + " >/dev/null"), 0);
  // The archive holds every byte value and its checksums hold: each value crossed unchanged.
  bool seen[256] = {};
  for (char b : rdr) seen[static_cast<unsigned char>(b)] = true;
  EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);

  // The reply, with a member of every byte beside it.
  std::string every;
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  }
  caller_.Write("z/EVERY.BIN", every);
  caller_.Write("z/reply.txt", "Sent over ssh in a UTF-8 terminal.\n");
  const std::string tool = Quoted(testing::ProgramPath("kesto-packet"));
  ASSERT_EQ(testing::Shell("cd " + Quoted(dir.string()) + " && " + tool +
                           " reply --packet SAMPLE.RDR --area 1 --subject 'Over zssh' --text "
                           "reply.txt --bag-id ZSSH-1 >/dev/null && " +
                           tool + " pack SAMPLE.BAG SAMPLE.PCK >/dev/null && zip -q -0 SAMPLE.PCK EVERY.BIN"),
            0);
  at = pane.Raw().size();
  pane.Type("u");
  ASSERT_TRUE(pane.WaitRaw("to Cancel ***", at));
  pane.Key("C-@");
  ASSERT_TRUE(pane.WaitRaw("zssh > ", at));
  pane.Type("sz SAMPLE.PCK");
  const size_t sent = pane.Raw().find("zssh > ", at);
  ASSERT_TRUE(pane.WaitRaw("]uit: ", sent));
  const std::string after_upload = pane.Raw().substr(sent);
  EXPECT_EQ(after_upload.find("B08000"), std::string::npos) << after_upload;
  EXPECT_EQ(after_upload.find("OO"), std::string::npos) << after_upload;
  EXPECT_NE(after_upload.find("Over zssh"), std::string::npos) << after_upload;
  pane.Type("q");
  ASSERT_TRUE(testing::WaitFor([&] { return pane.Screen().find("CALL-ENDED") != std::string::npos; },
                               kScreenMs));
  // Posted into the area's text file.
  bool posted = false;
  for (const auto& entry : fs::recursive_directory_iterator(board_.path() / "GT")) {
    if (entry.path().extension() == ".MES" &&
        ReadHostFile(entry.path()).find("Sent over ssh in a UTF-8 terminal.") != std::string::npos) {
      posted = true;
    }
  }
  EXPECT_TRUE(posted) << pane.Screen() << ReadHostFile(log_);
}

// A caller without a key of their own: the shared account's log-in, then the door.
TEST_F(CallerTerminalTest, TheSharedAccountLogsInWithNameAndPassword) {
  Pane pane(caller_.path());
  ASSERT_TRUE(pane.Start(Ssh("C.UTF-8", "bbs")));
  ASSERT_TRUE(pane.WaitRaw("Name: ")) << ReadHostFile(log_) << ReadHostFile(etc_.path() / "ssh/sshd.log");
  pane.Type("john doe");
  ASSERT_TRUE(pane.WaitRaw("Password: "));
  pane.Type(kPassword);
  ASSERT_TRUE(pane.WaitRaw("]uit: ")) << ReadHostFile(log_);
  const std::string raw = pane.Raw();
  EXPECT_NE(raw.find("Standby, \x1b[36mJOHN DOE"), std::string::npos);
  EXPECT_NE(raw.find(kSpinnerUtf8), std::string::npos);
  EXPECT_EQ(raw.find(kPassword), std::string::npos);  // never echoed
  EXPECT_LT(Goodbye(pane), 2.0);
  EXPECT_NE(ReadHostFile(log_).find("node 1: JOHN DOE from 127.0.0.1:"), std::string::npos)
      << ReadHostFile(log_);
}

// inetutils' telnet exporting LANG: the telnet line learns it through NEW-ENVIRON.
TEST_F(CallerTerminalTest, TelnetSendsItsLocaleThroughNewEnviron) {
  const int port = testing::FreePort();
  testing::ProcessSpec spec;
  spec.argv = {"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
               "EXEC:" + testing::ProgramPath("kesto-answer") + " --config " + config_ +
                   " --line telnet,nofork"};
  spec.dir = etc_.str();
  spec.stderr_path = log_ + ".socat";
  testing::Process listener(spec);
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        const int fd = testing::ConnectLoopback(port);
        if (fd >= 0) close(fd);
        return fd >= 0;
      },
      5000));
  Pane pane(caller_.path());
  ASSERT_TRUE(pane.Start("env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 telnet"));
  ASSERT_TRUE(pane.WaitRaw("telnet> "));
  pane.Type("environ export LANG");
  pane.Type("open 127.0.0.1 " + std::to_string(port));
  ASSERT_TRUE(pane.WaitRaw("Name: "));
  pane.Type("JOHN DOE");
  ASSERT_TRUE(pane.WaitRaw("Password: "));
  pane.Type(kPassword);
  ASSERT_TRUE(pane.WaitRaw("]uit: ")) << ReadHostFile(log_);
  EXPECT_NE(pane.Raw().find(kSpinnerUtf8), std::string::npos) << pane.Raw();
  EXPECT_LT(Goodbye(pane), 2.0);
  EXPECT_NE(pane.Raw().find(kGoodbyeUtf8), std::string::npos) << pane.Raw();
  listener.Stop();
}

}  // namespace
}  // namespace kesto
