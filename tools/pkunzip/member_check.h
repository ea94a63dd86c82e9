// Whether one member of a caller's archive may be written into the work directory.
#pragma once

#include <zip.h>

#include <cstdint>
#include <string>

namespace kesto {

// Far above any reply packet; a member, and all members together, may not pass it, counted
// in real decompressed bytes.
constexpr uint64_t kMaxExtractBytes = 32ull * 1024 * 1024;
// Against that limit each member counts its bytes rounded up to whole blocks of this size,
// and at least one block: an empty file still takes a directory entry and an inode.
constexpr uint64_t kMemberBlockBytes = 4096;
// Most members written from one archive; the acceptable members past it are refused. A
// reply archive holds one.
constexpr uint64_t kMaxMembers = 1000;

// What a member of bytes real bytes counts against kMaxExtractBytes.
constexpr uint64_t ChargedBytes(uint64_t bytes) {
  const uint64_t blocks = bytes == 0 ? 1 : (bytes + kMemberBlockBytes - 1) / kMemberBlockBytes;
  return blocks * kMemberBlockBytes;
}

// Empty when member index of za names a plain regular file of acceptable declared size that
// can be read; otherwise the reason it is refused. *name gets the stored name (raw bytes).
std::string RefusalReason(zip_t* za, zip_uint64_t index, std::string* name);

}  // namespace kesto
