// USER_MSG.CTL: every caller's last-read pointer of one area, 16-byte records, little-endian.
// Bytes the door does not name are kept as read.
//
// | offset | width | field         | meaning                                               |
// |--------|-------|---------------|-------------------------------------------------------|
// | 0      | 1     | Dropped       | 1 = the caller has left the area                      |
// | 1      | 2     | LastRead      | int16: last message the caller has seen               |
// | 3      | 2     | (not used)    | kept as read                                          |
// | 5      | 4     | Owner         | int32: the caller's host user number                  |
// | 9      | 2     | HashCode      | uint16: ties the record to its USER_MSG.IDX entry     |
// | 11     | 1     | AccessPending | 1 = access pending                                    |
// | 12     | 4     | (not used)    | kept as read                                          |
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/coding.h"

namespace kesto {

struct AreaPointerRecord {
  static constexpr size_t kEncodedLength = 16;
  static constexpr size_t kOwnerOffset = 5;

  // The Owner field of an encoded record, read where it lies (a search over many records).
  static int32_t OwnerOf(const uint8_t* src) { return DecodeI32(src + kOwnerOffset); }

  uint8_t Dropped = 0;
  int16_t LastRead = 0;
  uint8_t Unused3[2] = {};
  int32_t Owner = 0;
  uint16_t HashCode = 0;
  uint8_t AccessPending = 0;
  uint8_t Unused12[4] = {};

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

// USER_MSG.IDX: the index companion of USER_MSG.CTL, 6-byte records. Record 0 is never
// examined.
//
// | offset | width | field      | meaning                                                 |
// |--------|-------|------------|---------------------------------------------------------|
// | 0      | 1     | Dropped    | set to 1 for the caller's dropped pointer record        |
// | 1      | 1     | (not used) | kept as read                                            |
// | 2      | 2     | HashCode   | uint16: the USER_MSG.CTL record with the same HashCode  |
// | 4      | 2     | (not used) | kept as read                                            |
struct PointerIndexRecord {
  static constexpr size_t kEncodedLength = 6;

  uint8_t Dropped = 0;
  uint8_t Unused1 = 0;
  uint16_t HashCode = 0;
  uint8_t Unused4[2] = {};

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

}  // namespace kesto
