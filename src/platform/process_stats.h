// Figures about the running process itself, for measurements.
#pragma once

#include <cstdint>

namespace kesto {

// The largest resident set the process has had so far, in kilobytes; 0 when unknown.
int64_t PeakResidentKilobytes();

}  // namespace kesto
