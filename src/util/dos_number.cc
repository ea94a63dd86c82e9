/*
 * Parses in one pass from left to right and stores the result last, so every failing return leaves
 * the 0 set at the start.
 */
#include "util/dos_number.h"

namespace kesto {

bool ParseDosNumber(std::string_view text, int32_t* value) {
  *value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i == text.size()) return false;
  uint64_t acc = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    acc = acc * (hex ? 16 : 10) + digit;
    // Testing after each digit keeps acc far from 64-bit overflow. Decimal may reach 2147483648
    // here because "-2147483648" is valid; without the minus it is refused below.
    if (hex ? acc > 0xFFFFFFFFull : acc > 0x80000000ull) return false;
  }
  if (!hex && !negative && acc > 0x7FFFFFFFull) return false;
  uint32_t bits = static_cast<uint32_t>(acc);
  // Negating unsigned bits avoids signed overflow at -2147483648.
  if (negative) bits = 0u - bits;
  *value = static_cast<int32_t>(bits);
  return true;
}

int32_t DosNumber32(std::string_view text) {
  int32_t v;
  ParseDosNumber(text, &v);
  return v;
}

int16_t DosNumber16(std::string_view text) {
  // 65535 becomes -1 and 70000 becomes 4464.
  return static_cast<int16_t>(static_cast<uint16_t>(DosNumber32(text)));
}

}  // namespace kesto
