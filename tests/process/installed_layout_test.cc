// The door as `cmake --install` lays it out, run from the installed files only: the
// programs it starts found on PATH under their DOS names in libexec/kesto, the command
// interpreter in COMSPEC, the sample board written by the installed writer. With
// KESTO_INSTALLED_PREFIX set (CI, on the Debian package's files) that layout is tested
// instead of a fresh install of this build.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "support/child_process.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr int kReadMs = 30000;

bool Executable(const fs::path& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

class InstalledLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* given = std::getenv("KESTO_INSTALLED_PREFIX"); given != nullptr) {
      prefix_ = given;
      return;
    }
    prefix_ = install_.path();
    ASSERT_EQ(testing::Shell("'" + std::string(KESTO_CMAKE_COMMAND) + "' --install '" +
                             std::string(KESTO_BUILD_DIR) + "' --prefix '" + prefix_.string() +
                             "' >/dev/null"),
              0);
  }

  // The installed sample-board writer puts a board into board_; the door is started on it
  // with the environment a node of an installed board has.
  void WriteBoard(const std::string& options) {
    ASSERT_EQ(testing::Shell("'" + Installed("bin/kesto-sample-board") + "' '" + board_.str() +
                             "' " + options + " >/dev/null 2>&1"),
              0);
  }
  std::map<std::string, std::string> NodeEnvironment() const {
    const std::string libexec = Installed("libexec/kesto");
    return {{"KESTO_DRIVE_C", board_.str()},
            {"GTPATH", "C:\\GT"},
            {"PATH", libexec + ":/usr/bin:/bin"},
            {"COMSPEC", libexec + "/COMMAND.COM"}};
  }
  void StartDoor(const std::string& switches) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    line_ = sv[0];
    testing::ProcessSpec spec;
    spec.argv = {Installed("bin/kesto"), switches};
    spec.dir = board_.str();
    spec.in_fd = spec.out_fd = sv[1];
    spec.env = testing::EnvironmentOf(NodeEnvironment());
    door_ = testing::Process(spec);
    close(sv[1]);
  }
  void TearDown() override {
    door_.Stop();
    if (line_ >= 0) close(line_);
  }

  std::string Installed(const std::string& relative) const {
    return (prefix_ / relative).string();
  }
  std::string Until(const std::string& want) { return testing::ReadUntil(line_, want, kReadMs); }
  void Send(const std::string& keys) { EXPECT_TRUE(testing::Send(line_, keys)); }

  TempDir install_;
  fs::path prefix_;
  TempDir board_;
  TempDir caller_;
  int line_ = -1;
  testing::Process door_;
};

