// A caller on a terminal (ssh with a pseudo-terminal): for the whole call the terminal carries
// plain bytes, so no key the caller types becomes a signal (Ctrl-C, Ctrl-Z, Ctrl-\), a stop
// of the output (Ctrl-S) or an edit; its modes are put back when the call ends.
#pragma once

#include <termios.h>

namespace kesto {

class CallerTerminal {
 public:
  // Does nothing when fd is not a terminal.
  explicit CallerTerminal(int fd);
  ~CallerTerminal() { Restore(); }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  bool raw() const { return saved_valid_; }
  // The modes the terminal had (done once; the destructor does it too).
  void Restore();

 private:
  int fd_;
  termios saved_{};
  bool saved_valid_ = false;
};

}  // namespace kesto
