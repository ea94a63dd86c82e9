// Host error numbers (errno) as the nearest DOS error number.
#pragma once

#include <cstdint>

namespace kesto {

// ENOENT gives 2 (file not found); a caller that knows the directory is missing reports 3
// itself. Errors without a closer DOS number give `otherwise` (the operation's own failure:
// 100 for reads, 101 for writes, 5 for the rest).
uint16_t DosErrorFromErrno(int err, uint16_t otherwise);

}  // namespace kesto
