/*
 * Translates between code page 437 and UTF-8, for single characters and whole strings. Bytes below
 * 0x80 are the same in both; the upper half goes through kHigh, indexed by byte minus 0x80 and
 * searched linearly for the way back.
 */
#include "util/cp437.h"

namespace kesto {

namespace {

constexpr uint16_t kHigh[128] = {
#include "util/cp437_table.inc"
};

// Three bytes are enough because kHigh holds 16-bit values: 0x2588 becomes E2 96 88.
void PutUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

size_t Utf8SequenceLength(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool DecodeUtf8Sequence(const uint8_t* bytes, size_t n, uint32_t* code_point) {
  if (n < 2 || n > 4 || Utf8SequenceLength(bytes[0]) != n) return false;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  uint32_t v = bytes[0] & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((bytes[k] & 0xC0) != 0x80) return false;
    v = (v << 6) | (bytes[k] & 0x3F);
  }
  // The least value for each length refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
  constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *code_point = v;
  return true;
}

void AppendCp437AsUtf8(uint8_t b, std::string* out) {
  PutUtf8(b < 0x80 ? b : kHigh[b - 0x80], out);
}

uint8_t Cp437OfCharacter(uint32_t code_point) {
  for (int k = 0; k < 128; ++k) {
    if (kHigh[k] == code_point) return static_cast<uint8_t>(0x80 + k);
  }
  return '?';
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendCp437AsUtf8(static_cast<uint8_t>(c), &out);
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    const size_t n = Utf8SequenceLength(b);
    uint32_t cp = 0;
    // The length test comes first so that decoding never reads past the end. ASCII and malformed
    // bytes are copied unchanged, one at a time.
    if (n == 0 || i + n > text.size() ||
        !DecodeUtf8Sequence(reinterpret_cast<const uint8_t*>(text.data()) + i, n, &cp)) {
      out.push_back(text[i++]);
      continue;
    }
    out.push_back(static_cast<char>(Cp437OfCharacter(cp)));
    i += n;
  }
  return out;
}

}  // namespace kesto
