// Code page 437, the character set of the door's screens, packets and reply packets, against
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// Every byte as its character; bytes below 80h stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);
// Characters without a code page 437 byte become "?"; bytes that are not UTF-8 are taken as
// they stand (text that already is code page 437).
std::string Utf8ToCp437(std::string_view text);

// Appends the UTF-8 of one byte's glyph; a byte below 80h is appended as it is.
void AppendCp437AsUtf8(uint8_t b, std::string* out);
// The code page 437 byte from 80h up of a character, or "?" when it has none.
uint8_t Cp437OfCharacter(uint32_t code_point);
// How many bytes the UTF-8 sequence that begins with this byte has: 2 to 4, or 0 when the byte
// begins none (ASCII, a continuation byte, or a byte UTF-8 never uses).
size_t Utf8SequenceLength(uint8_t lead);
// Decodes a whole sequence of Utf8SequenceLength(bytes[0]) bytes; false when it is not a valid
// one (a byte that continues nothing, an overlong form, a surrogate, past U+10FFFF).
bool DecodeUtf8Sequence(const uint8_t* bytes, size_t n, uint32_t* code_point);

}  // namespace kesto
