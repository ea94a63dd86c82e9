// The upload: receiving or copying PacketName.PCK, expanding it and importing the .BAG, with
// the protocol driver, PKUNZIP and the command interpreter scripted.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reply/upload.h"
#include "support/reply_board.h"
#include "session/door_session.h"

namespace kesto {
namespace {

// The count form of the string constructor: 58 copies of the horizontal line character of the DOS
// character set.
const std::string kRule(58, '\xC4');

// The 510 bytes expected after the banner once a transfer is over: 255 times a blank and a
// backspace. Each pair leaves the cursor where it was.
std::string Erase() {
  std::string e;
  for (int i = 0; i < 255; ++i) e += " \b";
  return e;
}

// Marks in braces are how the captured output shows colours, so they are compared as ordinary
// text. An empty protocol name simply leaves nothing between {C} and {Y}, which the
// unknown-protocol case relies on.
std::string Banner(const std::string& protocol) {
  return "{B}{Y}Begin {C}" + protocol +
         "{Y} upload:{C} TESTPK.PCK {Y}  *** Press [{C}Ctrl-X{Y}] to Cancel ***\r\n";
}

// Has no line end of its own, because the outcome is printed on the same line: either a reset and
// a new line, or the message that no packet was found.
const std::string kDecompressing = "\r\n{B}{Y}Decompressing your uploaded packet at this time...";

// Replaces the three outside programs with one scripted runner. DSZ or the shell's copy puts
// TESTPK.PCK in the work directory, PKUNZIP turns it into TESTPK.BAG, and UploadPacket imports
// that. A test chooses what each program leaves behind by setting the fields below before it
// uploads.
class UploadTest : public ::testing::Test {
 protected:
  UploadTest() {
    // These values come back in the expected command lines: port 1, connect speed 9600 and port
    // speed 19200.
    s().Caller.ConnectText = "9600";
    s().Caller.PortSpeedText = "19200";
    s().Host.ComPortText = "1";
    s().Host.LocalUploadDir = "C:\\UP";
    s().DszPath = "C:\\BIN\\DSZ.EXE";
    s().PkunzipPath = "C:\\BIN\\PKUNZIP.EXE";
    s().CommandShell = "C:\\COMMAND.COM";
    Strict(s().Log.Create(board.env, "KESTO.LOG"));
    // The runner reads the fixture's fields when a program is started, not when it is installed,
    // so a test may still change them after construction. The DSZ branch is the one that sets an
    // exit status.
    board.env.SetChildRunner([this](const std::string& program, const std::string& tail,
                                    uint16_t* exit_status) {
      if (program == s().DszPath.view()) {
        *exit_status = dsz_status;
        // Written whatever dsz_status says. The failed-transfer test thus has a packet on disk and
        // still expects that it is not expanded.
        if (!pck.empty()) board.dir.Write("WORK/TESTPK.PCK", pck);
      } else if (program == s().PkunzipPath.view()) {
        // A program that could not start leaves no files, so this returns before the .BAG is
        // written.
        if (!pkunzip_start.ok()) return pkunzip_start;
        if (!bag.empty()) board.dir.Write("WORK/TESTPK.BAG", bag);
      } else if (program == s().CommandShell.view()) {
        if (!local_pck.empty()) board.dir.Write("WORK/TESTPK.PCK", local_pck);
      }
      (void)tail;
      return Status::Ok();
    });
  }

  DoorSession& s() { return board.s; }
  // Every child run, as "program|tail".
  std::vector<std::string> Runs() const {
    // The calls pile up over the whole test, so after a second upload the earlier runs still come
    // first.
    std::vector<std::string> out;
    for (const TestEnv::ChildCall& c : board.env.child_calls()) {
      out.push_back(c.program + "|" + c.tail);
    }
    return out;
  }
  // A reply bag with one message to john in area 1, closed by the 0xFF line. Its id, UP1, differs
  // from the OLDBAG the caller's record starts with, so the first import is not taken for a
  // duplicate.
  std::string Bag() const {
    return "BAG ID: UP1\r\n" + board.AreaDos(1) +
           "\r\njohn\r\nHi\r\n0\r\n\r\nAREA: General\r\n\r\ntext\r\n\xFF\r\n";
  }
  // What importing Bag() shows. The bag has the name in small letters, while the screen shows it
  // as John.
  std::string ImportScreen() const {
    return "{B}{R}" + kRule + "\r\n{Y}Area: {C}General\r\n{Y}  To: {C}John\r\n{Y}Subj: {C}Hi\r\n" +
           "{B}{R}" + kRule + "\r\n";
  }