TEST_F(InstalledLayout, EveryFileInItsPlace) {
  // Other programs of the project may join bin; libexec/kesto holds exactly what the door
  // starts.
  // The configuration goes beside the prefix /usr (into /etc), into <prefix>/etc elsewhere.
  const bool usr = prefix_.filename() == "usr";
  std::set<std::string> top = {"bin", "lib", "libexec", "share"};
  if (!usr) top.insert("etc");
  EXPECT_EQ(Names(prefix_), top);
  const fs::path etc = usr ? prefix_.parent_path() / "etc" : prefix_ / "etc";
  EXPECT_EQ(Names(etc), std::set<std::string>{"kesto"});
  EXPECT_EQ(Names(etc / "kesto"), std::set<std::string>{"answer.conf"});
  EXPECT_EQ(ReadHostFile(etc / "kesto/answer.conf"),
            ReadHostFile(fs::path(KESTO_SOURCE_DIR) / "packaging/answer.conf"));
  for (const char* name : {"kesto", "kesto-sample-board", "kesto-answer", "kesto-callers"}) {
    EXPECT_TRUE(Executable(prefix_ / "bin" / name)) << name;
  }
  const std::set<std::string> programs = {"PKZIP.EXE", "PKUNZIP.EXE", "DSZ.EXE", "COMMAND.COM",
                                          "DWREDIR.COM"};
  EXPECT_EQ(Names(prefix_ / "libexec/kesto"), programs);
  for (const std::string& name : programs) {
    EXPECT_TRUE(Executable(prefix_ / "libexec/kesto" / name)) << name;
  }
  for (const char* name : {"GT.CNF", "KESTO.CNF", "KESTO.HLP"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/kesto" / name)) << name;
  }
  // DOS text files, as the door reads them.
  const std::string help = ReadHostFile(prefix_ / "share/kesto/KESTO.HLP");
  EXPECT_NE(help.find("\r\n"), std::string::npos);
  EXPECT_NE(ReadHostFile(prefix_ / "share/kesto/GT.CNF").find("BB C:\\GT\r\n"),
            std::string::npos);
  // The systemd units, and nothing else under lib.
  EXPECT_EQ(Names(prefix_ / "lib/systemd/system"),
            (std::set<std::string>{"kesto.socket", "kesto@.service"}));
  const std::string socket = ReadHostFile(prefix_ / "lib/systemd/system/kesto.socket");
  EXPECT_NE(socket.find("\nAccept=yes\n"), std::string::npos) << socket;
  const std::string service = ReadHostFile(prefix_ / "lib/systemd/system/kesto@.service");
  for (const char* line : {"\nExecStart=/usr/bin/kesto-answer ", "\nStandardInput=socket\n",
                           "\nStandardOutput=socket\n", "\nKillMode=mixed\n",
                           "\nStateDirectory=kesto\n"}) {  // where login_failures lives
    EXPECT_NE(service.find(line), std::string::npos) << line;
  }
  // Every program in bin has its manual page, compressed as Debian wants it (gzip -9n: no
  // name, no time stamp, so every build gives the same bytes), of this version.
  const fs::path man1 = prefix_ / "share/man/man1";
  for (const std::string& program : Names(prefix_ / "bin")) {
    const fs::path page = man1 / (program + ".1.gz");
    const std::string gz = ReadHostFile(page);
    ASSERT_GE(gz.size(), 10u) << page;
    EXPECT_EQ(gz.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4)) << page << ": no name";
    EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << page << ": no time stamp";
    EXPECT_EQ(gz[8], '\x02') << page << ": best compression";
    const std::string text = CaptureCommand("gzip -dc '" + page.string() + "'");
    EXPECT_NE(text.find("\"KESTO " KESTO_VERSION "\""), std::string::npos) << page;
    // A placeholder left unfilled has the form @NAME@ (a unit's name such as kesto@.service
    // is text).
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && (std::isupper(static_cast<unsigned char>(text[end])) ||
                                   text[end] == '_')) {
        ++end;
      }
      EXPECT_FALSE(end > at + 1 && end < text.size() && text[end] == '@')
          << page << ": a placeholder left at " << at;
    }
  }
  const std::string man = CaptureCommand("gzip -dc '" + (man1 / "kesto.1.gz").string() + "'");
  for (const char* section : {".SH SWITCHES", ".SH ENVIRONMENT", ".SH \"EXIT STATUS\"",
                                     ".SH FILES"}) {
    EXPECT_NE(man.find(section), std::string::npos) << section;
  }
  // The guide, the README, the copyright file and the changelog of this version.
  const fs::path doc = prefix_ / "share/doc/kesto";
  for (const char* name : {"README.md", "SYSOP.md", "changelog.gz", "copyright"}) {
    EXPECT_TRUE(fs::is_regular_file(doc / name)) << name;
  }
  EXPECT_EQ(ReadHostFile(doc / "copyright").rfind("Format: https://www.debian.org/doc/"
                                                  "packaging-manuals/copyright-format/1.0/\n",
                                                  0),
            0u);
  const std::string changelog =
      CaptureCommand("gzip -dc '" + (doc / "changelog.gz").string() + "'");
  EXPECT_EQ(changelog.rfind("kesto (" KESTO_VERSION ") ", 0), 0u) << changelog;
  // The door says the same version.
  EXPECT_EQ(CaptureCommand("'" + Installed("bin/kesto") + "' --version"),
            "kesto " KESTO_VERSION "\n");
}

