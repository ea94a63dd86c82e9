// The result of a host operation, carried as a DOS error number (0 = success), because a
// strict failure ends the run with exactly that number as exit status.
#pragma once

#include <cstdint>

namespace kesto {

enum DosError : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosReadError = 100,   // read past the end, or a read error
  kDosWriteError = 101,  // write error or disk full
  kDosFileNotOpen = 103,
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(uint16_t dos_code) { return Status(dos_code); }

  bool ok() const { return code_ == 0; }
  uint16_t code() const { return code_; }

 private:
  explicit Status(uint16_t code) : code_(code) {}
  uint16_t code_ = 0;
};

// Marks a result the caller ignores on purpose: the step is guarded, and its failure changes
// nothing the door does next.
inline void IgnoreStatus(const Status&) {}

}  // namespace kesto
