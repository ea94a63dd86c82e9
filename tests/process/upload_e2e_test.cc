// The upload end to end: the real door on a socket, the caller's side sending with lrzsz's sz,
// the shipped protocol driver receiving and PKUNZIP expanding, the reply imported into the
// board. Then hostile callers: nothing may be written outside the work directory and the
// board's files stay as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "session/door_user_record.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/mini_board.h"
#include "support/pty_sender.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

const std::string kArea = "C:\\GT\\MSG\\GENERAL";
const std::string kMenuEnd = "uit: ";

// --- ZIP archives built byte by byte, so that hostile ones can be built too.

uint32_t Crc32(const std::string& data, uint32_t crc = 0) {
  static uint32_t table[256] = {};
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  crc = ~crc;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct Member {
  std::string name;
  std::string data;        // as stored
  uint16_t method = 0;     // 0 stored, 8 deflated
  uint32_t crc = 0;        // of the expanded bytes
  uint32_t size = 0;       // expanded size
};

Member Stored(const std::string& name, const std::string& data) {
  return {name, data, 0, Crc32(data), static_cast<uint32_t>(data.size())};
}

std::string Zip(const std::vector<Member>& members) {
  std::string out, central;
  for (const Member& m : members) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, m.method);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, m.crc);
    Put32(out, static_cast<uint32_t>(m.data.size()));
    Put32(out, m.size);
    Put16(out, static_cast<uint32_t>(m.name.size()));
    Put16(out, 0);
    out += m.name + m.data;

    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, m.method);
    Put16(central, 0);
    Put16(central, 0x21);
    Put32(central, m.crc);
    Put32(central, static_cast<uint32_t>(m.data.size()));
    Put32(central, m.size);
    Put16(central, static_cast<uint32_t>(m.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central += m.name;
  }
  uint32_t central_at = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(members.size()));
  Put16(out, static_cast<uint32_t>(members.size()));
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, central_at);
  Put16(out, 0);
  return out;
}

// A deflated member that expands to 1 + 258 * repeats zero bytes: one literal 0, then
// back-references of length 258 at distance 1, in one fixed-Huffman block.
Member ZeroBomb(const std::string& name, uint32_t repeats) {
  std::string bits_out;
  uint32_t acc = 0;
  int n = 0;
  auto bits = [&](uint32_t v, int count) {  // LSB first
    for (int i = 0; i < count; ++i) {
      acc |= ((v >> i) & 1u) << n;
      if (++n == 8) {
        bits_out.push_back(static_cast<char>(acc));
        acc = 0;
        n = 0;
      }
    }
  };
  auto code = [&](uint32_t v, int count) {  // Huffman codes go most significant bit first
    for (int i = count - 1; i >= 0; --i) bits((v >> i) & 1u, 1);
  };
  bits(1, 1);                 // last block
  bits(1, 2);                 // fixed Huffman
  code(0x30, 8);              // literal 0
  for (uint32_t i = 0; i < repeats; ++i) {
    code(0xC5, 8);            // length 258 (code 285)
    code(0, 5);               // distance 1
  }
  code(0, 7);                 // end of block
  if (n > 0) bits_out.push_back(static_cast<char>(acc));

  uint64_t size = 1 + 258ull * repeats;
  // CRC of the zeros, in chunks.
  std::string chunk(1 << 20, '\0');
  uint32_t crc = 0;
  for (uint64_t left = size; left > 0;) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    crc = Crc32(chunk.substr(0, take), crc);
    left -= take;
  }
  return {name, bits_out, 8, crc, static_cast<uint32_t>(size)};
}

std::string Bag(const std::string& id) {
  return "BAG ID: " + id + "\r\n" + kArea + "\r\nmary smith\r\nHello from offline\r\n0\r\n\r\n" +
         "AREA: General\r\n\r\nWritten in the reader.\r\nSecond line.\r\n\xFF\r\n";
}

// --- The door and the caller's side.

