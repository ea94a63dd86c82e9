/*
 * Copies the few USER.CTL fields the door uses between a raw record and memory, and yields the
 * name only when it is terminated.
 */
#include "session/host_user_record.h"

#include <cstring>

#include "util/coding.h"

namespace kesto {

bool HostUserRecord::NameText(std::string* name) const {
  const void* nul = std::memchr(Name.bytes, 0, sizeof Name.bytes);
  // With no zero in all 31 bytes, *name stays untouched; the longest name that passes has 30
  // characters.
  if (nul == nullptr) return false;
  *name = Name.Text(30);
  return true;
}

void HostUserRecord::Encode(uint8_t* dst) const {
  std::memset(dst, 0, kEncodedLength);
  std::memcpy(dst + 1, Name.bytes, sizeof Name.bytes);
  EncodeU8(dst + 134, Level);
  EncodeI32(dst + 150, UserNumber);
  EncodeU16(dst + 154, UserWord);
}

void HostUserRecord::Decode(const uint8_t* src) {
  std::memcpy(Name.bytes, src + 1, sizeof Name.bytes);
  Level = DecodeU8(src + 134);
  UserNumber = DecodeI32(src + 150);
  UserWord = DecodeU16(src + 154);
}

}  // namespace kesto
