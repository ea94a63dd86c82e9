// The line editor and sysop chat, key by key.
#include <gtest/gtest.h>

#include <string>

#include "session/door_session.h"
#include "support/mini_board.h"
#include "terminal/key_input.h"

namespace kesto {
namespace {

const std::string B = "\x1b[1m", Z = "\x1b[0m", Y = "\x1b[33m", C = "\x1b[36m", R = "\x1b[31m";

// A session outside start-up: a local caller, so the carrier is never asked.
struct EditorSession {
  explicit EditorSession(const std::string& keys, bool ansi = false) {
    board.WriteStandard();
    DoorSession& s = board.NewSession({}, keys);
    s.Caller.ConnectText = "LOCAL";
    if (ansi) {
      s.AnsiBold = B;
      s.AnsiReset = Z;
      s.AnsiYellow = Y;
      s.AnsiCyan = C;
      s.AnsiRed = R;
    }
  }
  DoorSession& s() { return board.session(); }
  std::string out() { return board.line().output(); }
  MiniBoard board;
};

TEST(LineEditor, EchoEditingAndUpperCase) {
  struct Case {
    const char* name;
    std::string keys;
    uint8_t max;
    std::string echo;
    std::string result;
  } cases[] = {
      {"backspace", "dl\bAb\r", 17, "dl\b \bAb\r\n", "DAB"},
      {"escape clears", "abc\x1b\r", 17, "abc\b \b\b \b\b \b\r\n", ""},
      {"escape and backspace on empty write nothing", "\x1b\b\r", 17, "\r\n", ""},
      {"full line ignores keys", "xy\r", 1, "x\r\n", "X"},
      {"code 127 is printable", "\x7f\r", 17, "\x7f\r\n", "\x7f"},
      {"other control keys are ignored", "a\x01\x03\x0b\x1a\nb\r", 17, "ab\r\n", "AB"},
      {"only a to z are upper-cased", "z{~\x80\r", 17, "z{~\r\n", "Z{~"},
  };
  for (const Case& c : cases) {
    EditorSession e(c.keys);
    EXPECT_EQ(InputLine(e.s().Terminal, c.max), c.result) << c.name;
    EXPECT_EQ(e.out(), c.echo) << c.name;
  }
}

TEST(LineEditor, EmptyAnswerKeepsThePresetFirstCharacter) {
  EditorSession e("\r");
  e.s().InputBuffer = "XYZ";
  e.s().InputBuffer.set_first('Y');
  InputLineToBuffer(e.s().Terminal, 7);
  EXPECT_EQ(e.s().InputBuffer.size(), 0u);
  EXPECT_EQ(e.s().InputBuffer.first(), 'Y');
}

TEST(LineEditor, ChatPassesKeysThroughAndEndsTheLine) {
  EditorSession e(std::string("c\x10hi\r\b\x1b[A\x1a") + "\r", /*ansi=*/true);
  EXPECT_EQ(InputLine(e.s().Terminal, 17), "C");
  std::string rule17(17, '\xC4');
  std::string want = "c" + std::string("\n\r\n\r") + B + R + rule17 + " " + Y +
                     "Chat Mode Activated - Press [" + C + "Ctrl-Z" + Y + "] to End " + R +
                     rule17 + Z + "\n\r" + "\r\n" + "hi" + "\n\r" + "\b \b" + "\x1b[A" + "\x1a" +
                     "\n\r" + B + R + std::string(79, '\xC4') + Z + "\r\n";
  EXPECT_EQ(e.out(), want);
  // The CR typed after the chat is still waiting for the next prompt.
  EXPECT_EQ(e.board.line().keys_left(), 1u);
}

TEST(LineEditor, PlainChatHeaderIsSeventyNineColumns) {
  EditorSession e("\x10\x1a");
  InputLine(e.s().Terminal, 17);
  std::string header = e.out().substr(4, e.out().find("\n\r", 4) - 4);
  EXPECT_EQ(header.size(), 79u);
}

TEST(CarrierWatch, LossAtAPromptEndsTheRunThroughShutdown) {
  MiniBoard b;
  b.WriteStandard();
  b.Write("GT/GT.CNF", CrLf({"LN 1", "CM 1"}));
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/false));
  b.NewSession({}, "");
  // Start-up looks at the carrier twice (after the drop file, and for the one area); the
  // menu's look is the third.
  b.line().set_carrier_checks_left(2);
  b.line().Type("Q\r");
  EXPECT_EQ(b.RunSession(), 0);
  const std::string& out = b.line().output();
  EXPECT_TRUE(out.ends_with("\r\n\r\n\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n"
                            "Hang loose while I clean up my mess...    Returning to GT...  "))
      << out;
  EXPECT_EQ(b.line().dtr_log(), "");  // the return path never hangs up
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
}

TEST(CarrierWatch, LocalSessionsAndPortlessBoardsNeverAskTheCarrier) {
  for (bool local : {true, false}) {
    MiniBoard b;
    b.WriteStandard();  // no CM line: no port
    if (!local) b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400"));
    b.NewSession({}, "Q\r");
    b.line().set_carrier_checks_left(0);
    EXPECT_EQ(b.RunSession(), 0);
    EXPECT_EQ(b.line().carrier_checks(), 0);
    EXPECT_NE(b.line().output().find("Returning to GT"), std::string::npos);
  }
}

TEST(CarrierWatch, TheEndOfInputCountsAsCarrierLoss) {
  MiniBoard b;
  b.WriteStandard();
  EXPECT_EQ(b.Run({}, "xy"), 0);  // no CR: the keys run out at the menu
  // The input is gone, the output still goes: the carrier-loss text, then the shutdown's.
  EXPECT_TRUE(b.line().output().ends_with(
      "xy\r\n\r\n\x1b[0m\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n"
      "\x1b[0mHang loose while I clean up my mess...    Returning to GT...  "))
      << b.line().output();
  EXPECT_TRUE(b.Read("GT/KESTO.LOG").ends_with(" LOG OUT.. JOHN DOE\r\n\r\n"));
  EXPECT_FALSE(b.Exists("KS$WORK$.1"));
}

}  // namespace
}  // namespace kesto
