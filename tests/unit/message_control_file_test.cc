/*
 * Pins how message numbers follow from a control file's base and record count, above all at the
 * top of the sixteen-bit range. Each control file test writes a base and some messages through a
 * MiniBoard, starts a session, and then opens the result with a MessageControlFile to read or
 * append. The last test needs no board: it maps numbers to the text file and slot that hold a
 * message.
 */
#include <gtest/gtest.h>

#include "msgbase/message_control_file.h"
#include "msgbase/message_text_name.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

TEST(MessageControlFile, NumbersFollowBaseAndTheRecordCount) {
  MiniBoard b;
  b.WriteStandard();
  b.WriteControlFile("GT/MSG/TOP", 32757, std::vector<BoardMessage>(10));
  b.NewSession({}, "");
  MessageControlFile f;
  ASSERT_TRUE(f.Open(b.env(), "C:\\GT\\MSG\\TOP").ok());
  EXPECT_EQ(f.FirstNumber(), 32758);
  // The end is one past the last number, here 32757 + 1 + 10 = 32768, which no longer fits in an
  // int16_t.
  EXPECT_EQ(f.EndNumber(), 32768);  // the highest number, 32767, is the last message
  MessageControlRecord r;
  bool found = false;
  ASSERT_TRUE(f.ReadControl(32767, &r, &found).ok());
  EXPECT_TRUE(found);
  EXPECT_EQ(r.Number, 32767);
  ASSERT_TRUE(f.ReadControl(32757, &r, &found).ok());
  EXPECT_FALSE(found);  // record 0 is no message

  b.WriteControlFile("GT/MSG/EMPTY", 40, {});
  MessageControlFile e;
  ASSERT_TRUE(e.Open(b.env(), "C:\\GT\\MSG\\EMPTY").ok());
  // With no messages both are equal, so a loop from first to end does nothing.
  EXPECT_EQ(e.FirstNumber(), e.EndNumber());
  b.Write("GT/MSG/NONE/MESSAGE.CTL", "");
  MessageControlFile none;
  // A file of zero bytes lacks even record 0, so opening it fails, unlike the empty area above.
  EXPECT_EQ(none.Open(b.env(), "C:\\GT\\MSG\\NONE").code(), kDosReadError);
}

TEST(MessageControlFile, AppendsEndAtTheHighestNumber) {
  // Base + records is the next number: up to 32767 it is appended, past it nothing is, and
  // EndNumber stops one past 32767 however many records the file holds.
  struct Case {
    int16_t base;
    int messages;
    bool full;
    int32_t end_number;
  } cases[] = {
      {32757, 9, false, 32767},  // takes 32767
      {32757, 10, true, 32768},
      {32757, 12, true, 32768},  // a file grown past the range
      {-32768, 0, false, -32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    MiniBoard b;
    b.WriteStandard();
    b.WriteControlFile("GT/MSG/TOP", c.base, std::vector<BoardMessage>(c.messages));
    b.NewSession({}, "");
    const std::string before = b.Read("GT/MSG/TOP/MESSAGE.CTL");
    MessageControlFile f;
    ASSERT_TRUE(f.Open(b.env(), "C:\\GT\\MSG\\TOP").ok());
    EXPECT_EQ(f.EndNumber(), c.end_number);
    MessageControlRecord r;
    int16_t number = 0;
    // The status is ok even when nothing was appended; full() is what tells the two outcomes
    // apart.
    ASSERT_TRUE(f.AppendControl(&r, &number).ok());
    EXPECT_EQ(f.full(), c.full);
    ASSERT_TRUE(f.Close().ok());
    const std::string after = b.Read("GT/MSG/TOP/MESSAGE.CTL");
    if (c.full) {
      EXPECT_EQ(after, before);
    } else {
      // For the first case this is 32757 + 1 + 9 = 32767, the last number that can be given out.
      EXPECT_EQ(number, c.base + 1 + c.messages);
      EXPECT_EQ(after.size(), before.size() + 128);
    }
  }
}

TEST(MessageTextName, FileAndSlotOfAMessage) {
  struct Case {
    int16_t n;
    const char* file;
    int slot;
  } cases[] = {{1, "A\\GTMSGS\\00001.MES", 0},
               {10, "A\\GTMSGS\\00001.MES", 9},
               {11, "A\\GTMSGS\\00002.MES", 0},
               {32767, "A\\GTMSGS\\03277.MES", 6}};
  // Ten messages share a text file: 32767 gives (32767 - 1) / 10 + 1 = 3277 for the file and a
  // remainder of 6 for the slot.
  for (const Case& c : cases) {
    EXPECT_EQ(TextFileName("A", c.n), c.file);
    EXPECT_EQ(TextSlot(c.n), c.slot);
  }
  EXPECT_EQ(MarkerLine(4), "\x18SOM4");
}

}  // namespace
}  // namespace kesto
