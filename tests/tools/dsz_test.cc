#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/pty_sender.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::ChildSpec;
using testing::ProgramPath;
using testing::RunConnected;

// The door's tail up to the transfer command.
const std::vector<std::string> kTailHead = {"CON",      "port", "1", "speed", "38400",
                                            "estimate", "0",    "38400", "ha", "bo"};

std::string Payload() {
  std::string s;
  unsigned x = 12345;
  for (int i = 0; i < 20037; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>((x >> 16) & 0xFF);
  }
  return s;
}

// What an XMODEM receiver keeps: the data padded with Ctrl-Z to whole 128-byte blocks.
std::string XmodemPadded(const std::string& data) {
  return data + std::string((128 - data.size() % 128) % 128, '\x1A');
}

// The door's side runs in work/, the caller's program in caller/ (or below it); the test
// folder holds both, so anything a transfer writes outside work/ shows in Tree().
class DszTest : public ::testing::Test {
 protected:
  DszTest() {
    fs::create_directories(work_);
    fs::create_directories(caller_);
  }

  void Transfer(std::vector<std::string> command, std::vector<std::string> far_side,
                const std::string& far_dir = "", int terminate_after_ms = -1,
                int timeout_seconds = 90) {
    std::vector<std::string> argv = {ProgramPath("dsz")};
    argv.insert(argv.end(), kTailHead.begin(), kTailHead.end());
    argv.insert(argv.end(), command.begin(), command.end());
    RunConnected(ChildSpec{work_, argv, scratch_.str() + "/dsz.err"},
                 ChildSpec{far_dir.empty() ? caller_ : far_dir, far_side,
                           scratch_.str() + "/far.err"},
                 timeout_seconds, &door_, &far_, terminate_after_ms);
    ASSERT_FALSE(door_.timed_out) << "dsz did not end";
    EXPECT_FALSE(door_.left_processes) << "dsz left lrzsz running";
  }

  std::set<std::string> Tree() {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(scratch_.path());
         it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), scratch_.path()).string();
      if (rel == "dsz.err" || rel == "far.err") continue;
      if (it->is_symlink()) rel += "@";
      else if (it->is_directory()) rel += "/";
      names.insert(rel);
    }
    return names;
  }

  std::string Errors() { return scratch_.Read("dsz.err") + "| far side: " + scratch_.Read("far.err"); }

  TempDir scratch_;
  std::string work_ = scratch_.str() + "/work";
  std::string caller_ = scratch_.str() + "/caller";
  ChildResult door_;
  ChildResult far_;
};

