// Numbers from text, the way the door reads every number: leading blanks are skipped, an
// optional sign is allowed, a leading "$" introduces hexadecimal digits, and the rest must
// convert completely. Anything else gives 0 and counts as invalid.
#pragma once

#include <cstdint>
#include <string_view>

namespace kesto {

// Returns true when text converted completely; *value is 0 otherwise. Decimal values must fit
// in 32 signed bits; hexadecimal ones may use all 32 bits (so $FFFFFFFF is -1).
bool ParseDosNumber(std::string_view text, int32_t* value);

// Convenience forms: the value, 0 when invalid.
int32_t DosNumber32(std::string_view text);
// The low 16 bits of the 32-bit value, as a signed number.
int16_t DosNumber16(std::string_view text);

}  // namespace kesto
