// The caller's connection as kesto-answer sees it: the log-in prompt reads and writes through
// it, then the door runs behind it, on a socket pair the line relays: a telnet line speaks the
// protocol, a plain one (a socket, a pseudo-terminal, ssh's pipes) passes bytes as they are.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "caller_line/line_watch.h"

namespace kesto {

class CallerLine {
 public:
  virtual ~CallerLine() = default;

  // Data bytes from the caller, waiting at most timeout_ms (negative: no limit). Returns the
  // count, 0 when the time ran out, -1 once the caller has gone.
  virtual long Read(unsigned char* buf, size_t len, int timeout_ms) = 0;
  // Writes data bytes to the caller, whole; false once the caller has gone.
  virtual bool Write(const void* data, size_t len) = 0;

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
  LineWatch* watch_ = nullptr;
};

}  // namespace kesto
