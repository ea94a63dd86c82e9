/*
 * Converts a door user record to and from its fixed 100 bytes; Encode and Decode share one set of
 * offsets, so a change to one must be matched in the other.
 */
#include "session/door_user_record.h"

#include "util/coding.h"

namespace kesto {

void DoorUserRecord::Encode(uint8_t* dst) const {
  EncodeU8(dst + 0, Marker);
  // A counted string takes one byte more than its capacity: 1 + 31 puts LastVisit at 32.
  Name.Encode(dst + 1);
  LastVisit.Encode(dst + 32);
  BagId.Encode(dst + 44);
  EncodeI32(dst + 58, HostUserNumber);
  EncodeU16(dst + 62, HostUserWord);
  EncodeU8(dst + 64, Protocol);
  EncodeU8(dst + 65, Unattended);
  EncodeU8(dst + 66, BagFirst);
  EncodeU16(dst + 67, MaxPerArea);
  EncodeBytes(dst + 69, Reserved69);
  EncodeU8(dst + 71, OldPackets);
  EncodeU16(dst + 72, Visits);
  EncodeU16(dst + 74, MaxPacketK);
  EncodeU8(dst + 76, QwkPackets);
  EncodeBytes(dst + 77, Reserved77);
}

void DoorUserRecord::Decode(const uint8_t* src) {
  Marker = DecodeU8(src + 0);
  Name.Decode(src + 1);
  LastVisit.Decode(src + 32);
  BagId.Decode(src + 44);
  HostUserNumber = DecodeI32(src + 58);
  HostUserWord = DecodeU16(src + 62);
  Protocol = DecodeU8(src + 64);
  Unattended = DecodeU8(src + 65);
  BagFirst = DecodeU8(src + 66);
  MaxPerArea = DecodeU16(src + 67);
  DecodeBytes(src + 69, Reserved69);
  OldPackets = DecodeU8(src + 71);
  Visits = DecodeU16(src + 72);
  MaxPacketK = DecodeU16(src + 74);
  QwkPackets = DecodeU8(src + 76);
  // 77 + 23 = 100 ends the record, so a new field must come out of these bytes.
  DecodeBytes(src + 77, Reserved77);
}

}  // namespace kesto
