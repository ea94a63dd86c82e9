// Where message n's text lives: AreaDir\GTMSGS\<f>.MES, f = (n + 9) div 10 written with at
// least five digits, in slot (n - 1) mod 10 behind the marker line "\x18SOM" + slot digit.
#pragma once

#include <cstdint>
#include <string>

namespace kesto {

int TextFileNumber(int16_t n);
std::string TextFileName(const std::string& area_dir, int16_t n);
int TextSlot(int16_t n);
// "\x18SOM" followed by the slot digit.
std::string MarkerLine(int slot);

}  // namespace kesto
