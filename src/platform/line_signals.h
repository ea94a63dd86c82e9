// The board's hang-up and termination signals (SIGHUP, SIGTERM), which end the caller's
// line. The handler only counts and writes one byte to a self-pipe, so that a blocking poll
// that also watches the pipe wakes up. SIGPIPE is ignored: a closed line shows as EPIPE.
#pragma once

namespace kesto {

// Installs the handlers once per process (later calls do nothing). The handlers do not ask
// for restarted system calls; every wait loops on EINTR.
void InstallLineSignals();

// Hang-up and termination signals received since the handlers were installed.
unsigned LineSignalCount();

// The self-pipe's read end (readable after a signal), or -1 before InstallLineSignals. It is
// only a wake-up: a waiter compares LineSignalCount with what it saw before, and empties the
// pipe with DrainLineSignalPipe so that a later poll does not wake at once.
int LineSignalFd();
void DrainLineSignalPipe();

}  // namespace kesto
