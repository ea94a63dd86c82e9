// Little-endian byte codecs for every binary record the door reads or writes.
// All record codecs go through these helpers; no record is ever cast from a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kesto {

inline void EncodeU8(uint8_t* dst, uint8_t v) { dst[0] = v; }
inline uint8_t DecodeU8(const uint8_t* src) { return src[0]; }

inline void EncodeU16(uint8_t* dst, uint16_t v) {
  dst[0] = static_cast<uint8_t>(v);
  dst[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t DecodeU16(const uint8_t* src) {
  return static_cast<uint16_t>(src[0] | (src[1] << 8));
}
inline void EncodeI16(uint8_t* dst, int16_t v) { EncodeU16(dst, static_cast<uint16_t>(v)); }
inline int16_t DecodeI16(const uint8_t* src) { return static_cast<int16_t>(DecodeU16(src)); }

inline void EncodeU32(uint8_t* dst, uint32_t v) {
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t DecodeU32(const uint8_t* src) {
  return static_cast<uint32_t>(src[0]) | (static_cast<uint32_t>(src[1]) << 8) |
         (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[3]) << 24);
}
inline void EncodeI32(uint8_t* dst, int32_t v) { EncodeU32(dst, static_cast<uint32_t>(v)); }
inline int32_t DecodeI32(const uint8_t* src) { return static_cast<int32_t>(DecodeU32(src)); }

// Raw byte runs (reserved areas kept as they were read).
template <size_t N>
inline void EncodeBytes(uint8_t* dst, const uint8_t (&src)[N]) { std::memcpy(dst, src, N); }
template <size_t N>
inline void DecodeBytes(const uint8_t* src, uint8_t (&dst)[N]) { std::memcpy(dst, src, N); }

}  // namespace kesto
