// KESTO.CTL, the door user file: fixed 100-byte records, little-endian. Record 0 is the prime
// record (Marker 1Ah, Name "RECORD PRIME"); every later record is one caller.
//
// | offset | width | field          | meaning                                                |
// |--------|-------|----------------|--------------------------------------------------------|
// | 0      | 1     | Marker         | 1Ah in record 0, 0 in caller records                   |
// | 1      | 31    | Name           | counted string, capacity 30: the caller's name         |
// | 32     | 12    | LastVisit      | counted string, capacity 11: MM-DD HH:MM               |
// | 44     | 14    | BagId          | counted string, capacity 13: last reply packet's id    |
// | 58     | 4     | HostUserNumber | int32: the caller's number in the BBS (USER.CTL)       |
// | 62     | 2     | HostUserWord   | uint16 copied from USER.CTL                            |
// | 64     | 1     | Protocol       | X, Y, B, Z or G in either case                         |
// | 65     | 1     | Unattended     | bool: download without asking                          |
// | 66     | 1     | BagFirst       | bool: 1 = oldest new messages first                    |
// | 67     | 2     | MaxPerArea     | uint16: most messages bagged per area                  |
// | 69     | 2     | (reserved)     | kept as read                                           |
// | 71     | 1     | OldPackets     | bool: 1 = older packet style                           |
// | 72     | 2     | Visits         | uint16: sessions in the door                           |
// | 74     | 2     | MaxPacketK     | uint16: most uncompressed packet size in K             |
// | 76     | 1     | QwkPackets     | bool: 1 = QWK packets, on a board with a QWK ID        |
// | 77     | 23    | (reserved)     | kept as read; 0 in a new record                        |
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/counted_string.h"

namespace kesto {

struct DoorUserRecord {
  static constexpr size_t kEncodedLength = 100;

  uint8_t Marker = 0;
  CountedString<30> Name;
  CountedString<11> LastVisit;
  CountedString<13> BagId;
  int32_t HostUserNumber = 0;
  uint16_t HostUserWord = 0;
  uint8_t Protocol = 0;
  uint8_t Unattended = 0;
  uint8_t BagFirst = 0;
  uint16_t MaxPerArea = 0;
  uint8_t Reserved69[2] = {};
  uint8_t OldPackets = 0;
  uint16_t Visits = 0;
  uint16_t MaxPacketK = 0;
  uint8_t QwkPackets = 0;  // 0 in a new record: the door's own packets
  uint8_t Reserved77[23] = {};

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

}  // namespace kesto
