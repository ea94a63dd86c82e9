// Marking mail received: the record is read afresh and written back only when its flags
// change; a record that needs no mark costs no call at all. Another node's change to the
// record, made after the scan read it, survives.
#include "msgbase/received_marks.h"

#include <gtest/gtest.h>

#include <string>

#include "support/board_files.h"
#include "support/memory_env.h"
#include "support/test_env.h"

namespace kesto {
namespace {

constexpr const char* kControl = "C:\\MAIL\\MESSAGE.CTL";
constexpr int16_t kBase = 40;

MessageControlRecord Message(int16_t n, uint8_t flags) {
  MessageControlRecord r;
  r.Number = n;
  r.To.Set("JOHN DOE");
  r.Subject.Set("Subject");
  r.ReceivedFlags = flags;
  return r;
}

TEST(ReceivedMarks, RereadsAndWritesOnlyWhatChanges) {
  struct Case {
    const char* what;
    uint8_t scanned;   // the flags as the scan read them
    uint8_t on_disk;   // the flags when the mark comes (another node may have changed them)
    int calls;         // file-level calls on MESSAGE.CTL
    uint8_t after;
  } cases[] = {
      {"unreceived", 0, 0, 5, 1},  // open, measure, read, write, close
      {"unreceived, bit 4", 16, 16, 5, 17},
      {"unreceived, bit 5", 32, 32, 5, 33},
      {"another node marked it since the scan", 0, 1, 4, 1},  // no write
      {"another node set another state since", 16, 2, 4, 2},
      {"received already", 1, 1, 0, 1},
      {"received already, bit 5", 33, 33, 0, 33},
      {"a state the door leaves alone", 2, 2, 0, 2},
      {"received at the scan, cleared since: the later change wins", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryEnv mem;
    MessageControlRecord zero;
    zero.Number = kBase;
    mem.Put(kControl, EncodeControl(zero) + EncodeControl(Message(41, 0)) +
                          EncodeControl(Message(42, c.on_disk)));
    // Another node's change to another field, after the scan: kept by the rewrite.
    mem.Shared(kControl)[128 * 2 + 65 + 1] = 'X';
    const std::string before = mem.Get(kControl);
    TestEnv env(&mem);
    env.CountOperations("MESSAGE.CTL");
    {
      ReceivedMarks marks(env, "C:\\MAIL");
      ASSERT_TRUE(marks.Mark(kBase, 42, c.scanned).ok());
      ASSERT_TRUE(marks.Close().ok());
    }
    EXPECT_EQ(env.operations(), c.calls);
    std::string want = before;
    want[128 * 2 + 119] = static_cast<char>(c.after);
    EXPECT_TRUE(mem.Get(kControl) == want);
  }
}

TEST(ReceivedMarks, AWriteThatFailsIsReported) {
  MemoryEnv mem;
  MessageControlRecord zero;
  zero.Number = kBase;
  mem.Put(kControl, EncodeControl(zero) + EncodeControl(Message(41, 0)));
  TestEnv env(&mem);
  env.FailNth(4, kDosWriteError, "MESSAGE.CTL");  // open, measure, read, write
  ReceivedMarks marks(env, "C:\\MAIL");
  EXPECT_EQ(marks.Mark(kBase, 41, 0).code(), kDosWriteError);
  EXPECT_EQ(env.failed_call(), "WriteAt C:\\MAIL\\MESSAGE.CTL");
}

}  // namespace
}  // namespace kesto
