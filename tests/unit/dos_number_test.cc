/*
 * Checks the conversion of text to integers: leading blanks, a sign and a $ for hexadecimal are
 * accepted, while a trailing character or a value too wide for 32 bits voids the whole text.
 */
#include <gtest/gtest.h>

#include "util/dos_number.h"

namespace kesto {
namespace {

TEST(DosNumber, ConvertsOnlyCompleteNumbers) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;
  } cases[] = {
      {"100", true, 100},     {"  42", true, 42},      {"-7", true, -7},
      {"+7", true, 7},        {"$1F", true, 31},       {"$ff", true, 255},
      {"-$10", true, -16},    {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"", false, 0},       {"   ", false, 0},
      {"12 ", false, 0},      {"abc", false, 0},       {"1 MB", false, 0},
      {"$", false, 0},        {"-", false, 0},         {"1e3", false, 0},
      {"$100000000", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a failed parse is seen to store 0 and not to leave v alone.
    int32_t v = 99;
    EXPECT_EQ(ParseDosNumber(c.text, &v), c.valid) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(DosNumber, SixteenBitFieldsTakeTheLowBits) {
  EXPECT_EQ(DosNumber16("65541"), 5);  // 2^16 + 5
  EXPECT_EQ(DosNumber16("-1"), -1);
  EXPECT_EQ(static_cast<uint16_t>(DosNumber16("-1")), 65535);
  // 32768 is 0x8000, which as a signed sixteen-bit value is -32768.
  EXPECT_EQ(DosNumber16("32768"), -32768);
  EXPECT_EQ(DosNumber16("x"), 0);
}

}  // namespace
}  // namespace kesto
