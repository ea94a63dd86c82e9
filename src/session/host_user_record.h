// USER.CTL, the BBS's user file: fixed 176-byte records. The door reads only these fields;
// an encoded record has zeros everywhere else (only the sample board writes one).
//
// | offset | width | field      | meaning                                                  |
// |--------|-------|------------|----------------------------------------------------------|
// | 1      | 31    | Name       | ends at the first 0 byte; none within 31 matches nobody  |
// | 134    | 1     | Level      | access level character                                   |
// | 150    | 4     | UserNumber | int32: the user's number                                 |
// | 154    | 2     | UserWord   | uint16                                                   |
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/zero_field.h"

namespace kesto {

struct HostUserRecord {
  static constexpr size_t kEncodedLength = 176;

  ZeroField<31> Name;
  uint8_t Level = 0;
  int32_t UserNumber = 0;
  uint16_t UserWord = 0;

  // The name, or false when the field holds no 0 byte (such a record matches no caller).
  bool NameText(std::string* name) const;

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

}  // namespace kesto
