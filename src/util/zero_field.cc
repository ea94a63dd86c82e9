#include "util/zero_field.h"

#include <algorithm>
#include <cstring>

namespace kesto {

std::string ZeroFieldText(const uint8_t* field, size_t width, size_t max_len) {
  size_t limit = std::min(width, max_len);
  size_t n = 0;
  while (n < limit && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void PutZeroField(uint8_t* field, size_t width, std::string_view value) {
  size_t n = std::min(width, value.size());
  std::memcpy(field, value.data(), n);
  if (n < width) field[n] = 0;
}

}  // namespace kesto
