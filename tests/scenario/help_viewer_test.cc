// The help viewer: where KESTO.HLP is found, how its lines are shown and paged, and how the
// caller stops it.
#include "screens/help_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_session.h"

namespace kesto {
namespace {

// These are macros and not std::string constants, so that a run such as B Y "More [" is pasted
// into one literal at compile time.
#define B "\x1b[1m"
#define R0 "\x1b[0m"
#define Y "\x1b[33m"
#define C "\x1b[36m"
#define RD "\x1b[31m"

const std::string kHomeHelp = std::string(kHome) + "KESTO.HLP";
const std::string kAltHelp = std::string(kAlt) + "KESTO.HLP";

// "Line 1" CR LF ... "Line n" CR LF, and what the screen shows of lines from..to.
std::string Lines(int from, int to, const char* end = "\r\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "Line " + std::to_string(i) + end;
  return out;
}

// The prompt of a session without colours. The argument is the echo of the answer, empty when the
// caller presses Enter alone, and the CR LF is the one that ends the answer.
std::string More(const std::string& typed) { return "More [y/n]: " + typed + "\r\n"; }

TEST(HelpViewer, PagesTwentyThreeLinesAtATime) {
  struct Case {
    int lines;
    std::vector<std::string> answers;
    std::string shown;
  };
  // The prompt follows each 23rd line, even when nothing is left to show: 22 lines give none, 23
  // give one, and 47 (23 + 23 + 1) give two. An answer starting with n or N stops the text; Enter,
  // y or x goes on.
  const std::vector<Case> cases = {
      {1, {}, Lines(1, 1)},
      {22, {}, Lines(1, 22)},
      {23, {""}, Lines(1, 23) + More("")},
      {23, {"n"}, Lines(1, 23) + More("n")},
      {24, {""}, Lines(1, 23) + More("") + Lines(24, 24)},
      {24, {"y"}, Lines(1, 23) + More("y") + Lines(24, 24)},
      {24, {"x"}, Lines(1, 23) + More("x") + Lines(24, 24)},
      {24, {"n"}, Lines(1, 23) + More("n")},
      {24, {"nope"}, Lines(1, 23) + More("nope")},
      {47, {"", ""}, Lines(1, 23) + More("") + Lines(24, 46) + More("") + Lines(47, 47)},
      {47, {"", "N"}, Lines(1, 23) + More("") + Lines(24, 46) + More("N")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    ScreenSession board;
    board.env.Put(kHomeHelp, Lines(1, c.lines));
    for (const std::string& a : c.answers) board.line.Type(a + "\r");
    // A result of -1 means that the viewer came back to its caller. When the run ends inside it,
    // the result is an exit status instead, such as 100 for a failed read.
    EXPECT_EQ(board.Run(HelpViewer), -1);
    EXPECT_EQ(board.line.output(), c.shown + "\r\n");
    // The answers were all typed ahead, so a key left over would mean that a prompt was skipped.
    EXPECT_EQ(board.line.keys_left(), 0u);
    EXPECT_FALSE(board.session.HelpSlot.is_open());
  }
}

TEST(HelpViewer, LinesAreReadAsTheDoorsTextFiles) {
  const std::string long_line(300, 'w');
  struct Case {
    std::string name;
    std::string file;
    std::string shown;
  };
  // An empty file shows one empty line, yet a Ctrl-Z at the start of a later line adds none. Of
  // 300 characters the last 45 are dropped, not carried to the next line. In the literals, the
  // letter after \x1A must not be a hex digit, or the compiler would take it into the escape.
  const std::vector<Case> cases = {
      {"empty file: one empty line", "", "\r\n"},
      {"no line end at the end", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"a lone CR ends a line", "one\rtwo\r", "one\r\ntwo\r\n"},
      {"LF alone belongs to the line", "one\ntwo\r\n", "one\ntwo\r\n"},
      {"empty lines", "\r\n\r\nx\r\n", "\r\n\r\nx\r\n"},
      {"Ctrl-Z ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", "one\r\ntw\r\n"},
      {"Ctrl-Z at a line start", "one\r\n\x1Atwo\r\n", "one\r\n"},
      {"300 characters: the first 255", long_line + "\r\nnext\r\n",
       std::string(255, 'w') + "\r\nnext\r\n"},
      {"control codes and colours pass", "\x1b[1;33mHi\x07\r\n", "\x1b[1;33mHi\x07\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenSession board;
    board.env.Put(kHomeHelp, c.file);
    EXPECT_EQ(board.Run(HelpViewer), -1);
    EXPECT_EQ(board.line.output(), c.shown + "\r\n");
  }
}

TEST(HelpViewer, ColouredFrameAndMorePrompt) {
  ScreenSession board(true);
  board.env.Put(kHomeHelp, Lines(1, 23));
  board.line.Type("\r");
  board.Run(HelpViewer);
  // Of the two closing line ends, the first belongs to the answered prompt and the second is the
  // one the viewer writes on leaving.
  EXPECT_EQ(board.line.output(),
            R0 + Lines(1, 23) + B Y "More [" C "y/n" Y "]: " R0 "\r\n" "\r\n");
}

TEST(HelpViewer, HomeDirectoryFirstThenTheSecondDirectory) {
  struct Case {
    bool home, alt, alt_dir_set;
    std::string shown;
    std::vector<std::string> opened;
  };
  // The list of opened files includes attempts that failed, so it shows the search order: the
  // second directory is tried only after the first has failed, and not at all when its name is
  // empty.
  const std::vector<Case> cases = {
      {true, true, true, "from home\r\n", {kHomeHelp}},
      {false, true, true, "from alt\r\n", {kHomeHelp, kAltHelp}},
      {true, false, true, "from home\r\n", {kHomeHelp}},
      {false, false, true, "Help File Not Available.\r\n", {kHomeHelp, kAltHelp}},
      {false, false, false, "Help File Not Available.\r\n", {kHomeHelp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.home) + std::to_string(c.alt) + std::to_string(c.alt_dir_set));
    ScreenSession board;
    if (!c.alt_dir_set) board.session.Host.AltDir = "";
    if (c.home) board.env.Put(kHomeHelp, "from home\r\n");
    if (c.alt) board.env.Put(kAltHelp, "from alt\r\n");
    EXPECT_EQ(board.Run(HelpViewer), -1);
    EXPECT_EQ(board.line.output(), c.shown + "\r\n");
    EXPECT_EQ(board.env.opened(), c.opened);
  }
}

TEST(HelpViewer, NotAvailableLeavesBoldRed) {
  ScreenSession board(true);
  EXPECT_EQ(board.Run(HelpViewer), -1);
  // The opening reset is written even though no file is found, and no reset follows the message.
  EXPECT_EQ(board.line.output(), R0 B RD "Help File Not Available.\r\n\r\n");
}

TEST(HelpViewer, CtrlCOrCtrlKStopsTheTextAfterTheCurrentLine) {
  struct Case {
    std::string name;
    bool local;
    uint16_t com_port;
    uint8_t key;
    std::string after;  // the key arrives once this has been shown
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"Ctrl-K on the modem", false, 1, 11, "Line 3\r\n", Lines(1, 3) + "^K"},
      {"Ctrl-C on the modem", false, 4, 3, "Line 3\r\n", Lines(1, 3) + "^K"},
      {"after the last line", false, 1, 11, "Line 10\r\n", Lines(1, 10) + "^K"},
      {"before the first line", false, 1, 3, "", Lines(1, 1) + "^K"},
      {"another key", false, 1, 'x', "Line 3\r\n", Lines(1, 10)},
      {"Ctrl-P is no abort key", false, 1, 16, "Line 3\r\n", Lines(1, 10)},
      {"no port: never", false, 0, 11, "Line 3\r\n", Lines(1, 10)},
      {"port number 5 is none", false, 5, 3, "Line 3\r\n", Lines(1, 10)},
      {"at the board's keyboard", true, 0, 11, "Line 3\r\n", Lines(1, 3) + "^K"},
      {"at the board's keyboard, port set", true, 2, 3, "Line 3\r\n", Lines(1, 3) + "^K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenSession board;
    if (c.local) board.session.Caller.ConnectText = "LOCAL";
    board.session.Host.ComPort = c.com_port;
    board.env.Put(kHomeHelp, Lines(1, 10));
    if (c.after.empty()) {
      // With no text to wait for, the key is put in place before the viewer starts.
      board.line.set_last_arrived(c.key);
    } else {
      board.line.ArriveAfter(c.after, c.key);
    }
    EXPECT_EQ(board.Run(HelpViewer), -1);
    EXPECT_EQ(board.line.output(), c.shown + "\r\n");
  }
}

TEST(HelpViewer, AbortIsBoldRedAndTheFrameEndsWithoutAReset) {
  ScreenSession board(true);
  board.session.Host.ComPort = 1;
  board.env.Put(kHomeHelp, Lines(1, 10));
  board.line.ArriveAfter("Line 2\r\n", 11);
  board.Run(HelpViewer);
  // Unlike the answered prompt, ^K has no reset after it, so bold red is still on when the viewer
  // returns.
  EXPECT_EQ(board.line.output(), R0 + Lines(1, 2) + B RD "^K" "\r\n");
}

TEST(HelpViewer, AbortOnTheScreensLastLineStillAsksMore) {
  ScreenSession board;
  board.session.Host.ComPort = 1;
  board.env.Put(kHomeHelp, Lines(1, 30));
  board.line.ArriveAfter("Line 23\r\n", 3);
  board.line.Type("\r");
  EXPECT_EQ(board.Run(HelpViewer), -1);
  EXPECT_EQ(board.line.output(), Lines(1, 23) + "^K" + More("") + "\r\n");
}

TEST(HelpViewer, ReadErrorEndsTheRunWithItsCode) {
  ScreenSession board;
  board.env.Put(kHomeHelp, Lines(1, 3));
  board.env.FailReads(kHomeHelp);
  // A file that opens but can't be read is not treated as a missing one: the run ends, with no
  // return to the caller.
  EXPECT_EQ(board.Run(HelpViewer), 100);
}

TEST(HelpViewer, LineLostAtTheMorePromptEndsTheRun) {
  ScreenSession board;
  board.env.Put(kHomeHelp, Lines(1, 30));
  EXPECT_EQ(board.Run(HelpViewer), 0);
  // Nobody typed this Q; it is what the buffer holds as its first character once the line is lost.
  EXPECT_EQ(board.session.InputBuffer.first(), 'Q');
  // The line's input is gone, its output is not: the caller sees the carrier-loss text and
  // the shutdown's.
  EXPECT_EQ(board.line.output(), Lines(1, 23) + "More [y/n]: " + "\r\n\r\n\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n" +
                                     "Hang loose while I clean up my mess...    Returning to GT...  ");
}

}  // namespace
}  // namespace kesto
