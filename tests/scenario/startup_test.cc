// Whole door sessions on a small board: start-up screens, fatal errors, the disk check and the
// files start-up leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/mini_board.h"

namespace kesto {
namespace {

// Expected first with colours on or off, and even when a host file is missing, so no test makes it
// depend on the ANSI setting.
const std::string kClear = "\x1b[2J";
// Bold, reset, yellow, cyan and red. A colour code leaves bold in force, so B is needed once and
// lasts until the next Z.
const std::string B = "\x1b[1m", Z = "\x1b[0m", Y = "\x1b[33m", C = "\x1b[36m", R = "\x1b[31m";
const std::string kBanner = "KESTO Mail Packet Door 1.0 for Linux";

// Rebuilds the coloured menu prompt piece by piece: brackets and words in yellow, the key letter
// in cyan. The closing Z means the echo of the caller's key comes out uncoloured.
std::string MenuLine(bool goodbye) {
  std::string m = B + Y + "[" + C + "C" + Y + "]onfig, [" + C + "L" + Y + "]ist, [" + C + "H" +
                  Y + "]elp, [" + C + "D" + Y + "]ownload, [" + C + "U" + Y + "]pload";
  if (goodbye) m += ", [" + C + "G" + Y + "]oodbye";
  return m + " or [" + C + "Q" + Y + "]uit: " + Z;
}

// Starts with the reset string, which the plain session cuts off with substr(Z.size()). Z has to
// stay defined above this, since strings in one file are initialized in the order they are
// written.
const std::string kFirstVisit =
    Z + "This is your first time in this door. Before uploading or downloading\r\n"
        "any packets, be sure to set your protocol via the  [C]onfig  command.\r\n\r\n";

TEST(StartUp, LocalAnsiSessionShowsEveryStartUpLineAndQuitReturnsToTheBoard) {
  MiniBoard b;
  b.WriteStandard();
  EXPECT_EQ(b.Run({}, "q\r"), 0);
  // The whole output is compared byte for byte, so colour codes that follow each other with no
  // text between them count too. The area progress mark is a block, a backspace, a blank and a
  // backspace, which draws the block and then wipes it.
  std::string want = kClear + Z + B + Y + "Standby, " + C + "JOHN DOE" + Y +
                     ".  Initializing Mail Pack Door..." + C +
                     R +                        // the comment line
                     R + "\xDB\b" + " \b" +     // the one area
                     Y + "  Complete.\r\n" + Z + kBanner + "\r\n\r\n" + B + Y + Y +
                     "  Time Left: " + C + "50 min\r\n\r\n" + kFirstVisit + MenuLine(false) +
                     "q\r\n\r\n" + Z + "Hang loose while I clean up my mess...  " +
                     "  Returning to GT...  ";
  EXPECT_EQ(b.line().output(), want);
  // The board's clock reads the same at both ends of the session, hence equal stamps. The month is
  // padded with a blank, which keeps a stamp at 11 characters.
  EXPECT_EQ(b.Read("GT/KESTO.LOG"), "KESTO LOG FILE\r\n\r\n"
                                    " 3-03 13:50 LOG IN... JOHN DOE\r\n"
                                    " 3-03 13:50 LOG OUT.. JOHN DOE\r\n\r\n");
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
}

TEST(StartUp, WithoutAnsiNothingButTheScreenClearCarriesAnEscape) {
  MiniBoard b;
  b.WriteStandard();
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "LOCAL", /*ansi=*/false, 'B', /*sysop=*/true));
  EXPECT_EQ(b.Run({"T"}, "Q\r"), 0);
  // With colours off the colour strings vanish, but the TEST MODE banner is expected with its own
  // escapes still in it.
  std::string want = kClear + "Standby, JOHN DOE.  Initializing Mail Pack Door..." +
                     "\xDB\b \b" + "  Complete.\r\n" + kBanner + "\r\n\r\n" +
                     "Sysop Authorities Acknowledged.\r\n\r\n" + "  Time Left: 50 min\r\n\r\n" +
                     "\x1b[1;5;31mTEST MODE\x1b[0m\r\n\r\n" +
                     kFirstVisit.substr(Z.size()) +
                     "[C]onfig, [L]ist, [H]elp, [D]ownload, [U]pload or [Q]uit: Q\r\n\r\n" +
                     "Hang loose while I clean up my mess...    Returning to GT...  ";
  EXPECT_EQ(b.line().output(), want);
}

