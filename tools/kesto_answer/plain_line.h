// The caller's line as it comes: a socket (socket activation, inetd, socat), a terminal, or
// ssh's pipes. The log-in reads and writes it directly, never in a write that blocks (a
// write waits only as CallerLine::BoundWrites allows); the door then runs on a socket pair
// the line relays byte for byte, so the door's carrier and DTR work as on a modem (GT.CNF
// CM 1) whatever the connection is, and the call's limits see every byte.
#pragma once

#include <atomic>

#include "caller_line/caller_line.h"

namespace kesto {

class PlainLine : public CallerLine {
 public:
  // hung_up: set by the signal handlers; a read in progress ends when it turns true. A
  // caller's terminal is already in plain-byte mode (CallerTerminal) for the whole call, so it
  // echoes nothing (a password above all) and Enter arrives as CR.
  PlainLine(int in_fd, int out_fd, const std::atomic<bool>* hung_up);

  long Read(unsigned char* buf, size_t len, int timeout_ms) override;
  bool Write(const void* data, size_t len) override;
  int RunDoor(const std::function<pid_t(int in_fd, int out_fd)>& start,
              const std::function<int(pid_t)>& wait) override;

 private:
  int in_;
  int out_;
  bool out_socket_;
  bool gone_ = false;  // a write gave up: the caller takes no more
  const std::atomic<bool>* hung_up_;
};

}  // namespace kesto
