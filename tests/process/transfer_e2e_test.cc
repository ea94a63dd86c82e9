// The whole download road with real programs: the door binary on a socket against a sample
// board, the shipped dsz and pkzip, and on the caller's side Debian's lrzsz receiver and
// unzip.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "packet/packet_format.h"
#include "sample_board/sample_board.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

const std::string kBin = KESTO_BIN_DIR;
const std::string kDoor = kBin + "/kesto";

// A child with fd as its standard input and output, standard error discarded; vars, when
// given, are its whole environment.
testing::Process Spawn(const std::vector<std::string>& argv, int fd, const std::string& cwd,
                       const std::map<std::string, std::string>* vars) {
  testing::ProcessSpec spec;
  spec.argv = argv;
  spec.dir = cwd;
  spec.in_fd = spec.out_fd = fd;
  if (vars != nullptr) spec.env = testing::EnvironmentOf(*vars);
  return testing::Process(spec);
}

// Reads through want (nothing meant for a protocol receiver started next is taken), or until
// the time runs out.
std::string ReadUntil(int fd, const std::string& want, int ms = 20000) {
  return testing::ReadThrough(fd, want, ms);
}

void Send(int fd, const std::string& keys) { ASSERT_TRUE(testing::Send(fd, keys)); }

// A sample board with a remote caller on COM1, the door running on one end of a socket
// pair; the test is the caller's side.
class TransferRun {
 public:
  TransferRun() {
    SampleBoardOptions o;
    o.areas = 6;
    o.messages_per_area = 60;
    o.local = false;
    o.com_port = 1;
    std::string error;
    ok_ = WriteSampleBoard(board_.str(), o, &layout_, &error);
    EXPECT_TRUE(ok_) << error;
    for (const SampleArea& a : layout_.areas) {
      pointers_before_[a.name] = ReadHostFile(fs::path(a.dir_host) / "USER_MSG.CTL");
    }
    vars_["KESTO_DRIVE_C"] = layout_.root;
    vars_["GTPATH"] = layout_.home_dos;
    vars_["PATH"] = kBin + ":/usr/bin:/bin";
    vars_["COMSPEC"] = kBin + "/command";
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    caller_ = sv[1];
    door_ = Spawn({kDoor}, sv[0], layout_.root, &vars_);
    close(sv[0]);
  }
  ~TransferRun() {
    door_.Wait(1);
    close(caller_);
  }

  // From the main menu, through the configuration menu's protocol choice, to the download
  // question answered with Enter; stops right after the transfer banner.
  std::string StartDownload(const std::string& protocol) {
    std::string screen = ReadUntil(caller_, "uit: ");
    Send(caller_, "C\r");
    screen += ReadUntil(caller_, "to Exit: ");
    Send(caller_, "A\r");
    screen += ReadUntil(caller_, "Select a protocol: ");
    Send(caller_, protocol + "\r");
    screen += ReadUntil(caller_, "to Exit: ");
    Send(caller_, "\r");
    screen += ReadUntil(caller_, "uit: ");
    Send(caller_, "D\r");
    screen += ReadUntil(caller_, "]: ");
    Send(caller_, "\r");
    screen += ReadUntil(caller_, "to Cancel ***\r\n");
    return screen;
  }

  // Quits at the menu; bytes the receiver left on the line may have been read as keys, so
  // the line is cleared (Esc) first and the answer repeated when the menu comes back.
  std::string Quit() {
    std::string screen;
    for (int i = 0; i < 3 && screen.find("Returning to GT") == std::string::npos; ++i) {
      Send(caller_, "\x1bQ\r");
      screen += ReadUntil(caller_, "Returning to GT...  ", 5000);
    }
    return screen;
  }

  int DoorExit() { return door_.Wait(20000); }

  // The packet file in the node's work directory while the door still has it.
  fs::path PacketInWorkDir() const {
    for (const auto& e : fs::recursive_directory_iterator(layout_.root)) {
      if (e.is_regular_file() && e.path().filename() == layout_.packet_name + ".MSG") {
        return e.path();
      }
    }
    return {};
  }

  std::string Pointers(const SampleArea& a) const {
    return ReadHostFile(fs::path(a.dir_host) / "USER_MSG.CTL");
  }
  std::string Log() const { return ReadHostFile(fs::path(layout_.home_host) / "KESTO.LOG"); }

  bool ok_ = false;
  TempDir board_;
  SampleBoardLayout layout_;
  std::map<std::string, std::string> vars_;
  std::map<std::string, std::string> pointers_before_;
  int caller_ = -1;
  testing::Process door_;
};

