// The caller's settings menu: every screen byte, every stored byte of KESTO.CTL.
#include "screens/configuration_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_session.h"

namespace kesto {
namespace {

// Member order matters: the two constants below are filled by position. An empty member simply
// adds nothing, so the same text builders serve a caller with ANSI colours and one without.
struct Colours {
  std::string b, r0, y, c, rd;
};
const Colours kPlain{};
// In the order of the members these are the ANSI sequences for bold, reset, yellow, cyan and red.
const Colours kAnsi{"\x1b[1m", "\x1b[0m", "\x1b[33m", "\x1b[36m", "\x1b[31m"};

// What one pass shows, as text.
struct Shown {
  // The defaults are the screen of an unchanged ANNA on a board with a limit of 100. A test
  // changes only the fields its keys should alter, so a value that moves without cause shows up as
  // a difference in the next screen.
  std::string limit = "100";
  std::string visits = "3";
  std::string protocol = "YMODEM";
  std::string unattended = "NO";
  std::string per_area = "100";
  std::string packet = "1024K";
  std::string first = "FIRST";
  std::string old_packets = "YES";
  std::string bag_id = "XXXXXXXXXXXXX";
  std::string qwk;  // [H]'s value; empty: the board offers no QWK, and there is no [H]
};

// Ends by switching back to yellow before the line end, so the item after a rule starts in the
// right colour without setting one itself.
std::string Rule(const Colours& k) {
  std::string r = k.rd;
  for (int i = 0; i < 58; ++i) r += "\xC4";
  return r + k.y + "\r\n";
}

// Leaves cyan switched on, so the value appended by the caller of this helper is coloured. Whoever
// appends the value must also append the return to yellow, where the screen has one.
std::string Item(const Colours& k, char letter, const std::string& label) {
  return "[" + k.c + letter + k.y + label + k.c;
}

// One pass up to the menu prompt.
std::string Screen(const Colours& k, const Shown& v) {
  // The value lines of B and E do not go back to yellow: a rule follows each and sets red at once.
  // The other values do, because plain item text or, after G, a rule comes next. H stands before
  // G, and with an empty `v.qwk` its whole line is dropped, leaving no blank line behind. Built
  // from the same `Shown`, two screens in a row are byte for byte the same.
  return k.b + k.y + "A maximum of " + k.c + v.limit + k.y +
         " messages may be bagged per conference.  In door " + k.c + v.visits + k.y +
         " times.\r\n\r\n" + Rule(k) +
         Item(k, 'A', "] Mailbag upload and download  protocol: ") + v.protocol + k.y + "\r\n" +
         Item(k, 'B', "] Perform  unattended  zmodem  download: ") + v.unattended + "\r\n" +
         Rule(k) + Item(k, 'C', "] Maximum  messages  per any  one  area: ") + v.per_area +
         k.y + "\r\n" + Item(k, 'D', "] Maximum  uncompressed  size of packet: ") + v.packet +
         k.y + "\r\n" + Item(k, 'E', "] Bag first messages  or  last messages: ") + v.first +
         "\r\n" + Rule(k) + Item(k, 'F', "] Use VALMO version 1.2 message packets: ") +
         v.old_packets + k.y + "\r\n" +
         (v.qwk.empty() ? std::string()
                        : Item(k, 'H', "] Use QWK packets  for  any  QWK reader: ") + v.qwk +
                              k.y + "\r\n") +
         Item(k, 'G', "] Last uploaded mail bag  identifaction: ") + v.bag_id + k.y + "\r\n" +
         Rule(k) + "\r\nEnter Option or Press [" + k.c + "Enter" + k.y + "] to Exit: " + k.r0;
}

// The menu answer echoed, its line end and the empty line after it.
std::string Answer(const std::string& typed) { return typed + "\r\n\r\n"; }

// The choices are printed after a reset and the prompt in bold yellow, with the answer reset
// again. `typed` is the answer as echoed, so an empty string stands for Enter alone. `with_g`
// changes only the list of choices, not which letters are accepted.
std::string ProtocolQuestion(const Colours& k, bool with_g, const std::string& typed) {
  return k.r0 + "[X] Xmodem   [Y] Ymodem   [B] Ymodem Batch   [Z] Zmodem" +
         (with_g ? "   [G] Ymodem-G" : "") + "\r\n" + k.b + k.y + "\r\n" +
         "Select a protocol: " + k.r0 + typed + "\r\n" + k.b + k.c + "\r\n";
}

class ConfigurationMenuTest : public ::testing::Test {
 protected:
  // The default argument gives gtest the constructor without arguments it needs for this class,
  // while the ANSI fixture can still pass true.
  explicit ConfigurationMenuTest(bool ansi = false) : board(ansi) {}