constexpr int kReadMs = 20000;
constexpr int kDoorExitMs = 30000;

std::string ReadUntil(int fd, const std::string& want, int ms = kReadMs) {
  return testing::ReadUntil(fd, want, ms);
}

// Every regular file under root with its bytes, but the work directory's.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (rel.starts_with("KS$WORK$")) continue;
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      out[rel] = "<" + std::to_string(static_cast<int>(e.status().type())) + ">";
    }
  }
  return out;
}

class UploadEndToEnd : public ::testing::Test {
 protected:
  UploadEndToEnd() {
    board.WriteStandard();
    board.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400"));
    // The caller's line is a socket on COM1.
    board.Write("GT/GT.CNF", "CM 1\r\n" + board.Read("GT/GT.CNF"));
    for (const auto& [dos, tool] : {std::pair{"DSZ.EXE", "dsz"}, {"PKUNZIP.EXE", "pkunzip"}}) {
      fs::copy_file(std::string(KESTO_BIN_DIR) + "/" + tool, board.Host(std::string("BIN/") + dos),
                    fs::copy_options::overwrite_existing);
    }
    // John is known to the door and sends with ZMODEM.
    board.WriteDoorUsers("GT/KESTO.CTL", {MiniBoard::KnownCaller("JOHN DOE", 7)});
    fs::create_directories(caller.path() / "out");
  }

  ~UploadEndToEnd() override { EndCall(); }

  void EndCall() {
    door.Stop();
    if (ends[0] >= 0) close(ends[0]);
    ends[0] = -1;
  }

  // Starts the door and waits for its main menu.
  void StartDoor() {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    testing::ProcessSpec spec;
    spec.argv = {testing::ProgramPath("kesto")};
    spec.dir = board.dir().str();
    spec.in_fd = spec.out_fd = ends[1];
    spec.env = testing::EnvironmentOf(board.vars());
    door = testing::Process(spec);
    close(ends[1]);
    std::string screen = ReadUntil(ends[0], kMenuEnd);
    ASSERT_NE(screen.find(kMenuEnd), std::string::npos) << screen;
  }

  // Menu U, then sz sends the files from the caller's directory; returns the screen up to the
  // next menu.
  std::string Upload(const std::vector<std::string>& sz_args,
                     const std::string& until = kMenuEnd) {
    std::string keys = "U\r";
    EXPECT_TRUE(testing::Send(ends[0], keys));
    std::string screen = ReadUntil(ends[0], "to Cancel ***\r\n");
    std::vector<std::string> argv = {"/usr/bin/sz", "-q"};
    argv.insert(argv.end(), sz_args.begin(), sz_args.end());
    testing::ProcessSpec spec;
    spec.argv = argv;
    spec.dir = (caller.path() / "out").string();
    spec.in_fd = spec.out_fd = ends[0];
    testing::Process(spec).Wait(60000);
    return screen + ReadUntil(ends[0], until, 60000);
  }

  // Menu D answered with Enter, the packet received with lrzsz's rz into dir; returns the
  // screen up to the next menu.
  std::string Download(const fs::path& dir) {
    EXPECT_TRUE(testing::Send(ends[0], "D\r"));
    std::string screen = testing::ReadThrough(ends[0], "]: ", kReadMs);
    EXPECT_TRUE(testing::Send(ends[0], "\r"));
    screen += testing::ReadThrough(ends[0], "to Cancel ***\r\n", kReadMs);
    if (screen.find("to Cancel ***\r\n") == std::string::npos) return screen;
    testing::ProcessSpec spec;
    spec.argv = {"/usr/bin/rz", "-q"};
    spec.dir = dir.string();
    spec.in_fd = spec.out_fd = ends[0];
    EXPECT_EQ(testing::Process(spec).Wait(60000), 0);
    return screen + ReadUntil(ends[0], kMenuEnd, 60000);
  }

