// The list of the door's users: columns, the viewer's bold line, paging, and a door user file
// read as it is on disk without touching the caller's own record in memory.
#include "screens/usage_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen_session.h"

namespace kesto {
namespace {

// Macros rather than string constants, so that neighbouring literals join into one at compile
// time. They replace these short names everywhere below, so further includes belong above them.
#define B "\x1b[1m"
#define R0 "\x1b[0m"
#define Y "\x1b[33m"
#define C "\x1b[36m"
#define RD "\x1b[31m"
// The crossings sit at columns 6, 14 and 20 counted from zero, right below the three bars of the
// heading.
#define SEPARATOR                                                                         \
  "\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC5"       \
  "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4" \
  "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"

const char kPlainHeading[] = "Date  \xB3 Time  \xB3 In  \xB3 Name\r\n" SEPARATOR "\r\n";

// Tests that use this open the file with index 2, which makes Anna Smith the viewer: record 0 is
// the prime record, so callers count from 1. A record made without a stamp gets 03-14 15:09.
std::vector<DoorUserRecord> ThreeCallers() {
  return {CallerRecord("BERT BROWN", 1234, "01-02 03:04"), CallerRecord("Anna Smith", 5),
          CallerRecord("CARL", 12, "12-31 23:59")};
}

// A result of -1 means the list returned normally. On the viewer's line bold is sent again for
// every field, because the reset after each bar switches it off.
TEST(UsageList, ColouredListWithTheViewersLineBold) {
  ScreenSession board(true);
  board.OpenDoorUsers(ThreeCallers(), 2);
  EXPECT_EQ(board.Run(UsageList), -1);
  EXPECT_EQ(board.line.output(),
            B Y "Date  " RD "\xB3" Y " Time  " RD "\xB3" Y " In " RD " \xB3 " Y "Name\r\n"
            RD SEPARATOR R0 "\r\n"
            "01-02" B RD " \xB3 " R0 "03:04" B RD " \xB3 " R0 "1234 " B RD "\xB3 " R0
            "BERT BROWN\r\n"
            B "03-14" B RD " \xB3 " R0 B "15:09" B RD " \xB3 " R0 B "  5 " B RD "\xB3 " R0
            B "Anna Smith\r\n" R0
            "12-31" B RD " \xB3 " R0 "23:59" B RD " \xB3 " R0 " 12 " B RD "\xB3 " R0
            "CARL\r\n"
            "\r\n");
}

// Counts are padded to three places, so 5 and 12 keep the bars in line while 1234 pushes the last
// bar one place to the right. The short stamp leaves the time empty and is not padded either.
TEST(UsageList, PlainColumnsLineUpUnderTheHeading) {
  ScreenSession board;
  std::vector<DoorUserRecord> callers = ThreeCallers();
  callers.push_back(CallerRecord("SHORT STAMP", 7, "1-2"));  // a damaged stamp shows as is
  board.OpenDoorUsers(callers, 2);
  EXPECT_EQ(board.Run(UsageList), -1);
  EXPECT_EQ(board.line.output(), std::string(kPlainHeading) +
                                     "01-02 \xB3 03:04 \xB3 1234 \xB3 BERT BROWN\r\n"
                                     "03-14 \xB3 15:09 \xB3   5 \xB3 Anna Smith\r\n"
                                     "12-31 \xB3 23:59 \xB3  12 \xB3 CARL\r\n"
                                     "1-2 \xB3  \xB3   7 \xB3 SHORT STAMP\r\n"
                                     "\r\n");
}

// Both records carry the same stamp, so the bold code in front of the date is what tells the two
// lines apart.
TEST(UsageList, OnlyTheExactNameIsBold) {
  ScreenSession board(true);
  // Same name in another letter case: a different caller, shown plainly.
  board.OpenDoorUsers({CallerRecord("ANNA SMITH", 2), CallerRecord("Anna Smith", 5)}, 2);
  board.Run(UsageList);
  const std::string out = board.line.output();
  EXPECT_NE(out.find("\r\n03-14" B RD), std::string::npos);       // ANNA SMITH, plain
  EXPECT_NE(out.find("\r\n" B "03-14" B RD), std::string::npos);  // Anna Smith, bold
}

// Pads to two digits, giving CALLER 05 or CALLER 21.
std::string CallerName(int n) { return std::string(n < 10 ? "CALLER 0" : "CALLER ") + std::to_string(n); }

// The expected line for a record made with a count of 1 and no stamp, which is how the paging test
// builds its callers.
std::string PlainLine(int n) { return "03-14 \xB3 15:09 \xB3   1 \xB3 " + CallerName(n) + "\r\n"; }

// The first page has two heading lines and 21 callers, 23 lines in all; later pages have 23
// callers, so the second prompt follows caller 44. A prompt also appears if the list ends exactly
// there. An answer starting with n stops the list, while an empty one, y or x goes on.
TEST(UsageList, PagesAfter21CallersThenEvery23) {
  struct Case {
    int callers;
    std::vector<std::string> answers;  // typed at the More prompts, in order
    std::vector<int> prompt_after;     // caller number each prompt follows
    int shown;
  };
  const std::vector<Case> cases = {
      {20, {}, {}, 20},
      {21, {"n"}, {21}, 21},
      {21, {""}, {21}, 21},
      {22, {""}, {21}, 22},
      {22, {"y"}, {21}, 22},
      {22, {"x"}, {21}, 22},
      {22, {"n"}, {21}, 21},
      {22, {"no thanks"}, {21}, 21},
      {44, {"", ""}, {21, 44}, 44},
      {45, {"", ""}, {21, 44}, 45},
      {45, {"Y", "n"}, {21, 44}, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.callers) + " callers");
    std::vector<DoorUserRecord> callers;
    for (int i = 1; i <= c.callers; ++i) callers.push_back(CallerRecord(CallerName(i), 1));
    ScreenSession board;
    board.OpenDoorUsers(callers, 1);
    // All answers are typed ahead, before the list runs, and wait until a prompt reads them.
    for (const std::string& a : c.answers) board.line.Type(a + "\r");
    EXPECT_EQ(board.Run(UsageList), -1);
    std::string want = kPlainHeading;
    size_t prompt = 0;
    for (int i = 1; i <= c.shown; ++i) {
      want += PlainLine(i);
      // Prompts are matched in order: with 45 callers, the first answer is expected after caller
      // 21 and the second after caller 44.
      if (prompt < c.prompt_after.size() && c.prompt_after[prompt] == i) {
        want += "More [y/n]: " + c.answers[prompt] + "\r\n";
        ++prompt;
      }
    }
    want += "\r\n";
    EXPECT_EQ(board.line.output(), want);
    // No key may be left over, which shows that every answer was asked for.
    EXPECT_EQ(board.line.keys_left(), 0u);
  }
}

TEST(UsageList, MorePromptIsColoured) {
  std::vector<DoorUserRecord> callers;
  for (int i = 0; i < 21; ++i) callers.push_back(CallerRecord("X" + std::to_string(i), 1));
  ScreenSession board(true);
  board.OpenDoorUsers(callers, 1);
  board.line.Type("n\r");
  board.Run(UsageList);
  const std::string tail = B Y "More [" C "y/n" Y "]: " R0 "n\r\n\r\n";
  const std::string out = board.line.output();
  // Without this check a shorter output would make the subtraction below wrap around, and substr
  // would throw.
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

// The limit differs on purpose, 500 on disk and 100 in memory. Reading the file into the caller's
// own record would bring back 500, and writing that record out would put 100 on disk; either shows
// up here.
TEST(UsageList, LeavesTheCallersRecordInMemoryAndOnDiskAlone) {
  ScreenSession board;
  std::vector<DoorUserRecord> callers = ThreeCallers();
  callers[1].MaxPerArea = 500;
  board.OpenDoorUsers(callers, 2);
  // As start-up leaves it: lowered to the board's limit in memory only.
  board.session.DoorUser.MaxPerArea = 100;
  // Taken after the limit is lowered, so it describes the state the list must leave unchanged.
  const std::string own = EncodeDoorUser(board.session.DoorUser);
  const std::string file = board.env.Get(kDoorUserPath);
  board.Run(UsageList);
  EXPECT_EQ(EncodeDoorUser(board.session.DoorUser), own);
  EXPECT_EQ(board.env.Get(kDoorUserPath), file);
  EXPECT_EQ(board.session.DoorUserIndex, 2);
}

TEST(UsageList, ShowsWhatOtherNodesWroteSinceTheFileWasRead) {
  ScreenSession board;
  board.OpenDoorUsers(ThreeCallers(), 2);
  // Start-up has read the records already, from the prime record on.
  uint8_t raw[DoorUserRecord::kEncodedLength];
  bool found = false;
  // Reading record 0 gives the session's file object the chance to hold on to later records as
  // well. The list must not show such old data.
  Strict(board.session.DoorUserFile.Read(0, raw, &found));
  ASSERT_TRUE(found);
  // Another node counts BERT's visit and adds a caller.
  std::string& disk = board.env.Shared(kDoorUserPath);
  // Bytes 100 to 199 are record 1, the first caller after the prime record. The added record below
  // makes the file longer, so the list has to notice the new end too.
  disk.replace(100, 100, EncodeDoorUser(CallerRecord("BERT BROWN", 1235, "01-02 03:05")));
  disk += EncodeDoorUser(CallerRecord("DORA", 1, "06-07 08:09"));
  board.Run(UsageList);
  EXPECT_EQ(board.line.output(), std::string(kPlainHeading) +
                                     "01-02 \xB3 03:05 \xB3 1235 \xB3 BERT BROWN\r\n"
                                     "03-14 \xB3 15:09 \xB3   5 \xB3 Anna Smith\r\n"
                                     "12-31 \xB3 23:59 \xB3  12 \xB3 CARL\r\n"
                                     "06-07 \xB3 08:09 \xB3   1 \xB3 DORA\r\n"
                                     "\r\n");
}

// Run gives the error's code here instead of the -1 of a list that finished.
TEST(UsageList, ReadErrorEndsTheRunWithItsCode) {
  ScreenSession board;
  board.env.FailReads(kDoorUserPath);
  board.OpenDoorUsers(ThreeCallers(), 2);
  EXPECT_EQ(board.Run(UsageList), 100);
}

// No answer is typed, so the input runs out at the prompt after caller 21 and the run ends with 0
// before caller 22 is shown.
TEST(UsageList, LineLostAtTheMorePromptEndsTheRun) {
  std::vector<DoorUserRecord> callers;
  for (int i = 0; i < 22; ++i) callers.push_back(CallerRecord("X" + std::to_string(i), 1));
  ScreenSession board;
  board.OpenDoorUsers(callers, 1);
  EXPECT_EQ(board.Run(UsageList), 0);
  // The lost line leaves a Q in the input buffer, as if the caller had chosen to quit.
  EXPECT_EQ(board.session.InputBuffer.first(), 'Q');
  const std::string out = board.line.output();
  // The carrier message brings its own colour codes even though this session runs without ANSI.
  EXPECT_TRUE(out.ends_with(std::string("More [y/n]: ") + "\r\n\r\n\a\x1b[1;31m*** carrier has been lost ***\x1b[0m\r\n" +
                            "Hang loose while I clean up my mess...    Returning to GT...  "))
      << out;
}

}  // namespace
}  // namespace kesto
