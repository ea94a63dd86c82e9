// The record file's write-behind window: contiguous writes are held and reach the file in one
// call, anything that leaves the run flushes it first, reads see held records, and a cut
// drops the records beyond it.
#include "util/record_file.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_env.h"
#include "support/test_env.h"

namespace kesto {
namespace {

// Runs RecordFile against an in-memory file of three four-byte records and compares what the
// object answers with the bytes that MemoryEnv holds at that moment. TestEnv sits between the two,
// counting calls and failing a chosen one, which lets a test tell a held record from a written
// one. Tests that count start counting only after the set-up whose calls should stay out of the
// figure. Each test builds its own Fixture, so no buffered state carries over.
constexpr size_t kSize = 4;

std::string Rec(char c) { return std::string(kSize, c); }
// The pointer aims into the string's own storage. A temporary such as Rec('d') lasts only until
// the call's full expression ends, so it must not be kept for later.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct Fixture {
  Fixture() {
    mem.Put("R.DAT", Rec('a') + Rec('b') + Rec('c'));
    EXPECT_TRUE(file.Open(env, "R.DAT", OpenMode::kReadWrite).ok());
  }
  // A missing record comes back as six characters, which no four-byte record can equal. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string Read(uint32_t index) {
    std::string out(kSize, '\0');
    bool found = false;
    EXPECT_TRUE(file.Read(index, reinterpret_cast<uint8_t*>(out.data()), &found).ok());
    return found ? out : std::string("<none>");
  }
  // The order of these members matters: env takes the address of mem, and destruction runs in
  // reverse, so file goes while both still exist.
  MemoryEnv mem;
  TestEnv env{&mem};
  RecordFile file{kSize};
};

TEST(RecordFile, ContiguousWritesAreHeldAndReachTheFileInOneCall) {
  Fixture f;
  f.env.CountOperations();
  ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
  ASSERT_TRUE(f.file.Write(4, Bytes(Rec('e'))).ok());
  ASSERT_TRUE(f.file.Write(3, Bytes(Rec('D'))).ok());  // again inside the held run
  ASSERT_TRUE(f.file.Append(Bytes(Rec('f')), nullptr).ok());
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('b') + Rec('c')) << "nothing written yet";
  uint64_t count = 0;
  ASSERT_TRUE(f.file.Count(&count).ok());
  EXPECT_EQ(count, 6u) << "the count includes held records";
  EXPECT_EQ(f.Read(4), Rec('e')) << "a read inside the run sees the held record";
  // The count and the read above may have made calls of their own, so the flush is measured as a
  // difference.
  const int before_flush = f.env.operations();
  ASSERT_TRUE(f.file.Flush().ok());
  EXPECT_EQ(f.env.operations() - before_flush, 1) << "one write for the whole run";
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('b') + Rec('c') + Rec('D') + Rec('e') + Rec('f'));
}

TEST(RecordFile, AWriteOutsideTheRunOrAReadElsewhereFlushesItFirst) {
  {
    Fixture f;
    ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
    ASSERT_TRUE(f.file.Write(0, Bytes(Rec('A'))).ok());  // not contiguous: the run goes out
    // Record 0 still reads 'a' here: the new write has taken the run's place and is itself held
    // until Close.
    EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('b') + Rec('c') + Rec('d'));
    ASSERT_TRUE(f.file.Close().ok());
    EXPECT_EQ(f.mem.Get("R.DAT"), Rec('A') + Rec('b') + Rec('c') + Rec('d'));
  }
  {
    Fixture f;
    ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
    // Byte 4 is the first byte of record 1 (1 * 4), changed behind the RecordFile's back, so only
    // a read from the file itself can return "Bbbb".
    f.mem.Shared("R.DAT")[4] = 'B';  // another node changes record 1 meanwhile
    uint8_t raw[kSize];
    bool found = false;
    ASSERT_TRUE(f.file.ReadFresh(1, raw, &found).ok());
    EXPECT_TRUE(found);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw), kSize), "Bbbb");
    EXPECT_EQ(f.mem.Get("R.DAT").size(), 4 * kSize) << "the held record went out first";
  }
}

TEST(RecordFile, AWriteInsideTheReadWindowGoesThroughAtOnce) {
  Fixture f;
  EXPECT_EQ(f.Read(0), Rec('a'));  // fills the window with the three records
  f.env.CountOperations();
  ASSERT_TRUE(f.file.Write(1, Bytes(Rec('B'))).ok());
  EXPECT_EQ(f.env.operations(), 1);
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('B') + Rec('c'));
  EXPECT_EQ(f.Read(1), Rec('B'));
  EXPECT_EQ(f.Read(2), Rec('c'));
  EXPECT_EQ(f.env.operations(), 1) << "reads inside the window cost no call";
  EXPECT_EQ(f.Read(3), "<none>");
}