TEST(StartUp, SecondVisitCountsInTheSameRecord) {
  MiniBoard b;
  b.WriteStandard();
  ASSERT_EQ(b.Run({}, "Q\r"), 0);
  EXPECT_FALSE(b.Exists("GT/KESTO.CTL"));  // created in the second directory
  // Two records: the prime record and John's.
  std::vector<DoorUserRecord> first = b.DoorUsers();
  ASSERT_EQ(first.size(), 2u);
  uint8_t raw[100];
  // The decoded prime record is encoded again, so this comparison covers Decode and Encode
  // together. John's record below is compared with the raw file bytes instead.
  first[0].Encode(raw);
  std::string prime(reinterpret_cast<char*>(raw), 100);
  std::string want_prime(100, '\0');
  want_prime[0] = 0x1A;
  // Strings are stored as a length byte followed by their text: 12 here, then the 12 characters
  // from byte 2.
  want_prime[1] = 12;
  want_prime.replace(2, 12, "RECORD PRIME");
  EXPECT_EQ(prime, want_prime);

  // Skips the 100 bytes of the prime record.
  std::string john = b.DoorUserFileBytes().substr(100, 100);
  std::string want(100, '\0');
  want[1] = 8;
  want.replace(2, 8, "JOHN DOE");
  // Each length byte fixes where the next field begins: 11 characters from 33 end at 43, so the
  // next length is at 44, and its 13 characters from 45 end at 57, just before the host user
  // number at 58.
  want[32] = 11;
  want.replace(33, 11, " 3-03 13:50");
  want[44] = 13;
  want.replace(45, 13, "XXXXXXXXXXXXX");
  want[58] = 7;     // host user number from USER.CTL
  want[62] = 21;    // host user word
  want[64] = 'Y';
  want[66] = 1;     // bag first
  want[67] = 100;   // the board's per-area maximum
  want[71] = 1;     // older packets
  want[72] = 1;     // one visit
  // High byte of a low-byte-first word at 74: 4 * 256 = 1024, with byte 74 left at 0.
  want[75] = 4;     // 1024 K
  EXPECT_EQ(john, want);

  b.Run({}, "Q\r");
  std::string second = b.DoorUserFileBytes();
  // Still 200 bytes, so the second visit appended no record for the same name. With the clock
  // standing still, the visit count is the one byte that may differ.
  ASSERT_EQ(second.size(), 200u);
  want[72] = 2;
  EXPECT_EQ(second.substr(100), want);
  EXPECT_EQ(b.line().output().find("first time"), std::string::npos);
}

struct FatalCase {
  const char* name;
  // Spoils the standard board before the session starts. A plain function pointer takes only
  // lambdas without captures.
  void (*arrange)(MiniBoard&);
  std::vector<std::string> args;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FatalCase; otherwise a failing case is printed as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalErrors : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalErrors, ShowLogAndReturnToTheBoardWithStatusZero) {
  const FatalCase& c = GetParam();
  MiniBoard b;
  b.WriteStandard();
  c.arrange(b);
  EXPECT_EQ(b.Run(c.args, "Q\r"), 0);
  const std::string& out = b.line().output();
  // The fatal text, then shutdown's return path (its reset string is empty before the drop
  // file is read).
  std::string reset = out.find("Standby") == std::string::npos ? "" : Z;
  std::string tail = "Fatal Error: " + c.message + "\r\n" + reset +
                     "Hang loose while I clean up my mess...    Returning to GT...  ";
  // Only the end is compared, because what precedes the message depends on how far start-up got.
  EXPECT_TRUE(out.ends_with(tail)) << out;
  std::string log = b.Read("GT/KESTO.LOG");
  EXPECT_NE(log.find(" 3-03 13:50 ERROR.... " + c.message + "\r\n"), std::string::npos) << log;
  // The goodbye line has an empty name when the error came before the caller was known.
  EXPECT_TRUE(log.ends_with(" LOG OUT.. \r\n\r\n") || log.find(" LOG OUT.. JOHN DOE\r\n\r\n") != std::string::npos) << log;
}

