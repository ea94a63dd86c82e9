// The download of a bagged packet: estimate, question, protocol driver tail and its exit
// status, test mode, local copy, pointer update and the hang-up countdown, on a small board
// in a temporary directory with the protocol driver scripted.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgbase/area_pointer_record.h"
#include "download/download.h"
#include "session/session_packet.h"
#include "packet/packet_format.h"
#include "session/door_session.h"
#include "door/main_menu.h"
#include "support/board_files.h"
#include "support/mini_board.h"
#include "support/scripted_line.h"
#include "support/started_session.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kesto {
namespace {

// A clock that stands still until the door pauses; every pause moves it on by the pause.
class ClockEnv : public TestEnv {
 public:
  using TestEnv::TestEnv;
  void Start(int hour, int minute, int second) {
    centiseconds_ = ((hour * 60 + minute) * 60 + second) * 100;
  }
  LocalTime Now() override {
    LocalTime t{1991, 3, 3, 0, 0, 0, 0, 0};
    int cs = centiseconds_ % (24 * 3600 * 100);
    t.hundredths = cs % 100;
    t.second = cs / 100 % 60;
    t.minute = cs / 6000 % 60;
    t.hour = cs / 360000;
    return t;
  }
  void Pause(int milliseconds) override { centiseconds_ += (milliseconds + 9) / 10; }
  // Seconds since the clock was started at 9:05:00.
  int Elapsed() const { return centiseconds_ / 100 - kStart; }

  static constexpr int kStart = (9 * 60 + 5) * 60;

 private:
  int centiseconds_ = kStart * 100;
};

// A caller's line whose "last byte the modem delivered" can follow the clock.
class ModemLine : public ScriptedLine {
 public:
  using ScriptedLine::ScriptedLine;
  std::function<uint8_t()> peek;
  uint8_t LastArrivedByte() override {
    ++peeks;
    return peek ? peek() : ScriptedLine::LastArrivedByte();
  }
  int peeks = 0;
};

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// The same file with LastRead (bytes 1 and 2) of one record replaced.
std::string WithLastRead(std::string bytes, int record, int16_t last_read) {
  bytes[record * 16 + 1] = static_cast<char>(static_cast<uint16_t>(last_read) & 0xFF);
  bytes[record * 16 + 2] = static_cast<char>(static_cast<uint16_t>(last_read) >> 8);
  return bytes;
}

const std::string kErase = Repeat(" \b", 255);
const std::string kBanner =
    "\r\n{bold}{yellow}Begin {cyan}ZMODEM{yellow} download:{cyan} KESTO.RDR {yellow}  *** "
    "Press [{cyan}Ctrl-X{yellow}] to Cancel ***\r\n";
const std::string kEstimate =
    "{bold}{yellow}\r\n{bold}{yellow}Packet size is {cyan}23k{yellow}.  {cyan}0.2{yellow} "
    "minutes estimated download time.  {cyan}184{yellow} blocks.\r\n";
const std::string kQuestion =
    "\r\n\r\n{bold}{yellow}Download your new packet [{cyan}Y/n{yellow}]: {reset}";
const std::string kCountdownHead =
    "\r\n\r\n\b{yellow}Please [{cyan}H{yellow}]angup now or [{cyan}Ctrl-K{yellow}] to Cancel."
    "  Seconds Left: {cyan}60";
const std::string kReturnToBbs =
    "{reset}Hang loose while I clean up my mess...    Returning to GT...  ";
const std::string kLogStamp = " 3-03  9:05";

// A board on drive C: with the packet KESTO.MSG and its archive KESTO.RDR in C:\WORK:
//   area 1  taken, messages bagged, pointer record 2 of C:\MSG\A1 (4 records)
//   area 2  nothing bagged (LastRead -1); its directory does not exist
//   area 3  taken, bagged, its directory concealed in the packet: C:\MSG\A3 (1 record)
//   area 4  not reached because of the size limit; its directory does not exist
// A pointer file that should stay shut lies in a missing directory: opening it would end
// the run with a strict failure.
class Board {
 public:
  Board() {
    dir.Write("GT/DOWNLOAD/.keep", "");
    dir.Write("WORK/KESTO.RDR", std::string(23 * 1024, 'z'));
    dir.Write("MSG/A1/USER_MSG.CTL", a1_before);
    dir.Write("MSG/A3/USER_MSG.CTL", a3_before);
    Strict(env.ChangeDir("C:\\WORK"));

    StartedSession{
        .colours = Colours{"{bold}", "{reset}", "{yellow}", "{cyan}", "{red}"},
        .home_dir = "C:\\GT\\",
        .work_dir = "C:\\WORK",
        .packet_name = "KESTO",
        .caller_name = "JOHN DOE",
        .connect_text = "9600",
    }.Apply(s);
    s.Caller.PortSpeedText = "19200";
    s.Caller.PortSpeed = 19200;
    s.Host.ComPortText = "2";
    s.Host.ComPort = 2;
    s.Host.LocalDownloadDir = "C:\\GT\\DOWNLOAD";
    s.DszPath = "C:\\BIN\\DSZ.EXE";
    s.CommandShell = "C:\\BIN\\COMMAND.COM";
    s.RedirectorPath = "C:\\BIN\\DWREDIR.COM";
    s.DoorUser.Protocol = 'Z';
    s.TotalBagged = 42;
    s.DownloadState = kBaggedNotDelivered;
    Strict(s.Log.Create(env, "C:\\GT\\KESTO.LOG"));

    StartedSession{.areas = std::vector<AreaRecord>{
                       Area("C:\\MSG\\A1", 2, 10, 14, 5, 9),
                       Area("C:\\MSG\\A2", 0, -1, 0, 9, 9),
                       Area(ConcealPath("C:\\MSG\\A3"), 0, 250, 300, 9, 20),
                       Area("C:\\MSG\\A4", 7, 5, 0, 0, 0)}}
        .Apply(s);
    ClosePacket(s);

    env.SetChildRunner([this](const std::string&, const std::string&, uint16_t* status) {
      *status = driver_status;
      return driver_start;
    });
  }