TEST(RecordFile, ATruncateCutsHeldAndWrittenRecordsAndRecounts) {
  Fixture f;
  ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
  // The argument is the number of records kept: 2 drops record 2, already in the file, and record
  // 3, still held.
  ASSERT_TRUE(f.file.Truncate(2).ok());
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('b'));
  uint64_t count = 0;
  ASSERT_TRUE(f.file.Count(&count).ok());
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(f.Read(2), "<none>");
  uint64_t index = 0;
  ASSERT_TRUE(f.file.Append(Bytes(Rec('x')), &index).ok());
  // The append lands at the new end, 2, not at the 4 that counted before the cut.
  EXPECT_EQ(index, 2u);
  ASSERT_TRUE(f.file.Close().ok());
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('a') + Rec('b') + Rec('x'));
}

TEST(RecordFile, AFailedFlushIsReportedAndAClosedFileRefusesWork) {
  Fixture f;
  ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
  f.env.FailNth(1, kDosWriteError);
  EXPECT_EQ(f.file.Flush().code(), kDosWriteError);
  // Still 12 bytes: the failed write left nothing of the fourth record behind.
  EXPECT_EQ(f.mem.Get("R.DAT").size(), 3 * kSize);
  ASSERT_TRUE(f.file.Close().ok());
  EXPECT_TRUE(f.file.Close().ok()) << "closing again is no error";
  uint64_t count = 0;
  EXPECT_EQ(f.file.Count(&count).code(), kDosFileNotOpen);
  EXPECT_EQ(f.file.Write(0, Bytes(Rec('z'))).code(), kDosFileNotOpen);
  EXPECT_EQ(f.file.Truncate(0).code(), kDosFileNotOpen);
}

}  // namespace
}  // namespace kesto

namespace kesto {
namespace {

TEST(RecordFile, APatchStaysInTheBufferWhileHeldAndOtherwiseGoesStraightThrough) {
  Fixture f;
  ASSERT_TRUE(f.file.Write(3, Bytes(Rec('d'))).ok());
  ASSERT_TRUE(f.file.Write(4, Bytes(Rec('e'))).ok());
  f.env.CountOperations();
  ASSERT_TRUE(f.file.Patch(4, Bytes(Rec('E'))).ok());  // held: no call
  EXPECT_EQ(f.env.operations(), 0);
  ASSERT_TRUE(f.file.Patch(0, Bytes(Rec('A'))).ok());  // on disk: one write, the run stays held
  EXPECT_EQ(f.env.operations(), 1);
  // Records 3 and 4 are absent, which shows that patching record 0 did not push the run out.
  EXPECT_EQ(f.mem.Get("R.DAT"), Rec('A') + Rec('b') + Rec('c'));
  ASSERT_TRUE(f.file.Patch(5, Bytes(Rec('f'))).ok());  // past the end: an ordinary write
  ASSERT_TRUE(f.file.Close().ok());
  EXPECT_EQ(f.mem.Get("R.DAT"),
            Rec('A') + Rec('b') + Rec('c') + Rec('d') + Rec('E') + Rec('f'));
}

TEST(RecordFile, AReadRunShowsTheBufferedRecordsFromAnIndexOn) {
  Fixture f;
  const uint8_t* run = nullptr;
  uint64_t count = 0;
  ASSERT_TRUE(f.file.ReadRun(1, &run, &count).ok());
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run), 2 * kSize), Rec('b') + Rec('c'));
  ASSERT_TRUE(f.file.ReadRun(3, &run, &count).ok());
  EXPECT_EQ(count, 0u) << "at the end";
  // A file longer than the buffer comes in buffer-sized runs.
  MemoryEnv mem;
  const size_t per_buffer = RecordFile::kBufferBytes / kSize;
  mem.Put("BIG.DAT", std::string((per_buffer + 3) * kSize, 'x'));
  RecordFile big(kSize);
  ASSERT_TRUE(big.Open(mem, "BIG.DAT", OpenMode::kRead).ok());
  ASSERT_TRUE(big.ReadRun(0, &run, &count).ok());
  EXPECT_EQ(count, per_buffer);
  // The count serves as the start index and then receives the new length: starting at per_buffer
  // leaves 3 of the per_buffer + 3 records.
  ASSERT_TRUE(big.ReadRun(count, &run, &count).ok());
  EXPECT_EQ(count, 3u);
}

}  // namespace
}  // namespace kesto
