// How start-up reads GT.CNF, KESTO.CNF and the drop file, including values that are missing
// or not numbers, and the clock texts it builds.
#include <gtest/gtest.h>

#include <string>

#include "session/activity_log.h"
#include "door/drop_file.h"
#include "door/startup.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

// Does not catch `RunEnd`, so a start-up that ends the run makes the test fail. Tests that expect
// such an end must call `StartUp` themselves.
DoorSession& StartOn(MiniBoard& b, const std::vector<std::string>& args = {}) {
  DoorSession& s = b.NewSession(args, "");
  StartUp(s);
  return s;
}

TEST(HostConfig, KeysValuesAndDefaults) {
  MiniBoard b;
  b.WriteStandard();
  // Each line tries one rule: LN and WB have values that are no numbers, WF is hexadecimal, CM
  // comes twice, BB is empty and TP is too long. The order matters for CM, where the later line
  // replaces the earlier. The 300-character line must do no harm.
  b.Write("GT/GT.CNF", CrLf({"LN x", "WB blue", "WF $0E", "cm 2", "CM 3  ", "MP 9", "BB ",
                             "TP C:\\DL" + std::string(100, 'x'), "XX junk", "DU 300",
                             "HF -1", std::string(300, 'L')}));
  DoorSession& s = StartOn(b);
  // A node that is not a number becomes NUL, and that name is also the suffix of the work
  // directory.
  EXPECT_EQ(s.Host.NodeName.view(), "NUL");
  EXPECT_EQ(s.WorkDir.view(), "\\KS$WORK$.NUL");
  EXPECT_TRUE(b.Exists("KS$WORK$.NUL"));
  EXPECT_EQ(s.Host.WB, 7);
  EXPECT_EQ(s.Host.WF, 14);
  EXPECT_EQ(s.Host.DU, 44);   // low 8 bits of 300
  // The low 8 bits of -1 are all set, which gives 255.
  EXPECT_EQ(s.Host.HF, 255);
  EXPECT_EQ(s.Host.ComPortText.view(), "3  ");  // the last line wins; lower case is no key
  EXPECT_EQ(s.Host.ComPort, 0);                 // "3  " is not a number
  EXPECT_EQ(s.Host.AltDir.view(), "C:\\GT\\");  // an empty BB value: the home directory
  // The value has 105 characters, 5 of path and 100 of x, and is cut to 77.
  EXPECT_EQ(s.Host.LocalDownloadDir.size(), 77u);
  EXPECT_EQ(s.Header.ColourW, 14);
  EXPECT_EQ(s.Header.ColourD, 44);
}

TEST(HostConfig, NoBbLineLeavesTheSecondDirectoryUnset) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 2"}));
  DoorSession& s = StartOn(b);
  // An absent BB line is not the same as an empty one: here the directory stays empty, while an
  // empty value gives the home directory.
  EXPECT_TRUE(s.Host.AltDir.empty());
  EXPECT_EQ(s.WorkDir.view(), "\\KS$WORK$.2");
  // KESTO.CTL is then created in the home directory.
  EXPECT_TRUE(b.Exists("GT/KESTO.CTL"));
}

// Underscores in the board name become blanks, since a real blank ends the value. The packet name
// is put in upper case. A limit that is no number, or whose line is absent, becomes 100, and -1
// becomes 65535 in 16 unsigned bits.
TEST(DoorConfig, ValuesBeforeTheFirstBlankAndTheirDefaults) {
  struct Case {
    std::vector<std::string> lines;
    std::string packet, board;
    uint16_t max_per_area;
  } cases[] = {
      {{"owlbbs", "The_Night_Owl   the board's name", "abc", "0"}, "OWLBBS", "The Night Owl", 100},
      {{"Pk1 comment", "A_Board_Name_Longer_Than_Thirty_One_Chars", "250 max"}, "PK1",
       "A Board Name Longer Than Thirty", 250},
      {{"ONLY"}, "ONLY", "", 100},
      {{"neg", "x", "-1", "-5"}, "NEG", "x", 65535},
  };
  for (const Case& c : cases) {
    MiniBoard b;
    b.WriteStandard();
    b.Write("GT/KESTO.CNF", CrLf(c.lines));
    DoorSession& s = StartOn(b);
    EXPECT_EQ(s.Door.PacketName.view(), c.packet);
    EXPECT_EQ(s.Door.BoardName.view(), c.board);
    // The board name is held to 31 characters, but the header takes 30, so "A Board Name Longer
    // Than Thirty" loses its last letter there.
    EXPECT_EQ(s.Header.BoardName.view(), c.board.substr(0, 30));
    EXPECT_EQ(s.Door.MaxPerArea, c.max_per_area);
    // The message file takes its name from the packet name after it was raised to upper case, so
    // Pk1 gives PK1.MSG.
    EXPECT_TRUE(b.Exists("KS$WORK$.1/" + c.packet + ".MSG")) << c.packet;
  }
}

