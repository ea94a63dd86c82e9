// The caller's line as it comes: a socket (socket activation, inetd, socat), a terminal, or
// ssh's pipes. The log-in reads and writes it directly, never in a write that blocks (a
// write waits only as CallerLine::BoundWrites allows); the door then gets the connection's
// own descriptors, so a socket's carrier and DTR work as on a modem (GT.CNF CM 1).
#pragma once

#include <termios.h>

#include <atomic>

#include "caller_line/caller_line.h"

namespace kesto {

class PlainLine : public CallerLine {
 public:
  // hung_up: set by the signal handlers; a read in progress ends when it turns true.
  // On a terminal (an ssh caller's pseudo-terminal) the line takes raw bytes from here on, so
  // the terminal echoes nothing (a password above all) and Enter arrives as CR; the terminal
  // is put back as it was when the line ends.
  PlainLine(int in_fd, int out_fd, const std::atomic<bool>* hung_up);
  ~PlainLine() override;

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
  bool restore_ = false;
  termios saved_{};
};

}  // namespace kesto
