// Code page 437, the character set of packets and reply packets, against UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kesto {

// Every byte as its character; bytes below 80h stay as they are.
std::string Cp437ToUtf8(std::string_view bytes);
// Characters without a code page 437 byte become "?"; bytes that are not UTF-8 are taken as
// they stand (text that already is code page 437).
std::string Utf8ToCp437(std::string_view text);

}  // namespace kesto