  // ANNA is the caller, record 2 of KESTO.CTL; BERT before her is left alone.
  void Open(const DoorUserRecord& anna) {
    // The file image is taken before any key is typed, so tests that expect no change can compare
    // the whole file with `before`. Call this before `Run`. A second record in front of the
    // caller's makes a write to the wrong position visible.
    board.OpenDoorUsers({CallerRecord("BERT", 9, "01-02 03:04"), anna}, 2);
    before = board.env.Get(kDoorUserPath);
  }
  // A fresh copy each time. Tests use it first as the record to store and then, with some fields
  // changed, as the record they expect, and its 3 is the visit count in the defaults of `Shown`.
  DoorUserRecord Anna() { return CallerRecord("ANNA", 3); }

  // Passes on the menu's own result: -1 when the caller leaves by Enter or Q, 0 when the line is
  // lost. Keys that run out before the menu is left count as a lost line, so each script must end
  // with an answer that leaves.
  int Run(const std::string& keys) {
    board.line.Type(keys);
    return board.Run(ConfigurationMenu);
  }
  std::string Output() { return board.line.output(); }
  // KESTO.CTL as it must be with ANNA's record now stored as `anna`.
  std::string FileWith(const DoorUserRecord& anna) {
    // BERT is built exactly as in `Open`, so a comparison with this also proves that his record
    // was not touched.
    return DoorUserFileBytes({CallerRecord("BERT", 9, "01-02 03:04"), anna});
  }
  std::string File() { return board.env.Get(kDoorUserPath); }

