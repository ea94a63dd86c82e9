// The in-memory host the screen and message tests stand on: a fault here would hide faults
// there, so its file rules are checked on their own.
#include "support/memory_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kesto {
namespace {

// Makes a single read of at most 16 bytes, so it returns a whole file only while the contents stay
// that short. The outcome goes to status, and the text is cut to the count the read reported.
std::string ReadAll(File& f, uint64_t offset, Status* status) {
  char buf[16];
  size_t got = 0;
  *status = f.ReadAt(offset, buf, sizeof buf, &got);
  return std::string(buf, got);
}

TEST(MemoryEnv, NamesInAnyCaseAreOneFileAndOpensAreRecordedAsAsked) {
  MemoryEnv env;
  env.Put("C:\\GT\\KESTO.CTL", "abc");
  std::unique_ptr<File> f;
  ASSERT_TRUE(env.OpenFile("c:\\gt\\Kesto.ctl", OpenMode::kReadWrite, &f).ok());
  // Offset 3 is the end of "abc", so this write makes the file grow to five bytes.
  ASSERT_TRUE(f->WriteAt(3, "de", 2).ok());
  EXPECT_EQ(env.Get("C:\\GT\\KESTO.CTL"), "abcde");
  uint64_t size = 0;
  ASSERT_TRUE(env.FindFile("C:\\gt\\kesto.CTL", &size).ok());
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(env.OpenFile("C:\\GT\\OTHER", OpenMode::kRead, &f).code(), kDosFileNotFound);
  // The open that failed is listed too, and each name keeps the spelling it was asked with,
  // although lookups ignore case.
  EXPECT_EQ(env.opened(), (std::vector<std::string>{"c:\\gt\\Kesto.ctl", "C:\\GT\\OTHER"}));
  EXPECT_TRUE(env.DeleteFile("c:\\gt\\kesto.ctl").ok());
  EXPECT_FALSE(env.Has("C:\\GT\\KESTO.CTL"));
}

TEST(MemoryEnv, HandlesShareTheFileAndReadOnlyHandlesRefuseWrites) {
  MemoryEnv env;
  env.Put("A.DAT", "old bytes");
  std::unique_ptr<File> reader, creator;
  ASSERT_TRUE(env.OpenFile("A.DAT", OpenMode::kRead, &reader).ok());
  EXPECT_EQ(reader->WriteAt(0, "x", 1).code(), kDosAccessDenied);
  EXPECT_EQ(reader->Truncate(0).code(), kDosAccessDenied);
  // Created over an open file: truncated in place, so the open handle sees it too.
  ASSERT_TRUE(env.OpenFile("a.dat", OpenMode::kCreate, &creator).ok());
  ASSERT_TRUE(creator->WriteAt(0, "new", 3).ok());
  Status st;
  // Without the truncation the three new bytes would leave "new bytes" behind.
  EXPECT_EQ(ReadAll(*reader, 0, &st), "new");
  // Shared hands out the live contents, so a test can change a file beneath an open handle.
  env.Shared("A.DAT") += "!";
  EXPECT_EQ(ReadAll(*reader, 0, &st), "new!");
  EXPECT_EQ(env.Get("A.DAT"), "new!");
}

TEST(MemoryEnv, ReadFailuresFromAnOffsetForAGivenNumberOfReads) {
  struct Case {
    const char* name;
    uint64_t from;
    int times;
    const char* results;  // per read at offsets 0, 4, 4, 4: '+' read, '-' failed
  };
  // A count of -1 never runs out. In the last case the read at 0 passes without using up a
  // failure, the next two at 4 use both, and the fourth read succeeds.
  const Case cases[] = {
      {"always from the start", 0, -1, "----"},
      {"always from offset 4", 4, -1, "+---"},
      {"once from offset 4", 4, 1, "+-++"},
      {"twice from offset 2", 2, 2, "+--+"},
  };
  for (const Case& c : cases) {
    MemoryEnv env;
    env.FailReads("F.TXT", c.from, c.times);  // before the file is put
    env.Put("F.TXT", "0123456789");
    std::unique_ptr<File> f;
    ASSERT_TRUE(env.OpenFile("F.TXT", OpenMode::kRead, &f).ok());
    std::string results;
    const uint64_t offsets[] = {0, 4, 4, 4};
    // Where a read starts decides whether it fails, not the bytes it covers: the read at 0 runs
    // over offset 4 and still succeeds in the cases that fail from there.
    for (uint64_t offset : offsets) {
      Status st;
      std::string got = ReadAll(*f, offset, &st);
      if (st.ok()) {
        EXPECT_EQ(got, std::string("0123456789").substr(offset)) << c.name;
      } else {
        EXPECT_EQ(st.code(), kDosReadError) << c.name;
        EXPECT_EQ(got, "") << c.name;
      }
      results += st.ok() ? '+' : '-';
    }
    EXPECT_EQ(results, c.results) << c.name;
  }
}

// A tree goes with everything below it, in any letter case, and nothing beside it.
TEST(MemoryEnv, RemoveTreeTakesTheFileOrEverythingBelowIt) {
  MemoryEnv env;
  // KESTO.RDRX begins with the name of the removed tree but lies beside it, so matching on the
  // bare prefix would wrongly delete it.
  for (const char* p : {"C:\\WORK\\KESTO.RDR\\A", "C:\\WORK\\KESTO.RDR\\B\\C",
                        "C:\\WORK\\KESTO.RDRX", "C:\\WORK\\KESTO.BAG"}) {
    env.Put(p, "x");
  }
  ASSERT_TRUE(env.RemoveTree("c:\\work\\kesto.rdr").ok());
  ASSERT_TRUE(env.RemoveTree("C:\\WORK\\KESTO.BAG").ok());
  EXPECT_EQ(env.RemoveTree("C:\\WORK\\KESTO.BAG").code(), kDosFileNotFound);
  EXPECT_EQ(env.Paths(), std::vector<std::string>{"C:\\WORK\\KESTO.RDRX"});
}

TEST(MemoryEnv, ChildrenStartOnlyThroughTheRunner) {
  MemoryEnv env;
  uint16_t status = 99;
  EXPECT_EQ(env.RunChild("C:\\BIN\\PKZIP.EXE", "-a", &status).code(), kDosFileNotFound);
  // The status is built from both arguments, 16 characters of program path plus 2 of tail, so the
  // 18 expected below shows that both reached the runner.
  env.SetChildRunner([](const std::string& prog, const std::string& tail, uint16_t* st) {
    *st = static_cast<uint16_t>(prog.size() + tail.size());
    return Status::Ok();
  });
  ASSERT_TRUE(env.RunChild("C:\\BIN\\PKZIP.EXE", "-a", &status).ok());
  EXPECT_EQ(status, 18);
  // Having a runner does not make a program exist: that answer follows the files put, and an empty
  // file is enough.
  EXPECT_FALSE(env.ProgramExists("C:\\BIN\\PKZIP.EXE"));
  env.Put("C:\\BIN\\PKZIP.EXE", "");
  EXPECT_TRUE(env.ProgramExists("c:\\bin\\pkzip.exe"));
}

}  // namespace
}  // namespace kesto
