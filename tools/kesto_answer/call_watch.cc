/*
 * Decides when a running call must be warned or ended, from the time used, the time since the last
 * byte and a hang-up signal. NextLook gives the moment something falls due, and Look acts on it,
 * handing back the text for the caller and a verdict. The two must compute the same moments, or a
 * look comes too early to do anything or too late. Once ended_ is set, the verdict stays kEnd.
 */
#include "kesto_answer/call_watch.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace kesto {
namespace {

using std::chrono::milliseconds;

// The time warning waits while bytes flow (a transfer), so it does not land inside one; this
// long without a byte is a pause it can go into.
constexpr milliseconds kQuietForWarning{1000};

}  // namespace

milliseconds WarningBefore(milliseconds limit) {
  // A limit of 10 minutes is warned of 60 seconds ahead, one of 90 seconds 45 seconds ahead.
  return std::min(milliseconds(60000), limit / 2);
}

std::string TimeLeftText(milliseconds left) {
  // Rounds to the nearest second, then from 60 seconds up to the nearest minute: 89 seconds reads
  // "1 minute", 90 reads "2 minutes". The floor of 1 keeps "0 seconds" from being shown.
  const long long seconds = std::max<long long>(1, (left.count() + 500) / 1000);
  if (seconds >= 60) {
    const long long minutes = (seconds + 30) / 60;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

milliseconds MinutesToTime(double minutes) {
  return milliseconds(static_cast<long long>(std::llround(minutes * 60000.0)));
}

CallWatch::CallWatch(const CallLimits& limits, Clock::time_point start,
                     const std::atomic<long long>* hung_up_ns, int wake_fd,
                     std::function<void(CallEnd)> on_end)
    : limits_(limits),
      start_(start),
      hung_up_ns_(hung_up_ns),
      wake_fd_(wake_fd),
      on_end_(std::move(on_end)),
      last_activity_(start) {}

LineWatch::Clock::time_point CallWatch::NextLook() const {
  Clock::time_point next = Clock::time_point::max();
  if (ended_ != CallEnd::kNone) return next;
  if (HungUp()) {
    return Clock::time_point(std::chrono::nanoseconds(hung_up_ns_->load())) + limits_.grace;
  }
  if (limits_.call.count() > 0) {
    next = std::min(next, CallEndAt());
    if (!time_warned_) {
      // While a warning is held back, its original time is already past; the retry time keeps the
      // next look from falling due at once.
      next = std::min(next, std::max(CallEndAt() - WarningBefore(limits_.call),
                                     time_warning_retry_));
    }
  }
  if (limits_.idle.count() > 0) {
    next = std::min(next, IdleEndAt());
    // The warning belongs to one silent stretch: a later byte moves last_activity_, and the next
    // stretch gets its own.
    const bool warned = idle_warned_ && idle_warned_for_ == last_activity_;
    if (!warned) next = std::min(next, IdleEndAt() - WarningBefore(limits_.idle));
  }
  return next;
}

LineWatch::Verdict CallWatch::End(CallEnd why, const char* text, std::string* tell) {
  ended_ = why;
  *tell += text;
  if (on_end_) on_end_(why);
  return Verdict::kEnd;
}

LineWatch::Verdict CallWatch::Look(Clock::time_point now, std::string* tell) {
  tell->clear();
  if (wake_fd_ >= 0) {  // what woke the line is looked at below
    char drain[64];
    // Runs until nothing is left to read, so an open descriptor has to be non-blocking or Look
    // would hang here.
    while (read(wake_fd_, drain, sizeof drain) > 0) {
    }
  }
  if (ended_ != CallEnd::kNone) return Verdict::kEnd;
  if (HungUp()) {
    // The door heard the hang-up; its last texts go out until it ends, or the grace time does.
    if (now < NextLook()) return Verdict::kGoOn;
    ended_ = CallEnd::kHangUpSignal;
    return Verdict::kEnd;
  }
  if (limits_.call.count() > 0 && now >= CallEndAt()) {
    return End(CallEnd::kTimeUsedUp, "\r\n\a*** Your time is up. Goodbye. ***\r\n", tell);
  }
  if (limits_.idle.count() > 0 && now >= IdleEndAt()) {
    return End(CallEnd::kIdle, "\r\n\a*** No key for too long. Goodbye. ***\r\n", tell);
  }
  if (limits_.call.count() > 0 && !time_warned_ &&
      now >= CallEndAt() - WarningBefore(limits_.call)) {
    // Bytes flowing (a transfer) hold it back, for half of the warning's time at most.
    const Clock::time_point latest = CallEndAt() - WarningBefore(limits_.call) / 2;
    // With a 10 minute limit the warning is due at 9:00 and latest is 9:30; a byte at 9:10 moves
    // the retry to 9:11.
    if (now - last_activity_ < kQuietForWarning && now < latest) {
      time_warning_retry_ = std::min(last_activity_ + kQuietForWarning, latest);
    } else {
      time_warned_ = true;
      *tell += "\r\n\a*** Your time is nearly up: the call ends in " +
               TimeLeftText(std::chrono::duration_cast<milliseconds>(CallEndAt() - now)) +
               ". ***\r\n";
    }
  }
  const bool idle_warned = idle_warned_ && idle_warned_for_ == last_activity_;
  if (limits_.idle.count() > 0 && !idle_warned &&
      now >= IdleEndAt() - WarningBefore(limits_.idle)) {
    idle_warned_ = true;
    idle_warned_for_ = last_activity_;
    *tell += "\r\n\a*** No key for a while: the call ends in " +
             TimeLeftText(std::chrono::duration_cast<milliseconds>(IdleEndAt() - now)) +
             " unless you type. ***\r\n";
  }
  return Verdict::kGoOn;
}

}  // namespace kesto
