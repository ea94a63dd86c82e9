// The door's standard error, passed on line by line to kesto-answer's own (stamped as the call
// log is), with the door's last line of its own kept for the call's log line: after a fatal
// error the door exits with status 0 like a good call, and only its one line
// ("kesto: fatal error: ...") says why. Memory stays fixed whatever the door (or a program it
// starts) writes: a line longer than a buffer is passed on in pieces.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "kesto_answer/call_log.h"

namespace kesto {

class DoorErrors {
 public:
  explicit DoorErrors(const CallLog& log) : log_(log) {}
  ~DoorErrors() { Finish(); }
  DoorErrors(const DoorErrors&) = delete;
  DoorErrors& operator=(const DoorErrors&) = delete;

  // Opens the pipe and starts passing on; the descriptor to give the door as its standard
  // error, or -1 (then the door keeps kesto-answer's own).
  int Start();
  // Closes this process's copy of the door's end, once the door holds it.
  void Started();
  // Once the door has ended: passes on what is left (a program the door left behind may hold
  // the pipe: it is given a moment, not waited for) and stops.
  void Finish();

  // The door's last line beginning "kesto: ", without its line end; empty when none.
  const std::string& reason() const { return reason_; }

 private:
  void Pass();
  void Line(const std::string& text);

  const CallLog& log_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  std::thread reader_;
  std::atomic<bool> door_ended_{false};
  std::string reason_;
};

// The door's reason as the call line carries it: " (kesto: fatal error: ...)" or nothing.
std::string WithReason(const std::string& reason);

}  // namespace kesto
