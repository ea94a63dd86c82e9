/*
 * Reads and writes zero-ended fields; the copying read goes through the view, so both find the
 * same end.
 */
#include "util/zero_field.h"

#include <algorithm>
#include <cstring>

namespace kesto {

std::string ZeroFieldText(const uint8_t* field, size_t width, size_t max_len) {
  return std::string(ZeroFieldView(field, width, max_len));
}

std::string_view ZeroFieldView(const uint8_t* field, size_t width, size_t max_len) {
  // Keeps the search inside a full field that holds no 0.
  const size_t limit = std::min(width, max_len);
  const void* zero = std::memchr(field, 0, limit);
  const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : limit;
  return std::string_view(reinterpret_cast<const char*>(field), n);
}

void PutZeroField(uint8_t* field, size_t width, std::string_view value) {
  size_t n = std::min(width, value.size());
  std::memcpy(field, value.data(), n);
  // With width 4, "AB" gets its 0 at field[2] and "ABCD" gets none.
  if (n < width) field[n] = 0;
}

}  // namespace kesto
