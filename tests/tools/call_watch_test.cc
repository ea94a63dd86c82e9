// kesto-answer's limits on a call, on a clock the test sets: the warning before each end,
// a byte either way resetting the idle limit but never the caller's time, a transfer holding
// the time warning back, the grace time after a hang-up signal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "kesto_answer/call_watch.h"

namespace kesto {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = LineWatch::Clock;
using Verdict = LineWatch::Verdict;

const Clock::time_point kStart = Clock::time_point(std::chrono::hours(1000));

struct Watched {
  explicit Watched(const CallLimits& limits)
      : watch(limits, kStart, &hung_up_ns, -1, [this](CallEnd why) { ends.push_back(why); }) {}
  // Looks at start + at; the text the caller gets.
  std::string LookAt(milliseconds at, Verdict want = Verdict::kGoOn) {
    std::string tell;
    EXPECT_EQ(watch.Look(kStart + at, &tell), want) << at.count();
    return tell;
  }
  milliseconds Next() const {
    return std::chrono::duration_cast<milliseconds>(watch.NextLook() - kStart);
  }

  std::atomic<long long> hung_up_ns{0};
  std::vector<CallEnd> ends;
  CallWatch watch;
};

CallLimits Limits(milliseconds call, milliseconds idle) {
  CallLimits l;
  l.call = call;
  l.idle = idle;
  l.grace = seconds(20);
  return l;
}

TEST(CallWatch, WarningComesAMinuteBeforeOrHalfWayForShortLimits) {
  const struct {
    milliseconds limit, before;
    const char* left;
  } cases[] = {
      {milliseconds(600000), milliseconds(60000), "1 minute"},
      {milliseconds(120000), milliseconds(60000), "1 minute"},
      {milliseconds(60000), milliseconds(30000), "30 seconds"},
      {milliseconds(6000), milliseconds(3000), "3 seconds"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WarningBefore(c.limit), c.before) << c.limit.count();
    EXPECT_EQ(TimeLeftText(c.before), c.left);
  }
  EXPECT_EQ(TimeLeftText(milliseconds(180000)), "3 minutes");
  EXPECT_EQ(TimeLeftText(milliseconds(1000)), "1 second");
  EXPECT_EQ(MinutesToTime(0.1), milliseconds(6000));
  EXPECT_EQ(MinutesToTime(10), milliseconds(600000));
}

TEST(CallWatch, AnIdleCallIsWarnedThenEnded) {
  Watched w(Limits(milliseconds(0), milliseconds(600000)));
  EXPECT_EQ(w.Next(), milliseconds(540000));
  EXPECT_EQ(w.LookAt(milliseconds(539999)), "");
  EXPECT_EQ(w.LookAt(milliseconds(540000)),
            "\r\n\a*** No key for a while: the call ends in 1 minute unless you type. ***\r\n");
  EXPECT_EQ(w.Next(), milliseconds(600000));
  EXPECT_EQ(w.LookAt(milliseconds(599999)), "");  // warned once
  EXPECT_TRUE(w.ends.empty());
  EXPECT_EQ(w.LookAt(milliseconds(600000), Verdict::kEnd),
            "\r\n\a*** No key for too long. Goodbye. ***\r\n");
  EXPECT_EQ(w.ends, std::vector<CallEnd>{CallEnd::kIdle});
  EXPECT_EQ(w.watch.ended(), CallEnd::kIdle);
  EXPECT_EQ(w.watch.NextLook(), Clock::time_point::max());
}

TEST(CallWatch, ABytePutsTheIdleEndBackAndIsWarnedAgain) {
  Watched w(Limits(milliseconds(0), milliseconds(600000)));
  EXPECT_NE(w.LookAt(milliseconds(540000)), "");
  w.watch.Activity(kStart + milliseconds(550000));
  EXPECT_EQ(w.Next(), milliseconds(1090000));
  EXPECT_EQ(w.LookAt(milliseconds(600000)), "");
  EXPECT_NE(w.LookAt(milliseconds(1090000)).find("ends in 1 minute unless you type"),
            std::string::npos);
  EXPECT_EQ(w.LookAt(milliseconds(1149999)), "");
  EXPECT_EQ(w.LookAt(milliseconds(1150000), Verdict::kEnd),
            "\r\n\a*** No key for too long. Goodbye. ***\r\n");
}

TEST(CallWatch, TheCallersTimeEndsWhateverTheCallerTypes) {
  Watched w(Limits(milliseconds(3600000), milliseconds(0)));
  EXPECT_EQ(w.Next(), milliseconds(3540000));
  EXPECT_EQ(w.LookAt(milliseconds(3540000)),
            "\r\n\a*** Your time is nearly up: the call ends in 1 minute. ***\r\n");
  w.watch.Activity(kStart + milliseconds(3590000));
  EXPECT_EQ(w.Next(), milliseconds(3600000));
  EXPECT_EQ(w.LookAt(milliseconds(3600000), Verdict::kEnd),
            "\r\n\a*** Your time is up. Goodbye. ***\r\n");
  EXPECT_EQ(w.ends, std::vector<CallEnd>{CallEnd::kTimeUsedUp});
}

// Bytes flowing hold the time warning back until a pause of a second, and at most half of
// its time: a transfer is not cut into, a caller who never pauses is still warned.
TEST(CallWatch, TheTimeWarningWaitsForAPauseInATransfer) {
  Watched w(Limits(milliseconds(120000), milliseconds(0)));
  w.watch.Activity(kStart + milliseconds(59500));
  EXPECT_EQ(w.LookAt(milliseconds(60000)), "");
  EXPECT_EQ(w.Next(), milliseconds(60500));
  EXPECT_NE(w.LookAt(milliseconds(60500)).find("the call ends in 1 minute"), std::string::npos);

  Watched busy(Limits(milliseconds(120000), milliseconds(0)));
  for (int at = 59000; at < 90000; at += 500) {
    busy.watch.Activity(kStart + milliseconds(at));
    EXPECT_EQ(busy.LookAt(milliseconds(at + 1)), "") << at;
  }
  busy.watch.Activity(kStart + milliseconds(89900));
  EXPECT_EQ(busy.Next(), milliseconds(90000));
  EXPECT_NE(busy.LookAt(milliseconds(90000)).find("the call ends in 30 seconds"),
            std::string::npos);
}

// After a hang-up signal the door's last texts go out for the grace time; then the relay
// ends too. No limit of the call speaks any more.
TEST(CallWatch, AHangUpSignalEndsTheRelayAfterTheGraceTime) {
  Watched w(Limits(milliseconds(6000), milliseconds(6000)));
  w.hung_up_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     (kStart + milliseconds(1000)).time_since_epoch())
                     .count();
  EXPECT_EQ(w.Next(), milliseconds(21000));
  EXPECT_EQ(w.LookAt(milliseconds(7000)), "");
  EXPECT_EQ(w.LookAt(milliseconds(21000), Verdict::kEnd), "");
  EXPECT_EQ(w.watch.ended(), CallEnd::kHangUpSignal);
  EXPECT_TRUE(w.ends.empty());
}

}  // namespace
}  // namespace kesto
