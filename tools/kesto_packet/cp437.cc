/*
 * Converts text between code page 437 and UTF-8 using one table for the upper 128 bytes; bytes
 * below 80h pass through both ways. Going to UTF-8 indexes the table, and coming back decodes a
 * sequence and searches the table for its character.
 */
#include "kesto_packet/cp437.h"

#include <cstdint>

namespace kesto {

namespace {

constexpr uint16_t kHigh[128] = {
#include "kesto_packet/cp437_table.inc"
};

// Three bytes are the longest form needed, since table entries are 16 bits wide.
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

// Decodes one UTF-8 sequence at text[*i]; false (and *i unchanged) when there is none.
bool NextUtf8(std::string_view text, size_t* i, uint32_t* cp) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(text[*i + k]); };
  const uint8_t lead = b(0);
  // Continuation bytes and the leads C0h and C1h give 0, meaning no sequence starts here.
  size_t n = lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF8) n = 0;
  if (n == 0 || *i + n > text.size()) return false;
  // The mask keeps the lead's payload bits. E2 96 88 starts as 2, becomes 96h, then 2588h.
  uint32_t v = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return false;
    v = (v << 6) | (b(k) & 0x3F);
  }
  *cp = v;
  *i += n;
  return true;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const uint8_t b = static_cast<uint8_t>(c);
    PutUtf8(b < 0x80 ? b : kHigh[b - 0x80], &out);
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    // On failure i has not moved, so one byte is copied and decoding resumes at the next.
    if (b < 0x80 || !NextUtf8(text, &i, &cp)) {
      out.push_back(text[i++]);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 128; ++k) {
      if (kHigh[k] == cp) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace kesto
