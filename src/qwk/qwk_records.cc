/*
 * Packs and unpacks the fixed-width records of a QWK packet: the 128-byte message header and the
 * 5-byte index entry. Encode and Decode mirror each other offset by offset, so a layout change
 * must be made in both. Neither checks a length; the caller supplies a full-size buffer. Decoded
 * text keeps its padding, which QwkTrimmed removes.
 */
#include "qwk/qwk_records.h"

#include <algorithm>
#include <cstring>

#include "util/coding.h"

namespace kesto {

namespace {

// Blanks go in first, so a short value ends up left-aligned and padded; a long one is cut at width
// without notice.
void PutField(uint8_t* dst, size_t width, std::string_view value) {
  std::memset(dst, ' ', width);
  std::memcpy(dst, value.data(), std::min(width, value.size()));
}

std::string GetField(const uint8_t* src, size_t width) {
  return std::string(reinterpret_cast<const char*>(src), width);
}

}  // namespace

void QwkHeader::Encode(uint8_t* dst) const {
  dst[0] = static_cast<uint8_t>(Status);
  PutField(dst + 1, 7, Number);
  PutField(dst + 8, 8, Date);
  PutField(dst + 16, 5, Time);
  PutField(dst + 21, 25, To);
  PutField(dst + 46, 25, From);
  PutField(dst + 71, 25, Subject);
  PutField(dst + 96, 12, Password);
  PutField(dst + 108, 8, Reference);
  PutField(dst + 116, 6, Blocks);
  EncodeU8(dst + 122, Active);
  EncodeU16(dst + 123, Conference);
  EncodeU16(dst + 125, Logical);
  dst[127] = static_cast<uint8_t>(NetTag);
}

void QwkHeader::Decode(const uint8_t* src) {
  Status = static_cast<char>(src[0]);
  Number = GetField(src + 1, 7);
  Date = GetField(src + 8, 8);
  Time = GetField(src + 16, 5);
  To = GetField(src + 21, 25);
  From = GetField(src + 46, 25);
  Subject = GetField(src + 71, 25);
  Password = GetField(src + 96, 12);
  Reference = GetField(src + 108, 8);
  Blocks = GetField(src + 116, 6);
  Active = DecodeU8(src + 122);
  Conference = DecodeU16(src + 123);
  Logical = DecodeU16(src + 125);
  NetTag = static_cast<char>(src[127]);
}

// 0.1mmm... x 2^(exponent - 128): the exponent byte is the value's bit count + 128, the
// mantissa its bits below the leading one (which is implied), the sign bit 0.
void EncodeMsbin(uint8_t* dst, uint32_t value) {
  // The mantissa holds 24 bits; higher ones are dropped, so 0x1000000 is stored as 0.
  value &= 0xFFFFFF;
  if (value == 0) {
    std::memset(dst, 0, 4);
    return;
  }
  int bits = 0;
  while ((value >> bits) != 0) ++bits;
  // For 5, bits is 3 and the mantissa 0xA00000, giving the bytes 00 00 20 83.
  const uint32_t mantissa = value << (24 - bits);
  dst[0] = static_cast<uint8_t>(mantissa);
  dst[1] = static_cast<uint8_t>(mantissa >> 8);
  dst[2] = static_cast<uint8_t>((mantissa >> 16) & 0x7F);
  dst[3] = static_cast<uint8_t>(128 + bits);
}

uint32_t DecodeMsbin(const uint8_t* src) {
  const int bits = src[3] - 128;
  // Negative numbers, values below 1 and those over 24 bits all read as 0, just like a stored
  // zero.
  if (bits < 1 || bits > 24 || (src[2] & 0x80) != 0) return 0;
  const uint32_t mantissa = (static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
                             (static_cast<uint32_t>(src[2]) << 16)) | 0x800000;
  // 2.5 has bits 2 and mantissa 0xA00000; its low 22 bits are not all zero, so it is refused.
  if ((mantissa & ((1u << (24 - bits)) - 1)) != 0) return 0;  // a fraction
  return mantissa >> (24 - bits);
}

void NdxRecord::Encode(uint8_t* dst) const {
  EncodeMsbin(dst, Block);
  EncodeU8(dst + 4, Conference);
}

void NdxRecord::Decode(const uint8_t* src) {
  Block = DecodeMsbin(src);
  Conference = DecodeU8(src + 4);
}

// Strips spaces only, and returns a view into the caller's text, which must outlive it.
std::string_view QwkTrimmed(std::string_view field) {
  const size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = field.find_last_not_of(' ');
  return field.substr(first, last - first + 1);
}

}  // namespace kesto