// Line 5 names the board's QWK ID: 1 to 8 letters and digits, up to its first blank, kept in
// upper case; anything else (and a file of four lines) offers no QWK.
TEST(DoorConfig, FifthLineIsTheQwkIdWhenItIsOne) {
  struct Case {
    std::vector<std::string> lines;
    std::string id;
  } cases[] = {
      {{"KESTO", "Board", "100", "0"}, ""},
      {{"KESTO", "Board", "100", "0", "harbor1 the QWK ID"}, "HARBOR1"},
      {{"KESTO", "Board", "100", "0", "ABCDEFGH"}, "ABCDEFGH"},
      {{"KESTO", "Board", "100", "0", "ABCDEFGHI"}, ""},
      {{"KESTO", "Board", "100", "0", "HAR-BOR"}, ""},
      {{"KESTO", "Board", "100", "0", "../X"}, ""},
      {{"KESTO", "Board", "100", "0", ""}, ""},
  };
  for (const Case& c : cases) {
    // The first case has four lines, so the fifth must not be indexed without looking at the size.
    SCOPED_TRACE(c.lines.size() > 4 ? c.lines[4] : "four lines");
    MiniBoard b;
    b.WriteStandard();
    b.Write("GT/KESTO.CNF", CrLf(c.lines));
    DoorSession& s = StartOn(b);
    EXPECT_EQ(s.Door.QwkId.view(), c.id);
    EXPECT_EQ(s.Door.MinFreeK, 0);
  }
}

TEST(DoorConfig, ANegativeOrSmallerBoardLimitLowersTheCallersOwn) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/KESTO.CNF", CrLf({"KESTO", "Board", "40", "0"}));
  ASSERT_EQ(b.Run({}, "Q\r"), 0);  // the record is made with 40
  b.Write("GT/KESTO.CNF", CrLf({"KESTO", "Board", "30", "0"}));
  // A second start on the same files, now with a limit below the 40 stored by the first run.
  DoorSession& s = StartOn(b);
  EXPECT_EQ(s.DoorUser.MaxPerArea, 30);
  // Only in memory: the stored record still holds 40.
  EXPECT_EQ(b.DoorUsers()[1].MaxPerArea, 40);
}

// A clock text becomes minutes since midnight: 13:40 is 13 * 60 + 40 = 820. One speed without a
// comma serves for both fields, and LOCAL counts as 2400. The port text is cut to six characters,
// so 1234567890 becomes 123456, which in 16 bits is 123456 - 65536 = 57920. Speeds and times that
// are no numbers give 0.
TEST(DropFile, FieldsAsTheBoardWritesThem) {
  struct Case {
    std::string line;
    std::string name;
    bool sysop;
    std::string connect, port;
    uint16_t connect_speed, port_speed;
    int16_t allowed, logon;
  } cases[] = {
      {"A1 SYSOP ; SYSOP LOCAL x y 30 45 13:40", "SYSOP", true, "LOCAL", "LOCAL", 2400, 2400, 30,
       820},
      {"B1 JOHN DOE USER 2400,9600 01-01-91  9:05 90 60  9:05 tail", "JOHN DOE", false, "2400",
       "9600", 2400, 9600, 60, 545},
      {"B1 ANN LEE USER 14400 x y -5 10 00:00", "ANN LEE", false, "14400", "14400", 14400, 14400,
       -5, 0},
      {"B1 BAD SPEED USER fast,1234567890 x y z w ab:cd", "BAD SPEED", false, "fast", "123456", 0,
       57920, 0, 0},
  };
  for (const Case& c : cases) {
    MiniBoard b;
    b.WriteStandard();
    b.SetDropLine(c.line);
    DoorSession& s = b.NewSession({}, "");
    try {
      StartUp(s);
    } catch (const RunEnd&) {
      // A caller unknown to USER.CTL ends at the door user file; the drop file was read.
    }
    EXPECT_EQ(s.Caller.Name.view(), c.name) << c.line;
    EXPECT_EQ(s.Caller.Sysop, c.sysop) << c.line;
    EXPECT_EQ(s.Caller.ConnectText.view(), c.connect) << c.line;
    EXPECT_EQ(s.Caller.PortSpeedText.view(), c.port) << c.line;
    EXPECT_EQ(s.Caller.ConnectSpeed, c.connect_speed) << c.line;
    EXPECT_EQ(s.Caller.PortSpeed, c.port_speed) << c.line;
    // Where a row has two minute counts, as in "90 60" or "-5 10", the smaller is expected, and it
    // may be negative.
    EXPECT_EQ(s.Caller.TimeAllowed, c.allowed) << c.line;
    EXPECT_EQ(s.Caller.LogonMinutes, c.logon) << c.line;
  }
}