  ReplyBoard board;
  uint16_t dsz_status = 0;
  // By default a transfer succeeds and delivers a packet. An empty string here, in local_pck or in
  // bag means that the program in question leaves no file.
  std::string pck = "zip bytes";
  std::string local_pck;
  Status pkunzip_start;
  std::string bag;
};

// Follows the whole path once: receive, expand, import, then the same bag again.
TEST_F(UploadTest, ReceiveExpandAndImport) {
  s().DoorUser.Protocol = 'Z';
  bag = Bag();
  UploadPacket(s());
  EXPECT_EQ(board.line.TakeOutput(),
            Banner("ZMODEM") + Erase() + kDecompressing + "{0}\r\n{B}{Y}\r\n" + ImportScreen() +
                "\r\n");
  // Asserted rather than expected, since the next lines index both entries.
  ASSERT_EQ(Runs().size(), 2u);
  EXPECT_EQ(Runs()[0],
            "C:\\BIN\\DSZ.EXE|CON port 1 speed 9600 estimate 0 19200 ha bo rz TESTPK.PCK");
  EXPECT_EQ(Runs()[1], "C:\\BIN\\PKUNZIP.EXE|-O TESTPK.PCK");
  // The board starts with five control records of 128 bytes, as the tests without an import show;
  // the one message adds the sixth.
  EXPECT_EQ(board.ControlBytes(1).size(), 6u * 128);
  EXPECT_FALSE(s().ReplySlot.is_open());

  // The same bag again in the same session is a duplicate.
  UploadPacket(s());
  // TakeOutput has already handed over the first upload's screen, so this holds the second one
  // alone.
  std::string screen = board.line.TakeOutput();
  EXPECT_NE(screen.find("{B}{R}Your upload has been identified as a duplicate.{Y}\r\n\r\n"),
            std::string::npos);
  // Still six records: the duplicate is recognised before any message is added.
  EXPECT_EQ(board.ControlBytes(1).size(), 6u * 128);
}

// Checks the receive word for each protocol letter and the name in the banner. Option M matters
// for ZMODEM, where it adds -m; YMODEM and YMODEM-G give the same word with it.
TEST_F(UploadTest, ReceiveLettersForEveryProtocol) {
  struct Case {
    uint8_t protocol;
    bool option_m;
    const char* name;
    const char* word;
  };
  const Case cases[] = {
      {'X', false, "XMODEM", "rx"},        {'Y', false, "YMODEM", "rc"},
      {'y', true, "YMODEM", "rc"},         {'B', false, "YMODEM BATCH", "rb"},
      {'Z', false, "ZMODEM", "rz"},        {'z', true, "ZMODEM", "rz -m"},
      {'G', false, "YMODEM-G", "rb -g"},   {'G', true, "YMODEM-G", "rb -g"},
      {'Q', false, "", "rprevious"},  // unknown: no name, the letters stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    ReplyBoard& b = board;
    b.s.DoorUser.Protocol = c.protocol;
    b.s.ZmodemOptionM = c.option_m;
    // Set again each turn, so the unknown letter Q shows what happens to old letters: they are
    // kept and put after the r, which gives rprevious.
    b.s.ProtocolLetters = "previous";
    b.line.TakeOutput();
    // Calls from earlier turns stay in the list, so this upload's first program is found at the
    // old length.
    size_t runs_before = Runs().size();
    UploadPacket(b.s);
    ASSERT_GT(Runs().size(), runs_before);
    EXPECT_EQ(Runs()[runs_before], std::string("C:\\BIN\\DSZ.EXE|CON port 1 speed 9600 "
                                                     "estimate 0 19200 ha bo ") +
                                             c.word + " TESTPK.PCK");
    std::string screen = b.line.TakeOutput();
    // Only the banner is compared, as the rest of the screen is covered by the other tests.
    EXPECT_EQ(screen.substr(0, Banner(c.name).size()), Banner(c.name));
  }
}

// The handshake word replaces the default bo after ha, and the connect text goes in unchanged,
// including what follows the slash.
TEST_F(UploadTest, SwitchSAndTheConnectTextGoIntoTheTail) {
  s().DoorUser.Protocol = 'X';
  s().Handshake = "slow";
  s().Caller.ConnectText = "14400/ARQ";
  UploadPacket(s());
  EXPECT_EQ(Runs()[0],
            "C:\\BIN\\DSZ.EXE|CON port 1 speed 14400/ARQ estimate 0 19200 ha slow rx TESTPK.PCK");
}

TEST_F(UploadTest, LocalCallerCopiesFromTheUploadDirectoryWithoutBanner) {
  s().Caller.ConnectText = "LOCAL";
  // With pck empty, a DSZ run by mistake could not supply the packet; it has to come from the
  // shell's copy.
  pck.clear();
  local_pck = "zip";
  bag = Bag();
  UploadPacket(s());
  ASSERT_EQ(Runs().size(), 2u);
  // The target has no directory because the programs run in the work directory, which is where the
  // runner puts the copy.
  EXPECT_EQ(Runs()[0], "C:\\COMMAND.COM|/c copy C:\\UP\\TESTPK.PCK TESTPK.PCK");
  EXPECT_EQ(board.line.TakeOutput(),
            kDecompressing + "{0}\r\n{B}{Y}\r\n" + ImportScreen() + "\r\n");
}

TEST_F(UploadTest, NoPacketAfterTheTransfer) {
  pck.clear();
  s().DoorUser.Protocol = 'B';
  UploadPacket(s());
  EXPECT_EQ(board.line.TakeOutput(), Banner("YMODEM BATCH") + Erase() + kDecompressing +
                                         "{R}  No message packet found...{C}\r\n\r\n");
  ASSERT_EQ(Runs().size(), 1u);  // PKUNZIP is not run

  // The local copy that finds nothing: the same message.
  s().Caller.ConnectText = "LOCAL";
  // local_pck is still empty, so the copy creates nothing. The screen lacks the banner and the
  // erasing, since no transfer took place.
  UploadPacket(s());
  EXPECT_EQ(board.line.TakeOutput(), kDecompressing + "{R}  No message packet found...{C}\r\n\r\n");
}

// PKUNZIP runs but leaves no .BAG. The screen looks like a normal upload without an import, and
// both the message base and the stored bag id stay as they were.
TEST_F(UploadTest, PacketWithoutBagImportsNothing) {
  s().DoorUser.Protocol = 'G';
  UploadPacket(s());
  EXPECT_EQ(board.line.TakeOutput(),
            Banner("YMODEM-G") + Erase() + kDecompressing + "{0}\r\n{B}{Y}\r\n\r\n");
  EXPECT_EQ(board.ControlBytes(1).size(), 5u * 128);
  EXPECT_EQ(s().DoorUser.BagId.view(), "OLDBAG");
}

// A PKUNZIP that cannot start does not end the session: UploadPacket shows the DOS code, logs it
// and returns.
TEST_F(UploadTest, PkunzipThatCannotStartIsReportedAndLogged) {
  s().DoorUser.Protocol = 'X';
  pkunzip_start = Status::Error(kDosFileNotFound);
  UploadPacket(s());
  EXPECT_EQ(board.line.TakeOutput(), Banner("XMODEM") + Erase() + kDecompressing +
                                         "{0}\r\n{B}{R}Dos Error Code: 2{B}{Y}\r\n\r\n");
  // The log is read from disk below, so its pending lines have to be written out first.
  Strict(s().Log.Flush());
  EXPECT_EQ(board.dir.Read("WORK/KESTO.LOG"), s().LogStamp.str() + " ERROR.... DOS ERROR 2\r\n");

  // A .BAG an earlier upload left in the work directory is removed before the upload, so
  // it is never imported again.
  board.dir.Write("WORK/TESTPK.BAG", Bag());
  // PKUNZIP still cannot start, so a .BAG found after this call could only be the old one.
  UploadPacket(s());
  std::string screen = board.line.TakeOutput();
  EXPECT_NE(screen.find("Dos Error Code: 2{B}{Y}\r\n\r\n"), std::string::npos);
  EXPECT_FALSE(board.dir.Exists("WORK/TESTPK.BAG"));
  EXPECT_EQ(board.ControlBytes(1).size(), 5u * 128);
}

// An expansion that leaves TESTPK.BAG as a link or a directory: nothing is read through it,
// it is gone after the upload, and what it points at is neither imported nor touched.
TEST_F(UploadTest, BagThatIsALinkOrADirectoryIsRemovedAndNotImported) {
  namespace fs = std::filesystem;
  const fs::path work = board.dir.path() / "WORK";
  const fs::path outside = board.dir.path() / "OUTSIDE";
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"link to a bag outside",
       [&] { fs::create_symlink(outside / "REPLY.BAG", work / "TESTPK.BAG"); }},
      {"link to a directory outside",
       [&] { fs::create_directory_symlink(outside, work / "TESTPK.BAG"); }},
      {"dangling link", [&] { fs::create_symlink(outside / "NONE", work / "TESTPK.BAG"); }},
      {"directory holding a file",
       [&] {
         fs::create_directory(work / "TESTPK.BAG");
         board.dir.Write("WORK/TESTPK.BAG/REPLY.BAG", Bag());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.dir.Write("OUTSIDE/REPLY.BAG", Bag());
    // The runner refers to this copy and stays installed when the turn ends, so the next turn must
    // set a new runner before it uploads. It does so above its UploadPacket call.
    std::function<void()> plant = c.plant;
    board.env.SetChildRunner([&](const std::string& program, const std::string&, uint16_t* st) {
      *st = 0;
      if (program == s().DszPath.view()) board.dir.Write("WORK/TESTPK.PCK", "zip");
      if (program == s().PkunzipPath.view()) plant();
      return Status::Ok();
    });
    s().DoorUser.Protocol = 'G';
    UploadPacket(s());
    EXPECT_EQ(board.line.TakeOutput(),
              Banner("YMODEM-G") + Erase() + kDecompressing + "{0}\r\n{B}{Y}\r\n\r\n");
    std::error_code ec;
    // symlink_status looks at the link itself. A plain exists follows it and would report a
    // dangling link as absent even if it were still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work / "TESTPK.BAG", ec)));
    EXPECT_EQ(board.ControlBytes(1).size(), 5u * 128);
    // The outside bag is a valid one with the id UP1, so reading it through a link would change
    // this id and add a record.
    EXPECT_EQ(s().DoorUser.BagId.view(), "OLDBAG");
    EXPECT_EQ(board.dir.Read("OUTSIDE/REPLY.BAG"), Bag());
  }
}

TEST_F(UploadTest, FailedTransferEndsTheSessionWithoutExpanding) {
  s().DoorUser.Protocol = 'Z';
  dsz_status = 1;
  bag = Bag();
  // The end of a session arrives as a RunEnd exception. Should UploadPacket return normally
  // instead, the line after it fails the test.
  try {
    UploadPacket(s());
    ADD_FAILURE() << "the upload went on";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.exit_status, 0);
  }
  ASSERT_EQ(Runs().size(), 1u);
  std::string screen = board.line.TakeOutput();
  // The two messages follow each other with no line break between them, and the expected text
  // keeps it that way.
  EXPECT_NE(screen.find("{B}{R}Child Process Exits with Errorlevel 1"
                        "Fatal Error: DSZ Returns Errorlevel 1.\r\n"),
            std::string::npos);
  EXPECT_EQ(screen.find("Decompressing"), std::string::npos);
  EXPECT_EQ(board.ControlBytes(1).size(), 5u * 128);
}

}  // namespace
}  // namespace kesto
