// What a relaying line asks while the door runs behind it: the service's limits on the call
// (the caller's time, an idle call, a hang-up signal). The line tells the watch of every byte
// it passes either way and looks at the watch when it asks to be looked at.
#pragma once

#include <chrono>
#include <string>

namespace kesto {

class LineWatch {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Verdict { kGoOn, kEnd };

  virtual ~LineWatch() = default;

  // Bytes passed between the caller and the door at now.
  virtual void Activity(Clock::time_point now) = 0;
  // When the line must look again (Clock::time_point::max(): only when woken).
  virtual Clock::time_point NextLook() const = 0;
  // A descriptor that turns readable when the line must look at once (-1: none).
  virtual int WakeFd() const = 0;
  // Looks at now; *tell is text for the caller (a warning, a goodbye), sent before anything
  // else. kEnd: the call ends here, as a hang-up (the door's side is cut, the caller hung up).
  virtual Verdict Look(Clock::time_point now, std::string* tell) = 0;
};

}  // namespace kesto