// Each case breaks one thing and gives the exact message. The case name becomes part of the test
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    StartUp, FatalErrors,
    ::testing::Values(
        FatalCase{"NoKestoCnf", [](MiniBoard& b) { std::filesystem::remove(b.Host("GT/KESTO.CNF")); },
                  {}, "Cannot Find KESTO.CNF Configuration File"},
        FatalCase{"NoAreaList", [](MiniBoard& b) { std::filesystem::remove(b.Host("GT/GTMDIR.BBS")); },
                  {}, "Cannot find GTMDIR.BBS"},
        FatalCase{"NoPkzip", [](MiniBoard& b) { std::filesystem::remove(b.Host("BIN/PKZIP.EXE")); },
                  {}, "Cannot find PKZIP.EXE in DOS Path"},
        FatalCase{"NoPkunzip", [](MiniBoard& b) { std::filesystem::remove(b.Host("BIN/PKUNZIP.EXE")); },
                  {}, "Cannot find PKUNZIP.EXE in DOS Path"},
        FatalCase{"NoDsz", [](MiniBoard& b) { std::filesystem::remove(b.Host("BIN/DSZ.EXE")); },
                  {}, "Cannot find DSZ.COM in DOS Path"},
        FatalCase{"NoRedirector", [](MiniBoard& b) { std::filesystem::remove(b.Host("BIN/DWREDIR.COM")); },
                  {"D"}, "Cannot find DWREDIR.COM in DOS Path"},
        FatalCase{"WorkDirBlocked", [](MiniBoard& b) { b.Write("KS$WORK$.1", "a file in the way"); },
                  {}, "Unable to create directory -- \\KS$WORK$.1"},
        FatalCase{"CorruptDoorFile",
                  [](MiniBoard& b) {
                    // Size and marker are those of a good prime record; only the name, one letter
                    // too long, can cause the refusal.
                    std::string prime(100, '\0');
                    prime[0] = 0x1A;
                    prime[1] = 13;
                    prime.replace(2, 13, "RECORD PRIMEX");
                    b.Write("GT/KESTO.CTL", prime);
                  },
                  {}, "KESTO.CTL Corrupted"},
        FatalCase{"NoUserCtl", [](MiniBoard& b) { std::filesystem::remove(b.Host("GT/USER.CTL")); },
                  {}, "Cannot Find C:\\GT\\USER.CTL"}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// A program left in the work directory is never taken, not through a PATH entry that is
// relative to it either: such entries are skipped.
TEST(StartUp, RelativePathEntriesAreSkipped) {
  // Each PATH puts a relative entry ahead of the real C:\BIN, so a search that honoured it would
  // meet the planted program first.
  for (const char* path : {".;C:\\BIN", ".\\;C:\\BIN", "..\\KS$WORK$.1;C:\\BIN", "BIN;C:\\BIN"}) {
    SCOPED_TRACE(path);
    MiniBoard b;
    b.WriteStandard();
    b.vars()["PATH"] = path;
    // The second copy is there for the entry BIN, taken relative to the work directory.
    for (const char* left : {"KS$WORK$.1/PKZIP.EXE", "KS$WORK$.1/BIN/PKZIP.EXE"}) {
      b.Write(left, "#!/bin/sh\nexit 0\n");
      // Made executable, so that it cannot be passed over merely for lacking that permission.
      std::filesystem::permissions(b.Host(left), std::filesystem::perms(0755));
    }
    EXPECT_EQ(b.Run({}, "Q\r"), 0);
    EXPECT_EQ(b.session().PkzipPath.view(), "C:\\BIN\\PKZIP.EXE");
  }
  // With no absolute entry to fall back on, the search must fail rather than take the planted
  // copy.
  MiniBoard only;
  only.WriteStandard();
  only.vars()["PATH"] = ".";
  only.Write("KS$WORK$.1/PKZIP.EXE", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(only.Host("KS$WORK$.1/PKZIP.EXE"), std::filesystem::perms(0755));
  EXPECT_EQ(only.Run({}, "Q\r"), 0);
  EXPECT_NE(only.line().output().find("Fatal Error: Cannot find PKZIP.EXE in DOS Path"),
            std::string::npos);
}

// A run that ended without shutdown may leave what a caller's archive brought: start-up
// removes every link and directory there before it opens anything, never through a link.
TEST(StartUp, LinksAndDirectoriesLeftInTheWorkDirectoryAreRemoved) {
  namespace fs = std::filesystem;
  MiniBoard b;
  b.WriteStandard();
  b.Write("OUTSIDE/TARGET", "keep");
  // Creates KESTO.RDR as a directory, which must exist before the link inside it is made below.
  b.Write("KS$WORK$.1/KESTO.RDR/INNER", "x");
  b.Write("KS$WORK$.1/NOTE.TXT", "a plain file stays");
  // Writing to KESTO.MSG through this link would change TARGET, which is why its text is checked
  // afterwards.
  fs::create_symlink(b.Host("OUTSIDE/TARGET"), b.Host("KS$WORK$.1/KESTO.MSG"));
  fs::create_directory_symlink(b.Host("BIN"), b.Host("KS$WORK$.1/BINLINK"));
  // A link nested in a directory: removal has to unlink it, not descend into OUTSIDE.
  fs::create_directory_symlink(b.Host("OUTSIDE"), b.Host("KS$WORK$.1/KESTO.RDR/OUT"));
  EXPECT_EQ(b.Run({}, "Q\r"), 0);
  EXPECT_EQ(b.Read("OUTSIDE/TARGET"), "keep");
  EXPECT_TRUE(b.Exists("BIN/PKZIP.EXE"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(b.Host("KS$WORK$.1"))) {
    left.push_back(e.path().filename().string());
  }
  // The plain file outlives both start-up and quitting, so the work directory is still there to
  // list.
  EXPECT_EQ(left, std::vector<std::string>{"NOTE.TXT"});
}

TEST(StartUp, MissingHostFilesEndWithTheDosErrorAfterOnlyTheScreenClear) {
  for (const char* file : {"GT/GT.CNF", "GT/GTUSER.BBS"}) {
    MiniBoard b;
    b.WriteStandard();
    std::filesystem::remove(b.Host(file));
    // Status 2 is the DOS code for file not found. Unlike the fatal errors above, this end shows
    // no message and no goodbye.
    EXPECT_EQ(b.Run({}, "Q\r"), 2) << file;
    EXPECT_EQ(b.line().output(), kClear) << file;
  }
}

TEST(StartUp, TooLittleDiskSpaceStopsBeforeAnythingElse) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/KESTO.CNF", CrLf({"KESTO", "Board", "100", "500"}));
  b.NewSession({}, "Q\r");
  // The limit of 500 K is 512000 bytes; this is 100 short of it. Free space must be set between
  // NewSession and RunSession, as the environment belongs to the session.
  b.env().SetFreeBytes(500 * 1024 - 100);
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_EQ(b.line().output(), kClear + "\r\n\aDisk space is currently too low to run this door.\r\n\r\n");
  // Only the heading is there: the stop comes before the login is logged, and the work directory
  // is left in place.
  EXPECT_EQ(b.Read("GT/KESTO.LOG"), "KESTO LOG FILE\r\n\r\n");
  EXPECT_TRUE(b.Exists("KS$WORK$.1"));

  MiniBoard ok;
  ok.WriteStandard();
  ok.Write("GT/KESTO.CNF", CrLf({"KESTO", "Board", "100", "500"}));
  ok.NewSession({}, "Q\r");
  // Exactly the limit is enough.
  ok.env().SetFreeBytes(500 * 1024);
  EXPECT_EQ(ok.RunSession(), 0);
  EXPECT_NE(ok.line().output().find("Returning to GT"), std::string::npos);

  // Disks past 2^31 K have room, whatever their low 32 bits of K would say.
  constexpr int64_t kK = 1024;
  // Cut to 32 bits, these would read as negative, 0, 499, negative and 0, each below the 500 K
  // limit. For instance 3 * 2^31 + 100 keeps 2^31 + 100, which is negative when signed.
  for (const int64_t free_k : {int64_t{1} << 31, int64_t{1} << 32, (int64_t{1} << 32) + 499,
                               (int64_t{3} << 31) + 100, int64_t{1} << 40}) {
    SCOPED_TRACE(free_k);
    MiniBoard big;
    big.WriteStandard();
    big.Write("GT/KESTO.CNF", CrLf({"KESTO", "Board", "100", "500"}));
    big.NewSession({}, "Q\r");
    big.env().SetFreeBytes(free_k * kK);
    EXPECT_EQ(big.RunSession(), 0);
    EXPECT_EQ(big.line().output().find("Disk space is currently too low"), std::string::npos);
    EXPECT_NE(big.line().output().find("Returning to GT"), std::string::npos);
  }
}

}  // namespace
}  // namespace kesto