  ScreenSession board;
  std::string before;
};

// The derived fixture differs only in the flag given to the session, so the same helpers can be
// used with `kAnsi` in its tests.
class ConfigurationMenuAnsiTest : public ConfigurationMenuTest {
 protected:
  ConfigurationMenuAnsiTest() : ConfigurationMenuTest(true) {}
};

// Macros rather than constants, because neighbouring string literals are joined only when they are
// literals. They stay defined to the end of the file, so no later identifier may be called B, Y, C
// or any of the other names here.
#define B "\x1b[1m"
#define R0 "\x1b[0m"
#define Y "\x1b[33m"
#define C "\x1b[36m"
#define RD "\x1b[31m"
#define RULE                                                                              \
  RD "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" Y "\r\n"

// This screen is spelled out in full instead of coming from `Screen`, so a mistake in that helper
// cannot hide the same mistake in the menu. No item is chosen, yet the record is written on
// leaving: 500 is cut to the board's 100 before the first display, and 100 is what reaches the
// file.
TEST_F(ConfigurationMenuAnsiTest, EnterAloneShowsTheScreenLeavesAndStoresTheClampedLimit) {
  DoorUserRecord anna = Anna();
  anna.MaxPerArea = 500;  // above the board's 100
  Open(anna);
  EXPECT_EQ(Run("\r"), -1);
  EXPECT_EQ(Output(),
            B Y "A maximum of " C "100" Y " messages may be bagged per conference.  "
                "In door " C "3" Y " times.\r\n"
            "\r\n" RULE
            "[" C "A" Y "] Mailbag upload and download  protocol: " C "YMODEM" Y "\r\n"
            "[" C "B" Y "] Perform  unattended  zmodem  download: " C "NO\r\n" RULE
            "[" C "C" Y "] Maximum  messages  per any  one  area: " C "100" Y "\r\n"
            "[" C "D" Y "] Maximum  uncompressed  size of packet: " C "1024K" Y "\r\n"
            "[" C "E" Y "] Bag first messages  or  last messages: " C "FIRST\r\n" RULE
            "[" C "F" Y "] Use VALMO version 1.2 message packets: " C "YES" Y "\r\n"
            "[" C "G" Y "] Last uploaded mail bag  identifaction: " C "XXXXXXXXXXXXX" Y "\r\n"
            RULE "\r\n"
            "Enter Option or Press [" C "Enter" Y "] to Exit: " R0 "\r\n\r\n");
  anna.MaxPerArea = 100;
  EXPECT_EQ(File(), FileWith(anna));
  // The copy in the session must be lowered along with the file, or later screens would still work
  // with 500.
  EXPECT_EQ(board.session.DoorUser.MaxPerArea, 100);
}

TEST_F(ConfigurationMenuAnsiTest, WarningsAndPromptsCarryTheirColours) {
  Open(Anna());
  // "go on" answers the pause after the warning, and the last answer, q1, both sets the bag ID and
  // leaves the menu because it begins with Q. That is why no further Enter is typed and no screen
  // follows in the expected output.
  EXPECT_EQ(Run("e\rgo on\rf\rg\rq1\r"), -1);
  Shown v;
  // The line typed at the pause is not echoed; only its line end appears after the prompt.
  std::string want = Screen(kAnsi, v) + Answer("e") + R0 +
                     "** Warning: Bagging only the last messages in a message area may not be"
                     "\r\n   to your liking.  Messages that you have not yet read can be skipped."
                     "\r\n\r\n" B RD "Press " Y "RETURN" RD " to continue: \r\n";
  v.first = "LAST";
  want += Screen(kAnsi, v) + Answer("f") + R0 + "Will now create VALMO 2.0 style packets.\r\n\r\n";
  v.old_packets = "NO";
  want += Screen(kAnsi, v) + Answer("g") + B RD +
          "** Warning: Changing this ID may result in Duplicate Uploads **\r\n\r\n" Y
          "Enter New Upload Bag ID: " R0 "q1\r\n\r\n";
  EXPECT_EQ(Output(), want);
}

TEST_F(ConfigurationMenuTest, PlainScreenHasNoEscapeSequences) {
  Open(Anna());
  Run("\r");
  EXPECT_EQ(Output(), Screen(kPlain, Shown()) + Answer(""));
  EXPECT_EQ(Output().find('\x1b'), std::string::npos);
}

TEST_F(ConfigurationMenuTest, FirstLineShowsTheSystemLimitSignedAndTheVisitsUnsigned) {
  DoorUserRecord anna = Anna();
  anna.Visits = 65535;
  anna.MaxPerArea = 7;
  Open(anna);
  // As a signed 16-bit number 40000 is 40000 - 65536 = -25536, which is what the first line
  // prints. Since 7 is greater than -25536, the stored 7 is replaced by the limit, and item C then
  // prints the same bits unsigned as 40000.
  board.session.Door.MaxPerArea = 40000;  // shown signed
  Run("\r");
  Shown v;
  v.limit = "-25536";
  v.visits = "65535";
  // Taken as signed the limit is below every stored value, so the record comes to it.
  v.per_area = "40000";
  EXPECT_EQ(Output(), Screen(kPlain, v) + Answer(""));
}

// Only the first letter of an answer counts, in either case, and it is stored in lower case. G is
// accepted even where the switch is off and the question does not list it.
TEST_F(ConfigurationMenuTest, ProtocolChoiceRepeatsUntilAProtocolLetter) {
  struct Case {
    bool switch_g;
    std::string typed;  // the accepted answer, after an empty one and W
    uint8_t stored;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {false, "z", 'z', "ZMODEM"},      {true, "Z", 'z', "ZMODEM"},
      {false, "g", 'g', "YMODEM-G"},    {true, "g", 'g', "YMODEM-G"},
      {false, "xmodem", 'x', "XMODEM"}, {false, "B", 'b', "YMODEM BATCH"},
      {true, "y", 'y', "YMODEM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + (c.switch_g ? " with G" : " without G"));
    // Hides the fixture's `board`, so each case starts with a new session, line and file.
    ScreenSession board;
    board.session.AllowYmodemG = c.switch_g;
    DoorUserRecord anna = Anna();
    // An upper-case letter in the stored record must still be shown as XMODEM, though the menu
    // itself stores lower case.
    anna.Protocol = 'X';
    board.OpenDoorUsers({anna}, 1);
    // The keys open item A, give an empty answer and then W, both of which bring the question
    // back, then the accepted answer, and a last Enter to leave. The question is therefore
    // expected three times.
    board.line.Type("a\r\rw\r" + c.typed + "\r\r");
    EXPECT_EQ(board.Run(ConfigurationMenu), -1);
    Shown v;
    v.protocol = "XMODEM";
    std::string want = Screen(kPlain, v) + Answer("a") +
                       ProtocolQuestion(kPlain, c.switch_g, "") +
                       ProtocolQuestion(kPlain, c.switch_g, "w") +
                       ProtocolQuestion(kPlain, c.switch_g, c.typed);
    v.protocol = c.shown;
    want += Screen(kPlain, v) + Answer("");
    EXPECT_EQ(board.line.output(), want);
    anna.Protocol = c.stored;
    EXPECT_EQ(board.env.Get(kDoorUserPath), DoorUserFileBytes({anna}));
  }
}

// Item C takes 1 to the system limit (100 here), item D 1 to 8192 kilobytes (a packet's
// 65,535 records of 128 bytes); anything else is refused and the question asked again. Here
// a refused answer is followed by `then` (empty: the old value stays).
TEST_F(ConfigurationMenuTest, NumbersAtItemsCAndD) {
  struct Case {
    char item;
    std::string typed;
    bool refused;
    std::string then;   // the second answer, after a refusal
    uint16_t stored;
    std::string shown;  // on the next pass
  };
  const std::vector<Case> cases = {
      {'D', "512K", false, "", 512, "512K"},    {'D', "K512", false, "", 512, "512K"},
      {'D', "512k", false, "", 512, "512K"},    {'D', "$200", false, "", 512, "512K"},
      {'D', " 512", false, "", 512, "512K"},    {'D', "5K12", false, "", 512, "512K"},
      {'D', "1", false, "", 1, "1K"},           {'D', "8192", false, "", 8192, "8192K"},
      {'D', "8193", true, "", 1024, "1024K"},   {'D', "65535", true, "", 1024, "1024K"},
      {'D', "65541", true, "", 1024, "1024K"},  {'D', "70000", true, "", 1024, "1024K"},
      {'D', "40000", true, "", 1024, "1024K"},  {'D', "0", true, "", 1024, "1024K"},
      {'D', "-1", true, "", 1024, "1024K"},     {'D', "-32768", true, "", 1024, "1024K"},
      {'D', "1 MB", true, "", 1024, "1024K"},   {'D', "512 ", true, "", 1024, "1024K"},
      {'D', "KK5", true, "", 1024, "1024K"},    {'D', "lots", true, "2048", 2048, "2048K"},
      {'C', "50", false, "", 50, "50"},         {'C', "1", false, "", 1, "1"},
      {'C', "100", false, "", 100, "100"},      {'C', "+7", false, "", 7, "7"},
      {'C', "101", true, "", 60, "60"},         {'C', "65535", true, "", 60, "60"},
      {'C', "65541", true, "", 60, "60"},       {'C', "70000", true, "", 60, "60"},
      {'C', "0", true, "", 60, "60"},           {'C', "-5", true, "", 60, "60"},
      {'C', "7x", true, "", 60, "60"},          {'C', "many", true, "0", 60, "60"},
      {'C', "-1", true, "42", 42, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.item) + " " + c.typed);
    ScreenSession board;
    DoorUserRecord anna = Anna();
    // Lies below the limit and differs from the default 100, so a kept old value cannot be
    // mistaken for the limit.
    anna.MaxPerArea = 60;
    board.OpenDoorUsers({anna}, 1);
    // For C with 101 the script is C, 101, an empty answer and Enter to leave. For "many" it is C,
    // many, 0, an empty answer and Enter. One line too few would end as a lost line with result 0,
    // and one too many would stay unread.
    std::string keys = std::string(1, c.item) + "\r" + c.typed + "\r";
    if (c.refused) keys += c.then + "\r";
    // "many" then 0: refused twice, then kept with an empty answer.
    if (c.then == "0") keys += "\r";
    board.line.Type(keys + "\r");
    EXPECT_EQ(board.Run(ConfigurationMenu), -1);
    Shown v;
    v.per_area = "60";
    std::string want = Screen(kPlain, v) + Answer(std::string(1, c.item));
    // The prompt of D carries its note every time it is asked, so it is repeated whole after a
    // refusal.
    const std::string prompt = c.item == 'C'
                                   ? "Maximum messages per area: "
                                   : "Note: 1024K = 1 MB.  Maximum size of packet in kilobytes: ";
    const std::string refusal = c.item == 'C' ? "Please enter a number from 1 to 100.\r\n"
                                              : "Please enter a number from 1 to 8192.\r\n";
    want += prompt + c.typed + "\r\n\r\n";
    if (c.refused) want += refusal + prompt + c.then + "\r\n\r\n";
    if (c.then == "0") want += refusal + prompt + "\r\n\r\n";
    // Only the field of the chosen item changes in the expected screen and record; the other must
    // come through as it was.
    if (c.item == 'C') {
      v.per_area = c.shown;
      anna.MaxPerArea = c.stored;
    } else {
      v.packet = c.shown;
      anna.MaxPacketK = c.stored;
    }
    want += Screen(kPlain, v) + Answer("");
    EXPECT_EQ(board.line.output(), want);
    const std::string file = board.env.Get(kDoorUserPath);
    EXPECT_EQ(file, DoorUserFileBytes({anna}));
    // Anna's record is record 1: its two fields, little-endian at offsets 67 (messages per
    // area) and 74 (kilobytes).
    const uint16_t per_area = c.item == 'C' ? c.stored : 60;
    const uint16_t packet_k = c.item == 'D' ? c.stored : 1024;
    // Two records of 100 bytes, the first of them not the caller's. The size is asserted because
    // `substr` throws when it starts beyond the end of the text.
    ASSERT_EQ(file.size(), 200u);
    // The bytes are checked here without the help of `DoorUserFileBytes`, so an error in its
    // layout would be noticed. The brace list makes a string of two bytes even if one is zero: 512
    // at item D is stored as 00 02.
    EXPECT_EQ(file.substr(100 + 67, 2), std::string({static_cast<char>(per_area & 0xFF),
                                               static_cast<char>(per_area >> 8)}));
    EXPECT_EQ(file.substr(100 + 74, 2), std::string({static_cast<char>(packet_k & 0xFF),
                                               static_cast<char>(packet_k >> 8)}));
  }
}

TEST_F(ConfigurationMenuTest, EmptyAnswersAtCDAndGKeepTheOldValues) {
  Open(Anna());
  // Each of the three items gets an empty answer, which neither asks again nor refuses, and the
  // last Enter leaves. The four screens must be identical.
  EXPECT_EQ(Run("c\r\rd\r\rg\r\r\r"), -1);
  std::string screen = Screen(kPlain, Shown());
  EXPECT_EQ(Output(), screen + Answer("c") + "Maximum messages per area: \r\n\r\n" + screen +
                          Answer("d") +
                          "Note: 1024K = 1 MB.  Maximum size of packet in kilobytes: \r\n\r\n" +
                          screen + Answer("g") +
                          "** Warning: Changing this ID may result in Duplicate Uploads **"
                          "\r\n\r\nEnter New Upload Bag ID: \r\n\r\n" +
                          screen + Answer(""));
  EXPECT_EQ(File(), before);
}

TEST_F(ConfigurationMenuTest, BagFirstWarnsOnlyWhenTurnedToLastAndWaitsForAWholeLine) {
  Open(Anna());
  // The line after the warning is read whole and thrown away: its Q does not leave the menu
  // and its Ctrl-P starts no chat.
  EXPECT_EQ(Run("E\rq\x10x\rE\r\r"), -1);
  Shown v;
  std::string want = Screen(kPlain, v) + Answer("E") +
                     "** Warning: Bagging only the last messages in a message area may not be"
                     "\r\n   to your liking.  Messages that you have not yet read can be skipped."
                     "\r\n\r\nPress RETURN to continue: \r\n";
  v.first = "LAST";
  want += Screen(kPlain, v) + Answer("E");
  v.first = "FIRST";
  want += Screen(kPlain, v) + Answer("");
  EXPECT_EQ(Output(), want);
  EXPECT_EQ(File(), before);
}

TEST_F(ConfigurationMenuTest, PacketStyleTellsOnlyWhenTurnedToTheNewerStyle) {
  Open(Anna());
  // Three presses go from YES to NO, YES and NO. The message belongs to the first and third, and
  // the odd count leaves 0 in the record.
  EXPECT_EQ(Run("F\rF\rF\r\r"), -1);
  Shown v;
  std::string news = "Will now create VALMO 2.0 style packets.\r\n\r\n";
  std::string want = Screen(kPlain, v) + Answer("F") + news;
  v.old_packets = "NO";
  want += Screen(kPlain, v) + Answer("F");
  v.old_packets = "YES";
  want += Screen(kPlain, v) + Answer("F") + news;
  v.old_packets = "NO";
  want += Screen(kPlain, v) + Answer("");
  EXPECT_EQ(Output(), want);
  DoorUserRecord anna = Anna();
  anna.OldPackets = 0;
  EXPECT_EQ(File(), FileWith(anna));
}

// [H] is there only on a board whose KESTO.CNF names a QWK ID; it toggles byte 76 of the
// caller's record as the other toggles do. Elsewhere H is no item and byte 76 stays as read.
TEST_F(ConfigurationMenuTest, QwkItemOnlyOnABoardWithAQwkIdAndStoredInByte76) {
  DoorUserRecord anna = Anna();
  // A value that is neither 0 nor 1 shows that the byte is written back untouched rather than
  // tidied to 0 or 1 on leaving.
  anna.QwkPackets = 2;  // not exactly 1: NO
  Open(anna);
  EXPECT_EQ(Run("H\r\r"), -1);
  Shown v;
  EXPECT_EQ(Output(), Screen(kPlain, v) + Answer("H") + Screen(kPlain, v) + Answer(""));
  EXPECT_EQ(File(), FileWith(anna));
}

TEST_F(ConfigurationMenuAnsiTest, QwkItemTogglesAndTellsTheFileNames) {
  board.session.Door.QwkId = "HARBOR";
  DoorUserRecord anna = Anna();
  Open(anna);
  // Two presses bring the setting back to NO, so the file is as at the start; the message comes
  // only on the way to YES.
  EXPECT_EQ(Run("H\rH\r\r"), -1);
  Shown v;
  v.qwk = "NO";
  Colours k = kAnsi;
  std::string want = Screen(k, v) + Answer("H") + k.r0 +
                     "Will now create QWK packets: HARBOR.QWK, replies in HARBOR.REP.\r\n\r\n";
  v.qwk = "YES";
  want += Screen(k, v) + Answer("H");
  v.qwk = "NO";
  want += Screen(k, v) + Answer("");
  EXPECT_EQ(Output(), want);
  EXPECT_EQ(File(), FileWith(anna));
  // The same session goes on with its record at 0, so a single press now has to store 1.
  board.line.Type("H\r\r");
  EXPECT_EQ(board.Run(ConfigurationMenu), -1);
  anna.QwkPackets = 1;
  EXPECT_EQ(File(), FileWith(anna));
  // The caller is record 2, which starts at byte 200, so her byte 76 is byte 276 of the file.
  EXPECT_EQ(static_cast<uint8_t>(File()[100 * 2 + 76]), 1);
}

TEST_F(ConfigurationMenuTest, TogglesTreatEveryNonZeroByteAsSet) {
  DoorUserRecord anna = Anna();
  anna.Unattended = 2;  // not exactly 1: NO
  anna.BagFirst = 2;    // non-zero: FIRST
  anna.OldPackets = 2;  // not exactly 1: NO
  Open(anna);
  // The first B turns 2 into 0, which also shows as NO, so only the second B, from 0 to 1, changes
  // the screen. E turns 2 into 0 and warns; the empty line after it answers the pause. F turns 2
  // into 0 and gives its message although NO was shown before and after.
  EXPECT_EQ(Run("B\rB\rE\r\rF\r\r"), -1);
  Shown v;
  v.unattended = "NO";
  v.old_packets = "NO";
  std::string want = Screen(kPlain, v) + Answer("B");
  want += Screen(kPlain, v) + Answer("B");  // 2 became 0
  v.unattended = "YES";
  want += Screen(kPlain, v) + Answer("E") +
          "** Warning: Bagging only the last messages in a message area may not be"
          "\r\n   to your liking.  Messages that you have not yet read can be skipped."
          "\r\n\r\nPress RETURN to continue: \r\n";
  v.first = "LAST";
  want += Screen(kPlain, v) + Answer("F") + "Will now create VALMO 2.0 style packets.\r\n\r\n";
  want += Screen(kPlain, v) + Answer("");
  EXPECT_EQ(Output(), want);
  anna.Unattended = 1;
  anna.BagFirst = 0;
  anna.OldPackets = 0;
  EXPECT_EQ(File(), FileWith(anna));
}

TEST_F(ConfigurationMenuTest, BagIdIsStoredUpperCaseAndOneBeginningWithQLeaves) {
  Open(Anna());
  // Sixteen letters are typed and thirteen kept, in the echo as well as in the record. The echo
  // stays in lower case; only the stored ID is raised. Its first letter is Q, so no Enter is
  // needed to leave.
  EXPECT_EQ(Run("G\rqwertyuiopasdfgh\r"), -1);
  EXPECT_EQ(Output(), Screen(kPlain, Shown()) + Answer("G") +
                          "** Warning: Changing this ID may result in Duplicate Uploads **"
                          "\r\n\r\nEnter New Upload Bag ID: qwertyuiopasd\r\n\r\n");
  DoorUserRecord anna = Anna();
  anna.BagId = "QWERTYUIOPASD";
  EXPECT_EQ(File(), FileWith(anna));
}

TEST_F(ConfigurationMenuTest, AnAnswerBeginningWithQLeavesAfterItsValueIsStored) {
  struct Case {
    std::string keys;
    uint16_t per_area;
    uint16_t packet_k;
  };
  const std::vector<Case> cases = {
      {"QUIT\r", 100, 1024},
      {"quit now\r", 100, 1024},
      {"C\rq\r", 100, 1024},      // Q is no number: the value stays, and the menu is left
      {"D\rQ\r", 100, 1024},
      {"C\r0\rq\r", 100, 1024},  // after a refusal too
      {"x\rHELLO\r\r", 100, 1024},  // unknown items only show the menu again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScreenSession board;
    board.OpenDoorUsers({Anna()}, 1);
    board.line.Type(c.keys);
    EXPECT_EQ(board.Run(ConfigurationMenu), -1);
    // Nothing may be left over, so the menu must have ended on the last answer of the script and
    // not before it.
    EXPECT_EQ(board.line.keys_left(), 0u);
    DoorUserRecord anna = Anna();
    anna.MaxPerArea = c.per_area;
    anna.MaxPacketK = c.packet_k;
    EXPECT_EQ(board.env.Get(kDoorUserPath), DoorUserFileBytes({anna}));
  }
}

// The record is written only on a normal exit. Every script first turns B on in memory and then
// runs out of keys, so a write made early, at any prompt, would show in the file.
TEST_F(ConfigurationMenuTest, LineLostAtAnyPromptLeavesTheRecordUnwritten) {
  // Each script changes a setting, then the line goes at a prompt of the menu.
  const std::vector<std::string> scripts = {
      "B\r",          // at the menu prompt
      "B\rA\r",       // at the protocol choice
      "B\rE\rgo o",   // in the whole-line read after the warning
      "B\rC\r5",      // in the middle of a number
      "B\rG\rNEW",    // at the bag ID
      "B\rD\r5\r",    // at the menu prompt after a number
  };
  for (const std::string& keys : scripts) {
    SCOPED_TRACE(keys);
    ScreenSession board;
    DoorUserRecord anna = Anna();
    anna.MaxPerArea = 500;  // even the clamp is not stored
    board.OpenDoorUsers({anna}, 1);
    const std::string file = board.env.Get(kDoorUserPath);
    board.line.Type(keys);
    EXPECT_EQ(board.Run(ConfigurationMenu), 0);
    EXPECT_EQ(board.env.Get(kDoorUserPath), file);
    EXPECT_EQ(board.session.InputBuffer.first(), 'Q');  // shutdown's return-to-board mode
  }
}

TEST_F(ConfigurationMenuTest, CarrierIsLookedAtBeforeTheProtocolQuestion) {
  Open(Anna());
  board.session.Host.ComPort = 2;
  board.line.set_carrier_checks_left(2);  // the two keys of "A\r", then gone
  // Both allowed checks are used up by the A and its Enter, so the third finds the carrier gone.
  // The question is already on the screen, but its answer must not be read.
  EXPECT_EQ(Run("A\rz\r\r"), 0);
  const std::string prompt = "Select a protocol: ";
  const std::string out = Output();
  // Without this stop a prompt that was not found would give `npos`, and adding the prompt's
  // length to it would wrap round to a small offset in unrelated text.
  ASSERT_NE(out.find(prompt), std::string::npos);
  const std::string lost =
      "\r\n\r\n\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\nHang loose";
  EXPECT_EQ(out.substr(out.find(prompt) + prompt.size(), lost.size()), lost);
  // The z and the two Enters after it are still waiting, which proves that the loss was noticed
  // before the first key of the answer.
  EXPECT_EQ(board.line.keys_left(), 3u);
  EXPECT_EQ(File(), before);
}

}  // namespace
}  // namespace kesto
