// Giving the processor away for a moment inside a poll loop that has nothing to do (the
// countdown after a download polls the clock and the line; without a pause it would burn a
// core for a whole minute).
#pragma once

namespace kesto {

// Sleeps about the given number of milliseconds; short enough that no second is missed.
void IdleBriefly(int milliseconds);

}  // namespace kesto