struct Receiver {
  const char* protocol;   // the configuration menu's letter
  const char* program;    // Debian's lrzsz receiver for it
};

TEST(TransferEndToEnd, CallerReceivesThePacketAndThePointersMove) {
  for (const Receiver& r : {Receiver{"Z", "rz"}, Receiver{"B", "rb"}}) {
    SCOPED_TRACE(r.program);
    TransferRun run;
    ASSERT_TRUE(run.ok_);
    std::string screen = run.StartDownload(r.protocol);
    ASSERT_NE(screen.find(" download:"), std::string::npos) << screen;

    TempDir received;
    testing::Process receiver = Spawn({r.program, "-q"}, run.caller_, received.str(), nullptr);
    EXPECT_EQ(receiver.Wait(60000), 0);
    screen = ReadUntil(run.caller_, "uit: ");
    EXPECT_NE(screen.find("Updating your last read pointers..."), std::string::npos) << screen;

    // The packet as the door built it, before shutdown removes it.
    fs::path packet_path = run.PacketInWorkDir();
    ASSERT_FALSE(packet_path.empty());
    const std::string packet = ReadHostFile(packet_path);
    screen = run.Quit();
    EXPECT_NE(screen.find("Returning to GT...  "), std::string::npos) << screen;
    EXPECT_EQ(run.DoorExit(), 0);

    // One archive arrived; unzip opens it to the packet, its only member.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(received.path())) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    std::string name = files[0].filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, run.layout_.packet_name + ".RDR");
    const std::string archive = "'" + files[0].string() + "'";
    EXPECT_EQ(CaptureCommand("unzip -Z1 " + archive), run.layout_.packet_name + ".MSG\n");
    EXPECT_EQ(CaptureCommand("unzip -p " + archive), packet);

    // Each area the packet holds messages from: only LastRead of the caller's record moved,
    // to the last message bagged there; every other pointer file is as it was.
    ASSERT_GE(packet.size(), kPacketRecordLength);
    PacketHeader header;
    header.Decode(reinterpret_cast<const uint8_t*>(packet.data()));
    int moved = 0;
    for (int k = 1; k <= header.AreaCount; ++k) {
      AreaRecord rec;
      rec.Decode(reinterpret_cast<const uint8_t*>(packet.data()) + k * kPacketRecordLength);
      const std::string dir = RevealPath(rec.AreaDir.view());
      for (const SampleArea& a : run.layout_.areas) {
        if (a.dir_dos != dir) continue;
        std::string expected = run.pointers_before_[a.name];
        if (rec.LastRead != -1 && rec.FirstRecord < rec.EndRecord) {
          ASSERT_GE(a.caller_record, 0);
          EXPECT_GT(rec.LastBagged, a.caller_last_read);
          expected[a.caller_record * 16 + 1] = static_cast<char>(rec.LastBagged & 0xFF);
          expected[a.caller_record * 16 + 2] = static_cast<char>((rec.LastBagged >> 8) & 0xFF);
          ++moved;
        }
        EXPECT_EQ(run.Pointers(a), expected) << a.name;
      }
    }
    EXPECT_GE(moved, 2);
    EXPECT_NE(run.Log().find(" XMIT..... "), std::string::npos);
  }
}

TEST(TransferEndToEnd, CallerCancellingEndsTheSessionAndKeepsThePointers) {
  TransferRun run;
  ASSERT_TRUE(run.ok_);
  std::string screen = run.StartDownload("Z");
  ASSERT_NE(screen.find(" download:"), std::string::npos) << screen;

  // The caller's receiver starts and is gone at once; the caller's side then sends the
  // cancel sequence a receiver sends when its user aborts.
  TempDir received;
  testing::Process receiver = Spawn({"rz", "-q"}, run.caller_, received.str(), nullptr);
  kill(receiver.pid(), SIGKILL);
  receiver.Wait(5000);
  Send(run.caller_, std::string(10, '\x18') + std::string(10, '\b'));

  screen = ReadUntil(run.caller_, "Returning to GT...  ", 60000);
  EXPECT_NE(screen.find("Child Process Exits with Errorlevel "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Fatal Error: DSZ Returns Errorlevel "), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Updating your last read pointers"), std::string::npos);
  EXPECT_EQ(run.DoorExit(), 0);

  for (const SampleArea& a : run.layout_.areas) {
    EXPECT_EQ(run.Pointers(a), run.pointers_before_[a.name]) << a.name;
  }
  EXPECT_NE(run.Log().find(" ERROR.... DSZ Returns Errorlevel "), std::string::npos);
  EXPECT_EQ(run.Log().find(" XMIT..... "), std::string::npos);
}

}  // namespace
}  // namespace kesto