  static AreaRecord Area(const std::string& dir, uint16_t pointer_record, int16_t last_read,
                         int16_t last_bagged, uint16_t first, uint16_t end) {
    AreaRecord r;
    r.Description = "Area";
    r.AreaDir = dir;
    r.PointerRecord = pointer_record;
    r.LastRead = last_read;
    r.LastBagged = last_bagged;
    r.FirstRecord = first;
    r.EndRecord = end;
    return r;
  }

  // SendPacket; the exit status when the run ended inside it.
  std::optional<int> Send() {
    try {
      SendPacket(s);
    } catch (const RunEnd& end) {
      return end.exit_status;
    }
    return std::nullopt;
  }

  void ExpectPointersUnchanged() {
    EXPECT_EQ(dir.Read("MSG/A1/USER_MSG.CTL"), a1_before);
    EXPECT_EQ(dir.Read("MSG/A3/USER_MSG.CTL"), a3_before);
  }
  void ExpectPointersMoved() {
    EXPECT_EQ(dir.Read("MSG/A1/USER_MSG.CTL"), WithLastRead(a1_before, 2, 14));
    EXPECT_EQ(dir.Read("MSG/A3/USER_MSG.CTL"), WithLastRead(a3_before, 0, 300));
  }
  std::string Log() { return dir.Read("GT/KESTO.LOG"); }
  std::vector<std::string> ChildTails() {
    std::vector<std::string> tails;
    for (const auto& c : env.child_calls()) tails.push_back(c.program + " " + c.tail);
    return tails;
  }

  // Every byte distinct, so any stray change shows; laid out by hand, not by the door's
  // record encoder, as is the change WithLastRead expects.
  static std::string PatternBytes(size_t records, uint8_t seed) {
    std::string bytes(records * 16, '\0');
    for (char& c : bytes) c = static_cast<char>(seed++);
    return bytes;
  }
  const std::string a1_before = PatternBytes(4, 0x40);
  const std::string a3_before = PatternBytes(1, 0xA0);
  uint16_t driver_status = 0;
  Status driver_start;

