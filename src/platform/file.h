// An open host file. Positions are explicit byte offsets: the logic above keeps its own
// position, so buffers can batch many records into one call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace kesto {

class File {
 public:
  virtual ~File() = default;

  // Reads up to n bytes at offset; *got < n only at the end of the file.
  virtual Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) = 0;
  // Writes all n bytes at offset, or fails.
  virtual Status WriteAt(uint64_t offset, const void* buf, size_t n) = 0;
  virtual Status Size(uint64_t* size) = 0;
  virtual Status Truncate(uint64_t size) = 0;

  // Exclusive record lock over the whole file, held between nodes (also over a network
  // file system); waits until it is granted. The lock belongs to this open file, so closing
  // another descriptor of the same file does not drop it.
  virtual Status Lock() = 0;
  virtual Status Unlock() = 0;
  // One try for the same lock, without waiting: *busy tells that another holder has it.
  // Fails when the lock cannot be had at all (a file system without locks).
  virtual Status TryLock(bool* busy) {
    *busy = false;
    return Lock();
  }

  virtual Status Close() = 0;
};

}  // namespace kesto
