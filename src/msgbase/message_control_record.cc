/*
 * Maps a message control record to and from its byte image, field by field at fixed offsets. Text
 * fields are copied at full width, with whatever follows their first 0 byte, so decoding and
 * encoding again gives the same bytes.
 */
#include "msgbase/message_control_record.h"

#include <cstring>

#include "util/coding.h"

namespace kesto {

void MessageControlRecord::Encode(uint8_t* dst) const {
  EncodeU8(dst + 0, Killed);
  EncodeI16(dst + 1, Number);
  EncodeBytes(dst + 3, From.bytes);
  EncodeBytes(dst + 34, To.bytes);
  EncodeBytes(dst + 65, Subject.bytes);
  EncodeBytes(dst + 96, Date.bytes);
  EncodeI16(dst + 105, NetNumber);
  EncodeBytes(dst + 107, Time.bytes);
  EncodeU8(dst + 113, WeekDay);
  EncodeBytes(dst + 114, Unused114);
  EncodeI16(dst + 116, NodeNumber);
  EncodeU8(dst + 118, Kind);
  EncodeU8(dst + 119, ReceivedFlags);
  // The words go to offsets 120, 122, 124 and 126, so the last one ends the 128-byte record
  // exactly.
  for (int i = 0; i < 4; ++i) EncodeI16(dst + 120 + 2 * i, Reference[i]);
}

// No value is checked: Killed, WeekDay and Kind can hold any byte afterwards.
void MessageControlRecord::Decode(const uint8_t* src) {
  Killed = DecodeU8(src + 0);
  Number = DecodeI16(src + 1);
  DecodeBytes(src + 3, From.bytes);
  DecodeBytes(src + 34, To.bytes);
  DecodeBytes(src + 65, Subject.bytes);
  DecodeBytes(src + 96, Date.bytes);
  NetNumber = DecodeI16(src + 105);
  DecodeBytes(src + 107, Time.bytes);
  WeekDay = DecodeU8(src + 113);
  DecodeBytes(src + 114, Unused114);
  NodeNumber = DecodeI16(src + 116);
  Kind = DecodeU8(src + 118);
  ReceivedFlags = DecodeU8(src + 119);
  for (int i = 0; i < 4; ++i) Reference[i] = DecodeI16(src + 120 + 2 * i);
}

}  // namespace kesto