TEST_F(DszTest, SendsWithEveryProtocolAndTheFileArrivesWhole) {
  const std::string packet = Payload();
  struct Case {
    std::vector<std::string> letters;
    std::vector<std::string> receiver;
    bool padded;
  } cases[] = {
      {{"sx"}, {"rz", "--xmodem", "-q", "KESTO.RDR"}, true},
      {{"sx", "-k"}, {"rz", "--xmodem", "-c", "-q", "KESTO.RDR"}, true},
      {{"sb"}, {"rz", "--ymodem", "-q"}, false},
      {{"sb", "-g"}, {"rz", "--ymodem", "-q"}, false},
      {{"sz"}, {"rz", "--zmodem", "-q"}, false},
      {{"sz", "-m"}, {"rz", "--zmodem", "-q"}, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.letters[0] + (c.letters.size() > 1 ? " " + c.letters[1] : "");
    fs::remove_all(caller_);
    fs::create_directory(caller_);
    scratch_.Write("work/KESTO.RDR", packet);
    std::vector<std::string> command = c.letters;
    command.push_back("KESTO.RDR");
    Transfer(command, c.receiver);
    EXPECT_EQ(0, door_.exit_code) << what << ": " << Errors();
    EXPECT_EQ(0, far_.exit_code) << what;
    EXPECT_EQ(c.padded ? XmodemPadded(packet) : packet, scratch_.Read("caller/KESTO.RDR")) << what;
    // The packet stays for a later attempt; the driver's staging folder is gone.
    EXPECT_EQ((std::set<std::string>{"caller/", "caller/KESTO.RDR", "work/", "work/KESTO.RDR"}),
              Tree())
        << what;
  }
}

TEST_F(DszTest, ReceivesWithEveryProtocolIntoTheWorkDirectory) {
  const std::string reply = Payload();
  struct Case {
    std::vector<std::string> letters;
    std::vector<std::string> sender;
    bool padded;
  } cases[] = {
      // XMODEM names nothing: the door's name is used, whatever the caller's file is called.
      {{"rx"}, {"sz", "--xmodem", "-q", "upload.zip"}, true},
      {{"rc"}, {"sz", "--xmodem", "-k", "-q", "upload.zip"}, true},
      {{"rb"}, {"sz", "--ymodem", "-q", "KESTO.PCK"}, false},
      {{"rb", "-g"}, {"sz", "--ymodem", "-k", "-q", "KESTO.PCK"}, false},
      {{"rz"}, {"sz", "--zmodem", "-q", "KESTO.PCK"}, false},
      {{"rz", "-m"}, {"sz", "--zmodem", "-q", "KESTO.PCK"}, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.letters[0] + (c.letters.size() > 1 ? " " + c.letters[1] : "");
    fs::remove_all(work_);
    fs::create_directory(work_);
    // An older upload of the same name is replaced.
    scratch_.Write("work/KESTO.PCK", "an earlier upload");
    scratch_.Write("caller/" + c.sender.back(), reply);
    std::vector<std::string> command = c.letters;
    command.push_back("KESTO.PCK");
    Transfer(command, c.sender);
    EXPECT_EQ(0, door_.exit_code) << what << ": " << Errors();
    EXPECT_EQ(0, far_.exit_code) << what;
    EXPECT_EQ(c.padded ? XmodemPadded(reply) : reply, scratch_.Read("work/KESTO.PCK")) << what;
    EXPECT_EQ((std::set<std::string>{"caller/", "caller/" + c.sender.back(), "work/",
                                     "work/KESTO.PCK"}),
              Tree())
        << what;
    fs::remove(fs::path(caller_) / c.sender.back());
  }
}

TEST_F(DszTest, AReceivedNameDifferingOnlyInCaseReplacesTheOlderFile) {
  scratch_.Write("work/KESTO.PCK", "an earlier upload");
  scratch_.Write("caller/kesto.pck", "the new one");
  Transfer({"rz", "KESTO.PCK"}, {"sz", "--zmodem", "-q", "kesto.pck"});
  EXPECT_EQ(0, door_.exit_code) << Errors();
  EXPECT_EQ((std::set<std::string>{"caller/", "caller/kesto.pck", "work/", "work/KESTO.PCK"}),
            Tree());
  EXPECT_EQ("the new one", scratch_.Read("work/KESTO.PCK"));
}

// Ten CANs: how a caller's program breaks off a transfer.
const std::vector<std::string> kCancellingCaller = {
    "sh", "-c", "printf '\\030\\030\\030\\030\\030\\030\\030\\030\\030\\030'; sleep 3"};

TEST_F(DszTest, ASendTheCallerCancelsOrSkipsFails) {
  for (const auto& letters : std::vector<std::vector<std::string>>{{"sx"}, {"sb"}, {"sz"}}) {
    scratch_.Write("work/KESTO.RDR", Payload());
    std::vector<std::string> command = letters;
    command.push_back("KESTO.RDR");
    Transfer(command, kCancellingCaller);
    EXPECT_NE(0, door_.exit_code) << letters[0] << ": " << Errors();
  }
  // The caller's program already has the file and refuses to overwrite it: ZSKIP. lrzsz's
  // sender ends with 0 after a skip; the driver must not.
  scratch_.Write("caller/KESTO.RDR", "yesterday's packet");
  Transfer({"sz", "KESTO.RDR"}, {"rz", "--zmodem", "-q"});
  EXPECT_EQ(0, far_.exit_code);
  EXPECT_NE(0, door_.exit_code) << Errors();
  EXPECT_EQ("yesterday's packet", scratch_.Read("caller/KESTO.RDR"));
  EXPECT_EQ(Payload(), scratch_.Read("work/KESTO.RDR"));
}

TEST_F(DszTest, ASendOfAMissingFileFails) {
  Transfer({"sz", "KESTO.RDR"}, {"rz", "--zmodem", "-q"});
  EXPECT_NE(0, door_.exit_code);
  EXPECT_EQ((std::set<std::string>{"caller/", "work/"}), Tree());
}

TEST_F(DszTest, AReceiveTheCallerCancelsOrSendsNothingFails) {
  for (const auto& letters : std::vector<std::vector<std::string>>{{"rc"}, {"rb"}, {"rz"}}) {
    std::vector<std::string> command = letters;
    command.push_back("KESTO.PCK");
    Transfer(command, kCancellingCaller);
    EXPECT_NE(0, door_.exit_code) << letters[0] << ": " << Errors();
    EXPECT_EQ((std::set<std::string>{"caller/", "work/"}), Tree()) << letters[0];
  }
  // The caller's program has no file to send.
  Transfer({"rz", "KESTO.PCK"}, {"sz", "--zmodem", "-q", "NOSUCH.PCK"});
  EXPECT_NE(0, door_.exit_code) << Errors();
  EXPECT_EQ((std::set<std::string>{"caller/", "work/"}), Tree());
}

TEST_F(DszTest, AHostileSenderCannotWriteOutsideTheWorkDirectory) {
  // The caller's program runs three levels down, so every name it sends refers to a file of
  // its own there, while the same name seen from the door's side points elsewhere: "../../x"
  // from work/'s staging folder is the test folder itself.
  const std::string deep = caller_ + "/i/j";
  fs::create_directories(deep + "/sub");
  scratch_.Write("caller/evil", "evil 1");
  scratch_.Write("caller/i/evil", "evil 2");
  scratch_.Write("caller/abs", "evil 3");
  scratch_.Write("caller/i/j/sub/inner", "evil 4");
  scratch_.Write("caller/i/j/KESTO.PCK", "the reply");
  const std::set<std::string> before = Tree();
  std::set<std::string> with_reply = before;
  with_reply.insert("work/KESTO.PCK");
  for (const char* protocol : {"--zmodem", "--ymodem"}) {
    const std::string letters = protocol == std::string("--zmodem") ? "rz" : "rb";
    for (const char* name : {"../../evil", "../evil", "/proc/self/cwd/../../abs", "sub/inner"}) {
      const std::string what = letters + " " + name;
      // The hostile name alone: nothing usable comes.
      Transfer({letters, "KESTO.PCK"}, {"sz", protocol, "-q", "-f", name}, deep);
      EXPECT_NE(0, door_.exit_code) << what;
      EXPECT_EQ(before, Tree()) << what;
      // Followed by a good one: the receive may break off or keep the good file only.
      Transfer({letters, "KESTO.PCK"}, {"sz", protocol, "-q", "-f", name, "KESTO.PCK"}, deep);
      if (door_.exit_code == 0) {
        EXPECT_EQ(with_reply, Tree()) << what;
        EXPECT_EQ("the reply", scratch_.Read("work/KESTO.PCK")) << what;
        fs::remove(fs::path(work_) / "KESTO.PCK");
      }
      EXPECT_EQ(before, Tree()) << what;
    }
  }
}

TEST_F(DszTest, ABatchUploadKeepsOnlyTheFileTheDoorAskedFor) {
  // The caller's batch also carries a file named like the door's own packet; the door's file
  // must stay as it is, and the reply arrives under the door's name whatever its case.
  scratch_.Write("work/KESTO.MSG", "the door's packet");
  scratch_.Write("caller/KESTO.MSG", "forged packet");
  scratch_.Write("caller/kesto.pck", "the reply");
  for (const char* protocol : {"--zmodem", "--ymodem"}) {
    const std::string letters = protocol == std::string("--zmodem") ? "rz" : "rb";
    Transfer({letters, "KESTO.PCK"}, {"sz", protocol, "-q", "KESTO.MSG", "kesto.pck"}, caller_);
    EXPECT_EQ(0, door_.exit_code) << letters << Errors();
    EXPECT_EQ("the door's packet", scratch_.Read("work/KESTO.MSG")) << letters;
    EXPECT_EQ("the reply", scratch_.Read("work/KESTO.PCK")) << letters;
    EXPECT_EQ((std::set<std::string>{"caller/", "caller/KESTO.MSG", "caller/kesto.pck", "work/",
                                     "work/KESTO.MSG", "work/KESTO.PCK"}),
              Tree())
        << letters;
    fs::remove(fs::path(work_) / "KESTO.PCK");
  }
}

TEST_F(DszTest, AHangUpDuringATransferEndsLrzszAndFails) {
  // The caller's program says nothing, so lrzsz would wait for its own long timeouts; the
  // board's hang-up reaches dsz (as SIGTERM from the door) after a second.
  scratch_.Write("work/KESTO.RDR", Payload());
  for (const auto& command : std::vector<std::vector<std::string>>{{"rz", "KESTO.PCK"},
                                                                  {"sz", "KESTO.RDR"}}) {
    Transfer(command, {"sleep", "8"}, "", 1000, 20);
    EXPECT_NE(0, door_.exit_code) << command[0];
    EXPECT_LT(door_.seconds, 6.0) << command[0];
    EXPECT_EQ((std::set<std::string>{"caller/", "work/", "work/KESTO.RDR"}), Tree())
        << command[0];
  }
}

// sz on a pseudo-terminal, as minicom runs it, sends the reply: it loses its final "OO" to its
// own flush of the terminal. The receive ends moments after the file was sent all the same,
// and a hang-up in that closing handshake (the caller's line closing, or the board's signal
// reaching the driver) leaves the reply whole and the receive a success.
TEST_F(DszTest, AZmodemUploadFromAPseudoTerminalEndsAtOnceAndSurvivesAHangUpAtItsEnd) {
  struct Case {
    const char* what;
    bool caller_hangs_up;
    bool board_hangs_up;
  } cases[] = {
      {"line stays up", false, false},
      {"caller hangs up", true, false},
      {"board hangs up", false, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(work_);
    fs::create_directory(work_);
    scratch_.Write("caller/KESTO.PCK", Payload());
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    testing::ProcessSpec spec;
    spec.argv = {ProgramPath("dsz")};
    spec.argv.insert(spec.argv.end(), kTailHead.begin(), kTailHead.end());
    spec.argv.insert(spec.argv.end(), {"rz", "KESTO.PCK"});
    spec.dir = work_;
    spec.in_fd = spec.out_fd = sv[1];
    spec.stderr_path = scratch_.str() + "/dsz.err";
    testing::Process dsz(spec);
    close(sv[1]);
    const pid_t pid = dsz.pid();
    std::function<void()> at_zfin;
    if (c.board_hangs_up) at_zfin = [pid] { kill(pid, SIGTERM); };
    testing::PtySender sender(sv[0], caller_, {"--zmodem", "-q", "KESTO.PCK"},
                              c.caller_hangs_up, at_zfin);
    if (!c.caller_hangs_up) {
      EXPECT_EQ(0, sender.WaitSender(60000)) << c.what;
    }
    const int code = dsz.Wait(60000);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(sender.saw_zfin()) << c.what << ": " << Errors();
    EXPECT_EQ(0, code) << c.what << ": " << Errors();
    EXPECT_LT(std::chrono::duration<double>(ended - sender.zfin_at()).count(), 3.0) << c.what;
    EXPECT_TRUE(Payload() == scratch_.Read("work/KESTO.PCK")) << c.what << ": not whole";
    EXPECT_EQ((std::set<std::string>{"caller/", "caller/KESTO.PCK", "work/", "work/KESTO.PCK"}),
              Tree())
        << c.what;
  }
}

TEST_F(DszTest, TakesATailWhoseSettingsAreEmptyOrOdd) {
  // Empty port and speed texts leave nothing between the blanks; a connect text may hold a
  // blank of its own. Only the command and the file at the end count.
  scratch_.Write("work/KESTO.RDR", "packet");
  RunConnected(ChildSpec{work_, {ProgramPath("dsz"), "CON", "port", "speed", "38400", "ARQ",
                                 "estimate", "0", "ha", "slow", "sz", "KESTO.RDR"},
                         scratch_.str() + "/dsz.err"},
               ChildSpec{caller_, {"rz", "--zmodem", "-q"}, scratch_.str() + "/far.err"}, 60,
               &door_, &far_);
  EXPECT_EQ(0, door_.exit_code) << Errors();
  EXPECT_EQ("packet", scratch_.Read("caller/KESTO.RDR"));
}

TEST_F(DszTest, RefusesATailItDoesNotKnow) {
  for (const auto& command : std::vector<std::vector<std::string>>{
           {"sq", "KESTO.RDR"}, {"sx", "-g", "KESTO.RDR"}, {"rc", "-k", "KESTO.PCK"},
           {"sz"}, {"rx", "../KESTO.PCK"}}) {
    Transfer(command, {"sh", "-c", "sleep 0"});
    EXPECT_NE(0, door_.exit_code) << command[0];
    EXPECT_EQ((std::set<std::string>{"caller/", "work/"}), Tree()) << command[0];
  }
}

}  // namespace
}  // namespace kesto
