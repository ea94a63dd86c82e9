/*
 * These tests check the test environment itself: that it counts file-level calls, makes a chosen
 * one fail, and lets the clock, free space and child programs be scripted. TouchEveryCall supplies
 * a fixed sequence of calls, and the tests compare the counts and the error codes with the call
 * numbers noted beside it.
 */
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace kesto {
namespace {

// A small run touching every counted call once: 12 calls, of which 8 name LOG.TXT.
Status TouchEveryCall(Env& env) {
  // Each step returns at the first error, so no later call is counted after a failure: when call 5
  // fails, operations() stays at 5.
  Status s;
  if (!(s = env.MakeDir("\\WORK")).ok()) return s;                       // 1
  if (!(s = env.ChangeDir("\\WORK")).ok()) return s;                     // 2
  std::unique_ptr<File> f;
  if (!(s = env.OpenFile("LOG.TXT", OpenMode::kCreate, &f)).ok()) return s;  // 3 log
  if (!(s = f->WriteAt(0, "abc", 3)).ok()) return s;                     // 4 log
  char buf[3];
  size_t got;
  if (!(s = f->ReadAt(0, buf, 3, &got)).ok()) return s;                  // 5 log
  uint64_t size;
  if (!(s = f->Size(&size)).ok()) return s;                              // 6 log
  if (!(s = f->Truncate(2)).ok()) return s;                              // 7 log
  if (!(s = f->Lock()).ok()) return s;                                   // 8 log
  if (!(s = f->Close()).ok()) return s;                                  // 9 log
  if (!(s = env.DeleteFile("LOG.TXT")).ok()) return s;                   // 10 log
  // The run leaves \WORK before removing it, so the directory is not the current one when
  // RemoveDir comes.
  if (!(s = env.ChangeDir("\\")).ok()) return s;                         // 11
  return env.RemoveDir("\\WORK");                                        // 12
}

TEST(TestEnvTest, EveryFileLevelCallCanBeMadeToFail) {
  {
    TempDir dir;
    TestEnv env(dir.str());
    env.CountOperations();
    ASSERT_TRUE(TouchEveryCall(env).ok());
    EXPECT_EQ(env.operations(), 12);
    EXPECT_FALSE(env.failed());
  }
  for (int n = 1; n <= 12; ++n) {
    // A failed run leaves its directory or file behind, so each round starts in a fresh one.
    TempDir dir;
    TestEnv env(dir.str());
    env.FailNth(n, 101);
    EXPECT_EQ(TouchEveryCall(env).code(), 101) << "call " << n;
    EXPECT_TRUE(env.failed());
    EXPECT_EQ(env.operations(), n);
  }
}

TEST(TestEnvTest, APathFilterCountsOnlyCallsOnMatchingPaths) {
  TempDir dir;
  TestEnv env(dir.str());
  // The filter ignores case. Calls 3 to 10 work on LOG.TXT, through the environment or the open
  // file, which makes 8.
  env.CountOperations("log.txt");
  ASSERT_TRUE(TouchEveryCall(env).ok());
  EXPECT_EQ(env.operations(), 8);

  TempDir dir2;
  TestEnv env2(dir2.str());
  env2.FailNth(2, 5, "LOG");  // the second call on LOG.TXT: the WriteAt
  EXPECT_EQ(TouchEveryCall(env2).code(), 5);
  // The first matching call, the create, went through, so the file exists but is empty.
  EXPECT_EQ(dir2.Read("WORK/LOG.TXT"), "") << "the failed write wrote nothing";
}

TEST(TestEnvTest, ClockFreeSpaceAndChildrenCanBeScripted) {
  TempDir dir;
  TestEnv env(dir.str(), {{"GTPATH", "C:\\GT"}});
  LocalTime t;
  t.year = 1994;
  t.month = 3;
  t.day = 7;
  t.hundredths = 42;
  env.SetNow(t);
  EXPECT_EQ(env.Now().year, 1994);
  EXPECT_EQ(env.Now().hundredths, 42);
  EXPECT_GT(env.FreeBytes(), 0) << "passes through until set";
  env.SetFreeBytes(-1);
  EXPECT_EQ(env.FreeBytes(), -1);

  // Unset, the child runs on the host: a missing program is a start error.
  uint16_t status = 9;
  EXPECT_EQ(env.RunChild("PKZIP.EXE", "-A X", &status).code(), 2);
  // This runner returns the length of the tail as the status, so "CON port 1" gives 10 and shows
  // that the tail arrived whole.
  env.SetChildRunner([](const std::string&, const std::string& tail, uint16_t* st) {
    *st = static_cast<uint16_t>(tail.size());
    return Status::Ok();
  });
  ASSERT_TRUE(env.RunChild("C:\\DSZ.COM", "CON port 1", &status).ok());
  EXPECT_EQ(status, 10);
  // The child that failed to start is recorded too, ahead of the scripted one.
  ASSERT_EQ(env.child_calls().size(), 2u);
  EXPECT_EQ(env.child_calls()[0].program, "PKZIP.EXE");
  EXPECT_EQ(env.child_calls()[1].program, "C:\\DSZ.COM");
  EXPECT_EQ(env.child_calls()[1].tail, "CON port 1");
  std::string v;
  EXPECT_TRUE(env.GetVar("GTPATH", &v));
  EXPECT_EQ(v, "C:\\GT");
}

}  // namespace
}  // namespace kesto
