// The limits kesto-answer keeps on a call while the door runs, as a board does: the caller's
// minutes from the start of the call, and an idle limit (no byte either way between the
// caller and the door: a transfer is activity, a caller at a menu is not). The caller is
// warned once before either end: a minute before, or half-way for a limit of two minutes or
// less (the time warning waits for a pause in a transfer, for half of that at most). An end
// is a hang-up: the caller reads why, the door hears a hang-up and cleans up.
// A hang-up signal to kesto-answer lets the door's last texts out for the grace time, then
// ends the relay too.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "caller_line/line_watch.h"

namespace kesto {

struct CallLimits {
  std::chrono::milliseconds call{0};  // the caller's time; 0: none
  std::chrono::milliseconds idle{0};  // 0: no idle limit
  std::chrono::milliseconds grace{20000};  // after a hang-up signal
};

enum class CallEnd { kNone, kTimeUsedUp, kIdle, kHangUpSignal };

class CallWatch final : public LineWatch {
 public:
  // hung_up_ns: 0 until a hang-up signal came, then its time on the steady clock (ns);
  // wake_fd: turns readable when a signal came (-1: none). on_end runs once when a limit ends
  // the call (before the relay hangs up).
  CallWatch(const CallLimits& limits, Clock::time_point start,
            const std::atomic<long long>* hung_up_ns, int wake_fd,
            std::function<void(CallEnd)> on_end);

  void Activity(Clock::time_point now) override { last_activity_ = now; }
  Clock::time_point NextLook() const override;
  int WakeFd() const override { return wake_fd_; }
  Verdict Look(Clock::time_point now, std::string* tell) override;

  CallEnd ended() const { return ended_; }

 private:
  Clock::time_point CallEndAt() const { return start_ + limits_.call; }
  Clock::time_point IdleEndAt() const { return last_activity_ + limits_.idle; }
  bool HungUp() const { return hung_up_ns_ != nullptr && hung_up_ns_->load() != 0; }
  Verdict End(CallEnd why, const char* text, std::string* tell);

  const CallLimits limits_;
  const Clock::time_point start_;
  const std::atomic<long long>* const hung_up_ns_;
  const int wake_fd_;
  std::function<void(CallEnd)> on_end_;
  Clock::time_point last_activity_;
  bool time_warned_ = false;
  Clock::time_point idle_warned_for_{};  // the activity the idle warning was about
  bool idle_warned_ = false;
  Clock::time_point time_warning_retry_{};
  CallEnd ended_ = CallEnd::kNone;
};

// How long before an end of a limit the caller is warned.
std::chrono::milliseconds WarningBefore(std::chrono::milliseconds limit);

// "1 minute", "3 minutes", "30 seconds": a time left as the caller reads it.
std::string TimeLeftText(std::chrono::milliseconds left);

// A setting in minutes (fractions allowed) as a time.
std::chrono::milliseconds MinutesToTime(double minutes);

}  // namespace kesto
