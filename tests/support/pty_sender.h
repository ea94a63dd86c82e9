// The caller's side of an upload as minicom does it: lrzsz's sz with its standard input and
// output on a raw pseudo-terminal, whose master a terminal program carries to the line. As sz
// exits it flushes the terminal and so drops what it wrote last (its "OO") before the master
// has read it. The relay watches the door's side for the receiver's ZFIN and can cut the line
// right there, in the closing handshake.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"

namespace kesto::testing {

class PtySender {
 public:
  using Clock = std::chrono::steady_clock;

  // line: the test's end of the door's (or driver's) line; the relay owns it from now on and
  // closes it when it stops. at_zfin, when given, runs once the receiver's ZFIN went to the
  // caller; with hang_up_at_zfin the relay then closes the line and stops.
  PtySender(int line, const std::string& dir, const std::vector<std::string>& sz_args,
            bool hang_up_at_zfin = false, std::function<void()> at_zfin = {});
  ~PtySender();

  // Waits for sz; its exit code as WaitExit gives it. sender_ended() is when it ended.
  int WaitSender(int timeout_ms);
  Clock::time_point sender_ended() const { return sender_ended_; }
  bool saw_zfin() const { return saw_zfin_; }
  // When the receiver's ZFIN reached the relay: the file had been sent.
  Clock::time_point zfin_at() const { return Clock::time_point(Clock::duration(zfin_at_.load())); }
  // Stops the relay and closes the line.
  void Stop();

 private:
  void Relay();

  int line_;
  Pty pty_;
  Process sz_;
  bool hang_up_;
  std::function<void()> at_zfin_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> saw_zfin_{false};
  std::atomic<Clock::rep> zfin_at_{0};
  Clock::time_point sender_ended_{};
  std::thread relay_;
};

}  // namespace kesto::testing
