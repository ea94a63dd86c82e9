// The caller's line on a POSIX host: the door's standard input and output.
#pragma once

#include <memory>

#include "platform/line.h"

namespace kesto {

// in_fd and out_fd stay open after the Line ends (they are the process's own). On a
// terminal the input is put into raw byte mode until the Line is destroyed. Installs the
// hang-up and termination handlers (InstallLineSignals); a signal that came before the
// Line was made does not count for it.
//
// Input and output are judged apart: the end of the input ends nothing on the output side,
// which keeps writing until a write fails as a closed line fails (EPIPE, EIO, ECONNRESET...).
//
// The modem kind is fixed at construction from in_fd:
//   serial terminal (modem-control lines readable): carrier = DCD, DTR = DTR;
//   socket: carrier while the far side has not closed; DTR off shuts the connection down,
//     and the carrier is gone from then on;
//   a terminal without modem lines (a pseudo-terminal, an ssh caller's): carrier until the
//     input ends; DTR off hangs it up, and the carrier is gone from then on;
//   anything else (pipe, file): carrier until the input ends; DTR ignored.
std::unique_ptr<Line> NewPosixLine(int in_fd, int out_fd);

// Puts a terminal that a Line switched to raw mode back as it was. Async-signal-safe and
// idempotent, so it may run from atexit, a signal handler or twice.
void RestoreTerminal();

}  // namespace kesto
