// A telnet connection (RFC 854) as the caller's line: options negotiated, IAC escaped both
// ways, the door behind a socket pair.
#pragma once

#include <memory>

#include "caller_line/caller_line.h"

namespace kesto {

// Takes the connection's descriptors (often one socket for both) and negotiates at once.
// Returns nullptr when the line cannot be set up.
//
// The descriptors stay the caller's to close; the line shuts a socket down when the door's
// side has ended (a pipe is left as it is). Read and Write block only as long as they are
// told: a Write waits for the caller no longer than CallerLine::BoundWrites allows (30
// seconds without a byte taken, unless bound otherwise), then the caller counts as gone.
// Above its high-water mark of unsent answers the line reads no more of the caller.
std::unique_ptr<CallerLine> MakeTelnetLine(int in_fd, int out_fd);

// The same line and relay without the protocol: every byte passes as it is, both ways. The
// door behind it sees a socket whatever the connection is (a socket, ssh's pipes or
// pseudo-terminal), and the relay sees every byte, for the service's limits on the call.
std::unique_ptr<CallerLine> MakePlainRelayLine(int in_fd, int out_fd);

}  // namespace kesto
