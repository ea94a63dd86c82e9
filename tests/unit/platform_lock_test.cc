/*
 * Several File objects are opened on one host file in a temporary directory to check that a lock
 * belongs to the open file and not to the process. A second thread blocks in Lock and sets a flag
 * once it is let in, while the main thread watches that flag through WaitFor. The holder must
 * unlock or close before the waiter is joined, or the join would wait forever.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/env.h"
#include "support/temp_dir.h"
#include "support/test_env.h"

namespace kesto {
namespace {

using namespace std::chrono_literals;

// Waits up to limit for flag; true when it was set.
bool WaitFor(const std::atomic<bool>& flag, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!flag.load()) {
    // Where the flag is expected to stay clear, the whole limit is spent, so those calls use short
    // limits; the 5000 ms ones return as soon as the flag is set.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(PosixLockTest, ASecondOpenOfTheFileWaitsUntilTheFirstUnlocks) {
  TempDir dir;
  dir.Write("USER_MSG.CTL", "records");
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> first, second, third;
  ASSERT_TRUE(env->OpenFile("USER_MSG.CTL", OpenMode::kReadWrite, &first).ok());
  // The lower-case name must reach the same host file, or the two locks would not meet.
  ASSERT_TRUE(env->OpenFile("user_msg.ctl", OpenMode::kReadWrite, &second).ok());
  ASSERT_TRUE(env->OpenFile("USER_MSG.CTL", OpenMode::kReadWrite, &third).ok());
  ASSERT_TRUE(first->Lock().ok());

  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    EXPECT_TRUE(second->Lock().ok());
    granted = true;
  });
  EXPECT_FALSE(WaitFor(granted, 300ms)) << "the second lock must wait";
  // Closing another open file of the same path keeps the first lock.
  ASSERT_TRUE(third->Close().ok());
  // Classic POSIX record locks are dropped when the process closes any descriptor of the file, and
  // the waiter would then get in here.
  EXPECT_FALSE(WaitFor(granted, 200ms));

  ASSERT_TRUE(first->Unlock().ok());
  EXPECT_TRUE(WaitFor(granted, 5000ms)) << "unlock must let the waiter in";
  // The waiter still uses second until it is joined, so the unlock comes after.
  waiter.join();
  ASSERT_TRUE(second->Unlock().ok());
}

TEST(PosixLockTest, ClosingTheHolderReleasesTheLock) {
  TempDir dir;
  dir.Write("KESTO.CTL", "");
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> first, second;
  ASSERT_TRUE(env->OpenFile("KESTO.CTL", OpenMode::kReadWrite, &first).ok());
  ASSERT_TRUE(env->OpenFile("KESTO.CTL", OpenMode::kReadWrite, &second).ok());
  ASSERT_TRUE(first->Lock().ok());
  std::atomic<bool> granted{false};
  std::thread waiter([&] {
    EXPECT_TRUE(second->Lock().ok());
    granted = true;
  });
  EXPECT_FALSE(WaitFor(granted, 200ms));
  // No Unlock comes first: closing the file has to let the waiter in by itself.
  ASSERT_TRUE(first->Close().ok());
  EXPECT_TRUE(WaitFor(granted, 5000ms));
  waiter.join();
}

TEST(PosixLockTest, AReadOnlyOpenCannotTakeTheExclusiveLock) {
  TempDir dir;
  dir.Write("GTMDIR.BBS", "");
  auto env = MakeHostEnv(dir.str());
  std::unique_ptr<File> f;
  ASSERT_TRUE(env->OpenFile("GTMDIR.BBS", OpenMode::kRead, &f).ok());
  // Opening for reading succeeds; the refusal comes from Lock, as an error code and not as a wait.
  EXPECT_EQ(f->Lock().code(), 5);
}

}  // namespace
}  // namespace kesto
