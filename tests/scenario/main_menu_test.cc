// The main menu's dispatch and its end of the session.
#include <gtest/gtest.h>

#include <string>

#include "support/mini_board.h"

namespace kesto {
namespace {

// Without switch H the menu offers no Goodbye, so "g" counts as an unknown key there; the second
// prompt below is the one shown with H.
const std::string kPlainMenu = "[C]onfig, [L]ist, [H]elp, [D]ownload, [U]pload or [Q]uit: ";
const std::string kPlainMenuGoodbye =
    "[C]onfig, [L]ist, [H]elp, [D]ownload, [U]pload, [G]oodbye or [Q]uit: ";
const std::string kReturn = "Hang loose while I clean up my mess...    Returning to GT...  ";

// A local caller without ANSI: the goodbye tests built on this board have no carrier to wait for.
// Returns the board it was given, changed in place.
MiniBoard& PlainBoard(MiniBoard& b) {
  b.WriteStandard();
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "LOCAL", /*ansi=*/false));
  return b;
}

// Cuts the start-up screens off, so the tests compare exact text from the first menu on. The 12 is
// the length of the searched text: 8 characters of "command." and 4 of line ends. The output must
// contain that text.
std::string AfterStartUp(const std::string& out) {
  return out.substr(out.find("command.\r\n\r\n") + 12);
}

TEST(MainMenu, QuitAnswersReturnToTheBoard) {
  // Either letter case is accepted, and whatever follows the q is echoed without changing the
  // outcome.
  for (const char* keys : {"q\r", "Q\r", "QUIT\r", "Quit now\r"}) {
    MiniBoard b;
    PlainBoard(b);
    EXPECT_EQ(b.Run({}, keys), 0) << keys;
    std::string echo(keys);
    // The screen shows the typed characters but not the Enter key itself; the line ends are
    // expected separately.
    echo.pop_back();
    EXPECT_EQ(AfterStartUp(b.line().output()), kPlainMenu + echo + "\r\n\r\n" + kReturn) << keys;
  }
}

TEST(MainMenu, EnterAloneAndUnknownKeysShowTheMenuAgain) {
  MiniBoard b;
  PlainBoard(b);
  // Four answers: an empty one, an unknown word, "g" without switch H, and the Q that ends the
  // run. The menu must therefore appear four times.
  EXPECT_EQ(b.Run({}, "\rxyz\rg\rQ\r"), 0);
  EXPECT_EQ(AfterStartUp(b.line().output()),
            kPlainMenu + "\r\n\r\n" + kPlainMenu + "xyz\r\n\r\n" + kPlainMenu + "g\r\n\r\n" +
                kPlainMenu + "Q\r\n\r\n" + kReturn);
}

TEST(MainMenu, GoodbyeWithSwitchHHangsUp) {
  MiniBoard b;
  PlainBoard(b);
  EXPECT_EQ(b.Run({"h"}, "g\r"), 0);
  EXPECT_EQ(AfterStartUp(b.line().output()),
            kPlainMenuGoodbye + "g\r\n\r\n" + "Hang loose while I clean up my mess...  " +
                "Hanging Up...  Raising DTR...");
  // The run removes its own work directory on the way out.
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
}

TEST(MainMenu, GoodbyeDropsDtrOnAConfiguredPortAndShowsTheGoodbyeFile) {
  struct Case {
    bool ansi;
    const char* file;
  } cases[] = {{true, "GTBYE.CBS"}, {false, "GTBYE.BBS"}};
  for (const Case& c : cases) {
    MiniBoard b;
    b.WriteStandard();
    b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 2"}));
    // A speed instead of LOCAL makes this a modem caller, so the hang-up works on the port.
    b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", c.ansi));
    b.Write("GT/GTBYE.CBS", CrLf({"ansi bye", ""}));
    b.Write("GT/GTBYE.BBS", "plain bye");
    b.NewSession({"HW"}, "G\r");
    // Start-up (2), the menu and its two keys: present; gone once DTR drops.
    b.line().set_carrier_checks_left(5);
    EXPECT_EQ(b.RunSession(), 0);
    // The plain file has no line end of its own, yet one must follow its text before the next
    // message.
    std::string bye = c.ansi ? "\r\nansi bye\r\n\r\n" : "\r\nplain bye\r\n";
    EXPECT_TRUE(b.line().output().ends_with("Hang loose while I clean up my mess...  " + bye +
                                            "Hanging Up...  Raising DTR..."))
        << c.file << b.line().output();
    // One drop of DTR, then one raise, and nothing more.
    EXPECT_EQ(b.line().dtr_log(), "01");
  }
}