TEST(DropFile, NextWordNeedsABlankAfterEveryField) {
  // The first call takes ONE and one blank, leaving " TWO". The second finds a blank at once and
  // returns an empty word, leaving "TWO" for the third.
  std::string rest = "ONE  TWO";
  EXPECT_EQ(NextWord(&rest), "ONE");
  EXPECT_EQ(NextWord(&rest), "");
  EXPECT_EQ(NextWord(&rest), "");  // "TWO" has no blank after it: it stays
  EXPECT_EQ(rest, "TWO");
}

TEST(Switches, LettersInAnyOrderAndCase) {
  MiniBoard b;
  b.WriteStandard();
  // Characters that are no switch, such as the slash and the hyphen, are passed over.
  DoorSession& s = StartOn(b, {"/hw-3zx"});
  EXPECT_TRUE(s.OfferGoodbye);
  EXPECT_TRUE(s.ShowGoodbyeFile);
  EXPECT_FALSE(s.UseRedirector);
  EXPECT_EQ(s.Handshake.view(), "bo");
  MiniBoard all;
  all.WriteStandard();
  // The LR line is added to the standard text instead of replacing it, so the other settings still
  // hold for this start.
  all.Write("GT/GT.CNF", all.Read("GT/GT.CNF") + CrLf({"LR C:\\GT"}));
  DoorSession& t = StartOn(all, {"degLmQsTw", "X", "Y"});
  EXPECT_TRUE(t.UseRedirector && t.ConcealAreaPaths && t.AllowYmodemG && t.UserCtlFromLr &&
              t.ZmodemOptionM && t.TestMode && t.ShowGoodbyeFile);
  EXPECT_FALSE(t.KeepHalfBlock);
  EXPECT_EQ(t.Handshake.view(), "slow");
  EXPECT_EQ(t.WorkDir.view(), "\\KS$WORK$.1");  // three arguments: no suffix
}

// Hours and months are padded with a blank, days and minutes with a zero, so every text keeps its
// width. The year is its last two digits: 2000 gives 00.
TEST(ClockTexts, FixedWidthForms) {
  struct Case {
    int year, month, day, hour, minute;
    const char *time, *date, *stamp;
  } cases[] = {
      {1991, 3, 3, 9, 5, " 9:05", " 3-03-91", " 3-03  9:05"},
      {2003, 12, 25, 12, 30, "12:30", "12-25-03", "12-25 12:30"},
      {2000, 1, 9, 0, 0, " 0:00", " 1-09-00", " 1-09  0:00"},
      {2026, 10, 1, 10, 0, "10:00", "10-01-26", "10-01 10:00"},
      {1999, 7, 31, 9, 50, " 9:50", " 7-31-99", " 7-31  9:50"},
  };
  MiniBoard b;
  DoorSession& s = b.NewSession({}, "");
  for (const Case& c : cases) {
    LocalTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    t.hour = c.hour;
    t.minute = c.minute;
    t.weekday = 4;
    BuildStamps(s, t);
    EXPECT_EQ(s.TimeText.view(), c.time);
    EXPECT_EQ(s.DateText.view(), c.date);
    EXPECT_EQ(s.LogStamp.view(), c.stamp);
    // The weekday is stored one higher than the clock gives it, 4 becoming 5.
    EXPECT_EQ(s.DayOfWeek, 5);
  }
}

// Logon at 545 is 9:05, so at 9:20 there are 60 - 15 = 45 minutes left. From 23:50 to 0:10 the
// plain difference is 10 - 1430 = -1420; a day of 1440 has to be added to get the true 20, which
// leaves 40. A caller over the limit gets a negative number, not 0.
TEST(TimeLeft, MinutesFromTheLogonTime) {
  struct Case {
    int16_t logon, allowed;
    int hour, minute;
    int16_t left;
  } cases[] = {
      {545, 60, 9, 20, 45},
      {545, 60, 9, 5, 60},
      {23 * 60 + 50, 60, 0, 10, 40},  // across midnight: never more than was allowed
      {600, 30, 11, 0, -30},
  };
  MiniBoard b;
  for (const Case& c : cases) {
    DoorSession& s = b.NewSession({}, "");
    s.Caller.LogonMinutes = c.logon;
    s.Caller.TimeAllowed = c.allowed;
    LocalTime t;
    t.hour = c.hour;
    t.minute = c.minute;
    b.env().SetNow(t);
    EXPECT_EQ(ComputeTimeLeft(s), c.left);
  }
}

}  // namespace
}  // namespace kesto
