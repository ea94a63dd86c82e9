// The caller's connection as kesto-answer sees it: the log-in prompt reads and writes through
// it, then the door runs behind it, on a socket pair the line relays: a telnet line speaks the
// protocol, a plain one (a socket, a pseudo-terminal, ssh's pipes) passes bytes as they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "caller_line/line_watch.h"

namespace kesto {

class CallerLine {
 public:
  virtual ~CallerLine() = default;

  // Data bytes from the caller, waiting at most timeout_ms (negative: no limit). Returns the
  // count, 0 when the time ran out, -1 once the caller has gone.
  virtual long Read(unsigned char* buf, size_t len, int timeout_ms) = 0;
  // Writes data bytes to the caller, whole; false once the caller has gone. A write waits
  // for a caller who does not read only within the bound below; past it the caller has gone.
  virtual bool Write(const void* data, size_t len) = 0;

  // Bounds every later Write: it gives up, and the caller counts as gone, once deadline has
  // passed or when the caller has taken no byte for stall_ms. Without a call, writes have
  // only the stall limit of 30 seconds.
  void BoundWrites(std::chrono::steady_clock::time_point deadline, int stall_ms) {
    write_deadline_ = deadline;
    write_stall_ms_ = stall_ms;
  }
  // Whether a write gave up on a caller who took no output (rather than one who hung up).
  bool stopped_reading() const { return stopped_reading_; }
  // A variable of the caller's own environment that the protocol carried (a telnet client's
  // LANG through NEW-ENVIRON); false when the caller sent none of that name.
  virtual bool CallerVariable(const std::string& /*name*/, std::string* /*value*/) const {
    return false;
  }

  // Runs the door behind the line. start(in_fd, out_fd) starts it with those descriptors as
  // its standard input and output and returns its pid (-1 when it could not be started);
  // wait(pid) waits for it and returns its wait status. While the door runs the line carries
  // bytes between the caller and the door; a hang-up on either side ends the other (the
  // door's end or DTR drop hangs up the caller, the caller's hang-up is the door's carrier
  // loss). A door that exits is waited for before the caller is hung up, so what wait does
  // is done before the caller sees the end. Returns what wait returned, or -1 when start
  // failed.
  virtual int RunDoor(const std::function<pid_t(int in_fd, int out_fd)>& start,
                      const std::function<int(pid_t)>& wait) = 0;

  // The limits kept while the door runs behind a relaying line (the watch outlives RunDoor).
  void SetWatch(LineWatch* watch) { watch_ = watch; }

 protected:
  // How long the next wait for the caller to take output may be, in ms: the stall limit, or
  // what is left before the deadline if that is less (0 once it has passed).
  int WriteWaitMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          write_deadline_ - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return 0;
    return left < write_stall_ms_ ? static_cast<int>(left) : write_stall_ms_;
  }
  void NoteStoppedReading() { stopped_reading_ = true; }

  LineWatch* watch_ = nullptr;

 private:
  std::chrono::steady_clock::time_point write_deadline_ = std::chrono::steady_clock::time_point::max();
  int write_stall_ms_ = 30000;
  bool stopped_reading_ = false;
};

}  // namespace kesto
