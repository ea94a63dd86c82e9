// Whether one member of a caller's archive may be written into the work directory.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>

namespace kesto {

// Far above any reply packet; a member, and all members together, may not pass it, counted
// in real decompressed bytes.
constexpr uint64_t kMaxExtractBytes = 32ull * 1024 * 1024;

// Empty when member index of za names a plain regular file of acceptable declared size that
// can be read; otherwise the reason it is refused. *name gets the stored name (raw bytes).
std::string RefusalReason(zip_t* za, zip_uint64_t index, std::string* name);

}  // namespace kesto