  // Entries of the work directory that are not plain files, with what they are.
  std::vector<std::string> OddEntriesOfWorkDir() {
    std::vector<std::string> odd;
    for (const auto& e : fs::directory_iterator(board.dir().path() / "KS$WORK$.1")) {
      if (!fs::is_regular_file(fs::symlink_status(e.path()))) {
        odd.push_back(e.path().filename().string());
      }
    }
    return odd;
  }

  int Quit() {
    std::string keys = "Q\r";
    EXPECT_TRUE(testing::Send(ends[0], keys));
    ReadUntil(ends[0], "Returning to GT");
    return door.Wait(kDoorExitMs);
  }

  void CallerFile(const std::string& name, const std::string& bytes) {
    caller.Write("out/" + name, bytes);
  }

  std::string ControlFile() { return board.Read("GT/MSG/GENERAL/MESSAGE.CTL"); }
  std::string TextFile() { return board.Read("GT/MSG/GENERAL/GTMSGS/00001.MES"); }

  MiniBoard board;
  TempDir caller;
  int ends[2] = {-1, -1};
  testing::Process door;
};

TEST_F(UploadEndToEnd, ZmodemUploadIsReceivedExpandedAndImported) {
  CallerFile("KESTO.PCK", Zip({Stored("KESTO.BAG", Bag("E2E-1"))}));
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  std::string screen = Upload({"--zmodem", "KESTO.PCK"});
  EXPECT_NE(screen.find("Area: "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Hello from offline"), std::string::npos) << screen;
  EXPECT_EQ(Quit(), 0);

  std::string ctl = ControlFile();
  ASSERT_EQ(ctl.size(), 2u * 128);
  EXPECT_EQ(ctl.substr(128 + 34, 11), std::string("Mary Smith\0", 11));
  EXPECT_EQ(TextFile(), "\x18SOM0\r\nWritten in the reader.\r\nSecond line.\r\n");
}

TEST_F(UploadEndToEnd, HostileUploadsWriteNothingOutsideTheWorkDirectory) {
  // An archive whose members climb out, are absolute, or expand without bound, beside the
  // real bag; and a file sent under a name with a path.
  const std::string outside = (caller.path() / "escaped").string();
  CallerFile("KESTO.PCK",
             Zip({Stored("../../GT/MSG/GENERAL/MESSAGE.CTL", "overwritten"),
                  Stored("../escaped_relative", "x"), Stored(outside, "x"),
                  Stored("GTMSGS/../../KESTO.CTL", "x"), ZeroBomb("HUGE.DAT", 400000),
                  Stored("KESTO.BAG", Bag("E2E-2"))}));
  fs::create_directories(caller.path() / "out" / "sub");
  caller.Write("out/sub/KESTO.MSG", "a packet of the caller's making");

  auto before = Snapshot(board.dir().path());
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  std::string screen = Upload({"--zmodem", "KESTO.PCK"});
  EXPECT_NE(screen.find(kMenuEnd), std::string::npos) << screen;

  // Nothing arrived outside, and the work directory holds no expanded bomb.
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(board.dir().path() / "escaped_relative"));
  EXPECT_FALSE(fs::exists(board.dir().path().parent_path() / "escaped_relative"));
  for (const auto& e : fs::recursive_directory_iterator(board.dir().path())) {
    if (e.is_regular_file()) {
      EXPECT_LT(e.file_size(), 40u * 1024 * 1024) << e.path();
    }
  }

  // A name with a path is not taken as given: nothing usable arrives, which ends the session
  // as a failed transfer.
  std::string second =
      Upload({"--zmodem", "--full-path", "sub/KESTO.MSG"}, "Returning to GT...  ");
  EXPECT_NE(second.find("Fatal Error: DSZ Returns Errorlevel "), std::string::npos) << second;
  EXPECT_EQ(door.Wait(kDoorExitMs), 0);
  EXPECT_FALSE(fs::exists(board.dir().path() / "sub"));

  auto after = Snapshot(board.dir().path());
  // The board's own files: only the new message, the caller's record and the log changed.
  for (auto& [name, bytes] : before) {
    if (name == "GT/MSG/GENERAL/MESSAGE.CTL" || name == "GT/KESTO.CTL" ||
        name == "GT/KESTO.LOG") {
      continue;
    }
    EXPECT_EQ(after[name], bytes) << name;
  }
  for (auto& [name, bytes] : after) {
    if (before.count(name) == 0) {
      EXPECT_TRUE(name == "GT/KESTO.LOG" || name.starts_with("GT/MSG/GENERAL/GTMSGS")) << name;
    }
  }
  std::string ctl = ControlFile();
  EXPECT_EQ(ctl.substr(0, 128), before["GT/MSG/GENERAL/MESSAGE.CTL"]);
}

// The caller sends with sz on a pseudo-terminal, as minicom runs it, and the call ends right in
// the closing handshake: the caller's line closes, or the board hangs up on the door. The
// reply packet had arrived whole, so it is posted, and the session ends as on any carrier
// loss, with nothing logged as an error.
TEST_F(UploadEndToEnd, AReplyThatArrivedWholeIsPostedWhenTheCallEndsInTheClosingHandshake) {
  const std::string ctl_before = ControlFile();
  for (bool board_hangs_up : {false, true}) {
    const char* what = board_hangs_up ? "board hangs up" : "caller hangs up";
    board.Write("GT/MSG/GENERAL/MESSAGE.CTL", ctl_before);
    fs::remove(board.Host("GT/MSG/GENERAL/GTMSGS/00001.MES"));
    fs::remove(board.Host("GT/KESTO.LOG"));
    board.WriteDoorUsers("GT/KESTO.CTL", {MiniBoard::KnownCaller("JOHN DOE", 7)});
    CallerFile("KESTO.PCK", Zip({Stored("KESTO.BAG", Bag(board_hangs_up ? "E2E-5" : "E2E-4"))}));
    ASSERT_NO_FATAL_FAILURE(StartDoor());
    ASSERT_TRUE(testing::Send(ends[0], "U\r"));
    ReadUntil(ends[0], "to Cancel ***\r\n");
    const pid_t pid = door.pid();
    std::function<void()> at_zfin;
    if (board_hangs_up) at_zfin = [pid] { kill(pid, SIGHUP); };
    // The relay owns the line from here and closes it (at once, when the caller hangs up).
    testing::PtySender sender(ends[0], (caller.path() / "out").string(), {"--zmodem", "-q", "KESTO.PCK"},
                              !board_hangs_up, at_zfin);
    ends[0] = -1;
    EXPECT_EQ(door.Wait(kDoorExitMs), 0) << what;
    EXPECT_TRUE(sender.saw_zfin()) << what;
    sender.Stop();
    std::string ctl = ControlFile();
    ASSERT_EQ(ctl.size(), 2u * 128) << what;
    EXPECT_EQ(ctl.substr(128 + 34, 11), std::string("Mary Smith\0", 11)) << what;
    const std::string log = board.Read("GT/KESTO.LOG");
    EXPECT_NE(log.find(" LOG IN... JOHN DOE\r\n"), std::string::npos) << what << log;
    EXPECT_NE(log.find(" LOG OUT.. JOHN DOE\r\n"), std::string::npos) << what << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << what << log;
    EXPECT_FALSE(fs::exists(board.dir().path() / "KS$WORK$.1")) << what;
  }
}

// An archive that carries a packet of the caller's own, naming an area above the caller's
// level, and files of its own: the reply to that area is refused, the replies to the
// caller's area go in, and nothing of the archive is left in the work directory at the end.
TEST_F(UploadEndToEnd, ArchiveCarryingItsOwnPacketSteersNothing) {
  board.Write("GT/GTMDIR.BBS", "B 1" + kArea + " General\r\nA 2C:\\GT\\MSG\\SYSOP Sysop\r\n");
  board.WriteControlFile("GT/MSG/SYSOP", 0, {BoardMessage()});
  board.WritePointers("GT/MSG/SYSOP", {MiniBoard::Pointer(7, 0)});
  const std::string sysop_ctl = board.Read("GT/MSG/SYSOP/MESSAGE.CTL");
  // One area record naming the sysop area, as a reader would find it in a packet.
  std::string packet(256, '\0');
  packet[0] = '\x1A';
  packet[91] = 1;
  const std::string dir = "C:\\GT\\MSG\\SYSOP";
  packet[128 + 61] = static_cast<char>(dir.size());
  packet.replace(128 + 62, dir.size(), dir);
  const std::string bag = Bag("E2E-3") + dir + "\r\nall\r\nforbidden\r\n0\r\n\r\nx\r\n\r\nt\r\n\xFF\r\n";
  CallerFile("KESTO.PCK", Zip({Stored("KESTO.MSG", packet), Stored("KESTO.RDR", "not ours"),
                               Stored("PKZIP.EXE", "#!/bin/sh\nexit 0\n"),
                               Stored("README.TXT", "x"), Stored("KESTO.BAG", bag)}));
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  std::string screen = Upload({"--zmodem", "KESTO.PCK"});
  EXPECT_NE(screen.find("** Message Area No Longer Exists **"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Hello from offline"), std::string::npos) << screen;
  // At once only the received archive and the reply packet are left: the caller's KESTO.MSG
  // replaced the door's, so it is gone too (the door makes its packet again from memory).
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(board.dir().path() / "KS$WORK$.1")) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"KESTO.BAG", "KESTO.PCK"}));
  EXPECT_EQ(Quit(), 0);
  EXPECT_EQ(board.Read("GT/MSG/SYSOP/MESSAGE.CTL"), sysop_ctl);
  EXPECT_EQ(ControlFile().size(), 2u * 128);
  EXPECT_FALSE(fs::exists(board.dir().path() / "KS$WORK$.1"));
}

