// MESSAGE.CTL: one 128-byte control record per message, little-endian. Record 0 is the
// file's control record; its Number holds Base, and record k (k >= 1) describes message
// Base + k. Text fields end at their first 0 byte; every byte is kept as read, so a record
// built on another (a reply built on record 0) carries that record's other bytes.
//
// | offset | width | field         | meaning                                               |
// |--------|-------|---------------|-------------------------------------------------------|
// | 0      | 1     | Killed        | 1 = deleted                                           |
// | 1      | 2     | Number        | int16 message number (Base in record 0)               |
// | 3      | 31    | From          | zero-terminated, read as at most 30 characters        |
// | 34     | 31    | To            | zero-terminated, at most 30                           |
// | 65     | 31    | Subject       | zero-terminated, at most 30                           |
// | 96     | 9     | Date          | zero-terminated, at most 8 (MM-DD-YY)                 |
// | 105    | 2     | NetNumber     | int16 destination net; 0 for local mail               |
// | 107    | 6     | Time          | zero-terminated, at most 5 (HH:MM)                    |
// | 113    | 1     | WeekDay       | 1 = Sunday .. 7 = Saturday                            |
// | 114    | 2     | (not used)    | kept as read                                          |
// | 116    | 2     | NodeNumber    | int16 destination node; 0 for local mail              |
// | 118    | 1     | Kind          | 0 public, 1 private, 2 no-kill                        |
// | 119    | 1     | ReceivedFlags | bit 0 = the addressee has received it                 |
// | 120    | 8     | Reference     | four int16 words                                      |
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/zero_field.h"

namespace kesto {

struct MessageControlRecord {
  static constexpr size_t kEncodedLength = 128;

  uint8_t Killed = 0;
  int16_t Number = 0;
  ZeroField<31> From;
  ZeroField<31> To;
  ZeroField<31> Subject;
  ZeroField<9> Date;
  int16_t NetNumber = 0;
  ZeroField<6> Time;
  uint8_t WeekDay = 0;
  uint8_t Unused114[2] = {};
  int16_t NodeNumber = 0;
  uint8_t Kind = 0;
  uint8_t ReceivedFlags = 0;
  int16_t Reference[4] = {};

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

}  // namespace kesto
