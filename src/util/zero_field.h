// Fixed-width character fields whose value ends at the first 0 byte (the BBS's records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// The bytes before the first 0 byte, cut to max_len; all of the first max_len bytes when
// there is no 0 byte among them.
std::string ZeroFieldText(const uint8_t* field, size_t width, size_t max_len);
// The same text as a view of the field's bytes.
std::string_view ZeroFieldView(const uint8_t* field, size_t width, size_t max_len);

// Writes value cut to width and, when it is shorter than the field, one 0 byte after it.
// Bytes after that 0 are left as they are (writers build on a record read before).
void PutZeroField(uint8_t* field, size_t width, std::string_view value);

template <size_t W>
struct ZeroField {
  static constexpr size_t kEncodedLength = W;
  uint8_t bytes[W] = {};
  std::string Text(size_t max_len) const { return ZeroFieldText(bytes, W, max_len); }
  // Valid while the field lives and stays unchanged.
  std::string_view View(size_t max_len) const { return ZeroFieldView(bytes, W, max_len); }
  void Set(std::string_view v) { PutZeroField(bytes, W, v); }
};

}  // namespace kesto