// A sysop's PKUNZIP that keeps what the archive says: Info-ZIP's unzip, links and
// directories included. The first archive plants a link to the program directory on PATH, a
// link where the door writes its packet and a directory named like the download archive; the
// second writes a PKZIP through the planted link. Nothing may land outside the work
// directory, nothing of the caller's may run, and downloads go on working, in this session
// and the next.
TEST_F(UploadEndToEnd, LinksAndDirectoriesFromAModeKeepingUnzipAreRemoved) {
  const fs::path root = board.dir().path();
  const fs::path bin = root / "BIN";
  board.Write("BIN/PKUNZIP.EXE", "#!/bin/sh\n[ \"$1\" = -O ] && shift\nexec /usr/bin/unzip -o -qq \"$@\"\n");
  fs::permissions(bin / "PKUNZIP.EXE", fs::perms(0755));
  fs::copy_file(std::string(KESTO_BIN_DIR) + "/pkzip", bin / "PKZIP.EXE",
                fs::copy_options::overwrite_existing);
  board.vars()["PATH"] = ".;" + board.vars()["PATH"];
  board.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage{}, BoardMessage{}});
  board.Write("OUTSIDE/VICTIM", "the sysop's file");

  const fs::path a = caller.path() / "a", b = caller.path() / "b";
  fs::create_directories(a / "KESTO.RDR");
  fs::create_directories(b / "BINLINK");
  fs::create_directories(b / "KESTO.RDR");
  caller.Write("a/KESTO.BAG", Bag("LINKS-1"));
  caller.Write("a/KESTO.RDR/INNER", "in the way");
  fs::create_directory_symlink(bin, a / "BINLINK");
  fs::create_symlink(root / "OUTSIDE/VICTIM", a / "KESTO.MSG");
  const std::string payload = "#!/bin/sh\necho ran > '" + (root / "RAN").string() + "'\n";
  caller.Write("b/KESTO.BAG", Bag("LINKS-2"));
  caller.Write("b/BINLINK/PKZIP.EXE", payload);
  caller.Write("b/PKZIP.EXE", payload);
  caller.Write("b/KESTO.MSG", "through the link");
  caller.Write("b/KESTO.RDR/INNER", "in the way");
  fs::permissions(b / "BINLINK/PKZIP.EXE", fs::perms(0755));
  fs::permissions(b / "PKZIP.EXE", fs::perms(0755));
  for (const fs::path& dir : {a, b}) {
    const std::string zip = "cd '" + dir.string() + "' && zip -q --symlinks -r ../out/" +
                            dir.filename().string() + ".PCK KESTO.BAG BINLINK KESTO.MSG KESTO.RDR" +
                            (dir == b ? " PKZIP.EXE" : "");
    ASSERT_EQ(testing::Shell(zip), 0) << zip;
  }
  ASSERT_EQ(CaptureCommand("unzip -Z1 '" + (caller.path() / "out/a.PCK").string() + "'"),
            "KESTO.BAG\nBINLINK\nKESTO.MSG\nKESTO.RDR/\nKESTO.RDR/INNER\n");
  fs::rename(caller.path() / "out/a.PCK", caller.path() / "out/KESTO.PCK");

  const std::string pkzip = board.Read("BIN/PKZIP.EXE");
  auto before = Snapshot(root);
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  std::string screen = Upload({"--zmodem", "KESTO.PCK"});
  EXPECT_NE(screen.find("Hello from offline"), std::string::npos) << screen;
  EXPECT_EQ(OddEntriesOfWorkDir(), std::vector<std::string>{});
  fs::rename(caller.path() / "out/b.PCK", caller.path() / "out/KESTO.PCK");
  screen = Upload({"--zmodem", "KESTO.PCK"});
  EXPECT_NE(screen.find("Hello from offline"), std::string::npos) << screen;
  EXPECT_EQ(OddEntriesOfWorkDir(), std::vector<std::string>{});

  TempDir received;
  screen = Download(received.path());
  EXPECT_NE(screen.find("Updating your last read pointers..."), std::string::npos) << screen;
  EXPECT_EQ(CaptureCommand("unzip -Z1 '" + (received.path() / "KESTO.RDR").string() + "'"),
            "KESTO.MSG\n");
  EXPECT_EQ(Quit(), 0);
  EXPECT_FALSE(fs::exists(root / "KS$WORK$.1"));
  EXPECT_FALSE(fs::exists(root / "RAN"));
  EXPECT_EQ(board.Read("BIN/PKZIP.EXE"), pkzip);
  EXPECT_EQ(ControlFile().size(), 5u * 128);  // record 0, two old messages, two replies

  // The board's files: nothing new outside the work directory but the message texts, and
  // only the message base, the caller's files and the log changed.
  auto after = Snapshot(root);
  for (auto& [name, bytes] : before) {
    if (name.starts_with("GT/MSG/GENERAL/") || name == "GT/KESTO.CTL" || name == "GT/KESTO.LOG") {
      continue;
    }
    EXPECT_EQ(after[name], bytes) << name;
  }
  for (auto& [name, bytes] : after) {
    if (before.count(name) == 0) {
      EXPECT_TRUE(name.starts_with("GT/MSG/GENERAL/GTMSGS") || name == "GT/KESTO.LOG") << name;
    }
  }

  // The next session on the node downloads as ever.
  EndCall();
  // Two messages more than the caller has read (the four delivered).
  board.WriteControlFile("GT/MSG/GENERAL", 0, std::vector<BoardMessage>(6));
  ASSERT_NO_FATAL_FAILURE(StartDoor());
  TempDir again;
  screen = Download(again.path());
  EXPECT_NE(screen.find("Updating your last read pointers..."), std::string::npos) << screen;
  EXPECT_TRUE(fs::exists(again.path() / "KESTO.RDR"));
  EXPECT_EQ(Quit(), 0);
  EXPECT_FALSE(fs::exists(root / "KS$WORK$.1"));
  EXPECT_FALSE(fs::exists(root / "RAN"));
}

}  // namespace
}  // namespace kesto
