// Figures about the running process itself, for measurements.
#pragma once

#include <cstdint>

namespace kesto {

// The largest resident set the process has had so far, in kilobytes; 0 when unknown.
int64_t PeakResidentKilobytes();

// Processor time the process has used so far, in its own code and in the system's, in
// seconds; both 0 when unknown.
void ProcessorSeconds(double* user, double* system);

}  // namespace kesto
