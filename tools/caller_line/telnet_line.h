// A telnet connection (RFC 854) as the caller's line: options negotiated, IAC escaped both
// ways, the door behind a socket pair.
#pragma once

#include <memory>

#include "caller_line/caller_line.h"

namespace kesto {

// Takes the connection's descriptors (often one socket for both) and negotiates at once.
// Returns nullptr when the line cannot be set up.
std::unique_ptr<CallerLine> MakeTelnetLine(int in_fd, int out_fd);

}  // namespace kesto