// A remote caller on COM1 with switch D: the redirector around each transfer, the packet
// zipped and sent, a reply received and expanded, all by the installed programs.
TEST_F(InstalledLayout, RemoteSessionRunsOnTheInstalledProgramsOnly) {
  ASSERT_NO_FATAL_FAILURE(WriteBoard("--remote --com 1 --areas 4 --messages 30"));
  ASSERT_NO_FATAL_FAILURE(StartDoor("D"));
  std::string screen = Until("uit: ");
  ASSERT_NE(screen.find("uit: "), std::string::npos) << screen;
  Send("C\r");
  Until("to Exit: ");
  Send("A\r");
  Until("Select a protocol: ");
  Send("Z\r");
  Until("to Exit: ");
  Send("\r");
  Until("uit: ");
  Send("D\r");
  Until("]: ");
  Send("\r");
  screen = testing::ReadThrough(line_, "to Cancel ***\r\n", kReadMs);
  ASSERT_NE(screen.find(" download:"), std::string::npos) << screen;
  fs::create_directories(caller_.path() / "in");
  testing::ProcessSpec rz;
  rz.argv = {"rz", "-q"};
  rz.dir = (caller_.path() / "in").string();
  rz.in_fd = rz.out_fd = line_;
  EXPECT_EQ(testing::Process(rz).Wait(60000), 0);
  screen = Until("uit: ");
  EXPECT_NE(screen.find("Updating your last read pointers..."), std::string::npos) << screen;
  EXPECT_EQ(testing::Shell("unzip -tq '" + (caller_.path() / "in/SAMPLE.RDR").string() +
                           "' >/dev/null"),
            0);

  // An empty reply: received by DSZ.EXE, expanded by PKUNZIP.EXE, looked at by the door.
  fs::create_directories(caller_.path() / "out");
  caller_.Write("out/SAMPLE.BAG", "BAG ID: INSTALLED\r\n");
  const std::string out = (caller_.path() / "out").string();
  ASSERT_EQ(testing::Shell("cd '" + out + "' && zip -q SAMPLE.PCK SAMPLE.BAG"), 0);
  std::string upload;
  for (int i = 0; i < 3 && upload.find("to Cancel ***\r\n") == std::string::npos; ++i) {
    Send("\x1bU\r");
    upload += testing::ReadThrough(line_, "to Cancel ***\r\n", 5000);
  }
  ASSERT_NE(upload.find("to Cancel ***\r\n"), std::string::npos) << upload;
  testing::ProcessSpec sz;
  sz.argv = {"sz", "-q", "--zmodem", "SAMPLE.PCK"};
  sz.dir = out;
  sz.in_fd = sz.out_fd = line_;
  EXPECT_EQ(testing::Process(sz).Wait(60000), 0);
  screen = Until("uit: ");
  EXPECT_EQ(screen.find("Cannot find"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Errorlevel"), std::string::npos) << screen;
  Send("Q\r");
  Until("Returning to GT");
  EXPECT_EQ(door_.Wait(20000), 0);
  const std::string log = ReadHostFile(board_.path() / "GT/KESTO.LOG");
  EXPECT_NE(log.find(" XMIT..... "), std::string::npos) << log;
  EXPECT_EQ(log.find(" ERROR.... "), std::string::npos) << log;
}

// A local session: the download is a copy by the installed command interpreter.
TEST_F(InstalledLayout, LocalDownloadIsCopiedByTheInstalledCommandInterpreter) {
  ASSERT_NO_FATAL_FAILURE(WriteBoard("--areas 4 --messages 30"));
  ASSERT_NO_FATAL_FAILURE(StartDoor(""));
  std::string screen = Until("uit: ");
  ASSERT_NE(screen.find("uit: "), std::string::npos) << screen;
  Send("D\r");
  screen = Until("uit: ");
  EXPECT_NE(screen.find("Updating your last read pointers..."), std::string::npos) << screen;
  Send("Q\r");
  Until("Returning to GT");
  EXPECT_EQ(door_.Wait(20000), 0);
  EXPECT_EQ(testing::Shell("unzip -tq '" + (board_.path() / "GT/DOWNLOAD/SAMPLE.RDR").string() +
                           "' >/dev/null"),
            0);
}

}  // namespace
}  // namespace kesto
