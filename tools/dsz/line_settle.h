// The caller's side of a Zmodem session may go on sending for a moment after the session is
// over: a receiver that took a stale header for the sender's answer sends its ZFIN again. Those
// bytes are protocol, never keys: the driver takes them off the line before the door reads it.
#pragma once

namespace kesto {

// How long the line must stay quiet, and the most the driver waits for that.
constexpr int kSettleQuietMs = 300;
constexpr int kSettleLimitMs = 2000;

// Reads and drops what arrives on fd until nothing has come for quiet_ms, the input ends, a
// hang-up or termination signal comes, or limit_ms have passed.
void DiscardUntilQuiet(int fd, int quiet_ms, int limit_ms);

}  // namespace kesto
