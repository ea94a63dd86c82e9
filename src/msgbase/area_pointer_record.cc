/*
 * Converts the two pointer-file records between structs and byte images at explicit offsets, so
 * struct padding never reaches the disk. Encode and Decode of a record must agree on every offset,
 * and both carry the unused bytes along, so a read-modify-write returns them unchanged.
 */
#include "msgbase/area_pointer_record.h"

#include "util/coding.h"

namespace kesto {

void AreaPointerRecord::Encode(uint8_t* dst) const {
  EncodeU8(dst + 0, Dropped);
  EncodeI16(dst + 1, LastRead);
  EncodeBytes(dst + 3, Unused3);
  EncodeI32(dst + kOwnerOffset, Owner);
  EncodeU16(dst + 9, HashCode);
  EncodeU8(dst + 11, AccessPending);
  EncodeBytes(dst + 12, Unused12);
}

void AreaPointerRecord::Decode(const uint8_t* src) {
  Dropped = DecodeU8(src + 0);
  LastRead = DecodeI16(src + 1);
  DecodeBytes(src + 3, Unused3);
  // Goes through OwnerOf so that a decoded Owner and the raw search in FindCallerPointer read the
  // same four bytes.
  Owner = OwnerOf(src);
  HashCode = DecodeU16(src + 9);
  AccessPending = DecodeU8(src + 11);
  DecodeBytes(src + 12, Unused12);
}

void PointerIndexRecord::Encode(uint8_t* dst) const {
  EncodeU8(dst + 0, Dropped);
  EncodeU8(dst + 1, Unused1);
  EncodeU16(dst + 2, HashCode);
  EncodeBytes(dst + 4, Unused4);
}

void PointerIndexRecord::Decode(const uint8_t* src) {
  Dropped = DecodeU8(src + 0);
  Unused1 = DecodeU8(src + 1);
  HashCode = DecodeU16(src + 2);
  DecodeBytes(src + 4, Unused4);
}

}  // namespace kesto