  MiniBoard board;
  TempDir& dir = board.dir();
  DoorSession& s = board.NewSession(std::make_unique<ClockEnv>(board.HostEnv()),
                                    std::make_unique<ModemLine>(), {});
  ClockEnv& env = dynamic_cast<ClockEnv&>(board.env());
  ModemLine& line = dynamic_cast<ModemLine&>(board.line());
};

class DownloadTest : public ::testing::Test, public Board {};

const std::string kZmodemTail = "CON port 2 speed 9600 estimate 0 19200 ha bo sz KESTO.RDR";

TEST_F(DownloadTest, AttendedDeliveryMovesThePointersOfBaggedAreasOnly) {
  line.Type("\r");
  EXPECT_EQ(Send(), std::nullopt);

  EXPECT_EQ(line.output(), kEstimate + kQuestion + "\r\n" + kBanner + kErase +
                               "{bold}{yellow}\r\nUpdating your last read pointers...{red}" +
                               "\xDB\b \b\xDB\b \b{yellow}\r\n\r\n");
  EXPECT_EQ(line.direct_bytes(), "\a");
  EXPECT_EQ(ChildTails(), std::vector<std::string>{"C:\\BIN\\DSZ.EXE " + kZmodemTail});
  EXPECT_EQ(s.DownloadState, kDownloadDone);
  EXPECT_EQ(Log(), kLogStamp + " XMIT..... 42 messages.\r\n");
  ExpectPointersMoved();
  EXPECT_FALSE(s.Packet.is_open());
}

TEST_F(DownloadTest, AnswersToTheQuestion) {
  struct Case {
    std::string keys;
    bool goes;
  };
  for (const Case& c : std::vector<Case>{{"\r", true},
                                         {"y\r", true},
                                         {"YES\r", true},
                                         {"n\r", false},
                                         {"NO\r", false},
                                         {"x\r", false},
                                         {" y\r", false}}) {
    SCOPED_TRACE(c.keys);
    line.TakeOutput();
    line.Type(c.keys);
    s.DownloadState = kBaggedNotDelivered;
    size_t calls_before = env.child_calls().size();
    EXPECT_EQ(Send(), std::nullopt);
    EXPECT_EQ(env.child_calls().size() - calls_before, c.goes ? 1u : 0u);
    EXPECT_EQ(s.DownloadState, c.goes ? kDownloadDone : kBaggedNotDelivered);
    if (!c.goes) {
      std::string echo = c.keys.substr(0, c.keys.size() - 1);
      EXPECT_EQ(line.output(), kEstimate + kQuestion + echo + "\r\n\r\n");
    }
  }
}

TEST_F(DownloadTest, DeclinedAttemptWritesNothingAndTheMenuOffersItAgainOnce) {
  line.Type("n\r");
  EXPECT_EQ(Send(), std::nullopt);
  EXPECT_EQ(s.DownloadState, kBaggedNotDelivered);
  EXPECT_TRUE(env.child_calls().empty());
  EXPECT_EQ(Log(), "");
  ExpectPointersUnchanged();

  // Download again from the menu: the same packet, the question again.
  line.TakeOutput();
  line.Type("D\r\r");
  MainMenu(s);
  const std::string again =
      "{bold}{red}Your previous download attempt was unsuccessful.  You have another chance."
      "\r\n";
  std::string out = line.TakeOutput();
  ASSERT_NE(out.find("D\r\n\r\n" + again + kEstimate + kQuestion + "\r\n" + kBanner), std::string::npos)
      << out;
  EXPECT_EQ(ChildTails().size(), 1u);
  EXPECT_EQ(s.DownloadState, kDownloadDone);
  ExpectPointersMoved();

  line.Type("D\r");
  MainMenu(s);
  out = line.TakeOutput();
  EXPECT_NE(out.find("D\r\n\r\n{bold}{red}You have already downloaded your packet this session."
                     "\r\n\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(ChildTails().size(), 1u);
}

TEST_F(DownloadTest, DriverTailForEveryProtocol) {
  struct Case {
    uint8_t protocol;
    bool switch_m;
    std::string handshake;
    std::string name;
    std::string letters;
  };
  const std::vector<Case> cases = {
      {'X', false, "bo", "XMODEM", "x"},         {'x', true, "bo", "XMODEM", "x"},
      {'Y', false, "bo", "YMODEM", "x -k"},      {'Y', true, "slow", "YMODEM", "x -k"},
      {'B', false, "bo", "YMODEM BATCH", "b"},   {'b', true, "bo", "YMODEM BATCH", "b"},
      {'Z', false, "bo", "ZMODEM", "z"},         {'z', true, "bo", "ZMODEM", "z -m"},
      {'Z', true, "slow", "ZMODEM", "z -m"},     {'G', false, "bo", "YMODEM-G", "b -g"},
      {'g', true, "bo", "YMODEM-G", "b -g"},
      // An unknown letter shows no name and keeps the letters of the previous transfer.
      {'Q', false, "bo", "", "b -g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.protocol)) + (c.switch_m ? " M" : ""));
    line.TakeOutput();
    line.Type("\r");
    s.DownloadState = kBaggedNotDelivered;
    s.DoorUser.Protocol = c.protocol;
    s.ZmodemOptionM = c.switch_m;
    s.Handshake = c.handshake;
    EXPECT_EQ(Send(), std::nullopt);
    EXPECT_EQ(env.child_calls().back().program, "C:\\BIN\\DSZ.EXE");
    EXPECT_EQ(env.child_calls().back().tail, "CON port 2 speed 9600 estimate 0 19200 ha " +
                                                 c.handshake + " s" + c.letters +
                                                 " KESTO.RDR");
    EXPECT_NE(line.output().find("{bold}{yellow}Begin {cyan}" + c.name + "{yellow} download:"),
              std::string::npos);
  }
}

TEST_F(DownloadTest, RedirectorIsOffExactlyAroundTheDriver) {
  s.UseRedirector = true;
  line.Type("\r");
  EXPECT_EQ(Send(), std::nullopt);
  EXPECT_EQ(ChildTails(), (std::vector<std::string>{"C:\\BIN\\DWREDIR.COM OFF",
                                                    "C:\\BIN\\DSZ.EXE " + kZmodemTail,
                                                    "C:\\BIN\\DWREDIR.COM ON"}));
  EXPECT_NE(line.output().find(kBanner + "\x1b[2J\r\n" + kErase + "{bold}{yellow}\r\n"),
            std::string::npos);
}

TEST_F(DownloadTest, FailedDriverEndsTheRunWithoutMovingPointers) {
  struct Case {
    uint16_t exit_status;
    Status start;
    std::string shown;
  };
  // 256: the driver ended abnormally with exit code 0. A driver that cannot be started
  // counts as failed with its start error.
  for (const Case& c : std::vector<Case>{{1, Status::Ok(), "1"},
                                         {256, Status::Ok(), "256"},
                                         {0, Status::Error(kDosFileNotFound), "2"}}) {
    SCOPED_TRACE(c.shown);
    Board t;  // a fresh board each: the run ends and removes the work directory
    t.driver_status = c.exit_status;
    t.driver_start = c.start;
    t.line.Type("\r");
    EXPECT_EQ(t.Send(), 0);
    EXPECT_EQ(t.line.output(),
              kEstimate + kQuestion + "\r\n" + kBanner + kErase +
                  "\r\n{bold}{red}Child Process Exits with Errorlevel " + c.shown +
                  "Fatal Error: DSZ Returns Errorlevel " + c.shown + ".\r\n" + kReturnToBbs);
    EXPECT_EQ(t.Log(), kLogStamp + " ERROR.... DSZ Returns Errorlevel " + c.shown + ".\r\n" +
                           kLogStamp + " LOG OUT.. JOHN DOE\r\n\r\n");
    t.ExpectPointersUnchanged();
    EXPECT_FALSE(t.dir.Exists("WORK/KESTO.RDR"));
  }
}

TEST_F(DownloadTest, TestModeCountsTheTransferAsFailed) {
  s.TestMode = true;
  s.DoorUser.Unattended = 1;  // and no countdown follows
  s.OfferGoodbye = true;
  EXPECT_EQ(Send(), std::nullopt);
  EXPECT_EQ(line.output(), kEstimate + kQuestion + "AUTO UNATTENDED DOWNLOAD\r\n" + kBanner +
                               kErase + "{bold}{yellow}\r\n[Test Mode] Tranmission failure.  "
                               "Restoring last read pointers...{red}{yellow}\r\n\r\n");
  EXPECT_EQ(Log(), kLogStamp + " XMIT..... 42 messages.\r\n" + kLogStamp +
                       " ERROR.... Transmission Failure.\r\n");
  EXPECT_EQ(s.DownloadState, kBaggedNotDelivered);
  EXPECT_EQ(ChildTails().size(), 1u);
  ExpectPointersUnchanged();
}

TEST_F(DownloadTest, MissingArchiveIsReportedAndTheDownloadGoesOn) {
  std::filesystem::remove(dir.path() / "WORK" / "KESTO.RDR");
  driver_status = 1;  // the driver finds nothing to send
  line.Type("\r");
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(line.output(), "{bold}{yellow}\r\n{bold}{red}Dos Error Code: 2" + kQuestion +
                               "\r\n" + kBanner + kErase +
                               "\r\n{bold}{red}Child Process Exits with Errorlevel 1"
                               "Fatal Error: DSZ Returns Errorlevel 1.\r\n" + kReturnToBbs);
  EXPECT_EQ(Log(), kLogStamp + " ERROR.... DOS ERROR 2\r\n" + kLogStamp +
                       " ERROR.... DSZ Returns Errorlevel 1.\r\n" + kLogStamp +
                       " LOG OUT.. JOHN DOE\r\n\r\n");
  EXPECT_EQ(ChildTails().size(), 1u);
  ExpectPointersUnchanged();
}

TEST_F(DownloadTest, LocalSessionCopiesThroughTheCommandInterpreter) {
  s.Caller.ConnectText = "LOCAL";
  s.Caller.PortSpeedText = "LOCAL";
  s.Caller.PortSpeed = 2400;
  s.DoorUser.Unattended = 1;  // no countdown for a local caller even so
  s.OfferGoodbye = true;
  // The copy's result is not examined: a copy that could not even start still counts.
  driver_start = Status::Error(kDosFileNotFound);
  EXPECT_EQ(Send(), std::nullopt);
  EXPECT_EQ(ChildTails(), std::vector<std::string>{
                              "C:\\BIN\\COMMAND.COM /c copy KESTO.RDR C:\\GT\\DOWNLOAD"});
  EXPECT_EQ(line.output(),
            "{bold}{yellow}\r\n{bold}{yellow}Packet size is {cyan}23k{yellow}.  {cyan}1.6"
            "{yellow} minutes estimated download time.  {cyan}184{yellow} blocks.\r\n"
            "{reset}\r\n{bold}{yellow}\r\nUpdating your last read pointers...{red}"
            "\xDB\b \b\xDB\b \b{yellow}\r\n\r\n");
  EXPECT_EQ(line.direct_bytes(), "");
  EXPECT_EQ(s.DownloadState, kDownloadDone);
  EXPECT_EQ(Log(), kLogStamp + " XMIT..... 42 messages.\r\n");
  ExpectPointersMoved();
}

TEST_F(DownloadTest, EveryPointerFileStepIsStrict) {
  int steps = 0;
  {
    Board t;
    t.line.Type("\r");
    t.env.CountOperations("USER_MSG.CTL");
    ASSERT_EQ(t.Send(), std::nullopt);
    steps = t.env.operations();
  }
  ASSERT_GE(steps, 8);  // two files: open, read, write, close at least
  for (int n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    Board t;
    t.line.Type("\r");
    t.env.FailNth(n, kDosWriteError, "USER_MSG.CTL");
    EXPECT_EQ(t.Send(), kDosWriteError);
    EXPECT_TRUE(t.env.failed());
  }
}

// Unattended downloads of a remote caller with switch H end in the hang-up countdown.
class CountdownBoard : public Board {
 public:
  CountdownBoard() {
    s.DoorUser.Unattended = 1;
    s.OfferGoodbye = true;
    s.ShowGoodbyeFile = true;  // cleared by the countdown's hang-up: no good-bye screen
    line.set_carrier_checks_left(0);  // the modem lets go as soon as DTR drops
  }
  // A byte the modem delivers once the countdown has run for the given seconds.
  void ArrivesAfter(int seconds, uint8_t b) {
    line.peek = [this, seconds, b]() -> uint8_t { return env.Elapsed() >= seconds ? b : 0; };
  }
  // The countdown's figures from 59 down to last.
  static std::string Figures(int last) {
    std::string out;
    for (int n = 59; n >= last; --n) out += "\b\b" + std::string(n < 10 ? " " : "") + std::to_string(n);
    return out;
  }
  const std::string head = kEstimate + kQuestion + "AUTO UNATTENDED DOWNLOAD\r\n" + kBanner +
                           kErase + "{bold}{yellow}\r\nUpdating your last read pointers...{red}" +
                           "\xDB\b \b\xDB\b \b" + kCountdownHead;
  const std::string hang_up =
      "\r\n\r\n{reset}Hang loose while I clean up my mess...  Hanging Up...  Raising DTR...";
};

class CountdownTest : public ::testing::Test, public CountdownBoard {};

TEST_F(CountdownTest, RunsOutAfterSixtySecondsAndHangsUp) {
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(line.output(), head + Figures(0) + hang_up);
  EXPECT_EQ(env.Elapsed(), 59);
  EXPECT_EQ(line.direct_bytes(), std::string(1, '\0'));  // no bell, the countdown's 0
  EXPECT_EQ(line.dtr_log(), "01");
  EXPECT_EQ(s.InputBuffer.first(), 'G');
  EXPECT_FALSE(s.ShowGoodbyeFile);
  EXPECT_TRUE(line.keys_left() == 0 && !line.Gone());  // no key was read
  ExpectPointersMoved();  // stored before the countdown began
  EXPECT_EQ(Log(), kLogStamp + " XMIT..... 42 messages.\r\n" + kLogStamp +
                       " LOG OUT.. JOHN DOE\r\n\r\n");
}

TEST_F(CountdownTest, KeysTheModemDelivers) {
  struct Case {
    uint8_t key;
    bool cancels;
    bool hangs_up;
  };
  for (const Case& c : std::vector<Case>{{3, true, false},
                                         {11, true, false},
                                         {24, true, false},
                                         {'H', false, true},
                                         {'h', false, true},
                                         {'Y', false, false},
                                         {'K', false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.key));
    CountdownBoard t;
    t.ArrivesAfter(3, c.key);
    std::optional<int> end = t.Send();
    if (c.cancels) {
      // The caller stays connected and goes back to the menu.
      EXPECT_EQ(end, std::nullopt);
      EXPECT_EQ(t.line.output(), t.head + Figures(56) + "{yellow}\r\n\r\n");
      EXPECT_EQ(t.s.DownloadState, kDownloadDone);
      EXPECT_EQ(t.line.dtr_log(), "");
    } else if (c.hangs_up) {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(t.line.output(), t.head + Figures(56) + t.hang_up);
      EXPECT_EQ(t.line.dtr_log(), "01");
    } else {
      EXPECT_EQ(end, 0);
      EXPECT_EQ(t.line.output(), t.head + Figures(0) + t.hang_up);
    }
    t.ExpectPointersMoved();
  }
}

TEST_F(CountdownTest, CancelLeftOverFromTheProtocolEndsItAtOnce) {
  line.set_last_arrived(24);
  EXPECT_EQ(Send(), std::nullopt);
  EXPECT_EQ(line.output(), head + "\b\b59{yellow}\r\n\r\n");
  EXPECT_EQ(env.Elapsed(), 0);
}

TEST_F(CountdownTest, IdlesBetweenPollsInsteadOfSpinning) {
  ArrivesAfter(2, 11);
  EXPECT_EQ(Send(), std::nullopt);
  // The clock moves only while the door pauses, so a loop that never paused would not end;
  // the pause lies between 1 ms and 100 ms, short enough to see every second.
  EXPECT_GE(line.peeks, 20);
  EXPECT_LE(line.peeks, 2001);
}

TEST_F(CountdownTest, ALineGoneMeanwhileEndsItAsCarrierLossAtOnce) {
  // A hang-up signal, or the input's end, three seconds in: nobody is left to wait for.
  line.peek = [this]() -> uint8_t {
    if (env.Elapsed() >= 3) line.set_gone(true);
    return 0;
  };
  EXPECT_EQ(Send(), 0);
  EXPECT_EQ(line.output(), head + Figures(56) +
                               "\r\n\r\n{reset}\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n" +
                               kReturnToBbs);
  EXPECT_EQ(env.Elapsed(), 3);
  EXPECT_EQ(s.InputBuffer.first(), 'Q');
  EXPECT_EQ(line.dtr_log(), "");
  ExpectPointersMoved();
}

TEST_F(CountdownTest, OnlyForUnattendedRemoteCallersWithSwitchH) {
  struct Case {
    bool unattended, offer_goodbye;
  };
  for (const Case& c : std::vector<Case>{{true, false}, {false, true}}) {
    CountdownBoard t;
    t.s.DoorUser.Unattended = c.unattended;
    t.s.OfferGoodbye = c.offer_goodbye;
    t.line.set_carrier_checks_left(-1);
    t.line.Type("\r");
    EXPECT_EQ(t.Send(), std::nullopt);
    EXPECT_EQ(t.line.output().find("Seconds Left"), std::string::npos);
    EXPECT_EQ(t.line.direct_bytes(), c.unattended ? "" : "\a");
    EXPECT_EQ(t.s.DownloadState, kDownloadDone);
  }
}

TEST(PacketEstimateTest, SizeTimeAndBlocks) {
  struct Case {
    uint64_t size;
    uint16_t speed;
    std::string k, minutes, blocks;
  };
  const std::vector<Case> cases = {
      {23 * 1024, 2400, "23", "1.6", "184"},
      {100, 2400, "0", "0.0", "1"},
      {7200, 2400, "7", "0.5", "56"},          // t = 5
      {180000, 2400, "176", "12.5", "1406"},   // t = 125
      {3600, 2400, "4", "0.3", "28"},          // t = 2.5 rounds away from zero
      {512, 2400, "1", "0.0", "4"},            // half a kilobyte rounds up
      {64, 2400, "0", "0.0", "1"},             // half a block rounds up
      {0, 2400, "0", "0.0", "0"},
      {8388480, 300, "8192", "4660.3", "65535"},
      {23 * 1024, 0, "23", "0.0", "184"},      // no speed: no time, and no division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.speed));
    MiniBoard board;
    DoorSession& s = board.NewSession({}, "");
    ScriptedLine& line = board.line();
    s.AnsiYellow = "<y>";
    s.AnsiCyan = "<c>";
    s.Caller.PortSpeed = c.speed;
    ShowPacketEstimate(s, c.size);
    EXPECT_EQ(line.output(), "<y>Packet size is <c>" + c.k + "k<y>.  <c>" + c.minutes +
                                 "<y> minutes estimated download time.  <c>" + c.blocks +
                                 "<y> blocks.\r\n");
  }
}

}  // namespace
}  // namespace kesto
