#include "kesto_answer/caller_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kesto {
namespace {

bool SetModes(int fd, const termios& t) {
  // A call started in the background of a job-controlling shell may still set them.
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);
  int r;
  do {
    r = tcsetattr(fd, TCSANOW, &t);
  } while (r != 0 && errno == EINTR);
  sigaction(SIGTTOU, &old, nullptr);
  return r == 0;
}

}  // namespace

CallerTerminal::CallerTerminal(int fd) : fd_(fd) {
  if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
  termios raw = saved_;
  cfmakeraw(&raw);  // no signal keys, no echo, no line editing, no flow control, 8 bits
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved_valid_ = SetModes(fd, raw);
}

void CallerTerminal::Restore() {
  if (!saved_valid_) return;
  saved_valid_ = false;
  SetModes(fd_, saved_);
}

}  // namespace kesto