TEST(MainMenu, AModemThatKeepsTheCarrierIsLeftAfterAMinute) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 2"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/false));
  b.NewSession({"H"}, "G\r");  // the carrier never drops
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_TRUE(b.line().output().ends_with("Hanging Up...  Raising DTR...")) << b.line().output();
  EXPECT_EQ(b.line().dtr_log(), "01");
  LocalTime end = b.env().Now();
  // Compared in minutes since midnight: 831 here, where a hang-up without the wait would leave
  // 830.
  EXPECT_EQ(end.hour * 60 + end.minute, 13 * 60 + 51);  // 13:50 plus the minute's wait
}

TEST(MainMenu, ALocalSessionHangsUpWithoutTouchingThePort) {
  // The sysop's console is no modem: no DTR, no carrier wait, even with a port in GT.CNF.
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 1"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "LOCAL", /*ansi=*/false));
  b.NewSession({"H"}, "G\r");  // a modem here would keep its carrier
  EXPECT_EQ(b.RunSession(), 0);
  EXPECT_TRUE(b.line().output().ends_with(
      "G\r\n\r\nHang loose while I clean up my mess...  Hanging Up...  Raising DTR..."))
      << b.line().output();
  EXPECT_EQ(b.line().dtr_log(), "");
  EXPECT_EQ(b.line().carrier_checks(), 0);
  LocalTime end = b.env().Now();
  EXPECT_EQ(end.hour * 60 + end.minute, 13 * 60 + 50);
}

// Switch W asks for the goodbye file; with H alone a missing file is not mentioned. The message
// names the CBS file even though this caller has no ANSI.
TEST(MainMenu, MissingGoodbyeFilesNameTheHomeDirectory) {
  MiniBoard b;
  PlainBoard(b);
  EXPECT_EQ(b.Run({"HW"}, "G\r"), 0);
  EXPECT_TRUE(b.line().output().ends_with("Hang loose while I clean up my mess...  \r\n"
                                          "C:\\GT\\GTBYE.CBS not found.\r\n"
                                          "Hanging Up...  Raising DTR..."))
      << b.line().output();
}

// Clean-up deletes the door's own files but must leave a file it did not make, and so the
// directory holding it.
TEST(MainMenu, WorkDirectoryWithAForeignFileStays) {
  MiniBoard b;
  PlainBoard(b);
  b.Write("KS$WORK$.1/LEFTOVER.TXT", "x");
  EXPECT_EQ(b.Run({}, "Q\r"), 0);
  EXPECT_TRUE(b.Exists("KS$WORK$.1/LEFTOVER.TXT"));
  EXPECT_FALSE(b.Exists("KS$WORK$.1/KESTO.MSG"));
}

TEST(MainMenu, SecondArgumentNamesTheWorkDirectory) {
  MiniBoard b;
  PlainBoard(b);
  b.Write("GT/GT.CNF", CrLf({"LN 3"}));
  b.NewSession({"dq", "B"}, "Q\r");
  b.line().Type("");
  // Taken before the run so that the settings parsed from the arguments can be read after it.
  DoorSession& s = b.session();
  EXPECT_EQ(b.RunSession(), 0);
  // The 3 comes from LN in GT.CNF and the B from the second argument; the tests without either get
  // KS$WORK$.1.
  EXPECT_EQ(s.WorkDir.view(), "\\KS$WORK$.3B");
  EXPECT_TRUE(s.UseRedirector);
  // Switch letters work in lower case and can be joined: "dq" sets both this and the redirector
  // setting.
  EXPECT_FALSE(s.KeepHalfBlock);
}

}  // namespace
}  // namespace kesto
