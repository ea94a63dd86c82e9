// The byte codecs every record goes through, and the zero-ended text fields of the board's
// records, against bytes laid out by hand.
#include "util/coding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "util/zero_field.h"

namespace kesto {
namespace {

TEST(Coding, LittleEndianBothWays) {
  uint8_t b[4] = {};
  EncodeU16(b, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EncodeI16(b, -2);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EncodeU32(b, 0x89ABCDEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xCD);
  EXPECT_EQ(b[2], 0xAB);
  EXPECT_EQ(b[3], 0x89);
  // -65536 is 0xFFFF0000 in two's complement, so the two zero bytes come first.
  EncodeI32(b, -65536);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[2], 0xFF);
  EXPECT_EQ(b[3], 0xFF);

  const uint8_t in[4] = {0x01, 0x80, 0x00, 0x80};
  EXPECT_EQ(DecodeU16(in), 0x8001);
  // The same two bytes read unsigned give 32769; with the sign bit counted they give 32769 - 65536
  // = -32767.
  EXPECT_EQ(DecodeI16(in), -32767);
  EXPECT_EQ(DecodeU32(in), 0x80008001u);
  EXPECT_EQ(DecodeI32(in), static_cast<int32_t>(0x80008001u));
  EXPECT_EQ(DecodeU8(in + 1), 0x80);
}

TEST(ZeroField, TextEndsAtTheFirstZeroOrTheLimit) {
  const uint8_t f[6] = {'A', 'B', 0, 'C', 'D', 'E'};
  EXPECT_EQ(ZeroFieldText(f, 6, 30), "AB");
  const uint8_t full[4] = {'W', 'X', 'Y', 'Z'};
  EXPECT_EQ(ZeroFieldText(full, 4, 30), "WXYZ") << "no zero: the whole field";
  EXPECT_EQ(ZeroFieldText(full, 4, 3), "WXY") << "read as at most max_len characters";
}

TEST(ZeroField, PutKeepsTheBytesAfterTheEndingZero) {
  uint8_t f[6] = {'o', 'l', 'd', 'o', 'l', 'd'};
  PutZeroField(f, 6, "ab");
  // The length 6 is passed because the expected text holds a zero byte, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 6), std::string("ab\0old", 6));
  // Eight characters meet a six-byte field: the first six fill it and leave no room for an ending
  // zero.
  PutZeroField(f, 6, "abcdefgh");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f), 6), "abcdef") << "cut, no zero";
  // Empty text writes just the ending zero at f[0]; the 'b' left by the previous put must still
  // follow it.
  PutZeroField(f, 6, "");
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 'b');
}

}  // namespace
}  // namespace kesto
